// The plug-in's one export. Kept out of lumora_plugin_core so that the library stays testable
// without a viewer loading it.
#include <cstdint>

#include "host/host_abi.h"
#include "plugin/plugin_startup.h"
#include "win/modules.h"

using namespace host_abi;

namespace {

// The library entry: keep our own module handle for resource loading until the viewer names it.
// (On this platform the loader runs it as a constructor; there are no thread notifications to
// turn off.)
__attribute__((constructor)) void library_entry()
{
    win::HMODULE module = nullptr;
    if (win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<const void*>(&library_entry), &module)) {
        host_set_module(module);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int PlugInMain(Version offered, Version* answered, Proc* setup,
                                                                 const Host_data* data)
{
    if (data != nullptr && data->instance != nullptr) host_set_module(data->instance);
    if (answered != nullptr) *answered = host_answer_version(offered);
    if (setup != nullptr) *setup = reinterpret_cast<Proc>(host_setup_sdk);
    return 1;
}
