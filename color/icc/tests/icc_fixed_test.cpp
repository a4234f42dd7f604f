// Byte order and ICC fixed-point numbers, including the saturation edges and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color/icc/icc_fixed.h"

namespace {

TEST(IccFixed, Swaps)
{
    EXPECT_EQ(icc_swap16(0x1234), 0x3412);
    EXPECT_EQ(icc_swap32(0x12345678U), 0x78563412U);
    EXPECT_EQ(icc_swap64(0x0102030405060708ULL), 0x0807060504030201ULL);
    EXPECT_EQ(icc_swap32(icc_swap32(0xDEADBEEFU)), 0xDEADBEEFU);
}

TEST(IccFixed, Decoding)
{
    EXPECT_FLOAT_EQ(icc_s15f16_to_float(0x00018000U), 1.5F);
    // As a signed word 0xFFFF8000 is -32768, and -32768 / 65536 gives -0.5.
    EXPECT_FLOAT_EQ(icc_s15f16_to_float(0xFFFF8000U), -0.5F);  // -1 + 0.5
    EXPECT_FLOAT_EQ(icc_s15f16_to_float(0x80000000U), -32768.0F);
    // 0.9642 has no exact s15Fixed16 form: 0xF6D5 is 63189, and 63189 / 65536 is about 0.96419, so
    // the check allows one unit of the last place.
    EXPECT_NEAR(icc_s15f16_to_float(0x0000F6D5U), 0.9642, 1.0 / 65536);
    EXPECT_FLOAT_EQ(icc_u16f16_to_float(0xFFFF8000U), 65535.5F);
    EXPECT_FLOAT_EQ(icc_u8f8_to_float(0x0233), 2.19921875F);
    EXPECT_FLOAT_EQ(icc_u8f8_to_float(0xFFFF), 255.99609375F);
}

TEST(IccFixed, EncodingSaturatesAndTruncates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct S15 {
        double x;
        std::uint32_t word;
    };
    // Scaled values are cut toward zero, not rounded: 0.9642 * 65536 is 63189.8 and gives 0xF6D5,
    // where rounding would give 0xF6D6. The -1e-9 row tells truncation from floor, which would
    // give 0xFFFFFFFF.
    const S15 s15[] = {
        {1.5, 0x00018000U},
        {-1.5, 0xFFFE8000U},
        {0.9642, 0x0000F6D5U},
        {-32768.0, 0x80000000U},
        {-32768.5, 0x80000000U},
        {32767.99, 0x7FFFFD70U},
        {32768.0, 0x7FFFFFFFU},
        {inf, 0x7FFFFFFFU},
        {-inf, 0x80000000U},
        {nan, 0U},
        {-1e-9, 0U},
    };
    for (const S15& c : s15) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(icc_float_to_s15f16(c.x), c.word);
    }
    EXPECT_EQ(icc_float_to_u16f16(1.5), 0x00018000U);
    EXPECT_EQ(icc_float_to_u16f16(-0.1), 0U);
    EXPECT_EQ(icc_float_to_u16f16(65534.9999), 0xFFFEFFF9U);
    // Saturation starts at 65535.0 itself, so the result jumps to all ones instead of the plain
    // 0xFFFF0000. The u8Fixed8 encoder does the same at 255.0.
    EXPECT_EQ(icc_float_to_u16f16(65535.0), 0xFFFFFFFFU);
    EXPECT_EQ(icc_float_to_u16f16(nan), 0U);
    EXPECT_EQ(icc_float_to_u8f8(2.2), 0x0233);
    EXPECT_EQ(icc_float_to_u8f8(-1.0), 0);
    EXPECT_EQ(icc_float_to_u8f8(254.999), 0xFEFF);
    EXPECT_EQ(icc_float_to_u8f8(255.0), 0xFFFF);
    EXPECT_EQ(icc_float_to_u8f8(nan), 0);
}

}  // namespace
