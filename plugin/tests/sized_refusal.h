// Requests of one size refused on whichever thread makes them: how the tile tests make storage run out
// in the worker thread, whose requests a thread's own count of allocations does not see. The plug-in
// test program's allocator (proof_storage_test.cpp) asks these first; a tile of a size no other
// request has names the worker's read alone.
#ifndef LUMORA_PLUGIN_TESTS_SIZED_REFUSAL_H
#define LUMORA_PLUGIN_TESTS_SIZED_REFUSAL_H

#include <cstddef>

namespace sized_refusal {

// The next `count` requests of `size` bytes are refused (as the allocator refuses: the new-handler is
// asked, and the request tried again, as in the standard library's operator new).
void arm(std::size_t size, int count) noexcept;
// How many of the refusals armed are still to come.
int left() noexcept;
// Whether this request is one to refuse; counts it when so.
bool refuse(std::size_t size) noexcept;

}  // namespace sized_refusal

#endif  // LUMORA_PLUGIN_TESTS_SIZED_REFUSAL_H
