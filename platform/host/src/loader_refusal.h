// What the dynamic loader's refusal of a plug-in file says of why, read from its words: the plug-in's
// own fault (a file or symbol missing, a damaged file), storage running out, the system refusing to
// map a file that the viewer's own check found whole (storage, the address space or the process's
// limits ran out), or a file on a file system that does not allow running code. The trial's child
// reads its loader's refusals with it, and so does the viewer, for its own load of the plug-in.
//
// The loader lays a refusal out as "[OBJECT: ]WORDS[: SYSTEM TEXT]": the object is the file it could
// not load (the plug-in's path, a library's path or the name it is needed by), or nothing when it ran
// short of storage while it wrote the message. The words are read in that layout, never from the
// path it quotes: a plug-in in a folder named "out of memory" that is broken or missing is that. An
// object named whose name holds ": " leaves the words two readings, and the message is then read as
// the plug-in's own fault.
#ifndef LUMORA_PLATFORM_HOST_LOADER_REFUSAL_H
#define LUMORA_PLATFORM_HOST_LOADER_REFUSAL_H

#include <string>
#include <string_view>

namespace host {

enum class Loader_refusal {
    // The file, a library it needs or a symbol one of them needs is missing, or a file is damaged:
    // the plug-in's, whatever the process's storage.
    plugins_own,
    // Storage ran out: the loader's own words for it, standing alone or followed by the system's
    // text for ENOMEM; that text after its words for a file it could not open, examine, map, read or
    // change the protections of (never after words whose tail is a name: an undefined symbol, a
    // version, a missing object's name, which the plug-in chooses); or, since an allocation refused
    // while it copies the file's name loses that error, its words that it cannot open the plug-in's
    // own file (its path at the start, one system text after), while that file opens for reading.
    storage,
    // It could not map a file (or fill or protect the pages of one), and gives no system text: the
    // system refused the mapping, which under a limit on the address space (ulimit -v) or on the
    // process's data is all it does. The viewer's file check has found every loadable segment inside
    // the plug-in's file, so the machine refused, not the file.
    mapping,
    // It could not map a file whose path it names that lies on a file system that does not allow
    // running code (mounted noexec).
    no_running_code,
};

// What the loader's message on a failed load of the file at `path` says. It asks for no storage.
Loader_refusal read_loader_refusal(std::string_view message, const char* path) noexcept;

// Whether the message tells of storage or the process's limits running out (storage or mapping),
// no fault of the plug-in's: a load may pass once they are there again.
bool loader_short_of_storage(std::string_view message, const char* path) noexcept;

// Whether the file at `path` lies on a file system that does not allow running code (mounted
// noexec): the loader can map no code from it.
bool lies_where_code_cannot_run(const char* path) noexcept;

// The reason given for a refusal `why` with `message` (on one line): the message itself, for mapping
// after "storage or the process's limits ran out: ", and for no_running_code "OBJECT lies on a file
// system that does not allow running code (MESSAGE)".
std::string loader_refusal_reason(Loader_refusal why, std::string_view message);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_LOADER_REFUSAL_H
