// What the separation mappers need of the spot-colour conversion above them, beyond the rule set's
// colour mapping and gradation mode (color/setup/spot_rule_services.h): the rule set's spot
// calibration action and the spot-gradation cache's tint curves. The spot-colour conversion fills
// the record and registers it through one explicit call at start-up.
//
// Until a record is registered no rule set has a calibration action and no spot has a tint curve;
// the mappers then move channels without curves. Nothing crashes.
#ifndef LUMORA_COLOR_CONVERT_PIPELINE_SEPARATION_RULE_SERVICES_H
#define LUMORA_COLOR_CONVERT_PIPELINE_SEPARATION_RULE_SERVICES_H

class Color_mod_rules;
class Pixel_action;

// The entries of a tint curve: one per 16-bit input value.
inline constexpr int sep_tint_curve_size = 65536;

struct Cc_separation_services {
    // The rule set's spot-colour calibration action when calibration is switched on, else null;
    // borrowed from the rule set, which outlives every mapper built with it.
    Pixel_action* (*calibration_action)(const Color_mod_rules& rules);
    // The gradation curve (sep_tint_curve_size floats 0..1) of the spot named by the terminated 8-bit
    // name (null: a spot without a name), or null. Held by the process-wide cache, which outlives
    // every mapper.
    const float* (*spot_gradation)(const char* name);
};

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cc_register_separation_services(const Cc_separation_services* record) noexcept;

// Through the registered record; null when none is registered.
[[nodiscard]] Pixel_action* cc_rules_calibration_action(const Color_mod_rules& rules) noexcept;
[[nodiscard]] const float* cc_spot_gradation(const char* name) noexcept;

#endif  // LUMORA_COLOR_CONVERT_PIPELINE_SEPARATION_RULE_SERVICES_H
