#include "color/colorimetry/cie_services.h"

#include <atomic>

namespace {

// One pointer, so that a reader sees both entries of the same record.
std::atomic<const Cie_degree_trig*> registered_trig{nullptr};

}  // namespace

int cie_register_degree_trig(const Cie_degree_trig* trig) noexcept
{
    if (trig != nullptr && (trig->atan2_deg == nullptr || trig->cos_deg == nullptr)) {
        return 0;
    }
    registered_trig.store(trig, std::memory_order_release);
    return 1;
}

const Cie_degree_trig* cie_degree_trig() noexcept
{
    return registered_trig.load(std::memory_order_acquire);
}
