// Shared by the fuzz targets of the spot-colour library files: the path of a scratch file as 16-bit
// text, and the lookup tables of the first inks a reader produced, so that values from files reach the
// table code.
#ifndef LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <string>

#include "color/spot/values/spot_lut.h"
#include "color/spotlib/spot_library.h"

namespace spot_library_fuzz {

// Inks whose tables are computed per input.
inline constexpr std::int32_t inks_computed = 3;

inline String_desc path_of(const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, wide.data(), wide.size());
    String_desc owned(dsc_type_w);
    dsc_assign_w(&owned, &view);
    return owned;
}

// The lookup table of each of the first inks, with the library's own settings.
inline void compute_tables(const Spot_library_ptr& library)
{
    const std::int32_t n = std::min(library->spots.size(), inks_computed);
    for (std::int32_t i = 0; i < n; ++i) {
        Spot_lut_ptr lut(new Spot_lut());
        static_cast<void>(library->spots[i].CalcLut(library, lut.get(), nullptr, 0.0F, nullptr, 4, true, true,
                                                     slib_removal_subtractive));
    }
}

}  // namespace spot_library_fuzz

#endif  // LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H
