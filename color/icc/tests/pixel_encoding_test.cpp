// Pixel encodings: the values the colour-difference checks and profile writers depend on, the
// single-precision rounding points, channel order, clamping and the wrap of unclamped encoders.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

#include "color/icc/pixel_encoding.h"

namespace {

using Lab16 = std::array<std::uint16_t, 3>;
using Lab8 = std::array<std::uint8_t, 3>;
using Labf = std::array<float, 3>;
using Labi = std::array<std::int32_t, 3>;

Lab16 to_lab16(Labf in)
{
    Lab16 out{};
    icc_lab_to_lab16(in, out);
    return out;
}

Lab8 to_lab8(Labf in)
{
    Lab8 out{};
    icc_lab_to_lab8(in, out);
    return out;
}

TEST(PixelEncoding, LabEncodersRoundAndClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // L is scaled by 655.35; a and b are shifted by 128 and scaled by 257; then 0.5 is added and
    // the fraction dropped. So a = 0.5 gives 128.5 x 257 + 0.5 = 33025. Values beyond the range
    // stop at its ends, and NaN becomes 0.
    const std::pair<Labf, Lab16> lab16[] = {
        {{100, 0, 0}, {65535, 32896, 32896}},
        {{0, -128, 127}, {0, 0, 65535}},
        {{101, -200, 200}, {65535, 0, 65535}},
        // 50 x 655.35f + 0.5 is 32767.99878, which single precision makes 32767.998.
        {{50, 0.5F, -0.5F}, {32767, 33025, 32768}},
        {{-1, nan, 1e30F}, {0, 0, 65535}},
    };
    for (const auto& [in, out] : lab16) {
        EXPECT_EQ(to_lab16(in), out);
    }
    // In 8 bits a and b are just shifted by 128 and rounded: -127.5 gives 0.5 + 0.5 = 1, and 126.4
    // gives 254.9, cut to 254.
    const std::pair<Labf, Lab8> lab8[] = {
        // 50 x 2.55f + 0.5 is 127.9999976, which single precision makes 128.
        {{50, 0, 0}, {128, 128, 128}},
        {{0, -128.6F, 127}, {0, 0, 255}},
        {{100, -127.5F, 126.4F}, {255, 1, 254}},
        {{nan, 1000, -1000}, {0, 255, 0}},
    };
    for (const auto& [in, out] : lab8) {
        EXPECT_EQ(to_lab8(in), out);
    }

    // Integer Lab clamps on the exact integer, so extreme values cannot overflow.
    const std::pair<Labi, Lab16> lab_i16[] = {
        {{100, 0, 0}, {65535, 32896, 32896}},
        {{50, -128, 127}, {32767, 0, 65535}},
        {{-5, -129, 128}, {0, 0, 65535}},
        {{INT_MAX, INT_MIN, INT_MAX}, {65535, 0, 65535}},
    };
    for (const auto& [in, out] : lab_i16) {
        Lab16 got{};
        icc_lab_i_to_lab16(in, got);
        EXPECT_EQ(got, out);
    }
    const std::pair<Labi, Lab8> lab_i8[] = {
        {{50, 0, 0}, {128, 128, 128}},
        {{100, -128, 127}, {255, 0, 255}},
        {{200, INT_MIN, INT_MAX}, {255, 0, 255}},
    };
    for (const auto& [in, out] : lab_i8) {
        Lab8 got{};
        icc_lab_i_to_lab8(in, got);
        EXPECT_EQ(got, out);
    }
}

TEST(PixelEncoding, LabDecoders)
{
    Labf f{};
    // 0x8080 is 32896, exactly 128 x 257, so a and b decode to a true zero and can be compared for
    // equality. L has no such luck: 32768 / 655.35 is 50.00076.
    icc_lab16_to_lab(Lab16{0x8000, 0x8080, 0x8080}, f);
    EXPECT_NEAR(f[0], 50.00076, 1e-5);
    EXPECT_EQ(f[1], 0.0F);
    EXPECT_EQ(f[2], 0.0F);
    Labi i{};
    icc_lab16_to_lab_i(Lab16{0x8000, 0, 0xFFFF}, i);
    EXPECT_EQ(i, (Labi{50, -128, 127}));
    icc_lab16_to_lab_i(Lab16{65535, 100, 0x8080 + 200}, i);
    EXPECT_EQ(i, (Labi{100, -127, 0}));  // -127.6 and 0.78 truncate toward zero

    icc_lab8_to_lab(Lab8{255, 0, 255}, f);
    EXPECT_NEAR(f[0], 100.0, 1e-4);
    EXPECT_EQ(f[1], -128.0F);
    EXPECT_EQ(f[2], 127.0F);
    // 128 / 2.55 is 50.196, which the integer decoder cuts to 50.
    icc_lab8_to_lab_i(Lab8{128, 128, 1}, i);
    EXPECT_EQ(i, (Labi{50, 0, -127}));

    // Encoding then decoding stays within one step of either encoding.
    for (float L = 0; L <= 100; L += 2.5F) {
        for (float a = -128; a <= 127; a += 7.25F) {
            Labf back{};
            icc_lab16_to_lab(to_lab16({L, a, -a - 1}), back);
            EXPECT_NEAR(back[0], L, 1 / 655.35);
            EXPECT_NEAR(back[1], a, 1 / 257.0);
            EXPECT_NEAR(back[2], -a - 1, 1 / 257.0);
        }
    }
}

TEST(PixelEncoding, CmykOrderAndRounding)
{
    Ymck_record r{};
    // The input runs C, M, Y, K but the record Y, M, C, K: the first word, 65535, comes out as c,
    // and the third as y. Values become percentages, so 257 / 65535 gives 0.392.
    icc_cmyk16_to_ymck(std::array<std::uint16_t, 4>{65535, 0, 32768, 257}, r);
    EXPECT_NEAR(r.y, 50.0008, 1e-4);
    EXPECT_EQ(r.m, 0.0F);
    EXPECT_NEAR(r.c, 100.0, 1e-4);
    EXPECT_NEAR(r.k, 0.392157, 1e-5);
    std::array<std::int32_t, 4> ints{};
    // The integer forms use 0 to 255 instead of percent, dividing by 257 and rounding: 128 / 257
    // is 0.498 and gives 0, 129 / 257 is 0.502 and gives 1.
    icc_cmyk16_to_ymck_i(std::array<std::uint16_t, 4>{65535, 128, 32768, 129}, ints);
    EXPECT_EQ(ints, (std::array<std::int32_t, 4>{128, 0, 255, 1}));
    std::array<std::uint8_t, 4> bytes{};
    icc_cmyk16_to_ymck8(std::array<std::uint16_t, 4>{65535, 128, 32768, 129}, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{128, 0, 255, 1}));

    icc_cmyk8_to_ymck(std::array<std::uint8_t, 4>{255, 0, 51, 128}, r);
    EXPECT_NEAR(r.y, 20.0, 1e-5);
    EXPECT_EQ(r.m, 0.0F);
    EXPECT_NEAR(r.c, 100.0, 1e-4);
    EXPECT_NEAR(r.k, 50.19608, 1e-4);
    // Bytes keep their values here; just the first and third change places.
    icc_cmyk8_to_ymck_i(std::array<std::uint8_t, 4>{1, 2, 3, 4}, ints);
    EXPECT_EQ(ints, (std::array<std::int32_t, 4>{3, 2, 1, 4}));

    // 30 x 2.55f is 76.4999986 and rounds down; the 16-bit scale likewise.
    const Ymck_record sample{10, 20, 30, 40};
    icc_ymck_to_cmyk8(sample, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{76, 51, 25, 102}));
    std::array<std::uint16_t, 4> words{};
    icc_ymck_to_cmyk16(sample, words);
    EXPECT_EQ(words, (std::array<std::uint16_t, 4>{19660, 13107, 6553, 26214}));

    // Not clamped: 101 % encodes past the maximum and keeps its low bits (66190 -> 654, 258 -> 2);
    // -0.001 % is -0.655 in 16 bits, rounding to -1 (65535), but -0.00255 in 8 bits, rounding to 0;
    // a value outside the 32-bit range, or NaN, gives 0.
    icc_ymck_to_cmyk16({-0.001F, 100, 101, 1e20F}, words);
    // 65535 stands here for two different things: m at a full 100 %, and y wrapped round from -1.
    EXPECT_EQ(words, (std::array<std::uint16_t, 4>{654, 65535, 65535, 0}));
    icc_ymck_to_cmyk8({-0.001F, 100, 101, std::numeric_limits<float>::quiet_NaN()}, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{2, 255, 0, 0}));
}

TEST(PixelEncoding, Rgb)
{
    using Rgb16 = std::array<std::uint16_t, 3>;
    using Rgb8 = std::array<std::uint8_t, 3>;
    using Rgbi = std::array<std::int32_t, 3>;
    using Rgbf = std::array<float, 3>;
    Rgbi i{};
    icc_rgb16_to_rgb_i(Rgb16{65535, 32896, 128}, i);
    EXPECT_EQ(i, (Rgbi{255, 128, 0}));
    Rgbf f{};
    // The float decoder keeps the fraction that the integer one rounds away: 128 / 257 stays
    // 0.498.
    icc_rgb16_to_rgb(Rgb16{65535, 257, 128}, f);
    EXPECT_EQ(f[0], 255.0F);
    EXPECT_EQ(f[1], 1.0F);
    EXPECT_NEAR(f[2], 0.498054, 1e-6);
    icc_rgb8_to_rgb(Rgb8{0, 1, 255}, f);
    EXPECT_EQ(f, (Rgbf{0, 1, 255}));
    icc_rgb8_to_rgb_i(Rgb8{0, 1, 255}, i);
    EXPECT_EQ(i, (Rgbi{0, 1, 255}));
    Rgb16 w{};
    icc_rgb8_to_rgb16(Rgb8{0, 1, 255}, w);
    EXPECT_EQ(w, (Rgb16{0, 257, 65535}));

    // Integer and float encoders keep the low bits, never clamp.
    Rgb8 b{};
    // 300 - 256 leaves 44, and -1 wraps to 255.
    icc_rgb_i_to_rgb8(Rgbi{256, -1, 300}, b);
    EXPECT_EQ(b, (Rgb8{0, 255, 44}));
    // Scaling by 257 comes before the cut to 16 bits: 256 x 257 = 65792, less 65536, is 256.
    // INT_MAX ends in sixteen set bits, so it acts as -1 and gives -257, or 0xFEFF.
    icc_rgb_i_to_rgb16(Rgbi{255, 256, INT_MAX}, w);
    EXPECT_EQ(w, (Rgb16{65535, 256, 0xFEFF}));
    // 0.5 x 257 + 0.5 is 129, while -0.002 x 257 is -0.514, which rounds to -1 and wraps to 65535.
    icc_rgb_to_rgb16(Rgbf{0.5F, 255, -0.002F}, w);
    EXPECT_EQ(w, (Rgb16{129, 65535, 65535}));
    icc_rgb_to_rgb16(Rgbf{1e12F, -1e12F, std::numeric_limits<float>::quiet_NaN()}, w);
    EXPECT_EQ(w, (Rgb16{0, 0, 0}));
    // Halves round away from zero: 127.5 goes up to 128, and -0.5 goes to -1, which wraps to 255.
    icc_rgb_to_rgb8(Rgbf{127.5F, -0.5F, 256}, b);
    EXPECT_EQ(b, (Rgb8{128, 255, 0}));
}

}  // namespace
