// CGATS texts as other programs write them, read beside Little CMS's IT8 reader: numbers printed with
// "%e", a data format spread over several lines, and spectra in 1 nm steps from 380 to 780 nm.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_text_scanner.h"
#include "color/measurement/tests/it8_handle.h"

namespace {

It8_handle load_it8(const std::string& text)
{
    return It8_handle(cmsIT8LoadFromMem(nullptr, text.data(), static_cast<cmsUInt32Number>(text.size())));
}

std::string printed(const char* format, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, format, value);
    return number;
}

// A CGATS text: the format's fields (the lines of the format as given) and the data rows.
std::string cgats(const std::vector<std::string>& format_lines, std::int32_t fields,
                  const std::vector<std::string>& rows)
{
    std::string text =
        "CGATS.17\nORIGINATOR \"elsewhere\"\nNUMBER_OF_FIELDS " + std::to_string(fields) + "\nBEGIN_DATA_FORMAT\n";
    for (const std::string& line : format_lines) {
        text += line + "\n";
    }
    text += "END_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(rows.size()) + "\nBEGIN_DATA\n";
    for (const std::string& row : rows) {
        text += row + "\n";
    }
    return text + "END_DATA\n";
}

// Our Lab, XYZ and spectral samples of every row against Little CMS's numbers in the same columns.
void expect_same_values(const Meas_file& file, const std::string& text)
{
    const It8_handle it8 = load_it8(text);
    ASSERT_NE(it8, nullptr);
    const auto sets = static_cast<std::int32_t>(cmsIT8GetPropertyDbl(it8.get(), "NUMBER_OF_SETS"));
    ASSERT_EQ(file.values->count(), sets);
    char** columns = nullptr;
    const int column_count = cmsIT8EnumDataFormat(it8.get(), &columns);
    const Spectral_table& spectra = file.spectra;
    for (std::int32_t i = 0; i < sets; ++i) {
        const Meas_value& v = *file.values->record_at(i);
        const std::pair<std::string, float> named[] = {
            {"LAB_L", v.lab.x}, {"LAB_A", v.lab.y}, {"LAB_B", v.lab.z},
            {"XYZ_X", v.xyz.x}, {"XYZ_Y", v.xyz.y}, {"XYZ_Z", v.xyz.z},
        };
        for (const auto& [column, mine] : named) {
            if (cmsIT8FindDataFormat(it8.get(), column.c_str()) >= 0) {
                const double theirs = cmsIT8GetDataDbl(it8.get(), cmsIT8GetDataRowCol(it8.get(), i, 0), column.c_str());
                EXPECT_NEAR(mine, theirs, 1e-4 * (1.0 + std::abs(theirs))) << column << " row " << i;
            }
        }
        std::int32_t s = 0;
        for (int c = 0; c < column_count; ++c) {
            if (std::string(columns[c]).starts_with("SPECTRAL_NM")) {
                ASSERT_LT(s, spectra.samples());
                const double theirs = cmsIT8GetDataRowColDbl(it8.get(), i, c);
                EXPECT_NEAR(spectra.row_data(i)[s], theirs, 1e-6) << columns[c] << " row " << i;
                ++s;
            }
        }
        EXPECT_EQ(s, spectra.samples());
    }
}

TEST(Meas_cgats_other_writers, NumbersPrintedWithSignedExponents)
{
    // printf's "%e" gives every exponent a sign; "%E" the same in capitals.
    const double lab[][3] = {{95.25, 0.5, -2.125}, {55.0, -37.5, -50.0}, {16.0, 0.0, 0.0625}};
    const double xyz[][3] = {{0.8264, 0.8571, 0.7123}, {0.1456, 0.2034, 0.5078}, {0.0188, 0.0196, 0.0161}};
    std::vector<std::string> rows;
    for (int i = 0; i < 3; ++i) {
        const char* format = i == 1 ? "%E" : "%e";
        std::string row = std::to_string(i + 1);
        for (const double value : lab[i]) {
            row += " " + printed(format, value);
        }
        for (const double value : xyz[i]) {
            row += " " + printed(format, value);
        }
        rows.push_back(row);
    }
    const std::string text = cgats({"SAMPLE_ID LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z"}, 7, rows);
    ASSERT_NE(text.find("9.525000e+01"), std::string::npos);
    Meas_file file;
    ASSERT_EQ(file.read_text(1, text.c_str(), nullptr, nullptr, 0), 1U);
    for (int i = 0; i < 3; ++i) {
        const Meas_value& v = *file.values->record_at(i);
        EXPECT_FLOAT_EQ(v.lab.x, static_cast<float>(lab[i][0])) << "row " << i;
        EXPECT_FLOAT_EQ(v.lab.z, static_cast<float>(lab[i][2])) << "row " << i;
        EXPECT_FLOAT_EQ(v.xyz.y, static_cast<float>(xyz[i][1])) << "row " << i;
    }
    expect_same_values(file, text);
}

TEST(Meas_cgats_other_writers, FormatOverSeveralLinesNumbersItsFieldsInOneSequence)
{
    // Lab follows the sample id across a line break of the format.
    const std::string split = cgats({"SAMPLE_ID LAB_L", "LAB_A LAB_B"}, 4, {"1 50 10 20", "2 60 -5 7.5"});
    Meas_file file;
    ASSERT_EQ(file.read_text(1, split.c_str(), nullptr, nullptr, 0), 1U);
    const Meas_value& first = *file.values->record_at(0);
    EXPECT_FLOAT_EQ(first.lab.x, 50.0F);
    EXPECT_FLOAT_EQ(first.lab.y, 10.0F);
    EXPECT_FLOAT_EQ(first.lab.z, 20.0F);
    expect_same_values(file, split);

    // A chart whose device channels, spot column and sample names lie on different format lines; a
    // line of its own for a single field, and a blank line between, change nothing.
    const std::string chart_text =
        "SPOT_ID 1 Orange\n" + cgats({"SAMPLE_ID SAMPLE_NAME", "", "CMYK_C CMYK_M", "CMYK_Y", "CMYK_K SPOT_1"}, 7,
                                     {"7 P1 10 20 30 40 0", "8 P2 0 0 0 0 60"});
    Meas_file chart_file;
    ASSERT_EQ(chart_file.read_text(0, chart_text.c_str(), nullptr, nullptr, 0), 1U);
    const Meas_chart& chart = *chart_file.chart;
    ASSERT_EQ(chart.patch_count(), 2);
    EXPECT_EQ(chart.patch_at(0)->id, 7);
    EXPECT_FLOAT_EQ(chart.patch_at(0)->values[0], 10.0F);
    EXPECT_FLOAT_EQ(chart.patch_at(0)->values[3], 40.0F);
    EXPECT_FLOAT_EQ(chart.patch_at(1)->spot_value, 60.0F);

    // Every new format numbers from 0 again.
    const std::string two_blocks =
        cgats({"SAMPLE_ID", "LAB_L LAB_A LAB_B"}, 4, {"1 90 1 2"}) + cgats({"LAB_L LAB_A", "LAB_B"}, 3, {"70 3 4"});
    Meas_file last;
    ASSERT_EQ(last.read_text(1, two_blocks.c_str(), nullptr, nullptr, 0), 1U);
    ASSERT_EQ(last.values->count(), 2);
    EXPECT_FLOAT_EQ(last.values->record_at(1)->lab.x, 70.0F);
    EXPECT_FLOAT_EQ(last.values->record_at(1)->lab.z, 4.0F);
}

// A 1 nm spectrum from 380 to 780 nm: 401 spectral fields beside the sample id, the format either on
// one line or ten fields to a line.
std::string one_nm_file(bool format_over_lines, double reflectance)
{
    std::vector<std::string> format{"SAMPLE_ID"};
    std::string fields;
    for (std::int32_t nm = 380; nm <= 780; ++nm) {
        if (format_over_lines && (nm - 380) % 10 == 0 && !fields.empty()) {
            format.push_back(fields);
            fields.clear();
        }
        fields += (fields.empty() ? "" : " ") + ("SPECTRAL_NM" + std::to_string(nm));
    }
    if (format_over_lines) {
        format.push_back(fields);
    } else {
        format[0] += " " + fields;
    }
    std::vector<std::string> rows;
    for (std::int32_t i = 0; i < 2; ++i) {
        std::string row = std::to_string(i + 1);
        for (std::int32_t s = 0; s < 401; ++s) {
            // A flat spectrum, but for a small ripple that shows every sample in its own column.
            row += " " + printed("%.6f", reflectance + 1e-4 * ((s + i) % 7));
        }
        rows.push_back(row);
    }
    return cgats(format, 1 + 401, rows);
}

TEST(Meas_cgats_other_writers, OneNanometreSpectraAreReadWhole)
{
    for (const bool over_lines : {false, true}) {
        const std::string text = one_nm_file(over_lines, 0.5);
        Meas_file file;
        ASSERT_EQ(file.read_text(1, text.c_str(), nullptr, nullptr, 0), 1U) << over_lines;
        const Spectral_table& spectra = file.spectra;
        ASSERT_EQ(spectra.samples(), 401) << over_lines;
        EXPECT_FLOAT_EQ(spectra.wavelength(0), 380.0F);
        EXPECT_FLOAT_EQ(spectra.wavelength(400), 780.0F);
        expect_same_values(file, text);
        // Lab comes from the spectra. The whole spectrum: a (nearly) flat half reflectance is a neutral grey of L* 76.07 (116 *
        // 0.5^(1/3) - 16); the spectrum cut at 576 nm would lose the long-wave end and tint it.
        const Meas_value& v = *file.values->record_at(0);
        EXPECT_NEAR(v.lab.x, 76.07, 0.1) << over_lines;
        EXPECT_NEAR(v.lab.y, 0.0, 0.2) << over_lines;
        EXPECT_NEAR(v.lab.z, 0.0, 0.2) << over_lines;
    }
}

TEST(Meas_cgats_other_writers, LinesLongerThanTheScannerKeepsAreRefused)
{
    constexpr std::int32_t max = Meas_text_scanner::max_tokens;
    // Formats a chart can be read by too, so that chart mode reaches the long line.
    const std::string device_lab = "CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B";
    const std::string device_lab_row = "0 0 0 0 50 0 0";
    std::string wide_format;
    std::string wide_row;
    for (std::int32_t c = 0; c <= max; ++c) {
        wide_format += (c > 0 ? " F" : "F") + std::to_string(c);
        wide_row += (c > 0 ? " " : "") + std::to_string(c % 100);
    }
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a data line of more fields than a line keeps", cgats({device_lab}, 7, {device_lab_row, wide_row})},
        {"a format line of more fields than a line keeps",
         cgats({device_lab + " " + wide_format}, max + 8, {device_lab_row})},
        // Each line fits, but together they name more columns than a data line can hold.
        {"a format over several lines of more fields than a line keeps",
         cgats({device_lab, wide_format.substr(0, wide_format.size() / 2), wide_format.substr(wide_format.size() / 2)},
               max + 8, {device_lab_row})},
    };
    for (const Case& c : cases) {
        for (const int measurement_mode : {1, 0}) {
            Meas_file file;
            EXPECT_EQ(file.read_text(measurement_mode, c.text.c_str(), nullptr, nullptr, 0), zazo_err_meas_file_format)
                << c.what << ", measurement mode " << measurement_mode;
        }
    }

    // A format and data line of exactly as many fields as a line keeps read.
    std::string full_format = device_lab;
    std::string full_row = "0 0 0 0 50 1 2";
    for (std::int32_t c = 7; c < max; ++c) {
        full_format += " F" + std::to_string(c);
        full_row += " 0";
    }
    for (const int measurement_mode : {1, 0}) {
        Meas_file full;
        ASSERT_EQ(full.read_text(measurement_mode, cgats({full_format}, max, {full_row}).c_str(), nullptr, nullptr, 0),
                  1U);
        EXPECT_EQ(full.chart->patch_count(), 1);
    }
}

}  // namespace
