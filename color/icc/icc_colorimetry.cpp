#include "color/icc/icc_colorimetry.h"

#include <atomic>

namespace {

// One pointer, so that a reader sees the entries of one record.
std::atomic<const Icc_colorimetry*> registered{nullptr};

}  // namespace

int icc_register_colorimetry(const Icc_colorimetry* services) noexcept
{
    if (services != nullptr &&
        (services->xyz_to_lab_d50 == nullptr || services->lab_to_xyz_d50 == nullptr || services->pow_int == nullptr)) {
        return 0;
    }
    registered.store(services, std::memory_order_release);
    return 1;
}

const Icc_colorimetry* icc_colorimetry() noexcept
{
    return registered.load(std::memory_order_acquire);
}
