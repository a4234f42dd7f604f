// Storage for Little CMS: the memory and mutex plug-ins of every Little CMS context this system makes
// (the colour library's and those of the stand-ins that run on Little CMS).
//
// Little CMS does not check every allocation it makes: it initialises a mutex it could not allocate,
// and keeps a pipeline stage whose data it could not copy and evaluates it later. So it is never
// handed a null pointer for an ordinary request. A request goes to the heap; one the heap refuses goes
// to the process's new-handler, as operator new's would (from_heap), and then is served from a reserve
// of static storage set aside with the module, and counted as refused. Whoever calls Little CMS
// watches that count around the call (Watch) and throws
// away whatever the call made while it rose: a profile, transform or result made with storage Little
// CMS did not really get is never used. A request larger than what is left of the reserve gets null,
// as it would from Little CMS's own allocator; Little CMS checks its large requests (its tables).
//
// The count is the module's, not the thread's: a request refused on one thread makes the calls being
// watched on the others fail too, which only ever throws away a good result, never keeps a bad one.
// (Thread-local storage would not do: in a module loaded at run time, the C library allocates a
// thread's copy when the thread first touches it, and ends the process when that allocation fails.)
//
// Header-only: each module that includes it has a reserve, a count and a heap of its own. Every
// routine may run on any thread.
#ifndef LUMORA_PLATFORM_COMMON_LCMS_STORAGE_H
#define LUMORA_PLATFORM_COMMON_LCMS_STORAGE_H

// The stand-ins' types come before Little CMS's header, whose TRUE and FALSE macros would otherwise
// break the constants of those names.
#include "win/types.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace lcms_storage {

// Little CMS's own allocator refuses single requests above 512 MiB, whatever the heap holds; so does
// this one, without counting them as refused: a profile asking for that much fails as it always did.
inline constexpr std::size_t largest_request = std::size_t{512} << 20;

// The reserve. A single refused request is served whole up to this size; once requests keep being
// refused, it lasts until Little CMS gives up on the call.
inline constexpr std::size_t reserve_bytes = std::size_t{256} << 10;

// Where storage comes from before the reserve: the C heap. Tests put one that refuses in its place.
struct Heap {
    void* (*allocate)(std::size_t size) noexcept;
    void* (*reallocate)(void* block, std::size_t size) noexcept;  // C realloc: null leaves the block
};

inline constexpr Heap c_heap{
    [](std::size_t size) noexcept { return std::malloc(size); },
    [](void* block, std::size_t size) noexcept { return std::realloc(block, size); },
};

// The heap this module's contexts use. Set only while no Little CMS call runs (tests).
inline Heap& heap() noexcept
{
    constinit static Heap current = c_heap;
    return current;
}

// Requests refused so far, served from the reserve or not.
inline std::atomic<std::uint64_t>& refusals() noexcept
{
    constinit static std::atomic<std::uint64_t> count{0};
    return count;
}

inline void count_refusal() noexcept
{
    refusals().fetch_add(1, std::memory_order_relaxed);
}

// Whether a request was refused while it lived. Watches nest: each sees the refusals of the calls
// inside it.
class Watch {
public:
    Watch() noexcept : start_(refusals().load(std::memory_order_relaxed)) {}
    [[nodiscard]] bool refused() const noexcept { return refusals().load(std::memory_order_relaxed) != start_; }

private:
    std::uint64_t start_;
};

// The reserve: static storage cut into blocks as requests come, the first free block that holds a
// request serving it. Each block sits behind a header that keeps its length and the size asked for;
// a block given back joins the free blocks beside it. A block that never comes back (Little CMS keeps
// some of what it had made when a later request of the same call gets null) costs only its own room.
class Reserve {
public:
    constexpr Reserve() noexcept = default;
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;

    // A block of at least `size` bytes, aligned as malloc aligns; null when no free block holds it.
    void* take(std::size_t size) noexcept
    {
        if (size > bytes_.size() - header) {
            return nullptr;
        }
        const std::size_t span = header + (size + header - 1) / header * header;
        const std::lock_guard guard(lock_);
        start_if_new();
        for (std::size_t at = 0; at < bytes_.size(); at += read(at).span) {
            Header block = read(at);
            if (block.asked != free_block || block.span < span) {
                continue;
            }
            // The rest of a block larger than asked for stays free, unless too small to hold anything.
            if (block.span - span >= 2 * header) {
                write(at + span, {block.span - span, free_block});
                block.span = span;
            }
            write(at, {block.span, size});
            ++out_;
            return bytes_.data() + at + header;
        }
        return nullptr;
    }

    // Whether the block is one of the reserve's (any other is the heap's).
    bool holds(const void* block) const noexcept
    {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const auto first = reinterpret_cast<std::uintptr_t>(bytes_.data());
        return at >= first && at - first < bytes_.size();
    }

    // The size asked for when the block was taken.
    std::size_t size_of(const void* block) const noexcept { return read(offset_of(block)).asked; }

    void give_back(void* block) noexcept
    {
        const std::lock_guard guard(lock_);
        const std::size_t at = offset_of(block);
        Header given = read(at);
        given.asked = free_block;
        write(at, given);
        --out_;
        // Neighbouring free blocks become one, so that a large request finds room again.
        for (std::size_t here = 0; here < bytes_.size();) {
            Header current = read(here);
            const std::size_t next = here + current.span;
            if (current.asked == free_block && next < bytes_.size() && read(next).asked == free_block) {
                current.span += read(next).span;
                write(here, current);
                continue;
            }
            here = next;
        }
    }

    // Blocks handed out and not yet back.
    std::size_t blocks_out() noexcept
    {
        const std::lock_guard guard(lock_);
        return out_;
    }

private:
    struct Header {
        std::size_t span;   // the block's bytes, header included
        std::size_t asked;  // the size asked for; free_block while free
    };
    static constexpr std::size_t header = alignof(std::max_align_t);
    static_assert(sizeof(Header) <= header);
    static constexpr std::size_t free_block = ~std::size_t{0};

    Header read(std::size_t at) const noexcept
    {
        Header h{};
        std::memcpy(&h, bytes_.data() + at, sizeof h);
        return h;
    }
    void write(std::size_t at, const Header& h) noexcept { std::memcpy(bytes_.data() + at, &h, sizeof h); }
    std::size_t offset_of(const void* block) const noexcept
    {
        return static_cast<std::size_t>(static_cast<const std::byte*>(block) - bytes_.data()) - header;
    }
    // The storage starts as zeros (it is static): the first use makes it one free block.
    void start_if_new() noexcept
    {
        if (!started_) {
            write(0, {bytes_.size(), free_block});
            started_ = true;
        }
    }

    alignas(std::max_align_t) std::array<std::byte, reserve_bytes> bytes_{};
    std::mutex lock_;
    std::size_t out_ = 0;
    bool started_ = false;
};

// This module's reserve, in its static storage from the moment the module is loaded.
inline Reserve& reserve() noexcept
{
    constinit static Reserve held;
    return held;
}

// ---- The memory plug-in. Little CMS hands sizes as 32-bit counts.

// Asks the process's new-handler to make room, as operator new does when storage runs out: true when it
// answered (the request may be tried again), false without one or when it raised.
inline bool new_handler_made_room() noexcept
{
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
        return false;
    }
    try {
        handler();
        return true;
    } catch (...) {
        return false;
    }
}

// Storage from the heap. A request the heap refuses goes to the process's new-handler, as one of
// operator new's would: the handler may make room (the request is then tried again), or note the
// refusal and raise std::bad_alloc, which stops here: nothing may unwind through Little CMS. So
// whoever watches the process's storage through its new-handler learns of Little CMS's refusals too.
inline void* from_heap(std::size_t size) noexcept
{
    for (;;) {
        if (void* block = heap().allocate(size)) {
            return block;
        }
        if (!new_handler_made_room()) {
            return nullptr;
        }
    }
}

inline void* allocate(cmsContext /*context*/, cmsUInt32Number size) noexcept
{
    if (size > largest_request) {
        return nullptr;
    }
    if (void* block = from_heap(std::max<std::size_t>(size, 1))) {
        return block;
    }
    count_refusal();
    return reserve().take(size);
}

inline void release(cmsContext /*context*/, void* block) noexcept
{
    if (reserve().holds(block)) {
        reserve().give_back(block);
    } else {
        std::free(block);
    }
}

// A heap block grows in place or moves; a reserve block moves to the heap when it can. What cannot move
// anywhere stays as it was, and the answer is null.
inline void* reallocate(cmsContext context, void* block, cmsUInt32Number size) noexcept
{
    if (block == nullptr) {
        return allocate(context, size);
    }
    if (size > largest_request) {
        return nullptr;
    }
    std::size_t kept = 0;
    if (reserve().holds(block)) {
        kept = reserve().size_of(block);
    } else {
        if (void* grown = heap().reallocate(block, std::max<std::size_t>(size, 1))) {
            return grown;
        }
        kept = malloc_usable_size(block);
    }
    void* moved = allocate(context, size);
    if (moved != nullptr) {
        std::memcpy(moved, block, std::min<std::size_t>(kept, size));
        release(context, block);
    }
    return moved;
}

// ---- The mutex plug-in. A mutex that cannot be had at all is this stand-in, which locks nothing: the
// request was counted as refused, so the object it guards is thrown away before any other thread sees it.

inline std::byte& unlocked_stand_in() noexcept
{
    constinit static std::byte stand_in{};
    return stand_in;
}

inline void* create_mutex(cmsContext context) noexcept
{
    void* storage = allocate(context, sizeof(std::mutex));
    if (storage == nullptr) {
        return &unlocked_stand_in();
    }
    return new (storage) std::mutex;
}

inline void destroy_mutex(cmsContext context, void* mutex) noexcept
{
    if (mutex == &unlocked_stand_in()) {
        return;
    }
    static_cast<std::mutex*>(mutex)->~mutex();
    release(context, mutex);
}

inline cmsBool lock_mutex(cmsContext /*context*/, void* mutex) noexcept
{
    if (mutex == &unlocked_stand_in()) {
        return 1;
    }
    try {
        static_cast<std::mutex*>(mutex)->lock();
        return 1;
    } catch (const std::system_error&) {
        return 0;
    }
}

inline void unlock_mutex(cmsContext /*context*/, void* mutex) noexcept
{
    if (mutex != &unlocked_stand_in()) {
        static_cast<std::mutex*>(mutex)->unlock();
    }
}

// The oldest Little CMS that takes mutex plug-ins.
inline constexpr cmsUInt32Number plugin_version = 2080;

// A new context whose storage and mutexes come from here, with the plug-ins chained from `more` (null:
// none) registered as well. Null when Little CMS refuses it, or a request was refused while it was
// made. The plug-in records are read while the context is made; make contexts on one thread at a time.
inline cmsContext make_context(cmsPluginBase* more) noexcept
{
    static cmsPluginMutex mutexes{
        {cmsPluginMagicNumber, plugin_version, cmsPluginMutexSig, nullptr},
        create_mutex,
        destroy_mutex,
        lock_mutex,
        unlock_mutex,
    };
    static cmsPluginMemHandler memory{
        {cmsPluginMagicNumber, plugin_version, cmsPluginMemHandlerSig, &mutexes.base},
        allocate,
        release,
        reallocate,
        nullptr,
        nullptr,
        nullptr,
    };
    mutexes.base.Next = more;
    const Watch watch;
    cmsContext made = cmsCreateContext(&memory, nullptr);
    // Little CMS takes the context's own block with malloc, before any plug-in of ours is in place: a
    // refusal there goes to the process's new-handler as ours do, and counts as refused when that
    // makes no room, so that whoever watches the count learns of it.
    if (made == nullptr && !watch.refused()) {
        if (new_handler_made_room()) {
            made = cmsCreateContext(&memory, nullptr);
        }
        if (made == nullptr && !watch.refused()) {
            count_refusal();
        }
    }
    if (made != nullptr && watch.refused()) {
        cmsDeleteContext(made);
        return nullptr;
    }
    return made;
}

}  // namespace lcms_storage

#endif  // LUMORA_PLATFORM_COMMON_LCMS_STORAGE_H
