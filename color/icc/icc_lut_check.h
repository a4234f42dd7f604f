// Checking a profile's table tags before Little CMS reads them. Little CMS allocates what a tag
// declares (grid points to the power of the input channels, curve entries, segment samples) before it
// finds out that the data is not there, so a profile of a few hundred bytes can cost it gigabytes.
// This check walks every tag of the types below with the bounded reader and refuses the image when a
// declared table does not lie whole inside its tag (ICC.1:2010 clauses 10.6, 10.8, 10.10, 10.11,
// 10.12, 10.14, 10.15, 10.18):
// - 'curv' and 'para' curves, on their own or inside the tags below;
// - 'mft1' and 'mft2': input tables, the colour look-up table of grid^inputs x outputs entries and
//   the output tables;
// - 'mAB ' and 'mBA ': their curve sets, matrix and colour look-up table at the offsets given;
// - 'mpet': its curve-set ('cvst' with 'curf' segments), matrix ('matf') and look-up table ('clut')
//   elements.
// Channel counts must be 1 to icc_max_lut_channels; a tag whose directory entry runs past the image is
// left to Little CMS, which skips it.
#ifndef LUMORA_COLOR_ICC_ICC_LUT_CHECK_H
#define LUMORA_COLOR_ICC_ICC_LUT_CHECK_H

#include <cstdint>
#include <span>

// The most input or output channels a table tag may declare (the most Little CMS interpolates).
inline constexpr std::uint32_t icc_max_lut_channels = 15;
// The entries of each input and output table of a lut16Type tag (ICC.1 clause 10.10): 2 to 4096.
// Little CMS refuses tables above 32767 entries, so the library neither reads nor writes more.
inline constexpr std::uint32_t icc_lut16_min_entries = 2;
inline constexpr std::uint32_t icc_lut16_max_entries = 4096;

// True when every table tag of the image declares only tables that its data holds; false for the
// first one that does not. An image without a readable directory has no such tags and passes.
[[nodiscard]] bool icc_lut_tags_fit(std::span<const std::uint8_t> image) noexcept;

// The same check for one tag's data (type signature first).
[[nodiscard]] bool icc_lut_tag_fits(std::span<const std::uint8_t> tag) noexcept;

#endif  // LUMORA_COLOR_ICC_ICC_LUT_CHECK_H
