/*
 * Brings a print-settings record to its defaults, derives its channel count and looks up the
 * print-scale levels. Construction runs `reset`, so a new record and a reused one start from the
 * same values. One table holds message and factor of each level, and `reset` takes the default
 * scale from its first row.
 */
#include "color/measurement/print_settings.h"

#include "rtl/text/message_lookup.h"

namespace {

struct Scale_level {
    Cond_value message;
    float value;
};

constexpr Scale_level scale_levels[print_scale_level_count] = {
    {prlm_rfp_create_limit0, 0.99F},
    {prlm_rfp_create_limit1, 0.98F},
    {prlm_rfp_create_limit2, 0.95F},
};

// Guards the index into `scale_levels` for both lookup functions.
bool is_level(int level) noexcept
{
    return level >= 0 && level < print_scale_level_count;
}

}  // namespace

Print_settings::Print_settings()
{
    reset();
}

void Print_settings::reset()
{
    print_method = 0;
    dsc_clear_w(&printer);
    dsc_clear_w(&printer_type);
    dsc_clear_w(&printer_display_name);
    dsc_clear_w(&resolution_display_name);
    dsc_clear_w(&comment);
    max_density.fill(default_max_density);
    // The defaults are read out of a temporary `CInkLimit`, so they are defined in that class
    // alone.
    const CInkLimit default_limit;
    default_limit.GetParameters(ink_limit);
    nclr_ink_limit.Clear();
    density_count = 0;
    nclr_flag = 0;
    dsc_clear_n(&medium);
    pdpi = 0;
    dither = 0;
    quality = 0;
    white_ink = 0;
    white_ink_mode = white_ink_none;
    white_ink_amount = default_white_ink_amount;
    white_ink_duty = 0.0F;
    print_speed = 0;
    num_inks = 0;
    ink_duty = 0;
    raster_res = 0;
    raster_angle = default_raster_angle;
    raster_angle_user.fill(unset_raster_angle);
    firmware = 0;
    for (Knot_curve& curve : gradation) {
        curve.reset();
    }
    scale = print_scale_level_value(0);
    use_embedded_md = 0;
    engine = {0, 0};
    dsc_clear_w(&print_parameter);
    settings_seen = 0;
    calibration_settings_seen = 0;
    gradation_changed = 0;
}

int Print_settings::channel_count() const noexcept
{
    // With the flag set, a count of 6 gives 6, while 0 or 34 falls back to 4.
    if (nclr_flag != 0 && density_count >= 1 && density_count <= print_max_nclr_channels) {
        return density_count;
    }
    return 4;
}

bool print_scale_level_text(int level, String_desc* text)
{
    if (text == nullptr || !is_level(level)) {
        return false;
    }
    msg_get_text_w(scale_levels[level].message, text, msg_flag_no_prefix);
    return true;
}

float print_scale_level_value(int level) noexcept
{
    return is_level(level) ? scale_levels[level].value : 1.0F;
}
