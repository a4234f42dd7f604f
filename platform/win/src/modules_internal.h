// Private to the stand-ins: the modules the dynamic loader has mapped, for the module services and
// for those that read a module's own data (resources, version blocks).
#ifndef LUMORA_PLATFORM_WIN_SRC_MODULES_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_MODULES_INTERNAL_H

#include <string>
#include <vector>

#include "win/modules.h"

namespace win::detail {

struct Module_entry {
    HMODULE base;
    std::string posix_path;  // absolute
};

// The program first, then every shared object with a file, in load order.
std::vector<Module_entry> list_modules();
// The program's module, found once per process.
HMODULE program_module();
// How many objects the dynamic loader has unmapped since the process started. What is cached about
// a module (its resource directory) stays valid while this count is unchanged: a handle can only come
// to name another object after an unload.
unsigned long long loader_unload_count() noexcept;
// The running executable's path (empty when it cannot be read).
std::string program_posix_path();
// The folder of the platform library (this shared object), symbolic links resolved; empty when it
// cannot be found, std::bad_alloc when storage ran out on the way. The build and an installation
// alike put the modules loaded by name beside it.
std::string platform_library_folder();
// The absolute POSIX path of a loaded module (null: the program); false when the handle names none.
bool module_posix_path(HMODULE module, std::string& out);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_MODULES_INTERNAL_H
