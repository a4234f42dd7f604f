/*
 * Forwards each default colour conversion to a function table that a higher layer registers at run
 * time, so this code needs no link to the conversion pipeline. One atomic pointer holds the
 * current table. Every builtin_ function goes through with_conversions, which either runs its
 * lambda on that table or returns false without running it, leaving the caller's outputs as they
 * were.
 */
#include "color/values/color_value_services.h"

#include <atomic>

#include "color/values/color_value_internal.h"

namespace {

// Borrowed, not owned: a registered record has to outlive every conversion that may still be using
// it.
std::atomic<const Cval_default_conversions*> conversions{nullptr};

// Runs the call on the registered record; false when none is registered.
template <class Call>
bool with_conversions(const Call& call) noexcept
{
    // Loaded once, so the null test and the call see the same record even if another thread
    // registers a new one in between. The acquire pairs with the release store below, making the
    // record's entries visible before they are called.
    const Cval_default_conversions* record = conversions.load(std::memory_order_acquire);
    if (record == nullptr) {
        return false;
    }
    call(*record);
    return true;
}

}  // namespace

bool cval_register_default_conversions(const Cval_default_conversions* record) noexcept
{
    // Completeness is checked only here; the forwarders call their entry without a null test. A
    // null record skips the check and is stored, which unregisters. A refused record leaves the
    // earlier one in place.
    if (record != nullptr &&
        (record->rgb_to_cmyk == nullptr || record->rgb_to_cmyk8 == nullptr || record->cmyk_to_rgb == nullptr ||
         record->lab_to_rgb == nullptr || record->rgb_to_xyz == nullptr || record->cmyk8_to_gray_k == nullptr)) {
        return false;
    }
    conversions.store(record, std::memory_order_release);
    return true;
}

namespace cval_detail {

bool builtin_rgb_to_cmyk(std::span<const float, 3> rgb, std::span<float, 4> ymck) noexcept
{
    return with_conversions([&](const Cval_default_conversions& r) { r.rgb_to_cmyk(rgb, ymck); });
}

bool builtin_rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck) noexcept
{
    return with_conversions([&](const Cval_default_conversions& r) { r.rgb_to_cmyk8(rgb, ymck); });
}

bool builtin_cmyk_to_rgb(std::span<const float, 4> ymck, std::span<float, 3> rgb) noexcept
{
    return with_conversions([&](const Cval_default_conversions& r) { r.cmyk_to_rgb(ymck, rgb); });
}

bool builtin_lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb) noexcept
{
    return with_conversions([&](const Cval_default_conversions& r) { r.lab_to_rgb(lab, rgb); });
}

bool builtin_rgb_to_xyz(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz) noexcept
{
    return with_conversions([&](const Cval_default_conversions& r) { r.rgb_to_xyz(rgb, xyz); });
}

bool builtin_cmyk8_to_gray_k(std::uint32_t ymck_pixel, std::uint8_t& darkness) noexcept
{
    // This entry returns its result instead of filling a span, so the assignment sits inside the
    // lambda and darkness changes only when a record was there to call.
    return with_conversions([&](const Cval_default_conversions& r) { darkness = r.cmyk8_to_gray_k(ymck_pixel); });
}

}  // namespace cval_detail
