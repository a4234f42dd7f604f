// CMYK post-processing: Cc_cmyk_ex's black protection, clipping and inversion, the channel copies of
// Cmyk_plus_OrGr_cc, and the DeviceN mapper's channel placement by the colorants' channel kinds.
#include "color/pipeline/cmyk_post_actions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "color/values/static_colors.h"

namespace {

using Words = std::vector<std::uint16_t>;

// Records what it was given (channels values) and writes each value + add, K (channel 3) as given
// when keep_k is set.
class Spy : public Pixel_action {
public:
    // Both converts read and write this many channels, so the caller's buffers must hold them. The
    // deleted flag, when given, must outlive the spy, whose destructor writes through it.
    explicit Spy(std::size_t channels, std::uint16_t add = 1, bool* deleted = nullptr)
        : channels_(channels), add_(add), deleted_(deleted)
    {
    }
    ~Spy() override
    {
        if (deleted_ != nullptr) {
            *deleted_ = true;
        }
    }
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // The input is copied before the first write and the results come from that copy, so in
        // and out may be one buffer. The sum wraps at the channel width: 65535 + 1 gives 0, which
        // the expected outputs for full channels below rely on.
        seen.assign(in, in + channels_);
        ++calls;
        for (std::size_t i = 0; i < channels_; ++i) {
            out[i] = static_cast<std::uint16_t>(seen[i] + add_);
        }
    }
    void convert8(const std::uint8_t* in, std::uint8_t* out) override
    {
        seen.assign(in, in + channels_);
        ++calls;
        for (std::size_t i = 0; i < channels_; ++i) {
            out[i] = static_cast<std::uint8_t>(seen[i] + add_);
        }
    }

    Words seen;
    int calls = 0;

private:
    std::size_t channels_;
    std::uint16_t add_;
    bool* deleted_;
};

// Widens the input with zeros to a full pixel and hands over a full-width output, so an action may
// touch every channel without leaving either vector. The 0xABCD prefill tells a channel the action
// never wrote from a zero it did write; out_count then trims the result.
Words run16_padded(Pixel_action& action, Words in, std::size_t out_count)
{
    in.resize(std::max(in.size(), std::size_t{pixel_max_channels}), 0);
    Words out(pixel_max_channels, 0xABCD);
    action.convert16(in.data(), out.data());
    out.resize(out_count);
    return out;
}

// Single letters become the static process colours, any other name a spot with one fixed CMYK
// alternative. So "K" and "Black" reach the same channel kind by different routes, ink equality
// and name matching.
Colorant_list list_of(const std::vector<std::string>& names)
{
    Colorant_list list;
    list.unlimited = 1;
    const Cval_static_colors& s = cval_static_colors();
    for (const std::string& name : names) {
        Color_value v;
        if (name == "C" || name == "M" || name == "Y" || name == "K") {
            v = name == "C" ? s.cyan : name == "M" ? s.magenta : name == "Y" ? s.yellow : s.black;
        } else {
            cval_set_named_cmyk(&v, name, 100.0F, Cval_four{10, 20, 30, 0});
        }
        EXPECT_EQ(list.add(&v), 1);
    }
    return list;
}

TEST(Cc_cmyk_ex, BlackProtectionClippingAndInversion)
{
    struct Case {
        const char* what;
        std::uint32_t pure, k100, invert;
        std::int32_t threshold;
        bool wrapped;
        Words in;
        Words out;
        Words seen;  // what the wrapped action got; empty when it must not run
    };
    // The spy adds 1 to six channels, so a converted pixel differs from a kept one. With K100,
    // {20000, 0, 0, 65535} reaches it with K 0, comes back with 1 added, and K is then put back to
    // 65535. Threshold 13 widens to 13 x 257 = 3341, and values up to that become 0. In the last
    // row inversion gives {0, 0, 0, 65535}, which is kept as pure black, so inversion comes before
    // that check.
    const Case cases[] = {
        {"pure black kept", 1, 0, 0, 0, true, {0, 0, 0, 65535}, {0, 0, 0, 65535, 0, 0}, {}},
        {"near-pure black converted", 1, 0, 0, 0, true, {1, 0, 0, 65535}, {2, 1, 1, 0, 1, 1}, {1, 0, 0, 65535, 0, 0}},
        {"K100 converts the colour alone",
         0,
         1,
         0,
         0,
         true,
         {20000, 0, 0, 65535},
         {20001, 1, 1, 65535, 1, 1},
         {20000, 0, 0, 0, 0, 0}},
        {"all full converted as it is",
         0,
         1,
         0,
         0,
         true,
         {65535, 65535, 65535, 65535},
         {0, 0, 0, 0, 1, 1},
         {65535, 65535, 65535, 65535, 0, 0}},
        {"threshold 13 clips at 3341", 0, 0, 0, 13, false, {3341, 3342, 100, 40000}, {0, 3342, 0, 40000, 0, 0}, {}},
        {"threshold uses its low byte", 0, 0, 0, 256 + 13, false, {3341, 3342, 0, 0}, {0, 3342, 0, 0, 0, 0}, {}},
        {"inverted copy", 0, 0, 1, 0, false, {0, 65535, 1000, 0}, {65535, 0, 64535, 65535, 0, 0}, {}},
        {"inverted to pure black", 1, 0, 1, 0, true, {65535, 65535, 65535, 0}, {0, 0, 0, 65535, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        Spy spy(6);
        // The output count, 6, comes before the input count, 4, in this constructor. The spy
        // therefore sees two extra channels filled with 0, and the flag 0 before the counts leaves
        // it owned by this loop.
        Cc_cmyk_ex action(c.wrapped ? &spy : nullptr, c.pure, c.k100, c.threshold, c.invert, 0, 6, 4);
        EXPECT_EQ(run16_padded(action, c.in, 6), c.out) << c.what;
        EXPECT_EQ(spy.calls, c.seen.empty() ? 0 : 1) << c.what;
        if (!c.seen.empty()) {
            EXPECT_EQ(spy.seen, c.seen) << c.what;
        }
    }

    // Bytes: the threshold compared as it stands.
    Cc_cmyk_ex bytes(nullptr, 0, 0, 13, 0, 0, 5, 4);
    const std::array<std::uint8_t, 4> in{13, 14, 0, 255};
    std::array<std::uint8_t, 5> out{9, 9, 9, 9, 9};
    bytes.convert8(in.data(), out.data());
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{0, 14, 0, 255, 0}));
}

TEST(Cc_cmyk_ex, CountsAndOwnership)
{
    bool deleted = false;
    {
        // The flag 1 before the counts hands the spy over, so it must be deleted when owner leaves
        // the block; with 0 in the next block the caller keeps it.
        Cc_cmyk_ex owner(new Spy(4, 1, &deleted), 0, 0, 0, 0, 1, 4, 4);
    }
    EXPECT_TRUE(deleted);
    deleted = false;
    Spy borrowed(4, 1, &deleted);
    {
        Cc_cmyk_ex user(&borrowed, 0, 0, 0, 0, 0, 4, 4);
    }
    EXPECT_FALSE(deleted);

    EXPECT_EQ(Cc_cmyk_ex(nullptr, 0, 0, 0, 0, 0, 3, 2).input_count(), 4);
    // Counts past a pixel's channels are held to it, so a long colorant list cannot overrun a buffer.
    const Cc_cmyk_ex wide(nullptr, 0, 0, 0, 0, 0, 60, 50);
    EXPECT_EQ(wide.input_count(), pixel_max_channels);
    EXPECT_EQ(wide.output_count(), pixel_max_channels);
    EXPECT_EQ(Cc_cmyk_ex(nullptr, 0, 0, 0, 0, 0, -3, 4).output_count(), 0);
}

TEST(Cmyk_plus_OrGr_cc, CopiesExtraChannelsAndZeroFills)
{
    Cmyk_plus_OrGr_cc action;
    // Six channels are carried over and the last two of eight outputs are zeroed, whatever the
    // input holds there (7 and 8). No converter is set, so the first four come through
    // uncorrected.
    action.init(6, 8);
    EXPECT_EQ(run16_padded(action, {1, 2, 3, 4, 5, 6, 7, 8}, 8), (Words{1, 2, 3, 4, 5, 6, 0, 0}));
    const std::array<std::uint8_t, 8> in{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, 8> out{};
    out.fill(9);
    action.convert8(in.data(), out.data());
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 0, 0}));

    action.init(2, 3);
    EXPECT_EQ(action.input_count(), 4);
    action.init(40, 50);
    EXPECT_EQ(action.input_count(), pixel_max_channels);
    EXPECT_EQ(action.output_count(), pixel_max_channels);
}

TEST(Mapper_test, BlackAndOrangeOnProcessPositions)
{
    const Colorant_list list = list_of({"Black", "Orange"});
    // Handed to the mapper through owns_post, so seen may be read only while mapper lives. Adding
    // 0 leaves the values as the mapper placed them.
    auto* post = new Spy(pixel_max_channels, 0);
    DeviceN_to_cmyk_mapper mapper(&list, 0, 7, 4, nullptr, nullptr, post, 0, 1, DeviceN_to_cmyk_mapper::owns_post);
    EXPECT_EQ(mapper.input_count(), 2);
    EXPECT_EQ(mapper.output_count(), 4);
    EXPECT_EQ(mapper.position(0), 3);
    EXPECT_EQ(mapper.position(1), 4);
    EXPECT_EQ(run16_padded(mapper, {1000, 2000}, 4), (Words{65535, 65535, 65535, 1000}));
    // The post action gets the whole pixel, with Orange on position 4, though just four channels
    // are returned. Channels without a colorant hold the fill value 65535.
    Words buffer(pixel_max_channels, 65535);
    buffer[3] = 1000;
    buffer[4] = 2000;
    EXPECT_EQ(post->seen, buffer);

    // Bytes fill with 255; without fill-white with 0.
    const std::array<std::uint8_t, 2> in{10, 20};
    std::array<std::uint8_t, 4> out{};
    mapper.convert8(in.data(), out.data());
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{255, 255, 255, 10}));
    DeviceN_to_cmyk_mapper dark(&list, 0, 7, 4, nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(run16_padded(dark, {1000, 2000}, 4), (Words{0, 0, 0, 1000}));
}

TEST(Mapper_test, PlacementAndInputOrder)
{
    const Colorant_list process = list_of({"C", "M", "Y", "K"});
    DeviceN_to_cmyk_mapper cmyk(&process, 0, 0, 2, nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(cmyk.process_count(), 4);
    EXPECT_EQ(cmyk.output_count(), 4);
    EXPECT_EQ(run16_padded(cmyk, {1, 2, 3, 4}, 4), (Words{1, 2, 3, 4}));

    // Orange has no process position below 4, nor has an unknown spot: both go after the output.
    // With process count 0 the output comes back in input order.
    const Colorant_list spots = list_of({"Orange", "Gold", "Black", "Cyan"});
    auto* post = new Spy(pixel_max_channels, 5);
    DeviceN_to_cmyk_mapper mapper(&spots, 0, 0, 4, nullptr, nullptr, post, 0, 0, DeviceN_to_cmyk_mapper::owns_post);
    EXPECT_EQ(mapper.position(0), 4);
    EXPECT_EQ(mapper.position(1), 5);
    EXPECT_EQ(mapper.position(2), 3);
    EXPECT_EQ(mapper.position(3), 0);
    EXPECT_EQ(mapper.output_count(), 6);
    // The pixel is built as 400 on position 0, 300 on 3, 100 on 4 and 200 on 5. The post action
    // adds 5, and reading back through the same positions restores the input order.
    EXPECT_EQ(run16_padded(mapper, {100, 200, 300, 400}, 4), (Words{105, 205, 305, 405}));
    EXPECT_EQ(post->seen[0], 400);
    EXPECT_EQ(post->seen[4], 100);
}

TEST(Mapper_test, ActionsAndKeepBlack)
{
    const Colorant_list list = list_of({"C", "K", "Green"});
    auto* pre = new Spy(3, 10);
    // Owned by plain through owns_cmyk further down. The first mapper gets borrowed_cmyk without
    // that flag, so cmyk_deleted must still be false once that mapper is gone.
    auto* cmyk = new Spy(4, 0);
    bool cmyk_deleted = false;
    Spy borrowed_cmyk(4, 0, &cmyk_deleted);
    {
        DeviceN_to_cmyk_mapper mapper(&list, 0, 6, 6, pre, &borrowed_cmyk, nullptr, 1, 0,
                                      DeviceN_to_cmyk_mapper::owns_pre | DeviceN_to_cmyk_mapper::owns_post);
        EXPECT_EQ(mapper.position(2), 5);  // Green's position in 0, 1, 2, 3, 8, 9, 10
        // The pre action adds 10; K full over cyan converts with K 0 and gets it back.
        EXPECT_EQ(run16_padded(mapper, {100, 65525, 7}, 6), (Words{110, 0, 0, 65535, 0, 17}));
        EXPECT_EQ(pre->seen, (Words{100, 65525, 7}));
        EXPECT_EQ(borrowed_cmyk.seen, (Words{110, 0, 0, 0}));
        // C, M, Y all full: K stays full for the conversion.
        const Colorant_list full = list_of({"C", "M", "Y", "K"});
        DeviceN_to_cmyk_mapper plain(&full, 0, 0, 4, nullptr, cmyk, nullptr, 1, 0, DeviceN_to_cmyk_mapper::owns_cmyk);
        static_cast<void>(run16_padded(plain, {65535, 65535, 65535, 65535}, 4));
        EXPECT_EQ(cmyk->seen, (Words{65535, 65535, 65535, 65535}));
    }
    EXPECT_FALSE(cmyk_deleted);
}

TEST(Mapper_test, CountsHeldToAPixel)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("Spot " + std::to_string(i));
    }
    const Colorant_list many = list_of(names);
    DeviceN_to_cmyk_mapper mapper(&many, 0, 0, 4, nullptr, nullptr, nullptr, 0, 1, 0);
    EXPECT_EQ(mapper.input_count(), pixel_max_channels);
    EXPECT_EQ(mapper.output_count(), pixel_max_channels);
    // The first spot goes right after the four output channels, so input i takes position 4 + i.
    // Input 29 gets 33, the pixel's last channel; input 30 would need 34 and is dropped with -1.
    EXPECT_EQ(mapper.position(0), 4);
    EXPECT_EQ(mapper.position(29), 33);
    EXPECT_EQ(mapper.position(30), -1);
    Words in(pixel_max_channels);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<std::uint16_t>(i + 1);
    }
    const Words out = run16_padded(mapper, in, pixel_max_channels);
    EXPECT_EQ(out[29], 30);
    EXPECT_EQ(out[30], 65535) << "a dropped channel reads back as the fill value";

    // Without a list the second argument gives the input count; 100 inputs and 90 outputs are both
    // cut to the pixel limit.
    DeviceN_to_cmyk_mapper counted(nullptr, 100, 4, 90, nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(counted.input_count(), pixel_max_channels);
    EXPECT_EQ(counted.output_count(), pixel_max_channels);
}

}  // namespace
