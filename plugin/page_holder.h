// A page acquired by index from the viewer, released on every way out.
//
// The holder owns one acquisition of a page (PDModel 84) and gives it back (PDModel 138) when it is
// released or destroyed, unwinding included. Releasing clears the holder before the viewer is called,
// and a host error raised by the release is swallowed: a page that cannot be given back is not a
// reason to fail the caller's work.
#ifndef LUMORA_PLUGIN_PAGE_HOLDER_H
#define LUMORA_PLUGIN_PAGE_HOLDER_H

#include <cstdint>

#include "host/host_abi.h"

class Page_holder {
public:
    Page_holder() = default;
    ~Page_holder();
    Page_holder(const Page_holder&) = delete;
    Page_holder& operator=(const Page_holder&) = delete;
    // Moving hands the acquisition over; the source is left empty.
    Page_holder(Page_holder&& other) noexcept;
    Page_holder& operator=(Page_holder&& other) noexcept;

    // Acquires page `index` (0-based) of `doc`, releasing what the holder held first. A host error
    // (no such page) passes to the caller and leaves the holder empty.
    void acquire(host_abi::Doc doc, std::int32_t index);
    // The page held, or null. Borrowed: valid while the holder holds it.
    host_abi::Page get() const noexcept { return page_; }
    // Forgets the page without giving it back (for a page someone else releases).
    void clear() noexcept { page_ = nullptr; }

private:
    friend void host_release_page_holder(Page_holder* holder) noexcept;
    host_abi::Page page_ = nullptr;
};

// Gives the held page back to the viewer, inside a host exception frame; nothing when empty.
void host_release_page_holder(Page_holder* holder) noexcept;

#endif  // LUMORA_PLUGIN_PAGE_HOLDER_H
