// Strips of measurements placed into a chart (in the order they were measured in), charts put into
// another chart's order, and the colorimetry of the values: from spectra, and rescaled to a white.
#include "color/measurement/meas_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "color/colorimetry/cie_convert.h"
#include "color/measurement/chart_labels.h"
#include "color/measurement/spectral_colorimetry.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::str_n;

// A record whose chart holds these CMYK patches and no values.
std::unique_ptr<Meas_file> chart_file(const std::vector<std::vector<float>>& patches, std::int32_t row_length)
{
    Meas_chart chart;
    chart.row_length = row_length;
    for (const auto& values : patches) {
        EXPECT_EQ(chart.append_patch(nullptr, nullptr, 0.0F, values), 1);
    }
    auto file = std::make_unique<Meas_file>();
    EXPECT_EQ(file->set_chart(chart, nullptr), 1);
    return file;
}

Float3 model_lab(const std::vector<float>& cmyk)
{
    Float3 lab;
    cie_cmyk_to_lab_model(cmyk[0], cmyk[1], cmyk[2], cmyk[3], &lab);
    return lab;
}

const std::vector<std::vector<float>> column_chart = {
    {0, 0, 0, 0}, {50, 50, 50, 50}, {100, 0, 0, 0}, {0, 50, 0, 0}, {0, 0, 0, 100}, {0, 0, 50, 0},
};

TEST(Meas_file_strip, ForwardAndReverseStripsAreStoredInMeasuringOrder)
{
    // The strip runs down the first column of rows of two: patches 0, 2, 4.
    const std::vector<Float3> forward_labs = {model_lab(column_chart[0]), model_lab(column_chart[2]),
                                              model_lab(column_chart[4])};
    const std::vector<Float3> reverse_labs = {forward_labs[2], forward_labs[1], forward_labs[0]};
    const std::vector<float> spectra = {1, 1, 2, 2, 3, 3};
    const std::vector<Meas_aux_record> aux = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    for (const bool reversed : {false, true}) {
        const auto file_owner = chart_file(column_chart, 2);
        Meas_file& file = *file_owner;
        Meas_strip strip;
        strip.count = 3;
        strip.labs = reversed ? reverse_labs : forward_labs;
        strip.spectra = spectra;
        strip.samples = 2;
        strip.first_nm = 400.0F;
        strip.step_nm = 100.0F;
        strip.aux = aux;
        bool forward = !reversed;
        ASSERT_EQ(file.store_strip(strip, &forward), 1);
        EXPECT_EQ(forward, !reversed);
        EXPECT_EQ(file.values->count(), 5);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(lab_equal(file.values->record_at(2 * i)->lab, forward_labs[static_cast<std::size_t>(i)]));
        }
        EXPECT_EQ(file.values->record_at(1)->lab.x, -1.0F);
        // Spectra and auxiliary values travel with their measurement.
        EXPECT_EQ(file.spectra.samples(), 2);
        EXPECT_EQ(file.spectra.value(4, 1), reversed ? 1.0F : 3.0F);
        EXPECT_EQ(file.aux_values[0][0], reversed ? 3.0F : 1.0F);
        EXPECT_EQ(file.aux_values.size(), 6U);
    }
}

TEST(Meas_file_strip, EqualSumsKeepTheForwardOrder)
{
    // Patches 0 and 2 are alike, so reading the strip backwards fits exactly as well.
    const auto file_owner = chart_file({{0, 0, 0, 0}, {0, 0, 0, 100}, {0, 0, 0, 0}}, 1);
    Meas_file& file = *file_owner;
    const std::vector<Float3> labs = {{90, 0, 0}, {40, 0, 0}, {95, 0, 0}};
    Meas_strip strip;
    strip.count = 3;
    strip.labs = labs;
    bool forward = false;
    ASSERT_EQ(file.store_strip(strip, &forward), 1);
    EXPECT_TRUE(forward);
    EXPECT_EQ(file.values->record_at(0)->lab.x, 90.0F);
}

TEST(Meas_file_strip, WithoutLabValuesNothingIsStored)
{
    const auto file_owner = chart_file(column_chart, 2);
    Meas_file& file = *file_owner;
    Meas_strip strip;
    strip.count = 3;
    bool forward = false;
    ASSERT_EQ(file.store_strip(strip, &forward), 1);
    EXPECT_TRUE(forward);
    EXPECT_EQ(file.values->count(), 0);

    Meas_file no_chart;
    EXPECT_EQ(no_chart.store_strip(strip, &forward), 0);
    const std::vector<Float3> too_few = {{50, 0, 0}};
    strip.labs = too_few;
    EXPECT_EQ(file.store_strip(strip, &forward), 0);
}

TEST(Meas_file_strip, OnlyPatchesOfTheChartAreStoredAndEachCountsOnce)
{
    // Reverse strip whose first index lies before the chart: only the measurements that land on a
    // patch are kept.
    const auto file_owner = chart_file({{0, 0, 0, 0}, {100, 0, 0, 0}}, 2);
    Meas_file& file = *file_owner;
    ASSERT_TRUE(file.chart->set_channel_count(5));  // not CMYK: no direction test
    const std::vector<Float3> labs = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    const std::vector<Meas_aux_record> aux = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    Meas_strip strip;
    strip.count = 3;
    strip.labs = labs;
    strip.aux = aux;
    strip.reverse = true;
    strip.total = 1;
    ASSERT_EQ(file.store_strip(strip, nullptr), 1);
    EXPECT_EQ(file.values->record_at(0)->lab.x, 30.0F);
    EXPECT_EQ(file.values->count(), 1);
    EXPECT_EQ(file.aux_values[0][0], 3.0F);

    // A row length of 0 puts every measurement on the start patch: it is stored, and counted, once.
    const auto same_owner = chart_file({{0, 0, 0, 0}, {100, 0, 0, 0}}, 0);
    Meas_file& same = *same_owner;
    strip = Meas_strip{};
    strip.count = 3;
    strip.labs = labs;
    strip.start = 1;
    ASSERT_EQ(same.store_strip(strip, nullptr), 1);
    EXPECT_EQ(same.values->count(), 2);
    EXPECT_EQ(same.values->record_at(1)->lab.x, 30.0F);

    // One apart: the start is scaled.
    const auto apart_owner = chart_file(column_chart, 2);
    Meas_file& apart = *apart_owner;
    strip = Meas_strip{};
    strip.count = 2;
    strip.labs = labs;
    strip.one_apart = true;
    strip.start = 2;
    strip.scale = 2;
    ASSERT_EQ(apart.store_strip(strip, nullptr), 1);
    EXPECT_EQ(apart.values->count(), 6);
    EXPECT_EQ(apart.values->record_at(4)->lab.x + apart.values->record_at(5)->lab.x, 30.0F);
}

TEST(Meas_file_strip, ReorderingFollowsTheOtherChartOrChangesNothing)
{
    const auto file_owner = chart_file({{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}, 0);
    Meas_file& file = *file_owner;
    ASSERT_EQ(file.rebuild_value_table(), 1);
    file.values->set_count(3);
    for (std::int32_t i = 0; i < 3; ++i) {
        file.values->record_at(i)->lab = {static_cast<float>(10 * i), 0, 0};
        file.spectra.set_value(i, 0, static_cast<float>(i));
    }
    file.density = {0, 1, 2};

    Meas_chart other;
    other.row_length = 3;
    for (const std::vector<float>& values :
         std::vector<std::vector<float>>{{0, 100, 0, 0}, {0, 0, 0, 0}, {100, 0, 0, 0}}) {
        ASSERT_EQ(other.append_patch(nullptr, nullptr, 0.0F, values), 1);
    }
    ASSERT_EQ(file.reorder_like(other), 1);
    EXPECT_TRUE(file.chart->equals(other));
    EXPECT_EQ(file.values->record_at(0)->lab.x, 20.0F);
    EXPECT_EQ(file.values->record_at(1)->lab.x, 0.0F);
    EXPECT_EQ(str_n(file.values->record_at(0)->name), "A3");
    EXPECT_EQ(file.values->row_length, 0);
    EXPECT_EQ(file.spectra.value(0, 0), 2.0F);
    EXPECT_EQ(file.density, (std::vector<float>{2, 0, 1}));

    // A patch that appears nowhere: 0 and nothing changes.
    other.patch_at(2)->values[3] = 5.0F;
    EXPECT_EQ(file.reorder_like(other), 0);
    EXPECT_EQ(file.values->record_at(0)->lab.x, 20.0F);
    EXPECT_EQ(file.chart->patch_at(2)->values[3], 0.0F);
    other.remove_patches(2, 1);
    EXPECT_EQ(file.reorder_like(other), 0);
}

TEST(Meas_file_colorimetry, XyzIsRescaledSoThatPaperMeetsTheTargetWhite)
{
    const auto file_owner = chart_file({{50, 0, 0, 0}, {0, 0, 0, 0}, {100, 100, 100, 100}}, 0);
    Meas_file& file = *file_owner;
    ASSERT_EQ(file.rebuild_value_table(), 1);
    file.values->set_count(3);
    file.values->record_at(0)->xyz = {40, 45, 50};
    file.values->record_at(1)->xyz = {80, 85, 70};
    file.values->record_at(2)->xyz = {4, 5, 6};
    const Float3 target{96.42F, 100.0F, 82.49F};
    ASSERT_EQ(meas_scale_xyz_to_white(file.chart.get(), file.values.get(), 5, target), 1);
    EXPECT_FLOAT_EQ(file.values->record_at(1)->xyz.x, 96.42F);
    EXPECT_FLOAT_EQ(file.values->record_at(1)->xyz.z, 82.49F);
    EXPECT_FLOAT_EQ(file.values->record_at(2)->xyz.y, 5.0F);
    // 40 lies halfway between the black's 4 and the white's 80 in X: halfway to the target.
    EXPECT_NEAR(file.values->record_at(0)->xyz.x, 4.0F + (96.42F - 4.0F) * 36.0F / 76.0F, 1e-3F);
    Float3 lab;
    cie_xyz_to_lab(file.values->record_at(1)->xyz, &lab, target);
    EXPECT_NEAR(file.values->record_at(1)->lab.x, 100.0F, 1e-3F);
    EXPECT_NEAR(file.values->record_at(1)->lab.y, lab.y, 1e-4F);
}

TEST(Meas_file_colorimetry, WithoutPaperOrBlackTheExtremesServeAndFlatComponentsStay)
{
    // No chart: the brightest record is the white and the darkest the black.
    Meas_value_table table;
    ASSERT_EQ(table.reserve(3), 1);
    table.set_count(3);
    table.record_at(0)->xyz = {50, 50, 50};
    table.record_at(1)->xyz = {90, 95, 80};
    table.record_at(2)->xyz = {10, 5, 5};
    ASSERT_EQ(meas_scale_xyz_to_white(nullptr, &table, 5, {100, 100, 100}), 1);
    EXPECT_FLOAT_EQ(table.record_at(1)->xyz.y, 100.0F);
    EXPECT_FLOAT_EQ(table.record_at(2)->xyz.y, 5.0F);

    // No record lies above or below all others in every component: white and black are one record,
    // nothing can be scaled, and nothing is (no division by their zero spread).
    table.record_at(0)->xyz = {50, 20, 50};
    table.record_at(1)->xyz = {90, 20, 80};
    table.record_at(2)->xyz = {10, 20, 5};
    ASSERT_EQ(meas_scale_xyz_to_white(nullptr, &table, 5, {100, 100, 100}), 1);
    EXPECT_EQ(table.record_at(1)->xyz.x, 90.0F);
    EXPECT_EQ(table.record_at(2)->xyz.z, 5.0F);
    EXPECT_TRUE(std::isfinite(table.record_at(0)->lab.x));

    // More records than patches: the search for paper and black stops at the patches.
    const auto file_owner = chart_file({{50, 0, 0, 0}}, 0);
    Meas_file& file = *file_owner;
    ASSERT_EQ(file.rebuild_value_table(), 1);
    ASSERT_EQ(file.values->reserve(2), 1);
    file.values->set_count(2);
    file.values->record_at(0)->xyz = {40, 40, 40};
    file.values->record_at(1)->xyz = {80, 80, 80};
    ASSERT_EQ(meas_scale_xyz_to_white(file.chart.get(), file.values.get(), 5, {90, 90, 90}), 1);
    EXPECT_FLOAT_EQ(file.values->record_at(1)->xyz.x, 90.0F);
    EXPECT_FLOAT_EQ(file.values->record_at(0)->xyz.x, 40.0F);

    Meas_value_table empty;
    EXPECT_EQ(meas_scale_xyz_to_white(nullptr, &empty, 5, {100, 100, 100}), 1);
}

TEST(Meas_file_colorimetry, SpectraGiveTheRecordsTheirColour)
{
    const auto file_owner = chart_file({{0, 0, 0, 0}, {100, 0, 0, 0}}, 0);
    Meas_file& file = *file_owner;
    EXPECT_EQ(file.compute_colorimetry(0, 0), 0);  // no value table
    ASSERT_EQ(file.rebuild_value_table(), 1);
    file.values->set_count(2);
    for (std::int32_t s = 0; s < Meas_file::default_samples; ++s) {
        file.spectra.set_value(0, s, 1.0F);
        file.spectra.set_value(1, s, s < 12 ? 0.8F : 0.1F);
    }
    ASSERT_EQ(file.compute_colorimetry(0, 0), 1);
    Float3 white;
    ASSERT_EQ(spec_white_point(5, 2, &white), 1);
    EXPECT_NEAR(file.values->record_at(0)->xyz.x, white.x, 0.05F);
    EXPECT_NEAR(file.values->record_at(0)->lab.x, 100.0F, 0.05F);
    EXPECT_LT(file.values->record_at(1)->lab.z, -20.0F);  // reflects the short wavelengths: blue

    // Another illuminant for this computation only.
    ASSERT_EQ(file.compute_colorimetry(7, 0), 1);
    ASSERT_EQ(spec_white_point(7, 2, &white), 1);
    EXPECT_NEAR(file.values->record_at(0)->xyz.z, white.z, 0.1F);
    EXPECT_EQ(file.illuminant, 5);
}

}  // namespace
