/*
 * Keeps one process-wide pointer to a table of spot-colour functions, which registration replaces
 * and the getter reads back atomically.
 */
#include "color/context/context_spot_services.h"

#include <atomic>

namespace {

std::atomic<const Cc_context_spot_services*> registered{nullptr};

}  // namespace

bool cc_register_context_spot_services(const Cc_context_spot_services* record) noexcept
{
    // Null skips the entry check and so clears the pointer, while a refused record leaves the
    // earlier one registered.
    if (record != nullptr &&
        (record->create_merger == nullptr || record->delete_merger == nullptr ||
         record->holds_separations == nullptr || record->reset_merger == nullptr ||
         record->setup_from_library == nullptr || record->prepare_spots == nullptr ||
         record->merger_library == nullptr || record->library_get_or_build == nullptr ||
         record->library_retain == nullptr || record->library_release == nullptr ||
         record->library_append_parent == nullptr)) {
        return false;
    }
    registered.store(record);
    return true;
}

const Cc_context_spot_services* cc_context_spot_services() noexcept
{
    return registered.load();
}
