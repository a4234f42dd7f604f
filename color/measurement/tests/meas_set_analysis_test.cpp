// A measured set as a whole: finding patches by device values and Lab, averages, paper white and
// darkest patch, coverage, spectra brought to reflectance, blending and merging sets, and the check
// for every solid and overprint combination.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"

namespace {

using text_test::str_w;

struct Patch {
    std::array<float, 4> cmyk;
    Float3 lab;
};

// A CMYK record holding the patches, record i measured as given.
void add_measured_patches(Meas_file& file, std::initializer_list<Patch> patches)
{
    for (const Patch& p : patches) {
        ASSERT_EQ(file.add_patch(p.cmyk, &p.lab, nullptr, 0, nullptr, -1, nullptr), 1U);
    }
}

// A spectral table of one row per entry, `samples` values each from 400 nm in 10 nm steps.
Spectral_table rows_of(const std::vector<std::vector<float>>& rows)
{
    Spectral_table table;
    EXPECT_EQ(table.init(static_cast<std::int32_t>(rows[0].size()), 400.0F, 10.0F, 0), 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t s = 0; s < rows[r].size(); ++s) {
            table.set_value(static_cast<std::int32_t>(r), static_cast<std::int32_t>(s), rows[r][s]);
        }
    }
    return table;
}

// A CMYK record whose patch i carries spectral row i (and L* i).
void fill_spectral(Meas_file& file, const std::vector<std::vector<float>>& rows)
{
    const Spectral_table table = rows_of(rows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::array<float, 4> cmyk{static_cast<float>(r), 0, 0, 0};
        const Float3 lab{static_cast<float>(r), 0, 0};
        ASSERT_EQ(file.add_patch(cmyk, &lab, &table, static_cast<std::int32_t>(r), nullptr, -1, nullptr), 1U);
    }
}

TEST(MeasSetAnalysis, FindPatchAndLabWithinTolerance)
{
    Meas_file file;
    add_measured_patches(
        file, {{{0, 0, 0, 0}, {95, 0, 0}}, {{0.004F, 0, 0, 0}, {50, 1, 2}}, {{100, 0, 0, 0}, {55, -37, -50}}});
    struct Case {
        float cyan;
        std::int32_t from;
        std::int32_t found;
    };
    const Case cases[] = {{0.003F, 0, 0}, {0.003F, 1, 1}, {0.0095F, 0, -1}, {100.004F, 0, 2}, {0.003F, 3, -1}};
    for (const Case& c : cases) {
        const std::array<float, 4> values{c.cyan, 0, 0, 0};
        EXPECT_EQ(file.find_patch(values, c.from), c.found) << c.cyan << " from " << c.from;
    }
    // Fewer values than the chart has channels match nothing.
    EXPECT_EQ(file.find_patch(std::array<float, 3>{0, 0, 0}, 0), -1);

    EXPECT_EQ(file.find_lab({50.004F, 1.0F, 1.996F}), 1);
    EXPECT_EQ(file.find_lab({50.0F, 1.0F, 2.006F}), -1);
    EXPECT_EQ(Meas_file().find_lab({0, 0, 0}), -1);
}

TEST(MeasSetAnalysis, AverageLabOfExactDeviceValues)
{
    Meas_file file;
    add_measured_patches(
        file, {{{0, 0, 0, 100}, {20, 1, 0}}, {{0, 0, 0, 99.999F}, {90, 0, 0}}, {{0, 0, 0, 100}, {22, 3, -2}}});
    Float3 lab{-7, -7, -7};
    ASSERT_EQ(file.average_lab_of(std::array<float, 4>{0, 0, 0, 100}, &lab), 1U);
    EXPECT_FLOAT_EQ(lab.x, 21.0F);
    EXPECT_FLOAT_EQ(lab.y, 2.0F);
    EXPECT_FLOAT_EQ(lab.z, -1.0F);
    // The record order Y, M, C, K: yellow 0, magenta 0, cyan 0, black 99.999.
    ASSERT_EQ(file.average_lab_of_cmyk({0, 0, 0, 99.999F}, &lab), 1U);
    EXPECT_FLOAT_EQ(lab.x, 90.0F);

    Float3 untouched{-7, -7, -7};
    EXPECT_EQ(file.average_lab_of(std::array<float, 4>{0, 0, 100, 0}, &untouched), prlm_tc_not_suitable);
    EXPECT_EQ(untouched.x, -7.0F);
    EXPECT_EQ(Meas_file().average_lab_of(std::array<float, 4>{}, &untouched), prlm_tc_not_suitable);
    EXPECT_EQ(untouched.x, -7.0F);
}

TEST(MeasSetAnalysis, PaperAndDarkest)
{
    Meas_file file;
    // Two records at L* 95.2: the first is the paper, and every record whose patch lies within 0.1 of
    // its patch (not the second 95.2, which is another patch) joins the mean.
    add_measured_patches(file, {{{0, 0, 0, 0}, {95.2F, 0, -2}},
                                {{0, 0, 0, 0.05F}, {94.0F, 1, -1}},
                                {{0, 0, 5, 0}, {95.2F, 8, 8}},
                                {{100, 100, 100, 100}, {3, 0, 0}},
                                {{100, 100, 100, 99.95F}, {5, 1, 1}},
                                {{0, 0, 0, 0.2F}, {90, 0, 0}}});
    Float3 paper{};
    Float3 dark{};
    file.paper_and_darkest(&paper, &dark);
    EXPECT_FLOAT_EQ(paper.x, 94.6F);
    EXPECT_FLOAT_EQ(paper.y, 0.5F);
    EXPECT_FLOAT_EQ(paper.z, -1.5F);
    EXPECT_FLOAT_EQ(dark.x, 4.0F);
    EXPECT_FLOAT_EQ(dark.y, 0.5F);
    file.paper_and_darkest(nullptr, &dark);  // either output may be left out

    // A value table longer than the chart: the records without a patch take no part (and are not
    // read through a patch that is not there).
    ASSERT_EQ(file.values->reserve(8), 1);
    file.values->set_count(8);
    file.values->record_at(7)->lab = {99.0F, 0, 0};
    file.paper_and_darkest(&paper, nullptr);
    EXPECT_FLOAT_EQ(paper.x, 94.6F);

    Meas_file empty;
    paper = {1, 1, 1};
    empty.paper_and_darkest(&paper, nullptr);
    EXPECT_EQ(paper.x, 0.0F);
}

TEST(MeasSetAnalysis, MaxCoverage)
{
    Meas_file file;
    EXPECT_EQ(file.max_coverage(), 0.0F);
    add_measured_patches(file, {{{10, 20, 30, 40}, {}}, {{100, 90, 90, 100}, {}}, {{0, 0, 0, 0}, {}}});
    EXPECT_FLOAT_EQ(file.max_coverage(), 380.0F);
}

TEST(MeasSetAnalysis, NormalizeSpectraScalesClearsAndReports)
{
    struct Case {
        const char* name;
        float peak;
        float negative;
        float divisor;
        Cond_value status;
        int reports;
    };
    const Case cases[] = {
        {"fractions stay", 0.9F, 0.0F, 1.0F, 1U, 0},
        {"percent", 85.0F, 0.0F, 100.0F, 1U, 0},
        {"percent up to 200", 200.0F, 0.0F, 100.0F, 1U, 0},
        {"guessed power of ten", 5000.0F, 0.0F, 10000.0F, prlm_spectral_guess_range, 0},
        {"guessed from 1000", 300.0F, 0.0F, 1000.0F, prlm_spectral_guess_range, 0},
        {"noise cleared silently", 0.9F, -0.003F, 1.0F, 1U, 1},
        {"negative reading", 0.9F, -0.01F, 1.0F, prlm_spectral_negative, 1},
    };
    static int reports = 0;
    static float reported = 0.0F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meas_file file;
        fill_spectral(file, {{c.peak, c.peak / 2, c.negative}, {c.peak / 4, c.peak / 4, c.peak / 4}});
        reports = 0;
        const Cond_value status = file.normalize_spectra(
            [](Cond_value code, const String_desc*, std::int32_t row, float wavelength, float value) {
                EXPECT_EQ(code, prlm_spectral_negative);
                EXPECT_EQ(row, 0);
                EXPECT_FLOAT_EQ(wavelength, 420.0F);
                reported = value;
                ++reports;
            });
        EXPECT_EQ(status, c.status);
        EXPECT_FLOAT_EQ(file.spectra.row_data(0)[0], c.peak / c.divisor);
        EXPECT_FLOAT_EQ(file.spectra.row_data(1)[2], c.peak / 4 / c.divisor);
        EXPECT_EQ(file.spectra.row_data(0)[2], 0.0F);
        EXPECT_EQ(reports, c.reports);
        if (c.reports > 0) {
            EXPECT_FLOAT_EQ(reported, c.negative);
        }
        // The Lab now comes from the spectra.
        EXPECT_NE(file.values->record_at(1)->lab.x, 1.0F);
    }
    Meas_file none;
    EXPECT_EQ(none.normalize_spectra(nullptr), prlm_spectral_not_found);
}

TEST(MeasSetAnalysis, BlendSpectraWeightsBySetCount)
{
    Meas_file a;
    Meas_file b;
    fill_spectral(a, {{0.2F, 0.4F}, {0.6F, 0.6F}});
    fill_spectral(b, {{0.8F, 0.4F}, {0.0F, 0.3F}});
    a.set_count = 2;
    ASSERT_EQ(a.blend_spectra(b), 1);
    EXPECT_EQ(a.set_count, 3);
    EXPECT_FLOAT_EQ(a.spectra.row_data(0)[0], 0.4F);
    EXPECT_FLOAT_EQ(a.spectra.row_data(1)[1], 0.5F);

    Meas_file without;
    EXPECT_EQ(a.blend_spectra(without), 0);
    Meas_file one_row;
    fill_spectral(one_row, {{1, 1}});
    EXPECT_EQ(a.blend_spectra(one_row), 0);
    EXPECT_EQ(a.set_count, 3);
}

TEST(MeasSetAnalysis, MergeDuplicatesAveragesAndRemoves)
{
    Meas_file file;
    const Spectral_table table = rows_of({{0.1F}, {0.5F}, {0.4F}, {0.7F}, {0.9F}});
    const std::array<float, 4> twice{50, 0, 0, 0};
    const std::array<float, 4> other{0, 50, 0, 0};
    const std::array<std::array<float, 4>, 5> devices{twice, other, twice, twice, other};
    const Float3 labs[] = {{60, 0, 3}, {70, 0, 0}, {63, 3, 0}, {66, -3, 0}, {72, 2, 2}};
    for (std::int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(file.add_patch(devices[static_cast<std::size_t>(i)], &labs[i], &table, i, nullptr, -1, nullptr), 1U);
    }
    file.merge_duplicates();
    ASSERT_EQ(file.chart->patch_count(), 2);
    ASSERT_EQ(file.values->count(), 2);
    ASSERT_EQ(file.spectra.rows(), 2);
    // Three equal patches become one with the mean of the three.
    EXPECT_FLOAT_EQ(file.values->record_at(0)->lab.x, 63.0F);
    EXPECT_FLOAT_EQ(file.values->record_at(0)->lab.z, 1.0F);
    EXPECT_NEAR(file.spectra.row_data(0)[0], 0.4F, 1e-6F);
    EXPECT_FLOAT_EQ(file.values->record_at(1)->lab.x, 71.0F);
    EXPECT_FLOAT_EQ(file.spectra.row_data(1)[0], 0.7F);

    // A value table out of step with the chart is emptied and nothing is averaged.
    Meas_file mismatched;
    add_measured_patches(mismatched, {{twice, {60, 0, 0}}, {twice, {70, 0, 0}}});
    mismatched.values->set_count(1);
    mismatched.merge_duplicates();
    EXPECT_EQ(mismatched.chart->patch_count(), 1);
    EXPECT_EQ(mismatched.values->count(), 0);
    EXPECT_EQ(mismatched.spectra.rows(), 0);
    EXPECT_EQ(mismatched.spectra.samples(), Meas_file::default_samples);
}

TEST(MeasSetAnalysis, CombinationsOfSolids)
{
    const Scoped_message_texts texts{{prlm_prof_mis_patch, u"missing !AS"}};
    // All 16 combinations of 0 and 100, then one without solid black.
    Meas_file file;
    for (int number = 0; number < 16; ++number) {
        const std::array<float, 4> cmyk{(number & 4) != 0 ? 100.0F : 0.0F, (number & 2) != 0 ? 100.0F : 0.0F,
                                        (number & 1) != 0 ? 100.0F : 0.0F, (number & 8) != 0 ? 100.0F : 0.0F};
        ASSERT_EQ(file.add_patch(cmyk, nullptr, nullptr, 0, nullptr, -1, nullptr), 1U);
    }
    Desc_array missing;
    EXPECT_EQ(file.check_combinations(&missing), 1U);
    EXPECT_EQ(missing.size(), 0);

    // Solid black alone is number 8 (K is the fourth letter); 99.96 still counts as solid, a patch
    // with 50 anywhere is no combination at all.
    file.chart->patch_at(8)->values = {0, 0, 0, 50};
    file.chart->patch_at(15)->values = {100, 99.96F, 100, 100};
    EXPECT_EQ(file.check_combinations(&missing), prlm_tc_not_suitable);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(str_w(missing[0]), u"missing Y0M0C0K100");
    EXPECT_EQ(file.check_combinations(nullptr), prlm_tc_not_suitable);

    struct Case {
        std::int32_t channels;
        std::vector<float> values;
        Cond_value status;
        std::vector<std::u16string> texts;
    };
    const Case cases[] = {
        {3,
         {0, 0, 0, 255, 255, 255},
         prlm_tc_not_suitable,
         {u"missing R100G0B0", u"missing R0G100B0", u"missing R100G100B0", u"missing R0G0B100", u"missing R100G0B100",
          u"missing R0G100B100"}},
        {5, {0, 0, 0, 0, 0}, prlm_nclr_mismatch, {}},
        {6, std::vector<float>(6, 0.04F), prlm_tc_not_suitable, {}},
    };
    for (const Case& c : cases) {
        Desc_array out;
        const auto count = static_cast<std::int32_t>(c.values.size()) / c.channels;
        // The caller's values are taken in the caller's order: 255 is above 99.95.
        EXPECT_EQ(meas_check_combinations(c.values, count, c.channels, &out), c.status) << c.channels;
        if (c.channels == 6) {
            EXPECT_EQ(out.size(), 63);
            EXPECT_EQ(str_w(out[62]), u"missing C100M100Y100K100O100G100");
        } else {
            ASSERT_EQ(out.size(), static_cast<std::int32_t>(c.texts.size()));
            for (std::int32_t i = 0; i < out.size(); ++i) {
                EXPECT_EQ(str_w(out[i]), c.texts[static_cast<std::size_t>(i)]);
            }
        }
    }
    Meas_file five;
    ASSERT_TRUE(five.reserve(0) == 1 && five.chart->set_channel_count(5));
    EXPECT_EQ(five.check_combinations(nullptr), prlm_nclr_mismatch);
}

}  // namespace
