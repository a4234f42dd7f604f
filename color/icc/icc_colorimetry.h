// Colorimetry the ICC module borrows from the colorimetry subsystem, which sits above it.
//
// The transform handle converts between CIELAB and XYZ for its black-point scaling and black-point
// measurement; those formulas belong to the colorimetry subsystem, which this module cannot call
// directly. That subsystem registers them here at library start-up (cie_register_services in
// color/colorimetry/cie_icc_services.h). While nothing is registered, the operations that need them cannot
// answer and say so: black-point measurement gives its fallback black and black-point scaling fails.
//
// XYZ is on the 0..100 scale (the white has Y = 100); the white is D50 (96.42, 100, 82.49).
// Registration is meant for start-up; it is safe from any thread, and a reader sees one whole record.
#ifndef LUMORA_COLOR_ICC_ICC_COLORIMETRY_H
#define LUMORA_COLOR_ICC_ICC_COLORIMETRY_H

#include <cstdint>
#include <span>

struct Icc_colorimetry {
    // XYZ to CIELAB against the D50 white; the output may be the input.
    void (*xyz_to_lab_d50)(std::span<const float, 3> xyz, std::span<float, 3> lab) noexcept;
    // CIELAB to XYZ against the D50 white; the output may be the input.
    void (*lab_to_xyz_d50)(std::span<const float, 3> lab, std::span<float, 3> xyz) noexcept;
    // x raised to an integer power (a negative n gives the reciprocal); for grid-point counts.
    float (*pow_int)(float x, std::int32_t n) noexcept;
};

// Registers the record, which is borrowed: it must stay alive and unchanged until it is replaced or the
// process ends. Null removes the registration; returns 1. A record with a null entry is refused:
// returns 0, and what was registered stays.
int icc_register_colorimetry(const Icc_colorimetry* services) noexcept;

// The registered record, or null when none is.
const Icc_colorimetry* icc_colorimetry() noexcept;

#endif  // LUMORA_COLOR_ICC_ICC_COLORIMETRY_H
