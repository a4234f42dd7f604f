// Thinning out a measured set: the tint weights that decide which of two close patches stays, the
// tie rule of equal weights, removal in step across chart, value table and spectra, and the removals
// on seeded random sets against the plain full-matrix search they must equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "color/measurement/meas_thinning_internal.h"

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

// The removals as the full-matrix search makes them: every pair's squared distance in a matrix, the
// whole upper triangle rescanned for the closest pair after each removal, a removed patch's row and
// column set to 1e32. Slow, but plainly right: the reference the removals must equal.
std::vector<std::int32_t> matrix_removals(const std::vector<float>& values, std::int32_t channels,
                                          const std::vector<float>& weights, float distance)
{
    constexpr float removed_distance = 1e32F;
    const auto m = static_cast<std::int32_t>(weights.size());
    std::vector<std::int32_t> removed;
    if (m < 2) {
        return removed;
    }
    std::vector<float> matrix(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
    auto at = [&](std::int32_t i, std::int32_t j) -> float& {
        return matrix[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)];
    };
    for (std::int32_t i = 0; i < m; ++i) {
        for (std::int32_t j = 0; j < m; ++j) {
            float sum = 0.0F;
            if (j > i) {
                for (std::int32_t c = 0; c < channels; ++c) {
                    const float d = values[static_cast<std::size_t>(i * channels + c)] -
                                    values[static_cast<std::size_t>(j * channels + c)];
                    sum += d * d;
                }
            }
            at(i, j) = sum;
        }
    }
    float smallest = removed_distance;
    std::int32_t first = -1;
    std::int32_t second = -1;
    auto find_smallest = [&] {
        smallest = removed_distance;
        first = second = -1;
        for (std::int32_t i = 0; i < m; ++i) {
            for (std::int32_t j = i + 1; j < m; ++j) {
                if (at(i, j) < smallest) {
                    smallest = at(i, j);
                    first = i;
                    second = j;
                }
            }
        }
    };
    auto next_nearest = [&](std::int32_t p) {
        float best = removed_distance;
        for (std::int32_t q = 0; q < m; ++q) {
            const float d = q == p ? removed_distance : q < p ? at(q, p) : at(p, q);
            if (d > smallest && d < best) {
                best = d;
            }
        }
        return best;
    };
    auto remove = [&](std::int32_t p) {
        removed.push_back(p);
        for (std::int32_t q = 0; q < m; ++q) {
            at(p, q) = removed_distance;
            at(q, p) = removed_distance;
        }
    };
    const float limit = distance * distance;
    find_smallest();
    while (first >= 0 && smallest < limit) {
        const std::int32_t i = first;
        const std::int32_t j = second;
        const float weight_i = weights[static_cast<std::size_t>(i)];
        const float weight_j = weights[static_cast<std::size_t>(j)];
        if (weight_j > weight_i) {
            remove(i);
        } else if (weight_i > weight_j) {
            remove(j);
        } else {
            remove(next_nearest(j) < next_nearest(i) ? j : i);
        }
        if (static_cast<std::int32_t>(removed.size()) + 1 >= m) {
            break;
        }
        find_smallest();
    }
    return removed;
}

// How a random set's values are drawn.
enum class Spread {
    uniform,       // anywhere in 0 .. 100: hardly a tie
    grid,          // on the 10 % grid: many equal distances and equal weights
    halving,       // halving points and odd tints mixed: weights of every kind
    near_twins,    // grid points each followed by a twin 0.3 off in one channel
    exact_twins,   // grid points each followed, somewhere later, by an exact copy
    not_a_number,  // the grid with a value here and there that is not a number
    far_apart,     // the grid with some patches so far out that their distances never count
};

std::vector<float> random_values(std::mt19937& random, Spread spread, std::int32_t patches, std::int32_t channels)
{
    std::uniform_int_distribution<int> step(0, 10);
    std::uniform_real_distribution<float> anywhere(0.0F, 100.0F);
    std::uniform_int_distribution<int> coin(0, 9);
    const float halving_points[] = {0.0F, 12.5F, 25.0F, 37.5F, 50.0F, 62.5F, 75.0F, 100.0F, 13.0F, 51.0F};
    std::vector<float> values;
    auto grid_point = [&] {
        for (std::int32_t c = 0; c < channels; ++c) {
            values.push_back(static_cast<float>(step(random)) * 10.0F);
        }
    };
    while (static_cast<std::int32_t>(values.size()) < patches * channels) {
        const std::size_t start = values.size();
        switch (spread) {
        case Spread::uniform:
            for (std::int32_t c = 0; c < channels; ++c) {
                values.push_back(anywhere(random));
            }
            break;
        case Spread::grid:
            grid_point();
            break;
        case Spread::halving:
            for (std::int32_t c = 0; c < channels; ++c) {
                values.push_back(halving_points[coin(random)]);
            }
            break;
        case Spread::near_twins:
        case Spread::exact_twins:
            grid_point();
            if (static_cast<std::int32_t>(values.size()) < patches * channels) {
                const std::vector<float> point(values.begin() + static_cast<std::ptrdiff_t>(start), values.end());
                values.insert(values.end(), point.begin(), point.end());
                if (spread == Spread::near_twins) {
                    values[values.size() - 1 - static_cast<std::size_t>(coin(random) % channels)] += 0.3F;
                }
            }
            break;
        case Spread::not_a_number:
        case Spread::far_apart:
            grid_point();
            if (coin(random) == 0) {
                values[start + static_cast<std::size_t>(coin(random) % channels)] =
                    spread == Spread::far_apart ? 2e16F : NAN;
            }
            break;
        }
    }
    values.resize(static_cast<std::size_t>(patches * channels));
    if (spread == Spread::exact_twins) {
        // Move each copy away from its original, so that equal pairs lie anywhere in index order.
        std::vector<std::int32_t> order(static_cast<std::size_t>(patches));
        for (std::int32_t i = 0; i < patches; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        std::shuffle(order.begin(), order.end(), random);
        std::vector<float> shuffled;
        for (const std::int32_t i : order) {
            const auto from = values.begin() + static_cast<std::ptrdiff_t>(i * channels);
            shuffled.insert(shuffled.end(), from, from + channels);
        }
        values = std::move(shuffled);
    }
    return values;
}

TEST(MeasThinOut, RemovesWhatTheFullMatrixSearchRemovesInTheSameOrder)
{
    struct Case {
        const char* name;
        unsigned seed;
        Spread spread;
        std::int32_t patches;
        std::int32_t channels;
        float distance;
    };
    const Case cases[] = {
        {"uniform, few close", 1, Spread::uniform, 200, 4, 8.0F},
        {"uniform, most close", 2, Spread::uniform, 150, 3, 40.0F},
        {"uniform, one channel", 3, Spread::uniform, 300, 1, 0.5F},
        {"grid ties", 4, Spread::grid, 200, 4, 15.0F},
        {"grid ties, two channels", 5, Spread::grid, 120, 2, 25.0F},
        {"grid, nothing close", 6, Spread::grid, 100, 6, 10.0F},
        {"halving weights", 7, Spread::halving, 200, 3, 20.0F},
        {"near twins", 8, Spread::near_twins, 240, 4, 1.0F},
        {"near twins, wide", 9, Spread::near_twins, 160, 6, 12.0F},
        {"exact twins", 10, Spread::exact_twins, 200, 4, 0.5F},
        {"exact twins, one channel", 11, Spread::exact_twins, 100, 1, 5.0F},
        {"not a number", 12, Spread::not_a_number, 150, 4, 15.0F},
        {"far apart", 13, Spread::far_apart, 150, 4, 15.0F},
        {"every distance", 14, Spread::grid, 60, 4, INFINITY},
        {"no distance", 15, Spread::uniform, 50, 4, 0.0F},
        {"distance not a number", 16, Spread::grid, 50, 4, NAN},
        {"two patches", 17, Spread::near_twins, 2, 4, 1.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        const std::vector<float> values = random_values(random, c.spread, c.patches, c.channels);
        std::vector<float> weights;
        for (std::int32_t i = 0; i < c.patches; ++i) {
            const auto from = values.begin() + static_cast<std::ptrdiff_t>(i * c.channels);
            weights.push_back(meas_tint_weight_sum(c.channels, std::vector<float>(from, from + c.channels)));
        }
        const std::vector<std::int32_t> expected = matrix_removals(values, c.channels, weights, c.distance);
        EXPECT_EQ(meas_thinning_removals(values, c.channels, weights, c.distance), expected);
    }
}

TEST(MeasThinOut, ThinsARecordAsTheFullMatrixSearchDoes)
{
    // A record of near twins: the patches left, with their records and spectral rows, are those the
    // reference removals leave.
    std::mt19937 random(21);
    const std::vector<float> values = random_values(random, Spread::near_twins, 120, 4);
    std::vector<float> cyans;
    std::vector<float> weights;
    Meas_file file;
    Spectral_table table;
    ASSERT_EQ(table.init(1, 400.0F, 10.0F, 0), 1);
    for (std::int32_t i = 0; i < 120; ++i) {
        std::array<float, 4> cmyk{};
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, cmyk.begin());
        weights.push_back(meas_tint_weight_sum(4, cmyk));
        table.set_value(i, 0, static_cast<float>(i));
        const Float3 lab{static_cast<float>(i), 0, 0};
        ASSERT_EQ(file.add_patch(cmyk, &lab, &table, i, nullptr, -1, nullptr), 1U);
    }
    std::vector<std::int32_t> removed = matrix_removals(values, 4, weights, 2.0F);
    ASSERT_FALSE(removed.empty());
    std::sort(removed.begin(), removed.end());
    std::vector<float> kept;
    for (std::int32_t i = 0; i < 120; ++i) {
        if (!std::binary_search(removed.begin(), removed.end(), i)) {
            kept.push_back(static_cast<float>(i));
        }
    }
    file.thin_out(2.0F);
    ASSERT_EQ(file.chart->patch_count(), static_cast<std::int32_t>(kept.size()));
    ASSERT_EQ(file.values->count(), static_cast<std::int32_t>(kept.size()));
    ASSERT_EQ(file.spectra.rows(), static_cast<std::int32_t>(kept.size()));
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto i = static_cast<std::int32_t>(k);
        EXPECT_EQ(file.values->record_at(i)->lab.x, kept[k]);
        EXPECT_EQ(file.spectra.row_data(i)[0], kept[k]);
        EXPECT_EQ(file.chart->patch_at(i)->values[0], values[static_cast<std::size_t>(kept[k]) * 4]);
    }
}

}  // namespace
