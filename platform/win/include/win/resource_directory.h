// The resource directory a module carries: what the resource compiler (tools/rc) emits for a
// resource script and the resource stand-ins (win/resources.h, win/version.h) read.
//
// Each module that has resources defines one directory under the exported name
// resource_directory_symbol; the stand-ins find it with dlsym on the module (the main program's
// for a null module). Everything in it is constant data with no constructors: pointers to static
// arrays, laid out like the entries of a Windows resource section (type, name, language -> bytes).
//
// A module's version block is kept, in addition, in the ELF section version_section_name, so that
// the version of a module file can be read from the file without loading it.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCE_DIRECTORY_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCE_DIRECTORY_H

#include <cstdint>

namespace win {

// One resource. A type or name given by text has its upper-case text and a 0 number; one given by
// number has a null text.
struct Resource_entry {
    const char16_t* type_name;
    const char16_t* name;
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint16_t type_id;
    std::uint16_t id;
    std::uint16_t language;
};

struct Resource_directory {
    std::uint32_t format;  // resource_directory_format
    std::uint32_t count;
    const Resource_entry* entries;
};

// Raised when the layout above changes, so that an old module is refused rather than misread.
inline constexpr std::uint32_t resource_directory_format = 1;
inline constexpr char resource_directory_symbol[] = "LumoraResourceDirectory";
inline constexpr char version_section_name[] = ".lumora.version";

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_RESOURCE_DIRECTORY_H
