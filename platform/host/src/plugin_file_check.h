// Before the viewer hands a plug-in file to the dynamic loader: whether it is a whole ELF shared object
// for this machine. The loader maps a file's loadable segments as its program headers describe them,
// and touching a page past the end of a cut-short file kills the process with a bus error; a file
// refused here is reported instead.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H
#define LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H

#include <optional>
#include <string>

namespace host {

// Why the file at `path` is not a whole ELF shared object for this machine, or nothing when it is: an
// ELF header of this program's class, byte order, version and machine, of a shared object, with its
// program headers and the bytes of every loadable segment (one at least) inside the file. Nothing too
// for a file it cannot open, or that is not a regular file: the loader then says why it cannot load it.
std::optional<std::string> plugin_file_fault(const std::string& path);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H
