// The allocations the process was refused (see allocation_watch.h).
#include "allocation_watch.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

namespace host {

namespace {

// Enough for the requests of a clean-up to be served once storage has run out; untouched until then.
constexpr std::size_t allocation_reserve_bytes = 1024 * 1024;

std::atomic<void*> reserve{nullptr};
std::atomic<std::uint64_t> refused{0};
std::new_handler handler_before = nullptr;

void on_refusal()
{
    if (void* spare = reserve.exchange(nullptr)) {
        std::free(spare);
        return;  // the allocator tries again
    }
    refused.fetch_add(1, std::memory_order_relaxed);
    if (handler_before != nullptr) {
        handler_before();
        return;
    }
    throw std::bad_alloc();
}

}  // namespace

void watch_allocations()
{
    static std::once_flag once;
    std::call_once(once, [] { handler_before = std::set_new_handler(on_refusal); });
    if (reserve.load() == nullptr) {
        void* spare = std::malloc(allocation_reserve_bytes);
        if (spare != nullptr && reserve.exchange(spare) != nullptr) std::free(spare);
    }
}

std::uint64_t refused_allocations() noexcept
{
    return refused.load(std::memory_order_relaxed);
}

}  // namespace host
