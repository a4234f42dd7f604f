// What this library lends the colour values below it (color/values/color_value_services.h): the
// default conversions and the device model's two conversions.
#ifndef LUMORA_COLOR_CONVDATA_CONVDATA_SERVICES_H
#define LUMORA_COLOR_CONVDATA_CONVDATA_SERVICES_H

// Registers the default conversions (default_conversions.h) and Device_model's CMYK to RGB and RGB to
// XYZ for the colour values. Called once at library start-up (and by tests); calling it again does no
// harm. True when every record was taken.
bool convdata_register_services() noexcept;

#endif  // LUMORA_COLOR_CONVDATA_CONVDATA_SERVICES_H
