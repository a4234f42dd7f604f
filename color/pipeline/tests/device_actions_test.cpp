// The device conversion actions: their formulas on the boundary pixels, the 8-bit path, the preview
// table path and in-place conversion.
#include "color/pipeline/device_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "color/convdata/default_conversions.h"

namespace {

using Words = std::vector<std::uint16_t>;
using Bytes = std::vector<std::uint8_t>;

// The caller gives the output size because an action's channel count can change between input and
// output. The 0xABCD fill makes a channel that the action leaves unwritten show up as a mismatch
// instead of passing as a 0.
Words run16_sized(Pixel_action& action, Words in, std::size_t out_count)
{
    Words out(out_count, 0xABCD);
    action.convert16(in.data(), out.data());
    return out;
}

Bytes run8_sized(Pixel_action& action, Bytes in, std::size_t out_count)
{
    Bytes out(out_count, 0xAB);
    action.convert8(in.data(), out.data());
    return out;
}

}  // namespace

TEST(Device_actions, Formulas)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Pixel_action>()> make;
        Words in;
        Words out;
    };
    // The null pointer carries only a type for the generic lambda to deduce and is never
    // dereferenced. What comes back is a factory, so each case runs on an action of its own.
    auto make = [](auto* unused) {
        using T = std::remove_pointer_t<decltype(unused)>;
        return std::function<std::unique_ptr<Pixel_action>()>([] { return std::make_unique<T>(); });
    };
    const auto cmyk_rgb = make(static_cast<Cmyk_to_rgb_cc*>(nullptr));
    const auto bw_rgb = make(static_cast<Bw_to_rgb_cc*>(nullptr));
    const auto rgb_k = make(static_cast<Rgb_to_k*>(nullptr));
    const auto ymck_k = make(static_cast<Ymck_to_k*>(nullptr));
    // CMYK inputs are in C, M, Y, K order, also for Ymck_to_k. Half K over half cyan leaves 32767
    // * 32767 / 65535 = 16383 of red. For yellow under half K, the K of 32768 gains the rounded
    // share of yellow's 11776 in the remaining 32767, which is 5888, so 38656 is expected.
    const Case cases[] = {
        {"paper", cmyk_rgb, {0, 0, 0, 0}, {65535, 65535, 65535}},
        {"full K over colour", cmyk_rgb, {1234, 40000, 999, 65535}, {0, 0, 0}},
        {"cyan", cmyk_rgb, {65535, 0, 0, 0}, {0, 65535, 65535}},
        {"half K over half cyan", cmyk_rgb, {32768, 0, 0, 32768}, {16383, 32767, 32767}},
        {"gray 0", bw_rgb, {0}, {65535, 65535, 65535}},
        {"gray full", bw_rgb, {65535}, {0, 0, 0}},
        {"RGB white", rgb_k, {65535, 65535, 65535}, {0}},  // s = 66815 held to 65535
        {"RGB black", rgb_k, {0, 0, 0}, {65535}},
        {"RGB 128 bytes", rgb_k, {32896, 32896, 32896}, {31996}},  // s = 33539
        {"no ink", ymck_k, {0, 0, 0, 0}, {0}},
        {"CMY full", ymck_k, {65535, 65535, 65535, 0}, {65535}},  // d held; past a signed 32-bit product
        {"magenta", ymck_k, {0, 65535, 0, 0}, {32768}},
        {"full K", ymck_k, {5, 6, 7, 65535}, {65535}},
        {"yellow half K", ymck_k, {0, 0, 65535, 32768}, {32768 + (32767U * 11776U + 32767U) / 65535U}},
        {"gray to CMYK", make(static_cast<Simple_bw_to_cmyk*>(nullptr)), {4321}, {0, 0, 0, 4321}},
        {"RGB inverted", make(static_cast<V1_rgb_to_cmyk*>(nullptr)), {0, 65535, 1000}, {65535, 0, 64535, 0}},
        {"CMYK copy", make(static_cast<Cmyk_dummy_cc*>(nullptr)), {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const auto action = c.make();
        EXPECT_EQ(run16_sized(*action, c.in, c.out.size()), c.out) << c.what;
        // In place: the output over the input.
        Words buffer = c.in;
        // The shared buffer must hold the longer of the two pixels: gray to RGB reads one channel
        // and writes three, and CMYK to RGB does the reverse.
        buffer.resize(std::max(c.in.size(), c.out.size()));
        action->convert16(buffer.data(), buffer.data());
        // Only the output channels are compared, since CMYK to RGB leaves a fourth channel in the
        // buffer that is no part of the result.
        EXPECT_EQ(Words(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.out.size())), c.out)
            << c.what << " in place";
    }
}

TEST(Device_actions, EightBit)
{
    Bw_to_rgb_cc bw;
    EXPECT_EQ(run8_sized(bw, {128}, 3), (Bytes{127, 127, 127}));
    Rgb_to_k rgb_k;
    // The 16-bit result for the same gray, 31996, divided by 257 is 124.498, so both depths agree
    // on 124.
    EXPECT_EQ(run8_sized(rgb_k, {128, 128, 128}, 1), (Bytes{124}));
    Cmyk_to_rgb_cc cmyk;
    EXPECT_EQ(run8_sized(cmyk, {255, 0, 128, 0}, 3), (Bytes{0, 255, 127}));
    Simple_bw_to_cmyk bw_cmyk;
    EXPECT_EQ(run8_sized(bw_cmyk, {77}, 4), (Bytes{0, 0, 0, 77}));
    V1_rgb_to_cmyk rgb_cmyk;
    EXPECT_EQ(run8_sized(rgb_cmyk, {0, 255, 10}, 4), (Bytes{255, 0, 245, 0}));

    // Ymck_to_k on bytes, and the stand-alone byte form over a pixel stored Y, M, C, K.
    Ymck_to_k k;
    for (const Bytes& cmyk_bytes : {Bytes{0, 255, 0, 0}, Bytes{10, 200, 30, 40}, Bytes{255, 255, 255, 0}}) {
        // Ymck_to_k reads C, M, Y, K while ymck8_to_k8 wants yellow first, so the first and third
        // bytes change places. Only the middle pixel has different C and Y values, so a mixed-up
        // order could show only there.
        const std::uint8_t ymck[4] = {cmyk_bytes[2], cmyk_bytes[1], cmyk_bytes[0], cmyk_bytes[3]};
        EXPECT_EQ(run8_sized(k, cmyk_bytes, 1)[0], ymck8_to_k8(ymck));
    }
    const float magenta[4] = {0, 100, 0, 0};
    // The expected value is about 50.0008, not 50: the percent form gives the 16-bit result 32768,
    // with 655.35 steps to a percent.
    EXPECT_FLOAT_EQ(ymck_percent_to_k_percent(magenta), static_cast<float>(32768 / 655.35));
    const float black[4] = {30, 0, 0, 100};
    EXPECT_FLOAT_EQ(ymck_percent_to_k_percent(black), 100.0F);
    EXPECT_EQ(rgb16_to_k(32896, 32896, 32896), 31996);
}

TEST(Device_actions, LabThroughTheDefaultDisplayConversion)
{
    static_cast<void>(cc_default_preview_model());
    V1_lab_to_rgb to_rgb;
    V1_lab_to_cmyk to_cmyk;
    const Words lab{42000, 40000, 20000};  // L* 64.1, a* 27.6, b* -50.2
    std::array<float, 3> expected{};
    // The 16-bit encoding has 655.35 steps per unit of L*, and 257 steps per unit of a* and b*
    // after an offset of 128. The action must decode the words in the same way to reach the same
    // display colour.
    static_cast<void>(cc_default_lab_to_display_rgb(std::array<float, 3>{static_cast<float>(42000 / 655.35),
                                                                         static_cast<float>(40000 / 257.0 - 128),
                                                                         static_cast<float>(20000 / 257.0 - 128)},
                                                    expected));
    const Words rgb = run16_sized(to_rgb, lab, 3);
    const Words cmyk = run16_sized(to_cmyk, lab, 4);
    for (std::size_t c = 0; c < 3; ++c) {
        // The display conversion yields floats on the 0 to 255 scale, so 257 takes them to 16 bits
        // and the added 0.5 rounds to nearest.
        EXPECT_EQ(rgb[c], static_cast<std::uint16_t>(expected[c] * 257.0F + 0.5F)) << c;
        // The CMYK result is the plain inversion of the RGB one, with nothing moved into K.
        EXPECT_EQ(cmyk[c], 65535 - rgb[c]) << c;
    }
    EXPECT_EQ(cmyk[3], 0);

    const Bytes lab8{163, 156, 78};  // L* 63.9, a* 28, b* -50
    const Bytes rgb8 = run8_sized(to_rgb, lab8, 3);
    const Bytes cmyk8 = run8_sized(to_cmyk, lab8, 4);
    static_cast<void>(
        cc_default_lab_to_display_rgb(std::array<float, 3>{static_cast<float>(163 / 2.55), 28, -50}, expected));
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(rgb8[c], static_cast<std::uint8_t>(expected[c] + 0.5F)) << c;
        EXPECT_EQ(cmyk8[c], 255 - rgb8[c]) << c;
    }
    EXPECT_EQ(cmyk8[3], 0);
}

TEST(Device_actions, PreviewTablePath)
{
    // The table is owned here and the actions get a bare pointer. Declaring it before them means
    // it is destroyed after them.
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(cc_default_preview_model(), &table, nullptr, false), 1U);
    Cmyk_to_rgb_cc cmyk;
    Bw_to_rgb_cc bw;
    cmyk.set_converter(table.get());
    bw.set_converter(table.get());

    const Words pixel{0x3456, 0x9ABC, 0x1200, 0x4400};
    Words expected(3);
    preview_lookup(*table, pixel.data(), expected.data());
    EXPECT_EQ(run16_sized(cmyk, pixel, 3), expected);
    // Each word shares its high byte with the pixel above, such as 0x34FF with 0x3456, and differs
    // below it.
    EXPECT_EQ(run16_sized(cmyk, {0x34FF, 0x9A00, 0x1277, 0x4401}, 3), expected) << "only high bytes count";
    // A byte b widened to 16 bits is b * 257, so a remainder of 0 shows that the value came from a
    // byte.
    for (std::uint16_t v : expected) {
        EXPECT_EQ(v % 257, 0) << "8-bit precision";
    }

    // With a table set, gray is looked up as K alone, with the other inks at 0. The temporary
    // vector lives until the end of the statement, long enough for the lookup.
    preview_lookup(*table, Words{0, 0, 0, 0x8000}.data(), expected.data());
    EXPECT_EQ(run16_sized(bw, {0x8000}, 3), expected);
    EXPECT_EQ(run8_sized(bw, {0x80}, 3),
              (Bytes{static_cast<std::uint8_t>(expected[0] / 257), static_cast<std::uint8_t>(expected[1] / 257),
                     static_cast<std::uint8_t>(expected[2] / 257)}));

    // Back to the formula when the table is taken away.
    cmyk.set_converter(nullptr);
    EXPECT_EQ(run16_sized(cmyk, {0, 0, 0, 0}, 3), (Words{65535, 65535, 65535}));
}
