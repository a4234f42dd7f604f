// The device model: loading from records (and the records it refuses), the curve orientation, each
// model type on small hand-made data, the colorimetry and the built-in content.
#include "color/convdata/device_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "color/convdata/tests/dat_test_support.h"

using namespace dat_test;

namespace {

using Triple = std::array<float, 3>;
using Inputs = std::array<float, 4>;
using List = std::array<float, dat_color_list_reals>;

constexpr std::array<float, dat_matrix_reals> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// A record of the type with empty (identity) curves and identity matrices.
std::unique_ptr<Dat_record> record_of(std::uint8_t type)
{
    auto record = std::make_unique<Dat_record>();
    record->model_type = type;
    record->xyz_to_rgb = identity;
    record->rgb_to_xyz = identity;
    return record;
}

void set_corner(List& list, std::size_t corner, const Triple& rgb)
{
    std::copy(rgb.begin(), rgb.end(), list.begin() + static_cast<std::ptrdiff_t>(3 * corner));
}

// The weight each of the eight corners gets for the inputs: the models of types 0, 1 and 4 are linear
// in the corner colours, so a list with one corner red and the others black shows that corner's weight.
template <class Evaluate>
std::array<float, device_model_corners> corner_weights(const Evaluate& evaluate, const Inputs& v)
{
    std::array<float, device_model_corners> weights{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        List colors{};
        set_corner(colors, i, {1, 0, 0});
        Triple out{};
        evaluate(v, colors, out);
        weights[i] = out[0];
    }
    return weights;
}

void expect_near(const std::array<float, device_model_corners>& actual,
                 const std::array<float, device_model_corners>& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6F) << "corner " << i;
    }
}

void expect_near(const Triple& actual, const Triple& expected, float tolerance = 1e-5F)
{
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
    }
}

Triple convert(const Device_model& model, const Inputs& ymck)
{
    Triple rgb{-1, -1, -1};
    model.cmyk_to_rgb(ymck, rgb);
    return rgb;
}

}  // namespace

TEST(Device_model, LoadsTheRecordsItCanEvaluateAndRefusesTheOthers)
{
    Device_model model;
    EXPECT_EQ(model.type(), -1);
    EXPECT_FALSE(model.is_loaded());

    auto good = record_of(2);
    good->rgb_color_count = 42;  // the constant and 13 terms
    ASSERT_TRUE(model.load_record(*good));
    EXPECT_TRUE(model.is_loaded());
    EXPECT_EQ(model.type(), 2);
    EXPECT_FALSE(model.is_named());  // naming is the caller's

    struct Case {
        const char* what;
        std::uint8_t type;
        std::int32_t rgb_count;
        bool samples;
    };
    const Case refused[] = {
        {"type outside 0..5", 6, 0, true},
        {"type 255", 255, 0, true},
        {"type 2 with 15 coefficient triples", 2, 45, false},
        {"type 5 without XYZ sample table", 5, 0, false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(model.load_record(*good));
        auto record = record_of(c.type);
        record->rgb_color_count = c.rgb_count;
        if (c.samples) {
            record->xyz_samples = std::make_unique<float[]>(dat_sample_reals);
        }
        EXPECT_FALSE(model.load_record(*record));
        EXPECT_FALSE(model.is_loaded());
        // Not loaded: CMYK to RGB leaves the output to the caller's formula.
        EXPECT_EQ(convert(model, {10, 20, 30, 40}), (Triple{-1, -1, -1}));
    }

    ASSERT_TRUE(model.load_record(*good));
    String_desc name = wide("press");
    model.set_name(&name);
    model.reset();
    EXPECT_FALSE(model.is_loaded());
    EXPECT_FALSE(model.is_named());
    EXPECT_EQ(model.type(), 2);  // kept until the next load
}

// Input curves map the device value (their y) to a coverage (their x), output curves linear RGB (y)
// to device RGB (x): CMYK to RGB reads both inverse.
TEST(Device_model, CmykToRgbReadsBothCurveKindsInverse)
{
    auto record = record_of(0);
    List colors{};
    set_corner(colors, device_model_paper, {0.2F, 0.1F, 0.05F});
    record->rgb_colors = colors;
    for (std::size_t c = 0; c < 3; ++c) {
        set_curve(&record->knot_lists[c], {0, 1}, {0.1F, 0.5F});  // linear y = 0.1 + 0.4 x
    }
    // The K curve: device 100 % (y 1) is full coverage (x 1), device 50 % only a quarter.
    set_curve(&record->knot_lists[6], {0, 0.25F, 1}, {0, 0.5F, 1});
    Device_model model;
    ASSERT_TRUE(model.load_record(*record));

    // Paper through the inverse output curves: x = (y - 0.1) / 0.4, extrapolated below y 0.1.
    const auto device = [](float linear) { return (linear - 0.1F) / 0.4F * 255; };
    expect_near(convert(model, {0, 0, 0, 0}), {device(0.2F), device(0.1F), device(0.05F)}, 1e-3F);
    // Full black gives 0 linear on every channel.
    expect_near(convert(model, {0, 0, 0, 100}), {device(0), device(0), device(0)}, 1e-3F);
    // Half black on the device is a quarter coverage: paper x 0.75.
    expect_near(convert(model, {0, 0, 0, 50}), {device(0.15F), device(0.075F), device(0.0375F)}, 1e-3F);
}

TEST(Device_model, TrilinearWeightsAreDemichelAreasTimesWhite)
{
    const auto weights = corner_weights([](const Inputs& v, const List& c, Triple& out) { dm_trilinear(v, c, out); },
                                        {0.5F, 0.25F, 0, 0.5F});
    // Corners by index: CMY, CM, CY, C, MY, M, Y, paper; no cyan here.
    expect_near(weights, {0, 0, 0, 0, 0.0625F, 0.0625F, 0.1875F, 0.1875F});
}

TEST(Device_model, TetrahedralBlackIsAbsorbedFromPaperTowardsTheSolidCorner)
{
    const auto tetra = [](const Inputs& v, const List& c, Triple& out) { dm_tetrahedral(v, c, out); };
    struct Case {
        Inputs v;
        std::array<float, device_model_corners> weights;
    };
    // Y 0.2 < M 0.5 < C 0.8: weights 0.2 (CMY), 0.3 (CM: without Y), 0.3 (C alone), 0.2 (paper).
    // Black takes from paper first, then C, CM, CMY, each giving back 2 % of what it took.
    const Case cases[] = {
        {{0.2F, 0.5F, 0.8F, 0}, {0.2F, 0.3F, 0, 0.3F, 0, 0, 0, 0.2F}},
        {{0.2F, 0.5F, 0.8F, 0.1F}, {0.2F, 0.3F, 0, 0.3F, 0, 0, 0, 0.102F}},
        {{0.2F, 0.5F, 0.8F, 0.3F}, {0.2F, 0.3F, 0, 0.202F, 0, 0, 0, 0.004F}},
        {{0.2F, 0.5F, 0.8F, 0.6F}, {0.2F, 0.202F, 0, 0.006F, 0, 0, 0, 0.004F}},
        {{0.2F, 0.5F, 0.8F, 1}, {0.004F, 0.006F, 0, 0.006F, 0, 0, 0, 0.004F}},
        // M 0.2 < C 0.5 < Y 0.8: the double corner lacks M (Y and C), the single one is Y.
        {{0.8F, 0.2F, 0.5F, 0}, {0.2F, 0, 0.3F, 0, 0, 0, 0.3F, 0.2F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "K " << c.v[3] << ", Y " << c.v[0]);
        expect_near(corner_weights(tetra, c.v), c.weights);
    }
}

TEST(Device_model, PolynomialUsesTheTermsTheCoefficientCountNames)
{
    // Constant 0.1 in R; every term coefficient 0.1 in R; the ninth triple (ab²) all ones.
    List coefficients{};
    coefficients[0] = 0.1F;
    for (std::size_t i = 1; i < 14; ++i) {
        coefficients[3 * i] = 0.1F;
    }
    coefficients[24] = coefficients[25] = coefficients[26] = 1.0F;
    List matrix{};
    std::copy(identity.begin(), identity.end(), matrix.begin());
    const Inputs half{0.5F, 0.5F, 0.5F, 0};
    // Terms at a = b = c = 0.5: 0.5 x 3, 0.25 x 3, 0.125, then six of 0.125.
    Triple out{};
    dm_polynomial_matrix(half, coefficients, 24, matrix, out);  // N = 8: up to abc
    expect_near(out, {0.1F + 0.1F * 2.375F, 0, 0});
    dm_polynomial_matrix(half, coefficients, 27, matrix, out);  // N = 9: ab² joins
    expect_near(out, {0.1F + 0.1F * 2.375F + 0.125F, 0.125F, 0.125F});
    dm_polynomial_matrix(half, coefficients, 42, matrix, out);  // N = 14: all thirteen terms
    expect_near(out, {0.1F + 0.1F * 2.375F + 0.125F + 0.1F * 5 * 0.125F, 0.125F, 0.125F});

    // Black scales, negatives become 0 before the matrix, the matrix result is clamped to 0..1.
    coefficients[1] = -1.0F;
    dm_polynomial_matrix(Inputs{0.5F, 0.5F, 0.5F, 0.5F}, coefficients, 27, matrix, out);
    expect_near(out, {0.5F * (0.1F + 0.1F * 2.375F + 0.125F), 0, 0.5F * 0.125F});
    matrix[3] = 10.0F;  // G = 10 R
    dm_polynomial_matrix(half, coefficients, 27, matrix, out);
    EXPECT_EQ(out[1], 1.0F);
}

TEST(Device_model, DensityModelAddsBlackToTheSolidCornerAndWeightsThePrimaries)
{
    List densities{};
    set_corner(densities, 0, {-1, -2, -0.5F});  // the solid; paper stays 0
    List primaries{};
    set_corner(primaries, 0, {1, 0.5F, 0});
    set_corner(primaries, 1, {0, 1, 0});
    set_corner(primaries, 2, {0, 0, 1});
    Triple out{};
    // All three at 0.5: solid weight 0.5, paper 0.5; d = (-0.5, -1, -0.25).
    dm_density_tetrahedral(Inputs{0.5F, 0.5F, 0.5F, 0}, densities, primaries, out);
    const Triple t{std::pow(10.0F, -0.5F), 0.1F, std::pow(10.0F, -0.25F)};
    expect_near(out, {t[0], 0.5F * t[0] + t[1], t[2]});
    // Black adds to the solid's weight: 0.75.
    dm_density_tetrahedral(Inputs{0.5F, 0.5F, 0.5F, 0.25F}, densities, primaries, out);
    const Triple tk{std::pow(10.0F, -0.75F), std::pow(10.0F, -1.5F), std::pow(10.0F, -0.375F)};
    expect_near(out, {tk[0], 0.5F * tk[0] + tk[1], tk[2]});
}

TEST(Device_model, PairOverlapAndDotAreas)
{
    struct Overlap {
        float x, y, p, expected;
    };
    const Overlap overlaps[] = {
        {0.25F, 0.25F, 0.5F, 0},     // (0.5 + 0.5) / 2 - 0.5 = 0
        {1, 1, 0.5F, 1},             // 0.5, lifted to sx + sy - 1 = 1
        {0.25F, 1, 0.5F, 0.25F},     // 0.25 lifted to 0.5, times the smaller root 0.5
        {0.36F, 0.64F, 0.2F, 0.3F},  // 0.5 stays (0.4 is not larger), min(0.5, 0.6) x 0.6
        {0.04F, 0.09F, 0.5F, 0},     // negative: no overlap
    };
    for (const Overlap& o : overlaps) {
        EXPECT_NEAR(dm_pair_overlap(o.x, o.y, o.p), o.expected, 1e-6F) << o.x << ", " << o.y << ", p " << o.p;
    }

    const auto dots = [](float p) {
        return [p](const Inputs& v, const List& c, Triple& out) { dm_dot_overlap(v, c, p, out); };
    };
    // Quarter dots that do not touch: each alone, paper the rest; black halves every area.
    expect_near(corner_weights(dots(0.5F), {0.25F, 0.25F, 0, 0}), {0, 0, 0, 0, 0, 0.25F, 0.25F, 0.5F});
    expect_near(corner_weights(dots(0.5F), {0.25F, 0.25F, 0, 0.5F}), {0, 0, 0, 0, 0, 0.125F, 0.125F, 0.25F});
    // Solid Y and M overlap completely.
    expect_near(corner_weights(dots(0.5F), {1, 1, 0, 0}), {0, 0, 0, 0, 1, 0, 0, 0});
    // p 0.3, all at 0.25: pair overlaps min(0.5 - 0.3, 0.5) x 0.5 = 0.1, the triple 0.1 x 0.1 / 0.25.
    expect_near(corner_weights(dots(0.3F), {0.25F, 0.25F, 0.25F, 0}),
                {0.04F, 0.06F, 0.06F, 0.09F, 0.06F, 0.09F, 0.09F, 0.51F});
}

namespace {

// A measured table whose grid colours are linear in the steps (so trilinear interpolation is exact):
// X = 0.9 - 0.01 y - 0.02 m - 0.03 c, Y = 1 - 0.05 (y + m + c), Z = 1.1 - 0.1 y; the K ramp falls from
// (0.8, 0.9, 1.0) by 0.07 a step.
std::unique_ptr<float[]> linear_samples()
{
    auto table = std::make_unique<float[]>(dat_sample_reals);
    for (std::size_t c = 0; c < 11; ++c) {
        for (std::size_t m = 0; m < 11; ++m) {
            for (std::size_t y = 0; y < 11; ++y) {
                float* t = &table[3 * (121 * c + 11 * m + y)];
                const auto [fy, fm, fc] =
                    std::array<float, 3>{static_cast<float>(y), static_cast<float>(m), static_cast<float>(c)};
                t[0] = 0.9F - 0.01F * fy - 0.02F * fm - 0.03F * fc;
                t[1] = 1.0F - 0.05F * (fy + fm + fc);
                t[2] = 1.1F - 0.1F * fy;
            }
        }
    }
    for (std::size_t k = 0; k < 11; ++k) {
        float* t = &table[3 * (1331 + k)];
        t[0] = 0.8F - 0.07F * static_cast<float>(k);
        t[1] = 0.9F - 0.07F * static_cast<float>(k);
        t[2] = 1.0F - 0.07F * static_cast<float>(k);
    }
    return table;
}

Triple xyz_of(const float* samples, const Inputs& percent)
{
    Triple xyz{};
    const Inputs v{percent[0] * 0.01F, percent[1] * 0.01F, percent[2] * 0.01F, percent[3] * 0.01F};
    dm_xyz_table(v, Dm_samples(samples, dat_sample_reals), xyz);
    return xyz;
}

}  // namespace

TEST(Device_model, MeasuredTableTakesTheRampForPaperAndTheGridOtherwise)
{
    const auto samples = linear_samples();
    struct Case {
        const char* what;
        Inputs percent;
        Triple xyz;
    };
    const Case cases[] = {
        {"paper is the ramp's first entry, not the grid's", {0, 0, 0, 0}, {0.8F, 0.9F, 1.0F}},
        {"black alone follows the ramp", {0, 0, 0, 35}, {0.8F - 0.245F, 0.9F - 0.245F, 1.0F - 0.245F}},
        {"full black is the ramp's last step", {0, 0, 0, 100}, {0.1F, 0.2F, 0.3F}},
        {"full cyan is the last cell's far edge", {0, 0, 100, 0}, {0.6F, 0.5F, 1.1F}},
        {"a grid point", {30, 20, 10, 0}, {0.9F - 0.03F - 0.04F - 0.03F, 1.0F - 0.3F, 1.1F - 0.3F}},
        {"between grid points", {35, 0, 0, 0}, {0.9F - 0.035F, 1.0F - 0.175F, 1.1F - 0.35F}},
        {"channels below 0 count as 0", {0, -20, 0, -20}, {0.8F, 0.9F, 1.0F}},
        {"black beyond 100 % counts as 100 %", {0, 0, 0, 150}, {0.1F, 0.2F, 0.3F}},
        {"CMY beyond 100 % count as 100 %", {120, 0, 0, 0}, {0.8F, 0.5F, 0.1F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_near(xyz_of(samples.get(), c.percent), c.xyz);
    }
}

TEST(Device_model, MeasuredTableBlackStepDarkensAndPullsTheChromaticity)
{
    const auto samples = linear_samples();
    // Y 50 % (grid 0.85, 0.75, 0.6) under K 55 %: the ramp halfway between steps 5 and 6, remainder 5,
    // so the chromaticity keeps 100 - 0.75 x 5 = 96.25 % of its distance from the ramp's.
    const Triple grid{0.85F, 0.75F, 0.6F};
    const Triple ramp{0.8F - 0.385F, 0.9F - 0.385F, 1.0F - 0.385F};
    const float ramp_sum = ramp[0] + ramp[1] + ramp[2];
    const float sum = grid[0] + grid[1] + grid[2];
    const float kx = ramp[0] / ramp_sum;
    const float ky = ramp[1] / ramp_sum;
    const float lightness = ramp[1] / 0.9F * grid[1];
    const float x = kx + (grid[0] / sum - kx) * 0.9625F;
    const float y = ky + (grid[1] / sum - ky) * 0.9625F;
    expect_near(xyz_of(samples.get(), {50, 0, 0, 55}), {x / y * lightness, lightness, (1 - x - y) / y * lightness});

    // At a whole 10 % of black the chromaticity is the grid's; only the lightness changes.
    const Triple at_50 = xyz_of(samples.get(), {50, 0, 0, 50});
    EXPECT_NEAR(at_50[0] / at_50[1], grid[0] / grid[1], 1e-5F);
    EXPECT_NEAR(at_50[1], (0.9F - 0.35F) / 0.9F * grid[1], 1e-5F);
}

TEST(Device_model, MeasuredTableWithZerosSkipsTheBlackStep)
{
    const auto blank = std::make_unique<float[]>(dat_sample_reals);
    for (const Inputs& percent : {Inputs{50, 50, 50, 50}, Inputs{100, 0, 0, 100}, Inputs{0, 0, 0, 100}}) {
        const Triple xyz = xyz_of(blank.get(), percent);
        EXPECT_EQ(xyz, (Triple{0, 0, 0}));
    }
    // A grid colour of zero under a real ramp: S = 0.
    auto samples = linear_samples();
    std::fill_n(&samples[3 * 5], 3, 0.0F);  // Y 50 %
    EXPECT_EQ(xyz_of(samples.get(), {50, 0, 0, 55}), (Triple{0, 0, 0}));
}

TEST(Device_model, RgbTablesAndColorimetryNeedANamedModel)
{
    auto record = record_of(0);
    for (std::size_t c = 0; c < 3; ++c) {
        set_curve(&record->knot_lists[c], {0, 1}, {0, 0.5F});
    }
    set_curve(&record->knot_lists[2], {0, 1}, {0, 1.2F});  // overshoots white
    record->rgb_to_xyz = {0.5F, 0, 0, 0, 1, 0, 0, 0, 2};
    Device_model model;
    ASSERT_TRUE(model.load_record(*record));

    // Tables: the output curves forward, x 255, halves away from zero, held to a byte.
    EXPECT_EQ(model.rgb_table(0)[255], 128);  // 127.5
    EXPECT_EQ(model.rgb_table(0)[100], 50);
    EXPECT_EQ(model.rgb_table(2)[255], 255);  // 306 held, not wrapped to 50
    EXPECT_EQ(model.rgb_table(2)[200], 240);
    EXPECT_FLOAT_EQ(model.out_curve_forward(0.5F), 0.25F);
    EXPECT_FLOAT_EQ(model.out_curve_inverse(0.25F), 0.5F);

    Triple xyz{1, 1, 1};
    model.rgb_to_xyz(std::array<std::int32_t, 3>{255, 100, 200}, xyz);
    EXPECT_EQ(xyz, (Triple{0, 0, 0}));  // unnamed
    Triple linear{};
    model.linear_rgb_to_xyz(Triple{0.2F, 0.4F, 0.6F}, linear);
    EXPECT_EQ(linear, (Triple{0.2F, 0.4F, 0.6F}));

    String_desc name = wide("press");
    model.set_name(&name);
    model.rgb_to_xyz(std::array<std::int32_t, 3>{255, 100, 200}, xyz);
    expect_near(xyz, {0.5F * 128 / 255 * 100, 50.0F / 255 * 100, 2 * 240.0F / 255 * 100}, 1e-4F);
    // Channels outside 0..255 read the table's ends.
    model.rgb_to_xyz(std::array<std::int32_t, 3>{300, -5, 1000}, xyz);
    expect_near(xyz, {0.5F * 128 / 255 * 100, 0, 2 * 100.0F}, 1e-4F);
    model.linear_rgb_to_xyz(Triple{0.2F, 0.4F, 0.6F}, linear);
    expect_near(linear, {0.1F, 0.4F, 1.2F});
}

TEST(Device_model, XyzToRgbClipsAndSaysSo)
{
    Device_model model;
    Triple rgb{};
    // Unnamed: XYZ / 100 passes through, still clipped.
    EXPECT_EQ(model.xyz_to_rgb(Triple{50, 20, 70}, rgb), 1);
    expect_near(rgb, {0.5F, 0.2F, 0.7F});

    ASSERT_EQ(model.load_internal(), 1U);
    struct Case {
        Triple xyz;
        int inside;
    };
    const Case cases[] = {
        {{200, 0, 0}, 0},
        {{20, 20, 20}, 1},
        {{-5, 10, 10}, 0},
        {{std::numeric_limits<float>::quiet_NaN(), 10, 10}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.xyz_to_rgb(c.xyz, rgb), c.inside) << c.xyz[0];
        for (const float v : rgb) {
            EXPECT_TRUE(v >= 0.0F && v <= 1.0F) << v;
        }
    }
    EXPECT_EQ(model.xyz_to_rgb(Triple{200, 0, 0}, rgb), 0);
    EXPECT_EQ(rgb[0], 1.0F);
}

TEST(Device_model, BuiltInContentIsANamedMeasuredModel)
{
    Device_model model;
    ASSERT_EQ(model.load_internal(), 1U);
    EXPECT_TRUE(model.is_loaded());
    EXPECT_EQ(text_of(model.name()), u"internally generated");
    EXPECT_EQ(model.type(), 5);

    // Paper is nearly white, the solids dark; a cyan ramp loses red steadily.
    const Triple paper = convert(model, {0, 0, 0, 0});
    for (const float v : paper) {
        EXPECT_GT(v, 245.0F);
        EXPECT_LE(v, 255.0F);
    }
    const Triple black = convert(model, {0, 0, 0, 100});
    for (const float v : black) {
        EXPECT_LT(v, 40.0F);
    }
    float previous = 256.0F;
    for (int c = 0; c <= 100; c += 10) {
        const Triple rgb = convert(model, {0, 0, static_cast<float>(c), 0});
        EXPECT_LT(rgb[0], previous) << c;
        previous = rgb[0];
    }
}
