// Profile blocks: every ICC profile the library works with, held in memory as the bytes of an ICC
// file (big-endian, exactly as they stand on disk), with a byte count, a 16-bit name and a reference
// count.
//
// Blocks are shared through counted references (Profile_block_ptr) and never change after creation:
// an operation that alters a profile (another rendering intent, a tag added or removed) makes a new
// block with an empty name. Only the name may be set afterwards, from the profile's own description.
//
// Every block the factories hand out satisfies: the image is not null, it holds at least 128 bytes,
// and bytes 36-39 read "acsp" or, byte-reversed, "psca". Everything past the header is outside input
// and is read only through the bounds-checked accessors below (icc_read.h for the free functions).
//
// Reference counts are atomic (Ref_counted_atomic): the transform cache shares blocks between the
// threads that ask for transforms of the same profiles (a handle made for one thread may be released by
// another).
#ifndef LUMORA_COLOR_ICC_PROFILE_BLOCK_H
#define LUMORA_COLOR_ICC_PROFILE_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>

#include "rtl/text/cond_value.h"
#include "rtl/text/ref_ptr.h"
#include "rtl/text/string_desc.h"

class Profile_block;

// Largest image the editing operations lay out: the loader takes the size word as a signed number, so
// anything larger could not be loaded back.
inline constexpr std::uint64_t icc_max_image_size = 0x7FFFFFFF;

// A counted reference to a block, or null. Copying counts up; assigning counts up the new block
// first, then releases the old one; the last release frees the block with its image and name.
using Profile_block_ptr = Ref_ptr<Profile_block>;

// One tag of a block's directory: its bytes (borrowed from the block, valid while the block lives),
// signature and entry index. A tag that was not found has index -1 and no bytes.
struct Icc_tag {
    std::span<const std::uint8_t> data;
    std::uint32_t signature = 0;
    std::int32_t index = -1;

    bool found() const noexcept { return index >= 0; }
};

// An ICC dateTimeNumber (ICC.1 clause 5.1.1) as stored: six unsigned 16-bit numbers, not checked.
struct Icc_date_time {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hours = 0;
    std::uint16_t minutes = 0;
    std::uint16_t seconds = 0;
};

class Profile_block : public Ref_counted_atomic {
public:
    // The ICC header that precedes the tag count.
    static constexpr std::uint32_t header_size = 128;

    Profile_block(const Profile_block&) = delete;
    Profile_block& operator=(const Profile_block&) = delete;
    ~Profile_block() override = default;

    // ---- Making blocks. Each factory returns a pointer that already holds the one reference, or
    // null when the image is refused or memory runs out.

    // Not null, at least 128 bytes, and bytes 36-39 read "acsp" or "psca".
    static bool is_valid_image(std::span<const std::uint8_t> image) noexcept;
    // A block that takes the image over without copying it. `size` is the image's byte count. On
    // refusal the image stays with the caller (the pointer is left as it was).
    static Profile_block_ptr adopt(std::unique_ptr<std::uint8_t[]>& image, std::uint32_t size, const String_desc* name);
    // A block over a copy of the image.
    static Profile_block_ptr from_memory(std::span<const std::uint8_t> image, const String_desc* name);
    // A copy whose rendering intent (bytes 64-67) is set to `intent` when it is 0 to 3; any other
    // value keeps the source's intent. The copy has an empty name.
    Profile_block_ptr clone_with_intent(std::int32_t intent) const;

    // ---- The block itself.

    // Same size, the same name unit for unit, and the same bytes.
    bool equals(const Profile_block& other) const noexcept;
    const std::uint8_t* data() const noexcept { return image_.get(); }
    std::uint32_t size() const noexcept { return size_; }
    std::span<const std::uint8_t> bytes() const noexcept { return {image_.get(), size_}; }
    const String_desc& name() const noexcept { return name_; }

    // Writes the whole image to the file (created or truncated). The write's status, or the open's
    // when the file could not be opened.
    [[nodiscard]] Cond_value save_to_file(const String_desc* file_name) const;
    // The name becomes the text of the 'desc' tag; false, name unchanged, without that tag.
    bool set_name_from_description();

    // ---- Header fields (big-endian words of the header; the header is always there).

    std::uint32_t device_class() const noexcept;      // bytes 12-15
    std::uint32_t color_space() const noexcept;       // bytes 16-19
    std::uint32_t pcs() const noexcept;               // bytes 20-23
    std::uint32_t rendering_intent() const noexcept;  // bytes 64-67
    int version_major() const noexcept;               // byte 8
    int version_minor() const noexcept;               // high four bits of byte 9
    int version_patch() const noexcept;               // low four bits of byte 9
    // icc_space_channels / icc_nclr_channels of the colour space.
    int channel_count() const noexcept;
    int nclr_count() const noexcept;
    // The creation date (bytes 24-35) as stored, and as local time (see icc_decode_date).
    Icc_date_time creation_date_time() const noexcept;
    std::tm creation_date() const noexcept;

    // ---- Tags. A directory whose table would run past the image has no tags, and an entry whose
    // data would run past it is never handed out.

    // Entry `index` of the directory (count read big-endian); not found for a negative index, one at
    // or past the count, or an entry whose data passes the end of the image.
    Icc_tag tag_at(std::int32_t index) const noexcept;
    // The decoded text of the 'desc' / 'cprt' tag (any of 'text', 'desc', 'mluc'; a malformed tag
    // gives an empty text). False, `out` untouched, when the tag is missing.
    bool description(String_desc* out) const;
    bool copyright(String_desc* out) const;
    // Bit 1: a TRC tag ('rTRC', 'gTRC', 'bTRC', 'kTRC'); bit 2: an 'A2Bn' tag; bit 4: a 'B2An' tag.
    int table_kinds() const noexcept;
    // Grid points of a LUT tag: byte 10 of an 'mft1'/'mft2' tag, or the first grid byte of the CLUT
    // of an 'mAB '/'mBA ' tag. False, `out` untouched, for a missing tag, another type, an 'mAB '/'mBA '
    // tag without a CLUT, or a CLUT offset outside the tag.
    bool lut_grid_points(std::uint32_t signature, int* out) const noexcept;

    // ---- Tag directory editing. Each result is a new block with an empty name, or null when the
    // arguments are refused, an entry of the directory is malformed, the laid-out image would not fit
    // icc_max_image_size, or memory runs out.

    // The sum of the entries' data sizes, each padded to a multiple of 4; 0 when the count is 0, its
    // top bit is set, or the table does not fit the image.
    std::uint64_t tag_data_size() const noexcept;
    // 132 + 12 x count + tag_data_size(): the image size as the editing operations lay it out.
    std::uint64_t layout_size() const noexcept;
    // The image without entry `index` (null unless 0 <= index < count). Remaining entries keep their
    // order; every tag's data is copied afresh behind the table.
    Profile_block_ptr remove_tag_at(std::int32_t index) const;
    // The image with a tag added before entry `index` (after all entries for a negative index or one
    // not below the count). A tag already present under the signature is removed first, and the index
    // lowered by one when that entry stood before it, so the entry count stays.
    Profile_block_ptr insert_tag(std::uint32_t signature, std::span<const std::uint8_t> data, std::int32_t index) const;

private:
    // Blocks are made only by the factories: the last reference frees its block with delete.
    Profile_block(std::uint32_t size, std::unique_ptr<std::uint8_t[]> image, const String_desc* name);

    std::uint32_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> image_;
    String_desc name_{dsc_type_w};
};

#endif  // LUMORA_COLOR_ICC_PROFILE_BLOCK_H
