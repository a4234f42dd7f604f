// Private to the stand-ins: reading one named section out of an ELF object file, which is how a
// module file's version block is read without loading the module.
#ifndef LUMORA_PLATFORM_WIN_SRC_ELF_SECTIONS_H
#define LUMORA_PLATFORM_WIN_SRC_ELF_SECTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace win::detail {

// Limits for the headers of a file we did not write: more sections or a larger name table than any
// of our objects has means a damaged or hostile file.
inline constexpr std::size_t elf_max_sections = 1U << 16;
inline constexpr std::uint64_t elf_max_name_table = 1U << 24;

// The contents of the section `name` of the 64-bit little-endian ELF object at a POSIX path,
// reading only the headers, the section-name table and the section. ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED when the file cannot be opened, ERROR_BAD_FORMAT (not
// such an object, headers pointing outside it, or the section larger than `max_size`) or
// ERROR_RESOURCE_TYPE_NOT_FOUND (no such section).
DWORD elf_read_section(const std::string& posix_path, std::string_view name, std::size_t max_size,
                       std::vector<std::uint8_t>& out);

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_ELF_SECTIONS_H
