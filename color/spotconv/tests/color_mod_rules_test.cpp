// The colour-modification rule set: its defaults and lifecycle, reading it from qualifiers, and the
// rule text it writes back.
#include "color/spotconv/color_mod_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "color/setup/tests/qualifier_text_source.h"
#include "color/values/color_value_format.h"
#include "color/spotlib/color_catalogue.h"
#include "color/values/color_value_parse.h"
#include "color/values/static_colors.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotconv/tests/color_mod_test_support.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using cmod_test::colour;
using cmod_test::read_rules;
using cmod_test::text_of;
using cmod_test::widen;
using setup_test::Qualifier_text_source;

// Builds the colour that stands for "no ink" as a target: a spot called "None" with zero channels.
// A rule made with it counts as active although nothing is printed in place of the source, and the
// writer turns it into the word OMIT instead of a TARGET entry.
Color_value none_spot()
{
    Color_value v;
    cval_init_named_cmyk(&v, "None", Cval_four{});
    return v;
}


// Writes into a fresh wide descriptor, so the result holds only what this one call produced. By
// default all rules and the spot table are asked for; marked_only limits the output to rules with
// user_mark set, and a nonzero apply_onto_final adds a closing word after the COLOR group.
std::u16string rule_text(const Color_mod_rules& rules, bool marked_only = false, bool with_spot_table = true,
                         std::int32_t apply_onto_final = 0)
{
    String_desc out(dsc_type_w);
    cmod_write_text(rules, marked_only, with_spot_table, apply_onto_final, &out);
    return text_test::str_w(out);
}

TEST(ColorModRules, DefaultsAreInactiveWithTheProcessTableUnbuilt)
{
    const Color_mod_rules rules;
    EXPECT_EQ(rules.merge_mode, 1);
    EXPECT_EQ(rules.colour_rules_on, 1);
    EXPECT_EQ(rules.process_table[0].index, 0x01020304);
    EXPECT_FALSE(cmod_process_table_built(rules));
    EXPECT_FALSE(cmod_is_active(rules));
    EXPECT_EQ(rule_text(rules), u"");
    EXPECT_FALSE(cmod_has_separation_action(rules));
    EXPECT_EQ(cmod_merger(rules), nullptr);
}

TEST(ColorModRules, KindCodes)
{
    // One row checks two steps: the index is mapped to a code, then that code is fed to the
    // subtype and dot-gain queries. Index 25 gives 0x43, whose subtype is 3 and which counts as
    // dot gain.
    struct Case {
        std::int32_t index;
        std::int32_t code;
        std::int32_t subtype;
        bool dot_gain;
    };
    // Subtype 3 alone does not decide dot gain: 0x43, 0x23 and 0x63 have it, 0x13 and 0x73 do not.
    // Codes ending in F report subtype -1. Indexes 42 and -1 fall back to code 0, yet 255 has a
    // code of its own, so a plain range check on the index would not be enough.
    const Case cases[] = {
        {0, 0xD0, 0, false},  {4, 0x4F, -1, false}, {6, 0x10, 0, false}, {25, 0x43, 3, true},
        {26, 0x13, 3, false}, {27, 0x23, 3, true},  {31, 0x63, 3, true}, {37, 0x73, 3, false},
        {41, 0x95, 5, false}, {42, 0, 0, false},    {-1, 0, 0, false},   {255, 0x0F, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(cmod_kind_code(c.index), c.code);
        EXPECT_EQ(cmod_kind_subtype(c.code), c.subtype);
        EXPECT_EQ(cmod_is_dot_gain_kind(c.code), c.dot_gain);
    }
}

TEST(ColorModRules, RuleNewCopiesBothColoursAtFullTint)
{
    // The tint starts at 50 so that the reset to 100 inside the new rule can be seen, and so that
    // a change to the caller's colour would show at the end.
    const Color_value gold = colour("\"(Gold), %50., M51Y102\"");
    // After the two colours the arguments are kind, overprint, user mark and the to-CMYK flag.
    // Several tests below pass these as bare numbers, so their order matters when reading them.
    const Color_mod_rule alone = cmod_rule_new(gold, nullptr, cmod_kind_separation, 2, 1, 0);
    EXPECT_EQ(alone.source.tint, 100.0F);
    EXPECT_EQ(alone.target.tint, 100.0F);
    EXPECT_EQ(cval_name(&alone.target), "Gold") << "the target is a copy of the source";
    // The target field is filled even when no target was given, so code must look at has_target
    // and not at the target colour to know whether a rule names one.
    EXPECT_EQ(alone.has_target, 0);
    EXPECT_EQ(alone.kind, cmod_kind_separation);
    EXPECT_EQ(alone.user_mark, 1);

    const Color_value cyan = colour("C255");
    const Color_mod_rule with_target = cmod_rule_new(gold, &cyan, cmod_kind_colour, 0, 0, 0);
    EXPECT_EQ(with_target.has_target, 1);
    EXPECT_EQ(text_of(with_target.target), "C255");
    EXPECT_EQ(gold.tint, 50.0F) << "the caller's colour stays as it was";
}

TEST(ColorModRules, ActiveOnlyWhenSomethingChanges)
{
    const Color_value gold = colour("\"(Gold), %100., M51Y102\"");
    const Color_value cyan = colour("C255");
    const Color_value none = none_spot();
    // An unnamed process colour with exactly the channels of Gold. Comparing channels alone would
    // call the rule below unchanged, but turning a spot into its process mix is a change.
    const Color_value gold_cmyk = [&] {
        Color_value v;
        cval_set_cmyk(&v, gold.channels);
        return v;
    }();
    struct Case {
        const char* what;
        Color_mod_rule rule;
        bool active;
    };
    // A rule counts as a change when its target differs, when it sets overprint even with equal
    // colours, or when it carries the to-CMYK flag without a target. A missing target by itself is
    // no change, because the target is then a copy of the source.
    const Case cases[] = {
        {"identity", cmod_rule_new(gold, &gold, 1, 0, 0, 0), false},
        {"no target", cmod_rule_new(cyan, nullptr, 1, 0, 0, 0), false},
        {"other colour", cmod_rule_new(gold, &cyan, 1, 0, 0, 0), true},
        {"overprint", cmod_rule_new(cyan, &cyan, 1, 2, 0, 0), true},
        {"omit", cmod_rule_new(gold, &none, 2, 0, 0, 0), true},
        {"to-CMYK word", cmod_rule_new(gold, nullptr, 2, 0, 0, 1), true},
        {"own CMYK", cmod_rule_new(gold, &gold_cmyk, 1, 0, 0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        cmod_append_rule(&rules, c.rule);
        EXPECT_EQ(cmod_is_active(rules), c.active);
    }

    Color_mod_rules table_only;
    // Setting an empty table name succeeds and leaves the set inactive, so the return value says
    // nothing about whether a table is in use.
    const String_desc name = text_test::view_w(u"");
    ASSERT_EQ(cmod_set_spot_table_name(&table_only, &name), 1);
    EXPECT_FALSE(cmod_is_active(table_only));
    // Writes the name straight into the field without opening a library, which shows that activity
    // depends on the name and not on a loaded table.
    dsc_assign_cstr_w(&table_only.spot_table, u"library.scg");
    EXPECT_TRUE(cmod_is_active(table_only)) << "a named spot table alone is active";

    Color_mod_rules book_only;
    // The descriptor has no text assigned; its mere presence makes the set active. Code that wants
    // "no book" must leave the pointer null.
    book_only.hks_book = std::make_unique<String_desc>(dsc_type_n);
    EXPECT_TRUE(cmod_is_active(book_only));
}

TEST(ColorModRules, FindRuleMatchesSourceAndTargetWhenBothHaveOne)
{
    const Color_value gold = colour("\"(Gold), %100., M51Y102\"");
    const Color_value cyan = colour("C255");
    const Color_value magenta = colour("M255");
    Color_mod_rules rules;
    cmod_append_rule(&rules, cmod_rule_new(cyan, &magenta, 1, 0, 0, 0));
    cmod_append_rule(&rules, cmod_rule_new(gold, &cyan, 1, 0, 0, 0));
    cmod_append_rule(&rules, cmod_rule_new(gold, &magenta, 1, 0, 0, 0));

    // The target takes part only when the rule searched for has one: Gold to magenta skips index 1
    // and finds index 2. Without a target the first rule with that source wins, here index 1.
    // Magenta occurs only as a target, so searching for it as a source gives -1.
    EXPECT_EQ(cmod_find_rule(rules.rules, cmod_rule_new(gold, &magenta, 1, 0, 0, 0)), 2);
    EXPECT_EQ(cmod_find_rule(rules.rules, cmod_rule_new(gold, nullptr, 1, 0, 0, 0)), 1);
    EXPECT_EQ(cmod_find_rule(rules.rules, cmod_rule_new(magenta, nullptr, 1, 0, 0, 0)), -1);
    // Same name and tint, but another definition: not the same source.
    const Color_value other_gold = colour("\"(Gold), %100., C255\"");
    EXPECT_EQ(cmod_find_rule(rules.rules, cmod_rule_new(other_gold, nullptr, 1, 0, 0, 0)), -1);
}

TEST(ColorModRules, RuleArrayOperationsCopyDeeply)
{
    // A colour joined with "+" keeps its second part behind the next pointer, so a shallow copy of
    // a rule would share that part between two owners.
    const Color_value chain = colour("C255+\"(Gold), %100., M51Y102\"");
    const Color_value cyan = colour("C255");
    Color_mod_rules rules;
    cmod_append_rule(&rules, cmod_rule_new(chain, &cyan, 1, 2, 1, 0));
    // Appending a rule set's own rules to itself (the array grows under them).
    for (int i = 0; i < 4; ++i) {
        // Each pass appends the array to itself and doubles it: 1, 2, 4, 8, 16. The argument
        // refers to the very storage being grown, so the append has to cope with its source
        // moving.
        cmod_append_rules(&rules, rules.rules);
    }
    ASSERT_EQ(rules.rules.size(), 16);
    EXPECT_EQ(text_of(rules.rules[15].source), text_of(chain));
    EXPECT_NE(rules.rules[15].source.next, rules.rules[0].source.next) << "each copy owns its chain";
    EXPECT_EQ(rules.rules[15].overprint, 2);
    EXPECT_EQ(rules.rules[15].user_mark, 1);

    EXPECT_TRUE(cmod_set_rule(&rules, 3, cmod_rule_new(cyan, nullptr, 2, 0, 0, 0)));
    EXPECT_EQ(rules.rules[3].kind, 2);
    // Index 16 is one past the last of the 16 rules. Setting a rule only overwrites an existing
    // place and never extends the array; both bad indexes are refused with false.
    EXPECT_FALSE(cmod_set_rule(&rules, 16, rules.rules[0]));
    EXPECT_FALSE(cmod_set_rule(&rules, -1, rules.rules[0]));

    Color_mod_rules other;
    cmod_append_rule(&other, rules.rules[3]);
    // The replacement comes from rule 3, changed above to kind 2, so finding kind 2 at index 0
    // proves that the old contents are gone.
    cmod_replace_rules(&rules, other.rules);
    ASSERT_EQ(rules.rules.size(), 1);
    EXPECT_EQ(rules.rules[0].kind, 2);
    cmod_clear_rules(&rules);
    EXPECT_TRUE(rules.rules.empty());
}

TEST(ColorModRules, ReadsColourRulesUpToTheFirstGap)
{
    Color_mod_rules rules;
    // Number 003 is missing, so 004 is not read and two rules remain. OMIT gives the second rule
    // the "None" target, and its SEPARATION word is needed because M255 is a process colour and
    // not a spot.
    const std::u16string command =
        u"/MODIFY=(COLOR=(001=(SOURCE=\"(Gold), %100., M51Y102\",TARGET=C255,OVERPRINT),"
        u"002=(SOURCE=M255,OMIT,SEPARATION),004=(SOURCE=K255)))";
    ASSERT_EQ(read_rules(&rules, command), 1);
    ASSERT_EQ(rules.rules.size(), 2);
    EXPECT_EQ(rules.rules[0].kind, cmod_kind_separation) << "a spot source makes a separation rule";
    EXPECT_EQ(rules.rules[0].overprint, 2);
    EXPECT_EQ(text_of(rules.rules[0].target), "C255");
    EXPECT_EQ(rules.rules[1].kind, cmod_kind_separation);
    EXPECT_TRUE(cval_is_none(&rules.rules[1].target));

    // The set is deliberately not cleared between the reads: 2 rules plus 2 give 4. Callers who
    // want a fresh set must clear the rules first, unlike the switches, which each read resets.
    ASSERT_EQ(read_rules(&rules, command), 1);
    EXPECT_EQ(rules.rules.size(), 4) << "reading again appends the colour rules again";
}

TEST(ColorModRules, ColourRuleForms)
{
    Color_mod_rules rules;
    // The word COLOR overrides the separation kind that a spot source would otherwise get, and the
    // 40 tint in the text ends up as 100 in the rule. OPAQUE is stored as overprint 1, where
    // OVERPRINT is stored as 2.
    ASSERT_EQ(read_rules(&rules,
                         u"/MODIFY=(COLOR=(001=(SOURCE=\"(Gold), %40., M51Y102\",COLOR,CMYK,OPAQUE),"
                         u"002=(SOURCE=\"(Cyan)\",TARGET=\"(Magenta)\")))"),
              1);
    ASSERT_EQ(rules.rules.size(), 2);
    const Color_mod_rule& to_cmyk = rules.rules[0];
    EXPECT_EQ(to_cmyk.kind, cmod_kind_colour);
    EXPECT_EQ(to_cmyk.to_cmyk, 1);
    EXPECT_EQ(to_cmyk.has_target, 0);
    EXPECT_EQ(to_cmyk.overprint, 1);
    EXPECT_EQ(to_cmyk.source.tint, 100.0F);
    // Quoted process names resolve to the process colour named so.
    const Color_mod_rule& process = rules.rules[1];
    EXPECT_EQ(cval_name(&process.source), "Cyan");
    EXPECT_EQ(process.source.channels, cval_static_colors().cyan.channels);
    EXPECT_EQ(process.target.channels, cval_static_colors().magenta.channels);
}

TEST(ColorModRules, UnreadableRulesFailAndKeepWhatWasRead)
{
    struct Case {
        const char* what;
        std::u16string command;
        std::int32_t kept;
    };
    // The kept count is the number of entries read before the faulty one: a bad first entry leaves
    // 0, a bad second leaves 1. Callers therefore have to expect a partly filled set after an
    // error.
    const Case cases[] = {
        {"no source", u"/MODIFY=(COLOR=(001=(SOURCE=C255),002=(TARGET=C255)))", 1},
        {"bad source", u"/MODIFY=(COLOR=(001=(SOURCE=Q7)))", 0},
        {"bad target", u"/MODIFY=(COLOR=(001=(SOURCE=C255),002=(SOURCE=M255,TARGET=Q7)))", 1},
        {"spot without name", u"/SPOT=(001=(NAME=Gold),002=(OMIT))", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        EXPECT_EQ(read_rules(&rules, c.command), zazo_paramerr);
        EXPECT_EQ(rules.rules.size(), c.kept);
    }
    Color_mod_rules ignored;
    // An entry with an empty NAME is skipped, while the entry above with no NAME key at all is an
    // error. IGNORE also drops its entry without failing the read.
    EXPECT_EQ(read_rules(&ignored, u"/SPOT=(001=(IGNORE),002=(NAME=))"), 1) << "ignored and empty names do nothing";
    EXPECT_TRUE(ignored.rules.empty());
}

TEST(ColorModRules, AllSwitchesAndBooks)
{
    Color_mod_rules rules;
    // Set beforehand so that the read, whose command lacks RGB2K, can be seen to turn it off.
    rules.rgb_to_k = 1;
    // The book value "coated extra" is stored as "coated", cut at the blank. The command never
    // says NAMES, so the names switch can only come from the book.
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(ALL=(CMYK,PANTONE=\"coated extra\",OPAQUE),CMYK2K,ON))"), 1);
    EXPECT_EQ(rules.all_to_cmyk, 1);
    EXPECT_EQ(rules.omit_all, 0);
    EXPECT_EQ(rules.names, 1) << "a book name switches names on";
    ASSERT_NE(rules.pantone_book, nullptr);
    EXPECT_EQ(text_test::str_n(*rules.pantone_book), "coated");
    EXPECT_EQ(rules.hks_book, nullptr);
    EXPECT_EQ(rules.all_overprint, 1);
    EXPECT_EQ(rules.rgb_to_k, 0) << "every read starts from the switches off";
    EXPECT_EQ(rules.cmyk_to_k, 1);

    // The same object is read again, which shows that the book and the CMYK switch of the previous
    // command do not survive.
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR=(OFF,RGB2K))"), 1);
    EXPECT_EQ(rules.colour_rules_on, 0);
    EXPECT_EQ(rules.pantone_book, nullptr);
    EXPECT_EQ(rules.all_to_cmyk, 0);
    EXPECT_EQ(rules.rgb_to_k, 1);
    // colour_rules_on is the exception to the reset: it stays 0 here because no COLOR key is
    // present, and the next read turns it on again through a bare COLOR. The order of these three
    // reads matters.
    ASSERT_EQ(read_rules(&rules, u"/NOTHING"), 1);
    EXPECT_EQ(rules.colour_rules_on, 0) << "absent keys leave the switch";
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(COLOR)"), 1);
    EXPECT_EQ(rules.colour_rules_on, 1);
}

TEST(ColorModRules, SpotRules)
{
    // The three numbers are the values expected after one read into a new rule set; all_overprint
    // uses 0 for unset and 2 for OVERPRINT.
    struct Case {
        const char* what;
        std::u16string command;
        std::int32_t all_to_cmyk;
        std::int32_t omit_all;
        std::int32_t all_overprint;
    };
    // SPOT without usable ALL words means "convert all to CMYK", and IGNORE inside ALL falls back
    // to the same result, dropping the OMIT beside it. When MODIFY.COLOR.ALL is given, SPOT.ALL
    // adds nothing: its OVERPRINT is lost and all_overprint stays 0.
    const Case cases[] = {
        {"SPOT alone", u"/SPOT", 1, 0, 0},
        {"SPOT.ALL", u"/SPOT=(ALL=(OMIT,OVERPRINT))", 0, 1, 2},
        {"SPOT.ALL ignored", u"/SPOT=(ALL=(OMIT,IGNORE))", 1, 0, 0},
        {"under MODIFY.COLOR.ALL", u"/MODIFY=(COLOR=(ALL=(OMIT)))/SPOT=(ALL=(OVERPRINT))", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        ASSERT_EQ(read_rules(&rules, c.command), 1);
        EXPECT_EQ(rules.all_to_cmyk, c.all_to_cmyk);
        EXPECT_EQ(rules.omit_all, c.omit_all);
        EXPECT_EQ(rules.all_overprint, c.all_overprint);
    }

    Color_mod_rules rules;
    // Both entries ask for OVERPRINT, but only Gold gets it. The first name is an alias of a
    // process ink, so its request is dropped although the source remains a spot by kind and keeps
    // its written name.
    const std::u16string spots = u"/SPOT=(001=(NAME=\"Spektacolor Cyan\",OVERPRINT),002=(NAME=\"Gold\",OVERPRINT))";
    ASSERT_EQ(read_rules(&rules, spots), 1);
    ASSERT_EQ(rules.rules.size(), 2);
    const Color_mod_rule& cyan = rules.rules[0];
    EXPECT_EQ(cval_kind(&cyan.source), cval_kind_spot);
    EXPECT_EQ(cval_name(&cyan.source), "Spektacolor Cyan");
    EXPECT_EQ(cyan.source.channels, cval_static_colors().cyan.channels) << "a process alias is its process ink";
    EXPECT_EQ(cyan.overprint, 0) << "process inks take no overprint";
    EXPECT_EQ(cyan.kind, cmod_kind_separation);
    EXPECT_EQ(rules.rules[1].overprint, 2);
    EXPECT_EQ(cval_name(&rules.rules[1].source), "Gold");

    // Other names take their catalogue colour.
    ASSERT_EQ(book_add_cmyk("Rule Test Orange", Cval_four{100.0F, 60.0F, 0.0F, 0.0F}), 1);
    Color_mod_rules catalogued;
    ASSERT_EQ(read_rules(&catalogued, u"/SPOT=(001=(NAME=\"Rule Test Orange\"))"), 1);
    ASSERT_EQ(catalogued.rules.size(), 1);
    EXPECT_EQ(cval_name(&catalogued.rules[0].source), "Rule Test Orange");
    EXPECT_EQ(catalogued.rules[0].source.channels, (Cval_four{100.0F, 60.0F, 0.0F, 0.0F}));

    // Reading again updates the rules of the same spot name instead of adding rules.
    ASSERT_EQ(read_rules(&rules, u"/SPOT=(001=(NAME=Gold,OMIT))"), 1);
    ASSERT_EQ(rules.rules.size(), 2);
    EXPECT_EQ(rules.rules[1].overprint, 0);
    EXPECT_EQ(rules.rules[1].has_target, 1);
    EXPECT_TRUE(cval_is_none(&rules.rules[1].target));
}

TEST(ColorModRules, StrictTakesItsBitFromTheValue)
{
    struct Case {
        std::u16string command;
        std::int32_t strict;
    };
    // 2097152 is bit 21, and 6291456 is bits 21 and 22 together, so one bit is tested and not the
    // whole value. The value 4 lacks that bit. A number with a trailing letter counts as not set,
    // but the read itself still succeeds.
    const Case cases[] = {
        {u"/STRICT=2097152", 1}, {u"/STRICT=(VALUE=6291456)", 1},
        {u"/STRICT=4", 0},       {u"/STRICT=2097152x", 0},
        {u"/STRICT", 0},         {u"/NOSTRICT", 0},
    };
    for (const Case& c : cases) {
        // Narrowing character by character is enough for the trace text because these commands
        // contain only ASCII.
        SCOPED_TRACE(std::string(c.command.begin(), c.command.end()));
        Color_mod_rules rules;
        // Starts at 1 so that the rows expecting 0 prove that the read clears the flag and does
        // not merely leave it alone.
        rules.strict = 1;
        ASSERT_EQ(read_rules(&rules, c.command), 1);
        EXPECT_EQ(rules.strict, c.strict);
    }
}

TEST(ColorModRules, ApplyOntoFinalReadsIntoTheSecondSet)
{
    const std::u16string command = u"/PPE/MODIFY=(COLOR=(ALL=(OMIT),001=(SOURCE=C255,TARGET=M255)))";
    Color_mod_rules first;
    Color_mod_rules second;
    // With PPE present and a second set passed, the numbered rules go to the second set, while the
    // ALL switches reach both.
    ASSERT_EQ(read_rules(&first, command, &second), 1);
    EXPECT_EQ(second.rules.size(), 1);
    EXPECT_EQ(second.omit_all, 1);
    EXPECT_TRUE(first.rules.empty()) << "the numbered rules go to the second set only";
    EXPECT_EQ(first.omit_all, 1);

    Color_mod_rules alone;
    ASSERT_EQ(read_rules(&alone, command), 1);
    EXPECT_EQ(alone.rules.size(), 1) << "without a second set the rules stay here";
}

// Writes a one-ink library to a temporary folder before each test, so the reads below open a real
// file and can fail in a real way.
class ColorModRulesSpotTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, {0, 0, 0, 0}}, {100, {0, 100, 100, 0}}});
        const String_desc file = text_test::view_w(path_);
        ASSERT_TRUE(written->WriteScg(&file));
    }
    // The quotes are needed because a slash also starts a new qualifier in the command text.
    std::u16string quoted_path() const { return u"\"" + path_ + u"\""; }

    // Must stay declared before path_, whose initialiser uses it; members are initialised in the
    // order of declaration.
    Temp_folder folder_{"lumora_color_mod_rules"};
    std::u16string path_ = text_test::wide_path(folder_ / "library.scg");
};

TEST_F(ColorModRulesSpotTable, ReadsTheTableWithPrefix)
{
    Color_mod_rules rules;
    // The words read are not the words written back: SPOCOTABLE becomes SPOCO, SC_CALIBRATE
    // becomes SC_CALIB, and NONE becomes DOTGAIN, since both stand for grad mode 1.
    const std::u16string command = u"/MODIFY=(SPOCOTABLE=" + quoted_path() +
                                   u",SC_MERGEMODE=XYZ,SC_GRADMODE=NONE,SC_CALIBRATE,SC_USE_CXF,DEFORMULA=\"DE2000\")";
    ASSERT_EQ(read_rules(&rules, command), 1);
    EXPECT_EQ(text_test::str_w(rules.spot_table), path_);
    ASSERT_TRUE(cmod_library(rules));
    EXPECT_EQ(rules.merge_mode, 2);
    EXPECT_EQ(rules.grad_mode, 1) << "SC_GRADMODE.NONE selects dot gain";
    EXPECT_EQ(rules.calibrate, 1);
    EXPECT_EQ(rules.use_cxf, 1);
    EXPECT_EQ(text_test::str_w(rules.formula), u"DE2000");
    EXPECT_TRUE(cmod_is_active(rules));
    EXPECT_EQ(rule_text(rules),
              u"SPOCO=" + quoted_path() + u",SC_CALIB,SC_GRADMODE=DOTGAIN,SC_USE_CXF,DEFORMULA=\"DE2000\"");
    EXPECT_EQ(rule_text(rules, false, false), u"") << "active, but nothing else to write";

    // Every read starts from no table; a table named "none" names none.
    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(SPOCOTABLE=NONE)"), 1);
    EXPECT_EQ(text_test::str_w(rules.spot_table), u"");
    EXPECT_FALSE(cmod_library(rules));
    EXPECT_EQ(rules.merge_mode, 1);
    EXPECT_EQ(rules.calibrate, 0);
}

TEST_F(ColorModRulesSpotTable, ReadsTheTableForAConversionKind)
{
    // grad_mode is what the qualifiers and the kind code lead to; effective is the mode finally in
    // force for the conversion.
    struct Case {
        const char* what;
        std::u16string extra;
        std::int32_t kind_code;
        std::int32_t grad_mode;
        std::int32_t effective;
    };
    // The effective mode follows the conversion kind: 0x43 is a dot-gain kind and gives 1 in each
    // of its rows, even where grad_mode was read as 2. Only the 0x12 row ends with both at 2.
    const Case cases[] = {
        {"dot-gain kind", u"", 0x43, 1, 1},
        {"CMYK kind", u"", 0x12, 2, 2},
        {"MODIFY present: read as a CMYK kind", u"/MODIFY", 0x43, 2, 1},
        {"dot-gain kind, CMYK asked", u"/SC_GRADMODE=CMYK", 0x43, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Color_mod_rules rules;
        Qualifier_text_source source(u"/SPOCOTABLE=" + quoted_path() + c.extra);
        ASSERT_EQ(cmod_read_spot_table_for_kind(&rules, source, c.kind_code), 1);
        EXPECT_EQ(text_test::str_w(rules.spot_table), path_);
        EXPECT_EQ(rules.grad_mode, c.grad_mode);
        EXPECT_EQ(rules.effective_grad_mode, c.effective);
    }

    Color_mod_rules ignored;
    // The nested key wins even though it names no table, so the outer path is not read and the
    // effective mode keeps its starting value 0.
    Qualifier_text_source both(u"/SPOCOTABLE=" + quoted_path() + u"/MODIFY=(SPOCOTABLE=NONE)");
    ASSERT_EQ(cmod_read_spot_table_for_kind(&ignored, both, 0x43), 1);
    EXPECT_EQ(text_test::str_w(ignored.spot_table), u"") << "MODIFY.SPOCOTABLE takes precedence";
    EXPECT_EQ(ignored.effective_grad_mode, 0);
}

TEST_F(ColorModRulesSpotTable, MissingLibraryFailsTheRead)
{
    Color_mod_rules rules;
    EXPECT_EQ(read_rules(&rules, u"/MODIFY=(SPOCOTABLE=\"" + path_ + u".missing\")"), zazo_errreadspococc);
    EXPECT_FALSE(cmod_library(rules));
}

TEST_F(ColorModRulesSpotTable, AssignCopiesSettingsButNotTheHolder)
{
    Color_mod_rules source;
    // STRICT is read together with the table, so its bit ends up on the loaded library itself,
    // where the assigned copy is checked for it further down.
    ASSERT_EQ(read_rules(&source, u"/STRICT=2097152/MODIFY=(SPOCOTABLE=" + quoted_path() +
                                      u",COLOR=(ALL=(HKS=K),001=(SOURCE=C255,TARGET=M255)))"),
              1);
    // This holder is owned through a unique pointer, so an assignment has to leave it behind. The
    // calibration holder below is a plain pointer to a local object and can be shared by both
    // sets.
    source.separation_holder = std::make_unique<Cmod_separation_holder>();
    source.separation_holder->action = std::make_unique<spot_test::Offset_action>(std::array<std::uint16_t, 8>{});
    spot_test::Offset_action calibration(std::array<std::uint16_t, 8>{});
    source.calibration_holder = &calibration;

    source.merger.reset(new SpocoMerger());

    Color_mod_rules target;
    target.merger.reset(new SpocoMerger());
    // Taken before the assignment so that the pointer can be compared afterwards; the source has a
    // merger too, so taking over that one would be noticed.
    SpocoMerger* const own_merger = cmod_merger(target);
    cmod_append_rule(&target, cmod_rule_new(colour("K255"), nullptr, 1, 0, 0, 0));
    ASSERT_EQ(cmod_assign(&target, source), 1);
    EXPECT_EQ(cmod_merger(target), own_merger) << "the target keeps its own merger";
    EXPECT_EQ(rule_text(target), rule_text(source));
    ASSERT_EQ(target.rules.size(), 1) << "the target's old rules are dropped";
    // The book is copied into a descriptor of its own, while the library is shared: the next check
    // expects the same pointer on both sides.
    EXPECT_NE(target.hks_book.get(), source.hks_book.get());
    EXPECT_EQ(cmod_library(target).get(), cmod_library(source).get());
    EXPECT_EQ(cmod_library(target)->strict_book_match, 1U);
    EXPECT_EQ(target.calibration_holder, &calibration);
    EXPECT_FALSE(cmod_has_separation_action(target)) << "one holder is never owned by two rule sets";
    EXPECT_TRUE(cmod_has_separation_action(source));

    // Assignment drops the target's old rules, so assigning a set to itself must not clear the
    // rules it is about to copy.
    ASSERT_EQ(cmod_assign(&source, source), 1);
    EXPECT_EQ(source.rules.size(), 1);
}

TEST(ColorModRules, MergeFromTakesSwitchesAndRulesWhenOn)
{
    Color_mod_rules source;
    ASSERT_EQ(read_rules(&source, u"/MODIFY=(COLOR=(ALL=(CMYK,PANTONE=x),RGB2K,001=(SOURCE=C255,TARGET=M255)))"), 1);
    Color_mod_rules target;
    cmod_append_rule(&target, cmod_rule_new(colour("K255"), nullptr, 1, 0, 0, 0));
    // Merging appends, so the K255 rule stays and 1 plus 1 gives 2. The assignment tested above
    // replaces the target's rules instead.
    cmod_merge_from(&target, source);
    EXPECT_EQ(target.rules.size(), 2);
    EXPECT_EQ(target.all_to_cmyk, 1);
    EXPECT_EQ(target.rgb_to_k, 1);
    ASSERT_NE(target.pantone_book, nullptr);
    EXPECT_EQ(text_test::str_n(*target.pantone_book), "x");

    // With the source switched off nothing is taken over, neither its rule nor its ALL switches,
    // although both are still stored in it.
    source.colour_rules_on = 0;
    Color_mod_rules untouched;
    cmod_merge_from(&untouched, source);
    EXPECT_TRUE(untouched.rules.empty());
    EXPECT_EQ(untouched.all_to_cmyk, 0);
}

TEST(ColorModRulesText, OmitAllWithOneColourRule)
{
    Color_mod_rules rules;
    rules.omit_all = 1;
    const Color_value gold = colour("\"(Gold), %100., M51Y102\"");
    const Color_value cyan = colour("C255");
    cmod_append_rule(&rules, cmod_rule_new(gold, &cyan, cmod_kind_colour, cmod_overprint_on, 0, 0));
    EXPECT_EQ(rule_text(rules), u"COLOR=(ALL=(OMIT),001=(SOURCE=" + widen(text_of(gold)) + u",TARGET=" +
                                    widen(text_of(cyan)) + u",COL,OVERPRINT))");
}

TEST(ColorModRulesText, RuleForms)
{
    const Color_value gold = colour("\"(Gold), %100., M51Y102\"");
    const Color_value cyan = colour("C255");
    const Color_value none = none_spot();
    Color_mod_rules rules;
    // With an "all" switch set, the writer also puts out rules that change nothing, which is why
    // the cyan to cyan rule below appears as 003.
    rules.all_to_cmyk = 1;
    rules.names = 1;
    rules.hks_book = std::make_unique<String_desc>(dsc_type_n);
    dsc_assign_cstr_n(rules.hks_book.get(), "K");
    rules.all_overprint = 1;
    rules.cmyk_to_k = 1;
    rules.colour_rules_on = 0;
    cmod_append_rule(&rules, cmod_rule_new(gold, &none, cmod_kind_separation, 0, 1, 0));
    // Having no target, this rule is written with the bare name (Gold), without the definition
    // that rule 001 carries. It is also the only unmarked one, so the marked-only text leaves it
    // out.
    cmod_append_rule(&rules, cmod_rule_new(gold, nullptr, cmod_kind_separation, cmod_overprint_opaque, 0, 1));
    cmod_append_rule(&rules, cmod_rule_new(cyan, &cyan, cmod_kind_colour, 0, 1, 0));
    const std::u16string gold_text = widen(text_of(gold));
    EXPECT_EQ(
        rule_text(rules, false, true, 1),
        u"COLOR=(ALL=(CMYK,NAMES,HKS=\"K\",OPAQUE),CMYK2K,001=(SOURCE=" + gold_text +
            u",SEP,OMIT),"
            u"002=(SOURCE=\"(Gold)\",SEP,OPAQUE,CMYK),003=(SOURCE=C255,TARGET=C255,COL),OFF),APPLY_ONTO_FINAL_CT");
    // Rules 1 and 3 carry the user mark; the third is written as 002, so the numbers have no gap.
    // The APPLY_ONTO_FINAL_CT word is gone because the default 0 is passed.
    EXPECT_EQ(rule_text(rules, true), u"COLOR=(ALL=(CMYK,NAMES,HKS=\"K\",OPAQUE),CMYK2K,001=(SOURCE=" + gold_text +
                                          u",SEP,OMIT),"
                                          u"002=(SOURCE=C255,TARGET=C255,COL),OFF)")
        << "marked rules only, numbered over the rules written";

    // An unchanged rule is left out once no "all" switch asks for it.
    Color_mod_rules plain;
    cmod_append_rule(&plain, cmod_rule_new(cyan, &cyan, cmod_kind_colour, 0, 0, 0));
    cmod_append_rule(&plain, cmod_rule_new(gold, &cyan, cmod_kind_colour, 0, 0, 0));
    // The skipped cyan rule still uses up number 001, so Gold keeps 002, its place in the array.
    // This differs from marked-only writing, which numbers just the rules it writes.
    EXPECT_EQ(rule_text(plain), u"COLOR=(002=(SOURCE=" + gold_text + u",TARGET=C255,COL))");
}

TEST(ColorModRulesText, ReadsBackWhatItWrites)
{
    const std::u16string settings[] = {
        u"/MODIFY=(COLOR=(ALL=(CMYK,NAMES,PANTONE=\"coated\",OVERPRINT),RGB2K,"
        u"001=(SOURCE=\"(Gold), %100., M51Y102\",TARGET=C255,COL,OPAQUE),002=(SOURCE=M255,SEP,OMIT),"
        u"003=(SOURCE=\"(Silver), %100., K51\",SEP,CMYK)))",
        u"/MODIFY=(COLOR=(ALL=(OMIT,OPAQUE),CMYK2K,001=(SOURCE=\"(Cyan)\",TARGET=\"(Magenta)\",SEP),OFF))",
        u"/MODIFY=(COLOR=(001=(SOURCE=K255,OVERPRINT),002=(SOURCE=C255,TARGET=M255)))",
    };
    for (const std::u16string& command : settings) {
        SCOPED_TRACE(std::string(command.begin(), command.end()));
        Color_mod_rules first;
        ASSERT_EQ(read_rules(&first, command), 1);
        const std::u16string written = rule_text(first);
        ASSERT_FALSE(written.empty());
        Color_mod_rules second;
        // The writer returns the inside of MODIFY only, so the wrapper has to be put back before
        // the text can be read again.
        ASSERT_EQ(read_rules(&second, u"/MODIFY=(" + written + u")"), 1);
        // The comparison is with the first written text and not with the command, because the
        // writer uses its own spelling, such as COL and SEP for the kind. A second pass must
        // change nothing.
        EXPECT_EQ(rule_text(second), written);
        ASSERT_EQ(second.rules.size(), first.rules.size());
        // Named spots without a target are written by name (their colour comes from the catalogue
        // again); every other source reads back as it was.
        for (std::int32_t i = 0; i < first.rules.size(); ++i) {
            const Color_mod_rule& rule = first.rules[i];
            if (rule.has_target != 0 || cval_name(&rule.source).empty()) {
                EXPECT_EQ(text_of(second.rules[i].source), text_of(rule.source));
            }
            EXPECT_EQ(cval_name(&second.rules[i].source), cval_name(&rule.source));
            EXPECT_EQ(second.rules[i].overprint, rule.overprint);
        }
    }
}

}  // namespace
