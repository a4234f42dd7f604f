// What the conversion set-up needs of the spot-colour conversion above it: read access to a rule set's
// spot-colour settings and the rule set's colour mapping. The spot-colour conversion fills the record
// and registers it through one explicit call at start-up.
//
// Until a record is registered every query answers an empty value: an empty table name and formula,
// codes and switches 0, no rule found. Nothing crashes.
#ifndef LUMORA_COLOR_CONVERT_SETUP_SPOT_RULE_SERVICES_H
#define LUMORA_COLOR_CONVERT_SETUP_SPOT_RULE_SERVICES_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Records of the spot-colour conversion, only passed through here.
class Color_mod_rules;
struct Color_value;

struct Cc_spot_rule_services {
    // The rule set's spot-colour table name (16-bit, borrowed from the rule set).
    const String_desc* (*spot_table)(const Color_mod_rules& rules);
    // Merge mode (0 SIMPLE, 1 MODE1, 2 XYZ, 3 MODE3), gradation mode (0 NONE, 1 DOTGAIN, 2 CMYK), the
    // use-CxF switch and the spot-library option word.
    std::int32_t (*merge_mode)(const Color_mod_rules& rules);
    std::int32_t (*grad_mode)(const Color_mod_rules& rules);
    std::int32_t (*use_cxf)(const Color_mod_rules& rules);
    std::int32_t (*spot_option)(const Color_mod_rules& rules);
    // The colour-difference formula name into the 16-bit `out`.
    void (*de_formula)(const Color_mod_rules& rules, String_desc* out);
    // The rule set's colour mapping: non-zero when a replacement rule or the spot-colour table maps the
    // colour, the mapped colour then in *out. Flags bit 0 and bit 1 select the two look-up passes.
    int (*map_color)(const Color_mod_rules& rules, const void* key, const Color_value& colour, Color_value* out,
                     std::uint32_t flags);
};

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cc_register_spot_rule_services(const Cc_spot_rule_services* record) noexcept;

// The rule set's settings through the registered record.
const String_desc* cmod_spot_table(const Color_mod_rules& rules);
std::int32_t cmod_merge_mode(const Color_mod_rules& rules);
std::int32_t cmod_grad_mode(const Color_mod_rules& rules);
std::int32_t cmod_use_cxf(const Color_mod_rules& rules);
std::int32_t cmod_spot_option(const Color_mod_rules& rules);
// A new 16-bit text with the colour-difference formula name.
String_desc cmod_de_formula(const Color_mod_rules& rules);

// Whether the rule set maps the colour: the flags' low two bits are cleared, then the mapping is asked
// with bit 0 set and, when that finds nothing, with bit 1 set. 1 when either finds a rule, else 0. The
// key, the colour and the output go to the mapping unchanged.
int cmod_has_rule_for(const Color_mod_rules& rules, const void* key, const Color_value& colour,
                      std::uint32_t flags, Color_value* out);

#endif  // LUMORA_COLOR_CONVERT_SETUP_SPOT_RULE_SERVICES_H
