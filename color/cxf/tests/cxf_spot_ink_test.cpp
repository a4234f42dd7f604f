// Spot-ink characterisation records: construction and reset, the slot masks and level lookups,
// opacity, spectra checks, the creator test, references kept newest first, deep copies, list
// operations and entry names.
#include "color/cxf/cxf_spot_ink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/tests/cxf_test_support.h"
#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "rtl/text/message_lookup.h"

namespace {

using cxf_test::s;
using text_test::W;

Cxf_spot_ink named_ink(const char16_t* name)
{
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.name, name);
    return ink;
}

// Keeps the list order and returns an empty string for an unnamed record, so that filler records
// show up in the comparisons.
std::vector<std::string> names_of(const Cxf_spot_ink_list& list)
{
    std::vector<std::string> names;
    for (const Cxf_spot_ink& ink : list) {
        names.push_back(s(ink.name));
    }
    return names;
}

std::vector<std::string> reference_names(const Cxf_spot_ink& ink)
{
    std::vector<std::string> names;
    // The loop has no count to go by: it relies on the accessor returning null for the first index
    // past the last reference.
    for (std::int32_t i = 0; cxf_spot_ink_reference(ink, i) != nullptr; ++i) {
        names.push_back(s(cxf_spot_ink_reference(ink, i)->name));
    }
    return names;
}

TEST(CxfSpotInk, FreshRecordAndJob)
{
    const Cxf_spot_ink ink;
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        EXPECT_EQ(ink.tint_levels[i], 10.0F * static_cast<float>(i));
    }
    // The mask starts with a nonzero value to show that the call writes 0 to it even when it
    // returns false.
    std::uint32_t mask = 99;
    EXPECT_FALSE(cxf_spot_ink_substrate_mask(ink, &mask));
    EXPECT_EQ(mask, 0U);
    // The mask pointer can be left out when only the yes or no answer is wanted.
    EXPECT_FALSE(cxf_spot_ink_black_mask(ink));
    EXPECT_FALSE(cxf_spot_ink_predicted_mask(ink));
    // The certified mask is not empty in a fresh record: the solid, slot 10, is set from the
    // start, giving 1 << 10 = 1024.
    EXPECT_EQ(cxf_spot_ink_certify_mask(ink), 1U << 10);
    EXPECT_EQ(ink.lratio, 1.0F);
    EXPECT_EQ(ink.integer_triple[0], 255U);
    EXPECT_EQ(ink.integer_triple[1], 255U);
    EXPECT_EQ(ink.integer_triple[2], 255U);
    EXPECT_EQ(ink.measurement_count, 0);
    EXPECT_EQ(ink.references.count(), 0);
    EXPECT_EQ(ink.references.kind(), cxf_references_kind);
    // An empty reference list gives null, so a caller has to test the result before using it.
    EXPECT_EQ(cxf_spot_ink_first_reference(ink), nullptr);

    Cxf_job job;
    EXPECT_EQ(job.kind, 0U);
    EXPECT_EQ(job.hide_ignored_patches, 1U);
    EXPECT_EQ(job.reference_illuminants.size(), 0);
    EXPECT_EQ(job.test_illuminants.size(), 0);
    cxf_job_set_default_illuminants(job);
    cxf_job_set_default_illuminants(job);  // replaces, never adds
    // The set holds one reference illuminant and three test illuminants. Had the second call
    // appended, the lists would hold 2 and 6 entries.
    EXPECT_EQ(std::vector<std::int32_t>(job.reference_illuminants.begin(), job.reference_illuminants.end()),
              (std::vector<std::int32_t>{5}));
    EXPECT_EQ(std::vector<std::int32_t>(job.test_illuminants.begin(), job.test_illuminants.end()),
              (std::vector<std::int32_t>{1, 3, 16}));
}

TEST(CxfSpotInk, ResetKeepsTextsSpectraXyzRecipeAndReferences)
{
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.name, u"Blue 072");
    ASSERT_EQ(ink.set_spectrum_substrate(4, cxf_test::magenta_spectrum(0.5F)), 1);
    // Lab and XYZ of the same slot are both filled in because reset treats them differently.
    ink.set_xyz_substrate(4, 30.0F, 20.0F, 10.0F);
    ink.set_lab_substrate(4, 50.0F, 60.0F, -5.0F);
    ink.set_on_substrate(4, true);
    ink.set_certified(3, true);
    ink.tint_levels[2] = 25.0F;
    ink.lratio = 2.0F;
    ink.selection_mode = 4;
    ink.entry_number = 7;
    dsc_assign_cstr_w(&ink.recipe.name, u"Recipe");
    cxf_spot_ink_push_reference(ink, named_ink(u"Earlier"));
    // The kind is changed on purpose, so the later check shows that reset puts it back even though
    // it leaves the references themselves in place.
    ink.references.set_kind(0);

    cxf_spot_ink_reset(ink);
    // Slot 2 goes back from 25 to its regular level, 10 * 2 = 20.
    EXPECT_EQ(ink.tint_levels[2], 20.0F);
    EXPECT_FALSE(ink.on_substrate[4]);
    // Lab is cleared while XYZ further down keeps its 20. After a reset the two no longer describe
    // the same colour until they are computed or set again.
    EXPECT_EQ(ink.lab_substrate[4].x, 0.0F);
    // The mark on slot 3 is gone and the one on the solid is present, the same state as in a fresh
    // record.
    EXPECT_EQ(cxf_spot_ink_certify_mask(ink), 1U << 10);
    EXPECT_EQ(ink.lratio, 1.0F);
    EXPECT_EQ(ink.selection_mode, 0);
    EXPECT_EQ(ink.entry_number, 0);
    EXPECT_EQ(ink.references.kind(), cxf_references_kind);
    // What reset leaves.
    EXPECT_EQ(s(ink.name), "Blue 072");
    EXPECT_EQ(ink.spectra_substrate[4].samples(), 31);
    EXPECT_EQ(ink.xyz_substrate[4].y, 20.0F);
    EXPECT_EQ(s(ink.recipe.name), "Recipe");
    EXPECT_EQ(reference_names(ink), (std::vector<std::string>{"Earlier"}));
}

TEST(CxfSpotInk, MasksAndCounts)
{
    Cxf_spot_ink ink;
    for (const std::int32_t slot : {0, 5, 10}) {
        ink.set_on_substrate(slot, true);
    }
    ink.set_over_black(10, true);
    ink.set_predicted(5, true);
    ink.set_certified(0, true);
    std::uint32_t mask = 0;
    EXPECT_TRUE(cxf_spot_ink_substrate_mask(ink, &mask));
    // Bit n stands for slot n, so slots 0, 5 and 10 give 1 + 32 + 1024 = 1057, which is 0x421.
    EXPECT_EQ(mask, 0x421U);
    EXPECT_TRUE(cxf_spot_ink_black_mask(ink, &mask));
    EXPECT_EQ(mask, 0x400U);
    EXPECT_TRUE(cxf_spot_ink_predicted_mask(ink, &mask));
    EXPECT_EQ(mask, 0x20U);
    // Slot 0 was certified by hand and slot 10 is certified from the start, so the mask is 1 +
    // 1024 = 0x401.
    EXPECT_EQ(cxf_spot_ink_certify_mask(ink), 0x401U);
    EXPECT_EQ(cxf_spot_ink_substrate_count(ink), 3);

    float fractions[cxf_slot_count] = {};
    cxf_spot_ink_level_fractions(ink, fractions);
    // A fraction is the level divided by 100, so slot 3 gives 30 / 100. This one is compared with
    // a small rounding allowance, while the solid must be exactly 1.
    EXPECT_FLOAT_EQ(fractions[3], 0.3F);
    EXPECT_EQ(fractions[10], 1.0F);
}

TEST(CxfSpotInk, LevelLookups)
{
    Cxf_spot_ink ink;
    ink.set_on_substrate(3, true);
    ink.set_over_black(5, true);
    struct Case {
        double value;
        std::int32_t slot;
    };
    // The lookup allows a tiny difference: 1e-9 and 5e-9 away from 30 still find slot 3, but
    // 0.0001 away does not. It goes by the levels alone, since slots 0 and 10 are found although
    // neither is measured.
    for (const Case& c : {Case{30.000000001, 3}, Case{29.999999995, 3}, Case{35.0, -1}, Case{0.0, 0}, Case{100.0, 10},
                          Case{100.5, -1}, Case{-1.0, -1}, Case{30.0001, -1}}) {
        EXPECT_EQ(cxf_spot_ink_level_index(ink, c.value), c.slot) << c.value;
    }
    EXPECT_TRUE(cxf_spot_ink_has_substrate_at(ink, 30.0F));
    EXPECT_FALSE(cxf_spot_ink_has_substrate_at(ink, 30.0001F));  // exact only
    // Slot 5 does hold level 50, but it is measured only over black. A match therefore needs both
    // the level and the flag of the backing asked about.
    EXPECT_FALSE(cxf_spot_ink_has_substrate_at(ink, 50.0F));
    EXPECT_TRUE(cxf_spot_ink_has_black_at(ink, 50.0F));

    // The scans stop at the first level above the value, even when a later slot holds it.
    ink.tint_levels[6] = 65.0F;
    // With these changes the levels run 0, 10, 20, 30, 40, 55, 65, 50. A search for 50 meets 55 at
    // slot 5 and gives up there, so it never reaches slot 7. The lookups thus depend on levels
    // that rise with the slot number.
    ink.tint_levels[7] = 50.0F;
    ink.set_over_black(7, true);
    ink.set_over_black(5, false);
    ink.tint_levels[5] = 55.0F;
    EXPECT_EQ(cxf_spot_ink_level_index(ink, 50.0), -1);
    EXPECT_EQ(cxf_spot_ink_slot_at(ink, 50.0F), -1);
    EXPECT_FALSE(cxf_spot_ink_has_black_at(ink, 50.0F));
}

TEST(CxfSpotInk, Opacity)
{
    Cxf_spot_ink ink;
    // Only L is nonzero, so the 1976 colour difference is simply the difference in L and the
    // expected ratios can be worked out by hand.
    ink.set_lab_black(0, 20.0F, 0.0F, 0.0F);
    ink.set_lab_black(10, 22.0F, 0.0F, 0.0F);
    ink.set_lab_substrate(10, 40.0F, 0.0F, 0.0F);
    ink.set_on_substrate(10, true);
    ink.set_over_black(10, true);
    ink.set_lab_black(6, 26.0F, 0.0F, 0.0F);
    ink.set_lab_substrate(6, 50.0F, 0.0F, 0.0F);
    ink.set_on_substrate(6, true);
    ink.set_over_black(6, true);
    // Slot 4 gets no black measurement, which makes it the case that has to fall back on the
    // solid.
    ink.set_on_substrate(4, true);

    // The bare black already has its Lab value here, but slot 0 is not flagged as measured over
    // black. Without that flag there is no reference point, and the result is 0.
    EXPECT_EQ(cxf_spot_ink_opacity(ink, 6, cie_metric_de76), 0.0F) << "black not measured";
    ink.set_over_black(0, true);
    // Opacity is the distance of the ink over black from the bare black, divided by the distance
    // of the ink on the substrate from that same black. For slot 6 this is (26 - 20) / (50 - 20) =
    // 0.2, and for the solid (22 - 20) / (40 - 20) = 0.1.
    EXPECT_FLOAT_EQ(cxf_spot_ink_opacity(ink, 6, cie_metric_de76), 6.0F / 30.0F);
    EXPECT_FLOAT_EQ(cxf_spot_ink_opacity(ink, 10, cie_metric_de76), 2.0F / 20.0F);
    // Slot 4 measured on the substrate only, and slots out of range, take the solid.
    EXPECT_FLOAT_EQ(cxf_spot_ink_opacity(ink, 4, cie_metric_de76), 2.0F / 20.0F);
    EXPECT_FLOAT_EQ(cxf_spot_ink_opacity(ink, 11, cie_metric_de76), 2.0F / 20.0F);
    EXPECT_FLOAT_EQ(cxf_spot_ink_opacity(ink, -1, cie_metric_de76), 2.0F / 20.0F);
    // The on-substrate difference 0 gives 0, not a division by zero.
    ink.set_lab_substrate(6, 20.0F, 0.0F, 0.0F);
    EXPECT_EQ(cxf_spot_ink_opacity(ink, 6, cie_metric_de76), 0.0F);
    // Without the solid's pair a slot lacking its own gives 0.
    ink.set_over_black(10, false);
    EXPECT_EQ(cxf_spot_ink_opacity(ink, 4, cie_metric_de76), 0.0F);
}

TEST(CxfSpotInk, SpectraValid)
{
    const Spectral_table good = cxf_test::magenta_spectrum(0.5F);
    // Only the middle sample exceeds 1, so a check of just the first or last sample would miss it.
    const Spectral_table too_high = cxf_test::spectrum(400.0F, 10.0F, {0.5F, 1.2F, 0.5F});
    struct Case {
        const char* what;
        const Spectral_table* substrate;  // slot 3, measured
        const Spectral_table* black;      // slot 3 over black, measured when not null
        bool valid;
    };
    const Spectral_table empty;
    // The two backings are not treated alike. A measured slot must have a spectrum on the
    // substrate, while a missing one over black is accepted. A sample above 1 is refused on
    // either.
    const Case cases[] = {
        {"in range", &good, &good, true},
        {"empty on substrate", &empty, nullptr, false},
        {"above 1 on substrate", &too_high, nullptr, false},
        {"empty over black passes", &good, &empty, true},
        {"above 1 over black", &good, &too_high, false},
    };
    for (const Case& c : cases) {
        Cxf_spot_ink ink;
        ink.set_on_substrate(3, true);
        // The setter returns 1 for the empty table and for the one with 1.2 in it, so storing a
        // spectrum does not vouch for its values. That is left to the validity check below.
        ASSERT_EQ(ink.set_spectrum_substrate(3, *c.substrate), 1);
        if (c.black != nullptr) {
            ink.set_over_black(3, true);
            ASSERT_EQ(ink.set_spectrum_black(3, *c.black), 1);
        }
        // Spectra of slots that were not measured do not count.
        ASSERT_EQ(ink.set_spectrum_substrate(7, too_high), 1);
        EXPECT_EQ(cxf_spot_ink_spectra_valid(ink), c.valid) << c.what;
    }
}

Cond_value creator_hook(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
{
    // Returning 0 for any other message id tells the caller that this hook has no text for it.
    if (value != zazo_cxf_creator) {
        return 0;
    }
    const std::u16string text = u"Kelm Patchwell";
    // The text is cut to the capacity of the buffer. The length reported is the number of
    // characters copied, and no terminator is written.
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity));
    text.copy(buffer, n);
    *length = static_cast<std::uint16_t>(n);
    return 1;
}

TEST(CxfSpotInk, OwnCreatorByMessageText)
{
    // The hook is installed for the whole process, so it has to be taken out again at the end or
    // later tests would get this text. The checks in between are EXPECTs, which do not leave the
    // function early.
    msg_set_lookup_hook(creator_hook);
    struct Case {
        const char16_t* creator;
        bool own;
    };
    // The creator must begin with the message text, letter case included. Anything may follow it,
    // such as a version, but a creator that is only the first part of the text is not accepted,
    // nor is an empty one.
    for (const Case& c :
         {Case{u"Kelm Patchwell, Version 2.1.0.4, Link date 2024-05-01", true}, Case{u"Kelm Patchwell", true},
          Case{u"Kelm Patch", false}, Case{u"kelm patchwell", false}, Case{u"Other Tool", false}, Case{u"", false}}) {
        Cxf_spot_ink ink;
        dsc_assign_cstr_w(&ink.creator, c.creator);
        EXPECT_EQ(cxf_spot_ink_is_own_creator(ink), c.own) << text_test::narrow(c.creator);
    }
    msg_set_lookup_hook(nullptr);
}

TEST(CxfSpotInk, StateClearsTrailingTexts)
{
    Cxf_spot_ink ink;
    dsc_assign_cstr_w(&ink.trailing_text, u"wide");
    dsc_assign_cstr_n(&ink.trailing_text_n, "narrow");
    // State 0 leaves the trailing texts as they are, while state 2 below empties both the wide and
    // the narrow one.
    cxf_spot_ink_set_state(ink, 0);
    EXPECT_EQ(s(ink.trailing_text), "wide");
    cxf_spot_ink_set_state(ink, 2);
    EXPECT_EQ(ink.state, 2U);
    EXPECT_TRUE(dsc_is_empty_w(&ink.trailing_text));
    EXPECT_TRUE(dsc_is_empty_n(&ink.trailing_text_n));
}

TEST(CxfSpotInk, DropPredictedClearsFlagsAndSpectraOnly)
{
    Cxf_spot_ink ink;
    // Both slots are set up alike, and only slot 5 is then marked as predicted. Slot 2 serves as
    // the control that has to come through unchanged.
    for (const std::int32_t slot : {2, 5}) {
        ink.set_on_substrate(slot, true);
        ink.set_over_black(slot, true);
        ASSERT_EQ(ink.set_spectrum_substrate(slot, cxf_test::magenta_spectrum(0.2F)), 1);
        ASSERT_EQ(ink.set_spectrum_black(slot, cxf_test::magenta_spectrum(0.2F)), 1);
        ink.set_lab_substrate(slot, 70.0F, 30.0F, -4.0F);
        ink.set_object_id_substrate(slot, &W(u"A3"));
    }
    ink.set_predicted(5, true);
    ink.set_predicted(7, true);  // predicted but not measured
    cxf_spot_ink_drop_predicted(ink);

    EXPECT_FALSE(cxf_spot_ink_predicted_mask(ink));
    EXPECT_FALSE(ink.on_substrate[5]);
    EXPECT_FALSE(ink.over_black[5]);
    EXPECT_EQ(ink.spectra_substrate[5].samples(), 0);
    EXPECT_EQ(ink.spectra_black[5].samples(), 0);
    // The Lab values and the object id outlive the measurement flags and spectra. Code that reads
    // them after the call must check the flags to know whether the slot still counts as measured.
    EXPECT_EQ(ink.lab_substrate[5].x, 70.0F);
    EXPECT_EQ(s(ink.object_ids_substrate[5]), "A3");
    EXPECT_TRUE(ink.on_substrate[2]);
    EXPECT_EQ(ink.spectra_substrate[2].samples(), 31);
}

TEST(CxfSpotInk, ReferencesByDateStayNewestFirst)
{
    Cxf_spot_ink ink;
    // The dates go in as text and the tests vary only this field, so the resulting order depends
    // on nothing else but the order of insertion.
    const auto dated = [](const char16_t* name, const char16_t* date) {
        Cxf_spot_ink reference = named_ink(name);
        dsc_assign_cstr_w(&reference.measurement_date, date);
        return reference;
    };
    cxf_spot_ink_add_reference_by_date(ink, dated(u"jan20", u"2020-01-01T00:00:00Z"));
    cxf_spot_ink_add_reference_by_date(ink, dated(u"jan21", u"2021-01-01T00:00:00Z"));
    // This date lies between the two already there, so the record has to be placed in the middle
    // and not merely at an end.
    cxf_spot_ink_add_reference_by_date(ink, dated(u"jun20", u"2020-06-01T00:00:00Z"));
    EXPECT_EQ(reference_names(ink), (std::vector<std::string>{"jan21", "jun20", "jan20"}));
    // For equal dates the later arrival goes in front of the one already present.
    cxf_spot_ink_add_reference_by_date(ink, dated(u"jan21b", u"2021-01-01T00:00:00Z"));
    EXPECT_EQ(reference_names(ink), (std::vector<std::string>{"jan21b", "jan21", "jun20", "jan20"}));
    // A date that does not parse is the earliest of all.
    cxf_spot_ink_add_reference_by_date(ink, dated(u"undated", u"sometime"));
    EXPECT_EQ(reference_names(ink).back(), "undated");
    EXPECT_EQ(ink.references.kind(), cxf_references_kind);

    // Pushing ignores dates. This record has none, so adding it by date would have put it behind
    // the dated ones, yet it becomes the first.
    cxf_spot_ink_push_reference(ink, named_ink(u"pushed"));
    EXPECT_EQ(reference_names(ink).front(), "pushed");
}

TEST(CxfSpotInk, CopiesAreDeepEvenFromOwnReferences)
{
    Cxf_spot_ink ink = named_ink(u"Orange");
    ASSERT_EQ(ink.set_spectrum_substrate(10, cxf_test::magenta_spectrum(0.9F)), 1);
    ink.set_object_id_black(0, &W(u"K1"));
    dsc_assign_cstr_w(&ink.recipe.name, u"Orange recipe");
    ink.recipe.colorants.add(Cxf_colorant{});
    ink.integer_triple[1] = 7;
    cxf_spot_ink_push_reference(ink, named_ink(u"older"));
    // A reference is a full record and can have references of its own. This second level shows
    // whether copying follows the whole tree.
    cxf_spot_ink_push_reference(*ink.references.at(0), named_ink(u"oldest"));

    Cxf_spot_ink copy;
    // The copy is declared first and assigned afterwards, so this goes through assignment and not
    // through the copy constructor.
    copy = ink;
    // The original is changed after the copy was made, in a spectrum, a reference and the recipe.
    // Had any of these been shared, the change would show up in the copy.
    ink.spectra_substrate[10].set_value(0, 0, 0.0F);
    dsc_assign_cstr_w(&ink.references.at(0)->name, u"changed");
    dsc_assign_cstr_w(&ink.recipe.name, u"changed");
    EXPECT_EQ(copy.spectra_substrate[10].value(0, 0), cxf_test::magenta_spectrum(0.9F).value(0, 0));
    EXPECT_EQ(s(copy.object_ids_black[0]), "K1");
    EXPECT_EQ(s(copy.recipe.name), "Orange recipe");
    EXPECT_EQ(copy.recipe.colorants.size(), 1);
    EXPECT_EQ(copy.integer_triple[1], 7U);
    EXPECT_EQ(reference_names(copy), (std::vector<std::string>{"older"}));
    EXPECT_EQ(reference_names(*copy.references.at(0)), (std::vector<std::string>{"oldest"}));

    // A record assigned from its own reference, and a record pushed as its own reference.
    copy = *copy.references.at(0);
    // The source of that assignment belonged to the record being overwritten. Its content had to
    // survive while the old references were replaced, and its own reference "oldest" is now the
    // only one left.
    EXPECT_EQ(s(copy.name), "older");
    EXPECT_EQ(reference_names(copy), (std::vector<std::string>{"oldest"}));
    // The argument is the very record being changed. The new reference is a copy of it named
    // "older", placed ahead of the existing "oldest".
    cxf_spot_ink_push_reference(copy, copy);
    EXPECT_EQ(reference_names(copy), (std::vector<std::string>{"older", "oldest"}));

    Cxf_job job;
    dsc_assign_cstr_w(&job.job_name, u"Job");
    cxf_job_set_default_illuminants(job);
    cxf_job_append_ink(job.inks, ink);
    Cxf_job job_copy;
    job_copy = job;
    // The original is emptied after the assignment, so the counts checked next can come only from
    // lists the copy holds itself.
    job.inks.remove_all();
    job.test_illuminants.remove_all();
    EXPECT_EQ(s(job_copy.job_name), "Job");
    EXPECT_EQ(job_copy.test_illuminants.size(), 3);
    ASSERT_EQ(job_copy.inks.size(), 1);
    EXPECT_EQ(s(job_copy.inks[0].name), "Orange");
}

TEST(CxfSpotInk, ShareConditionsRecomputesReferencesUnderNewConditions)
{
    Cxf_spot_ink ink = named_ink(u"Ink");
    // The record's own conditions and tolerance settings are the ones its references are expected
    // to take over.
    dsc_assign_cstr_w(&ink.illuminant, u"D65");
    dsc_assign_cstr_w(&ink.observer, u"10_Degree");
    dsc_assign_cstr_w(&ink.tolerance_key, u"dE94Tol");
    ink.tolerance = 2.5F;
    ink.lratio = 2.0F;
    ink.metameric_index = 0.7F;

    Cxf_spot_ink stale = named_ink(u"stale");  // other conditions: recomputed
    dsc_assign_cstr_w(&stale.illuminant, u"D50");
    dsc_assign_cstr_w(&stale.observer, u"10_Degree");
    const Spectral_table solid = cxf_test::magenta_spectrum(0.8F);
    ASSERT_EQ(stale.set_spectrum_substrate(10, solid), 1);
    stale.set_on_substrate(10, true);
    // These Lab values cannot come from the spectrum, so they serve as a marker: where -1 is still
    // found, nothing was recomputed.
    stale.set_lab_substrate(10, -1.0F, -1.0F, -1.0F);
    // Made as a copy before the name and illuminant are changed, so it has the same spectrum and
    // the same -1 values. The conditions are the only thing that can make the two references be
    // treated differently.
    Cxf_spot_ink same = stale;  // the ink's conditions already: kept
    dsc_assign_cstr_w(&same.name, u"same");
    dsc_assign_cstr_w(&same.illuminant, u"D65");
    // The last one pushed comes first, so "same" ends up at index 0 and "stale" at index 1.
    cxf_spot_ink_push_reference(ink, stale);
    cxf_spot_ink_push_reference(ink, same);

    EXPECT_EQ(cxf_spot_ink_share_conditions(ink), 1);
    for (std::int32_t i = 0; i < 2; ++i) {
        const Cxf_spot_ink& reference = *cxf_spot_ink_reference(ink, i);
        EXPECT_EQ(s(reference.tolerance_key), "dE94Tol");
        EXPECT_EQ(reference.tolerance, 2.5F);
        EXPECT_EQ(reference.lratio, 2.0F);
        EXPECT_EQ(reference.metameric_index, 0.7F);
        EXPECT_EQ(s(reference.illuminant), "D65");
    }
    // This reference already had D65 and 10_Degree, so its stored colours are kept, even though
    // they do not fit its spectrum.
    EXPECT_EQ(cxf_spot_ink_reference(ink, 0)->lab_substrate[10].x, -1.0F);

    Float3 lab[1];
    Float3 xyz[1];
    // The expected colours come from the same spectrum under the record's D65 and 10 degrees, not
    // under the D50 that the reference came with.
    ASSERT_EQ(spec_to_xyz_and_lab(solid, spec_illuminant_d65, spec_observer_10deg, lab, xyz), 1);
    const Cxf_spot_ink& recomputed = *cxf_spot_ink_reference(ink, 1);
    EXPECT_EQ(recomputed.lab_substrate[10].x, lab[0].x);
    EXPECT_EQ(recomputed.lab_substrate[10].y, lab[0].y);
    EXPECT_EQ(recomputed.xyz_substrate[10].z, xyz[0].z);
}

TEST(CxfSpotInk, ListOperations)
{
    Cxf_spot_ink_list list;
    // Appending returns the index of the new record, 0 for the first.
    EXPECT_EQ(cxf_job_append_ink(list, named_ink(u"a")), 0);
    EXPECT_EQ(cxf_job_append_ink(list, named_ink(u"b")), 1);
    // Index 3 lies beyond the two records present, so the list grows to four and index 2 is filled
    // with an unnamed record.
    cxf_job_set_ink(list, 3, named_ink(u"d"));
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"a", "b", "", "d"}));
    EXPECT_EQ(list[2].tint_levels[10], 100.0F) << "a record made by growing is reset";
    cxf_job_insert_inks(list, 1, named_ink(u"x"), 2);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"a", "x", "x", "b", "", "d"}));
    // The list has six records and the insertion point is 7, so one unnamed record fills index 6
    // first and the size becomes 8.
    cxf_job_insert_inks(list, 7, named_ink(u"y"), 1);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"a", "x", "x", "b", "", "d", "", "y"}));
    // The argument refers to "b" inside the list that is about to shift. The insertion must not
    // read it after the elements have moved, or another record would be inserted.
    cxf_job_insert_inks(list, 0, list[3], 1);  // an element of the list itself
    EXPECT_EQ(names_of(list).front(), "b");

    // The destination comes first and the source second: records 5 to 7, which are "", "d" and "",
    // overwrite records 0 to 2. The size stays at nine.
    cxf_spot_ink_copy_range(&list[0], &list[5], 3);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"", "d", "", "x", "b", "", "d", "", "y"}));
}

TEST(CxfSpotInk, RemoveSelectedKeepsTheOthersInOrder)
{
    Cxf_spot_ink_list list;
    for (const char16_t* name : {u"r0", u"r1", u"r2", u"r3", u"r4"}) {
        cxf_job_append_ink(list, named_ink(name));
    }
    list[1].selection_mode = 1;
    // A negative mode counts as selected too, because every value other than 0 marks a record for
    // removal.
    list[3].selection_mode = -2;
    cxf_spot_ink_list_remove_selected(list);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"r0", "r2", "r4"}));
}

TEST(CxfSpotInk, EntryNames)
{
    W entry;
    W label;
    // The entry name is the ink name, a space, "Swkit:SP" and the number. The label is just the
    // "SP" part with the number.
    cxf_spot_ink_entry_name(&W(u"Blue 072"), 2, &entry, &label);
    EXPECT_EQ(s(entry.d), "Blue 072 Swkit:SP2");
    EXPECT_EQ(s(label.d), "SP2");

    struct Case {
        const char16_t* text;
        bool parsed;
        const char* name;  // "kept" when the name stays as it was
        std::int32_t n;
    };
    // The text is split at the first marker, and the name before it is trimmed. The number may
    // follow a space and ends at the first character that is not a digit, so "SP3x" gives 3. A
    // negative number is reported as -4 but refused. 4294967298 is 2 to the power 32 plus 2, which
    // would come out as 2 if it wrapped.
    const Case cases[] = {
        {u"Blue 072 Swkit:SP2", true, "Blue 072", 2},
        {u"  Blue 072   Swkit:SP 15 ", true, "Blue 072", 15},
        {u"Blue Swkit:SP3x", true, "Blue", 3},
        {u"Blue 072", false, "kept", -1},
        {u"Blue Swkit:SP", false, "Blue", -1},
        {u"Blue Swkit:SPx", false, "Blue", -1},
        {u"Blue Swkit:SP-4", false, "Blue", -4},
        {u"Blue Swkit:SP2147483647", true, "Blue", 2147483647},
        // From files: an index beyond 32 bits is no index, never a wrapped one.
        {u"Blue Swkit:SP2147483648", false, "Blue", -1},
        {u"Blue Swkit:SP4294967298", false, "Blue", -1},
        {u"Blue Swkit:SP99999999999999999999999", false, "Blue", -1},
        {u"A Swkit:SP1 Swkit:SP2", true, "A", 1},
    };
    for (const Case& c : cases) {
        // Both outputs start with recognisable values. The number is overwritten in every row, by
        // -1 where none could be read. The name stays "kept" only when there is no marker, and it
        // is replaced even where the number is then refused.
        W name(u"kept");
        std::int32_t n = 99;
        EXPECT_EQ(cxf_spot_ink_entry_name_parse(&W(c.text), &name, &n), c.parsed) << text_test::narrow(c.text);
        EXPECT_EQ(s(name.d), c.name) << text_test::narrow(c.text);
        EXPECT_EQ(n, c.n) << text_test::narrow(c.text);
    }
}

}  // namespace
