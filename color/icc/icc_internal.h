// Internals of the ICC module shared by its sources and tests: the tag directory walk. Not for use
// outside color/icc.
#ifndef LUMORA_COLOR_ICC_ICC_INTERNAL_H
#define LUMORA_COLOR_ICC_ICC_INTERNAL_H

#include <cstdint>
#include <optional>
#include <span>

#include "color/icc/icc_reader.h"

// Offset of the profile file signature in the header (ICC.1 clause 7.2.9).
inline constexpr std::uint64_t icc_magic_offset = 36;

// Offsets of the tag directory (ICC.1 clause 7.3).
inline constexpr std::uint64_t icc_tag_count_offset = 128;
inline constexpr std::uint64_t icc_tag_table_offset = 132;
inline constexpr std::uint64_t icc_tag_entry_size = 12;

// Samples per unit of a channel value 0..100 at 16 and at 8 bits: the single-precision constants
// widened exactly, since results depend on their float values.
inline constexpr double icc_scale_word = static_cast<double>(655.35F);
inline constexpr double icc_scale_byte = static_cast<double>(2.55F);

// One directory entry as stored.
struct Icc_dir_entry {
    std::uint32_t signature = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The tag count, read big-endian (little-endian when `reversed_count` is set), when the table of that
// many entries fits the image; nothing otherwise.
std::optional<std::uint32_t> icc_dir_count(const Icc_reader& image, bool reversed_count) noexcept;

// Entry `index` of the table (the caller has checked it against icc_dir_count).
Icc_dir_entry icc_dir_entry(const Icc_reader& image, std::uint32_t index) noexcept;

// The entry's data when it lies inside the image.
std::optional<std::span<const std::uint8_t>> icc_entry_data(const Icc_reader& image,
                                                            const Icc_dir_entry& entry) noexcept;

// Empties the process-wide profile cache and switches it off again, so that tests can run the
// loader both ways in one process.
void prof_reset_cache_for_tests();

#endif  // LUMORA_COLOR_ICC_ICC_INTERNAL_H
