// Storage refused to a C library the stand-ins call while it works for them: the C library's resolver,
// libcurl and the TLS library under it. Such a library may answer success for work it cut short when
// a request of its own was refused (libcurl sends a request without the query it could not copy, the
// resolver answers "no such name" when it could not read the hosts file), so its answer says nothing
// of whether storage ran out. A call during which a refusal was seen fails as out of memory, whatever
// the library answered.
//
// Two witnesses of a refusal. A library that can be handed allocation functions is handed ours, which
// count the requests refused (libcurl and the TLS library, in the transfer back end): the count sees
// every refusal of that library, on any thread. What a library asks of the C library's allocator
// itself (the resolver's storage, the TLS library's file buffers) is refused with ENOMEM left in
// errno: the watch clears errno as it starts and finds ENOMEM there at the end, unless a later
// failure of another kind on the same thread wrote over it. A refusal the process's new-handler then
// served (operator new in a callback of ours) is seen there too: the watch fails a call that might
// have stood, never the other way round.
//
// Header only: the platform library and the transfer back end each include it.
#ifndef LUMORA_PLATFORM_WIN_SRC_LIBRARY_STORAGE_H
#define LUMORA_PLATFORM_WIN_SRC_LIBRARY_STORAGE_H

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace win::detail {

// Whether a request for storage was refused while the watch lived. Each watch clears errno as it
// starts, so watches do not nest.
class Library_storage_watch {
public:
    // `counted`: the refusals the library's allocation functions count, or null for a library that
    // allocates with the C library's allocator alone.
    explicit Library_storage_watch(const std::atomic<std::uint64_t>* counted = nullptr) noexcept
        : counted_(counted), start_(counted != nullptr ? counted->load(std::memory_order_relaxed) : 0)
    {
        errno = 0;
    }

    [[nodiscard]] bool refused() const noexcept
    {
        return errno == ENOMEM || (counted_ != nullptr && counted_->load(std::memory_order_relaxed) != start_);
    }

private:
    const std::atomic<std::uint64_t>* counted_;
    std::uint64_t start_;
};

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_LIBRARY_STORAGE_H
