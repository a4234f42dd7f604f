// The names an object loaded in this process carries in its dynamic section, as the dynamic loader
// mapped it: its own name (DT_SONAME) and the names of the libraries it needs (DT_NEEDED). The loader
// takes a library an object needs from the objects already loaded whenever one is called by that name
// (its path, or its own name), before it searches any folder: a kept trial pass relies on that to have
// the viewer load each library the trial found by the path it found it at, and then the plug-in,
// without the loader looking in a folder at all (plugin_probe_kept.h).
//
// The names are read from the object's memory, bounded by its loadable segments: the dynamic section
// must lie inside a readable one, and so must the string table and every name in it, on no page that
// a segment which is not readable covers (the loader maps each segment over whole pages, a later one
// over an earlier one). The object may be a plug-in file anyone handed the viewer, so where its
// headers allow two readings nothing is read: the loader keeps the string table's address either as
// it stands in the file or moved by the object's load address, and where both would name a table
// inside the object, which one it kept cannot be told; two dynamic sections, or a second string table,
// table size or own name, likewise.
#ifndef LUMORA_PLATFORM_HOST_LOADED_OBJECT_NAMES_H
#define LUMORA_PLATFORM_HOST_LOADED_OBJECT_NAMES_H

#include <link.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Most names of libraries needed that one object may carry to be read.
inline constexpr std::size_t loaded_object_needs_max = 256;
// Longest name read, in bytes without its end: the longest path the loader can open (PATH_MAX less
// the end).
inline constexpr std::size_t loaded_object_name_max = 4095;

struct Loaded_object_names {
    std::string own;                  // DT_SONAME; empty when it has none
    std::vector<std::string> needed;  // DT_NEEDED, in the order it lists them
    // Whether it names filter libraries (DT_FILTER, DT_AUXILIARY), which the loader looks for in its
    // folders whatever is loaded, and passes over when an optional one is missing.
    bool filters = false;
};

// The names of the object loaded at `base` whose program headers are `headers` (`count` of them), as
// the loader's walk of the loaded objects gives them (dl_iterate_phdr). Nothing when it has no dynamic
// section, when a name lies outside its loadable segments, is not ended or is longer than
// loaded_object_name_max, when it needs more than loaded_object_needs_max libraries, or when its
// headers allow two readings (above).
// std::bad_alloc when storage runs out.
std::optional<Loaded_object_names> loaded_object_names(ElfW(Addr) base, const ElfW(Phdr) * headers, std::size_t count);

// Whether an object loaded in this process now is called `name` by the loader's own rule: its path as
// loaded, or its DT_SONAME. An object whose names cannot be read counts as not so called.
bool loaded_under_name(std::string_view name);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_LOADED_OBJECT_NAMES_H
