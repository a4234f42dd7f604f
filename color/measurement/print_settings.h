// Print_settings: the settings under which a measured chart was printed, as measurement files of the
// printers the system serves carry them in their "Vrk_" keywords: printer, medium, resolution,
// densities, gradation curves, white ink and ink limits. The measurement reader resets the record and
// fills it; it owns its texts, curves and limits.
//
// Also the three print-scale levels, each a message (its localized name) and a scale value.
#ifndef LUMORA_COLOR_MEASUREMENT_PRINT_SETTINGS_H
#define LUMORA_COLOR_MEASUREMENT_PRINT_SETTINGS_H

#include <array>
#include <cstdint>

#include "color/calib/ink_limit.h"
#include "color/calib/knot_curve.h"
#include "color/calib/nclr_ink_limit.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Channels of the per-channel fields (densities, gradation curves).
inline constexpr int print_channel_slots = 34;
// The most channels channel_count reports for an n-colour print: one less than the slots.
inline constexpr int print_max_nclr_channels = 33;
inline constexpr int print_raster_angle_slots = 8;

struct Print_settings {
    // Reset values.
    static constexpr float default_max_density = 2.0F;
    static constexpr float default_white_ink_amount = 100.0F;
    static constexpr std::int32_t default_raster_angle = 1;
    static constexpr float unset_raster_angle = -1.0F;

    // White ink modes.
    static constexpr std::int32_t white_ink_none = 0;
    static constexpr std::int32_t white_ink_page = 1;
    static constexpr std::int32_t white_ink_background = 2;

    std::int32_t print_method = 0;
    String_desc printer{dsc_type_w};
    String_desc printer_type{dsc_type_w};
    String_desc printer_display_name{dsc_type_w};
    String_desc resolution_display_name{dsc_type_w};
    String_desc comment{dsc_type_w};
    std::array<float, print_channel_slots> max_density{};
    // The parameter block of a CInkLimit (percent).
    Ink_limit_params ink_limit{};
    CNClrInkLimit nclr_ink_limit;
    // The highest numbered density + 1.
    std::int32_t density_count = 0;
    // Set by numbered channels and the n-colour ink limit.
    std::int32_t nclr_flag = 0;
    String_desc medium{dsc_type_n};
    std::int32_t pdpi = 0;
    std::int32_t dither = 0;
    std::int32_t quality = 0;
    std::int32_t white_ink = 0;
    std::int32_t white_ink_mode = white_ink_none;
    float white_ink_amount = default_white_ink_amount;  // 0..100
    float white_ink_duty = 0.0F;
    std::int32_t print_speed = 0;
    std::int32_t num_inks = 0;
    std::int32_t ink_duty = 0;
    std::int32_t raster_res = 0;
    std::int32_t raster_angle = default_raster_angle;
    std::array<float, print_raster_angle_slots> raster_angle_user{};
    std::int32_t firmware = 0;
    std::array<Knot_curve, print_channel_slots> gradation;
    float scale = 0.0F;
    std::int32_t use_embedded_md = 0;
    std::array<std::int32_t, 2> engine{};
    String_desc print_parameter{dsc_type_w};
    std::uint8_t settings_seen = 0;
    std::uint8_t calibration_settings_seen = 0;
    std::uint8_t gradation_changed = 0;

    // Constructs every member, then reset.
    Print_settings();
    Print_settings(const Print_settings&) = delete;
    Print_settings& operator=(const Print_settings&) = delete;
    // Takes the other's values (the gradations' knots; their splines are prepared again, as after
    // any change of the knots), without storage, so it cannot fail. The measurement reader fills a
    // record of its own and hands it over this way only when the read succeeds, once the measurement
    // record is the read's.
    Print_settings& operator=(Print_settings&& other) noexcept = default;

    // Every field to its reset value: texts empty, densities 2.0, the ink limit of a default
    // CInkLimit, the n-colour limit cleared, every gradation the identity, raster angle 1, user
    // raster angles -1 (unset), white ink amount 100, scale that of level 0 (0.99), flags 0.
    void reset();
    // density_count when nclr_flag is set and density_count is within 1..print_max_nclr_channels;
    // otherwise 4.
    int channel_count() const noexcept;
};

// The print-scale levels.
inline constexpr int print_scale_level_count = 3;

// The level's message text (16-bit, without prefix) and true; false for a null text or a level
// outside 0..2 (the text untouched).
bool print_scale_level_text(int level, String_desc* text);
// The level's scale: 0.99, 0.98, 0.95; 1.0 for a level outside 0..2.
float print_scale_level_value(int level) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_PRINT_SETTINGS_H
