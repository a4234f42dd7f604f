// The CGATS reader on real chart descriptions and reference measurements as Debian packages ship them
// (argyll-ref, colord-data), checked field by field against Little CMS's IT8 reader on the same files.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "color/measurement/meas_file.h"
#include "color/measurement/tests/it8_handle.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;
using text_test::str_w;

struct Real_file {
    const char* path;
    bool measurement_mode;
    std::uint32_t color_type;
    bool device_values;  // the format names every device channel, so the chart gets patches
};

// What the file holds in a column for row i, as our reader stored it; nullopt for a column this
// comparison does not cover.
std::optional<float> ours(const Meas_file& file, bool measurement_mode, std::string_view column, std::int32_t i)
{
    const Meas_patch* patch = i < file.chart->patch_count() ? file.chart->patch_at(i) : nullptr;
    static constexpr std::string_view channels[] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "RGB_R", "RGB_G", "RGB_B"};
    for (std::size_t k = 0; k < std::size(channels); ++k) {
        if (column == channels[k] && patch != nullptr) {
            return patch->values[k < 4 ? k : k - 4];
        }
    }
    if (!measurement_mode) {
        return std::nullopt;
    }
    const Meas_value& v = *file.values->record_at(i);
    const std::pair<std::string_view, float> measured[] = {
        {"XYZ_X", v.xyz.x}, {"XYZ_Y", v.xyz.y}, {"XYZ_Z", v.xyz.z},
        {"LAB_L", v.lab.x}, {"LAB_A", v.lab.y}, {"LAB_B", v.lab.z},
    };
    for (const auto& [name, value] : measured) {
        if (column == name) {
            return value;
        }
    }
    return std::nullopt;
}

void compare_with_little_cms(const Real_file& f)
{
    ASSERT_TRUE(std::filesystem::exists(f.path)) << f.path << " is missing: scripts/setup.sh installs it";
    const It8_handle it8(cmsIT8LoadFromFile(nullptr, f.path));
    ASSERT_NE(it8, nullptr) << f.path;
    // Of several tables this reader keeps the last one.
    ASSERT_GE(cmsIT8SetTable(it8.get(), cmsIT8TableCount(it8.get()) - 1), 0) << f.path;
    const auto sets = static_cast<std::int32_t>(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"));

    Meas_file file;
    String_desc& name = f.measurement_mode ? file.value_file_name : file.chart_file_name;
    dsc_assign_cstr_w(&name, text_test::wide_path(f.path).c_str());
    ASSERT_EQ(file.read_text(f.measurement_mode ? 1 : 0, nullptr, nullptr, nullptr, 0), 1U) << f.path;
    EXPECT_EQ(file.chart->color_type, f.color_type) << f.path;
    ASSERT_EQ(file.chart->patch_count(), f.device_values ? sets : 0) << f.path;
    if (f.measurement_mode) {
        ASSERT_EQ(file.values->count(), sets) << f.path;
    }
    for (const char* property : {"DESCRIPTOR", "ORIGINATOR"}) {
        const char* theirs = cmsIT8GetProperty(it8.get(), property);
        const String_desc& mine = property[0] == 'D' ? file.descriptor : file.originator;
        EXPECT_EQ(text_test::narrow(str_w(mine)), theirs != nullptr ? theirs : "") << f.path << " " << property;
    }

    char** columns = nullptr;
    const int column_count = cmsIT8EnumDataFormat(it8.get(), &columns);
    int compared = 0;
    for (int c = 0; c < column_count; ++c) {
        const std::string_view column = columns[c];
        for (std::int32_t i = 0; i < sets; ++i) {
            const std::optional<float> mine = ours(file, f.measurement_mode, column, i);
            if (!mine) {
                break;
            }
            const double theirs = cmsIT8GetDataRowColDbl(it8.get(), i, c);
            ASSERT_NEAR(*mine, theirs, 1e-4 * (1.0 + std::abs(theirs))) << f.path << " " << column << " row " << i;
            ++compared;
        }
        // A numeric sample id is the patch id; other ids (A01) read as 0 and the patches keep labels.
        if (column == "SAMPLE_ID" && !f.measurement_mode) {
            const char* first = cmsIT8GetDataRowCol(it8.get(), 0, c);
            if (first != nullptr && std::isdigit(static_cast<unsigned char>(first[0])) != 0) {
                EXPECT_EQ(file.chart->patch_at(sets - 1)->id, std::atoi(cmsIT8GetDataRowCol(it8.get(), sets - 1, c)));
            }
        }
    }
    EXPECT_GT(compared, 0) << f.path;
}

TEST(Meas_cgats_real_files, AgreeWithLittleCms)
{
    const std::string argyll = "/usr/share/color/argyll/ref/";
    const std::string colord = "/usr/share/colord/ti1/";
    const std::string paths[] = {argyll + "ECI2002.ti2",
                                 argyll + "ECI2002R.ti2",
                                 argyll + "ColorChecker.cie",
                                 argyll + "QPcard_202.cie",
                                 argyll + "ColorCheckerDC.ti2",
                                 argyll + "FograStrip2.ti1",
                                 argyll + "ColorCheckerPassport.cie",
                                 colord + "printer-long.ti1"};
    const Real_file files[] = {
        {paths[0].c_str(), true, meas_color_cmyk, true},  {paths[0].c_str(), false, meas_color_cmyk, true},
        {paths[1].c_str(), true, meas_color_cmyk, true},  {paths[2].c_str(), true, meas_color_cmyk, false},
        {paths[3].c_str(), true, meas_color_cmyk, false}, {paths[4].c_str(), true, meas_color_rgb, true},
        {paths[5].c_str(), false, meas_color_cmyk, true}, {paths[6].c_str(), true, meas_color_cmyk, false},
        {paths[7].c_str(), true, meas_color_rgb, true},   {paths[7].c_str(), false, meas_color_rgb, true},
    };
    for (const Real_file& f : files) {
        compare_with_little_cms(f);
    }
}

TEST(Meas_cgats_real_files, WhereTheReadersRightlyDiffer)
{
    // "SPEC_" columns are no spectral columns of this reader's data formats, and the file has no
    // Lab or XYZ columns: it refuses the measurements, where the generic IT8 reader takes the sets.
    const char* path = "/usr/share/colord/ref/CIE-TCS.sp";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: scripts/setup.sh installs colord-data";
    const It8_handle it8(cmsIT8LoadFromFile(nullptr, path));
    ASSERT_NE(it8, nullptr);
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"), 15.0);
    Meas_file file;
    dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(path).c_str());
    EXPECT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 0), zazo_err_meas_file_format);

    // NUMBER_OF_FIELDS is not checked against the format here; the generic reader refuses a file
    // whose count (9) disagrees with its columns (8).
    const char* strip = "/usr/share/color/argyll/ref/FograStrip3.ti1";
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    EXPECT_EQ(It8_handle(cmsIT8LoadFromFile(nullptr, strip)), nullptr);
    cmsSetLogErrorHandler(nullptr);
    Meas_file strip_chart;
    dsc_assign_cstr_w(&strip_chart.chart_file_name, text_test::wide_path(strip).c_str());
    ASSERT_EQ(strip_chart.read_text(0, nullptr, nullptr, nullptr, 0), 1U);
    EXPECT_EQ(strip_chart.chart->patch_count(), 9);  // the last of its three tables

    // Alphanumeric sample ids ("A01") are no patch ids: the chart labels its patches by row instead,
    // and the file's chart family line is kept as the target type.
    Meas_file chart;
    const std::string checker = "/usr/share/color/argyll/ref/ColorChecker.cie";
    dsc_assign_cstr_w(&chart.value_file_name, text_test::wide_path(checker).c_str());
    ASSERT_EQ(chart.read_text(1, nullptr, nullptr, nullptr, 0), 1U);
    EXPECT_EQ(str_n(chart.chart->target_type), "IT8.7/2");
    EXPECT_EQ(str_n(chart.values->record_at(23)->name), "A24");
    EXPECT_EQ(str_n(chart.created_text), "Feb 18, 2008 ");
}

}  // namespace
