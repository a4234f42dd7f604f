// Reading "PATCH_DATA" texts of a chart-measuring tool into the value table: the header keywords with
// their value lines, the CMYK-only rule, A1, A2, ... labels, extending a caller's text, the bound on
// the announced patch count, and failed reads, which leave the table as it was.
#include <gtest/gtest.h>

#include <string>

#include "color/measurement/meas_file.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;

std::string patch_text(const std::string& color_space_lines, const std::string& count, const std::string& rows)
{
    return "tool output\nPATCH_HEADER\nVERSION\n2\nDEVICE_NAME\nStrip Reader 3\n" + color_space_lines +
           "PATCH_COUNT\n" + count + "\nIS_LINEAR\n0\nPATCH_DATA\n" + rows;
}

TEST(PatchData, CmykTextStoresLabelledLabRecords)
{
    Meas_file file;
    ASSERT_EQ(file.reserve(0), 1);
    const std::string text = patch_text("COLOR_SPACE_NAME\ncmyk\n", "3", "95.1 -0.5 2.25\n50 60 -70\n16.5 0 0.5\n");
    ASSERT_EQ(file.read_patch_data(text.c_str()), 1);
    ASSERT_EQ(file.values->count(), 3);
    const Meas_value& second = *file.values->record_at(1);
    EXPECT_EQ(str_n(second.name), "A2");
    EXPECT_EQ(second.row, 1);
    EXPECT_EQ(second.position, 2);
    EXPECT_FLOAT_EQ(second.lab.x, 50.0F);
    EXPECT_FLOAT_EQ(second.lab.z, -70.0F);
    EXPECT_FLOAT_EQ(file.values->record_at(0)->lab.z, 2.25F);
    EXPECT_EQ(file.values->row_length, 3);  // derived from the labels

    // A further text extends the table; the labels go on from the records held.
    ASSERT_EQ(file.read_patch_data(patch_text("COLOR_SPACE_NAME\nCMYK\n", "1", "10 0 0\n").c_str()), 1);
    ASSERT_EQ(file.values->count(), 4);
    EXPECT_EQ(str_n(file.values->record_at(3)->name), "A4");
    EXPECT_FLOAT_EQ(file.values->record_at(3)->lab.x, 10.0F);
}

TEST(PatchData, ColorSpaceDecidesWhetherLabIsRead)
{
    Meas_file rgb;
    ASSERT_EQ(rgb.reserve(0), 1);
    EXPECT_EQ(rgb.read_patch_data(patch_text("COLOR_SPACE_NAME\nRGB\n", "1", "1 2 3\n").c_str()), 0);
    EXPECT_EQ(rgb.values->count(), 0);

    Meas_file unnamed;
    ASSERT_EQ(unnamed.reserve(0), 1);
    ASSERT_EQ(unnamed.read_patch_data(patch_text("", "2", "1 2 3\n4 5 6\n").c_str()), 1);
    ASSERT_EQ(unnamed.values->count(), 2);
    EXPECT_EQ(str_n(unnamed.values->record_at(1)->name), "A2");
    EXPECT_FLOAT_EQ(unnamed.values->record_at(1)->lab.x, -1.0F);  // not measured
}

TEST(PatchData, RefusedAndEmptyInputs)
{
    Meas_file without_table;
    EXPECT_EQ(without_table.read_patch_data("PATCH_HEADER\nPATCH_DATA\n1 2 3\n"), 0);

    Meas_file empty;
    ASSERT_EQ(empty.reserve(0), 1);
    EXPECT_EQ(empty.read_patch_data(""), 1);
    EXPECT_EQ(empty.values->count(), 0);

    // Lines before the header are not data, and a header without "PATCH_DATA" is cut short.
    Meas_file no_data;
    ASSERT_EQ(no_data.reserve(0), 1);
    EXPECT_EQ(no_data.read_patch_data("1 2 3\nPATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\n"), 0);
    EXPECT_EQ(no_data.values->count(), 0);

    Meas_file missing;
    dsc_assign_cstr_w(&missing.value_file_name, u"/nonexistent/patches.txt");
    EXPECT_EQ(missing.read_patch_data(nullptr), 0);
}

TEST(PatchData, HugePatchCountReservesNoMoreThanTheRowsPresent)
{
    // A megabyte of remarks holds no rows: the reservation follows the rows, not the text's size.
    std::string remarks;
    while (remarks.size() < (1U << 20)) {
        remarks += "# a remark after the rows\n";
    }
    for (const std::string& tail : {std::string(), remarks}) {
        Meas_file file;
        ASSERT_EQ(file.reserve(0), 1);
        ASSERT_EQ(
            file.read_patch_data(patch_text("COLOR_SPACE_NAME\nCMYK\n", "2000000000", "1 2 3\n4 5 6\n" + tail).c_str()),
            1);
        EXPECT_EQ(file.values->count(), 2);
        EXPECT_EQ(file.values->capacity(), 2);
        // The reader fills no chart patches, so it reserves none.
        EXPECT_EQ(file.chart->capacity(), 0);
    }
}

TEST(PatchData, FailedReadLeavesTheTableAsItWas)
{
    // A value no float holds, a colour space other than CMYK, or a text that is not 8-bit text,
    // read from a caller's text or from a file, after a text of two records.
    const std::string nul(1, '\0');
    std::string rows;
    for (int i = 0; i < 600; ++i) {
        rows += "1 2 3\n";
    }
    struct Case {
        const char* what;
        bool from_file;
        std::string text;
    };
    const Case cases[] = {
        {"1e999", false, patch_text("COLOR_SPACE_NAME\nCMYK\n", "2", "1 2 3\n4 1e999 6\n")},
        {"-1e999 after 600 rows", false, patch_text("COLOR_SPACE_NAME\nCMYK\n", "600", rows + "-1e999 0 0\n")},
        {"1e+308 in a file", true, patch_text("COLOR_SPACE_NAME\nCMYK\n", "2", "1 2 3\n4 1e+308 6\n")},
        // Read as the words they are, they used to give 0.
        {"inf", false, patch_text("COLOR_SPACE_NAME\nCMYK\n", "2", "1 2 3\ninf 5 6\n")},
        {"nan", false, patch_text("COLOR_SPACE_NAME\nCMYK\n", "2", "1 2 3\n4 5 NaN\n")},
        {"RGB", false, patch_text("COLOR_SPACE_NAME\nRGB\n", "1", "1 2 3\n")},
        {"RGB in a file", true, patch_text("COLOR_SPACE_NAME\nRGB\n", "1", "1 2 3\n")},
        {"a NUL in a file", true, patch_text("", "3", "1 2 3\n" + nul + "4 5 6\n7 8 9\n")},
        {"UTF-16 in a file", true, std::string("P\0A\0T\0C\0H\0_\0H\0", 14)},
        // Read as a chart of no patches, they used to answer 1 and leave a file's table empty.
        {"a header cut before its data", false, "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\n"},
        {"a header cut before its data in a file", true, "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\n"},
        {"lines without a header", false, "hello\n"},
        {"lines without a header in a file", true, "hello\n"},
        {"a header keyword with no value line in a file", true, "PATCH_HEADER\nPATCH_COUNT\n"},
    };
    Temp_folder folder;
    for (const Case& c : cases) {
        Meas_file file;
        ASSERT_EQ(file.reserve(0), 1);
        ASSERT_EQ(file.read_patch_data(patch_text("COLOR_SPACE_NAME\nCMYK\n", "2", "1 2 3\n4 5 6\n").c_str()), 1);
        const Meas_value_table* table = file.values.get();
        const std::int32_t capacity = table->capacity();
        const std::string name = str_n(table->name);
        if (c.from_file) {
            folder.write("patches.txt", c.text);
            dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(folder.path() + "/patches.txt").c_str());
            EXPECT_EQ(file.read_patch_data(nullptr), 0) << c.what;
        } else {
            EXPECT_EQ(file.read_patch_data(c.text.c_str()), 0) << c.what;
        }
        ASSERT_EQ(file.values.get(), table) << c.what;
        ASSERT_EQ(file.values->count(), 2) << c.what;
        EXPECT_EQ(file.values->capacity(), capacity) << c.what;
        EXPECT_EQ(str_n(file.values->name), name) << c.what;
        EXPECT_EQ(file.values->row_length, 2) << c.what;
        EXPECT_FLOAT_EQ(file.values->record_at(1)->lab.y, 5.0F) << c.what;
    }
}

TEST(PatchData, FileReplacesTheTableAndNamesIt)
{
    Temp_folder folder;
    folder.write("patches.csv", "PATCH_HEADER\nCOLOR_SPACE_NAME\nCMYK\nPATCH_DATA\n20,30,40\n");
    Meas_file file;
    ASSERT_EQ(file.reserve(0), 1);
    ASSERT_EQ(file.read_patch_data("PATCH_HEADER\nPATCH_DATA\n1 1 1\n1 1 1\n"), 1);
    dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(folder.path() + "/patches.csv").c_str());
    ASSERT_EQ(file.read_patch_data(nullptr), 1);
    ASSERT_EQ(file.values->count(), 1);
    EXPECT_FLOAT_EQ(file.values->record_at(0)->lab.z, 40.0F);  // comma separated as a ".csv" file
    EXPECT_NE(str_n(file.values->name).find("patches.csv"), std::string::npos);

    // A file without a line that holds a token is a chart of no patches.
    for (const char* empty : {"", "\n  \n# a remark\n"}) {
        folder.write("empty.txt", empty);
        dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(folder.path() + "/empty.txt").c_str());
        EXPECT_EQ(file.read_patch_data(nullptr), 1) << empty;
        EXPECT_EQ(file.values->count(), 0) << empty;
    }
}

}  // namespace
