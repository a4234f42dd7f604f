// The process-wide table of handles the stand-ins hand out. Every kind of handle (file, mapping,
// listing, token) is a Kernel_object; a HANDLE is the object's address, accepted only while the
// table holds it, so a stale or made-up handle gives ERROR_INVALID_HANDLE instead of undefined
// behaviour.
#ifndef LUMORA_PLATFORM_WIN_SRC_HANDLE_TABLE_H
#define LUMORA_PLATFORM_WIN_SRC_HANDLE_TABLE_H

#include <memory>

#include "win/files.h"

namespace win::detail {

class Kernel_object {
public:
    virtual ~Kernel_object() = default;
};

// Takes ownership; returns the new handle.
HANDLE handle_register(std::unique_ptr<Kernel_object> object);
// The object behind a live handle, or null.
Kernel_object* handle_lookup(HANDLE handle);
// Removes and destroys; false when the handle is not live.
bool handle_close(HANDLE handle);

// The object of type T behind a live handle; null with ERROR_INVALID_HANDLE set otherwise.
template <class T>
T* handle_get(HANDLE handle)
{
    auto* object = dynamic_cast<T*>(handle_lookup(handle));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_HANDLE_TABLE_H
