/*
 * Checks the simplex interpolation plug-in that takes over Little CMS grids with many inputs. The
 * factory tests check which grid shapes and flags it answers for. The simplex tests call the
 * 16-bit and float routines directly on grids built from an affine function, so the right answer
 * is known without a second interpolator. The accuracy tests go through whole transforms and
 * compare the plug-in with Little CMS's own routine. The threshold that picks between the two
 * outlives a single test, so tests that change it put back 4.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "color/icc/lcms_backend.h"
#include "color/icc/lcms_backend_internal.h"
#include "color/icc/tests/transform_test_support.h"

namespace {

// A grid whose node values are affine in the node coordinates: simplex interpolation reproduces an
// affine function exactly, so every result can be computed in closed form.
struct Affine_grid {
    static constexpr std::size_t outputs = 2;
    std::vector<std::uint32_t> samples;
    std::vector<std::array<double, 2>> slope;  // per input, per output
    std::array<double, 2> base = {1000.0, 64000.0};
    std::vector<std::uint16_t> table16;
    std::vector<float> table_float;
    cmsInterpParams params{};

    explicit Affine_grid(std::vector<std::uint32_t> counts) : samples(std::move(counts))
    {
        const std::size_t inputs = samples.size();
        // Each input spans at most 60000 / inputs, so every node stays inside 0..65535.
        for (std::size_t k = 0; k < inputs; ++k) {
            // The output slopes are fractions of this span that vary by input, so swapped inputs
            // change the result. With five inputs the far corner is 1000 + 42000 = 43000 for
            // output 0 and 64000 - 42000 = 22000 for output 1.
            const double span = 60000.0 / static_cast<double>(inputs) / static_cast<double>(samples[k] - 1);
            slope.push_back(
                {span * (0.5 + 0.1 * static_cast<double>(k)), -span * (0.9 - 0.1 * static_cast<double>(k))});
        }
        std::size_t nodes = 1;
        for (std::uint32_t s : samples) {
            nodes *= s;
        }
        for (std::size_t node = 0; node < nodes; ++node) {
            // Input 0 varies slowest.
            std::size_t rest = node;
            std::vector<double> index(inputs);
            // Peels off the fastest input first. With counts {3, 4, 3, 2, 5}, node 7 gives 7 % 5 =
            // 2 for the last input, then 1 % 2 = 1 for the one before, so its index is {0, 0, 0,
            // 1, 2}.
            for (std::size_t k = inputs; k-- > 0;) {
                index[k] = static_cast<double>(rest % samples[k]);
                rest /= samples[k];
            }
            for (std::size_t o = 0; o < outputs; ++o) {
                const double v = value(index, o);
                // The cast cuts the fraction off, so a 16-bit node can lie almost 1 below the
                // affine value. The 16-bit checks therefore allow a difference of 1.
                table16.push_back(static_cast<std::uint16_t>(v));
                table_float.push_back(static_cast<float>(v / 65535.0));
            }
        }
        params.nInputs = static_cast<cmsUInt32Number>(inputs);
        params.nOutputs = outputs;
        for (std::size_t k = 0; k < inputs; ++k) {
            // Domain is the highest node index, one less than the sample count. The fields not set
            // here, the opta strides among them, stay zero.
            params.nSamples[k] = samples[k];
            params.Domain[k] = samples[k] - 1;
        }
    }

    double value(const std::vector<double>& position, std::size_t o) const
    {
        double v = base[o];
        for (std::size_t k = 0; k < position.size(); ++k) {
            v += slope[k][o] * position[k];
        }
        return v;
    }

    // The position the 16-bit routine interpolates at: cell plus fraction / 65535 per input.
    std::vector<double> position16(const std::vector<std::uint16_t>& in) const
    {
        std::vector<double> p;
        for (std::size_t k = 0; k < in.size(); ++k) {
            // For input 65535 and 5 samples the product is 262140: cell 3, remainder 65532,
            // position 3.99995. The top input therefore stops just short of node 4.
            const std::uint64_t v = std::uint64_t{in[k]} * (samples[k] - 1);
            p.push_back(static_cast<double>(v >> 16) + static_cast<double>(v & 0xFFFFU) / 65535.0);
        }
        return p;
    }

    std::array<std::uint16_t, 2> run16(const std::vector<std::uint16_t>& in)
    {
        // Both routines share params, so each run points Table at its own samples first. The input
        // must hold one value per grid input, as the routine receives only a pointer.
        params.Table = table16.data();
        std::array<std::uint16_t, 2> out{};
        icc_interp_simplex16(in.data(), out.data(), &params);
        return out;
    }

    std::array<float, 2> run_float(const std::vector<float>& in)
    {
        params.Table = table_float.data();
        std::array<float, 2> out{};
        icc_interp_simplex_float(in.data(), out.data(), &params);
        return out;
    }
};

TEST(Icc_interp_factory, AnswersForLargeGridsOnly)
{
    struct Case {
        cmsUInt32Number inputs;
        cmsUInt32Number outputs;
        cmsUInt32Number flags;
        int expected;  // 0 declined, 16 the 16-bit routine, 32 the float routine
    };
    const Case cases[] = {
        {4, 3, CMS_LERP_FLAGS_16BITS, 0},  // at the threshold: Little CMS's own
        {5, 3, CMS_LERP_FLAGS_16BITS, 16}, {6, 4, CMS_LERP_FLAGS_FLOAT, 32},  {8, 8, CMS_LERP_FLAGS_16BITS, 16},
        {5, 9, CMS_LERP_FLAGS_16BITS, 0},  // more outputs than the working store holds
        {5, 0, CMS_LERP_FLAGS_16BITS, 0},  {16, 3, CMS_LERP_FLAGS_16BITS, 0}, {6, 3, CMS_LERP_FLAGS_TRILINEAR, 0},
    };
    for (const Case& c : cases) {
        const cmsInterpFunction f = icc_interp_factory(c.inputs, c.outputs, c.flags);
        int got = 0;
        if (f.Lerp16 == icc_interp_simplex16) {
            got = 16;
        } else if (f.LerpFloat == icc_interp_simplex_float) {
            got = 32;
        } else {
            // cmsInterpFunction is a union, so a null Lerp16 means no routine at all. Without this
            // check, some third function would pass as declined.
            EXPECT_EQ(f.Lerp16, nullptr);
        }
        EXPECT_EQ(got, c.expected) << c.inputs << " x " << c.outputs << " flags " << c.flags;
    }
}

TEST(Icc_interp_factory, ThresholdTakesValuesUpToEight)
{
    ASSERT_EQ(icc_interp_threshold(), 4U);
    // A value above 8 is ignored and leaves the earlier setting in place.
    icc_interp_set_threshold(9);
    EXPECT_EQ(icc_interp_threshold(), 4U);
    icc_interp_set_threshold(2);
    EXPECT_EQ(icc_interp_threshold(), 2U);
    // The threshold is the largest input count left to Little CMS: at 2, three inputs are taken
    // and two are not.
    EXPECT_NE(icc_interp_factory(3, 3, 0).Lerp16, nullptr);
    EXPECT_EQ(icc_interp_factory(2, 3, 0).Lerp16, nullptr);
    icc_interp_set_threshold(4);
}

TEST(Icc_interp_simplex, CornersOfTheGrid)
{
    // Mostly unequal sample counts make a mistake in the stride order visible.
    Affine_grid grid({3, 4, 3, 2, 5});
    // All inputs 0: the first node exactly.
    const auto first = grid.run16({0, 0, 0, 0, 0});
    EXPECT_EQ(first[0], grid.table16[0]);
    EXPECT_EQ(first[1], grid.table16[1]);

    // All inputs 65535: every input takes its last cell with weight (65536 - domain) / 65535, so the
    // result stays just below the last node (and the far corner read stays inside the table).
    const std::vector<std::uint16_t> top(5, 65535);
    const auto last = grid.run16(top);
    const std::size_t end = grid.table16.size();
    // Output 0 falls short of the last node by only about 0.3, so this strict comparison relies on
    // the result being rounded down.
    EXPECT_LT(last[0], grid.table16[end - 2]);
    EXPECT_GE(last[1], grid.table16[end - 1]);  // output 1 falls along every input
    const std::vector<double> p = grid.position16(top);
    for (std::size_t o = 0; o < 2; ++o) {
        EXPECT_NEAR(last[o], std::trunc(grid.value(p, o)), 1.0) << o;
    }
}

TEST(Icc_interp_simplex, ReproducesAnAffineGridEverywhere)
{
    for (const std::vector<std::uint32_t>& counts :
         {std::vector<std::uint32_t>{3, 4, 3, 2, 5}, std::vector<std::uint32_t>{2, 2, 2, 2, 2, 2, 2},
          std::vector<std::uint32_t>{9, 9, 9, 9, 9, 9}}) {
        Affine_grid grid(counts);
        std::uint32_t seed = 12345;
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<std::uint16_t> in;
            std::vector<float> in_float;
            for (std::size_t k = 0; k < counts.size(); ++k) {
                seed = seed * 1103515245U + 12345U;
                // The high bits are used because the low bits of such a generator repeat after
                // short periods. The fixed seed makes each failure repeatable.
                in.push_back(static_cast<std::uint16_t>(seed >> 16));
                // 24 bits over 2^24 fit a float exactly and stay below 1.0; the upper edge has its
                // own test.
                in_float.push_back(static_cast<float>(seed >> 8) / 16777216.0F);
            }
            const auto out = grid.run16(in);
            const std::vector<double> p = grid.position16(in);
            std::vector<double> p_float;
            for (std::size_t k = 0; k < counts.size(); ++k) {
                p_float.push_back(static_cast<double>(in_float[k]) * (counts[k] - 1));
            }
            const auto out_float = grid.run_float(in_float);
            for (std::size_t o = 0; o < 2; ++o) {
                EXPECT_NEAR(out[o], std::trunc(grid.value(p, o)), 1.0) << trial;
                // The float table keeps its fractions, so half a 16-bit step is enough tolerance
                // here.
                EXPECT_NEAR(out_float[o] * 65535.0, grid.value(p_float, o), 0.5) << trial;
            }
        }
    }
}

TEST(Icc_interp_simplex, FloatInputsAreClampedToTheGrid)
{
    Affine_grid grid({3, 3, 3, 3, 3});
    const std::size_t end = grid.table_float.size();
    const auto one = grid.run_float({1.0F, 1.0F, 1.0F, 1.0F, 1.0F});
    EXPECT_EQ(one[0], grid.table_float[end - 2]);
    EXPECT_EQ(one[1], grid.table_float[end - 1]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Clamping has to come before the conversion to a cell index, since converting 1e30 or
    // infinity to an integer is undefined.
    EXPECT_EQ(grid.run_float({7.0F, 1.5F, 1.0F, 1e30F, std::numeric_limits<float>::infinity()}), one);
    const auto zero = grid.run_float({0.0F, 0.0F, 0.0F, 0.0F, 0.0F});
    EXPECT_EQ(zero[0], grid.table_float[0]);
    // NaN counts as 0. It fails every ordered comparison, so a clamp that only asks whether the
    // input is below 0 would let it through.
    EXPECT_EQ(grid.run_float({-1.0F, nan, -0.0F, -1e30F, -std::numeric_limits<float>::infinity()}), zero);
}

class Icc_interp_accuracy : public Transform_test, public ::testing::WithParamInterface<int> {
protected:
    // Runs even when an ASSERT ends the test early, so the changed threshold can't reach later
    // tests.
    void TearDown() override
    {
        icc_interp_set_threshold(4);
        Transform_test::TearDown();
    }

    // 16-bit n-colour to Lab, made while the threshold is `threshold`.
    void* make(const Profile_ref& profile, std::uint32_t threshold)
    {
        // Must precede the create call: both transforms are made before either runs, and by then
        // the threshold is 8 for both.
        icc_interp_set_threshold(threshold);
        const Profile_ref* list[] = {&profile};
        const std::int16_t intents[] = {0, -1, -1};
        void* t = nullptr;
        // ASSERT can't be used in a function that returns a value, so the caller checks the
        // pointer for null.
        EXPECT_EQ(cmm_lcms_create_transform(0, cmm_space_lab, 1, list, intents, cmm_option_standard | cmm_option_16bit,
                                            &t, nullptr, 0),
                  cmm_answer_ok);
        return t;
    }
};

// The plug-in against Little CMS's own interpolation of the same n-colour profile, both measured
// against the model the profile's grid was sampled from: inside grid cells the two methods differ
// (simplex against Little CMS's tetrahedral-and-linear mix), and the plug-in must be no less accurate.
TEST_P(Icc_interp_accuracy, AsAccurateAsLittleCmsOwnInterpolation)
{
    const int inks = GetParam();
    const Profile_ref profile = block_ref(fixture_ncolor(inks, 9));
    const std::array<void*, 2> transforms = {make(profile, 4), make(profile, 8)};  // ours, Little CMS's
    ASSERT_NE(transforms[0], nullptr);
    ASSERT_NE(transforms[1], nullptr);

    constexpr int samples = 2000;
    const auto n = static_cast<std::size_t>(inks);
    std::vector<std::uint16_t> in(samples * n);
    std::uint32_t seed = 777;
    for (std::uint16_t& v : in) {
        seed = seed * 1103515245U + 12345U;
        v = static_cast<std::uint16_t>(seed >> 16);
    }
    std::array<std::vector<std::uint16_t>, 2> out;
    std::array<double, 2> mean{};
    std::array<double, 2> worst{};
    for (std::size_t k = 0; k < 2; ++k) {
        out[k].resize(samples * 3);
        ASSERT_EQ(cmm_lcms_translate(transforms[k], samples, in.data(), out[k].data(), 0, 0, 0, 0), cmm_answer_ok);
        for (std::size_t i = 0; i < static_cast<std::size_t>(samples); ++i) {
            const std::array<double, 3> truth = fixture_ncolor_lab(std::span(&in[i * n], n));
            // Undoes the 16-bit Lab encoding: 65535 is L 100, and 32896 / 257 - 128 is 0 for a and
            // b.
            const double dl = out[k][3 * i] / 655.35 - truth[0];
            const double da = out[k][3 * i + 1] / 257.0 - 128.0 - truth[1];
            const double db = out[k][3 * i + 2] / 257.0 - 128.0 - truth[2];
            const double delta_e = std::sqrt(dl * dl + da * da + db * db);
            mean[k] += delta_e / samples;
            worst[k] = std::max(worst[k], delta_e);
        }
        cmm_lcms_delete_transform(transforms[k]);
    }
    EXPECT_LT(mean[0], 1.0);
    // The slack absorbs sampling luck: a mean of 0.5 for Little CMS allows 0.55 here, and a worst
    // case of 2.0 allows 3.5.
    EXPECT_LE(mean[0], mean[1] * 1.1);
    EXPECT_LE(worst[0], worst[1] * 1.5 + 0.5);
    // The plug-in is in use: the two are not the same routine.
    EXPECT_NE(out[0], out[1]);
}

// Both counts lie above 4 and not above 8, so the two thresholds select different routines.
INSTANTIATE_TEST_SUITE_P(Inks, Icc_interp_accuracy, ::testing::Values(5, 6));

}  // namespace
