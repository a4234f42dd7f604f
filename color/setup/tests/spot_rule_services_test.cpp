/*
 * Checks the path from a spot rule record, through a registered table of service functions, to the
 * cmod_ queries and the set-up object that takes over their answers. A fake table answers from
 * plain fields and logs the flags of each colour lookup. The tests cover the unregistered state,
 * the refusal of an incomplete table, and settings and lookups through a complete one. The
 * registration outlives a test, so the fixture clears it after each.
 */
#include "color/setup/spot_rule_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "color/setup/cc_setup.h"
#include "color/values/color_value.h"

// Last: it brings in Little CMS.
#include "color/setup/tests/setup_test_support.h"

using namespace setup_test;

// The records of the spot-colour conversion, as the fake services below know them.
class Color_mod_rules {
public:
    String_desc table{dsc_type_w};
    std::int32_t merge = 0, grad = 0, cxf = 0, option = 0;
    String_desc formula{dsc_type_w};
    std::uint32_t rule_pass = 0;  // the pass that finds a rule, 0 for none
    std::vector<std::uint32_t> asked;
};

namespace {

// Entries are matched by position and several share a signature, so a swapped pair would still
// compile. The first returns the address of a field, valid while the rules object lives.
const Cc_spot_rule_services fake_services{
    [](const Color_mod_rules& r) { return &r.table; },
    [](const Color_mod_rules& r) { return r.merge; },
    [](const Color_mod_rules& r) { return r.grad; },
    [](const Color_mod_rules& r) { return r.cxf; },
    [](const Color_mod_rules& r) { return r.option; },
    [](const Color_mod_rules& r, String_desc* out) { dsc_assign_w(out, &r.formula); },
    [](const Color_mod_rules& r, const void* key, const Color_value&, Color_value* out, std::uint32_t flags) {
        const_cast<Color_mod_rules&>(r).asked.push_back(flags);
        // The call is logged before this check, so passes that miss are recorded too. With
        // rule_pass 2, flags 0x101 give 1 and miss, then 0x102 give 2 and hit.
        if (key == nullptr || out == nullptr || (flags & 3U) != r.rule_pass) {
            return 0;
        }
        cval_set_cmyk(out, {1.0F, 2.0F, 3.0F, 4.0F});
        return 1;
    },
};

class Spot_rule_services : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(cc_register_spot_rule_services(nullptr)); }
};

TEST_F(Spot_rule_services, UnregisteredAnswersAreEmpty)
{
    Color_mod_rules rules;
    // Values other than the defaults, so the empty answers below cannot come from the record.
    rules.table = wide("table");
    rules.merge = 2;
    rules.rule_pass = 1;
    EXPECT_TRUE(dsc_is_empty_w(cmod_spot_table(rules)));
    EXPECT_EQ(cmod_merge_mode(rules), 0);
    const String_desc formula = cmod_de_formula(rules);
    EXPECT_TRUE(dsc_is_empty_w(&formula));
    Color_value colour;
    Color_value out;
    const int key = 0;
    EXPECT_EQ(cmod_has_rule_for(rules, &key, colour, 0, &out), 0);

    // Without a registration the old table and merge mode are overwritten with empty answers, not
    // kept; the calibration is left alone.
    Cc_setup s;
    s.calib_out = wide("kept.cal");
    s.spocotable = wide("old");
    s.sc_mergemode = 3;
    s.take_spot_settings(rules);
    EXPECT_TRUE(dsc_is_empty_w(&s.spocotable));
    EXPECT_EQ(s.sc_mergemode, 0);
    EXPECT_EQ(narrow(s.calib_out), "kept.cal");
}

TEST_F(Spot_rule_services, RecordWithAMissingEntryIsRefused)
{
    // Complete but for one entry; the merge mode still reads 0, not 2, so nothing of the refused
    // table is in use.
    Cc_spot_rule_services partial = fake_services;
    partial.map_color = nullptr;
    EXPECT_FALSE(cc_register_spot_rule_services(&partial));
    Color_mod_rules rules;
    rules.merge = 2;
    EXPECT_EQ(cmod_merge_mode(rules), 0);
}

TEST_F(Spot_rule_services, SettingsAndLookupsThroughTheRegisteredRecord)
{
    ASSERT_TRUE(cc_register_spot_rule_services(&fake_services));
    Color_mod_rules rules;
    rules.table = wide("Spot table");
    rules.merge = 2;
    rules.grad = 1;
    rules.cxf = 1;
    rules.option = 0x40;
    rules.formula = wide("DE2000");

    Cc_setup s;
    s.calib_out = wide("kept.cal");
    s.take_spot_settings(rules);
    EXPECT_EQ(narrow(s.spocotable), "Spot table");
    EXPECT_EQ(s.sc_mergemode, 2);
    EXPECT_EQ(s.sc_gradmode, 1);
    EXPECT_EQ(s.sc_use_cxf, 1);
    EXPECT_EQ(s.spot_option, 0x40);
    EXPECT_EQ(narrow(s.deformula), "DE2000");
    EXPECT_EQ(narrow(s.calib_out), "kept.cal");

    // The low two bits of the flags select the passes: the first, then the second.
    const int key = 0;
    Color_value colour;
    struct Case {
        std::uint32_t rule_pass;
        int found;
        std::vector<std::uint32_t> asked;
    };
    const Case cases[] = {
        {1, 1, {0x101}},
        {2, 1, {0x101, 0x102}},
        {0, 0, {0x101, 0x102}},
    };
    // Flags 0x103 ask for both passes, and the 0x100 bit is handed on in each call. A hit in the
    // first pass ends the search, so rule_pass 1 logs one call.
    for (const Case& c : cases) {
        rules.rule_pass = c.rule_pass;
        rules.asked.clear();
        Color_value out;
        EXPECT_EQ(cmod_has_rule_for(rules, &key, colour, 0x103, &out), c.found);
        EXPECT_EQ(rules.asked, c.asked);
        EXPECT_EQ(out.channels[3], c.found != 0 ? 4.0F : 0.0F);
    }
}

}  // namespace
