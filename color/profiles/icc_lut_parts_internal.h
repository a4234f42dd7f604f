// What the table readers of this library share: the checked geometry of a LUT tag and the parsing of
// one curve element. Every offset and count here comes from a profile, so each is checked against the
// tag before anything is read, with 64-bit sums and products in division form.
#ifndef LUMORA_COLOR_PROFILES_ICC_LUT_PARTS_INTERNAL_H
#define LUMORA_COLOR_PROFILES_ICC_LUT_PARTS_INTERNAL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "color/icc/icc_reader.h"
#include "color/icc/profile_block.h"

// ICC.1 clauses 10.8-10.12: lut8 ('mft1'), lut16 ('mft2'), lutAtoB ('mAB '), lutBtoA ('mBA ').
struct Icc_lut_parts {
    std::uint32_t type = 0;
    int in_channels = 0;
    int out_channels = 0;
    int precision = 0;       // bytes per table value: 1 or 2
    int grid_points = 0;     // of the first input dimension
    bool equal_grid = true;  // every input dimension has grid_points
    int in_entries = 0;      // lut8: 256; lut16: the words at 48 and 50; lutAtoB/lutBtoA: 0
    int out_entries = 0;
    std::uint64_t nodes = 0;  // product of the grid dimensions (0 without a colour table)
    // Offsets from the tag start; 0 for an absent part (never a valid offset of a part).
    std::uint64_t in_tables = 0;  // lut8/lut16 input tables; lutAtoB/lutBtoA B curves
    std::uint64_t matrix = 0;     // 36 bytes (lut8/lut16, at 12) or 48 bytes
    std::uint64_t m_curves = 0;
    std::uint64_t clut = 0;         // lutAtoB/lutBtoA: the CLUT header; lut8/lut16: the values
    std::uint64_t clut_values = 0;  // first table value
    std::uint64_t out_tables = 0;   // lut8/lut16 output tables; lutAtoB/lutBtoA A curves
    std::uint64_t clut_bytes = 0;   // nodes x out_channels x precision

    bool has_clut() const noexcept { return clut_values != 0; }
    // Bytes of one node's values.
    std::uint64_t node_bytes() const noexcept
    {
        return static_cast<std::uint64_t>(out_channels) * static_cast<std::uint64_t>(precision);
    }
};

// Most channels a table tag may declare, and the fewest grid points and table entries a table needs
// to be read: one point or one entry has no step between neighbours to divide by.
inline constexpr int icc_lut_max_channels = 15;
inline constexpr int icc_lut_min_points = 2;
inline constexpr int icc_lut_min_entries = 2;

// Parses the tag (type signature first) into `out`. False, `out` untouched, for another type, channel
// counts outside 1..icc_lut_max_channels, a lut8/lut16 tag with fewer than icc_lut_min_points grid
// points or icc_lut_min_entries table entries, or any table or offset that does not lie whole
// inside the tag. A lutAtoB/lutBtoA colour table with a dimension below icc_lut_min_points is refused
// too; one whose dimensions differ is accepted with equal_grid false.
bool icc_lut_parts(std::span<const std::uint8_t> tag, Icc_lut_parts& out) noexcept;

// One curve element of a curve set (ICC.1 clauses 10.6 'curv' and 10.18 'para').
struct Icc_curve_element {
    std::uint32_t type = 0;                 // 'curv' or 'para'
    std::uint32_t count = 0;                // 'curv': entries
    int function = 0;                       // 'para': function type 0..4
    std::array<float, 7> params{};          // 'para': g, a, b, c, d, e, f (those the type has)
    std::span<const std::uint8_t> entries;  // 'curv': count big-endian words
    std::uint64_t padded_size = 0;          // bytes to the next element (a multiple of 4)
};

inline constexpr std::uint32_t icc_type_curv = 0x63757276;  // 'curv'
inline constexpr std::uint32_t icc_type_para = 0x70617261;  // 'para'

// The element at `offset` of `tag`. False for another type, a 'para' function above 4, or data that
// does not fit the tag (its padding may run to the tag's end).
bool icc_curve_element_at(std::span<const std::uint8_t> tag, std::uint64_t offset, Icc_curve_element& out) noexcept;

// A curve element evaluated at x in 0..1: 'curv' with 0 entries the identity, 1 entry the gamma,
// n entries linear between entries (each / 65535); 'para' by its function (ICC.1 clause 10.18).
// Not clamped.
float icc_curve_element_eval(const Icc_curve_element& element, float x) noexcept;

// The value of a parametric function of type 0..4 at x (ICC.1 table 68); params g, a, b, c, d, e, f.
float icc_parametric_eval(int function, const float* params, float x) noexcept;

// Word `index` of a big-endian word table (the caller keeps index inside it).
inline std::uint16_t icc_word_at(std::span<const std::uint8_t> words, std::uint64_t index) noexcept
{
    std::uint16_t value = 0;
    (void)Icc_reader(words).u16(2 * index, value);
    return value;
}

// Entries of a byte curve: a lut8 table, and the library's 256-byte curves.
inline constexpr int icc_byte_curve_entries = 256;

// Table bytes per unit of a channel value 0..100.
inline constexpr float icc_percent_to_byte = 2.55F;

// A channel value 0..100 as a table byte, rounded and clamped.
inline std::uint8_t icc_percent_byte(float percent) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(percent * icc_percent_to_byte + 0.5F, 0.0F, 255.0F));
}

#endif  // LUMORA_COLOR_PROFILES_ICC_LUT_PARTS_INTERNAL_H
