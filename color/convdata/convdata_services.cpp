#include "color/convdata/convdata_services.h"

#include "color/convdata/default_conversions.h"
#include "color/values/color_value_services.h"

namespace {

void lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept
{
    // The colour values take the clipped colour; whether it was clipped does not concern them.
    static_cast<void>(cc_default_lab_to_rgb(lab, rgb));
}

// Static, so the registration can borrow it for the life of the process.
constexpr Cval_default_conversions services{cc_default_rgb_to_cmyk, cc_default_rgb_to_cmyk8,
                                            cc_default_cmyk_to_rgb, lab_to_rgb,
                                            cc_default_rgb_to_xyz,  cc_cmyk8_to_gray_k};

}  // namespace

bool convdata_register_services() noexcept
{
    return cval_register_default_conversions(&services);
}
