#include "color/pipeline/spot_channel_kinds.h"

#include <atomic>

namespace {

std::atomic<const Spot_channel_kinds*>& registered_channel_kinds() noexcept
{
    static std::atomic<const Spot_channel_kinds*> record{nullptr};
    return record;
}

}  // namespace

bool cc_register_spot_channel_kinds(const Spot_channel_kinds* record) noexcept
{
    if (record != nullptr && (record->kind_of == nullptr || record->kind_index == nullptr)) {
        return false;
    }
    registered_channel_kinds().store(record);
    return true;
}

std::int32_t cc_spot_channel_kind_of(const Color_value& colour, const Colorant_list* list) noexcept
{
    const Spot_channel_kinds* record = registered_channel_kinds().load();
    return record != nullptr ? record->kind_of(colour, list) : spot_channel_kind_none;
}

std::int32_t cc_spot_channel_kind_index(std::int32_t kind) noexcept
{
    const Spot_channel_kinds* record = registered_channel_kinds().load();
    return record != nullptr ? record->kind_index(kind) : -1;
}
