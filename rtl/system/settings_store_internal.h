// Private to the settings store: its key-path buffers seen as descriptors.
#ifndef LUMORA_RTL_SYSTEM_SETTINGS_STORE_INTERNAL_H
#define LUMORA_RTL_SYSTEM_SETTINGS_STORE_INTERNAL_H

#include "rtl/text/string_desc.h"
#include "win/registry.h"

namespace sys_detail {

// The access that writers open their keys with.
inline constexpr win::REGSAM write_access = win::KEY_READ | win::KEY_CREATE_SUB_KEY | win::KEY_SET_VALUE;

// A view of a terminated key-path buffer, for the routines that take the path as a descriptor.
// Borrowed: valid while the buffer is unchanged.
struct Path_view {
    explicit Path_view(const char16_t* buffer);
    String_desc desc{dsc_type_w};
};

}  // namespace sys_detail

#endif  // LUMORA_RTL_SYSTEM_SETTINGS_STORE_INTERNAL_H
