// The CxF tool's names and settings: the condition, filter, observer and illuminant tables in both
// directions, the fallback to the default CxF conditions, illuminant lists, the job settings read
// from FileInformation tags, and the process colours by position.
#include "color/cxf/cxf_tool_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"
#include "rtl/system/settings_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using cxf_test::s;
using text_test::N;
using text_test::W;

// Copies the list in its own order with duplicates kept, so that whole lists can be compared with
// literals such as {7, 7}.
std::vector<std::int32_t> ids_of(const Cxf_illuminant_list& list)
{
    return std::vector<std::int32_t>(list.begin(), list.end());
}

TEST(CxfToolSettings, NamesById)
{
    using Lookup = bool (*)(std::int32_t, String_desc*);
    // One function pointer per case lets a single loop serve all four tables; `table` only labels
    // a failure.
    struct Case {
        const char* table;
        Lookup lookup;
        std::int32_t id;
        bool found;
        const char* name;
    };
    // Condition 0 is a known id whose name is empty, and 11 is unknown with the same empty text,
    // so only the returned bool tells the two apart.
    const Case cases[] = {
        {"condition", cxf_condition_name, 0, true, ""},
        {"condition", cxf_condition_name, 3, true, "M2_UVExcluded"},
        {"condition", cxf_condition_name, 9, true, "Custom"},
        {"condition", cxf_condition_name, 11, false, ""},
        {"filter", cxf_filter_name, 3, true, "Filter_UVD65"},
        {"filter", cxf_filter_name, 5, false, ""},
        {"observer", cxf_observer_name, 10, true, "10_Degree"},
        {"observer", cxf_observer_name, 5, false, ""},
        {"illuminant", cxf_illuminant_name, 9, true, "9300"},
        {"illuminant", cxf_illuminant_name, 18, true, "UL30"},
        {"illuminant", cxf_illuminant_name, 4, false, ""},
        {"illuminant", cxf_illuminant_name, -1, false, ""},
    };
    for (const Case& c : cases) {
        // Starts with text in it, so that a failed lookup has to empty the output: for id 11 the
        // test expects "", not "previous".
        W out(u"previous");
        EXPECT_EQ(c.lookup(c.id, &out), c.found) << c.table << " " << c.id;
        EXPECT_EQ(s(out.d), c.name) << c.table << " " << c.id;
    }
}

// The narrow lookups give 0 for a name they don't know, for empty text and for null. They are no
// strict inverse of the lookups by id: condition 9 is named "Custom", yet "custom" gives 8.
TEST(CxfToolSettings, IdsByNameIgnoringCase)
{
    using Lookup = std::int32_t (*)(const String_desc*);
    struct Case {
        const char* table;
        Lookup lookup;
        const char* name;  // null: no text at all
        std::int32_t id;
    };
    // Case is ignored, but the whole name has to match: "UVD65" without its "Filter_" part gives
    // 0, and so does " D50", because the leading blank is not trimmed.
    const Case cases[] = {
        {"condition", cxf_condition_id, "custom", 8},   {"condition", cxf_condition_id, "m1_daylight", 2},
        {"condition", cxf_condition_id, nullptr, 0},    {"filter", cxf_filter_id, "FILTER_UVEXCLUDED", 4},
        {"filter", cxf_filter_id, "UVD65", 0},          {"observer", cxf_observer_id_n, "10_degree", 10},
        {"observer", cxf_observer_id_n, "", 0},         {"illuminant", cxf_illuminant_id_n, "d50", 5},
        {"illuminant", cxf_illuminant_id_n, "f11", 16}, {"illuminant", cxf_illuminant_id_n, "ul30", 18},
        {"illuminant", cxf_illuminant_id_n, "XYZ", 0},  {"illuminant", cxf_illuminant_id_n, " D50", 0},
    };
    for (const Case& c : cases) {
        const String_desc* name = nullptr;
        // Declared outside the if, because `name` points into it and must stay valid until the
        // lookup below. Null and an empty text are separate inputs here.
        N text(c.name != nullptr ? c.name : "");
        if (c.name != nullptr) {
            name = &text;
        }
        EXPECT_EQ(c.lookup(name), c.id) << c.table << " " << (c.name != nullptr ? c.name : "(null)");
    }
}

// Unlike the narrow lookups, which answer 0, the wide ones replace an unknown, empty or null name
// by a default: illuminant 5, the id of D50, and observer 2.
TEST(CxfToolSettings, WideNamesFallBackToTheDefaultConditions)
{
    EXPECT_EQ(cxf_illuminant_id(&W(u"F11")), 16);
    EXPECT_EQ(cxf_illuminant_id(&W(u"d65")), 7);
    EXPECT_EQ(cxf_illuminant_id(&W(u"")), 5);
    EXPECT_EQ(cxf_illuminant_id(&W(u"Daylight")), 5);
    EXPECT_EQ(cxf_illuminant_id(nullptr), 5);
    EXPECT_EQ(cxf_observer_id(&W(u"10_degree")), 10);
    EXPECT_EQ(cxf_observer_id(&W(u"")), 2);
}

TEST(CxfToolSettings, TestSettingMakesU30AndTenDegreesTheDefault)
{
    // The folder comes first because the registry path is built from it; being destroyed in
    // reverse order, the environment object goes before the folder does.
    const Temp_folder folder("lumora_cxf_settings");
    const Scoped_env registry("LUMORA_REGISTRY_DIR", (folder.path() + "/registry").c_str());
    // The key paths have to be set before the value is written and read; if either step fails, the
    // checks below would only see the ordinary defaults, so the test stops.
    ASSERT_EQ(reg_set_key_paths(&W(u"Lumora Cxf Test"), &W(u"User"), &W(u"Machine")), 1);
    ASSERT_EQ(reg_user_set_dword(&W(u"Test"), &W(u"CxfDefaultU30Deg10"), 1), 1);

    // The setting changes only the fallback, to 18 (UL30) and 10 degrees; names that are known,
    // such as D50 and 2_Degree, keep their own ids.
    EXPECT_EQ(cxf_illuminant_id(&W(u"")), 18);
    EXPECT_EQ(cxf_illuminant_id(&W(u"unknown")), 18);
    EXPECT_EQ(cxf_illuminant_id(&W(u"D50")), 5);
    EXPECT_EQ(cxf_observer_id(&W(u"")), 10);
    EXPECT_EQ(cxf_observer_id(&W(u"2_Degree")), 2);

    // The key paths outlive this test's scope, so they are emptied here; otherwise later tests
    // that expect the fallbacks 5 and 2 could still meet the setting.
    reg_set_key_paths(&W(u""), &W(u""), &W(u""));
}

TEST(CxfToolSettings, IlluminantListParse)
{
    struct Case {
        const char16_t* text;
        std::vector<std::int32_t> ids;
    };
    // Unknown names and empty pieces are dropped rather than replaced by the default:
    // "d50,XYZ,f11" gives 5 and 16, with no second 5 for XYZ. Order and duplicates are kept.
    const Case cases[] = {
        {u"d50,XYZ,f11", {5, 16}}, {u"", {}}, {u"A,,C,", {1, 3}}, {u"D65,D65", {7, 7}}, {u"9300,UL30,E", {9, 18, 10}},
    };
    for (const Case& c : cases) {
        Cxf_illuminant_list list;
        list.add(99);  // replaced, not appended to
        cxf_illuminant_list_parse(&W(c.text), &list);
        EXPECT_EQ(ids_of(list), c.ids) << text_test::narrow(c.text);
    }
}

// Tag names and values are parallel lists matched by index, so each call must add to both.
void add_tag(Cxf_document& document, const char16_t* name, const char16_t* value)
{
    document.tag_names.add(W(name).d);
    document.tag_values.add(W(value).d);
}

TEST(CxfToolSettings, JobSettingsFromFileInformationTags)
{
    // The job starts with values in its fields, so that the first read has to be seen clearing
    // them.
    Cxf_job job;
    dsc_assign_cstr_w(&job.job_name, u"old job");
    dsc_assign_cstr_w(&job.icc_profile, u"old.icc");
    job.icc_profile_enabled = 1;
    job.media_relative = 1;
    cxf_job_set_default_illuminants(job);

    // Without tags: texts emptied, integers 0 (hide ignored patches too), lists as they were.
    const Cxf_document plain;
    EXPECT_EQ(cxf_job_read_settings(plain, job), 1);
    EXPECT_TRUE(dsc_is_empty_w(&job.job_name));
    EXPECT_TRUE(dsc_is_empty_w(&job.icc_profile));
    EXPECT_EQ(job.icc_profile_enabled, 0U);
    EXPECT_EQ(job.hide_ignored_patches, 0U);
    EXPECT_EQ(job.media_relative, 0U);
    EXPECT_EQ(ids_of(job.reference_illuminants), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(ids_of(job.test_illuminants), (std::vector<std::int32_t>{1, 3, 16}));

    Cxf_document document;
    add_tag(document, u"Swkit_Job", u"Autumn catalogue");
    add_tag(document, u"Swkit_IccProfile", u"ISOcoated_v2.icc");
    add_tag(document, u"Swkit_IccProfileEnabled", u"1");
    // The number is read up to the first character that is no digit, so "7x" gives 7, and the
    // field keeps 7 instead of reducing it to 1.
    add_tag(document, u"Swkit_HideIgnoredPatches", u"7x");
    add_tag(document, u"swkit_mediarelative", u"1");  // names compare exactly
    // Only the test illuminants have a tag, so they become 7 and 11, while the reference list
    // keeps the 5 it had from the defaults.
    add_tag(document, u"Swkit_MetamerismTestIlluminants", u"D65,F2");
    add_tag(document, u"Swkit_Job", u"Winter catalogue");  // a later tag wins
    EXPECT_EQ(cxf_job_read_settings(document, job), 1);
    EXPECT_EQ(s(job.job_name), "Winter catalogue");
    EXPECT_EQ(s(job.icc_profile), "ISOcoated_v2.icc");
    EXPECT_EQ(job.icc_profile_enabled, 1U);
    EXPECT_EQ(job.hide_ignored_patches, 7U);
    EXPECT_EQ(job.media_relative, 0U);
    EXPECT_EQ(ids_of(job.reference_illuminants), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(ids_of(job.test_illuminants), (std::vector<std::int32_t>{7, 11}));
}

TEST(CxfToolSettings, ToolCollectionNames)
{
    EXPECT_TRUE(cxf_is_tool_collection(&W(u"Swkit")));
    EXPECT_TRUE(cxf_is_tool_collection(&W(u"Swatchkit")));
    EXPECT_FALSE(cxf_is_tool_collection(&W(u"swkit")));
    EXPECT_FALSE(cxf_is_tool_collection(&W(u"Location")));
}

// Names compare exactly and in full: "black" and "Blacks" both give -1, the answer for a name that
// is no process colour.
TEST(CxfToolSettings, ProcessColours)
{
    EXPECT_EQ(process_colour_index(&N("Cyan")), 0);
    EXPECT_EQ(process_colour_index(&N("Black")), 3);
    EXPECT_EQ(process_colour_index(&N("black")), -1);
    EXPECT_EQ(process_colour_index(&N("Blacks")), -1);
    EXPECT_EQ(process_colour_index(&N("Yellow")), 2);

    N out;
    process_colour_name(1, &out);
    EXPECT_EQ(text_test::str_n(out.d), "Magenta");
    // A position without a colour is written as its number, taken as unsigned 32-bit: 7 gives "7",
    // and -1 gives 4294967295, which is 2^32 - 1.
    process_colour_name(7, &out);
    EXPECT_EQ(text_test::str_n(out.d), "7");
    process_colour_name(-1, &out);
    EXPECT_EQ(text_test::str_n(out.d), "4294967295");
}

}  // namespace
