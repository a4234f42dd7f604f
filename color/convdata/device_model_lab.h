// The Lab colour of a colour value through a device model (device_model.h), without a transform set or
// the default conversions: what the model's own CMYK-to-RGB and RGB-to-XYZ make of it.
#ifndef LUMORA_COLOR_CONVDATA_DEVICE_MODEL_LAB_H
#define LUMORA_COLOR_CONVDATA_DEVICE_MODEL_LAB_H

#include <span>

#include "color/convdata/device_model.h"
#include "color/values/color_value.h"

// Lab values and Lab-defined spots give their triple; others go to 8-bit RGB (HSB from degrees, RGB
// triples and RGB-defined spots rounded, the rest by the model's CMYK to RGB of the channels), then the
// model's RGB to XYZ and CIELAB (D65). True: every colour value has a Lab through a model (an unnamed
// model has no colorimetry and gives XYZ 0, so L* 0).
[[nodiscard]] bool cval_to_lab_by_model(const Color_value* v, std::span<float, 3> lab,
                                        const Device_model& model) noexcept;

#endif  // LUMORA_COLOR_CONVDATA_DEVICE_MODEL_LAB_H
