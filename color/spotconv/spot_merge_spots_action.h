// Merge_spots_with_scg: the pixel action that lays a pixel's spot separations down on its process
// colours. The process part of the output is already in the output buffer (a preceding conversion wrote
// it); the spot separations come from the input pixel, one value per separation in separation order.
// The output holds the process channels and then the optional white, varnish, silver and cold-foil
// channels.
//
// Spots whose kind is negative (the special inks and spots ordered below 0) go down under the process
// colours, the others over them; with spots under, the paper's own process values are first taken out
// and laid down again beneath the spots, so that the spots sit on the paper and not on its tone.
//
// Built from a filled CCcSpotColor, whose factories make every step; the action owns the steps it made
// and holds its own references to the spot records (through the steps), so a later Reset of the
// converter leaves it working. One thread at a time; the conversions change no field and allocate
// nothing.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_MERGE_SPOTS_ACTION_H
#define LUMORA_COLOR_SPOTCONV_SPOT_MERGE_SPOTS_ACTION_H

#include <array>
#include <cstdint>
#include <span>

#include "color/actions/pixel_action.h"
#include "color/spotlib/spot_lut.h"
#include "rtl/text/cond_value.h"

class CCcSpotColor;
class H_icc_s;

// Separation flag bits (a separation list's flag words, one per separation).
inline constexpr std::uint32_t spot_sep_library = 1;  // merged through the spot library
inline constexpr std::uint32_t spot_sep_white = 2;
inline constexpr std::uint32_t spot_sep_varnish = 4;
inline constexpr std::uint32_t spot_sep_silver = 8;
inline constexpr std::uint32_t spot_sep_skip = 16;  // never registered
inline constexpr std::uint32_t spot_sep_cold_foil = 32;

// The callbacks of the XYZ path: CMYK fractions (C, M, Y, K, 0..1) to XYZ (0..1 scale), and XYZ back to
// CMYK fractions. Either returns nothing; the output record is always written.
using Spot_cmyk_to_xyz_fn = void (*)(const float* cmyk, float* xyz);
using Spot_xyz_to_cmyk_fn = void (*)(const float* xyz, float* cmyk);

// Which special inks the output has a channel for.
struct Spot_special_presence {
    bool white = false;
    bool varnish = false;
    bool silver = false;
    bool cold_foil = false;
};

class Merge_spots_with_scg final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    static constexpr std::int32_t max_actions = 32;
    // Separations the input pixel may carry.
    static constexpr std::int32_t max_separations = 32;
    // Channels of the output pixel and of the paper pixel.
    static constexpr std::int32_t max_outputs = 16;

    // Every step, pointer, switch, converter and callback null or 0.
    Merge_spots_with_scg() noexcept = default;
    // Deletes the actions in array order up to the first empty slot, then the process merge step, then
    // the paper removal step.
    ~Merge_spots_with_scg() override;

    // Makes the steps from the converter: the paper removal and process merge steps for `process_count`
    // channels and one step per library spot (flag word exactly spot_sep_library) or special ink (the
    // first of the white, varnish, silver and cold-foil bits), in the converter's merge order. The k-th
    // spot of the converter belongs to the separation `spot_of_separation` names k for (-1: none).
    // `threshold_percent` is clamped to 0..100; input values below threshold x 257 count as no ink.
    // `paper` holds the process conversion's output for no ink (max_outputs values).
    // 1; zazo_paramerr for counts outside their limits (process 1..8, outputs process..16, inputs and
    // separations 0..32) or a missing argument; zazo_vmgeterr when a step cannot be made (the caller
    // deletes the half-built action).
    [[nodiscard]] Cond_value setup(const CCcSpotColor& converter, std::int32_t separation_count,
                                   std::span<const std::uint32_t> separation_flags,
                                   std::span<const std::int32_t> spot_of_separation, std::int32_t input_count,
                                   std::int32_t process_count, std::int32_t output_count, bool inverted,
                                   float threshold_percent, std::span<const std::uint16_t, max_outputs> paper,
                                   Spot_special_presence presence, std::int32_t xyz_switch);

    // The XYZ path runs for a creator that gives both callbacks (borrowed; null: none).
    void set_callbacks(Spot_cmyk_to_xyz_fn cmyk_to_xyz, Spot_xyz_to_cmyk_fn xyz_to_cmyk) noexcept
    {
        cmyk_to_xyz_ = cmyk_to_xyz;
        xyz_to_cmyk_ = xyz_to_cmyk;
    }

    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;

    // Set-up results, for the merger and for tests.
    [[nodiscard]] std::int32_t input_count() const noexcept { return input_count_; }
    [[nodiscard]] std::int32_t process_count() const noexcept { return process_count_; }
    [[nodiscard]] std::int32_t output_count() const noexcept { return output_count_; }
    [[nodiscard]] std::int32_t under_count() const noexcept { return under_count_; }
    [[nodiscard]] std::int32_t over_count() const noexcept { return over_count_; }
    [[nodiscard]] std::uint8_t threshold() const noexcept { return threshold_; }
    [[nodiscard]] std::int32_t white_target() const noexcept { return white_target_; }
    [[nodiscard]] std::int32_t varnish_target() const noexcept { return varnish_target_; }
    [[nodiscard]] std::int32_t silver_target() const noexcept { return silver_target_; }
    [[nodiscard]] std::int32_t cold_foil_target() const noexcept { return cold_foil_target_; }
    // Input channel read by action i (the actions in merge order); -1 outside the actions.
    [[nodiscard]] std::int32_t action_channel(std::int32_t i) const noexcept;

private:
    // Lays the spots down on the 16-bit working pixel: the steps of the spots under the process colours,
    // then the process merge, then the steps of the spots over them.
    void lay_down(const std::uint16_t* v, std::uint16_t* out, const std::uint16_t* saved) const;
    void convert_xyz(const std::uint16_t* v, std::uint16_t* out, const std::uint16_t* saved) const;
    // The input values with the threshold applied, widened from 8 bits when `in8` is given.
    void threshold_inputs(const std::uint16_t* in16, const std::uint8_t* in8, std::uint16_t* v) const noexcept;
    [[nodiscard]] bool xyz_path() const noexcept;

    Pixel_action* process_merge_ = nullptr;
    Pixel_action* paper_removal_ = nullptr;
    std::array<Pixel_action*, max_actions> actions_{};
    std::array<std::int32_t, max_actions> action_channels_{};
    // The spot record of each action, for the XYZ path (a reference of the action's own).
    std::array<Spot_lut_ptr, max_actions> action_luts_;
    std::uint16_t inversion_mask_ = 0;
    std::int32_t under_count_ = 0;
    std::int32_t over_count_ = 0;
    std::int32_t input_count_ = 0;
    std::int32_t process_count_ = 0;
    std::int32_t output_count_ = 0;
    std::uint8_t threshold_ = 0;
    std::array<std::uint16_t, max_outputs> paper_{};
    std::int32_t xyz_switch_ = 0;
    std::int32_t white_target_ = -1;
    std::int32_t varnish_target_ = -1;
    std::int32_t silver_target_ = -1;
    std::int32_t cold_foil_target_ = -1;
    H_icc_s* cmyk_to_lab_ = nullptr;
    H_icc_s* xyz_to_device_ = nullptr;
    Spot_cmyk_to_xyz_fn cmyk_to_xyz_ = nullptr;
    Spot_xyz_to_cmyk_fn xyz_to_cmyk_ = nullptr;
};

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_MERGE_SPOTS_ACTION_H
