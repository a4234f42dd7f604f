// Private to color/icc: loading the modules that the display services and the colour-management back
// ends bind at run time ("User32.dll", "mscms.dll", "LOGOSYNC.DLL"), and binding their entries.
//
// Windows finds such a module by its bare name in the system folder; the module loader here takes
// absolute paths only, so the name is joined to the system folder (GetSystemDirectoryW) first.
#ifndef LUMORA_COLOR_ICC_SYSTEM_MODULE_H
#define LUMORA_COLOR_ICC_SYSTEM_MODULE_H

#include "win/modules.h"

// The module loaded from the system folder (one count of its own, never given back), or null.
win::HMODULE icc_load_system_module(const char16_t* name);

// The entry's address in the slot, typed; false (slot null) when the module lacks it.
template <class Proc>
bool icc_bind_entry(win::HMODULE module, const char* name, Proc& slot)
{
    slot = reinterpret_cast<Proc>(win::GetProcAddress(module, name));
    return slot != nullptr;
}

#endif  // LUMORA_COLOR_ICC_SYSTEM_MODULE_H
