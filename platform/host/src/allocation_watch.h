// The allocations the process was refused. The PDF library takes an exception while it reads an object
// for damage: it warns, puts an empty object in the place of what it could not read, and reads on; and
// its writer allocates in clean-up code that no exception may leave (one that does ends the program).
// So the viewer keeps a reserve for the global allocator, let go at the first refusal so that the
// request is tried again and served, and counts every refusal after that one, which reaches its caller
// as std::bad_alloc: the count tells whether a document can have lost objects (document_losses.h).
#ifndef LUMORA_PLATFORM_HOST_SRC_ALLOCATION_WATCH_H
#define LUMORA_PLATFORM_HOST_SRC_ALLOCATION_WATCH_H

#include <cstdint>

namespace host {

// Watches the process's allocations: installs the global allocator's new-handler (the first call
// only), and sets the reserve aside when none is (the first call, and each after one that found the
// reserve let go, storage permitting). The viewer calls it before each open and save. A refusal then
// lets the reserve go and has the request tried again; without a reserve, each refusal is counted and
// handed to the handler installed before, or raised as std::bad_alloc as the allocator would without
// one. Every operator new of the process that asks the new-handler is watched: the C++ library's, which
// the program, the PDF library and the plug-in share (the new-handler is one per process), and a
// program's own that asks it as the standard one does (the tests' allocator).
void watch_allocations();

// The refusals that reached their callers so far.
std::uint64_t refused_allocations() noexcept;

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_ALLOCATION_WATCH_H
