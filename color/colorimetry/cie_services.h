// Services the colorimetry module takes from higher subsystems.
//
// Colorimetry sits below the colour-value subsystem, which owns the library's degree trigonometry, so
// it cannot call that code directly: the colour-value subsystem registers it here at start-up
// (spot_register_services). Until then the formulas that need it cannot answer and say so: they return
// a quiet NaN (see delta_e.h), which callers detect with std::isnan or up front through
// cie_degree_trig().
//
// Registration is meant for start-up; it is safe from any thread, and a formula running meanwhile uses
// either the old or the new record, never a mixture.
#ifndef LUMORA_COLOR_MEASURE_CIE_SERVICES_H
#define LUMORA_COLOR_MEASURE_CIE_SERVICES_H

// Trigonometry in degrees. Both entries must be present.
struct Cie_degree_trig {
    // atan2(y, x) in degrees, -180..180.
    float (*atan2_deg)(float y, float x) noexcept;
    // The cosine of an angle in degrees; exactly 0 at 90 and 270 and exactly -1 at 180.
    float (*cos_deg)(float degrees) noexcept;
};

// Registers the record, which is borrowed: it must stay alive and unchanged until it is replaced or
// the process ends. Null removes the registration; returns 1. A record with a null entry is refused:
// returns 0, and what was registered stays.
int cie_register_degree_trig(const Cie_degree_trig* trig) noexcept;

// The registered record, or null when none is.
const Cie_degree_trig* cie_degree_trig() noexcept;

#endif  // LUMORA_COLOR_MEASURE_CIE_SERVICES_H
