// Separation mappers: the general mapping with tint curves, spreads and colour-modification rules,
// the reordering into process-first channel order, the simple additive mapping, and the refusal of
// lists longer than a pixel. The rule set and the spot-gradation cache are stand-ins handed to the
// builders as the spot-colour conversion hands its own.
#include "color/pipeline/separation_mapper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/values/static_colors.h"

// The stand-in rule set, built on the settings as the spot-colour conversion's is.
class Stand_in_rules : public Color_mod_settings {
public:
    // Replacements by input name, and the inputs asked for.
    std::map<std::string, Color_value> replacements;
    std::vector<std::string> asked;
    // Not owned. separation_rules copies this pointer, so it must be set before that call.
    Pixel_action* calibration = nullptr;
};

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Tint curves of the stand-in gradation cache, by spot name.
std::map<std::string, std::vector<float>>& gradations()
{
    // A function-level static keeps the curves at fixed addresses while tests build and run
    // mappers, because adding a name to a std::map does not move the vectors already in it.
    static std::map<std::string, std::vector<float>> curves;
    return curves;
}

// The mapping with the stand-in rule set as its context.
bool map_colour(void* context, const Color_value& colour, Color_value* out)
{
    Stand_in_rules& rules = *static_cast<Stand_in_rules*>(context);
    // The name is logged before the search, so inputs without a replacement are recorded too, in
    // the order the builder asks for them.
    rules.asked.emplace_back(cval_name(&colour));
    const auto found = rules.replacements.find(std::string(cval_name(&colour)));
    if (found == rules.replacements.end()) {
        // On false the output colour is left untouched; the input then keeps its own colour.
        return false;
    }
    cval_copy(out, &found->second);
    return true;
}

const float* tint_curve(const char* name)
{
    // The lookup turns the name into a std::string, which must not be made from a null pointer.
    if (name == nullptr) {
        return nullptr;
    }
    const auto found = gradations().find(name);
    // The pointer leads into the stored vector and is valid only until that curve is replaced or
    // the map is cleared. Null means that the spot has no curve.
    return found != gradations().end() ? found->second.data() : nullptr;
}

// What the caller of a build hands over for the stand-in rule set, as the spot-colour conversion fills
// it for its own.
Separation_rules separation_rules(Stand_in_rules& rules)
{
    // The rule set goes in by pointer, so a later change of grad_mode is seen through a
    // Separation_rules already made. The calibration pointer is copied at this moment and does not
    // follow later changes.
    return Separation_rules{&rules, map_colour, &rules, rules.calibration, tint_curve};
}

// Arguments are percentages in C, M, Y, K order, but Cval_four is filled as Y, M, C, K. A spot
// with 100 cyan and 50 magenta is therefore stored as {0, 50, 100, 0}. Leaving the inks out gives
// a spot with no make-up, which has nothing to spread.
Color_value spot(std::string_view name, float c = 0, float m = 0, float y = 0, float k = 0)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{y, m, c, k});
    return v;
}

// Takes the same argument order as spot() and swaps cyan and yellow in the same way, but sets no
// spot name.
Color_value process(float c, float m, float y, float k)
{
    Color_value v;
    cval_init_cmyk(&v, Cval_four{y, m, c, k});
    return v;
}

// "C", "M", "Y", "K" stand for the static process inks, any other text for a spot of that name
// without ink (make-ups come from the spots given).
Colorant_list list(std::initializer_list<std::string_view> names, std::initializer_list<Color_value> spots = {})
{
    const Cval_static_colors& statics = cval_static_colors();
    Colorant_list l;
    l.unlimited = 1;
    for (const std::string_view name : names) {
        const Color_value* found = nullptr;
        // The search runs to the end, so if two given spots share a name the last one is used.
        for (const Color_value& s : spots) {
            if (cval_name(&s) == name) {
                found = &s;
            }
        }
        // Kept in a named local so that the address chosen below is still valid when add() is
        // called.
        const Color_value plain = spot(name);
        // The four letters are tested first, so a spot given under the name "C" would not replace
        // the process ink.
        const Color_value* colour = name == "C"        ? &statics.cyan
                                    : name == "M"      ? &statics.magenta
                                    : name == "Y"      ? &statics.yellow
                                    : name == "K"      ? &statics.black
                                    : found != nullptr ? found
                                                       : &plain;
        // A repeated name must be accepted as a further channel: the case with "Gold" twice needs
        // two inputs that feed one output.
        EXPECT_EQ(l.add(colour), 1);
    }
    return l;
}

// The output buffer has room for at least a full pixel, whatever count the test asks for, and is
// cut back afterwards. The 0xAB fill makes an expected 0 prove that the action wrote it.
template <class Channel>
std::vector<Channel> run(Pixel_action& action, std::vector<Channel> in, std::size_t out_count)
{
    std::vector<Channel> out(std::max<std::size_t>(out_count, pixel_max_channels), 0xAB);
    // The choice is made at compile time because the discarded call would not fit the pointer type
    // of the other depth.
    if constexpr (sizeof(Channel) == 1) {
        action.convert8(in.data(), out.data());
    } else {
        action.convert16(in.data(), out.data());
    }
    out.resize(out_count);
    return out;
}

// In place: the pixel buffer is input and output at once.
template <class Channel>
std::vector<Channel> run_in_place(Pixel_action& action, std::vector<Channel> pixel, std::size_t out_count)
{
    // The pixel grows to full size before the call, so an action with more outputs than inputs,
    // such as one spot spread onto four inks, stays inside the buffer.
    pixel.resize(pixel_max_channels, 0);
    if constexpr (sizeof(Channel) == 1) {
        action.convert8(pixel.data(), pixel.data());
    } else {
        action.convert16(pixel.data(), pixel.data());
    }
    pixel.resize(out_count);
    return pixel;
}

class Separation_mapper_test : public ::testing::Test {
protected:
    // The curves are shared by the whole process. A "Gold" curve left behind would break the
    // identity test, which sets grad_mode to 1 and expects no curve for Gold.
    void TearDown() override { gradations().clear(); }
};

// Despite its name it also has full cyan: an input of 200 spreads as 200 cyan and 100 magenta.
const Color_value half_magenta_spot = spot("Flame", 100, 50, 0, 0);
const Color_value lemon = spot("Lemon", 0, 0, 100, 0);

struct Mapping_case {
    const char* what;
    Colorant_list input;
    Colorant_list output;
    // Governs inputs without an output of their own: 2 spreads them over the process channels by
    // their make-up, while 0 and 5 drop them.
    std::int32_t mode;
    Bytes in8;
    Bytes out8;
    // Often the byte value times 257, such as 51400 for 200, so both depths show the same tint.
    // Small values such as 9 check that low 16-bit steps survive.
    Words in16;
    Words out16;
};

TEST_F(Separation_mapper_test, MapsAddsSpreadsAndDropsInputs)
{
    // Sums are held at the top of the range: 200 + 100 gives 255 and 51400 + 25700 gives 65535. A
    // spread multiplies the input by a weight out of 256, so Flame's magenta weight of 128 turns
    // 200 into 100. Where the output has no Yellow, Lemon's whole contribution is lost and only
    // the direct cyan 4 remains.
    const std::vector<Mapping_case> cases = {
        {"two inputs onto one channel saturate",
         list({"Gold", "Gold"}),
         list({"Gold"}),
         0,
         {200, 100},
         {255},
         {51400, 25700},
         {65535}},
        {"a spot spread by its make-up",
         list({"Flame"}, {half_magenta_spot}),
         list({"C", "M", "Y", "K"}),
         2,
         {200},
         {200, 100, 0, 0},
         {51400},
         {51400, 25700, 0, 0}},
        {"a spread input of 0 adds nothing",
         list({"C", "Flame"}, {half_magenta_spot}),
         list({"C", "M", "Y", "K"}),
         2,
         {7, 0},
         {7, 0, 0, 0},
         {7, 0},
         {7, 0, 0, 0}},
        {"spread onto a saturated channel",
         list({"C", "Flame"}, {half_magenta_spot}),
         list({"C", "M", "Y", "K"}),
         2,
         {100, 200},
         {255, 100, 0, 0},
         {30000, 51400},
         {65535, 25700, 0, 0}},
        {"\"None\" is dropped, not spread",
         list({"None", "C"}),
         list({"C", "M", "Y", "K"}),
         2,
         {255, 9},
         {9, 0, 0, 0},
         {65535, 9},
         {9, 0, 0, 0}},
        {"mode 0 drops the unmatched",
         list({"Flame", "K"}, {half_magenta_spot}),
         list({"C", "M", "Y", "K"}),
         0,
         {200, 3},
         {0, 0, 0, 3},
         {51400, 3},
         {0, 0, 0, 3}},
        {"another mode drops the unmatched",
         list({"Flame", "K"}, {half_magenta_spot}),
         list({"C", "M", "Y", "K"}),
         5,
         {200, 3},
         {0, 0, 0, 3},
         {51400, 3},
         {0, 0, 0, 3}},
        {"an output without Yellow loses the yellow share",
         list({"Lemon", "C"}, {lemon}),
         list({"C", "M", "K"}),
         2,
         {200, 4},
         {4, 0, 0},
         {51400, 4},
         {4, 0, 0}},
        {"channels move to the output's order",
         list({"Gold", "C", "K"}),
         list({"K", "C", "Gold", "Silver"}),
         0,
         {1, 2, 3},
         {3, 2, 1, 0},
         {1000, 2000, 3000},
         {3000, 2000, 1000, 0}},
    };
    for (const Mapping_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto action = sep_new_mapper(c.input, c.output, c.mode, nullptr);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->input_count(), c.input.count());
        EXPECT_EQ(action->output_count(), c.output.count());
        const std::size_t outs = c.out8.size();
        EXPECT_EQ(run(*action, c.in8, outs), c.out8);
        EXPECT_EQ(run(*action, c.in16, outs), c.out16);
        // In-place runs matter most when channels move: with {1, 2, 3} going to {3, 2, 1, 0},
        // writing the first output before reading the first input would lose Gold's value.
        EXPECT_EQ(run_in_place(*action, c.in8, outs), c.out8);
        EXPECT_EQ(run_in_place(*action, c.in16, outs), c.out16);
    }
}

TEST_F(Separation_mapper_test, SpreadWeightsRoundThePercentTimes256)
{
    // Weights are the percentage times 2.56. Full ink becomes 256, which does not fit in a byte,
    // and even 0.2 percent keeps a weight of 1 instead of vanishing.
    const Color_value odd = spot("Odd", 100, 50, 0.2F, 33.3F);
    const auto action = sep_new_mapper(list({"Odd"}, {odd}), list({"C", "M", "Y", "K"}), 2, nullptr);
    ASSERT_NE(action, nullptr);
    const Separation_map_entry& entry = action->entries()[0];
    // This position marks an input that has no single output channel and is distributed by its
    // four weights.
    EXPECT_EQ(entry.position, sep_position_spread);
    EXPECT_EQ(entry.cyan_weight, 256);
    EXPECT_EQ(entry.magenta_weight, 128);
    EXPECT_EQ(entry.yellow_weight, 1);  // 0.512 rounds to 1
    EXPECT_EQ(entry.black_weight, 85);  // 85.2479...
}

TEST_F(Separation_mapper_test, IdentityMappingsGiveNoAction)
{
    Stand_in_rules rules;
    const Separation_rules separation = separation_rules(rules);
    // Null here means that the pixel can stay as it is, so a caller must not read it as a failure.
    // The refusal of overlong lists returns null as well.
    EXPECT_EQ(sep_new_mapper(list({"C", "M", "Y", "K", "Gold"}), list({"C", "M", "Y", "K", "Gold"}), 0, nullptr),
              nullptr);
    // Rules that map nothing and use no gradation keep the identity.
    EXPECT_EQ(sep_new_mapper(list({"C", "Gold"}), list({"C", "Gold"}), 2, &separation), nullptr);
    // So does a spot the gradation cache holds no curve for under DOTGAIN.
    rules.grad_mode = 1;
    // The cache is empty in this test, so the curve lookup answers null for Gold. The change of
    // grad_mode reaches the existing Separation_rules through its pointer to the rule set.
    EXPECT_EQ(sep_new_mapper(list({"C", "Gold"}), list({"C", "Gold"}), 2, &separation), nullptr);
    // Here both steps have to be idle: the mapping changes nothing and the requested order is
    // already the output's order.
    EXPECT_EQ(sep_new_cmyk_spots_mapping(list({"C", "M", "Y", "K"}), list({"C", "M", "Y", "K"}), 0, nullptr,
                                         list({"C", "M", "Y", "K"})),
              nullptr);
}

TEST_F(Separation_mapper_test, TintCurvesFromTheGradationCacheUnderDotGain)
{
    // A curve is indexed by the 16-bit input and holds the resulting tint from 0 to 1. The lifted
    // one runs from 0.2 at no ink to 1 at full ink.
    std::vector<float> identity(sep_tint_curve_size);
    std::vector<float> lifted(sep_tint_curve_size);
    for (std::size_t i = 0; i < identity.size(); ++i) {
        identity[i] = static_cast<float>(i) / 65535.0F;
        lifted[i] = 0.2F + 0.8F * identity[i];
    }
    gradations()["Gold"] = identity;
    gradations()["Silver"] = lifted;
    Stand_in_rules rules;
    rules.grad_mode = 1;
    const Separation_rules separation = separation_rules(rules);

    const auto same = sep_new_mapper(list({"Gold"}), list({"Gold"}), 0, &separation);
    ASSERT_NE(same, nullptr);  // the curve alone makes the mapping work
    // The entry points at the cached curve itself and not at a copy, so the cache must keep the
    // curve for as long as the action is used.
    EXPECT_EQ(same->entries()[0].tint_curve, gradations()["Gold"].data());
    // Every byte has to come back exactly, so the trip through float must not lose a step to
    // rounding.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(run(*same, Bytes{static_cast<std::uint8_t>(v)}, 1), Bytes{static_cast<std::uint8_t>(v)}) << v;
    }
    // The 16-bit samples sit at both ends and around the middle, with 257 as the equivalent of
    // byte 1.
    for (const std::uint16_t v : std::initializer_list<std::uint16_t>{0, 1, 257, 32767, 32768, 65534, 65535}) {
        EXPECT_EQ(run(*same, Words{v}, 1), Words{v}) << v;
    }

    // A curve that starts above 0 lifts the channel even where the input is 0: 20 % is byte 51.
    const auto lift = sep_new_mapper(list({"Silver", "Gold"}), list({"Gold", "Silver"}), 0, &separation);
    ASSERT_NE(lift, nullptr);
    // The lift is 0.2 * 255 = 51 here and 0.2 * 65535 = 13107 at 16 bits. An input of 0 therefore
    // cannot be skipped when it has a curve, unlike a spread input of 0, which adds nothing.
    EXPECT_EQ(run(*lift, Bytes{0, 0}, 2), (Bytes{0, 51}));
    EXPECT_EQ(run(*lift, Words{0, 0}, 2), (Words{0, 13107}));
    // Full Silver is 0.2 + 0.8 = 1 and stays 255, so the curve does not push it out of range. The
    // two values also change places to follow the output list.
    EXPECT_EQ(run(*lift, Bytes{255, 10}, 2), (Bytes{10, 255}));

    // Without DOTGAIN no curve is asked for.
    rules.grad_mode = 0;
    // Gold's curve is still in the cache, so it is the mode alone that brings back the identity
    // and the null result.
    EXPECT_EQ(sep_new_mapper(list({"Gold"}), list({"Gold"}), 0, &separation), nullptr);
}

TEST_F(Separation_mapper_test, RulesReplaceInputsAndSwitchToSpreading)
{
    Stand_in_rules rules;
    rules.replacements["Brass"] = spot("Gold");
    rules.replacements["Rust"] = process(100, 50, 0, 0);
    // A plain Pixel_action is enough, because the test compares its address. The bytes expected
    // for Rust are the uncalibrated spread, so it has to leave values alone.
    Pixel_action calibration;
    rules.calibration = &calibration;
    rules.grad_mode = 2;
    const Separation_rules separation = separation_rules(rules);

    // Brass is written onto Gold; Rust becomes a process colour, which spreads it and every later
    // unmatched input although the mode asked for dropping.
    const auto action =
        sep_new_mapper(list({"Brass", "Rust", "Lemon"}, {lemon}), list({"C", "M", "Y", "K", "Gold"}), 0, &separation);
    ASSERT_NE(action, nullptr);
    // Each input is asked for once, in list order. The check comes before the second build because
    // that build adds its own names to the same log.
    EXPECT_EQ(rules.asked, (std::vector<std::string>{"Brass", "Rust", "Lemon"}));
    const auto entries = action->entries();
    // Gold is the fifth output, so Brass is written straight to channel 4. Such a direct input
    // carries no calibration, while the replaced colour that is spread does.
    EXPECT_EQ(entries[0].position, 4);
    EXPECT_EQ(entries[0].calibration, nullptr);
    EXPECT_EQ(entries[1].position, sep_position_spread);
    EXPECT_EQ(entries[1].calibration, &calibration);
    EXPECT_EQ(entries[2].position, sep_position_spread);
    // Brass puts 7 on Gold, Rust's 200 becomes 200 cyan and 100 magenta, and Lemon's 50 goes to
    // yellow.
    EXPECT_EQ(run(*action, Bytes{7, 200, 50}, 5), (Bytes{200, 100, 50, 0, 7}));

    // Before the switch an unmatched input is still dropped.
    const auto dropped = sep_new_mapper(list({"Lemon", "Rust"}, {lemon}), list({"C", "M", "Y", "K"}), 0, &separation);
    ASSERT_NE(dropped, nullptr);
    // The order of inputs matters: Lemon comes before Rust this time, so it is settled under mode
    // 0, and the later switch does not change it.
    EXPECT_EQ(dropped->entries()[0].position, sep_position_dropped);
    EXPECT_EQ(dropped->entries()[1].position, sep_position_spread);
}

TEST_F(Separation_mapper_test, MapChannelFlagsFollowsDirectInputsOnly)
{
    const auto action =
        sep_new_mapper(list({"Gold", "C", "Lemon"}, {lemon}), list({"C", "M", "Y", "K", "Gold"}), 2, nullptr);
    ASSERT_NE(action, nullptr);
    const Bytes in_attributes = {10, 11, 12};
    struct Case {
        std::uint32_t mask;
        std::uint32_t expected;
    };
    // Bits of the mask stand for input channels on entry and for output channels on return. With
    // all three set, Gold sets bit 4 and Cyan bit 0. Lemon alone gives 0, because a spread sets no
    // output bit.
    for (const Case c : {Case{0b111, 0b10001}, Case{0b100, 0}, Case{0b001, 0b10000}}) {
        // The 0xEE fill shows that outputs without a direct input get an attribute of 0 and are
        // not just skipped. The attributes do not depend on the mask: the same five are expected
        // for each one.
        Bytes out_attributes(5, 0xEE);
        std::uint32_t mask = c.mask;
        action->map_channel_flags(in_attributes.data(), out_attributes.data(), &mask);
        // Yellow is fed only by the spread of Lemon: attribute 0, bit clear.
        EXPECT_EQ(out_attributes, (Bytes{11, 0, 0, 0, 10}));
        EXPECT_EQ(mask, c.expected) << c.mask;
    }
}

TEST_F(Separation_mapper_test, CmykSpotsMappingPutsProcessChannelsFirstAtBothDepths)
{
    struct Case {
        const char* what;
        Colorant_list output;
        Colorant_list order;
        Bytes in;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"a spot before the process inks",
         list({"Gold", "C", "M", "Y", "K"}),
         list({"C", "M", "Y", "K", "Gold"}),
         {1, 2, 3, 4, 5},
         {2, 3, 4, 5, 1}},
        {"two spots exchanged",
         list({"C", "M", "Y", "K", "Gold", "Silver"}),
         list({"C", "M", "Y", "K", "Silver", "Gold"}),
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same list in and out: the mapping itself is the identity, the pixel is copied and
        // reordered.
        const auto action = sep_new_cmyk_spots_mapping(c.output, c.output, 0, nullptr, c.order);
        ASSERT_NE(action, nullptr);
        // With equal lists there is no mapping to do, yet an action is still needed because the
        // requested order differs. It copies the pixel and then moves the channels.
        EXPECT_TRUE(action->copies());
        EXPECT_TRUE(action->reorders());
        const std::size_t n = c.in.size();
        EXPECT_EQ(action->pixel_channels(), static_cast<std::int32_t>(n));
        Words in16(c.in.begin(), c.in.end());
        Words expected16(c.expected.begin(), c.expected.end());
        // Multiplying by 1000 gives values that need both bytes of a word, so a 16-bit path that
        // kept only one byte would fail. The largest value, 6000, is well within range.
        for (std::uint16_t& v : in16) {
            v = static_cast<std::uint16_t>(v * 1000);
        }
        for (std::uint16_t& v : expected16) {
            v = static_cast<std::uint16_t>(v * 1000);
        }
        EXPECT_EQ(run(*action, c.in, n), c.expected);
        EXPECT_EQ(run(*action, in16, n), expected16);
        EXPECT_EQ(run_in_place(*action, c.in, n), c.expected);
        EXPECT_EQ(run_in_place(*action, in16, n), expected16);
    }
}

// The plain mapper loses a yellow share when its output has no Yellow. Here the requested order
// names Yellow, so the share has a channel to go to.
TEST_F(Separation_mapper_test, CmykSpotsMappingWritesTheSpreadShareOfAMissingProcessInk)
{
    // The output lacks Yellow; the reordering gives it the spread of Lemon.
    const auto action = sep_new_cmyk_spots_mapping(list({"C", "M", "K", "Lemon"}, {lemon}), list({"C", "M", "K"}), 2,
                                                   nullptr, list({"C", "M", "Y", "K"}));
    ASSERT_NE(action, nullptr);
    // Lemon is missing from the mapper's output list, so its spread has to be computed and a plain
    // copy would not do.
    EXPECT_FALSE(action->copies());
    EXPECT_EQ(action->pixel_channels(), 4);
    // Cyan and magenta stay, K moves from the third channel to the fourth, and Lemon's 200 at 100
    // percent yellow fills the third. In place, K has to be read before the yellow share
    // overwrites it.
    EXPECT_EQ(run(*action, Bytes{1, 2, 3, 200}, 4), (Bytes{1, 2, 200, 3}));
    EXPECT_EQ(run(*action, Words{1, 2, 3, 51400}, 4), (Words{1, 2, 51400, 3}));
    EXPECT_EQ(run_in_place(*action, Bytes{1, 2, 3, 200}, 4), (Bytes{1, 2, 200, 3}));
    EXPECT_EQ(run_in_place(*action, Words{1, 2, 3, 51400}, 4), (Words{1, 2, 51400, 3}));
}

struct Simple_case {
    const char* what;
    Colorant_list input;
    Colorant_list output;
    // The output channel expected for each input, in input order. Unmatched inputs get the
    // channels after the last one of the output list.
    std::vector<std::int32_t> positions;
    std::int32_t output_count;
    // False when each input already sits on its own channel number, as in the first case, where
    // even the appended Gold stays at 4.
    bool has_action;
    // Counts matched inputs, not outputs: two inputs that land on the same Cyan count as 2.
    std::int32_t used;
    // True when at least one input matched. It is independent of the action: with no match the
    // result is false, yet an action is still made to append the spots.
    bool result;
};

TEST_F(Separation_mapper_test, SimpleMappingMatchesSixColourInksAndAppendsTheRest)
{
    const std::vector<Simple_case> cases = {
        {"CMYK and a spot onto CMYK",
         list({"C", "M", "Y", "K", "Gold"}),
         list({"C", "M", "Y", "K"}),
         {0, 1, 2, 3, 4},
         5,
         false,
         4,
         true},
        {"the six-colour name onto the plain one",
         list({"Hexachrome Orange"}),
         list({"K", "Orange"}),
         {1},
         2,
         true,
         1,
         true},
        {"the plain name onto the six-colour one",
         list({"Green"}),
         list({"Hexachrome Green", "K"}),
         {0},
         2,
         true,
         1,
         true},
        {"process Cyan onto a renamed output Cyan",
         list({"Hexachrome Cyan", "C"}),
         list({"C", "M"}),
         {0, 0},
         2,
         true,
         2,
         true},
        {"nothing matches", list({"Gold", "Silver"}), list({"C"}), {1, 2}, 3, true, 0, false},
    };
    for (const Simple_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with an old name and a set overflow flag to show that the call clears
        // both before it collects the matches.
        Colorant_list used = list({"stale"});
        used.overflow = 1;
        std::unique_ptr<Pixel_action> action;
        EXPECT_EQ(sep_new_simple_mapper(c.input, c.output, &used, &action), c.result);
        EXPECT_EQ(used.count(), c.used);
        EXPECT_EQ(used.overflow, 0);
        EXPECT_EQ(action != nullptr, c.has_action);
        // The positions are those of the build, with or without an action.
        Separation_mapper_action_simple probe;
        // The probe is built directly, so the output names are first adapted to the input's
        // six-colour names here. This is done on a copy because the case is const.
        Colorant_list renamed = c.output;
        renamed.map_hexachrome(c.input);
        Colorant_list scratch;
        // Only a refusal is ruled out, since the first case is an identity and the others do real
        // work.
        EXPECT_NE(probe.build(c.input, renamed, &scratch), sep_build_refused);
        EXPECT_EQ(probe.output_count(), c.output_count);
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(probe.position(static_cast<std::int32_t>(i)), c.positions[i]) << i;
        }
    }
}

TEST_F(Separation_mapper_test, SimpleMappingAddsAndSaturates)
{
    std::unique_ptr<Pixel_action> action;
    Colorant_list used;
    ASSERT_TRUE(sep_new_simple_mapper(list({"Hexachrome Cyan", "C", "Gold"}), list({"C", "M"}), &used, &action));
    ASSERT_NE(action, nullptr);
    // 200 + 100 on the shared Cyan is held at 255, Magenta has no input and must be written as 0,
    // and Gold is appended as the third channel.
    EXPECT_EQ(run(*action, Bytes{200, 100, 9}, 3), (Bytes{255, 0, 9}));
    // 30000 + 30000 = 60000 still fits, so the sum is kept exactly. The next check, with 60000 +
    // 30000, goes over and is held at 65535.
    EXPECT_EQ(run(*action, Words{30000, 30000, 9}, 3), (Words{60000, 0, 9}));
    EXPECT_EQ(run_in_place(*action, Words{60000, 30000, 0}, 3), (Words{65535, 0, 0}));
    EXPECT_EQ(run_in_place(*action, Bytes{0, 0, 0}, 3), (Bytes{0, 0, 0}));
    // Without an out pointer the result still says whether something matched.
    EXPECT_TRUE(sep_new_simple_mapper(list({"C", "Gold"}), list({"C", "M"}), &used, nullptr));
}

TEST_F(Separation_mapper_test, ListsLongerThanAPixelAreRefused)
{
    Colorant_list long_list;
    long_list.unlimited = 1;
    // The loop includes the limit itself, so the list ends up exactly one colorant too long.
    for (int i = 0; i <= pixel_max_channels; ++i) {
        const Color_value s = spot("Spot " + std::to_string(i));
        ASSERT_EQ(long_list.add(&s), 1);
    }
    const Colorant_list cmyk = list({"C", "M", "Y", "K"});
    // The input, the output and the requested order are each made too long in turn, with the other
    // lists kept short.
    EXPECT_EQ(sep_new_mapper(long_list, cmyk, 2, nullptr), nullptr);
    EXPECT_EQ(sep_new_mapper(cmyk, long_list, 2, nullptr), nullptr);
    EXPECT_EQ(sep_new_cmyk_spots_mapping(cmyk, cmyk, 0, nullptr, long_list), nullptr);

    Separation_mapper_action refused;
    EXPECT_EQ(refused.build(long_list, cmyk, 2, nullptr), sep_build_refused);
    // A refused build leaves the counts at 0, so the object does not claim channels it never set
    // up.
    EXPECT_EQ(refused.input_count(), 0);
    EXPECT_EQ(refused.output_count(), 0);

    // The simple mapping grows its output by one channel per unmatched input: Cyan matches, the
    // 30 further spots would take the pixel to 35 channels.
    Colorant_list grows = list({"C"});
    for (int i = 0; i < 30; ++i) {
        const Color_value s = spot("Ink " + std::to_string(i));
        ASSERT_EQ(grows.add(&s), 1);
    }
    Colorant_list used;
    // The pointer starts out set, so the null check after the call proves that a refusal clears an
    // old action.
    std::unique_ptr<Pixel_action> action = std::make_unique<Pixel_action>();
    EXPECT_FALSE(sep_new_simple_mapper(grows, list({"C", "M", "Y", "K", "Gold"}), &used, &action));
    EXPECT_EQ(action, nullptr);
    // Cyan would have matched, but a refused mapping reports no used colorants.
    EXPECT_EQ(used.count(), 0);
    // One spot fewer fits exactly.
    grows.remove(30);
    // Cyan and 29 spots are left, so the five outputs grow to 5 + 29 = 34 channels, the most that
    // a pixel can hold.
    EXPECT_TRUE(sep_new_simple_mapper(grows, list({"C", "M", "Y", "K", "Gold"}), &used, &action));
    ASSERT_NE(action, nullptr);
}

}  // namespace
