#include "rtl/text/vax_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The word of four file bytes in their order on disk.
constexpr std::uint32_t le(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return static_cast<std::uint32_t>(b0) | (static_cast<std::uint32_t>(b1) << 8) |
           (static_cast<std::uint32_t>(b2) << 16) | (static_cast<std::uint32_t>(b3) << 24);
}

}  // namespace

TEST(Vax_float, KnownWordsBothWays)
{
    struct Case {
        float value;
        std::uint32_t word;
    };
    const Case cases[] = {
        {0.0F, 0},
        {1.0F, le(0x80, 0x40, 0x00, 0x00)},
        {0.5F, le(0x00, 0x40, 0x00, 0x00)},
        {-2.0F, le(0x00, 0xC1, 0x00, 0x00)},
        {100.0F, le(0xC8, 0x43, 0x00, 0x00)},
        // Low fraction bits travel in the high half.
        {1.0F + std::ldexp(1.0F, -23), le(0x80, 0x40, 0x01, 0x00)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util_vax_to_float(c.word), c.value) << c.value;
        EXPECT_EQ(util_float_to_vax(c.value), c.word) << c.value;
    }
    EXPECT_EQ(util_vax_to_float(0x00004080), 1.0F);
}

TEST(Vax_float, LowExponentFieldsReadAsZero)
{
    // Fields 0 and 1 would become IEEE infinities, NaN or huge values under the plain rule.
    for (const std::uint32_t word : {0x00000001U, 0x0000007FU, 0xFFFF807FU, 0x00000080U, 0x12348000U, 0xFFFF00FFU}) {
        EXPECT_EQ(util_vax_to_float(word), 0.0F) << std::hex << word;
    }
    // Field 2 is the smallest that converts: an IEEE exponent field of 0, a subnormal or zero.
    EXPECT_EQ(util_vax_to_float(0x00000100U), 0.0F);
    EXPECT_EQ(util_vax_to_float(0x00000140U), std::ldexp(1.0F, -127));
    EXPECT_TRUE(std::isfinite(util_vax_to_float(0xFFFFFFFFU)));
}

TEST(Vax_float, RoundTripsAndOutOfRangeValues)
{
    for (const float v : {1.0e-30F, 3.14159F, -0.0227F, 65535.0F, 1.0e30F, -1.7e38F / 2}) {
        EXPECT_EQ(util_vax_to_float(util_float_to_vax(v)), v) << v;
    }
    EXPECT_EQ(util_float_to_vax(-0.0F), 0U);
    EXPECT_EQ(util_float_to_vax(std::numeric_limits<float>::quiet_NaN()), 0U);
    EXPECT_EQ(util_float_to_vax(std::numeric_limits<float>::denorm_min()), 0U);
    const float big = util_vax_to_float(util_float_to_vax(std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_GT(big, 1.0e38F);
    EXPECT_EQ(util_vax_to_float(util_float_to_vax(-std::numeric_limits<float>::max())), -big);
}
