// The rule set's spot-colour calibration action: handed in by the caller, given out only while the
// set's calibration is switched on.
#include "color/spotconv/color_mod_spot_table.h"

void cmod_set_calibration_action(Color_mod_rules* rules, Pixel_action* action) noexcept
{
    rules->calibration_holder = action;
}

Pixel_action* cmod_get_calibration_action(const Color_mod_rules& rules) noexcept
{
    return rules.calibrate != 0 ? rules.calibration_holder : nullptr;
}
