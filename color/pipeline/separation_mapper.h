// Separation mappers: pixel actions that move the channels of one separation set (the input colorant
// list) onto the channels of another (the output colorant list).
//
//   Separation_mapper_action                   each input goes onto the output channel of the same
//                                              colorant, optionally through a tint curve; an input
//                                              without one is dropped or spread into Cyan, Magenta,
//                                              Yellow and Black by its own CMYK make-up
//   Separation_mapper_action_CMYKSpotsMapping  the same, then the output brought into a given channel
//                                              order with the four process channels first
//   Separation_mapper_action_simple            a plain additive mapping that matches the extra process
//                                              inks of six-colour printing by name and gives every
//                                              unmatched input a channel of its own after the output's
//
// Sums saturate at full scale (255, 65535). Input and output of a conversion may be the same buffer.
// A pixel has at most pixel_max_channels channels: the builders refuse lists that would need more
// (sep_build_refused) and the refused action converts nothing, so no table is ever overrun.
//
// A rule set of the spot-colour conversion above the pipeline reaches the builders as a
// Separation_rules record its caller fills; without one the mappers work from the lists alone. Tint
// curves and calibration actions are borrowed: the spot-gradation cache and the rule set outlive the
// action.
//
// After building, the conversions and map_channel_flags only read the action; building must not
// overlap use. No conversion allocates.
#ifndef LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_H
#define LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/actions/pixel_action.h"
#include "color/setup/color_mod_settings.h"

class Colorant_list;
struct Color_value;

// The entries of a tint curve: one per 16-bit input value.
inline constexpr int sep_tint_curve_size = 65536;

// What a mapper build takes of a rule set. Every entry may be missing: a record without settings has
// gradation mode none, one without a mapping maps no colour, one without a curve look-up gives no
// spot a tint curve.
struct Separation_rules {
    // The rule set's settings, borrowed for the build: under the dot-gain gradation mode mapped spots
    // take tint curves, under the CMYK mode spread inputs record the calibration.
    const Color_mod_settings* settings = nullptr;
    // The rule set's colour mapping, asked for each input with `context`: true when a rule replaces the
    // colour, the replacement then in *out (which the call may change either way). The context is the
    // caller's own (the rule set of the spot-colour conversion, which fills this record), borrowed for
    // the build; the mappers only hand it back to the mapping.
    bool (*map_colour)(void* context, const Color_value& colour, Color_value* out) = nullptr;
    void* context = nullptr;
    // The rule set's spot calibration action, or null; borrowed from the rule set, which outlives every
    // mapper built with it.
    Pixel_action* calibration = nullptr;
    // The tint curve (sep_tint_curve_size floats 0..1) of the spot named by the terminated 8-bit name
    // (null: a spot without a name), or null; held by a cache that outlives every mapper.
    const float* (*tint_curve)(const char* name) = nullptr;
};

// Entry positions other than an output channel.
inline constexpr std::int32_t sep_position_dropped = -1;
inline constexpr std::int32_t sep_position_spread = -2;

// Unmatched modes: what happens to an input that finds no output channel. Other modes drop it too.
inline constexpr std::int32_t sep_unmatched_drop = 0;
inline constexpr std::int32_t sep_unmatched_spread = 2;

// Results of the builds: the mapping does work; it is the identity; the lists need more than
// pixel_max_channels channels (the action is then left empty and converts nothing).
inline constexpr int sep_build_work = 1;
inline constexpr int sep_build_identity = 0;
inline constexpr int sep_build_refused = -1;

// One input separation of a Separation_mapper_action.
struct Separation_map_entry {
    // The output channel that receives the input, sep_position_dropped or sep_position_spread.
    std::int32_t position = sep_position_dropped;
    // Spread entries only: the input colour's percent of each process ink x 2.56, rounded half away
    // from zero (0..256).
    std::int32_t cyan_weight = 0;
    std::int32_t magenta_weight = 0;
    std::int32_t yellow_weight = 0;
    std::int32_t black_weight = 0;
    // sep_tint_curve_size floats 0..1 applied before the value is added, or null; borrowed from the
    // rules' curve look-up.
    const float* tint_curve = nullptr;
    float spare = 0.0F;
    // The rule set's calibration for spread entries under the CMYK gradation mode, or null; borrowed.
    // The conversions do not run it: it only makes the mapping count as work.
    Pixel_action* calibration = nullptr;
};

class Separation_mapper_action : public Pixel_action {
public:
    Separation_mapper_action() noexcept;
    ~Separation_mapper_action() override;

    // One pixel: input_count() channels in, output_count() out.
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // The 16-bit mapping pixel by pixel without a virtual call per pixel (the reordering subclass
    // keeps this class's 16-bit mapping).
    void convert_row16(const std::uint16_t* in, std::ptrdiff_t in_stride, std::uint16_t* out, std::ptrdiff_t out_stride,
                       std::int32_t count) override;
    // For output channel i: the attribute byte and mask bit of the input mapped directly onto it
    // (output_source), or 0 and a clear bit when none is; spread and dropped inputs leave no trace.
    // Mask bits exist for channels below 32 only.
    void map_channel_flags(const std::uint8_t* in_attributes, std::uint8_t* out_attributes,
                           std::uint32_t* mask) override;

    // Builds the mapping, dropping a previous one. unmatched_mode: sep_unmatched_drop or
    // sep_unmatched_spread (a rule that maps an input onto a colour that is not a named spot switches
    // to spreading for that input and every later one). With rules (null: none), a spot's tint curve
    // comes from their curve look-up under the DOTGAIN gradation mode, and spread entries record their
    // calibration under the CMYK mode. sep_build_work, sep_build_identity or sep_build_refused.
    [[nodiscard]] int build(const Colorant_list& input, const Colorant_list& output, std::int32_t unmatched_mode,
                            const Separation_rules* rules);

    [[nodiscard]] std::int32_t input_count() const noexcept { return input_count_; }
    [[nodiscard]] std::int32_t output_count() const noexcept { return output_count_; }
    // The output channels of Cyan, Magenta, Yellow and Black (in that order), -1 where missing.
    [[nodiscard]] const std::array<std::int32_t, 4>& process_positions() const noexcept { return process_positions_; }
    [[nodiscard]] std::span<const Separation_map_entry> entries() const noexcept;
    // The input mapped directly onto output channel i (the last one when several are), or -1.
    [[nodiscard]] std::int32_t output_source(std::int32_t i) const noexcept;

protected:
    // The mapping on one pixel of either depth.
    template <class Channel>
    void map_pixel(const Channel* in, Channel* out) const noexcept;
    // Every spread entry's share of the input pixel added into four process channels (C, M, Y, K).
    template <class Channel>
    void spread_into_process(const Channel* in, Channel* cmyk) const noexcept;
    // Back to the empty state of a new action.
    void clear() noexcept;

private:
    std::int32_t input_count_ = 0;
    std::int32_t output_count_ = 0;
    std::array<std::int32_t, 4> process_positions_{-1, -1, -1, -1};
    std::unique_ptr<Separation_map_entry[]> entries_;
    std::array<std::int32_t, pixel_max_channels> output_sources_{};
};

// The mapping followed by a reordering into the order list's channel order with the process channels
// Cyan, Magenta, Yellow, Black first. A process channel the output list lacks receives the spread
// share of that ink. The output pixel has pixel_channels() channels: the caller's buffer holds that
// many, and the order list's count is the channel count of the result. map_channel_flags is the
// base's, in the output list's order.
class Separation_mapper_action_CMYKSpotsMapping final : public Separation_mapper_action {
public:
    LUMORA_PIXEL_ROW8_BY_PIXEL()
    Separation_mapper_action_CMYKSpotsMapping() noexcept;
    ~Separation_mapper_action_CMYKSpotsMapping() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    // The base build, then the order map of the output list's named colours in the order list.
    // sep_build_work when a mapping or a reordering runs, sep_build_identity when neither does,
    // sep_build_refused for lists (the order list included) longer than pixel_max_channels.
    [[nodiscard]] int build(const Colorant_list& input, const Colorant_list& output, std::int32_t unmatched_mode,
                            const Separation_rules* rules, const Colorant_list& order);

    // For each output channel its channel in the final order, -1 for "stays"; empty without a map.
    [[nodiscard]] std::span<const std::int32_t> order_map() const noexcept;
    [[nodiscard]] bool reorders() const noexcept { return reorder_ != 0; }
    [[nodiscard]] bool copies() const noexcept { return identity_ != 0; }
    // The channels written into an output pixel: the largest of the output count, the order list's
    // count and, when reordering, the four process channels.
    [[nodiscard]] std::int32_t pixel_channels() const noexcept;

private:
    template <class Channel>
    void map_and_reorder(const Channel* in, Channel* out) const noexcept;

    std::unique_ptr<std::int32_t[]> order_map_;
    std::int32_t reorder_ = 0;
    std::int32_t identity_ = 0;
    std::int32_t order_count_ = 0;
};

// Adds each input channel onto its position (sums saturate); inputs without a match in the output
// list get channels of their own after it. map_channel_flags is not overridden.
class Separation_mapper_action_simple final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    Separation_mapper_action_simple() noexcept;
    ~Separation_mapper_action_simple() override;

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    // Matches each input in the output list (the process inks and "Orange", "Green", "Violet" also
    // under their "Hexachrome " names, and the other way round) and appends every matched input to
    // the used list under its limit. sep_build_work, sep_build_identity, or sep_build_refused when
    // the input or the grown output would exceed pixel_max_channels (the used list then keeps what
    // was appended; sep_new_simple_mapper empties it).
    [[nodiscard]] int build(const Colorant_list& input, const Colorant_list& output, Colorant_list* used);

    [[nodiscard]] std::int32_t input_count() const noexcept { return input_count_; }
    // The output list's count plus one per unmatched input.
    [[nodiscard]] std::int32_t output_count() const noexcept { return output_count_; }
    // The output channel of input i, or -1 outside the inputs.
    [[nodiscard]] std::int32_t position(std::int32_t i) const noexcept;

private:
    template <class Channel>
    void add_pixel(const Channel* in, Channel* out) const noexcept;

    std::int32_t input_count_ = 0;
    std::int32_t output_count_ = 0;
    std::array<std::int32_t, pixel_max_channels> positions_{};
};

// A new general mapping owned by the caller, or null when the mapping is the identity, the lists are
// too long, or storage runs out (callers then use the pixels as they are).
[[nodiscard]] std::unique_ptr<Separation_mapper_action> sep_new_mapper(const Colorant_list& input,
                                                                       const Colorant_list& output,
                                                                       std::int32_t unmatched_mode,
                                                                       const Separation_rules* rules);

// Likewise for the mapping with reordering into the order list.
[[nodiscard]] std::unique_ptr<Separation_mapper_action_CMYKSpotsMapping> sep_new_cmyk_spots_mapping(
    const Colorant_list& input, const Colorant_list& output, std::int32_t unmatched_mode, const Separation_rules* rules,
    const Colorant_list& order);

// The simple mapping of the input list onto the output colorants after their process inks are renamed
// to the input's "Hexachrome " spellings (Colorant_list::map_hexachrome). The used list is emptied (its
// overflow flag too) and receives every input that found a channel. The action (null for the
// identity) goes to *action, or is dropped without an out pointer. True when at least one input found
// a channel, which may be so without an action; false (no action, used list empty) when the lists
// would exceed pixel_max_channels or storage runs out.
[[nodiscard]] bool sep_new_simple_mapper(const Colorant_list& input, const Colorant_list& output, Colorant_list* used,
                                         std::unique_ptr<Pixel_action>* action);

#endif  // LUMORA_COLOR_PIPELINE_SEPARATION_MAPPER_H
