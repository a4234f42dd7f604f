/*
 * Copies the leading values of a fixed table into the caller's record, as many as the type asks
 * for.
 */
#include "version_res_control.h"

#include <array>
#include <span>

namespace {

constexpr std::array<std::int32_t, 4> control_values{137, 40001, 1039, 101};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t* GetVersionResControlValues(std::int32_t* record,
                                                                                           std::int32_t type)
{
    if (record == nullptr) {
        return nullptr;
    }
    if (type < 1 || type > static_cast<std::int32_t>(control_values.size())) {
        return record;
    }
    // The type is 1 to 4 here, so the loop stays inside both arrays.
    const std::span<std::int32_t, 4> fields(record, 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(type); ++i) {
        fields[i] = control_values[i];
    }
    return record;
}
