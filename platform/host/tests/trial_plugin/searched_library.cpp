// Plug-ins for the trial load's tests that bring in a copy of the library of trial_library.cpp named
// libtrial_opened.so (a name that is not its own) by a search of the loader's folders that no name
// they need (DT_NEEDED) makes: built with OPENS_BY_NAME, a constructor opens it by that name; without,
// the plug-in names it as an auxiliary filter (DT_AUXILIARY), which the loader looks for on every
// load. Their PlugInMain refuses to start.
#include <dlfcn.h>

#include "host/host_abi.h"

namespace {

#ifdef OPENS_BY_NAME
[[gnu::constructor]] void open_by_name()
{
    (void)::dlopen("libtrial_opened.so", RTLD_NOW | RTLD_LOCAL);
}
#endif

}  // namespace

extern "C" [[gnu::visibility("default")]] int PlugInMain(host_abi::Version, host_abi::Version*, host_abi::Proc*,
                                                         const host_abi::Host_data*)
{
    return 0;
}
