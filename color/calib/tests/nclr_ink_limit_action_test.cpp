// The n-colour ink-limit actions: simplex (SSE2 and plain) and legacy interpolation, their set-up
// limits, the pass-through of further channels to the next action, and the choice by method.
#include "color/calib/nclr_ink_limit_action.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<std::uint16_t, pixel_max_channels>;

// Records what reaches it and writes it, each channel + 1, to the output; counts its deletions.
class Recording_action : public Pixel_action {
public:
    // The counter is held by pointer and written in the destructor, so the test's int must be
    // declared before whatever owns this action.
    explicit Recording_action(int* deleted) : deleted_(deleted) {}
    ~Recording_action() override { ++*deleted_; }
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // Each word is stored in `seen` before `out[k]` is written, so the recording stays right
        // when `in` and `out` are the same buffer. An input of 65535 would wrap to 0 on output.
        for (int k = 0; k < channels; ++k) {
            seen[static_cast<std::size_t>(k)] = in[k];
            out[k] = static_cast<std::uint16_t>(in[k] + 1);
        }
    }
    // Must be set before a conversion whose result matters: at 0 the loop does nothing and `out`
    // keeps its old content. It may not exceed `pixel_max_channels`, the size of `seen`.
    int channels = 0;
    Pixel seen{};

private:
    int* deleted_;
};

// `simple[i]` is the limit for a pixel corner with i + 1 inks, so {1.0, 0.8} leaves one ink whole
// and cuts two inks to 0.8 each. The fill is checked with EXPECT because ASSERT needs a function
// returning void.
CNClrInkLimit nclr_limit_of(std::vector<float> simple, std::int32_t method)
{
    CNClrInkLimit limit;
    EXPECT_EQ(limit.FillFromSimple(static_cast<int>(simple.size()), simple.data()), 1U);
    limit.SetMethod(method);
    return limit;
}

// The three actions by name, each set up for the limit.
struct Variant {
    // Also a key, not just a failure label: the tests compare it with "legacy" to pick the
    // expected values, so renaming an entry changes what they check.
    const char* name;
    // Returns a new action on each call, so no set-up state carries over from one case to the
    // next. The lambdas in the table capture nothing and therefore convert to this plain function
    // pointer.
    std::unique_ptr<NClr_inklimit_pixel_action_base> (*make)();
};
const Variant variants[] = {
    {"simplex SSE2",
     [] { return std::unique_ptr<NClr_inklimit_pixel_action_base>(new NClr_inklimit_pixel_action<1>); }},
    {"simplex plain",
     [] { return std::unique_ptr<NClr_inklimit_pixel_action_base>(new NClr_inklimit_pixel_action<0>); }},
    {"legacy", [] { return std::unique_ptr<NClr_inklimit_pixel_action_base>(new NClr_inklimit_legacy_pixel_action); }},
};

// Rounds to the nearest word, halves away from zero: 0.5 gives 32767.5 and so 32768. The fraction
// must lie in 0 to 1, as the cast would wrap anything outside.
std::uint16_t word(double fraction)
{
    return static_cast<std::uint16_t>(std::lround(fraction * 65535.0));
}

// The expected values are the corner rows (1, 0), (0, 1) and (0.8, 0.8) weighted by hand. At (1.0,
// 0.5) both methods mix half of row 1 and half of row 3: ink 0 gets 0.5 + 0.4 = 0.9 and ink 1 gets
// 0.4. At (0.5, 0.5) simplex walks straight from no ink to both inks and gives 0.4, while legacy
// weights all four corners by a quarter and gives 0.25 + 0.2 = 0.45.
TEST(NClrInkLimitAction, TwoInksWithSimpleOneAndPointEight)
{
    const CNClrInkLimit limit = nclr_limit_of({1.0F, 0.8F}, 1);
    struct Case {
        double in0, in1;
        double simplex0, simplex1;
        double legacy0, legacy1;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.8, 0.8, 0.8, 0.8}, {1.0, 0.0, 1.0, 0.0, 1.0, 0.0},
        {1.0, 0.5, 0.9, 0.4, 0.9, 0.4}, {0.5, 0.5, 0.4, 0.4, 0.45, 0.45},  // legacy: 0.5 - 0.2 x 0.5 x 0.5
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Variant& v : variants) {
        const auto action = v.make();
        ASSERT_EQ(action->setup(limit, 2, nullptr), 1U) << v.name;
        const bool legacy = std::string(v.name) == "legacy";
        for (const Case& c : cases) {
            std::uint16_t pixel[2] = {word(c.in0), word(c.in1)};
            action->convert16(pixel, pixel);  // in place
            EXPECT_NEAR(pixel[0], (legacy ? c.legacy0 : c.simplex0) * 65535.0, 1.0)
                << v.name << " " << c.in0 << " " << c.in1;
            EXPECT_NEAR(pixel[1], (legacy ? c.legacy1 : c.simplex1) * 65535.0, 1.0)
                << v.name << " " << c.in0 << " " << c.in1;
        }
        // A full pixel falls exactly on the last row, so no tolerance is needed: 0.8 x 65535 =
        // 52428.
        std::uint16_t full[2] = {65535, 65535};
        action->convert16(full, full);
        EXPECT_EQ(full[0], 52428) << v.name;
        EXPECT_EQ(full[1], 52428) << v.name;
    }
}

// Two properties that hold whatever the interpolation: at a corner only that corner's row counts,
// and with unit limits the weighted rows add up to the input again. Both are tried for each ink
// count the simplex actions take.
TEST(NClrInkLimitAction, EveryMethodReturnsTheCornerRowsAndKeepsUnitLimits)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> fraction(0.0F, 1.0F);
    for (int n = 1; n <= nclr_simplex_max_channels; ++n) {
        // A table of random exception rows: every method passes through each corner's row.
        CNClrInkLimit limit = nclr_limit_of(std::vector<float>(static_cast<std::size_t>(n), 1.0F), 1);
        const CNClrInkLimit unit = nclr_limit_of(std::vector<float>(static_cast<std::size_t>(n), 1.0F), 1);
        // Row 0, the pixel without ink, keeps its default zeros. The other rows become exceptions.
        for (std::uint32_t c = 1; c < limit.CombinationCount(); ++c) {
            std::vector<float> row(static_cast<std::size_t>(n), 0.0F);
            for (int i = 0; i < n; ++i) {
                // Bit i of the combination number stands for ink i, and inks outside the
                // combination stay at 0. For n = 3, row 0b101 gets random values for inks 0 and 2
                // and a 0 for ink 1.
                row[static_cast<std::size_t>(i)] = (c >> i & 1U) != 0 ? fraction(random) : 0.0F;
            }
            limit.SetCombination(c, row.data());
        }
        for (const Variant& v : variants) {
            const auto action = v.make();
            ASSERT_EQ(action->setup(limit, n, nullptr), 1U) << v.name;
            for (std::uint32_t c = 0; c < limit.CombinationCount(); ++c) {
                Pixel pixel{};
                for (int i = 0; i < n; ++i) {
                    // The same bit order turns the row number into its corner pixel: 0b101 gives
                    // (65535, 0, 65535), which must come back as row 5 of the table.
                    pixel[static_cast<std::size_t>(i)] = (c >> i & 1U) != 0 ? 65535 : 0;
                }
                action->convert16(pixel.data(), pixel.data());
                for (int i = 0; i < n; ++i) {
                    EXPECT_NEAR(pixel[static_cast<std::size_t>(i)], limit.GetCombination(c)[i] * 65535.0, 1.0)
                        << v.name << " n " << n << " corner " << c << " channel " << i;
                }
            }
            const auto identity = v.make();
            ASSERT_EQ(identity->setup(unit, n, nullptr), 1U) << v.name;
            std::uniform_int_distribution<int> words(0, 65535);
            for (int k = 0; k < 200; ++k) {
                Pixel in{};
                for (int i = 0; i < n; ++i) {
                    in[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(words(random));
                }
                Pixel out{};
                identity->convert16(in.data(), out.data());
                for (int i = 0; i < n; ++i) {
                    // One word of difference is allowed because the input passes through float
                    // arithmetic and is rounded again.
                    EXPECT_NEAR(out[static_cast<std::size_t>(i)], in[static_cast<std::size_t>(i)], 1.0)
                        << v.name << " n " << n;
                }
            }
        }
    }
}

// The two simplex actions must agree to the bit, not just within a tolerance, so that the choice
// of method 1 or 3 does not change the output. The generator has a fixed seed, which makes a
// failure repeatable.
TEST(NClrInkLimitAction, Sse2AndPlainSimplexGiveTheSameWords)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> fraction(0.0F, 1.0F);
    std::uniform_int_distribution<int> words(0, 65535);
    // A million pixels in all, spread over the channel counts.
    constexpr int pixels = 1000000 / nclr_simplex_max_channels;
    for (int n = 1; n <= nclr_simplex_max_channels; ++n) {
        std::vector<float> simple(static_cast<std::size_t>(n));
        for (float& s : simple) {
            s = fraction(random);
        }
        CNClrInkLimit limit = nclr_limit_of(simple, 1);
        // Only every third row becomes an exception, so the table mixes default and custom rows.
        // For n = 3 these are rows 1, 4 and 7.
        for (std::uint32_t c = 1; c < limit.CombinationCount(); c += 3) {
            std::vector<float> row(static_cast<std::size_t>(n), 0.0F);
            for (int i = 0; i < n; ++i) {
                row[static_cast<std::size_t>(i)] = (c >> i & 1U) != 0 ? fraction(random) : 0.0F;
            }
            limit.SetCombination(c, row.data());
        }
        NClr_inklimit_pixel_action<1> sse2;
        NClr_inklimit_pixel_action<0> plain;
        ASSERT_EQ(sse2.setup(limit, n, nullptr), 1U);
        ASSERT_EQ(plain.setup(limit, n, nullptr), 1U);
        // The table address must be a multiple of 32 bytes. This is checked for each ink count,
        // since each set-up fills a table of another size.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sse2.table()) % 32, 0U);
        int differing = 0;
        for (int k = 0; k < pixels; ++k) {
            Pixel in{};
            for (int i = 0; i < n; ++i) {
                // A share of equal channels, whose order the sort leaves open.
                in[static_cast<std::size_t>(i)] =
                    k % 8 == 0 ? std::uint16_t{40000} : static_cast<std::uint16_t>(words(random));
            }
            Pixel a{};
            Pixel b{};
            sse2.convert16(in.data(), a.data());
            plain.convert16(in.data(), b.data());
            // The whole arrays are compared, including the channels past n, which start at 0 in
            // both. Mismatches are counted so that a fault gives one message per ink count, not
            // one per pixel.
            differing += a != b ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "n " << n;
    }
}

// Two inks in a pixel of five channels: channels 0 and 1 are limited, 2 to 4 pass unchanged, and
// all five then go through `next`. Ink 0 goes 65535, 52428 after the limit, 52429 after the
// recorder; channel 2 goes 7, then 8.
TEST(NClrInkLimitAction, FurtherChannelsAreCopiedAndTheResultGoesThroughNext)
{
    const CNClrInkLimit limit = nclr_limit_of({1.0F, 0.8F}, 1);
    for (const Variant& v : variants) {
        // Declared outside the inner block, because the recorder's destructor writes to it when
        // `action` goes out of scope at the block's end.
        int deleted = 0;
        {
            auto* next = new Recording_action(&deleted);
            next->channels = 5;
            const auto action = v.make();
            // A successful set-up hands `next` to the action, which is why the test keeps only a
            // raw pointer and does not delete it.
            ASSERT_EQ(action->setup(limit, 5, next), 1U) << v.name;
            EXPECT_EQ(action->next(), next);
            const std::uint16_t in[5] = {65535, 65535, 7, 8, 9};
            std::uint16_t out[5] = {};
            action->convert16(in, out);
            EXPECT_EQ(next->seen[0], 52428) << v.name;
            EXPECT_EQ(next->seen[4], 9) << v.name;
            EXPECT_EQ(out[0], 52429) << v.name;
            EXPECT_EQ(out[2], 8) << v.name;
        }
        EXPECT_EQ(deleted, 1) << v.name << ": the action deletes its next";
    }
}

// Set-up has two separate bounds: the ink count, which only the simplex actions limit below nine,
// and the pixel channels, which must cover the inks and not exceed `pixel_max_channels`. The case
// at exactly that maximum guards against an off-by-one.
TEST(NClrInkLimitAction, SetupRefusesWhatTheWorkingPixelCannotHold)
{
    CNClrInkLimit nine;
    ASSERT_EQ(nine.FillFromSimple(9, nullptr), 1U);
    const CNClrInkLimit three = nclr_limit_of({1.0F, 0.9F, 0.8F}, 1);
    struct Case {
        const char* what;
        const CNClrInkLimit* limit;
        int pixel_channels;
        Cond_value simplex;
        Cond_value legacy;
    };
    const Case cases[] = {
        {"nine inks", &nine, 9, 0, 1},
        {"pixel channels at the working pixel's size", &three, pixel_max_channels, 1, 1},
        {"pixel channels above it", &three, pixel_max_channels + 1, 0, 0},
        {"pixel channels below the inks", &three, 2, 0, 0},
        {"negative pixel channels", &three, -1, 0, 0},
    };
    for (const Case& c : cases) {
        for (const Variant& v : variants) {
            // Order of declaration matters: `deleted` has to outlive both the recorder and the
            // action, whichever of them ends up destroying the recorder.
            int deleted = 0;
            auto next = std::make_unique<Recording_action>(&deleted);
            const auto action = v.make();
            const Cond_value status = action->setup(*c.limit, c.pixel_channels, next.get());
            EXPECT_EQ(status, std::string(v.name) == "legacy" ? c.legacy : c.simplex) << c.what << ", " << v.name;
            // Ownership moves only on success. After a refusal the unique_ptr must still delete
            // `next`; after success it has to let go, or the recorder would be deleted twice.
            if (cond_ok(status)) {
                (void)next.release();
            }
        }
    }
}

TEST(NClrInkLimitAction, CreateChoosesByMethodAndLeavesNextWithTheCallerOnFailure)
{
    struct Case {
        std::int32_t method;
        const char* expected;
    };
    // Bit 0 of the method selects simplex, and bit 1 then rules out SSE2. Without bit 0, bit 1 has
    // no effect, so 0 and 2 both give the legacy action.
    const Case cases[] = {{0, "legacy"}, {2, "legacy"}, {1, "simplex SSE2"}, {3, "simplex plain"}};
    for (const Case& c : cases) {
        const CNClrInkLimit limit = nclr_limit_of({1.0F, 0.9F}, c.method);
        int deleted = 0;
        auto* next = new Recording_action(&deleted);
        Pixel_action* out = nullptr;
        ASSERT_EQ(ink_create_nclr_action(limit, 4, next, &out), 1U) << c.method;
        const std::unique_ptr<Pixel_action> action(out);
        const char* made = dynamic_cast<NClr_inklimit_legacy_pixel_action*>(out) != nullptr ? "legacy"
                           : dynamic_cast<NClr_inklimit_pixel_action<1>*>(out) != nullptr   ? "simplex SSE2"
                           : dynamic_cast<NClr_inklimit_pixel_action<0>*>(out) != nullptr   ? "simplex plain"
                                                                                            : "other";
        EXPECT_STREQ(made, c.expected) << c.method;
    }

    CNClrInkLimit nine;
    ASSERT_EQ(nine.FillFromSimple(9, nullptr), 1U);
    int deleted = 0;
    // On the stack on purpose: the failed call must neither keep nor delete it, and `deleted`
    // staying 0 shows that.
    Recording_action next(&deleted);
    // Starts at a non-null address so that the check can tell an output left alone from one set to
    // null.
    Pixel_action* untouched = &next;
    EXPECT_EQ(ink_create_nclr_action(nine, 9, &next, &untouched), 0U);
    EXPECT_EQ(untouched, &next);
    EXPECT_EQ(deleted, 0);
}

// The bad values sit in row 3, the corner that a full two-ink pixel hits. Both NaN and infinity
// must end as 0 there, so a broken table prints nothing instead of full ink.
TEST(NClrInkLimitAction, ATableThatIsNotFiniteGivesNoInk)
{
    CNClrInkLimit limit = nclr_limit_of({1.0F, 1.0F}, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[2] = {nan, inf};
    limit.SetCombination(3, bad);
    for (const Variant& v : variants) {
        const auto action = v.make();
        ASSERT_EQ(action->setup(limit, 2, nullptr), 1U);
        std::uint16_t pixel[2] = {65535, 65535};
        action->convert16(pixel, pixel);
        EXPECT_EQ(pixel[0], 0) << v.name;
        EXPECT_EQ(pixel[1], 0) << v.name;
    }
}

TEST(NClrInkLimitAction, SixInksRunThroughTheFourChannelAndLabFloatHelpers)
{
    // The float helpers hand the action a whole pixel: six inks read and write past the four CMYK or
    // three Lab values given, whatever those values are.
    const CNClrInkLimit unit = nclr_limit_of(std::vector<float>(6, 1.0F), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Not finite, far out of range, just outside 0 to 1, a denormal, and one ordinary value for
    // comparison.
    const float values[] = {nan, inf, -inf, 1e30F, -1e30F, -1.0F, 2.0F, 1e-40F, 0.5F};
    for (const Variant& v : variants) {
        const auto action = v.make();
        ASSERT_EQ(action->setup(unit, 6, nullptr), 1U) << v.name;
        for (const float x : values) {
            const std::array<float, 4> cmyk{x, 0.25F, x, 1.0F};
            // The fifth element is a sentinel: only four values are asked for, so it must still be
            // -1 after the call.
            std::array<float, 5> out{-1.0F, -1.0F, -1.0F, -1.0F, -1.0F};
            ASSERT_EQ(action->convert_float_n(4, cmyk.data(), out.data()), 4);
            for (std::size_t i = 0; i < 4; ++i) {
                // With unit limits the action changes nothing, so the expected value is simply the
                // helper's own 16-bit conversion of the input. That keeps the test independent of
                // how NaN or infinity is mapped.
                EXPECT_NEAR(out[i], pixel_unit_to16(cmyk[i]) / 65535.0, 1.5 / 65535.0) << v.name << " " << x;
            }
            EXPECT_EQ(out[4], -1.0F) << v.name;

            std::array<float, 7> inks{};
            inks[6] = -1.0F;
            // Lab fills three of the six inks. The other three must be read as 0, not as leftover
            // memory, and come out as exactly 0; `inks[6]` is again the sentinel.
            ASSERT_EQ(action->convert_lab_float(6, x, x, 20.0F, inks.data()), 6);
            std::array<std::uint16_t, 3> lab{};
            pixel_lab_to16(x, x, 20.0F, lab.data());
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(inks[i], lab[i] / 65535.0, 1.5 / 65535.0) << v.name << " " << x;
            }
            EXPECT_EQ(inks[3], 0.0F) << v.name;
            EXPECT_EQ(inks[5], 0.0F) << v.name;
            EXPECT_EQ(inks[6], -1.0F) << v.name;
        }
    }
}

}  // namespace
