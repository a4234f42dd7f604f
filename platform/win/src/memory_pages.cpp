// Large pages for large blocks: Linux's transparent huge pages, asked for on the block's whole huge
// pages (madvise MADV_HUGEPAGE), which the system honours where it offers them on request
// (/sys/kernel/mm/transparent_hugepage/enabled "madvise" or "always"). Built into the platform
// library and into the transfer back end alike.
#include <sys/mman.h>

#include <cstdint>

#include "win/memory.h"

namespace win {

namespace {

// The huge page of x86-64 and of 64-bit ARM with 4 KiB pages.
constexpr std::uintptr_t large_page_bytes = 2U * 1024U * 1024U;

}  // namespace

void advise_large_pages(void* block, std::size_t size) noexcept
{
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (block == nullptr || size < large_page_bytes || size > UINTPTR_MAX - at) return;
    const std::uintptr_t first = (at + large_page_bytes - 1) & ~(large_page_bytes - 1);
    const std::uintptr_t end = (at + size) & ~(large_page_bytes - 1);
    // Refused advice (no large pages in this system) leaves the block on small pages, as before.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace win
