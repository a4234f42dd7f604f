// A measured set as a whole: finding patches by device values and Lab, averages, paper white and
// darkest patch, coverage, spectra brought to reflectance, blending and merging sets, and the check
// for every solid and overprint combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"

namespace {

using text_test::str_n;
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

// Duplicates merged as the pairwise search merges them: each patch in turn compared with every later
// one, each duplicate averaged in and removed at once. Slow, but plainly right: the reference the
// merging must equal on records whose value table and spectra run parallel to the chart.
void pairwise_merge(Meas_file& file)
{
    const Meas_chart& chart = *file.chart;
    const std::int32_t channels = chart.channel_count();
    const bool spectra = file.spectra.rows() > 0 && file.spectra.rows() == chart.patch_count();
    for (std::int32_t j = 0; j < chart.patch_count(); ++j) {
        std::int32_t duplicates = 0;
        std::int32_t k = j + 1;
        while (k < chart.patch_count()) {
            const auto& a = chart.patch_at(j)->values;
            const auto& b = chart.patch_at(k)->values;
            if (!std::equal(a.begin(), a.begin() + channels, b.begin())) {
                ++k;
                continue;
            }
            ++duplicates;
            const auto n = static_cast<float>(1 + duplicates);
            Float3& target = file.values->record_at(j)->lab;
            const Float3& other = file.values->record_at(k)->lab;
            target = {target.x + (other.x - target.x) / n, target.y + (other.y - target.y) / n,
                      target.z + (other.z - target.z) / n};
            if (spectra) {
                float* row = file.spectra.row_data(j);
                const float* other_row = file.spectra.row_data(k);
                for (std::int32_t s = 0; s < file.spectra.samples(); ++s) {
                    row[s] += (other_row[s] - row[s]) / n;
                }
            }
            ASSERT_EQ(file.remove_patches(k, 1), 1);
        }
    }
}

// How a random record's device values are drawn.
enum class Draw {
    few_levels,    // each value one of 0, 50, 100: most patches have duplicates
    signed_zeros,  // 0 and -0 (equal values) and 100
    not_a_number,  // few levels, with a value here and there that is not a number
    anywhere,      // 0 .. 100: hardly a duplicate
};

// A record of `patches` patches of `channels` device values, each with its own name, Lab, spectral
// row and density.
void random_record(Meas_file& file, unsigned seed, Draw draw, std::int32_t patches, std::int32_t channels)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 2);
    std::uniform_real_distribution<float> anywhere(0.0F, 100.0F);
    ASSERT_EQ(file.reserve(patches), 1);
    ASSERT_TRUE(file.chart->set_channel_count(channels));
    for (std::int32_t i = 0; i < patches; ++i) {
        std::vector<float> values;
        for (std::int32_t c = 0; c < channels; ++c) {
            const int l = level(random);
            switch (draw) {
            case Draw::few_levels:
                values.push_back(static_cast<float>(l) * 50.0F);
                break;
            case Draw::signed_zeros:
                values.push_back(l == 0 ? 0.0F : l == 1 ? -0.0F : 100.0F);
                break;
            case Draw::not_a_number:
                values.push_back(anywhere(random) < 3.0F ? NAN : static_cast<float>(l) * 50.0F);
                break;
            case Draw::anywhere:
                values.push_back(anywhere(random));
                break;
            }
        }
        const Float3 lab{anywhere(random), anywhere(random) - 50.0F, anywhere(random) - 50.0F};
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(file.add_patch(values, &lab, nullptr, 0, &text_test::N(name.c_str()), -1, nullptr), 1U);
        for (std::int32_t s = 0; s < file.spectra.samples(); ++s) {
            file.spectra.set_value(i, s, anywhere(random) / 100.0F);
        }
        file.density.push_back(static_cast<float>(i));
    }
}

// Float comparison that tells 0 from -0 and finds a value that is not a number equal to itself.
std::uint32_t bits(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

TEST(MeasSetAnalysis, MergeDuplicatesMergesAsThePairwiseSearchDoes)
{
    struct Case {
        const char* name;
        unsigned seed;
        Draw draw;
        std::int32_t patches;
        std::int32_t channels;
    };
    const Case cases[] = {
        {"four channels, many duplicates", 1, Draw::few_levels, 300, 4},
        {"one channel, three groups", 2, Draw::few_levels, 100, 1},
        {"six channels", 3, Draw::few_levels, 400, 6},
        {"zero and minus zero are equal", 4, Draw::signed_zeros, 200, 3},
        {"values that are not a number", 5, Draw::not_a_number, 300, 4},
        {"hardly a duplicate", 6, Draw::anywhere, 200, 4},
        {"one patch", 7, Draw::few_levels, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meas_file merged;
        Meas_file expected;
        random_record(merged, c.seed, c.draw, c.patches, c.channels);
        random_record(expected, c.seed, c.draw, c.patches, c.channels);
        merged.merge_duplicates();
        pairwise_merge(expected);

        const Meas_chart& a = *merged.chart;
        const Meas_chart& b = *expected.chart;
        ASSERT_EQ(a.patch_count(), b.patch_count());
        ASSERT_EQ(merged.values->count(), b.patch_count());
        ASSERT_EQ(merged.spectra.rows(), b.patch_count());
        for (std::int32_t i = 0; i < a.patch_count(); ++i) {
            EXPECT_EQ(str_n(a.patch_at(i)->name), str_n(b.patch_at(i)->name));
            EXPECT_EQ(a.patch_at(i)->id, b.patch_at(i)->id);
            for (std::int32_t ch = 0; ch < c.channels; ++ch) {
                const auto at = static_cast<std::size_t>(ch);
                EXPECT_EQ(bits(a.patch_at(i)->values[at]), bits(b.patch_at(i)->values[at]));
            }
            const Float3& lab = merged.values->record_at(i)->lab;
            const Float3& expected_lab = expected.values->record_at(i)->lab;
            EXPECT_EQ(bits(lab.x), bits(expected_lab.x)) << i;
            EXPECT_EQ(bits(lab.y), bits(expected_lab.y)) << i;
            EXPECT_EQ(bits(lab.z), bits(expected_lab.z)) << i;
            for (std::int32_t s = 0; s < merged.spectra.samples(); ++s) {
                EXPECT_EQ(bits(merged.spectra.value(i, s)), bits(expected.spectra.value(i, s))) << i << "," << s;
            }
        }
        EXPECT_EQ(merged.density, expected.density);
    }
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
