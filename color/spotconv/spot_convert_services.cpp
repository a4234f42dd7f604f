#include "color/spotconv/spot_convert_services.h"

#include "color/setup/spot_rule_services.h"
#include "color/pipeline/separation_rule_services.h"
#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"

namespace {

const String_desc* rule_spot_table(const Color_mod_rules& rules)
{
    return &rules.spot_table;
}

std::int32_t rule_merge_mode(const Color_mod_rules& rules)
{
    return rules.merge_mode;
}

std::int32_t rule_grad_mode(const Color_mod_rules& rules)
{
    return rules.grad_mode;
}

std::int32_t rule_use_cxf(const Color_mod_rules& rules)
{
    return rules.use_cxf;
}

// The option word the set-up hands to the spot library: the rule set's strict switch.
std::int32_t rule_spot_option(const Color_mod_rules& rules)
{
    return rules.strict;
}

void rule_de_formula(const Color_mod_rules& rules, String_desc* out)
{
    dsc_assign_w(out, &rules.formula);
}

// The set-up's mapping carries no channel mask and no key (the pipeline passes none). The rule set is
// handed over const, but its first mapping builds its process table: the set is the caller's own
// object, which only this lazy build changes.
int rule_map_color(const Color_mod_rules& rules, const void* /*key*/, const Color_value& colour, Color_value* out,
                   std::uint32_t flags)
{
    return cmod_map_color(const_cast<Color_mod_rules*>(&rules), colour, 0, out, flags, nullptr) ? 1 : 0;
}

constexpr Cc_spot_rule_services rule_services{
    rule_spot_table,  rule_merge_mode, rule_grad_mode, rule_use_cxf,
    rule_spot_option, rule_de_formula, rule_map_color,
};

constexpr Cc_separation_services separation_services{cmod_get_calibration_action, spot_cache_get_gradation};

}  // namespace

void spot_convert_register_services() noexcept
{
    static_cast<void>(cc_register_spot_rule_services(&rule_services));
    static_cast<void>(cc_register_separation_services(&separation_services));
}
