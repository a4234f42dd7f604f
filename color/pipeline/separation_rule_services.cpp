/*
 * Keeps one process-wide pointer to a borrowed service record; both lookups load it anew on every
 * call and forward to its function pointers, or give null while none is registered.
 */
#include "color/pipeline/separation_rule_services.h"

#include <atomic>

namespace {

std::atomic<const Cc_separation_services*>& registered_separation_services() noexcept
{
    static std::atomic<const Cc_separation_services*> record{nullptr};
    return record;
}

}  // namespace

bool cc_register_separation_services(const Cc_separation_services* record) noexcept
{
    // Null passes this check and clears the registration. Refusing incomplete records here lets
    // the lookups call either entry without testing it.
    if (record != nullptr && (record->calibration_action == nullptr || record->spot_gradation == nullptr)) {
        return false;
    }
    registered_separation_services().store(record);
    return true;
}

Pixel_action* cc_rules_calibration_action(const Color_mod_rules& rules) noexcept
{
    const Cc_separation_services* record = registered_separation_services().load();
    return record != nullptr ? record->calibration_action(rules) : nullptr;
}

const float* cc_spot_gradation(const char* name) noexcept
{
    const Cc_separation_services* record = registered_separation_services().load();
    return record != nullptr ? record->spot_gradation(name) : nullptr;
}
