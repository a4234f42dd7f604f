// The pixel-action base operations, the 8-bit fallback, the link and the merger: the bit-depth
// rules at their boundaries, the in-place float paths, what reaches the second action of a chain, and
// which actions a chain deletes.
#include "color/actions/pixel_action.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Records the pixel it was given and writes a fixed pixel (or its input plus an offset); counts its
// deletions in a counter the test owns.
class Probe_action : public Pixel_action {
public:
    // Without a counter, deletions go unrecorded. The counter is borrowed and must outlive the
    // probe, because the destructor writes to it.
    explicit Probe_action(int* deleted = nullptr, int channels = 4) : deleted_(deleted), channels_(channels) {}
    ~Probe_action() override
    {
        if (deleted_ != nullptr) {
            ++*deleted_;
        }
    }

    void convert8(const std::uint8_t* in, std::uint8_t* out) override
    {
        // The input is recorded before the output is written, so the record stays right when both
        // point at the same pixel.
        seen8.assign(in, in + channels_);
        for (int i = 0; i < channels_; ++i) {
            // The cast keeps the low eight bits, so a sum above 255 wraps: 250 with an offset of
            // 10 gives 4.
            out[i] = static_cast<std::uint8_t>(in[i] + offset);
        }
    }
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // Copies seen_width values, whatever the channel count. The input must therefore hold that
        // many: a test passing a four-value array directly to a probe lowers seen_width to 4.
        seen16.assign(in, in + seen_width);
        for (int i = 0; i < channels_; ++i) {
            // A non-empty fixed replaces the input and offset, and must then hold at least
            // channels_ values, as the index is not checked.
            out[i] = fixed.empty() ? static_cast<std::uint16_t>(in[i] + offset) : fixed[static_cast<std::size_t>(i)];
        }
    }

    std::vector<std::uint8_t> seen8;
    std::vector<std::uint16_t> seen16;
    std::vector<std::uint16_t> fixed;
    int offset = 0;
    int seen_width = 6;

private:
    int* deleted_;
    int channels_;
};

// A fallback action whose 16-bit conversion writes given values, so the narrowing can be watched.
class Fixed_fallback : public Eight_bit_fallback_pixel_action {
public:
    // The base class is initialised before values_, so values.size() is read while the parameter
    // is still full; std::move empties it only afterwards.
    explicit Fixed_fallback(std::vector<std::uint16_t> values)
        : Eight_bit_fallback_pixel_action(static_cast<std::int32_t>(values.size())), values_(std::move(values))
    {
    }
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // Keeps what convert8 passed in, so the widening can be checked apart from the narrowing.
        // The input must hold as many channels as there are values.
        widened.assign(in, in + values_.size());
        for (std::size_t i = 0; i < values_.size(); ++i) {
            out[i] = values_[i];
        }
    }
    std::vector<std::uint16_t> widened;

private:
    std::vector<std::uint16_t> values_;
};

TEST(PixelAction, BitDepthRulesAtTheirBoundaries)
{
    struct Case {
        std::uint16_t wide;
        std::uint8_t narrow;
    };
    // A byte step is 257 wide, so rounding turns halfway between multiples: at 128.5 between 0 and
    // 1, and at 254.5 × 257 = 65406.5 between 254 and 255. The pairs stand on both sides of these
    // points. 32768 / 257 is about 127.502, which goes up to 128.
    const Case cases[] = {{0, 0}, {128, 0}, {129, 1}, {32768, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    std::vector<std::uint16_t> wide;
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_narrow16(c.wide), c.narrow) << c.wide;
        wide.push_back(c.wide);
    }
    EXPECT_EQ(pixel_widen8(0), 0);
    EXPECT_EQ(pixel_widen8(255), 65535);
    // Widening multiplies by 257, which puts the byte in both halves of the word: 128 × 257 =
    // 32896.
    EXPECT_EQ(pixel_widen8(128), 32896);

    // The fallback widens every input byte and narrows every result with those rules.
    Fixed_fallback action(wide);
    // Seven bytes, one for each case, because the action's channel count is the number of values
    // it was given.
    std::vector<std::uint8_t> in = {0, 255, 1, 128, 254, 255, 7};
    std::vector<std::uint8_t> out(in.size(), 0xEE);
    action.convert8(in.data(), out.data());
    EXPECT_EQ(action.widened, (std::vector<std::uint16_t>{0, 65535, 257, 32896, 65278, 65535, 1799}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The action ignores its input when writing, so these bytes depend on the narrowing alone
        // and are unrelated to the bytes in the input.
        EXPECT_EQ(out[i], cases[i].narrow) << i;
    }
}

TEST(PixelAction, TheFallbackRoundTripsBytesThroughAnIdentityConversion)
{
    struct Identity : Eight_bit_fallback_pixel_action {
        Identity() : Eight_bit_fallback_pixel_action(3) {}
        void convert16(const std::uint16_t* in, std::uint16_t* out) override
        {
            for (int i = 0; i < 3; ++i) {
                out[i] = in[i];
            }
        }
    } identity;
    // Runs through the whole byte range: widening and then narrowing must give back the same byte,
    // as a multiple of 257 lies exactly on a byte step.
    for (int v = 0; v < 256; ++v) {
        const std::array<std::uint8_t, 3> in{static_cast<std::uint8_t>(v), 0, 255};
        // The fourth byte is a guard beyond the three channels; its value must survive the
        // conversion.
        std::array<std::uint8_t, 4> out{0, 0, 0, 0x5A};
        identity.convert8(in.data(), out.data());
        EXPECT_EQ(out[0], v);
        EXPECT_EQ(out[2], 255);
        EXPECT_EQ(out[3], 0x5A) << "a channel past the count was written";
    }
}

TEST(PixelAction, FloatPathsRoundInConvertInPlaceAndScaleBack)
{
    Probe_action probe(nullptr, 6);
    const std::array<float, 6> in{1.0F, 0.5F, 0.0F, 0.25F, 0.75F, 0.999F};
    std::array<float, 7> out{};
    // The seventh element is a guard that shows whether more than six results are written.
    out[6] = -1.0F;
    EXPECT_EQ(probe.convert_float(6, 6, in.data(), out.data()), 6);
    // The scale is 65535 with rounding to nearest: 0.5 gives 32767.5 and goes up to 32768, 0.25
    // gives 16383.75 and becomes 16384, 0.75 gives 49151.25 and becomes 49151.
    EXPECT_EQ(probe.seen16, (std::vector<std::uint16_t>{65535, 32768, 0, 16384, 49151, 65469}));
    EXPECT_EQ(out[0], 1.0F);
    EXPECT_FLOAT_EQ(out[1], 32768.0F / 65535.0F);
    EXPECT_FLOAT_EQ(out[4], 49151.0F / 65535.0F);  // the two channels past the first four
    EXPECT_FLOAT_EQ(out[5], 65469.0F / 65535.0F);
    EXPECT_EQ(out[6], -1.0F);

    // An output count of zero converts nothing back and says so.
    std::array<float, 2> untouched{-1.0F, -1.0F};
    EXPECT_EQ(probe.convert_float(2, 0, in.data(), untouched.data()), 0);
    // A negative output count must behave like zero: it returns 0 and leaves the output alone.
    EXPECT_EQ(probe.convert_float(2, -3, in.data(), untouched.data()), 0);
    EXPECT_EQ(untouched[0], -1.0F);

    // Channels beyond the inputs reach convert16 as zeros.
    EXPECT_EQ(probe.convert_float(2, 4, in.data(), out.data()), 4);
    // The input array has six values, but just the two declared ones may arrive; 0.25 at index 3
    // would otherwise show up as 16384.
    EXPECT_EQ(probe.seen16, (std::vector<std::uint16_t>{65535, 32768, 0, 0, 0, 0}));
}

TEST(PixelAction, CountedFloatConversionTakesTheFourChannelPathForFour)
{
    Probe_action probe(nullptr, 4);
    // The offset makes the probe's own work visible in the result: 0.0 becomes 0, then 1, and
    // returns as 1 / 65535.
    probe.offset = 1;
    probe.seen_width = 4;
    const std::array<float, 4> in{0.0F, 0.5F, 1.0F, 0.25F};
    std::array<float, 4> out{};
    EXPECT_EQ(probe.convert_float_n(4, in.data(), out.data()), 4);
    EXPECT_FLOAT_EQ(out[0], 1.0F / 65535.0F);
    EXPECT_FLOAT_EQ(out[3], 16385.0F / 65535.0F);

    // A count other than four, with an output array that has room for exactly three values. With
    // no offset, 0.5 returns as 32768 / 65535.
    Probe_action three(nullptr, 3);
    three.seen_width = 3;
    std::array<float, 3> out3{};
    EXPECT_EQ(three.convert_float_n(3, in.data(), out3.data()), 3);
    EXPECT_FLOAT_EQ(out3[1], 32768.0F / 65535.0F);

    // An action of six channels gets a whole pixel: the two past the four read as zeros, and what it
    // writes there stays in the helper's buffer.
    Probe_action six(nullptr, 6);
    six.offset = 1;
    EXPECT_EQ(six.convert_float_n(4, in.data(), out.data()), 4);
    EXPECT_EQ(six.seen16, (std::vector<std::uint16_t>{0, 32768, 65535, 16384, 0, 0}));
    EXPECT_FLOAT_EQ(out[3], 16385.0F / 65535.0F);
}

TEST(PixelAction, LabFloatsAreEncodedAsSixteenBitLab)
{
    Probe_action probe(nullptr, 3);
    probe.seen_width = 3;
    std::array<float, 3> out{};
    EXPECT_EQ(probe.convert_lab_float(3, 50.0F, 0.0F, -128.0F, out.data()), 3);
    // L is scaled by 65535 / 100, so 50 gives 32767.5 and then 32768. The a and b values are
    // shifted by 128 and multiplied by 257: 0 gives 32896 and -128 gives 0.
    EXPECT_EQ(probe.seen16, (std::vector<std::uint16_t>{32768, 32896, 0}));
    EXPECT_FLOAT_EQ(out[0], 32768.0F / 65535.0F);

    // Six channels read from the Lab buffer: the three past Lab are zeros.
    Probe_action six(nullptr, 6);
    std::array<float, 6> inks{};
    EXPECT_EQ(six.convert_lab_float(6, 100.0F, 0.0F, 0.0F, inks.data()), 6);
    EXPECT_EQ(six.seen16, (std::vector<std::uint16_t>{65535, 32896, 32896, 0, 0, 0}));
    EXPECT_EQ(inks[5], 0.0F);

    std::array<std::uint16_t, 3> lab{};
    // The upper ends: 127 gives 255 × 257 = 65535. 127.99 would come to about 65789, more than 16
    // bits hold, and must stop at 65535 instead of wrapping.
    pixel_lab_to16(100.0F, 127.0F, 127.99F, lab.data());
    EXPECT_EQ(lab, (std::array<std::uint16_t, 3>{65535, 65535, 65535}));
}

TEST(PixelActionMerger, WithoutFirstTheSecondSeesTheInput)
{
    // The merger takes ownership through owns_both, so the test never deletes this probe and may
    // read it only while the merger lives.
    auto* second = new Probe_action;
    second->offset = 3;
    Pixel_action_merger merger(nullptr, second, Pixel_action_merger::owns_both);
    // Six values although four are converted: with no first action, the second probe records six
    // values from this input.
    const std::array<std::uint16_t, 6> in{10, 20, 30, 40, 50, 60};
    std::array<std::uint16_t, 4> out{};
    merger.convert16(in.data(), out.data());
    EXPECT_EQ(second->seen16, (std::vector<std::uint16_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(out, (std::array<std::uint16_t, 4>{13, 23, 33, 43}));

    const std::array<std::uint8_t, 4> in8{1, 2, 3, 4};
    std::array<std::uint8_t, 4> out8{};
    merger.convert8(in8.data(), out8.data());
    EXPECT_EQ(out8, (std::array<std::uint8_t, 4>{4, 5, 6, 7}));
}

TEST(PixelActionMerger, ChannelsTheFirstLeavesReachTheSecondAsZeros)
{
    // Writes just two of the four channels, which leaves the other two to whatever the merger's
    // intermediate buffer holds.
    auto* first = new Probe_action(nullptr, 2);
    first->fixed = {7, 8};
    first->seen_width = 4;
    auto* second = new Probe_action;
    Pixel_action_merger merger(first, second, Pixel_action_merger::owns_both);
    const std::array<std::uint16_t, 4> in{1, 2, 3, 4};
    std::array<std::uint16_t, 4> out{};
    merger.convert16(in.data(), out.data());
    // The second probe records six values here, so this also shows that the intermediate pixel is
    // at least six channels long and zeroed.
    EXPECT_EQ(second->seen16, (std::vector<std::uint16_t>{7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(out, (std::array<std::uint16_t, 4>{7, 8, 0, 0}));

    first->offset = 0;
    std::array<std::uint8_t, 4> in8{9, 9, 9, 9};
    std::array<std::uint8_t, 4> out8{0xEE, 0xEE, 0xEE, 0xEE};
    // Fixed values play no part in convert8: the first probe copies its two bytes, 9 and 9, and
    // the other two must arrive as zeros, not as the caller's 9s.
    merger.convert8(in8.data(), out8.data());
    EXPECT_EQ(second->seen8, (std::vector<std::uint8_t>{9, 9, 0, 0}));
    // In place: the output may be the input.
    std::array<std::uint16_t, 4> pixel{1, 2, 3, 4};
    merger.convert16(pixel.data(), pixel.data());
    EXPECT_EQ(pixel, (std::array<std::uint16_t, 4>{7, 8, 0, 0}));
}

TEST(PixelActionMerger, OwnershipBitsDecideWhatReplaceAndDestructionDelete)
{
    struct Case {
        std::uint32_t flags;
        int deleted_by_replace;  // the first pair
        int deleted_at_end;      // the second pair
    };
    // Each ownership bit that is set costs one deletion per pair: with one bit, replace deletes
    // one action and the destructor another; with both bits, two and two.
    const Case cases[] = {{0, 0, 0},
                          {Pixel_action_merger::owns_first, 1, 1},
                          {Pixel_action_merger::owns_second, 1, 1},
                          {3, 2, 2},
                          {Pixel_action_merger::owns_both, 2, 2}};
    for (const Case& c : cases) {
        int old_deleted = 0;
        int new_deleted = 0;
        std::vector<Probe_action*> borrowed;
        {
            auto* a = new Probe_action(&old_deleted);
            auto* b = new Probe_action(&old_deleted);
            Pixel_action_merger merger(a, b, c.flags);
            auto* x = new Probe_action(&new_deleted);
            auto* y = new Probe_action(&new_deleted);
            // Replacing deletes the owned actions of the old pair at once, while the flags stay
            // and apply to the new pair.
            merger.replace(x, y);
            EXPECT_EQ(old_deleted, c.deleted_by_replace) << c.flags;
            EXPECT_EQ(merger.flags(), c.flags);
            EXPECT_EQ(merger.first(), x);
            // The order a, b, x, y fixes the indices used after the scope: 0 and 1 are the first
            // pair, 2 and 3 the second.
            for (Probe_action* p : {a, b, x, y}) {
                borrowed.push_back(p);
            }
        }
        EXPECT_EQ(new_deleted, c.deleted_at_end) << c.flags;
        // What the merger did not own is still the test's to delete.
        const std::size_t pairs[2][2] = {{0, 1}, {2, 3}};
        for (const auto& pair : pairs) {
            // Tests the same bits as the merger, so an action is deleted once, either by the
            // merger or here.
            if ((c.flags & Pixel_action_merger::owns_first) == 0) {
                delete borrowed[pair[0]];
            }
            if ((c.flags & Pixel_action_merger::owns_second) == 0) {
                delete borrowed[pair[1]];
            }
        }
    }
}

TEST(LinkPixelAction, ChainsSixteenBitPixelsOnlyAndOwnsBoth)
{
    int deleted = 0;
    {
        auto* first = new Probe_action(&deleted);
        first->offset = 100;
        first->seen_width = 4;
        auto* second = new Probe_action(&deleted);
        second->offset = 1;
        Link_pixel_action link(first, second);
        // Input and output are the same array. The first action makes 1 into 101 and the second
        // makes that 102.
        std::array<std::uint16_t, 4> pixel{1, 2, 3, 4};
        link.convert16(pixel.data(), pixel.data());
        EXPECT_EQ(pixel, (std::array<std::uint16_t, 4>{102, 103, 104, 105}));
        EXPECT_EQ(second->seen16, (std::vector<std::uint16_t>{101, 102, 103, 104, 0, 0}));

        const std::array<std::uint8_t, 4> in8{1, 2, 3, 4};
        std::array<std::uint8_t, 4> out8{0xEE, 0xEE, 0xEE, 0xEE};
        link.convert8(in8.data(), out8.data());
        // The 8-bit call must leave the output bytes as they were and must not reach the first
        // action at all.
        EXPECT_EQ(out8, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_TRUE(first->seen8.empty());
    }
    // Read after the link's scope has ended, because its destructor is what deletes the two
    // actions.
    EXPECT_EQ(deleted, 2);
}

}  // namespace
