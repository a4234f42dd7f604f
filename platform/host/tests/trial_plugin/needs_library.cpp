// A plug-in for the trial load's tests that needs a library beside it (trial_library.cpp, found
// through $ORIGIN): it loads only with that library. Its PlugInMain refuses to start. Built without
// the library among what it needs (Preloaded.api), it loads only where the library was loaded before
// it, preloaded into the program (LD_PRELOAD).
#include "host/host_abi.h"

extern "C" int trial_library_answer();

extern "C" [[gnu::visibility("default")]] int PlugInMain(host_abi::Version, host_abi::Version*, host_abi::Proc*,
                                                         const host_abi::Host_data*)
{
    return trial_library_answer() == 0 ? 1 : 0;
}
