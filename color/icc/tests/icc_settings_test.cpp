/*
 * Checks the settings record through compare, set_profile and proof_profile_for, and then the
 * process-wide instance. compare gives a mask of the groups that differ, 0 when none does; the
 * other two are checked by reading back the fields or outputs they write. The tests change local
 * records and only read the shared instance, so they do not depend on their order.
 */
#include "color/icc/icc_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "color/icc/tests/icc_test_support.h"

namespace {

std::u16string text(const String_desc& d)
{
    return text_of(d);
}

}  // namespace

TEST(Icc_settings, ComparesByGroup)
{
    const Icc_settings base;
    EXPECT_EQ(base.compare(Icc_settings{}), 0U);
    struct Case {
        std::function<void(Icc_settings&)> change;
        std::uint32_t mask;
    };
    const String_desc name = wide(u"Print.icc");
    const std::vector<Case> cases = {
        {[&](Icc_settings& s) { s.rgb_profile = name; }, icc_settings_rgb},
        {[](Icc_settings& s) { s.rgb_intent = 1; }, icc_settings_rgb},
        {[](Icc_settings& s) { s.proof_source = 1; }, icc_settings_proof},
        {[](Icc_settings& s) { s.proof_intent = 1; }, icc_settings_proof},
        {[](Icc_settings& s) { s.proof_option = 1; }, icc_settings_proof},
        // The proof profile's name counts only while both take it from the setting.
        {[&](Icc_settings& s) { s.proof_profile = name; }, 0},
        {[&](Icc_settings& s) {
             s.cmyk_profile = name;
             s.other_intent = 2;
         },
         icc_settings_cmyk | icc_settings_other},
        {[&](Icc_settings& s) { s.set_profile(0, &name, 0, 1); }, icc_settings_kind0},
        {[&](Icc_settings& s) { s.set_profile(5, &name, 0, 1); }, icc_settings_kind5},
        {[&](Icc_settings& s) { s.set_profile(3, nullptr, 2, 1); }, icc_settings_other},
        // Flags and the extra value do not count.
        {[](Icc_settings& s) {
             s.kind0_flag = 0;
             s.other_flag = 0;
             s.extra_value = 9;
         },
         0},
    };
    // Each case starts from a fresh record, so the mask shows that one change alone. Comparing
    // both ways checks that the mask does not depend on which side was changed.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Icc_settings changed;
        cases[i].change(changed);
        EXPECT_EQ(base.compare(changed), cases[i].mask) << i;
        EXPECT_EQ(changed.compare(base), cases[i].mask) << i;
    }

    Icc_settings a;
    Icc_settings b;
    // With both sources set to the setting, the proof names do count. The equal result therefore
    // shows that names are compared without regard to case: proof.icc matches PROOF.ICC.
    a.proof_source = b.proof_source = icc_proof_from_setting;
    a.proof_profile = wide(u"proof.icc");
    b.proof_profile = wide(u"PROOF.ICC");
    a.cmyk_profile = wide(u"Print.icc");
    b.cmyk_profile = wide(u"print.ICC");
    EXPECT_EQ(a.compare(b), 0U);
    b.proof_profile = wide(u"other.icc");
    EXPECT_EQ(a.compare(b), icc_settings_proof);
}

TEST(Icc_settings, SetProfileFillsTheKindsSlot)
{
    Icc_settings s;
    const String_desc name = wide(u"Slot.icc");
    s.set_profile(0, &name, 2, 0);
    EXPECT_EQ(text(s.kind0_profile), u"Slot.icc");
    EXPECT_EQ(s.kind0_intent, 2);
    EXPECT_EQ(s.kind0_flag, 0);
    s.set_profile(5, &name, 3, 7);
    EXPECT_EQ(s.kind5_intent, 3);
    EXPECT_EQ(s.kind5_flag, 7);
    // Kind 1 has no slot of its own and lands in the other slot, as kind 3 does in the comparison
    // cases.
    s.set_profile(1, &name, 1, 4);
    EXPECT_EQ(text(s.other_profile), u"Slot.icc");
    EXPECT_EQ(s.other_intent, 1);
    EXPECT_EQ(s.other_flag, 4);
    s.set_profile(1, nullptr, 1, 4);
    EXPECT_EQ(text(s.other_profile), u"");
}

TEST(Icc_settings, ProofProfileByItsSource)
{
    const String_desc given = wide(u"given.icc");
    struct Case {
        std::int32_t source;
        const char16_t* setting;
        std::int32_t choice;
        std::u16string profile;
        std::int32_t intent;
    };
    // Source 0 gives no profile, 1 takes the CMYK profile, 2 the name in the setting, and 3 the
    // caller's, with choice 0 but not with 1. An empty name in the setting counts as no profile.
    for (const Case& c :
         {Case{0, u"proof.icc", 0, u"", -1}, Case{2, u"proof.icc", 0, u"proof.icc", 2}, Case{2, u"", 0, u"", -1},
          Case{1, u"", 0, u"cmyk.icc", 2}, Case{3, u"", 0, u"given.icc", 2}, Case{3, u"", 1, u"", -1}}) {
        Icc_settings s;
        s.proof_source = c.source;
        s.proof_profile = wide(c.setting);
        s.cmyk_profile = wide(u"cmyk.icc");
        s.proof_intent = 2;
        s.proof_option = 5;
        // The stale outputs matter in the cases without a profile: the call must still write an
        // empty name, intent -1 and option 0.
        String_desc profile = wide(u"stale");
        std::int32_t intent = 9;
        std::int32_t option = 9;
        s.proof_profile_for(c.choice, &given, &profile, &intent, &option);
        EXPECT_EQ(text(profile), c.profile) << c.source;
        EXPECT_EQ(intent, c.intent) << c.source;
        EXPECT_EQ(option, c.intent == -1 ? 0 : 5) << c.source;
    }
}

TEST(Icc_settings, ProcessInstanceStartsWithTheConstructorValues)
{
    EXPECT_EQ(icc_settings().compare(Icc_settings{}), 0U);
    EXPECT_EQ(icc_settings().proof_intent, 3);
    // compare leaves flags out, so the flag needs a check of its own.
    EXPECT_EQ(icc_settings().other_flag, 1);
}
