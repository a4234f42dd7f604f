// The row entries of the library's pixel actions against their pixel entries: for a table of actions
// from every module that has them (device and ICC actions, calibrations, separation mapping, the spot
// merge and remap steps, chains of them), random rows with packed and padded strides, in place, and
// counts of 0, 1, a few and more than one chunk must give exactly what pixel-by-pixel calls give,
// gaps between pixels untouched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color/calib/calib_action.h"
#include "color/actions/pixel_action.h"
#include "color/context/cc_context.h"
#include "color/convdata/colorant_list.h"
#include "color/pipeline/device_actions.h"
#include "color/pipeline/separation_mapper.h"
#include "color/icc/cmm_dispatch.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/spotconv/spot_merge_actions.h"
#include "color/spotconv/spot_remap_actions.h"
#include "color/values/color_value.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

// One entry of the comparison table. It holds a factory instead of a finished action because each
// check builds two instances, one driven pixel by pixel and one by rows, so that state kept in an
// instance cannot pass from one run to the other. The channel counts set the strides and buffer
// sizes, so they must match what the action reads and writes.
struct Row_case {
    std::string what;
    std::function<std::unique_ptr<Pixel_action>()> make;
    int in_channels;
    int out_channels;
    bool eight_bit;  // whether the action has an 8-bit entry to compare
};

template <class T>
std::vector<T> random_samples(std::mt19937& random, std::size_t count)
{
    // The distribution draws int because the standard does not allow character-sized types such as
    // uint8_t for it. Both bounds are inclusive, so 255 and 65535 can occur.
    std::uniform_int_distribution<int> sample(0, sizeof(T) == 1 ? 255 : 65535);
    std::vector<T> values(count);
    for (T& v : values) {
        v = static_cast<T>(sample(random));
    }
    return values;
}

template <class T>
void pixel_entry(Pixel_action& action, const T* in, T* out)
{
    // The branch for the other width is discarded at compile time; it would not compile, since its
    // pointers have the wrong sample type.
    if constexpr (sizeof(T) == 1) {
        action.convert8(in, out);
    } else {
        action.convert16(in, out);
    }
}

// Strides count samples of T, not bytes: the pixel loops below use p * stride as a vector index
// into the same buffers.
template <class T>
void row_entry(Pixel_action& action, const T* in, std::ptrdiff_t in_stride, T* out, std::ptrdiff_t out_stride,
               std::int32_t count)
{
    if constexpr (sizeof(T) == 1) {
        action.convert_row8(in, in_stride, out, out_stride, count);
    } else {
        action.convert_row16(in, in_stride, out, out_stride, count);
    }
}

// Both entries on separate buffers (the output starts random: the merge steps read it as the
// background) and in place, for each count and stride pair.
template <class T>
void expect_rows_match_pixels(const Row_case& c)
{
    // The fixed seed gives a failing case the same samples on every run.
    std::mt19937 random(11);
    const std::unique_ptr<Pixel_action> by_pixel = c.make();
    const std::unique_ptr<Pixel_action> by_row = c.make();
    // A fatal assertion leaves only this function, so the caller's loop still goes on to its next
    // case.
    ASSERT_NE(by_pixel, nullptr) << c.what;
    for (const std::int32_t count : {0, 1, 7, 200}) {
        for (const int pad : {0, 3}) {
            const std::ptrdiff_t in_stride = c.in_channels + pad;
            // Three channels to four gives strides 3 and 5 without padding, 6 and 11 with it. The
            // extra 1 leaves a gap after each output pixel even when pad is 0, so a row entry that
            // assumes packed output, or steps the output by the input stride, gives a different
            // result.
            const std::ptrdiff_t out_stride = c.out_channels + 2 * pad + 1;
            // One pixel more than is converted: a count of 0 still has samples to compare, and a
            // write just past the last pixel lands inside the compared buffer.
            const std::size_t pixels = static_cast<std::size_t>(count) + 1;
            // Each pixel buffer is followed by room for a whole pixel buffer, since actions may touch
            // temporaries up to pixel_max_channels past a pixel's start.
            const std::vector<T> in = random_samples<T>(random, pixels * in_stride + pixel_max_channels);
            const std::vector<T> background = random_samples<T>(random, pixels * out_stride + pixel_max_channels);
            std::vector<T> want = background;
            std::vector<T> got = background;
            for (std::int32_t p = 0; p < count; ++p) {
                pixel_entry(*by_pixel, &in[p * in_stride], &want[p * out_stride]);
            }
            row_entry(*by_row, in.data(), in_stride, got.data(), out_stride, count);
            EXPECT_EQ(got, want) << c.what << ", " << count << " pixels, strides " << in_stride << " and "
                                 << out_stride;

            // The wider side sets the stride, because in place a pixel's output must not run into
            // the next pixel's input: gray to RGB takes 3 samples for each pixel, or 6 with
            // padding.
            const std::ptrdiff_t stride = std::max(c.in_channels, c.out_channels) + pad;
            std::vector<T> in_place_want = random_samples<T>(random, pixels * stride + pixel_max_channels);
            // The copy has to be taken before the pixel loop, which overwrites its own input.
            std::vector<T> in_place_got = in_place_want;
            for (std::int32_t p = 0; p < count; ++p) {
                pixel_entry(*by_pixel, &in_place_want[p * stride], &in_place_want[p * stride]);
            }
            row_entry(*by_row, in_place_got.data(), stride, in_place_got.data(), stride, count);
            EXPECT_EQ(in_place_got, in_place_want) << c.what << " in place, " << count << " pixels, stride " << stride;
        }
    }
}

// CMYK and the named spot colours, in the order given.
Colorant_list cmyk_and_spots(std::initializer_list<int> spots)
{
    Colorant_list list;
    list.set_cmyk();
    list.unlimited = 1;
    for (const int i : spots) {
        Color_value colour;
        // The name and the first ink value follow the number, not the position: spot 0 has 10,
        // spot 2 has 20. Lists such as {0, 1, 2} and {1, 0} therefore describe the same colours in
        // a different order.
        cval_set_named_cmyk(&colour, "Spot " + std::to_string(i), 100.0F,
                            Cval_four{10.0F + 5.0F * static_cast<float>(i), 20.0F, 30.0F, 0.0F});
        static_cast<void>(list.add(&colour));
    }
    return list;
}

// Owns what the factories only borrow: the context, the profiles and the calibration table are
// members, so they outlive the actions built in a test body.
class Pixel_rows_test : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no ICC action is
    // requested without the module.
    void SetUp() override { ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms))); }

    // A new ICC action of the context (the caller owns it).
    std::function<std::unique_ptr<Pixel_action>()> icc(std::int32_t source_type, std::int32_t model,
                                                       const Profile_ref* source, const Profile_ref* destination,
                                                       std::uint32_t options)
    {
        // The lambda keeps this and the two profile pointers, not copies of the profiles, so it
        // may run only while they exist. The new-instance option is added whatever the caller
        // passes: without it the unique_ptr would delete an action that the context still keeps.
        return [=, this] {
            return std::unique_ptr<Pixel_action>(
                context_.icc_action(source_type, model, 1, source, destination, 0, options | cc_option_new));
        };
    }

    Cc_context context_;
    const Profile_ref srgb_ = ref_of(srgb().get());
    const Profile_ref gray_ = ref_of(gray().get());
    // Four runs of 256 entries. Since 7 is odd, each run holds every byte value once, in scrambled
    // order, and each run starts 13 higher than the one before: entry 1 is 7, entry 37 is 259 -
    // 256 = 3, entry 256 is 13. A mixed-up curve or index thus changes the result.
    std::array<std::uint8_t, 1024> calibration_table_ = [] {
        std::array<std::uint8_t, 1024> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<std::uint8_t>((i * 7 + i / 256 * 13) % 256);
        }
        return table;
    }();
};

template <class Action, class... Args>
std::function<std::unique_ptr<Pixel_action>()> plain(Args... args)
{
    // The arguments are captured by value and passed on unchanged at each call, so repeated calls
    // build separate but equally configured actions.
    return [=] { return std::unique_ptr<Pixel_action>(std::make_unique<Action>(args...)); };
}

TEST_F(Pixel_rows_test, EveryRowEntryGivesWhatItsPixelEntryGives)
{
    const std::uint8_t* table = calibration_table_.data();
    // Each entry gives the factory, the input and output channel counts and whether the 8-bit run
    // is made as well. The counts may differ widely: the white spot step reads 1 channel and is
    // given 6 for output.
    const std::vector<Row_case> cases = {
        {"base loop (spot step without an override)", plain<Merge_normal_cmyk>(4), 4, 4, false},
        {"gray to RGB", plain<Bw_to_rgb_cc>(), 1, 3, true},
        {"CMYK to RGB", plain<Cmyk_to_rgb_cc>(), 4, 3, true},
        {"gray to CMYK", plain<Simple_bw_to_cmyk>(), 1, 4, true},
        {"RGB to CMYK", plain<V1_rgb_to_cmyk>(), 3, 4, true},
        {"Lab to CMYK", plain<V1_lab_to_cmyk>(), 3, 4, true},
        {"Lab to RGB", plain<V1_lab_to_rgb>(), 3, 3, true},
        {"CMYK copy", plain<Cmyk_dummy_cc>(), 4, 4, true},
        {"RGB to K", plain<Rgb_to_k>(), 3, 1, true},
        {"CMYK to K", plain<Ymck_to_k>(), 4, 1, true},
        {"calibration curves", [table] { return std::unique_ptr<Pixel_action>(new Calib_by_lut(table, 6)); }, 6, 6,
         true},
        {"calibration with K at 100 %",
         [table] { return std::unique_ptr<Pixel_action>(std::make_unique<Ex_k100>(new Calib_by_lut(table, 4), 4)); }, 4,
         4, true},
        {"spot removal", plain<Remove_normal_cmyk>(4), 4, 4, false},
        {"overprint without a table", plain<Merge_neugebauer_cmyk>(nullptr, nullptr, 5), 5, 5, false},
        {"white spot", plain<Merge_white_spot>(0, 4, std::uint16_t{0xFFFF}), 1, 6, false},
        {"remap of the process channels", plain<Dummy_remap_action>(), 6, 4, true},
        {"ICC RGB to RGB, 8-bit", icc(cc_source_rgb, cc_model_rgb, &srgb_, &srgb_, 0), 3, 3, true},
        {"ICC RGB to RGB, 16-bit", icc(cc_source_rgb, cc_model_rgb, &srgb_, &srgb_, cc_option_16bit), 3, 3, false},
        {"ICC gray as black ink, 8-bit", icc(cc_source_gray, cc_model_rgb, &srgb_, &srgb_, 0), 1, 3, true},
        {"ICC gray as black ink, 16-bit", icc(cc_source_gray, cc_model_rgb, &srgb_, &srgb_, cc_option_16bit), 1, 3,
         false},
        {"ICC gray destination as K, 8-bit", icc(cc_source_rgb, cc_model_cmyk, &srgb_, &gray_, 0), 3, 4, true},
        {"ICC gray destination as K, 16-bit", icc(cc_source_rgb, cc_model_cmyk, &srgb_, &gray_, cc_option_16bit), 3, 4,
         false},
        {"ICC gray to gray", icc(cc_source_gray, cc_model_gray, &gray_, &gray_, 0), 1, 1, true},
        {"merger: ICC then RGB to CMYK",
         [this] {
             // The merger is told that it owns both parts, so the ICC action must be a new one; a
             // shared instance would be deleted while the context still held it. The chain is 3
             // channels to 3 to 4.
             return std::unique_ptr<Pixel_action>(new Pixel_action_merger(
                 context_.icc_action(cc_source_rgb, cc_model_rgb, 1, &srgb_, &srgb_, 0, cc_option_new),
                 new V1_rgb_to_cmyk(), Pixel_action_merger::owns_both));
         },
         3, 4, true},
        {"merger without a first action",
         [] { return std::unique_ptr<Pixel_action>(new Pixel_action_merger(nullptr, new Ymck_to_k(), 2)); }, 4, 1,
         true},
        {"link: calibration then CMYK to RGB",
         [table] {
             // The four calibrated channels feed the CMYK conversion, hence 4 in and 3 out.
             return std::unique_ptr<Pixel_action>(
                 new Link_pixel_action(new Calib_by_lut(table, 4), new Cmyk_to_rgb_cc()));
         },
         4, 3, false},
    };
    for (const Row_case& c : cases) {
        expect_rows_match_pixels<std::uint16_t>(c);
        if (c.eight_bit) {
            expect_rows_match_pixels<std::uint8_t>(c);
        }
    }
}

TEST_F(Pixel_rows_test, SeparationMapperRowsMatchItsPixels)
{
    // Seven inputs onto CMYK and two of the spots in the other order; the third spot gets a channel
    // of its own after them.
    const Colorant_list input = cmyk_and_spots({0, 1, 2});
    const Colorant_list output = cmyk_and_spots({1, 0});
    Colorant_list used;
    std::unique_ptr<Pixel_action> probe;
    // Tried once here because a fatal assertion needs a function returning void, which the factory
    // lambda below is not. The lambda drops the result; a null action would be caught by the check
    // in the comparison.
    ASSERT_TRUE(sep_new_simple_mapper(input, output, &used, &probe));
    ASSERT_NE(probe, nullptr);
    // Seven inputs are CMYK and three spots. Seven outputs are CMYK, the two listed spots and one
    // appended channel.
    const Row_case c{"simple separation mapper",
                     [&] {
                         // A fresh list for each call, so the second mapper does not start from
                         // what the first one left there.
                         Colorant_list list;
                         std::unique_ptr<Pixel_action> action;
                         static_cast<void>(sep_new_simple_mapper(input, output, &list, &action));
                         return action;
                     },
                     7, 7, true};
    expect_rows_match_pixels<std::uint16_t>(c);
    expect_rows_match_pixels<std::uint8_t>(c);
}

}  // namespace
