// Before the viewer hands a plug-in file to the dynamic loader: whether it is a regular file and a whole
// ELF shared object for this machine, on a file system that allows running code. The loader maps a
// file's loadable segments as its program headers describe them, and touching a page past the end of
// a cut-short file kills the process with a bus error; opening a pipe waits for a writer for good; a
// file system mounted noexec refuses the mapping in words that tell no more than a lack of address
// space would. A file refused here is reported instead. What this check does not read (the dynamic
// section and what it points to) is left to the trial load of plugin_probe.h.
#ifndef LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H
#define LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H

#include <optional>
#include <string>

namespace host {

// Why the file at `path` is not a whole ELF shared object for this machine that may run here, or
// nothing when it is: a regular file (a folder, pipe, device or socket is refused without waiting),
// with an ELF header of this program's class, byte order, version and machine, of a shared object,
// with its program headers and the bytes of every loadable segment (one at least) inside the file,
// none larger in the file than in memory, listed in ascending order of address and none reaching into
// the memory of the next, spanning no more than a process's address space, on a file system that
// allows running code. Nothing too for a file it cannot
// find or open: the loader then says why it cannot load it.
std::optional<std::string> plugin_file_fault(const std::string& path);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_PLUGIN_FILE_CHECK_H
