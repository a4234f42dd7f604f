// Plug-ins for the trial load's tests whose symbol is named as the system's text for storage running
// out ("Cannot allocate memory"), which the dynamic loader quotes after "undefined symbol: ". A quoted
// name in the assembly may hold any character but NUL.
//   CALLS_UNDEFINED  PlugInMain calls a function of that name that nothing defines: the loader
//                    refuses the plug-in, naming the symbol.
//   DEFINES_NAMED    the plug-in defines that function and needs a library that calls it
//                    (storage_named_library.cpp, in system/ beside it, on its $ORIGIN/system run
//                    path): loaded with the plug-in, the library binds the call to the plug-in's
//                    definition; loaded on its own, the loader refuses the library, naming the symbol.
// Either way PlugInMain refuses to start.
#include "host/host_abi.h"

extern "C" [[gnu::visibility("default")]] int named_as_storage() __asm__("\"Cannot allocate memory\"");

#ifdef DEFINES_NAMED
extern "C" int calls_named_as_storage();

extern "C" int named_as_storage()
{
    return 7;
}
#endif

extern "C" [[gnu::visibility("default")]] int PlugInMain(host_abi::Version, host_abi::Version*, host_abi::Proc*,
                                                         const host_abi::Host_data*)
{
#ifdef DEFINES_NAMED
    return calls_named_as_storage() == 0 ? 1 : 0;
#else
    return named_as_storage() == 0 ? 1 : 0;
#endif
}
