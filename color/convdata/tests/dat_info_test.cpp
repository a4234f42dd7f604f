/*
 * Checks the text that describes a conversion, which exists as KEY=value pairs and as XML. Records
 * are written and compared with literal text, read back into fresh records, and parsed from
 * incomplete or broken input; further cases cover the pieces that both directions rest on, namely
 * file values with date and checksum, file stamping and rendering intent names. Cases that expect
 * local dates fix the time zone first, because universal dates turn into local text on reading.
 * Files that must exist are written into a temporary folder by the test that needs them.
 */
#include "color/convdata/dat_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "color/convdata/rendering_intent_names.h"
#include "color/convdata/tests/dat_test_support.h"
#include "rtl/system/install_key.h"
#include "rtl/system/os_services.h"
#include "rtl/text/checksum.h"
#include "rtl/text/fao_format.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "win/registry.h"
#include "rtl/system/tests/scratch_registry.h"

using namespace dat_test;

namespace {

// The variable exists for its initialiser: the environment has to be registered before the tests
// are run, and static initialisation does that without a main function here. Googletest takes
// ownership of the object, so it must not be deleted.
[[maybe_unused]] const auto* const registry_environment = ::testing::AddGlobalTestEnvironment(
    new Scratch_registry_environment("lumora_dat_registry", Scratch_registry_environment::Automatic_test::off));

// Date and checksum default to empty text, so a call that leaves them out also clears what the
// reference held before.
void set(Dat_file_ref& ref, const char* name, const char* date = "", const char* checksum = "")
{
    ref.name = wide(name);
    ref.date = wide(date);
    ref.checksum = wide(checksum);
}

// Cuts each 16-bit unit to one char, which is enough to compare with plain literals but loses
// units that do not fit a char.
std::string narrow(const String_desc& d)
{
    const std::u16string units = text_of(d);
    return std::string(units.begin(), units.end());
}

// A standard conversion with ICC separation and every field set.
Dat_info full_info()
{
    Dat_info info;
    info.cc_type = dat_cc_standard;
    // Differs from 11, the number the parser takes when the value is missing, so a lost value
    // shows up when the text is read back.
    info.grid_points = 17;
    set(info.grad_in, "D:\\grd\\in.grd", "2020-01-02 03:04:05", "ABCD1234");
    set(info.cc_source, "cc.xml");
    set(info.cmyk_in, "in.icc", "2020-01-02 03:04:05", "");  // no checksum: short form
    set(info.cmyk_out, "out.icc");
    info.cmyk_intent = 16;
    info.cmyk_done = 1;
    info.keep_pure_black = 2;
    info.start_point_black = wide("50");
    info.cmy_reduction = wide("10");
    set(info.device_link, "ignored for STD.icc");
    info.sep_type = dat_sep_icc;
    set(info.sep_in, "a.icc");
    set(info.sep_out, "b.icc", "2021-06-07 08:09:10", "1");
    info.sep_intent = 1;
    return info;
}

// Dates are compared on request only, since a universal date read from the pair form comes back as
// local text and no longer equals the one that was written.
void expect_same_files(const Dat_file_ref& a, const Dat_file_ref& b, bool dates)
{
    EXPECT_EQ(text_of(a.name), text_of(b.name));
    EXPECT_EQ(text_of(a.checksum), text_of(b.checksum));
    if (dates) {
        EXPECT_EQ(text_of(a.date), text_of(b.date));
    }
}

// The user's local text of a fixed-form universal date.
std::u16string local_text(const char* fixed)
{
    // Takes the same parse and format route as the system, so the result depends on the time zone
    // in force at the call. Set the zone before calling this.
    const String_desc text = wide(fixed);
    win::FILETIME instant{};
    EXPECT_TRUE(cond_ok(os_parse_date_time(&text, &instant)));
    String_desc local(dsc_type_w);
    EXPECT_EQ(os_format_date_time(&local, &instant), 1);
    return text_of(local);
}

}  // namespace

TEST(Dat_info, PairFormIsWrittenInItsOrder)
{
    String_desc text(dsc_type_w);
    // Without stamping the writer takes dates and checksums from the record, so the named files
    // need not exist.
    ASSERT_EQ(dat_info_write(&text, full_info(), dat_info_no_stamp), 1U);
    // A file value with a checksum is name, @UD date and CS sum; without one it is the name and a
    // single blank before the closing quote. No blank follows a closing quote, so the next key
    // starts right after it. The date of in.icc is dropped because its checksum is empty. Intent
    // 16 is written as PERC_BPC and 1 as REL.
    EXPECT_EQ(narrow(text),
              "CC_TYPE=STD CC_GPOINTS=17 GRD_IN=\"D:\\grd\\in.grd @UD:<2020-01-02 03:04:05> CS:ABCD1234\""
              "CC=\"cc.xml \"CMYK_ICC_IN=\"in.icc \"CMYK_ICC_OUT=\"out.icc \"CMYK_ICC_RI=PERC_BPC CMYK_FT=DONE "
              "KEEP_PURE_BLACK=2 START_POINT_BLACK=50 CMY_REDUCTION=10 SEP_TYPE=ICC SEP_ICC_IN=\"a.icc \""
              "SEP_ICC_OUT=\"b.icc @UD:<2021-06-07 08:09:10> CS:1\"SEP_ICC_RI=REL ");

    // Grid points are not set here and are written as 11, the same number the parser takes for a
    // missing value.
    Dat_info link;
    link.cc_type = dat_cc_device_link;
    set(link.device_link, "link.icc");
    link.cmyk_intent = 99;  // not written for a device link
    link.sep_type = dat_sep_tiff;
    set(link.sep_tiff, "sep.tif");
    ASSERT_EQ(dat_info_write(&text, link, dat_info_no_stamp), 1U);
    EXPECT_EQ(narrow(text),
              "CC_TYPE=DEVLINK CC_GPOINTS=11 DEVICE_LINK=\"link.icc \"SEP_TYPE=TIFF SEP_TIFF=\"sep.tif \"");

    // The type stays at its initial value, which is written as NONE. The 5 grid points then come
    // out as 0, and separation type 7 is written as STD.
    Dat_info none;
    none.grid_points = 5;
    none.sep_type = 7;
    ASSERT_EQ(dat_info_write(&text, none, dat_info_no_stamp), 1U);
    EXPECT_EQ(narrow(text), "CC_TYPE=NONE CC_GPOINTS=0 SEP_TYPE=STD ");
}

TEST(Dat_info, BothFormsReadBack)
{
    const Scoped_time_zone zone("Europe/Berlin");
    const Dat_info info = full_info();
    for (const std::uint32_t form : {0U, dat_info_xml}) {
        SCOPED_TRACE(form);
        String_desc text(dsc_type_w);
        ASSERT_EQ(dat_info_write(&text, info, form | dat_info_no_stamp), 1U);
        // Compares two truth values: the XML declaration must open the text in the XML form and
        // must be absent in the pair form.
        EXPECT_EQ(text_of(text).rfind(u"<?xml", 0) == 0, form == dat_info_xml);
        Dat_info back;
        dat_info_parse(&text, &back);
        const bool xml = form == dat_info_xml;
        EXPECT_EQ(back.cc_type, dat_cc_standard);
        EXPECT_EQ(back.grid_points, 17);
        // This file and the separation output carry both date and checksum, so their dates are
        // written. The other files compared here have no date, and empty equals empty in both
        // forms.
        expect_same_files(back.grad_in, info.grad_in, xml);
        expect_same_files(back.cc_source, info.cc_source, true);
        expect_same_files(back.cmyk_out, info.cmyk_out, true);
        expect_same_files(back.sep_in, info.sep_in, true);
        expect_same_files(back.sep_out, info.sep_out, xml);
        // A date without checksum is not written.
        EXPECT_EQ(text_of(back.cmyk_in.name), u"in.icc");
        EXPECT_EQ(text_of(back.cmyk_in.date), u"");
        // The record names a device link, but a standard conversion does not write it, so nothing
        // can come back.
        EXPECT_EQ(text_of(back.device_link.name), u"");
        EXPECT_EQ(back.cmyk_intent, 16);
        EXPECT_EQ(back.cmyk_done, 1);
        EXPECT_EQ(back.keep_pure_black, 2);
        EXPECT_EQ(text_of(back.start_point_black), u"50");
        EXPECT_EQ(text_of(back.cmy_reduction), u"10");
        EXPECT_EQ(back.sep_type, dat_sep_icc);
        EXPECT_EQ(back.sep_intent, 1);
        if (!xml) {
            // The pair form's universal dates come back as the user's local text of the instant.
            EXPECT_EQ(text_of(back.grad_in.date), local_text("2020-01-02 03:04:05"));
        }
    }
}

TEST(Dat_info, ParserDefaultsAndOddTexts)
{
    struct Case {
        const char* text;
        std::int32_t cc_type, grid_points, cmyk_intent, sep_type;
        const char* start_point_black;
    };
    // Once a type is found, missing or empty grid points become 11; text in neither form leaves
    // them at 0. The intent falls back to 3, also for "perc", because names match in capitals
    // only. The parser accepts 5 grid points for type NONE although the writer puts out 0 for that
    // type.
    const Case cases[] = {
        {"CC_TYPE=STD", 1, 11, 3, 0, ""},
        {"CC_TYPE=NONE CC_GPOINTS=5", 0, 5, 3, 0, ""},
        {"CC_TYPE=DEVLINK CC_GPOINTS=", 2, 11, 3, 0, ""},
        {"CC_TYPE=STD CMYK_ICC_RI=perc SEP_TYPE=TIFF", 1, 11, 3, 1, ""},
        // Written unquoted, a value with a blank is cut there.
        {"CC_TYPE=STD START_POINT_BLACK=50 % CMY_REDUCTION=x", 1, 11, 3, 0, "50"},
        {"<?xml version=\"1.0\"?><Kelm_dat_info><CC_TYPE_STD/><SEP_TYPE_ICC SEP_ICC_RI=\"SAT\"/></Kelm_dat_info>", 1,
         11, 3, 2, ""},
        // The grid points come from the child that gave the type.
        {"<?xml version=\"1.0\"?><r><CC_TYPE_NONE CC_GPOINTS=\"8\"/><CC_TYPE_DEVLINK/></r>", 2, 11, 3, 0, ""},
        {"<?xml version=\"1.0\"?><r><CC_TYPE_NONE CC_GPOINTS=\"8\"/></r>", 0, 8, 3, 0, ""},
        {"<?xml version=\"1.0\"?><r><CC_TYPE_STD", 0, 0, 3, 0, ""},
        {"neither form", 0, 0, 3, 0, ""},
        {"", 0, 0, 3, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const String_desc text = wide(c.text);
        // A fresh record for each case is needed: the parser does not reset every field, as the
        // last check of this test shows, so values of the previous case could remain.
        Dat_info info;
        dat_info_parse(&text, &info);
        EXPECT_EQ(info.cc_type, c.cc_type);
        EXPECT_EQ(info.grid_points, c.grid_points);
        EXPECT_EQ(info.cmyk_intent, c.cmyk_intent);
        EXPECT_EQ(info.sep_type, c.sep_type);
        EXPECT_EQ(narrow(info.start_point_black), c.start_point_black);
        // None of the texts has a CC key, so this also checks that CC_TYPE and CC_GPOINTS are not
        // mistaken for it.
        EXPECT_TRUE(dsc_is_empty_w(&info.cc_source.name));
    }

    // An XML text that does not parse resets both types of the record it was given.
    Dat_info info = full_info();
    const String_desc broken = wide("<?xml version=\"1.0\"?><r><CC_TYPE_STD");
    dat_info_parse(&broken, &info);
    EXPECT_EQ(info.cc_type, 0);
    EXPECT_EQ(info.sep_type, 0);
    // The grid points survive the failed parse, so a caller must look at the types before using
    // them.
    EXPECT_EQ(info.grid_points, 17);
}

TEST(Dat_info, FileValuesSplitIntoNameDateAndChecksum)
{
    // Has to come before the case table, whose expected dates are computed by local_text while the
    // table is being built.
    const Scoped_time_zone zone("Europe/Berlin");
    struct Case {
        const char* value;
        const char* name;
        std::u16string date;
        const char* checksum;
    };
    // @UD dates are converted to local text, @WD dates are taken as they stand, and a @UD text
    // that is no date is kept unchanged. Without the closing > both date and checksum are dropped,
    // yet the name still ends before the marker. Blanks at the end of a name go, blanks at its
    // start stay.
    const Case cases[] = {
        {"D:\\icc\\Press.icc @UD:<2013-11-11 11:11:11> CS:0A1B2C3D", "D:\\icc\\Press.icc",
         local_text("2013-11-11 11:11:11"), "0A1B2C3D"},
        {"Press.icc @WD:<11.11.2013 11:11> CS:FF", "Press.icc", u"11.11.2013 11:11", "FF"},
        {"Press.icc @UD:<not a date> CS:FF", "Press.icc", u"not a date", "FF"},
        {"Press.icc @UD:<2013-11-11 11:11:11>", "Press.icc", local_text("2013-11-11 11:11:11"), ""},
        {"Press.icc @UD:<2013-11-11 11:11:11 CS:FF", "Press.icc", u"", ""},
        {"  Plain name.icc   ", "  Plain name.icc", u"", ""},
        {"", "", u"", ""},
    };
    // The local text of that instant in Berlin, an hour after UTC.
    EXPECT_NE(local_text("2013-11-11 11:11:11").find(u"12:11"), std::u16string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const String_desc value = wide(c.value);
        String_desc name(dsc_type_w);
        // The outputs start filled, so a part the value lacks must be cleared and not merely left
        // alone.
        String_desc date = wide("stale");
        String_desc checksum = wide("stale");
        dat_info_split_file_value(&value, &name, &date, &checksum);
        EXPECT_EQ(narrow(name), c.name);
        EXPECT_EQ(text_of(date), c.date);
        EXPECT_EQ(narrow(checksum), c.checksum);
    }
}

TEST(Dat_info, StampingTakesFileTimeAndChecksum)
{
    const Dat_folder files;
    const std::string content = "curve data";
    const String_desc path = files.write("in.grd", content);
    // The same file as path, in the form the filesystem library needs for setting its time.
    const auto posix = files.folder() / "in.grd";
    // 2001-09-09 01:46:40 UTC.
    std::filesystem::last_write_time(posix, std::filesystem::file_time_type::clock::from_sys(
                                                std::chrono::sys_seconds{std::chrono::seconds{1000000000}}));
    // The expected sum is Adler-32 over the bytes written above, formatted by !XL as eight
    // hexadecimal digits.
    String_desc expected_sum(dsc_type_w);
    fao_format_w(&expected_sum, u"!XL",
                 util_adler32_checksum(util_adler32_start, reinterpret_cast<const std::uint8_t*>(content.data()),
                                       content.size()));

    String_desc date(dsc_type_w);
    String_desc checksum(dsc_type_w);
    dat_info_stamp_file(&path, &date, &checksum);
    // The stamp is in universal time, which is why this test needs no fixed time zone.
    EXPECT_EQ(narrow(date), "2001-09-09 01:46:40");
    EXPECT_EQ(text_of(checksum), text_of(expected_sum));

    // In this mode the stamp is a fixed date whatever the file's time, while the checksum is still
    // taken from the content. It stays on for the writer checks below, which search for that fixed
    // date.
    set_automatic_test(true);
    dat_info_stamp_file(&path, &date, &checksum);
    EXPECT_EQ(narrow(date), "2013-11-11 11:11:11");
    EXPECT_EQ(text_of(checksum), text_of(expected_sum));

    // The writer stamps the files of the record's types; one that cannot be read takes the short form.
    Dat_info info;
    info.cc_type = dat_cc_standard;
    info.grad_in.name = text_test::owned_w(text_of(path));
    set(info.grad_out, "missing.grd", "1999-01-01 00:00:00", "1");
    info.sep_tiff.name = text_test::owned_w(text_of(path));  // separation type 0 does not use it
    String_desc text(dsc_type_w);
    // Flag 0 leaves stamping on. The missing file loses the 1999 date and the checksum 1 that the
    // record held for it, instead of having them written as if they were current.
    ASSERT_EQ(dat_info_write(&text, info, 0), 1U);
    const std::string written = narrow(text);
    // The closing quote is part of the search, so nothing may follow the checksum inside the
    // value.
    EXPECT_NE(written.find("in.grd @UD:<2013-11-11 11:11:11> CS:" + narrow(expected_sum) + "\""), std::string::npos)
        << written;
    EXPECT_NE(written.find("GRD_OUT=\"missing.grd \""), std::string::npos) << written;
    EXPECT_EQ(written.find("SEP_TIFF"), std::string::npos);
    // The caller's record is not stamped.
    EXPECT_TRUE(dsc_is_empty_w(&info.grad_in.date));
    set_automatic_test(false);

    // Date and checksum still hold the values of the stamping above, so empty results prove that a
    // failed stamp clears them.
    const String_desc missing = files.path("missing.grd");
    dat_info_stamp_file(&missing, &date, &checksum);
    EXPECT_TRUE(dsc_is_empty_w(&date));
    EXPECT_TRUE(dsc_is_empty_w(&checksum));
}

TEST(Dat_info, IntentNames)
{
    EXPECT_EQ(Rendering_intent_names.size(), 8U);
    // Goes both ways through the table: short name to key and key to short name. That holds only
    // while no two entries share a name or a key.
    for (const Dat_intent& intent : Rendering_intent_names) {
        String_desc name(dsc_type_w);
        dsc_view_cstr_w(&name, intent.short_name);
        EXPECT_EQ(dat_intent_by_name(&name), intent.key);
        EXPECT_EQ(std::u16string(dat_intent_name(intent.key)), std::u16string(intent.short_name));
    }
    EXPECT_EQ(std::u16string(dat_intent_name(5)), u"ABS");
    const String_desc lower = wide("rel");
    const String_desc empty(dsc_type_w);
    // Names are case-sensitive: REL has key 1, but "rel" is not found and gives 3, just as an
    // empty name does.
    EXPECT_EQ(dat_intent_by_name(&lower), 3);
    EXPECT_EQ(dat_intent_by_name(&empty), 3);

    String_desc text(dsc_type_w);
    // A key without an entry is shown as its number.
    dat_intent_text(&text, 99);
    EXPECT_EQ(text_of(text), u"# 99");
    String_desc message(dsc_type_w);
    fao_format_msg_noargs_w(&message, prlm_ri_rel_coloritetric);
    // 17 is the key 1 of REL plus 16 for BPC, so the text is the message for the relative intent
    // with BPC appended.
    dat_intent_text(&text, 17);
    EXPECT_EQ(text_of(text), text_of(message) + u" BPC");

    const String_desc pairs = wide("A=DONE B=NONE RI=SAT");
    EXPECT_TRUE(dat_param_is_done(&pairs, u"A"));
    EXPECT_FALSE(dat_param_is_done(&pairs, u"B"));
    // A key that is not in the text counts as not done, and as intent 3 below.
    EXPECT_FALSE(dat_param_is_done(&pairs, u"C"));
    EXPECT_EQ(dat_intent_param(&pairs, u"RI"), 2);
    EXPECT_EQ(dat_intent_param(&pairs, u"C"), 3);
}

TEST(Dat_info, SourceProfileOfAConversionDataFile)
{
    const Dat_folder files;
    struct Case {
        const char* info_text;
        const char* profile;
    };
    // The CMYK input profile wins when both are there; the separation's output profile serves when
    // it is missing. Either way the bare name comes back, without its trailing blank, date or
    // checksum.
    const Case cases[] = {
        {"CC_TYPE=STD CMYK_ICC_IN=\"Press.icc \" SEP_TYPE=ICC SEP_ICC_OUT=\"Sep.icc \"", "Press.icc"},
        {"CC_TYPE=DEVLINK SEP_TYPE=ICC SEP_ICC_OUT=\"Sep.icc @UD:<2013-11-11 11:11:11> CS:1\"", "Sep.icc"},
        {"<?xml version=\"1.0\"?><Kelm_dat_info><CC_TYPE_STD CMYK_ICC_IN=\"X.icc\"/></Kelm_dat_info>", "X.icc"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info_text);
        dat_fixture::Dat_spec spec;
        spec.version = 3;
        spec.info_text = c.info_text;
        // Each round overwrites the same file, so the result must come from the text just built
        // in.
        const String_desc path = files.write("source.dat", dat_fixture::build(spec));
        String_desc profile = wide("stale");
        dat_info_source_profile(&path, &profile);
        EXPECT_EQ(narrow(profile), c.profile);
    }
    const String_desc missing = files.path("missing.dat");
    // A file that cannot be read must empty the output, not leave the old name in it.
    String_desc profile = wide("stale");
    dat_info_source_profile(&missing, &profile);
    EXPECT_TRUE(dsc_is_empty_w(&profile));
}
