// Internal to the conversion-data library: the header layout of conversion data files, the block
// storage helpers and the built-in sample tables.
#ifndef LUMORA_COLOR_CONVDATA_DAT_INTERNAL_H
#define LUMORA_COLOR_CONVDATA_DAT_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "color/convdata/dat_record.h"

namespace dat_detail {

// Header offsets (little-endian; 16-bit unless marked).
inline constexpr std::uint32_t at_info_offset = 0;  // 32-bit file offset
inline constexpr std::uint32_t at_info_length = 4;  // 32-bit signed
inline constexpr std::uint32_t at_header_size = 8;
inline constexpr std::uint32_t at_version = 11;     // byte
inline constexpr std::uint32_t at_flags_a = 12;     // byte
inline constexpr std::uint32_t at_flags_b = 13;     // byte
inline constexpr std::uint32_t at_model_type = 14;  // byte
inline constexpr std::uint32_t at_usage = 15;       // byte, bits 0-4 to flag bits 16-20
inline constexpr std::uint32_t at_directory = 20;   // offset, then byte size at 22
inline constexpr std::uint32_t at_table_offsets = 24;
inline constexpr std::uint32_t at_xyz_to_rgb = 28;  // float blocks: offset, then byte size 2 later
inline constexpr std::uint32_t at_rgb_to_xyz = 32;
inline constexpr std::uint32_t at_xyz_colors = 36;
inline constexpr std::uint32_t at_rgb_colors = 40;
inline constexpr std::uint32_t at_extra_colors = 64;
inline constexpr std::uint32_t at_xyz_samples = 68;  // 32-bit file offsets from here on
inline constexpr std::uint32_t at_lab_samples = 72;
inline constexpr std::uint32_t at_table3993 = 76;
inline constexpr std::uint32_t at_cmyk_table = 80;
inline constexpr std::uint32_t at_k_or_4d_table = 84;
inline constexpr std::uint32_t at_opaque1 = 88;
inline constexpr std::uint32_t at_opaque2 = 92;
inline constexpr std::uint32_t at_raw_values = 96;  // three 32-bit words
inline constexpr std::uint32_t at_grid_size = 160;  // 32-bit

inline constexpr std::uint8_t version_min = 3;
inline constexpr std::uint8_t version_max = 5;
// The usage bits of header byte 15 that the record keeps, and where they go.
inline constexpr std::uint32_t usage_bits = 0x1F;
inline constexpr std::uint32_t usage_shift = 16;
// A knot-list directory entry: x offset, y offset, count (32 bits each).
inline constexpr std::uint32_t directory_entry_bytes = 12;
// The table-offset block: the RGB-to-CMYK table, then the four auxiliary blocks.
inline constexpr std::uint32_t table_offset_count = 5;

// A zeroed block of n bytes without throwing; null when storage runs out.
inline std::unique_ptr<std::uint8_t[]> new_bytes(std::size_t n) noexcept
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]());
}

// A copy of n bytes of the source block, or null (also for a null source). *ok turns false when a
// present block could not be copied.
inline std::unique_ptr<std::uint8_t[]> copy_bytes(const std::uint8_t* source, std::size_t n, bool* ok) noexcept
{
    if (source == nullptr) {
        return nullptr;
    }
    auto copy = new_bytes(n);
    if (copy == nullptr) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(copy.get(), source, n);
    return copy;
}

// The built-in XYZ and Lab sample tables (dat_sample_reals each), made on first use and kept for the
// life of the process.
const float* builtin_xyz_samples();
const float* builtin_lab_samples();

}  // namespace dat_detail

#endif  // LUMORA_COLOR_CONVDATA_DAT_INTERNAL_H
