// The remap pixel actions: the dummy inner action, and the remap action that clears the extra output
// channels between its inner action and the spot merge.
#include "color/spotconv/spot_remap_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "color/spotconv/spot_converter.h"

namespace {

using Pixel16 = std::array<std::uint16_t, pixel_max_channels>;
using Pixel8 = std::array<std::uint8_t, pixel_max_channels>;

constexpr std::uint16_t filler = 0x5555;

// Copies the process channels and writes `filler` into every further channel a pixel may have, as an
// action with more outputs than the process channels does; counts its deletions.
class Filling_action : public Pixel_action {
public:
    explicit Filling_action(int* deleted = nullptr) : deleted_(deleted) {}
    ~Filling_action() override
    {
        if (deleted_ != nullptr) {
            ++*deleted_;
        }
    }
    void convert8(const std::uint8_t* in, std::uint8_t* out) override { fill(in, out); }
    void convert16(const std::uint16_t* in, std::uint16_t* out) override { fill(in, out); }

private:
    template <class Channel>
    static void fill(const Channel* in, Channel* out)
    {
        std::copy_n(in, 4, out);
        std::fill(out + 4, out + pixel_max_channels, static_cast<Channel>(filler));
    }
    int* deleted_;
};

// A merge action laying one spot (input channel 4, recipe 100 % magenta) over the process colours.
struct Magenta_merge {
    CCcSpotColor converter;

    std::unique_ptr<Merge_spots_with_scg> make()
    {
        if (converter.SpotCount() == 0) {
            const std::array<float, 4> recipe{0, 100, 0, 0};
            EXPECT_EQ(converter.AddSpotFromAction("Magenta spot", recipe, nullptr, 4, 0), 0);
        }
        const std::array<std::uint32_t, 5> flags{0, 0, 0, 0, spot_sep_library};
        const std::array<std::int32_t, 5> spots{-1, -1, -1, -1, 0};
        const std::array<std::uint16_t, Merge_spots_with_scg::max_outputs> paper{};
        auto merge = std::make_unique<Merge_spots_with_scg>();
        EXPECT_EQ(merge->setup(converter, 5, flags, spots, 5, 4, 4, false, 0.0F, paper, Spot_special_presence{}, 0), 1);
        return merge;
    }
};

TEST(DummyRemapAction, CopiesTheProcessChannelsOnly)
{
    Dummy_remap_action dummy;
    Pixel16 in16{};
    Pixel16 out16{};
    std::fill(in16.begin(), in16.end(), 7);
    std::fill(out16.begin(), out16.end(), 9);
    in16[0] = 100;
    in16[3] = 65535;
    dummy.convert16(in16.data(), out16.data());
    EXPECT_EQ(out16[0], 100);
    EXPECT_EQ(out16[3], 65535);
    EXPECT_EQ(out16[4], 9) << "channels past the process ones stay";

    Pixel8 in8{1, 2, 3, 4, 5};
    Pixel8 out8{};
    dummy.convert8(in8.data(), out8.data());
    EXPECT_EQ(out8, (Pixel8{1, 2, 3, 4, 0}));
}

TEST(RemapAndCmykSpotCc, ClearsTheExtraChannelsBeforeTheMerge)
{
    Magenta_merge merge;
    struct Case {
        const char* what;
        std::int32_t channels;
        std::int32_t cleared_up_to;  // channels 4 to this - 1 are 0, the rest keep the inner's filler
    };
    const Case cases[] = {
        {"six output channels", 6, 6},
        {"process channels only", 4, 4},
        {"fewer than the process channels", 3, 4},
        {"more than a pixel holds", 99, pixel_max_channels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Remap_and_cmyk_spot_cc remap(std::make_unique<Filling_action>(), merge.make(), c.channels);
        const Pixel16 in{1000, 2000, 3000, 4000, 30000};
        Pixel16 out{};
        remap.convert16(in.data(), out.data());
        EXPECT_EQ(out[0], 1000);
        EXPECT_EQ(out[1], 32000) << "the spot lies over magenta";
        EXPECT_EQ(out[2], 3000);
        EXPECT_EQ(out[3], 4000);
        for (int ch = 4; ch < pixel_max_channels; ++ch) {
            EXPECT_EQ(out[static_cast<std::size_t>(ch)], ch < c.cleared_up_to ? 0 : filler) << "channel " << ch;
        }
    }
}

TEST(RemapAndCmykSpotCc, InPlaceAndEightBitPixels)
{
    Magenta_merge merge;
    Remap_and_cmyk_spot_cc remap(std::make_unique<Dummy_remap_action>(), merge.make(), 6);

    // In place, the spot channel is cleared as an output channel; the merge must still see it.
    Pixel16 pixel{1000, 2000, 3000, 4000, 30000, 123};
    remap.convert16(pixel.data(), pixel.data());
    EXPECT_EQ(pixel[1], 32000);
    EXPECT_EQ(pixel[4], 0);
    EXPECT_EQ(pixel[5], 0);

    const Pixel8 in8{10, 20, 30, 40, 128};
    Pixel8 out8{};
    out8.fill(77);
    remap.convert8(in8.data(), out8.data());
    EXPECT_EQ(out8[0], 10);
    EXPECT_EQ(out8[1], 148);
    EXPECT_EQ(out8[2], 30);
    EXPECT_EQ(out8[3], 40);
    EXPECT_EQ(out8[4], 0);
    EXPECT_EQ(out8[5], 0);
    EXPECT_EQ(out8[6], 77);
}

TEST(RemapAndCmykSpotCc, OwnsItsActions)
{
    int deleted = 0;
    {
        Magenta_merge merge;
        Remap_and_cmyk_spot_cc remap(std::make_unique<Filling_action>(&deleted), merge.make(), 4);
        EXPECT_NE(remap.merge(), nullptr);
        EXPECT_EQ(remap.channel_count(), 4);
    }
    EXPECT_EQ(deleted, 1);

    // Without actions the pixel passes as the clearing leaves it.
    Remap_and_cmyk_spot_cc empty(nullptr, nullptr, 5);
    Pixel16 pixel{1, 2, 3, 4, 5, 6};
    empty.convert16(pixel.data(), pixel.data());
    EXPECT_EQ(pixel, (Pixel16{1, 2, 3, 4, 0, 6}));
}

}  // namespace
