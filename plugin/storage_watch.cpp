#include "plugin/storage_watch.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace {

constinit std::atomic<std::uint64_t> refusals{0};

constinit std::mutex installing;
std::size_t live_watches = 0;  // under `installing`
std::atomic<std::new_handler> displaced{nullptr};

// A handler displaced may make room, and the request is then tried again and served: only a refusal
// that reaches its caller is counted.
void count_refusal()
{
    if (const std::new_handler next = displaced.load(std::memory_order_acquire)) {
        try {
            next();
        } catch (...) {
            refusals.fetch_add(1, std::memory_order_relaxed);
            throw;
        }
        return;
    }
    refusals.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
}

}  // namespace

Storage_watch::Storage_watch() : start_(refusals.load(std::memory_order_relaxed))
{
    const std::lock_guard guard(installing);
    if (live_watches++ == 0) {
        displaced.store(std::set_new_handler(count_refusal), std::memory_order_release);
    }
}

Storage_watch::~Storage_watch()
{
    const std::lock_guard guard(installing);
    if (--live_watches == 0) {
        const std::new_handler mine = std::set_new_handler(displaced.load(std::memory_order_acquire));
        if (mine != count_refusal) {
            // Replaced by someone else while the watches lived: theirs stays.
            std::set_new_handler(mine);
        }
    }
}

bool Storage_watch::refused() const noexcept
{
    return refusals.load(std::memory_order_relaxed) != start_;
}

bool Storage_watch::take_refusals() noexcept
{
    return refusals.exchange(start_, std::memory_order_relaxed) != start_;
}

void Storage_watch::raise_if_refused() const
{
    if (refused()) {
        throw std::bad_alloc();
    }
}
