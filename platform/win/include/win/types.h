// Basic Windows scalar types used by the stand-ins. Sizes are those of 32-bit Windows; 16-bit text is
// char16_t (UTF-16), never wchar_t.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_TYPES_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_TYPES_H

#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using LCID = std::uint32_t;
using LANGID = std::uint16_t;
using WCHAR = char16_t;

// Little CMS's header defines TRUE and FALSE as macros of the same values; where a source includes it
// first, the constants are still declared under their names.
#pragma push_macro("TRUE")
#pragma push_macro("FALSE")
#undef TRUE
#undef FALSE
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
#pragma pop_macro("FALSE")
#pragma pop_macro("TRUE")

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_TYPES_H
