// Spot_lut: everything the merge actions need to lay one spot colour down, precomputed for each of the
// 65536 values of the spot's 16-bit tint t (0 = no ink, 65535 = solid): eleven planes of ink amounts
// (0..65535), the spot's XYZ values with its overprint coefficients, and the spot's name.
//
// One allocation (about 3.8 MB): create records with new, never on the stack. A record made on its own
// is shared by counted references (Ref_counted): the count is 0 after construction, every holder takes
// one (Spot_lut_ptr), and the holder that drops it to 0 deletes the record with its name. The count is a
// plain counter: a record serves one thread at a time. The records of an array (the spot caches'
// slots) belong to the array and are never held by a Spot_lut_ptr.
#ifndef LUMORA_COLOR_SPOTLIB_SPOT_LUT_H
#define LUMORA_COLOR_SPOTLIB_SPOT_LUT_H

#include <cstddef>
#include <cstdint>

#include "rtl/text/ref_ptr.h"
#include "rtl/text/string_desc.h"

// Planes, in order.
inline constexpr int spot_lut_cyan = 0;
inline constexpr int spot_lut_magenta = 1;
inline constexpr int spot_lut_yellow = 2;
inline constexpr int spot_lut_black = 3;
inline constexpr int spot_lut_orange = 4;
inline constexpr int spot_lut_green = 5;
inline constexpr int spot_lut_violet = 6;
inline constexpr int spot_lut_8th = 7;
inline constexpr int spot_lut_silver = 8;
inline constexpr int spot_lut_white = 9;
inline constexpr int spot_lut_opacity = 10;
inline constexpr int spot_lut_plane_count = 11;
// The ink planes 0..7.
inline constexpr int spot_lut_ink_planes = 8;

// Entries of each plane: one per 16-bit tint.
inline constexpr std::size_t spot_lut_entries = 65536;
// Floats per tint of the XYZ table: X, Y, Z on the substrate, then the overprint coefficients X
// multiplier, X addend, Y multiplier, Y addend, Z multiplier, Z addend.
inline constexpr std::size_t spot_lut_xyz_stride = 9;

class Spot_lut : public Ref_counted {
public:
    std::uint16_t planes[spot_lut_plane_count][spot_lut_entries];
    // Non-zero when the XYZ table is filled; selects the XYZ merge.
    std::int32_t xyz_present = 0;
    float xyz[spot_lut_entries * spot_lut_xyz_stride];
    // The spot's name (16-bit, owned).
    String_desc name{dsc_type_w};

    // Count 0, every plane and the XYZ table 0, no XYZ data, empty name.
    Spot_lut() noexcept;
    Spot_lut(const Spot_lut&) = delete;
    // Copies planes, XYZ flag and table and name; the reference count stays.
    Spot_lut& operator=(const Spot_lut& other);
    ~Spot_lut() override = default;
};

// A counted reference to a record.
using Spot_lut_ptr = Ref_ptr<Spot_lut>;

// The entry for tint index t of one plane, by channel kind: 0 to 5 the planes 0 to 5 (cyan, magenta,
// yellow, black, orange, green), 6 the white plane, 7 the silver plane; any other kind one static dummy
// entry shared by every call (writes to it are lost to every reader but the next).
[[nodiscard]] std::uint16_t* spot_lut_plane_entry(Spot_lut* lut, int kind, std::uint16_t t) noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_SPOT_LUT_H
