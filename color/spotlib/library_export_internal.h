// Pieces the library's exports share: the walk over solid entries, ink names in the ANSI code page and
// the file's name part.
#ifndef LUMORA_COLOR_SPOTLIB_LIBRARY_EXPORT_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_LIBRARY_EXPORT_INTERNAL_H

#include "color/spotlib/spot_library.h"

namespace spotlib_detail {

// The .xkn and .oce scale: percent to 0..255, computed in single precision as the lists' readers expect.
inline constexpr float percent_to_byte = 2.55F;

// A solid entry: an entry of the first ramp whose tint is exactly 100 %. An ink may hold several.
[[nodiscard]] inline bool is_solid(const CSpotTint& entry) noexcept
{
    return entry.GetTint() == 100.0F;
}

// Calls fn(ink, entry) for every solid entry, inks in library order, entries in ramp order.
template <class Fn>
void for_each_solid(const CSpotcolorGradFileBase& library, Fn&& fn)
{
    for (const CSpotInk& ink : library.spots) {
        for (const CSpotTint& entry : ink.tints) {
            if (is_solid(entry)) {
                fn(ink, entry);
            }
        }
    }
}

// The ink's name in the ANSI code page (8-bit).
[[nodiscard]] String_desc ansi_name(const CSpotInk& ink);
// The file name of the path without folder and file kind (16-bit); empty when the path does not parse.
[[nodiscard]] String_desc file_name_part(const String_desc* path);

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_LIBRARY_EXPORT_INTERNAL_H
