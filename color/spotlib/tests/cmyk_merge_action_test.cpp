#include "color/spotlib/cmyk_merge_action.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "color/spotlib/spot_library.h"

namespace {

using Pixel4 = std::array<std::uint16_t, 4>;
// The overprint of a spot over a background at grid coordinates (percent), channel by channel.
using Overprint = std::function<float(int channel, const float spot[4], const float back[4])>;

constexpr float grid_percent[cmyk_merge_grid] = {0.0F, 25.0F, 50.0F, 75.0F, 100.0F};

// A library whose overprint table holds the function at every grid point.
std::unique_ptr<CSpotcolorGradFileBase> library_with(const Overprint& overprint)
{
    auto library = std::make_unique<CSpotcolorGradFileBase>();
    EXPECT_EQ(library->AllocOverprintTable(), 1'562'500);
    float* table = library->OverprintTable();
    int s[4];
    int b[4];
    for (s[0] = 0; s[0] < 5; ++s[0])
        for (s[1] = 0; s[1] < 5; ++s[1])
            for (s[2] = 0; s[2] < 5; ++s[2])
                for (s[3] = 0; s[3] < 5; ++s[3])
                    for (b[0] = 0; b[0] < 5; ++b[0])
                        for (b[1] = 0; b[1] < 5; ++b[1])
                            for (b[2] = 0; b[2] < 5; ++b[2])
                                for (b[3] = 0; b[3] < 5; ++b[3]) {
                                    float sp[4];
                                    float bp[4];
                                    for (int k = 0; k < 4; ++k) {
                                        sp[k] = grid_percent[s[k]];
                                        bp[k] = grid_percent[b[k]];
                                    }
                                    float* entry = table + cmyk_merge_index(s, b) * 4;
                                    for (int c = 0; c < 4; ++c) {
                                        entry[c] = overprint(c, sp, bp);
                                    }
                                }
    return library;
}

// Printing one ink over another as a Neugebauer-like product: 1 − (1 − s)(1 − b), per channel.
float neugebauer(int c, const float s[4], const float b[4])
{
    return 100.0F - (100.0F - s[c]) * (100.0F - b[c]) / 100.0F;
}

// An independent evaluation: the table's 8-D multilinear interpolation in double precision, corner by
// corner over all 2^8 neighbours, clamped and scaled like the action's result.
Pixel4 reference_merge(const float* table, const Pixel4& spot, const Pixel4& back)
{
    double coordinate[8];
    for (int k = 0; k < 4; ++k) {
        coordinate[k] = spot[k] * 4.0 / 65535.0;
        coordinate[4 + k] = back[k] * 4.0 / 65535.0;
    }
    int base[8];
    double frac[8];
    for (int a = 0; a < 8; ++a) {
        base[a] = std::min(static_cast<int>(coordinate[a]), 3);
        frac[a] = coordinate[a] - base[a];
    }
    double sum[4] = {};
    for (int corner = 0; corner < 256; ++corner) {
        int s[4];
        int b[4];
        double weight = 1.0;
        for (int a = 0; a < 8; ++a) {
            const int up = (corner >> a) & 1;
            (a < 4 ? s[a] : b[a - 4]) = base[a] + up;
            weight *= up != 0 ? frac[a] : 1.0 - frac[a];
        }
        const float* entry = table + cmyk_merge_index(s, b) * 4;
        for (int c = 0; c < 4; ++c) {
            sum[c] += weight * entry[c];
        }
    }
    Pixel4 out{};
    for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<std::uint16_t>(std::lround(std::clamp(sum[c], 0.0, 100.0) * 655.35));
    }
    return out;
}

Pixel4 merged(Cmyk_merge_action& action, const Pixel4& spot, Pixel4 back)
{
    action.convert16(spot.data(), back.data());
    return back;
}

TEST(CmykMergeAction, InterpolatesLikeAnIndependentMultilinearEvaluation)
{
    const auto library = library_with([](int c, const float s[4], const float b[4]) {
        return neugebauer(c, s, b) + 3.0F * std::sin(s[(c + 1) % 4] * 0.07F) * std::cos(b[(c + 2) % 4] * 0.05F);
    });
    const std::unique_ptr<Cmyk_merge_action> action(library->NewCmykMergeAction());
    ASSERT_TRUE(action && action->valid());
    std::mt19937 random(51);
    std::uniform_int_distribution<int> word(0, 65535);
    for (int i = 0; i < 2000; ++i) {
        const Pixel4 spot{static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random)),
                          static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random))};
        const Pixel4 back{static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random)),
                          static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random))};
        const Pixel4 got = merged(*action, spot, back);
        const Pixel4 want = reference_merge(library->OverprintTable(), spot, back);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[c], want[c], 1) << i << " channel " << c;
        }
        // The four-lane accumulation and the one-channel path agree word for word.
        Pixel4 scalar = back;
        action->convert16_scalar(spot.data(), scalar.data());
        EXPECT_EQ(scalar, got) << i;
    }
}

// A table holding the spot's own grid values turns every spot over every background into the spot;
// the grid's edges (0, 16384 just above the second point, 65535 in the top cell) included.
TEST(CmykMergeAction, SpotTableGivesTheSpot)
{
    const auto library = library_with([](int c, const float s[4], const float*) { return s[c]; });
    Cmyk_merge_action action(cmyk_merge_grid, library->OverprintTable());
    const std::uint16_t words[] = {1, 16383, 16384, 16385, 32768, 49151, 65534, 65535};
    for (const std::uint16_t s : words) {
        for (const std::uint16_t b : words) {
            const Pixel4 spot{s, 65535, static_cast<std::uint16_t>(65535 - s), 16384};
            const Pixel4 got = merged(action, spot, Pixel4{b, 0, 65535, b});
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(got[c], spot[c], 1) << s << " over " << b;
            }
        }
    }
}

TEST(CmykMergeAction, TrivialPixelsClampingAndForeignGrids)
{
    const auto library = library_with([](int, const float*, const float*) { return 42.0F; });
    Cmyk_merge_action action(cmyk_merge_grid, library->OverprintTable());
    // A zero spot leaves the background; a zero background becomes the spot.
    EXPECT_EQ(merged(action, Pixel4{0, 0, 0, 0}, Pixel4{1, 2, 3, 4}), (Pixel4{1, 2, 3, 4}));
    EXPECT_EQ(merged(action, Pixel4{5, 6, 7, 8}, Pixel4{0, 0, 0, 0}), (Pixel4{5, 6, 7, 8}));
    // In place: spot and background one buffer.
    Pixel4 same{100, 0, 0, 0};
    action.convert16(same.data(), same.data());
    EXPECT_EQ(same, (Pixel4{27525, 27525, 27525, 27525}));  // 42 % × 655.35 = 27524.7, rounded

    const auto high = library_with([](int c, const float*, const float*) { return c % 2 == 0 ? 150.0F : -10.0F; });
    Cmyk_merge_action clamped(cmyk_merge_grid, high->OverprintTable());
    EXPECT_EQ(merged(clamped, Pixel4{1, 1, 1, 1}, Pixel4{1, 1, 1, 1}), (Pixel4{65535, 0, 65535, 0}));

    // Grids the table is not laid out for would read outside it: such actions leave the background.
    for (const std::uint16_t grid :
         {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{6}, std::uint16_t{17}}) {
        Cmyk_merge_action foreign(grid, library->OverprintTable());
        EXPECT_FALSE(foreign.valid()) << grid;
        EXPECT_EQ(merged(foreign, Pixel4{65535, 65535, 65535, 65535}, Pixel4{9, 9, 9, 9}), (Pixel4{9, 9, 9, 9}));
    }
    EXPECT_FALSE(Cmyk_merge_action(cmyk_merge_grid, library->OverprintTable() + 1).valid());
    EXPECT_FALSE(Cmyk_merge_action(cmyk_merge_grid, nullptr).valid());
}

// convert_float runs the merge with one buffer as spot and background.
TEST(CmykMergeAction, FloatConversionMergesThePixelOverItself)
{
    const auto library = library_with(neugebauer);
    const std::unique_ptr<Cmyk_merge_action> action(library->NewCmykMergeAction());
    const float in[4] = {0.5F, 0.25F, 0.0F, 1.0F};
    float out[4] = {};
    ASSERT_EQ(action->convert_float(4, 4, in, out), 4);
    const float want[4] = {0.75F, 0.4375F, 0.0F, 1.0F};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(out[c], want[c], 2.0F / 65535.0F) << c;
    }
}

TEST(OverprintTable, AllocationKeepsAnExistingTableAndFreeRemovesIt)
{
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.HasOverprintTable());
    ASSERT_EQ(library.AllocOverprintTable(), 1'562'500);
    ASSERT_TRUE(library.HasOverprintTable());
    float* table = library.OverprintTable();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % cmyk_merge_table_alignment, 0U);
    EXPECT_TRUE(std::all_of(table, table + cmyk_merge_floats, [](float v) { return v == 0.0F; }));
    table[cmyk_merge_floats - 1] = 7.0F;
    EXPECT_EQ(library.AllocOverprintTable(), 1'562'500);
    EXPECT_EQ(library.OverprintTable(), table);
    EXPECT_EQ(table[cmyk_merge_floats - 1], 7.0F);
    const std::unique_ptr<Cmyk_merge_action> action(library.NewCmykMergeAction());
    EXPECT_EQ(action->table(), table);
    library.FreeOverprintTable();
    EXPECT_FALSE(library.HasOverprintTable());
    EXPECT_EQ(library.OverprintTable(), nullptr);
}

// Writes every channel of its pixel, as a caller's action with more outputs than the solver uses may.
class Wide_identity_action : public Pixel_action {
public:
    void convert16(const std::uint16_t*, std::uint16_t* out) override
    {
        for (int k = 4; k < pixel_max_channels; ++k) {
            out[k] = 65535;
        }
    }
};

TEST(UnmergeBackground, FindsTheValuesThatMergeIntoTheTarget)
{
    const float target[4] = {60.0F, 30.0F, 45.0F, 90.0F};
    const std::uint16_t background[4] = {6554, 0, 13107, 0};  // 10 % cyan, 20 % yellow
    float out[4] = {};

    // An action that leaves the background as it is: the target itself, after one iteration.
    Wide_identity_action keep;
    slib_unmerge_background(out, &keep, background, target, 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(out[c], target[c], 0.001F) << c;
    }

    const auto library = library_with(neugebauer);
    const std::unique_ptr<Cmyk_merge_action> action(library->NewCmykMergeAction());
    // A zero background is a zero spot, which leaves every guess unchanged.
    const std::uint16_t none[4] = {};
    slib_unmerge_background(out, action.get(), none, target, 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(out[c], target[c], 0.001F) << c;
    }

    // Over the background the result merges back into the target.
    slib_unmerge_background(out, action.get(), background, target, 4);
    Pixel4 guess{};
    for (int c = 0; c < 4; ++c) {
        guess[c] = static_cast<std::uint16_t>(std::lround(out[c] * 655.35F));
    }
    const Pixel4 back_as_spot{background[0], background[1], background[2], background[3]};
    const Pixel4 remerged = merged(*action, back_as_spot, guess);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(remerged[c] / 655.35F, target[c], 0.05F) << c;
    }
    // Cyan printed over 10 % cyan: 1 − 0.9 (1 − x) = 0.6 gives x = 5 / 9.
    EXPECT_NEAR(out[0], 100.0F * 5.0F / 9.0F, 0.3F);
    // Yellow 45 % over 20 %: 1 − 0.8 (1 − x) = 0.45 gives x = 31.25 %.
    EXPECT_NEAR(out[2], 31.25F, 0.3F);
}

}  // namespace
