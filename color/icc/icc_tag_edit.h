// Editing the tag directory of a profile image: the laying-out step that Profile_block::remove_tag_at
// and Profile_block::insert_tag repeat (profile_block.h), and its padding rule.
//
// An edited image is the source's 128-byte header (size and count rewritten, everything else, a
// profile ID included, copied as it stands), the new table, and each entry's data copied afresh
// behind the table in entry order, every tag padded with zero bytes to a multiple of 4 (ICC.1 clause
// 7.3.1). Entries that shared data in the source get separate copies.
#ifndef LUMORA_COLOR_ICC_ICC_TAG_EDIT_H
#define LUMORA_COLOR_ICC_ICC_TAG_EDIT_H

#include <cstdint>
#include <span>

// The zero bytes (0 to 3) that bring n to a multiple of 4.
constexpr std::uint64_t icc_pad4(std::uint64_t n) noexcept
{
    return (4 - n % 4) % 4;
}

// Copies the data to `cursor` in the image, fills the 12-byte entry at `entry_offset` with the
// signature, the cursor's offset and the size, advances the cursor past the data and writes zero bytes
// up to the next multiple of 4. False, nothing written, when the entry or the padded data would not
// fit the image or the cursor or size does not fit an entry word.
bool icc_put_tag(std::span<std::uint8_t> image, std::uint64_t entry_offset, std::uint64_t& cursor,
                 std::uint32_t signature, std::span<const std::uint8_t> data) noexcept;

#endif  // LUMORA_COLOR_ICC_ICC_TAG_EDIT_H
