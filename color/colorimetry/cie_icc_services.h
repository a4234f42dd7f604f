// Registration of the colorimetry this subsystem lends to the ICC module (color/icc/icc_colorimetry.h),
// which sits below it and cannot call up into it directly.
#ifndef LUMORA_COLOR_MEASURE_CIE_ICC_SERVICES_H
#define LUMORA_COLOR_MEASURE_CIE_ICC_SERVICES_H

// Registers the D50 XYZ/Lab conversions and the integer power with the ICC module. Called once at
// library start-up (and by tests); calling it again does no harm.
void cie_register_services() noexcept;

#endif  // LUMORA_COLOR_MEASURE_CIE_ICC_SERVICES_H
