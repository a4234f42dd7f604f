// Reading an ICC profile image in place: signatures, the tag directory, colour-space channel counts
// and the creation date. The header accessors and the per-block queries are members of
// Profile_block (profile_block.h); the text tags are in icc_text_tags.h, directory editing in
// icc_tag_edit.h, byte order and fixed point in icc_fixed.h.
//
// Layout (ICC.1 clause 7): a 128-byte header, the tag count at 128, then 12-byte entries (signature,
// offset of the data from the image start, data size), all big-endian.
#ifndef LUMORA_COLOR_ICC_ICC_READ_H
#define LUMORA_COLOR_ICC_ICC_READ_H

#include <cstdint>
#include <ctime>
#include <span>

#include "color/icc/profile_block.h"

// A signature as the 32-bit number whose first byte is the most significant ('desc' = 0x64657363).
constexpr std::uint32_t icc_signature(const char (&text)[5]) noexcept
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// Tag signatures this module reads.
inline constexpr std::uint32_t icc_sig_desc = icc_signature("desc");
inline constexpr std::uint32_t icc_sig_cprt = icc_signature("cprt");
inline constexpr std::uint32_t icc_sig_a2b0 = icc_signature("A2B0");
inline constexpr std::uint32_t icc_sig_a2b1 = icc_signature("A2B1");
inline constexpr std::uint32_t icc_sig_a2b2 = icc_signature("A2B2");
inline constexpr std::uint32_t icc_sig_a2b3 = icc_signature("A2B3");
inline constexpr std::uint32_t icc_sig_b2a0 = icc_signature("B2A0");
inline constexpr std::uint32_t icc_sig_b2a1 = icc_signature("B2A1");
inline constexpr std::uint32_t icc_sig_b2a2 = icc_signature("B2A2");
inline constexpr std::uint32_t icc_sig_b2a3 = icc_signature("B2A3");
inline constexpr std::uint32_t icc_sig_rtrc = icc_signature("rTRC");
inline constexpr std::uint32_t icc_sig_gtrc = icc_signature("gTRC");
inline constexpr std::uint32_t icc_sig_btrc = icc_signature("bTRC");
inline constexpr std::uint32_t icc_sig_ktrc = icc_signature("kTRC");

// Tag type signatures (bytes 0-3 of a tag's data).
inline constexpr std::uint32_t icc_type_text = icc_signature("text");
inline constexpr std::uint32_t icc_type_desc = icc_signature("desc");
inline constexpr std::uint32_t icc_type_mluc = icc_signature("mluc");
inline constexpr std::uint32_t icc_type_lut8 = icc_signature("mft1");
inline constexpr std::uint32_t icc_type_lut16 = icc_signature("mft2");
inline constexpr std::uint32_t icc_type_lut_atob = icc_signature("mAB ");
inline constexpr std::uint32_t icc_type_lut_btoa = icc_signature("mBA ");

// Colour-space signatures (ICC.1 clause 7.2.6; the PCS field takes 'XYZ ' or 'Lab ') and the profile
// classes (clause 7.2.5) the library tells apart.
inline constexpr std::uint32_t icc_space_gray = icc_signature("GRAY");
inline constexpr std::uint32_t icc_space_rgb = icc_signature("RGB ");
inline constexpr std::uint32_t icc_space_cmy = icc_signature("CMY ");
inline constexpr std::uint32_t icc_space_cmyk = icc_signature("CMYK");
inline constexpr std::uint32_t icc_space_lab = icc_signature("Lab ");
inline constexpr std::uint32_t icc_space_xyz = icc_signature("XYZ ");
inline constexpr std::uint32_t icc_class_input = icc_signature("scnr");
inline constexpr std::uint32_t icc_class_output = icc_signature("prtr");
inline constexpr std::uint32_t icc_class_link = icc_signature("link");

// The profile file signature "acsp" (bytes 36-39) in ICC order, and the word a byte-reversed image holds.
inline constexpr std::uint32_t icc_magic = icc_signature("acsp");
inline constexpr std::uint32_t icc_magic_reversed = icc_signature("psca");

// Bit set of Profile_block::table_kinds.
inline constexpr int icc_tables_trc = 1;
inline constexpr int icc_tables_a2b = 2;
inline constexpr int icc_tables_b2a = 4;

// The first entry with the signature, or not found. The count is read big-endian, except in an image
// whose bytes 36-39 read "psca", where it is read little-endian; entries are always big-endian. A
// count whose table would run past the image, or a first matching entry whose data would, counts as
// not found.
Icc_tag icc_find_tag(const Profile_block& block, std::uint32_t signature) noexcept;

// The word at bytes 36-39 as stored (the bytes in memory order, not swapped); 0 for a shorter header.
std::uint32_t icc_header_magic(std::span<const std::uint8_t> header) noexcept;

// 1 to 15 for '1CLR' ... '9CLR', 'ACLR' ... 'FCLR'; 16 for 'GCLR'; 0 for anything else.
int icc_nclr_channels(std::uint32_t signature) noexcept;
// 3 for 'XYZ ', 'Lab ', 'Luv ', 'YCbr', 'Yxy ', 'RGB ', 'HSV ', 'HLS ', 'CMY '; 4 for 'CMYK'; 1 for
// 'GRAY'; the n-colour count for 'nCLR'; 0 for anything else.
int icc_space_channels(std::uint32_t signature) noexcept;

// The ICC dateTimeNumber's six big-endian numbers (year, month, day, hours, minutes, seconds).
Icc_date_time icc_read_date_time(std::span<const std::uint8_t, 12> field) noexcept;

// The ICC dateTimeNumber as local time: the fields are taken as local standard time (daylight flag
// 0), run through mktime and back through localtime, so out-of-range fields carry over and the week
// and year days are filled. Depends on TZ.
std::tm icc_decode_date(std::span<const std::uint8_t, 12> field) noexcept;

#endif  // LUMORA_COLOR_ICC_ICC_READ_H
