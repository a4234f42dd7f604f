/*
 * Checks the decisions a filled-in conversion set-up takes: whether an object of a given kind is
 * converted, how spot settings are copied in, and whether the named profiles fit the colour model.
 * The profile tests share a fixture that writes profiles of several colour spaces to files, and
 * several of them walk a case table with a fresh set-up per row. Status 1 means success, and the
 * other statuses name the failure. Numeric outputs are often preset to a value the call would not
 * give, so that an output left unwritten shows up.
 */
#include "color/setup/cc_setup.h"

#include <gtest/gtest.h>

#include "color/convdata/colorant_list.h"
#include "color/convdata/convdata_services.h"
#include "color/values/color_value.h"
#include "color/values/static_colors.h"

// Last: it brings in Little CMS.
#include "color/setup/tests/setup_test_support.h"

using namespace setup_test;

namespace {

TEST(Cc_setup_should_convert, KindsBySwitches)
{
    struct Case {
        const char* name;
        int ccymck, cctints, no_marked, nocc_overp;
        int kind, result, marked, skip;
    };
    // The same kind can appear twice with one switch changed, which pins the switch that decides.
    // Kind 6, for example, follows cctints until nocc_overp is set, and then it stays unconverted.
    // Kind 2 reports itself as marked even with ccymck off, and kind 9 asks to be skipped although
    // both conversion switches are on.
    const Case cases[] = {
        {"pictures", 1, 0, 0, 0, 1, 1, 0, 0},
        {"pictures off", 0, 1, 0, 0, 7, 0, 0, 0},
        {"marked picture", 1, 0, 1, 0, 2, 0, 1, 0},
        {"marked picture converted", 1, 0, 0, 0, 8, 1, 0, 0},
        {"marked flag without pictures", 0, 0, 1, 0, 2, 0, 1, 0},
        {"tints", 0, 1, 0, 0, 3, 1, 0, 0},
        {"tints off", 1, 0, 0, 0, 5, 0, 0, 0},
        {"marked tint", 0, 1, 1, 0, 4, 0, 1, 0},
        {"overprinted tint", 0, 1, 0, 1, 6, 0, 0, 0},
        {"overprinted tint converted", 0, 1, 0, 0, 6, 1, 0, 0},
        {"skipped", 1, 1, 0, 0, 9, 0, 0, 1},
        {"own spot path", 0, 0, 0, 0, 10, 1, 0, 0},
        {"text without tints", 0, 0, 0, 0, 11, 0, 0, 0},
        {"other kinds", 0, 0, 0, 0, 12, 1, 0, 0},
        {"kind 0", 0, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_setup s;
        s.ccymck = c.ccymck;
        s.cctints = c.cctints;
        s.no_marked = c.no_marked;
        s.nocc_overp = c.nocc_overp;
        // 7 is neither 0 nor 1, so the comparisons below prove that both flags are written, also
        // when the answer is 0.
        int marked = 7;
        int skip = 7;
        EXPECT_EQ(s.should_convert(c.kind, nullptr, &marked, &skip), c.result);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(skip, c.skip);
        // Switched off, nothing is converted; the flags still come.
        s.conversion_off = 1;
        EXPECT_EQ(s.should_convert(c.kind, nullptr, &marked, &skip), 0);
        EXPECT_EQ(marked, c.marked);
        // Both flag outputs are optional, so callers that need just the answer may pass null.
        EXPECT_EQ(s.should_convert(c.kind, nullptr, nullptr, nullptr), 0);
    }
}

TEST(Cc_setup_should_convert, PureBlackTextStaysWhenAsked)
{
    Cc_setup s;
    // Kind 11 is converted when cctints is on, so a 0 further down can come from the pure-black
    // rule alone.
    s.cctints = 1;
    s.nocc_text = 1;
    Color_value black;
    cval_set_cmyk(&black, {0.0F, 0.0F, 0.0F, 100.0F});
    // Copied from black before the alternate is added: the channels stay equal, and the alternate
    // is the sole difference that makes this colour convert.
    Color_value with_alternate = black;
    Color_value spot;
    cval_set_named_cmyk(&spot, "Gold", 100.0F, {10.0F, 20.0F, 0.0F, 0.0F});
    ASSERT_TRUE(cval_add_alternate(&with_alternate, &spot, false));
    Color_value almost;
    // A near miss: 99.9 percent black is not taken as pure black, so the rule does not round to
    // whole percents.
    cval_set_cmyk(&almost, {0.0F, 0.0F, 0.0F, 99.9F});
    Color_value registration;
    cval_set_registration(&registration, 100.0F);
    // Given the same channel values as black, so that the answer 1 must come from the colour's
    // kind and not from its numbers.
    registration.channels = {0.0F, 0.0F, 0.0F, 100.0F};

    EXPECT_EQ(s.should_convert(11, &black, nullptr, nullptr), 0);
    EXPECT_EQ(s.should_convert(11, &with_alternate, nullptr, nullptr), 1);
    EXPECT_EQ(s.should_convert(11, &almost, nullptr, nullptr), 1);
    EXPECT_EQ(s.should_convert(11, &registration, nullptr, nullptr), 1);
    // Without a colour nothing can be recognised as pure black, and the tints switch decides.
    EXPECT_EQ(s.should_convert(11, nullptr, nullptr, nullptr), 1);
    s.nocc_text = 0;
    EXPECT_EQ(s.should_convert(11, &black, nullptr, nullptr), 1);
}

// The rule set's spot-colour settings replace the record's spot fields, the strict switch becoming the
// option word; a rule set without a table empties the one held. The other fields stay.
TEST(Cc_setup_spot_settings, TakenFromTheRuleSettings)
{
    Color_mod_settings settings;
    settings.spot_table = wide("Spot table");
    settings.merge_mode = cc_merge_xyz;
    settings.grad_mode = cc_grad_dotgain;
    // Differs from grad_mode on purpose; with equal values the test could not tell which of the
    // two is copied.
    settings.effective_grad_mode = cc_grad_cmyk;
    settings.use_cxf = 1;
    settings.strict = 1;
    settings.formula = wide("DE2000");

    Cc_setup s;
    s.calib_out = wide("kept.cal");
    s.sc_calibrate = 1;
    s.take_spot_settings(settings);
    EXPECT_EQ(narrow(s.spocotable), "Spot table");
    EXPECT_EQ(s.sc_mergemode, cc_merge_xyz);
    EXPECT_EQ(s.sc_gradmode, cc_grad_dotgain) << "the mode as read, not the one in force";
    EXPECT_EQ(s.sc_use_cxf, 1);
    EXPECT_EQ(s.spot_option, 1);
    EXPECT_EQ(narrow(s.deformula), "DE2000");
    EXPECT_EQ(narrow(s.calib_out), "kept.cal");
    EXPECT_EQ(s.sc_calibrate, 1);

    // Default settings overwrite as well, they do not mean "leave alone": the merge mode goes from
    // XYZ to mode 1 and the gradation mode from dot gain to none.
    s.take_spot_settings(Color_mod_settings());
    EXPECT_TRUE(dsc_is_empty_w(&s.spocotable));
    EXPECT_EQ(s.sc_mergemode, cc_merge_mode1);
    EXPECT_EQ(s.sc_gradmode, cc_grad_none);
    EXPECT_TRUE(dsc_is_empty_w(&s.deformula));
}

// Profiles of each colour space as files; the case tables read them, so they are public.
class Cc_setup_profiles : public ::testing::Test {
public:
    // GoogleTest runs this once, before the first test of the fixture, so a failed registration is
    // reported on its own and not just as wrong statuses later.
    static void SetUpTestSuite() { ASSERT_TRUE(convdata_register_services()); }

    // Has to stay the first member: members are initialised in declaration order, and the names
    // below are produced by calls on this object. A new fixture is built for each test, so the
    // profiles are written anew each time.
    Profile_folder files;
    const String_desc rgb_file = files.write("rgb.icc", cmsSigRgbData);
    const String_desc gray_file = files.write("gray.icc", cmsSigGrayData);
    const String_desc cmyk_file = files.write("cmyk.icc", cmsSigCmykData);
    const String_desc lab_file = files.write("lab.icc", cmsSigLabData);
    // The five ink names matter as much as the colour space: the colorant test compares them, in
    // this order, with the destination inks.
    const String_desc five_file =
        files.write("five.icc", cmsSig5colorData, {"Cyan", "Magenta", "Yellow", "Black", "Orange"});
    // Asks for a path without writing a file, which gives the cases a name that cannot be opened.
    const String_desc missing_file = files.path("missing.icc");
};

TEST_F(Cc_setup_profiles, TaggedOutputProfileOfADatSetUp)
{
    struct Case {
        const String_desc* out;
        std::int32_t model;
        Cond_value status;
    };
    // The statuses show the models: 0 is RGB, 2 is CMYK and 5 is gray. A file that cannot be
    // opened gets the status of the expected model, here the RGB one for model 0, and not a
    // general open error. A five-colour profile is accepted where CMYK is expected, and an RGB
    // profile under model 3 gives the open error.
    const Case cases[] = {
        {&rgb_file, 2, zazo_erriccprof_nocmyk},
        {&cmyk_file, 0, zazo_erriccprof_norgb},
        {&rgb_file, 5, zazo_erriccprof_nogray},
        {&rgb_file, 3, zazo_erropiccprof},
        {&missing_file, 0, zazo_erriccprof_norgb},
        {&cmyk_file, 5, 1},
        {&five_file, 2, 1},
        {&rgb_file, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(*c.out) + " model " + std::to_string(c.model));
        Cc_setup s;
        s.tag = 1;
        s.out_profile = Profile_ref(c.out);
        EXPECT_EQ(s.check_tag_profile(c.model), c.status);
        // The check applies to a tagged set-up outside ICC mode. Turning ICC on, or the tag off,
        // must make even the failing rows pass.
        s.icc = 1;
        EXPECT_EQ(s.check_tag_profile(c.model), 1U);
        s.icc = 0;
        s.tag = 0;
        EXPECT_EQ(s.check_tag_profile(c.model), 1U);
    }
    // Tagging without any profile set leaves nothing to compare, so the check succeeds.
    Cc_setup untagged_profile;
    untagged_profile.tag = 1;
    EXPECT_EQ(untagged_profile.check_tag_profile(2), 1U);
}

TEST_F(Cc_setup_profiles, InputProfileOfAnIccSetUp)
{
    struct Case {
        const String_desc* in;
        std::int32_t model;
        Cond_value status;
    };
    // The input side has statuses of its own, apart from those of the output profile. Models other
    // than 0, 2 and 5 put no demand on the profile in these rows: RGB passes with model 1 and Lab
    // with model -1.
    const Case cases[] = {
        {&rgb_file, 2, zazo_erriccprof_incmyk},
        {&cmyk_file, 0, zazo_erriccprof_inrgb},
        {&rgb_file, 5, zazo_erriccprof_ingray},
        {&rgb_file, 1, 1},
        {&lab_file, -1, 1},
        {&gray_file, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(*c.in));
        Cc_setup s;
        s.icc = 1;
        s.in_profile = Profile_ref(c.in);
        EXPECT_EQ(s.check_input_profile(c.model), c.status);
        // The mirror image of the tag check: this one runs in ICC mode and passes outside it.
        s.icc = 0;
        EXPECT_EQ(s.check_input_profile(c.model), 1U);
    }
}

TEST_F(Cc_setup_profiles, AllProfilesInTheirOrder)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and get the fixture
        // passed in for its file names.
        void (*fill)(Cc_setup&, const Cc_setup_profiles&);
        std::int32_t model;
        Cond_value status;
    };
    // For the source entries a missing file and a readable file of the wrong space give different
    // statuses. The output profile follows the same split, but a profile held in memory is not
    // compared with the model: the gray block passes for CMYK. An RGB output also passes when the
    // model is 3.
    const Case cases[] = {
        {"a complete CMYK set-up",
         [](Cc_setup& s, const Cc_setup_profiles& f) {
             s.screen_proof_profile = Profile_ref(&f.rgb_file);
             s.cmyk.name = f.cmyk_file;
             s.rgb.name = f.rgb_file;
             s.gray.name = f.gray_file;
             s.nclr.name = f.five_file;
         },
         2, 1},
        {"screen proof of Lab",
         [](Cc_setup& s, const Cc_setup_profiles& f) { s.screen_proof_profile = Profile_ref(&f.lab_file); }, 2,
         zazo_erriccprof_lumora},
        {"missing CMYK input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.cmyk.name = f.missing_file; }, 2,
         zazo_erriccprof_incmyk},
        {"RGB as CMYK input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.cmyk.name = f.rgb_file; }, 2,
         zazo_erricc_inprof_nocmyk},
        {"missing RGB input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.rgb.name = f.missing_file; }, 2,
         zazo_erriccprof_inrgb},
        {"CMYK as RGB input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.rgb.name = f.cmyk_file; }, 2,
         zazo_erricc_inprof_norgb},
        {"missing gray input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.gray.name = f.missing_file; }, 2,
         zazo_erriccprof_ingray},
        {"RGB as gray input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.gray.name = f.rgb_file; }, 2,
         zazo_erricc_inprof_nogray},
        {"missing n-colour input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.nclr.name = f.missing_file; }, 2,
         zazo_erriccprof_innclr},
        {"CMYK as n-colour input", [](Cc_setup& s, const Cc_setup_profiles& f) { s.nclr.name = f.cmyk_file; }, 2,
         zazo_erricc_inprof_nonclr},
        {"the first failure counts",
         [](Cc_setup& s, const Cc_setup_profiles& f) {
             // Three defects at once: a wrong gray profile, a missing n-colour profile and no
             // output. The gray status must win, which fixes the order of the checks.
             s.gray.name = f.rgb_file;
             s.nclr.name = f.missing_file;
             s.out_profile.init_empty();
         },
         2, zazo_erricc_inprof_nogray},
        {"no output profile", [](Cc_setup& s, const Cc_setup_profiles&) { s.out_profile.init_empty(); }, 2,
         zazo_erriccprof_output},
        {"output file missing",
         [](Cc_setup& s, const Cc_setup_profiles& f) { s.out_profile = Profile_ref(&f.missing_file); }, 0,
         zazo_erriccprof_output},
        {"output in memory",
         [](Cc_setup& s, const Cc_setup_profiles&) { s.out_profile.set_block(profile_block(cmsSigGrayData)); }, 2, 1},
        {"RGB output for CMYK",
         [](Cc_setup& s, const Cc_setup_profiles& f) { s.out_profile = Profile_ref(&f.rgb_file); }, 2,
         zazo_erricc_outprof_nocmyk},
        {"CMYK output for RGB", [](Cc_setup&, const Cc_setup_profiles&) {}, 0, zazo_erricc_outprof_norgb},
        {"RGB output for gray",
         [](Cc_setup& s, const Cc_setup_profiles& f) { s.out_profile = Profile_ref(&f.rgb_file); }, 5,
         zazo_erricc_outprof_nogray},
        {"RGB output for another model",
         [](Cc_setup& s, const Cc_setup_profiles& f) { s.out_profile = Profile_ref(&f.rgb_file); }, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_setup s;
        s.icc = 1;
        // A CMYK output is the working base that each row then changes, so it has to be set before
        // fill runs. The row "CMYK output for RGB" relies on it and fills in nothing.
        s.out_profile = Profile_ref(&cmyk_file);
        c.fill(s, *this);
        EXPECT_EQ(s.check_icc_profiles(c.model, nullptr), c.status);
    }
}

TEST_F(Cc_setup_profiles, OutputColorantsAgainstTheDestinationInks)
{
    const Cval_static_colors& inks = cval_static_colors();
    const auto list_of = [](std::initializer_list<const Color_value*> colours) {
        Colorant_list list;
        for (const Color_value* c : colours) {
            // The non-fatal form is needed here: the lambda returns a list, and ASSERT_EQ compiles
            // only in functions that return void.
            EXPECT_EQ(list.add(c), 1);
        }
        return list;
    };
    const Colorant_list same = list_of({&inks.cyan, &inks.magenta, &inks.yellow, &inks.black, &inks.orange});
    // The same five inks in another order. The comparison goes by position, so this list is
    // refused just as the longer one is.
    const Colorant_list reordered = list_of({&inks.yellow, &inks.cyan, &inks.magenta, &inks.black, &inks.orange});
    const Colorant_list longer =
        list_of({&inks.cyan, &inks.magenta, &inks.yellow, &inks.black, &inks.orange, &inks.green});
    const Colorant_list four = list_of({&inks.yellow, &inks.cyan, &inks.magenta, &inks.black});

    Cc_setup s;
    s.icc = 1;
    s.out_profile = Profile_ref(&five_file);
    EXPECT_EQ(s.check_icc_profiles(2, &same), 1U);
    EXPECT_EQ(s.check_icc_profiles(2, &reordered), zazo_ink_not_match_profile);
    EXPECT_EQ(s.check_icc_profiles(2, &longer), zazo_ink_not_match_profile);
    // Four inks are not compared: the profile only has to fit CMYK.
    EXPECT_EQ(s.check_icc_profiles(2, &four), 1U);
    // A profile without colorants of its own is held to CMYK or gray.
    s.out_profile = Profile_ref(&rgb_file);
    EXPECT_EQ(s.check_icc_profiles(2, &same), zazo_erricc_outprof_nocmyk);
    s.out_profile = Profile_ref(&cmyk_file);
    // The ink order that failed against the five-colour profile passes here, because a CMYK
    // profile is judged by its space and not by its inks.
    EXPECT_EQ(s.check_icc_profiles(2, &reordered), 1U);
}

TEST_F(Cc_setup_profiles, ColourModelOfAProfile)
{
    struct Case {
        const String_desc* file;
        Cond_value status;
        std::int32_t model;
        std::int32_t colorants;
    };
    // The default model 9 passed below comes back for Lab, which has no model of its own here, and
    // for the missing file, which also reports the open error. The last column counts the
    // colorants put into the list, none in those two rows.
    const Case cases[] = {
        {&gray_file, 1, 5, 1}, {&rgb_file, 1, 0, 3}, {&cmyk_file, 1, 2, 4},
        {&five_file, 1, 3, 5}, {&lab_file, 1, 9, 0}, {&missing_file, zazo_erropiccprof, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(*c.file));
        Cc_setup s;
        s.icc = 1;
        Colorant_list list;
        // Neither a model nor the default, so an output that was never written would be noticed.
        std::int32_t model = -7;
        EXPECT_EQ(s.profile_model(Profile_ref(c.file), 9, &model, &list), c.status);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(list.count(), c.colorants);
        // Outside ICC mode the default stands and nothing is loaded.
        s.icc = 0;
        EXPECT_EQ(s.profile_model(Profile_ref(c.file), 9, &model, &list), 1U);
        EXPECT_EQ(model, 9);
    }
    Cc_setup s;
    s.icc = 1;
    // RGB for the output and gray for the proof, both different from the default 2: swapping the
    // two profiles or falling back to the default would change an answer. The colorant list may be
    // null.
    s.out_profile = Profile_ref(&rgb_file);
    s.proof_profile = Profile_ref(&gray_file);
    std::int32_t model = -7;
    EXPECT_EQ(s.out_profile_model(2, &model, nullptr), 1U);
    EXPECT_EQ(model, 0);
    EXPECT_EQ(s.proof_profile_model(2, &model, nullptr), 1U);
    EXPECT_EQ(model, 5);
}

TEST_F(Cc_setup_profiles, OutputProfileWithTheOutputIntent)
{
    Cc_setup s;
    s.out_profile = Profile_ref(&cmyk_file);
    s.ri_out = 2;
    Profile_block_ptr copy;
    // With the second argument 0 no copy is wanted: the answer is 0 and the pointer stays null.
    EXPECT_EQ(s.out_profile_with_intent(&copy, 0), 0);
    EXPECT_FALSE(copy);
    ASSERT_EQ(s.out_profile_with_intent(&copy, 1), 1);
    ASSERT_TRUE(copy);
    // The intent is written into the copy's own header, where a reader of the profile will find
    // it.
    EXPECT_EQ(copy->rendering_intent(), 2U);
    s.ri_out = 6;  // kept as the profile's own
    ASSERT_EQ(s.out_profile_with_intent(&copy, 1), 1);
    EXPECT_EQ(copy->rendering_intent(), 0U);
    s.out_profile = Profile_ref(&missing_file);
    // A second reference to the last good copy. The failed call below has to leave the caller's
    // pointer as it was, not clear it.
    const Profile_block_ptr before = copy;
    EXPECT_EQ(s.out_profile_with_intent(&copy, 1), 0);
    EXPECT_EQ(copy, before);
}

TEST_F(Cc_setup_profiles, SourceProfiles)
{
    Cc_setup s;
    s.cmyk.name = cmyk_file;
    s.cmyk.intent = 1;
    s.nclr.name = five_file;
    s.nclr.intent = 2;

    Profile_ref cmyk;
    std::int32_t intent = -7;
    // Outside ICC mode the call succeeds but withholds the profile: the result is empty and the
    // intent is 3, although a name and intent 1 are set.
    EXPECT_EQ(s.cmyk_source_profile(&cmyk, &intent), 1);
    EXPECT_EQ(intent, 3);
    EXPECT_TRUE(cmyk.is_empty());
    s.icc = 1;
    EXPECT_EQ(s.cmyk_source_profile(&cmyk, &intent), 1);
    EXPECT_EQ(intent, 1);
    EXPECT_EQ(narrow(cmyk.name()), narrow(cmyk_file));
    EXPECT_EQ(s.cmyk_source_profile(nullptr, &intent), 1);

    // The n-colour profile is given in any mode.
    s.icc = 0;
    Profile_ref nclr;
    EXPECT_EQ(s.nclr_source_profile(5, &nclr, &intent), 1U);
    EXPECT_EQ(intent, 2);
    EXPECT_EQ(narrow(nclr.name()), narrow(five_file));
    // The file has five colorants and six are asked for, so the call fails and the intent goes
    // back from 2 to 3.
    EXPECT_EQ(s.nclr_source_profile(6, &nclr, &intent), zazo_erriccprof_inmulti);
    EXPECT_EQ(intent, 3);
    // With no n-colour profile named there is no colorant count to contradict, so asking for six
    // succeeds with an empty result.
    dsc_clear_w(&s.nclr.name);
    Profile_ref none;
    EXPECT_EQ(s.nclr_source_profile(6, &none, &intent), 1U);
    EXPECT_TRUE(none.is_empty());
}

}  // namespace
