// Version resources: the test program's own block (no translation, so "000004B0"; no product
// name), a module with a translated block, numeric versions, and link dates from a pinned link time.
#include "rtl/system/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ctime>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/wide_path.h"
#include "rtl/text/string_desc.h"
#include "win/modules.h"

namespace {

// Reads version data from two sources, the running test program and a fixture module loaded for
// one test, and compares the texts and numbers with known values. Names and paths go in as
// descriptors built by view, and results come back in an output descriptor that text turns into a
// comparable string. Link dates and their formats are steered through scoped environment
// variables, so a variable must be set before the call that reads it.
std::u16string text(const String_desc& d)
{
    return {d.text_w(), dsc_length_w(&d)};
}

// Takes a zero-terminated string. The literals passed here last for the whole program; a computed
// name needs a variable of its own.
String_desc view(const char16_t* value)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, value);
    return d;
}

// The module with the translated block, loaded by its absolute path for one test.
class Fixture_module {
public:
    // A failed load leaves the handle null, which the test asserts against before using it.
    Fixture_module() { module_ = win::LoadLibraryW(text_test::wide_path(LUMORA_VERSION_FIXTURE).c_str()); }
    ~Fixture_module()
    {
        if (module_ != nullptr) {
            win::FreeLibrary(module_);
        }
    }
    // A copy would free the same handle a second time.
    Fixture_module(const Fixture_module&) = delete;
    Fixture_module& operator=(const Fixture_module&) = delete;
    win::HMODULE get() const { return module_; }

    // Gives the name without its folder, for the version query that takes a module's name instead
    // of its handle.
    static std::u16string file_name()
    {
        return text_test::wide_path(std::filesystem::path(LUMORA_VERSION_FIXTURE).filename());
    }

private:
    win::HMODULE module_ = nullptr;
};

TEST(VersionInfo, MainModuleWithoutTranslationReadsTheDefaultBlock)
{
    String_desc out(dsc_type_w);
    // A result of 0 means that the module lists no translation.
    EXPECT_EQ(ver_get_translation(&out, nullptr), 0);

    const String_desc name = view(u"ProductVersion");
    ASSERT_NE(ver_get_string(nullptr, &name, &out), 0);
    EXPECT_EQ(text(out), u"3.0.8.0");

    // The block name is a language and a code page in hexadecimal: 0000 is neutral, and 04B0 is
    // 1200, UTF-16.
    const String_desc path = view(u"\\StringFileInfo\\000004B0\\SpecialBuild");
    ASSERT_NE(ver_query_string(&path, &out, nullptr), 0);
    EXPECT_EQ(text(out), u" Build 1");
    // The same value is asked for under US English (0409), a block this program does not have.
    const String_desc missing = view(u"\\StringFileInfo\\040904B0\\SpecialBuild");
    EXPECT_EQ(ver_query_string(&missing, &out, nullptr), 0);
    EXPECT_EQ(text(out), u" Build 1");  // left alone

    // With no product name in the block, a built-in name is expected instead of an empty text.
    ver_get_product_name(&out);
    EXPECT_EQ(text(out), u"KELM");
    ver_get_product_version(&out, false);
    EXPECT_EQ(text(out), u"3.0.8.0");
    ver_get_product_version(&out, true);
    // The version has 7 characters and the space before it makes 8, so a greater length proves
    // that a name precedes them.
    EXPECT_GT(dsc_length_w(&out), std::size_t{8});
    EXPECT_TRUE(text(out).ends_with(u" 3.0.8.0"));
    ver_get_product_version(nullptr, true);

    ASSERT_EQ(ver_get_host_file_version_text(&out), 1);
    EXPECT_EQ(text(out), u"3.0.8.0");
}

TEST(VersionInfo, ModuleWithTranslationReadsItsBlock)
{
    const Fixture_module fixture;
    ASSERT_NE(fixture.get(), nullptr);
    String_desc out(dsc_type_w);
    ASSERT_NE(ver_get_translation(&out, fixture.get()), 0);
    EXPECT_EQ(text(out), u"040904B0");
    const String_desc name = view(u"ProductName");
    ASSERT_NE(ver_get_string(fixture.get(), &name, &out), 0);
    EXPECT_EQ(text(out), u"Version fixture");

    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t revision = 0;
    // The name is kept in a variable because the descriptor is made from its bare pointer and is
    // used in several calls below.
    const std::u16string file = Fixture_module::file_name();
    const String_desc module_name = view(file.c_str());
    ASSERT_TRUE(ver_get_module_file_version(&module_name, &major, &minor, &build, &revision));
    EXPECT_EQ(major, 2U);
    EXPECT_EQ(minor, 1U);
    EXPECT_EQ(build, 5U);
    EXPECT_EQ(revision, 9U);
    // Each number is optional; a null pointer skips it.
    EXPECT_TRUE(ver_get_module_file_version(&module_name, nullptr, &minor, nullptr, nullptr));

    const String_desc unknown = view(u"no_such_module.so");
    // The marker value shows that a failed query does not write to its outputs.
    major = 77;
    EXPECT_FALSE(ver_get_module_file_version(&unknown, &major, nullptr, nullptr, nullptr));
    EXPECT_EQ(major, 77U);
}

TEST(VersionInfo, LinkDatesFromThePinnedLinkTime)
{
    const Scoped_env link_time("LUMORA_LINK_TIME", "1234567890");  // 2009-02-13 23:31:30 UTC
    EXPECT_EQ(ver_get_link_year(), 2009);

    String_desc date(dsc_type_w);
    {
        // 1031 is German, with a 24-hour clock; 1033 below is US English, with AM and PM. The
        // inner block ends this setting before the next one begins.
        const Scoped_env locale("LUMORA_LCID", "1031");
        ver_get_link_date_text(&date);
        EXPECT_EQ(text(date), u"13.02.2009 23:31:30");
    }
    const Scoped_env locale("LUMORA_LCID", "1033");
    ver_get_link_date_text(&date);
    EXPECT_EQ(text(date), u"2/13/2009 11:31:30 PM");

    String_desc line(dsc_type_w);
    String_desc date_only(dsc_type_w);
    // One call fills both targets: the full line and the date alone. The flag adds the code page
    // at the end, so without it the line ends with the time.
    ver_format_about_line(&line, &date_only, true);
    EXPECT_EQ(text(date_only), text(date));
    const std::u16string about = text(line);
    EXPECT_TRUE(about.starts_with(u"lumora_rtl_system_tests, ")) << std::string(about.begin(), about.end());
    EXPECT_NE(about.find(u" 3.0.8.0, "), std::u16string::npos);
    EXPECT_TRUE(about.ends_with(u" 2/13/2009 11:31:30 PM, CP 1252"));
    // Either target may be null, and the other is still filled.
    ver_format_about_line(nullptr, &date_only, false);
    ver_format_about_line(&line, nullptr, false);
    EXPECT_TRUE(text(line).ends_with(u"11:31:30 PM"));
}

TEST(VersionInfo, DaysSinceLinkAreWholeDays)
{
    const std::time_t now = std::time(nullptr);
    // Part days are dropped: three days and 100 seconds count as 3, and one second short of a day
    // counts as 0.
    for (const auto& [seconds_ago, days] : {std::pair{3 * 86400 + 100, 3}, std::pair{86399, 0}}) {
        const std::string stamp = std::to_string(now - seconds_ago);
        const Scoped_env link_time("LUMORA_LINK_TIME", stamp.c_str());
        EXPECT_EQ(ver_get_days_since_link(), days);
    }
}

TEST(VersionInfo, MessageNumberIsBitsThreeToFifteen)
{
    // The low word 0x8009 shifted right by three gives 0x1001; the high word and the lowest three
    // bits do not count.
    EXPECT_EQ(cond_get_message_number(0x08018009), 0x1001U);  // bit 15 marks a facility message
    EXPECT_EQ(cond_get_message_number(0x0801FFFF), 0x1FFFU);
}

}  // namespace
