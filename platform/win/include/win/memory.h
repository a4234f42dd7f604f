// Memory: large pages for large blocks (not a Windows call; Windows hands out large pages only to
// VirtualAlloc callers that hold a privilege, so nothing here stands in for it).
//
// A block of tens of megabytes that is filled once (a downloaded tile, the answer it came in, the
// image the viewer makes of it) costs its filling mostly in the system's work of handing out each
// fresh small page on first touch. Backed by large pages, the same block costs a small part of that
// (figures in docs/benchmarks.md, "The tile download").
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_MEMORY_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_MEMORY_H

#include <cstddef>

namespace win {

// Asks the system to back the whole large pages that lie inside the block with large pages as they
// are first touched; best before the block is written. Advice only: the block stays as it is and its
// owner's (however it was allocated), and nothing happens for a block that holds no whole large
// page, or where the system offers no large pages on request. The advice lasts as long as the
// block's addresses stay mapped.
void advise_large_pages(void* block, std::size_t size) noexcept;

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_MEMORY_H
