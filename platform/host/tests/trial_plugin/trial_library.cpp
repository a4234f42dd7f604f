// The library the plug-in of needs_library.cpp needs beside it. Built as it should be, and with
// TRIAL_LIBRARY_ABORTS as a broken update of it would be: a constructor that aborts the process
// that loads it.
#include <cstdlib>

namespace {

#ifdef TRIAL_LIBRARY_ABORTS
[[gnu::constructor]] void abort_on_load()
{
    std::abort();
}
#endif

}  // namespace

extern "C" [[gnu::visibility("default")]] int trial_library_answer()
{
    return 42;
}
