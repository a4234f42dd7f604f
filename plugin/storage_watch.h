// Whether storage was refused on this thread while a stretch of the plug-in's work ran, also where the
// refusal went no further: the viewer's PDF library takes an allocation that fails while it reads an
// object for damage and hands out no object, and library routines answer "none" when they get no
// storage. Any of these would make the plug-in judge a proof on values it never read; a stretch that
// saw a refusal is not believed.
//
// While a watch lives, the process's new-handler is one that does what the displaced handler would
// have done, and counts the refusal when it reaches its caller: it calls that handler (which may make
// room, and the request is tried again), or raises std::bad_alloc when there was none. The last watch to end puts the displaced handler back, unless someone else has replaced the
// handler meanwhile. Storage taken with malloc (the C libraries) goes uncounted; Little CMS's has its
// own count (platform/common/lcms_storage.h), which the colour library turns into refused transforms.
//
// The count is the process's: an allocation refused on another thread while a watch lives (a tile
// being loaded) counts for it too, which fails a stretch that might have stood, never the other way
// round. Thread-local storage would not do: the C library allocates a thread's copy of a loaded
// module's when the thread first touches it, and ends the process when that allocation fails.
//
// Watches nest as scopes do, on the viewer's user-interface thread.
#ifndef LUMORA_PLUGIN_STORAGE_WATCH_H
#define LUMORA_PLUGIN_STORAGE_WATCH_H

#include <cstdint>

class Storage_watch {
public:
    Storage_watch();
    ~Storage_watch();
    Storage_watch(const Storage_watch&) = delete;
    Storage_watch& operator=(const Storage_watch&) = delete;

    // True when an allocation was refused since the watch began.
    [[nodiscard]] bool refused() const noexcept;
    // The same; the refusals it saw are then settled here, and the watches around it no longer see them.
    [[nodiscard]] bool take_refusals() noexcept;
    // Raises std::bad_alloc when an allocation was refused: for a stretch whose result cannot stand.
    void raise_if_refused() const;

private:
    std::uint64_t start_;
};

#endif  // LUMORA_PLUGIN_STORAGE_WATCH_H
