// Thinning out a measured set: the tint weights that decide which of two close patches stays, the
// tie rule of equal weights, and removal in step across chart, value table and spectra.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"

namespace {

// A CMYK record of patches with the given cyan (other channels 0), record i measured at L* i and
// spectral row i holding i.
void cyan_patches(Meas_file& file, const std::vector<float>& cyans)
{
    Spectral_table table;
    ASSERT_EQ(table.init(1, 400.0F, 10.0F, 0), 1);
    for (std::size_t i = 0; i < cyans.size(); ++i) {
        table.set_value(static_cast<std::int32_t>(i), 0, static_cast<float>(i));
        const Float3 lab{static_cast<float>(i), 0, 0};
        ASSERT_EQ(file.add_patch(std::array<float, 4>{cyans[i], 0, 0, 0}, &lab, &table, static_cast<std::int32_t>(i),
                                 nullptr, -1, nullptr),
                  1U);
    }
}

std::vector<float> remaining_cyans(const Meas_file& file)
{
    std::vector<float> out;
    for (std::int32_t i = 0; i < file.chart->patch_count(); ++i) {
        out.push_back(file.chart->patch_at(i)->values[0]);
    }
    return out;
}

TEST(MeasTintWeight, HalvingPointsAndGrids)
{
    struct Case {
        float tint;
        float weight;
    };
    const Case cases[] = {
        {0.0F, 1.0F},
        {100.0F, 1.0F},
        {50.0F, 0.9F},
        {25.0F, 0.81F},
        {75.0F, 0.81F},
        {12.5F, 0.729F},
        {87.5F, 0.729F},
        {10.0F, 0.8F},
        {30.0F, 0.8F},
        {5.0F, 0.7F},
        {95.0F, 0.7F},
        {50.5F, 0.0F},
        {12.0F, 0.0F},
        {-5.0F, 0.0F},
        {105.0F, 0.0F},
        // 100 / 2^15 is the deepest halving point (0.9^15 is above 0.2), 100 / 2^16 is past it.
        {100.0F / 32768.0F, 0.20589113F},
        {100.0F / 65536.0F, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(meas_tint_weight(c.tint), c.weight, 1e-6F) << c.tint;
    }
    // Arguments that would never end the halving give 0.
    EXPECT_EQ(meas_halving_weight(50.0F, INFINITY, 0.0F, INFINITY), 0.0F);
    EXPECT_EQ(meas_halving_weight(NAN, 0.9F, 0.0F, 100.0F), 0.0F);
    EXPECT_EQ(meas_grid_weight(20.0F, 10.0F, 1.0F), 1.0F);
    EXPECT_EQ(meas_grid_weight(15.0F, 10.0F, 1.0F), 0.0F);
    EXPECT_EQ(meas_grid_weight(15.0F, 0.0F, 1.0F), 0.0F);    // no grid without a step
    EXPECT_EQ(meas_grid_weight(100.0F, 10.0F, 1.0F), 0.0F);  // the grid stops below 100
    EXPECT_FLOAT_EQ(meas_tint_weight_sum(4, std::array<float, 4>{50, 0, 0, 0}), 3.9F);
    EXPECT_FLOAT_EQ(meas_tint_weight_sum(4, std::array<float, 4>{50.5F, 0, 0, 0}), 3.0F);
    EXPECT_FLOAT_EQ(meas_tint_weight_sum(2, std::array<float, 4>{50, 25, 0, 0}), 1.71F);
}

TEST(MeasThinOut, TheLighterWeightGoes)
{
    struct Case {
        const char* name;
        std::vector<float> cyans;
        float distance;
        std::vector<float> kept;
    };
    const Case cases[] = {
        // Weights 3.9 and 3.0: the odd tint goes, wherever it stands.
        {"odd second", {50.0F, 50.5F}, 1.0F, {50.0F}},
        {"odd first", {50.5F, 50.0F}, 1.0F, {50.0F}},
        // Equal weights: the one whose next-nearest neighbour is closer goes.
        {"tie, second has the closer neighbour", {12.0F, 13.0F, 15.0F}, 1.5F, {12.0F, 15.0F}},
        {"tie, first has the closer neighbour", {12.0F, 13.0F, 10.0F}, 1.5F, {13.0F, 10.0F}},
        // Distances are compared strictly: 1 apart is not closer than 1.
        {"exactly the distance", {12.0F, 13.0F}, 1.0F, {12.0F, 13.0F}},
        // Removal goes on while pairs are close, but one patch always stays.
        {"a cluster", {40.0F, 40.1F, 40.2F, 40.3F}, 5.0F, {40.0F}},
        {"far apart", {0.0F, 50.0F, 100.0F}, 10.0F, {0.0F, 50.0F, 100.0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meas_file file;
        cyan_patches(file, c.cyans);
        file.thin_out(c.distance);
        EXPECT_EQ(remaining_cyans(file), c.kept);
        // Value records and spectral rows went with their patches.
        ASSERT_EQ(file.values->count(), static_cast<std::int32_t>(c.kept.size()));
        ASSERT_EQ(file.spectra.rows(), static_cast<std::int32_t>(c.kept.size()));
        for (std::int32_t i = 0; i < file.values->count(); ++i) {
            EXPECT_EQ(file.values->record_at(i)->lab.x, file.spectra.row_data(i)[0]);
        }
    }
}

TEST(MeasThinOut, RemovesSeveralFromTheHighestIndexDown)
{
    Meas_file file;
    cyan_patches(file, {10.0F, 10.2F, 30.0F, 30.3F, 70.0F, 70.1F});
    file.thin_out(1.0F);
    EXPECT_EQ(remaining_cyans(file), (std::vector<float>{10.0F, 30.0F, 70.0F}));
    EXPECT_EQ(file.values->record_at(2)->lab.x, 4.0F);
}

TEST(MeasThinOut, OnlyPatchesWithRecordsTakePart)
{
    // The value table holds fewer records than the chart has patches: the patches past them are
    // neither compared nor removed.
    Meas_file file;
    cyan_patches(file, {20.0F, 20.2F, 20.4F});
    file.values->set_count(2);
    file.thin_out(1.0F);
    EXPECT_EQ(remaining_cyans(file), (std::vector<float>{20.0F, 20.4F}));

    Meas_file no_values;
    cyan_patches(no_values, {20.0F, 20.2F});
    no_values.values.reset();
    no_values.thin_out(1.0F);
    EXPECT_EQ(no_values.chart->patch_count(), 2);
}

}  // namespace
