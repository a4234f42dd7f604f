// Shared by the fuzz targets of the spot-colour library files: the path of a scratch file as 16-bit
// text, and the tint tables of the first inks a reader produced, so that values from files reach the
// ramp curves. The readers' targets build the 256-entry tables: the 65536-entry lookup record takes
// the same curves through a loop that costs far more than a read and explores nothing a file adds,
// and fuzz_spot_tint_tables feeds that record any tint values directly.
#ifndef LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H
#define LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "color/spotlib/spot_ink.h"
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

// The 8-bit tint table (four channels, white and silver) of each of the first inks; one table for the
// process, rewritten by each input.
inline void compute_tables(const Spot_library_ptr& library)
{
    static std::vector<float> table(static_cast<std::size_t>(slib_lut8_planes) * slib_lut8_entries);
    const std::int32_t n = std::min(library->spots.size(), inks_computed);
    for (std::int32_t i = 0; i < n; ++i) {
        // A one-tint ramp gains a zero tint: the library's ink stays as read.
        CSpotInk ink(library->spots[i]);
        static_cast<void>(ink.CalcLut8(table.data(), 4, true, 1.0F, true, 1.0F, nullptr, nullptr, nullptr, 0));
    }
}

[[noreturn]] inline void fail(const char* target, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// Every ink's entries on both ramps, the channels read from text included, as comparable numbers:
// what a failed read must leave as it was.
inline std::vector<float> contents(const CSpotcolorGradFileBase& library)
{
    std::vector<float> out{static_cast<float>(library.spots.size())};
    for (std::int32_t i = 0; i < library.dotgain.count(); ++i) {
        out.push_back(library.dotgain.x[i]);
        out.push_back(library.dotgain.y[i]);
    }
    out.push_back(library.default_tol_caution);
    out.push_back(library.default_tol_error);
    for (const CSpotInk& ink : library.spots) {
        out.push_back(static_cast<float>(dsc_length_w(&ink.name)));
        for (std::size_t i = 0; i < dsc_length_w(&ink.name); ++i) {
            out.push_back(static_cast<float>(ink.name.text_w()[i]));
        }
        for (const Spot_tint_ramp* ramp : {&ink.tints, &ink.tints_over_black}) {
            out.push_back(static_cast<float>(ramp->size()));
            for (const CSpotTint& entry : *ramp) {
                out.push_back(entry.GetTint());
                for (int code = 0; code < slib_channel_none; ++code) {
                    out.push_back(entry.GetChannel(code));
                }
            }
        }
    }
    return out;
}

// The same contents, bit for bit (NaN included).
inline bool same(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// True when nothing of the contents is infinite or NaN.
inline bool all_finite(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace spot_library_fuzz

#endif  // LUMORA_FUZZ_SPOT_LIBRARY_FUZZ_SUPPORT_H
