// Opening a Little CMS profile over bytes already in memory without Little CMS copying them.
//
// cmsOpenProfileFromMem copies the whole image before it reads the header; for a profile of a few
// megabytes that is a second copy alive as long as the profile. Here the profile reads through a
// read-only IO handler over the caller's bytes, and the handler keeps those bytes alive: it holds a
// count on the profile block, or owns the buffer it was given, until Little CMS closes the profile.
#ifndef LUMORA_COLOR_ICC_LCMS_MEMORY_IO_H
#define LUMORA_COLOR_ICC_LCMS_MEMORY_IO_H

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <span>

#include "color/icc/profile_block.h"

// Opens the block's image; the profile holds a count on the block. Null when Little CMS refuses the
// header or memory runs out.
[[nodiscard]] cmsHPROFILE lcms_open_block(const Profile_block_ptr& block) noexcept;
// Opens `size` bytes of `buffer`, which the profile then owns (on failure too the buffer is freed).
[[nodiscard]] cmsHPROFILE lcms_open_buffer(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) noexcept;
// Opens bytes that outlive every profile (a built-in image in static storage).
[[nodiscard]] cmsHPROFILE lcms_open_static(std::span<const std::uint8_t> image) noexcept;

#endif
