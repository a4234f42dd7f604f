/*
 * Checks the two directions between qualifier text and the set-up record: reading a text into the
 * fields, and writing the fields back as text. Most tests go through two helpers, one that parses
 * a text into a new record and one that returns the written text in 8-bit form. Where carry-over
 * between reads matters, a test keeps its own record and source instead. Some cases also depend on
 * state outside the record: an embedded profile handed in, a conversion data file on disk, or an
 * install value. The round-trip tests at the end tie reader and writer together, so a change to
 * one side usually needs the other changed too.
 */
#include "color/setup/cc_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "color/setup/tests/qualifier_text_source.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
#include "rtl/system/tests/scratch_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/desc_literals.h"

// Last: it brings in Little CMS.
#include "color/setup/tests/setup_test_support.h"

using namespace setup_test;

namespace {

// The registration runs during static initialisation, before RUN_ALL_TESTS, which then sets the
// environment up ahead of the first test. GoogleTest owns and deletes the object; the variable
// exists just so that the call is made.
[[maybe_unused]] const auto* const registry_environment =
    ::testing::AddGlobalTestEnvironment(new Scratch_registry_environment("lumora_setup_registry"));

struct Read_result {
    Cc_setup setup;
    // Starts at 0, which is not the success value 1, so a result that was never filled in cannot
    // pass as a good read.
    Cond_value status = 0;
};

Read_result read(std::u16string_view text, Profile_block_ptr embedded = nullptr, int original_later = 0,
                 int usage_defaults = 0)
{
    // A new record per call, so fields the text does not mention show the reader's defaults and
    // nothing left from an earlier text. The profile reference is moved into the reader, which
    // lets the tests count references afterwards.
    Read_result r;
    Qualifier_text_source source(text);
    r.status = r.setup.read_qualifiers(source, std::move(embedded), original_later, usage_defaults);
    return r;
}

std::string written(const Cc_setup& setup, int allow_ccoverp = 0)
{
    const String_desc text = setup.write_qualifiers(allow_ccoverp);
    return narrow(text);
}

TEST(Cc_setup_record, StartsAtItsInitialValues)
{
    const Cc_setup s;
    // -1 stands for "no intent given". It has to differ from 0, which is the perceptual intent.
    EXPECT_EQ(s.ri_out, -1);
    EXPECT_EQ(s.ri_proof, -1);
    EXPECT_EQ(s.ri_screen_proof, -1);
    EXPECT_EQ(s.sc_mergemode, 1);
    EXPECT_EQ(s.k100_transparent, 1);
    for (const Cc_source_entry* e : {&s.cmyk, &s.rgb, &s.gray, &s.nclr}) {
        EXPECT_EQ(e->intent, -1);
        EXPECT_EQ(e->embedded, 0);
    }
    // Nothing at its initial value is written.
    EXPECT_EQ(written(s), "");
}

TEST(Cc_setup_record, AssignCopiesTextsAndSharesProfileBlocks)
{
    Cc_setup a;
    a.dat = wide("A.DAT");
    a.cmyk.name = wide("cmyk.icc");
    a.cmyk.intent = 2;
    a.out_profile.set_block(profile_block(cmsSigCmykData));
    a.spare_switch = 1;
    a.spare_word = 77;
    a.spot_option = 5;
    a.conversion_off = 1;
    Cc_setup b;
    b.assign(a);
    EXPECT_EQ(narrow(b.dat), "A.DAT");
    // Different addresses prove that the text was copied; sharing it would tie the two records'
    // lifetimes together.
    EXPECT_NE(b.dat.pointer, a.dat.pointer);
    EXPECT_EQ(narrow(b.cmyk.name), "cmyk.icc");
    EXPECT_EQ(b.cmyk.intent, 2);
    EXPECT_EQ(b.out_profile.block(), a.out_profile.block());
    // Profile blocks are shared instead: one block with two references, one for each record.
    EXPECT_EQ(a.out_profile.block()->reference_count(), 2);
    EXPECT_EQ(b.spare_switch, 1);
    EXPECT_EQ(b.spare_word, 77);
    EXPECT_EQ(b.spot_option, 5);
    EXPECT_EQ(b.conversion_off, 1);
    // Self-assignment must not release the text before copying it.
    b.assign(b);
    EXPECT_EQ(narrow(b.dat), "A.DAT");
}

// The wrappers hand the slot the whole name, also one longer than a short text holds.
TEST(Qualifier_source_wrappers, PassTheWholeName)
{
    // Notes what reaches the virtual methods. The two getters store different texts before they
    // record the name, so a wrapper that forwards to the wrong method gives itself away by the
    // text returned.
    class Recorder final : public Qualifier_source {
    public:
        std::size_t length = 0;
        std::string head;
        Cond_value do_present(const String_desc& name) override
        {
            length = dsc_length_n(&name);
            // Four characters identify the name in a failure message; min keeps the copy inside
            // shorter names.
            head.assign(name.text_n(), std::min<std::size_t>(length, 4));
            return 1;
        }
        Cond_value do_get_text(const String_desc& name, String_desc* out) override
        {
            dsc_assign_cstr_w(out, u"text");
            return do_present(name);
        }
        Cond_value do_get_value(const String_desc& name, String_desc* out) override
        {
            dsc_assign_cstr_w(out, u"value");
            return do_present(name);
        }
    };
    Recorder source;
    // The name has 70004 characters. A length cut to 16 bits would come out as 70004 - 65536 =
    // 4468, so the comparison catches any such narrowing on the way.
    const std::string long_name = "ICC." + std::string(70000, 'X');
    EXPECT_EQ(source.present(long_name.c_str()), 1U);
    EXPECT_EQ(source.length, long_name.size());
    EXPECT_EQ(source.head, "ICC.");
    String_desc out(dsc_type_w);
    EXPECT_EQ(source.get_text("STRICT", &out), 1U);
    EXPECT_EQ(source.length, 6U);
    EXPECT_EQ(narrow(out), "text");
    EXPECT_EQ(source.get_value("DEFORMULA", &out), 1U);
    EXPECT_EQ(source.head, "DEFO");
    EXPECT_EQ(narrow(out), "value");
}

TEST(Cc_setup_keywords, TablesOfIntentsPoliciesAndMergeModes)
{
    struct Case {
        const char* text;
        std::int32_t intent, policy, merge;
    };
    // Each word goes through all three parsers, so the table also records what they answer for
    // words they do not know: -1 for the intent, 0 for the policy and 1 for the merge mode. Intent
    // and policy names ignore case, as "relative" and "alwaysno" show. Merge mode names do not:
    // "XYZ" gives 2, but "xyz" falls back to 1. AUTO is known to two parsers, as intent 0 and as
    // policy 1.
    const Case cases[] = {
        {"PERCEPTUAL", 0, 0, 1}, {"relative", 1, 0, 1}, {"Saturation", 2, 0, 1}, {"ABSOLUTE", 3, 0, 1},
        {"ABSPERC", 4, 0, 1},    {"DEFAULT", 6, 0, 1},  {"AUTO", 0, 1, 1},       {"ALWAYS", -1, 2, 1},
        {"alwaysno", -1, 3, 1},  {"NO", -1, 0, 1},      {"SIMPLE", -1, 0, 0},    {"XYZ", -1, 0, 2},
        {"xyz", -1, 0, 1},       {"MODE3", -1, 0, 3},   {"MODE1", -1, 0, 1},     {"", -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const String_desc text = wide(c.text);
        EXPECT_EQ(cc_intent_from_name(&text), c.intent);
        EXPECT_EQ(cc_embedded_policy_from_name(&text), c.policy);
        EXPECT_EQ(cc_merge_mode_from_name(&text), c.merge);
    }
    // Codes outside 0 to 3 are written as MODE1, the same mode the parser falls back to for an
    // unknown word.
    for (const auto& [code, name] :
         {std::pair{0, "SIMPLE"}, {1, "MODE1"}, {2, "XYZ"}, {3, "MODE3"}, {9, "MODE1"}, {-1, "MODE1"}}) {
        EXPECT_EQ(narrow(cc_merge_mode_name(code)), name);
    }
}

TEST(Cc_setup_write, ExampleTextAndItsReadingWithAnEmbeddedProfile)
{
    Cc_setup s;
    s.icc = 1;
    s.out_original = 1;
    s.ri_out = 1;
    // All four source intents equal RI_OUT, so the writer leaves them out, and the reader must
    // fill them in again from RI_OUT.
    for (Cc_source_entry* e : {&s.cmyk, &s.rgb, &s.gray, &s.nclr}) {
        e->intent = 1;
    }
    s.dat = wide("UCR.DAT");
    s.embedded = 1;
    s.cctints = 0;
    s.k100_transparent = 0;
    const std::string text = written(s);
    EXPECT_EQ(text, "/ICC=(OUT=original,RI_OUT=RELATIVE,DAT=\"UCR.DAT\",EMBEDDED=AUTO)/NOCCTINTS/NOK100");

    const Profile_block_ptr embedded = profile_block(cmsSigCmykData);
    const Read_result r = read(text_test::widen(text), embedded);
    EXPECT_EQ(r.status, 1U);
    EXPECT_EQ(r.setup.icc, 1);
    EXPECT_EQ(r.setup.out_original, 1);
    // OUT=original takes the block passed in by the caller, which is why the profile has a block
    // but no name.
    EXPECT_EQ(r.setup.out_profile.block(), embedded);
    EXPECT_TRUE(dsc_is_empty_w(&r.setup.out_profile.name()));
    EXPECT_EQ(r.setup.ri_out, 1);
    EXPECT_EQ(narrow(r.setup.dat), "UCR.DAT");
    EXPECT_EQ(r.setup.embedded, 1);
    for (const Cc_source_entry* e : {&r.setup.cmyk, &r.setup.rgb, &r.setup.gray, &r.setup.nclr}) {
        EXPECT_EQ(e->intent, 1);
    }
    // The policy of the group spreads to the CMYK, RGB and gray entries. The n-colour entry keeps
    // 0 and has to be set through its own EP_NCLR.
    EXPECT_EQ(r.setup.cmyk.embedded, 1);
    EXPECT_EQ(r.setup.rgb.embedded, 1);
    EXPECT_EQ(r.setup.gray.embedded, 1);
    EXPECT_EQ(r.setup.nclr.embedded, 0);
    // Proof intents that the text does not give become 3 on reading, unlike the -1 of a new
    // record.
    EXPECT_EQ(r.setup.ri_screen_proof, 3);
    EXPECT_EQ(r.setup.ri_proof, 3);
    EXPECT_EQ(r.setup.ccymck, 1);
    EXPECT_EQ(r.setup.cctints, 0);
    EXPECT_EQ(r.setup.k100_transparent, 0);
    // The reader gave its reference back: the caller's and the record's remain.
    EXPECT_EQ(embedded->reference_count(), 2);
    // Reading has filled in defaults the first record did not have, yet the text comes out the
    // same: such defaults are not written.
    EXPECT_EQ(written(r.setup), text);
}

TEST(Cc_setup_write, ElementsInTheirOrder)
{
    struct Case {
        const char* name;
        void (*fill)(Cc_setup&);
        const char* text;
    };
    // The expected texts fix the order of the elements and the commas as well as the words,
    // because the comparison is on the whole string. A new row should state the full text,
    // including the closing /CCTINTS or /NOCCTINTS that a conversion mode adds.
    const Case cases[] = {
        {"DAT mode with only the proof file",
         [](Cc_setup& s) {
             // No output file is set, but its place in the list is kept, hence the comma directly
             // after the opening bracket.
             s.col_scale = 1;
             s.proof_dat = wide("P.DAT");
         },
         "/COL_SCALE=(,PROOF=\"P.DAT\")/NOCCTINTS"},
        {"DAT mode, tagged original, pictures",
         [](Cc_setup& s) {
             s.col_scale = 1;
             // A name that leads to no readable file is still written; it just brings no /USAGE
             // element with it.
             s.dat = wide("missing.DAT");
             s.tag = 1;
             s.out_original = 1;
             s.ccymck = 1;
             s.cctints = 1;
         },
         "/COL_SCALE=(OUT=\"missing.DAT\",TAG=original)/CCYMCK/CCTINTS"},
        {"the DAT form wins over ICC",
         [](Cc_setup& s) {
             // With both mode switches on, the writer uses the COL_SCALE form, and the profile
             // appears as its TAG.
             s.col_scale = 1;
             s.icc = 1;
             s.dat = wide("X.DAT");
             s.tag = 1;
             s.out_profile = named_profile("tag.icc");
         },
         "/COL_SCALE=(OUT=\"X.DAT\",TAG=\"tag.icc\")/NOCCTINTS"},
        {"ICC: commas without OUT, entries gray to n-colour, intents other than RI_OUT",
         [](Cc_setup& s) {
             s.icc = 1;
             // A block in memory has no name to write, and out_original is not set, so OUT is left
             // empty before the first comma.
             s.out_profile.set_block(profile_block(cmsSigCmykData));
             s.ri_out = 1;
             s.proof_profile = named_profile("proof.icc");
             // Intent 4 goes out as PERCEPTUAL, so it would read back as 0.
             s.ri_proof = 4;
             s.obj_proof = 1;
             s.tag = 1;
             s.cmyk.name = wide("c.icc");
             s.cmyk.intent = 2;
             // Equal to ri_out and therefore not written, while the CMYK intent 2 and the n-colour
             // intent 3 differ and are.
             s.rgb.intent = 1;
             s.gray.name = wide("g.icc");
             s.nclr.intent = 3;
             s.proof_dat = wide("pd.DAT");
             // Not a known policy, so no EMBEDDED element is written at all.
             s.embedded = 7;
             // Appears twice in the text: as NO_MARKED inside the group and as /NOCCMARKED after
             // it.
             s.no_marked = 1;
             s.cctints = 1;
         },
         "/ICC=(,RI_OUT=RELATIVE,PROOF=\"proof.icc\",RI_PROOF=PERCEPTUAL,OBJ_PROOF,TAG,GRAY=\"g.icc\","
         "CMYK=\"c.icc\",RI_CMYK=SATURATION,RI_NCLR=ABSOLUTE,PROOF_DAT=\"pd.DAT\",NO_MARKED)/NOCCMARKED/CCTINTS"},
        {"the rest",
         [](Cc_setup& s) {
             s.apply_emb_pdfx_prof = 1;
             s.nocc_overp = 1;
             s.nocc_k100 = 1;
             s.nocc_text = 1;
             s.nokeepkey = 1;
             s.spocotable = wide("spots");
             s.sc_gradmode = 1;
             s.sc_mergemode = 2;
             s.sc_use_cxf = 1;
             s.deformula = wide("DE2000");
             s.k100_transparent = 0;
             s.calib_out = wide("out.cal");
             s.calib_proof = wide("proof.cal");
             s.calexk100 = 1;
             s.sc_calibrate = 1;
         },
         "/APPLY_EMB_PDFX_PROF/NOCCOVERP/NOCCK100/NOCCTEXT/NOKEEPKEY/SPOCOTABLE=\"spots\"/SC_GRADMODE=DOTGAIN"
         "/SC_MERGEMODE=XYZ/SC_USE_CXF/DEFORMULA=\"DE2000\"/NOK100/CALIB=(OUT=\"out.cal\",PROOF=\"proof.cal\")"
         "/CALEXK100/SC_CALIBRATE"},
        {"gradation without a table, formula without CxF, one calibration file",
         [](Cc_setup& s) {
             // Neither of the first two fields appears in the text: a gradation mode needs a spot
             // table beside it, and a formula needs the CxF switch. With an output calibration
             // alone, CALIB takes the short form without brackets.
             s.sc_gradmode = 2;
             s.deformula = wide("DE76");
             s.calib_out = wide("out.cal");
         },
         "/CALIB=\"out.cal\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cc_setup s;
        c.fill(s);
        EXPECT_EQ(written(s), c.text);
    }
}

TEST(Cc_setup_write, UsageAndOverprintComeFromTheConversionDataFile)
{
    const Temp_folder folder("lumora_setup_dat");
    dat_fixture::Dat_spec spec;
    spec.version = 4;
    // The usage value in the file decides the qualifier: 1 gives DULVENT and 2 gives CORVANE in
    // the rows below.
    spec.usage = 0x01;
    folder.write("dulvent.DAT", dat_fixture::build(spec));
    spec.usage = 0x02;
    folder.write("corvane.DAT", dat_fixture::build(spec));
    folder.write("broken.DAT", "not a conversion data file");

    struct Case {
        const char* file;
        int allow_ccoverp;
        std::string tail;
    };
    // CCOVERP needs both the caller's permission and the DULVENT usage; permission alone is not
    // enough for CORVANE. A file that cannot be parsed gives no usage, and the rest of the text is
    // still written.
    const Case cases[] = {
        {"dulvent.DAT", 1, "/USAGE=DULVENT/NOCCTINTS/CCOVERP"},
        {"dulvent.DAT", 0, "/USAGE=DULVENT/NOCCTINTS"},
        {"corvane.DAT", 1, "/USAGE=CORVANE/NOCCTINTS"},
        {"broken.DAT", 1, "/NOCCTINTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Cc_setup s;
        s.col_scale = 1;
        const std::string path = (folder / c.file).string();
        s.dat = text_test::path_w(path);
        // The qualifiers are 8-bit text: the path in Windows-1252.
        EXPECT_EQ(written(s, c.allow_ccoverp),
                  "/COL_SCALE=(OUT=\"" + text_test::ansi_path(path).value() + "\")" + c.tail);
    }

    // Read back with the usage defaults, "/USAGE=DULVENT" keeps overprinted tints unconverted.
    Cc_setup s;
    s.col_scale = 1;
    s.dat = text_test::path_w(folder / "dulvent.DAT");
    const std::u16string text = text_test::widen(written(s, 1));
    EXPECT_EQ(read(text, nullptr, 0, 1).setup.nocc_overp, 0);  // "/CCOVERP" was written
    // Without CCOVERP in the text, the DULVENT usage sets the overprint switch, but only as long
    // as the caller asks for usage defaults. The next line passes 0 for them and gets 0.
    EXPECT_EQ(read(text_test::widen(written(s, 0)), nullptr, 0, 1).setup.nocc_overp, 1);
    EXPECT_EQ(read(text_test::widen(written(s, 0)), nullptr, 0, 0).setup.nocc_overp, 0);
    // This qualifier also cancels the default that the usage would bring.
    EXPECT_EQ(read(text_test::widen(written(s, 0) + "/CCTRANSPDULVENT"), nullptr, 0, 1).setup.nocc_overp, 0);
}

TEST(Cc_setup_read, IccOutputOriginal)
{
    struct Case {
        const char* text;
        bool embedded;
        int original_later;
        Cond_value status;
        int icc, out_original;
    };
    // An "original" output needs a profile, either handed in now or promised for later through
    // original_later. With neither, a strict read fails, and a read that is not strict succeeds
    // but leaves ICC mode off. The keyword ignores case and may be quoted.
    const Case cases[] = {
        {"/STRICT/ICC=(OUT=original)", false, 0, zazo_experr_strict_colortable, 0, 0},
        {"/ICC=(OUT=original)", false, 0, 1, 0, 0},
        {"/STRICT/ICC=(OUT=\"ORIGINAL\")", false, 1, 1, 1, 1},
        {"/STRICT/ICC=(OUT=original)", true, 0, 1, 1, 1},
        // The strict failure stands when a spot table follows.
        {"/STRICT/ICC=(OUT=original)/SPOCOTABLE=\"t\"", false, 0, zazo_experr_strict_colortable, 0, 0},
        {"/STRICT/ICC=(OUT=original)/SPOCOTABLE=", false, 0, zazo_experr_strict_colortable, 0, 0},
        {"/ICC=(OUT=original)/SPOCOTABLE=", false, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Read_result r =
            read(text_test::widen(c.text), c.embedded ? profile_block(cmsSigCmykData) : nullptr, c.original_later);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.setup.icc, c.icc);
        EXPECT_EQ(r.setup.out_original, c.out_original);
        // In the row with original_later the mode is on but no block is held yet, so the profile
        // must not be assumed present just because out_original is set.
        EXPECT_EQ(static_cast<bool>(r.setup.out_profile.block()), c.embedded);
    }
}

TEST(Cc_setup_read, Strictness)
{
    struct Case {
        const char* text;
        int strict;
    };
    // Strictness hangs on bit 2 of the value. 3 is binary 011 and gives 0, 4 is 100 and 12 is
    // 1100, and both give 1. A value that is not a number, such as x4, counts as not strict, while
    // a bare /STRICT does count.
    const Case cases[] = {
        {"", 0},
        {"/STRICT", 1},
        {"/STRICT=(VALUE=3)", 0},
        {"/STRICT=(VALUE=4)", 1},
        {"/STRICT=(VALUE=x4)", 0},
        {"/STRICT=(VALUE=12)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(text_test::widen(c.text)).setup.strict, c.strict);
    }
    // The value of STRICT itself with bit 2, then a STRICT.VALUE without it.
    Qualifier_text_source source(u"/STRICT");
    // 5 is binary 101 and has bit 2, so it makes the read strict although STRICT.VALUE is 3.
    source.set("STRICT", u"5");
    source.set("STRICT.VALUE", u"3");
    Cc_setup s;
    EXPECT_EQ(s.read_qualifiers(source, nullptr, 0, 0), 1U);
    EXPECT_EQ(s.strict, 1);
    // Now neither value has bit 2. The record is the one just read as strict, so this also shows
    // that the field is set anew on a read and not merely switched on.
    source.set("STRICT", u"3");
    EXPECT_EQ(s.read_qualifiers(source, nullptr, 0, 0), 1U);
    EXPECT_EQ(s.strict, 0);
}

TEST(Cc_setup_read, IccIntentsAndPolicies)
{
    Read_result r = read(u"/ICC=(OUT=\"o.icc\",RI_OUT=AUTO)");
    EXPECT_EQ(r.setup.ri_out, 0);
    EXPECT_EQ(narrow(r.setup.out_profile.name()), "o.icc");
    r = read(u"/ICC=(RI_OUT=BOGUS,RI_PROOF=BOGUS)");
    // An unknown word is not an error, and the fallback depends on the field: 0 for the output
    // intent, 3 for the proof intent. The source entries then take the 0 from the output.
    EXPECT_EQ(r.setup.ri_out, 0);
    EXPECT_EQ(r.setup.ri_proof, 3);
    for (const Cc_source_entry* e : {&r.setup.cmyk, &r.setup.rgb, &r.setup.gray, &r.setup.nclr}) {
        EXPECT_EQ(e->intent, 0);
    }

    r = read(u"/ICC=(OUT=\"o.icc\",RI_OUT=RELATIVE,RI_CMYK=SATURATION)");
    EXPECT_EQ(r.setup.cmyk.intent, 2);
    EXPECT_EQ(r.setup.rgb.intent, 1);
    // RI_CMYK is written because it differs from RI_OUT. EMBEDDED=NO and /CCTINTS were not in the
    // text that was read; the writer spells out the values the reader settled on.
    EXPECT_EQ(written(r.setup), "/ICC=(OUT=\"o.icc\",RI_OUT=RELATIVE,RI_CMYK=SATURATION,EMBEDDED=NO)/CCTINTS");

    r = read(u"/ICC=(EMBEDDED=ALWAYS,EP_NCLR=AUTO)");
    EXPECT_EQ(r.setup.embedded, 2);
    EXPECT_EQ(r.setup.cmyk.embedded, 2);
    EXPECT_EQ(r.setup.rgb.embedded, 2);
    EXPECT_EQ(r.setup.gray.embedded, 2);
    // EP_NCLR is the only source of this value, as the group's ALWAYS does not reach the n-colour
    // entry.
    EXPECT_EQ(r.setup.nclr.embedded, 1);

    // File names and settings differ from field to field, so two sub-qualifiers stored in each
    // other's place would be noticed.
    r = read(
        u"/ICC=(IN=\"'in.icc' rest\",LUMORA=\"s.icc\",RI_LUMORA=SATURATION,PROOF=\"p.icc\",RI_PROOF=RELATIVE,"
        u"OBJ_PROOF,CMM=logo,TAG,GRAY=\"g.icc\",RGB=\"r.icc\",CMYK=\"c.icc\",NCLR=\"n.icc\",DAT=\"d.DAT\","
        u"PROOF_DAT=\"pd.DAT\",RI_GRAY=ABSOLUTE,EP_RGB=ALWAYSNO)");
    EXPECT_EQ(narrow(r.setup.in_profile.name()), "'in.icc' rest");  // the double-quoted token, inner quotes kept
    EXPECT_EQ(narrow(r.setup.screen_proof_profile.name()), "s.icc");
    EXPECT_EQ(r.setup.ri_screen_proof, 2);
    EXPECT_EQ(narrow(r.setup.proof_profile.name()), "p.icc");
    EXPECT_EQ(r.setup.ri_proof, 1);
    EXPECT_EQ(r.setup.obj_proof, 1);
    EXPECT_EQ(r.setup.cmm_logo, 1);
    EXPECT_EQ(r.setup.tag, 1);
    EXPECT_EQ(narrow(r.setup.gray.name), "g.icc");
    EXPECT_EQ(narrow(r.setup.rgb.name), "r.icc");
    EXPECT_EQ(narrow(r.setup.cmyk.name), "c.icc");
    EXPECT_EQ(narrow(r.setup.nclr.name), "n.icc");
    EXPECT_EQ(narrow(r.setup.dat), "d.DAT");
    EXPECT_EQ(narrow(r.setup.proof_dat), "pd.DAT");
    EXPECT_EQ(r.setup.gray.intent, 3);
    EXPECT_EQ(r.setup.rgb.embedded, 3);
}

TEST(Cc_setup_read, AppliedEmbeddedProfile)
{
    const Profile_block_ptr embedded = profile_block(cmsSigCmykData);
    // With an ICC group: the proof profile and the DAT from it, the rest of the group is not read.
    Read_result r = read(
        u"/APPLY_EMB_PDFX_PROF/ICC=(OUT=\"o.icc\",PROOF=\"p.icc\",RI_PROOF=SATURATION,"
        u"PROOF_DAT=\"pd.DAT\",CMYK=\"c.icc\")",
        embedded);
    EXPECT_EQ(r.setup.apply_emb_pdfx_prof, 1);
    EXPECT_EQ(r.setup.icc, 1);
    EXPECT_EQ(r.setup.out_original, 1);
    // The embedded block replaces the output named in the text; "o.icc" is not used.
    EXPECT_EQ(r.setup.out_profile.block(), embedded);
    // No policy is given in the text. Applying the embedded profile sets ALWAYSNO for the group
    // and for CMYK, RGB and gray, so that embedded profiles do not compete with it.
    EXPECT_EQ(r.setup.embedded, 3);
    EXPECT_EQ(r.setup.cmyk.embedded, 3);
    EXPECT_EQ(r.setup.nclr.embedded, 0);
    EXPECT_EQ(narrow(r.setup.proof_profile.name()), "p.icc");
    EXPECT_EQ(r.setup.ri_proof, 2);
    // Switched on although the text has no OBJ_PROOF: taking over the proof profile brings it
    // along.
    EXPECT_EQ(r.setup.obj_proof, 1);
    EXPECT_EQ(r.setup.ri_screen_proof, 3);
    EXPECT_EQ(narrow(r.setup.proof_dat), "pd.DAT");
    EXPECT_TRUE(dsc_is_empty_w(&r.setup.cmyk.name));
    EXPECT_EQ(r.setup.cctints, 1);

    // An ICC.DAT takes the place of the proof profile; a COL_SCALE output of both.
    r = read(u"/APPLY_EMB_PDFX_PROF/ICC=(DAT=\"d.DAT\",PROOF=\"p.icc\")", embedded);
    EXPECT_EQ(narrow(r.setup.dat), "d.DAT");
    EXPECT_TRUE(r.setup.proof_profile.is_empty());
    r = read(u"/APPLY_EMB_PDFX_PROF/COL_SCALE=(OUT=\"o.DAT\")/ICC=(DAT=\"d.DAT\")", embedded);
    EXPECT_EQ(narrow(r.setup.dat), "o.DAT");
    // The file name is taken from COL_SCALE, but DAT mode itself is not switched on, because the
    // set-up runs in ICC mode.
    EXPECT_EQ(r.setup.col_scale, 0);

    // Supplied later, or missing: only the switch.
    for (const int later : {0, 1}) {
        r = read(u"/APPLY_EMB_PDFX_PROF/COL_SCALE=(OUT=\"o.DAT\")", later != 0 ? embedded : nullptr, later);
        EXPECT_EQ(r.setup.apply_emb_pdfx_prof, 1);
        EXPECT_EQ(r.setup.out_original, 0);
        EXPECT_EQ(r.setup.col_scale, 1);
    }
}

TEST(Cc_setup_read, DatMode)
{
    Read_result r = read(u"/COL_SCALE=(EURO=(OUT=\"e.DAT\"),OUT=\"o.DAT\",PROOF=\"p.DAT\",TAG=\"t.icc\")");
    // EURO.OUT goes before the plain OUT when both are given.
    EXPECT_EQ(narrow(r.setup.dat), "e.DAT");
    EXPECT_EQ(narrow(r.setup.proof_dat), "p.DAT");
    EXPECT_EQ(r.setup.col_scale, 1);
    EXPECT_EQ(r.setup.tag, 1);
    // The tag profile shares the field that holds the output profile in ICC mode; icc stays 0, so
    // the field has to be read together with the mode.
    EXPECT_EQ(narrow(r.setup.out_profile.name()), "t.icc");
    EXPECT_EQ(r.setup.icc, 0);

    const Profile_block_ptr embedded = profile_block(cmsSigCmykData);
    r = read(u"/COL_SCALE=(TAG=Original)", embedded);
    EXPECT_EQ(r.setup.out_original, 1);
    EXPECT_EQ(r.setup.out_profile.block(), embedded);
    // A tag alone does not make a DAT conversion; that takes an output file as well.
    EXPECT_EQ(r.setup.col_scale, 0);
    EXPECT_EQ(r.status, 1U);

    r = read(u"/STRICT/COL_SCALE=(OUT=\"o.DAT\",TAG=original)");
    EXPECT_EQ(r.status, zazo_experr_strict_colortable);
    // The fields are filled in despite the error status, so a caller must look at the status and
    // not at the fields. This differs from the ICC route, where a strict failure leaves both icc
    // and out_original at 0.
    EXPECT_EQ(r.setup.out_original, 1);
    EXPECT_EQ(r.setup.col_scale, 1);
    r = read(u"/STRICT/COL_SCALE=(OUT=\"o.DAT\",TAG=\"\")");
    EXPECT_EQ(r.status, zazo_experr_strict_colortable);

    // A record read in ICC mode, then in DAT mode, carries both switches and writes the DAT form.
    Qualifier_text_source icc(u"/ICC=(OUT=\"o.icc\",CMYK=\"c.icc\")");
    Qualifier_text_source dat(u"/COL_SCALE=(OUT=\"o.DAT\")");
    Cc_setup s;
    ASSERT_EQ(s.read_qualifiers(icc, nullptr, 0, 0), 1U);
    ASSERT_EQ(s.read_qualifiers(dat, nullptr, 0, 0), 1U);
    // The second read does not clear what the first one set, so a record that is used again
    // carries the earlier mode with it.
    EXPECT_EQ(s.icc, 1);
    EXPECT_EQ(s.col_scale, 1);
    EXPECT_EQ(narrow(s.cmyk.name), "c.icc");
    EXPECT_EQ(written(s), "/COL_SCALE=(OUT=\"o.DAT\")/NOCCTINTS");
}

TEST(Cc_setup_read, SwitchesClipAndCalibration)
{
    struct Case {
        const char* text;
        int hclip;
    };
    // The percentage is scaled to 255 and cut towards zero: 50 gives 127.5 and becomes 127, and
    // -10 gives -25.5 and becomes -25. Results are held between -255 and 255, so 1e30 does not
    // overflow the integer. Text with trailing letters, nan and a missing value are refused and
    // leave the field alone.
    const Case clips[] = {
        {"/HCLIP=50", 127},     {"/HCLIP=100", 255}, {"/HCLIP=-10", -25}, {"/HCLIP=1e30", 255},
        {"/HCLIP=-1e30", -255}, {"/HCLIP=5x", 9},    {"/HCLIP=nan", 9},   {"/HCLIP", 9},
    };
    for (const Case& c : clips) {
        SCOPED_TRACE(c.text);
        Qualifier_text_source source(text_test::widen(c.text));
        Cc_setup s;
        s.hclip = 9;  // kept unless a number is given
        ASSERT_EQ(s.read_qualifiers(source, nullptr, 0, 0), 1U);
        EXPECT_EQ(s.hclip, c.hclip);
    }

    Read_result r = read(u"/CCKEEPK100=CCCMY/NOCCK100/NOCCTEXT/NOK100_TRANSPARENT/NOKEEPKEY/NOCCMARKED");
    EXPECT_EQ(r.setup.keep_k100_cmy, 1);
    // The value CCCMY selects its own switch instead of adding to the plain one; the bare
    // qualifier below sets keep_k100.
    EXPECT_EQ(r.setup.keep_k100, 0);
    EXPECT_EQ(r.setup.nocc_k100, 1);
    EXPECT_EQ(r.setup.nocc_text, 1);
    EXPECT_EQ(r.setup.k100_transparent, 0);
    EXPECT_EQ(r.setup.nokeepkey, 1);
    EXPECT_EQ(r.setup.no_marked, 1);
    EXPECT_EQ(read(u"/CCKEEPK100").setup.keep_k100, 1);

    r = read(u"/CALIB=(OUT=\"o.cal\",PROOF=\"p.cal\")/CALEXK100/SC_CALIBRATE");
    EXPECT_EQ(narrow(r.setup.calib_out), "o.cal");
    EXPECT_EQ(narrow(r.setup.calib_proof), "p.cal");
    EXPECT_EQ(r.setup.calexk100, 1);
    EXPECT_EQ(r.setup.sc_calibrate, 1);
    // A calibration converts pictures and tints as CCYMCKPIC does; with a proof calibration, pictures.
    EXPECT_EQ(r.setup.cctints, 1);
    EXPECT_EQ(r.setup.ccymck, 1);
    r = read(u"/CALIB=\"o.cal\"");
    EXPECT_EQ(narrow(r.setup.calib_out), "o.cal");
    // Without a proof calibration the pictures switch stays off, in contrast to the record above.
    EXPECT_EQ(r.setup.ccymck, 0);

    // Without CALIB the calibration fields keep their values.
    Qualifier_text_source none(u"/NOCCTINTS");
    Cc_setup s;
    s.calib_out = wide("kept.cal");
    s.calexk100 = 1;
    ASSERT_EQ(s.read_qualifiers(none, nullptr, 0, 0), 1U);
    EXPECT_EQ(narrow(s.calib_out), "kept.cal");
    EXPECT_EQ(s.calexk100, 1);
}

TEST(Cc_setup_read, TintsOfPictureConversions)
{
    struct Case {
        const char* text;
        const char16_t* dat_only_pic_conv;
        int cctints, ccymck;
    };
    // The install value matters in one combination: DAT mode with CCYMCKPIC and no word about
    // tints. There "1" stops the tints from following the pictures, and "10" does not, so the
    // whole value is compared. An explicit CCTINTS or NOCCTINTS wins, and ICC mode converts tints
    // even with "1" set.
    const Case cases[] = {
        {"/COL_SCALE=(OUT=\"o.DAT\")/CCYMCKPIC", u"", 1, 1},
        {"/COL_SCALE=(OUT=\"o.DAT\")/CCYMCKPIC", u"1", 0, 1},
        {"/COL_SCALE=(OUT=\"o.DAT\")/CCYMCKPIC", u"10", 1, 1},
        {"/COL_SCALE=(OUT=\"o.DAT\")/CCYMCKPIC/NOCCTINTS", u"", 0, 1},
        {"/COL_SCALE=(OUT=\"o.DAT\")/CCTINTS", u"1", 1, 0},
        {"/COL_SCALE=(OUT=\"o.DAT\")", u"", 0, 0},
        {"/ICC=(OUT=\"o.icc\")", u"1", 1, 1},
        {"/ICC=(OUT=\"o.icc\")/NOCCTINTS", u"", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(set_install_value(u"DAT_ONLY_PIC_CONV", c.dat_only_pic_conv));
        const Read_result r = read(text_test::widen(c.text));
        EXPECT_EQ(r.setup.cctints, c.cctints);
        EXPECT_EQ(r.setup.ccymck, c.ccymck);
    }
    // The install value outlives this test, so it is put back for the reads in later ones.
    ASSERT_TRUE(set_install_value(u"DAT_ONLY_PIC_CONV", u""));
}

TEST(Cc_setup_read, SpotSettings)
{
    Read_result r = read(
        u"/SPOCOTABLE=\"my table\"/SC_GRADMODE=DOTGAIN/SC_MERGEMODE=XYZ/SC_USE_CXF"
        u"/DEFORMULA=\"DE2000\"");
    EXPECT_EQ(narrow(r.setup.spocotable), "my table");
    EXPECT_EQ(r.setup.sc_gradmode, 1);
    EXPECT_EQ(r.setup.sc_mergemode, 2);
    EXPECT_EQ(r.setup.sc_use_cxf, 1);
    EXPECT_EQ(narrow(r.setup.deformula), "\"DE2000\"");  // the formula is taken as the source keeps it
    // Merge mode names are matched by case, so the lower-case word gives the default 1 and not the
    // 2 of XYZ.
    EXPECT_EQ(read(u"/SC_MERGEMODE=xyz").setup.sc_mergemode, 1);
    EXPECT_EQ(read(u"/SC_MERGEMODE=SIMPLE").setup.sc_mergemode, 0);
    // With both words in the list CMYK is the one that counts.
    EXPECT_EQ(read(u"/SC_GRADMODE=(DOTGAIN,CMYK)").setup.sc_gradmode, 2);
    EXPECT_EQ(read(u"/SC_GRADMODE=NONE").setup.sc_gradmode, 0);

    Cc_setup s;
    // Set before the read to something other than the default 1: without an SC_MERGEMODE in the
    // text the value has to survive, and the writer then puts it out.
    s.sc_mergemode = 2;
    Qualifier_text_source none(u"");
    ASSERT_EQ(s.read_qualifiers(none, nullptr, 0, 0), 1U);
    EXPECT_EQ(s.sc_mergemode, 2);
    EXPECT_EQ(written(s), "/SC_MERGEMODE=XYZ");
}

// What the writer writes reads back to the same fields.
TEST(Cc_setup_read, WrittenTextsReadBack)
{
    // These texts must already be in the writer's own order and form, since the result is compared
    // as a string. An RI entry equal to RI_OUT would be dropped on writing, for example, and the
    // test would fail although the fields agree. The first text covers the ICC form and the second
    // the DAT form.
    const char16_t* texts[] = {
        u"/ICC=(OUT=\"o.icc\",RI_OUT=SATURATION,PROOF=\"p.icc\",RI_PROOF=RELATIVE,OBJ_PROOF,TAG,GRAY=\"g.icc\","
        u"RI_GRAY=ABSOLUTE,RGB=\"r.icc\",CMYK=\"c.icc\",NCLR=\"n.icc\",RI_NCLR=PERCEPTUAL,DAT=\"d.DAT\","
        u"PROOF_DAT=\"pd.DAT\",EMBEDDED=ALWAYSNO,NO_MARKED)/APPLY_EMB_PDFX_PROF/NOCCMARKED/CCTINTS/NOCCOVERP"
        u"/NOCCK100/NOCCTEXT/NOKEEPKEY/SPOCOTABLE=\"t\"/SC_GRADMODE=CMYK/SC_MERGEMODE=MODE3/SC_USE_CXF/NOK100"
        u"/CALIB=(OUT=\"o.cal\",PROOF=\"p.cal\")/CALEXK100/SC_CALIBRATE",
        u"/COL_SCALE=(OUT=\"o.DAT\",PROOF=\"p.DAT\",TAG=\"t.icc\")/CCYMCK/NOCCTINTS/SC_MERGEMODE=SIMPLE"
        u"/CALIB=\"o.cal\"",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(text_test::narrow(text));
        const Read_result first = read(text);
        ASSERT_EQ(first.status, 1U);
        const std::string again = written(first.setup);
        EXPECT_EQ(again, text_test::narrow(text));
        // Reading the written text a second time shows that the form is stable and not just equal
        // once.
        const Read_result second = read(text_test::widen(again));
        EXPECT_EQ(written(second.setup), again);
    }
}

// A quotation mark inside a name is written doubled and read back as one mark: the name cannot close
// its quotes early and smuggle qualifiers into the text.
TEST(Cc_setup_read, QuotationMarkInsideANameStaysInTheName)
{
    Cc_setup s;
    s.col_scale = 1;
    // The name contains a mark followed by what looks like two qualifiers. If the mark were
    // written singly, the quotes would end after the "a", and the rest would be read as
    // qualifiers.
    s.dat = wide("a\"/NOCCTEXT/SPOCOTABLE=\"x.DAT");
    s.calib_out = wide("c\"\".cal");
    const std::string text = written(s);
    // Each mark inside a name becomes two, so the pair in the calibration name turns into four
    // between the letter and the dot.
    EXPECT_EQ(text, "/COL_SCALE=(OUT=\"a\"\"/NOCCTEXT/SPOCOTABLE=\"\"x.DAT\")/NOCCTINTS/CALIB=\"c\"\"\"\".cal\"");
    const Read_result back = read(text_test::widen(text));
    ASSERT_EQ(back.status, 1U);
    EXPECT_EQ(narrow(back.setup.dat), "a\"/NOCCTEXT/SPOCOTABLE=\"x.DAT");
    EXPECT_EQ(narrow(back.setup.calib_out), "c\"\".cal");
    // The two fields the name seems to address must still be unset, which proves that its text was
    // not parsed as qualifiers.
    EXPECT_EQ(back.setup.nocc_text, 0);
    EXPECT_EQ(dsc_length_w(&back.setup.spocotable), 0U);
    EXPECT_EQ(written(back.setup), text);
}

}  // namespace
