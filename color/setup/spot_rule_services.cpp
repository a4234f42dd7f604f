/*
 * Keeps one process-wide pointer to a table of functions and forwards the rule-set queries through
 * it. Registration checks the table's entries up front, so a query tests just the table pointer
 * before calling. Without a table a query returns its empty value, and the colour look-up tries
 * the mapping in two passes.
 */
#include "color/setup/spot_rule_services.h"

#include <atomic>

namespace {

std::atomic<const Cc_spot_rule_services*>& registered_spot_rule_services() noexcept
{
    static std::atomic<const Cc_spot_rule_services*> record{nullptr};
    return record;
}

const Cc_spot_rule_services* services() noexcept
{
    // The default ordering pairs with the store, so a thread that sees the pointer also sees the
    // fields filled in before registration.
    return registered_spot_rule_services().load();
}

// The lookup passes of the rule set's colour mapping.
constexpr std::uint32_t map_pass_mask = 3;
constexpr std::uint32_t map_first_pass = 1;
constexpr std::uint32_t map_second_pass = 2;

}  // namespace

bool cc_register_spot_rule_services(const Cc_spot_rule_services* record) noexcept
{
    // A refused record leaves the earlier one registered; null skips the entry checks and is
    // stored.
    if (record != nullptr &&
        (record->spot_table == nullptr || record->merge_mode == nullptr || record->grad_mode == nullptr ||
         record->use_cxf == nullptr || record->spot_option == nullptr || record->de_formula == nullptr ||
         record->map_color == nullptr)) {
        return false;
    }
    registered_spot_rule_services().store(record);
    return true;
}

const String_desc* cmod_spot_table(const Color_mod_rules& rules)
{
    // Static, because callers get a pointer to it; a null table from the record ends here too.
    static const String_desc empty(dsc_type_w);
    const Cc_spot_rule_services* record = services();
    const String_desc* table = record != nullptr ? record->spot_table(rules) : nullptr;
    return table != nullptr ? table : &empty;
}

std::int32_t cmod_merge_mode(const Color_mod_rules& rules)
{
    const Cc_spot_rule_services* record = services();
    return record != nullptr ? record->merge_mode(rules) : 0;
}

std::int32_t cmod_grad_mode(const Color_mod_rules& rules)
{
    const Cc_spot_rule_services* record = services();
    return record != nullptr ? record->grad_mode(rules) : 0;
}

std::int32_t cmod_use_cxf(const Color_mod_rules& rules)
{
    const Cc_spot_rule_services* record = services();
    return record != nullptr ? record->use_cxf(rules) : 0;
}

std::int32_t cmod_spot_option(const Color_mod_rules& rules)
{
    const Cc_spot_rule_services* record = services();
    return record != nullptr ? record->spot_option(rules) : 0;
}

String_desc cmod_de_formula(const Color_mod_rules& rules)
{
    String_desc formula(dsc_type_w);
    const Cc_spot_rule_services* record = services();
    if (record != nullptr) {
        record->de_formula(rules, &formula);
    }
    return formula;
}

int cmod_has_rule_for(const Color_mod_rules& rules, const void* key, const Color_value& colour,
                      std::uint32_t flags, Color_value* out)
{
    // Loaded once, so both passes use the same record even if another is registered in between.
    const Cc_spot_rule_services* record = services();
    if (record == nullptr) {
        return 0;
    }
    // With flags 7 the base is 4, so the passes get 5 and then 6.
    const std::uint32_t base = flags & ~map_pass_mask;
    if (record->map_color(rules, key, colour, out, base | map_first_pass) != 0) {
        return 1;
    }
    return record->map_color(rules, key, colour, out, base | map_second_pass) != 0 ? 1 : 0;
}
