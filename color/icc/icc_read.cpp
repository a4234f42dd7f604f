/*
 * Answers questions about an ICC profile image in place: header fields, tags, channel counts,
 * which curve and lookup tables are present, and the creation date. Queries on a block wrap its
 * bytes in a new Icc_reader, so nothing is cached and no query has to precede another. For a tag,
 * icc_dir_count first proves that the directory fits, then the entry is read, then icc_entry_data
 * bounds its data; table_kinds and lut_grid_points build on that path. What cannot be read comes
 * back as zero, false or a not-found tag.
 */
#include "color/icc/icc_read.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "color/icc/icc_internal.h"
#include "color/icc/icc_reader.h"

namespace {

// Header offsets (ICC.1 clause 7.2).
constexpr std::uint64_t header_version = 8;
constexpr std::uint64_t header_device_class = 12;
constexpr std::uint64_t header_color_space = 16;
constexpr std::uint64_t header_pcs = 20;
constexpr std::uint64_t header_date = 24;
constexpr std::uint64_t header_magic = 36;
constexpr std::uint64_t header_intent = 64;

// The offsets in a LUT tag that give its grid points (ICC.1 clauses 10.8-10.11).
constexpr std::uint64_t lut16_grid_points = 10;
// Holds a 32-bit offset to the CLUT, counted from the start of the tag's data; the grid points are
// read there, not here.
constexpr std::uint64_t lut_ab_clut_offset = 24;

std::uint32_t header_word(const Profile_block& block, std::uint64_t offset) noexcept
{
    // A failed read leaves its output untouched, so this zero is the answer for a field past the
    // end; channel_count then reports 0 channels.
    std::uint32_t value = 0;
    (void)Icc_reader(block.bytes()).u32(offset, value);
    return value;
}

std::uint8_t header_byte(const Profile_block& block, std::uint64_t offset) noexcept
{
    std::uint8_t value = 0;
    (void)Icc_reader(block.bytes()).u8(offset, value);
    return value;
}

bool magic_is_reversed(const Icc_reader& image) noexcept
{
    std::uint32_t magic = 0;
    // An image shorter than 40 bytes fails the read and counts as not reversed.
    return image.u32(header_magic, magic) && magic == icc_magic_reversed;
}

// The entry's tag when its data lies inside the image.
Icc_tag tag_of_entry(const Icc_reader& image, std::uint32_t index) noexcept
{
    const Icc_dir_entry entry = icc_dir_entry(image, index);
    const auto data = icc_entry_data(image, entry);
    if (!data) {
        return {};
    }
    return {*data, entry.signature, static_cast<std::int32_t>(index)};
}

}  // namespace

std::optional<std::uint32_t> icc_dir_count(const Icc_reader& image, bool reversed_count) noexcept
{
    std::uint32_t count = 0;
    const bool read =
        reversed_count ? image.u32_le(icc_tag_count_offset, count) : image.u32(icc_tag_count_offset, count);
    if (!read) {
        return std::nullopt;
    }
    // The table must fit behind the count: count <= (size - 132) / 12, in division form.
    if (image.size() < icc_tag_table_offset || count > (image.size() - icc_tag_table_offset) / icc_tag_entry_size) {
        return std::nullopt;
    }
    // An image of 156 bytes has room for (156 - 132) / 12 = 2 entries, so a count of 2 passes and
    // 3 is refused.
    return count;
}

Icc_dir_entry icc_dir_entry(const Icc_reader& image, std::uint32_t index) noexcept
{
    // Entry 2 starts at 132 + 12 * 2 = 156. The read results are dropped, so the index must be
    // below a count that icc_dir_count has accepted.
    const std::uint64_t at = icc_tag_table_offset + icc_tag_entry_size * index;
    Icc_dir_entry entry;
    (void)image.u32(at, entry.signature);
    (void)image.u32(at + 4, entry.offset);
    (void)image.u32(at + 8, entry.size);
    return entry;
}

std::optional<std::span<const std::uint8_t>> icc_entry_data(const Icc_reader& image,
                                                            const Icc_dir_entry& entry) noexcept
{
    // The span points into the image and is valid only as long as those bytes. Only the bounds are
    // checked: a size of 0 passes with an empty span if the offset is not past the end.
    return image.range(entry.offset, entry.size);
}

Icc_tag icc_find_tag(const Profile_block& block, std::uint32_t signature) noexcept
{
    const Icc_reader image(block.bytes());
    // The byte order has to be settled before the count is used: 10 stored as 0A 00 00 00 would
    // read big-endian as 167772160 and fail the size check.
    const auto count = icc_dir_count(image, magic_is_reversed(image));
    if (!count) {
        return {};
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (icc_dir_entry(image, i).signature == signature) {
            // The first entry with the signature decides, even when its data lies outside.
            return tag_of_entry(image, i);
        }
    }
    return {};
}

Icc_tag Profile_block::tag_at(std::int32_t index) const noexcept
{
    const Icc_reader image(bytes());
    const auto count = icc_dir_count(image, false);
    // The order matters: the optional is tested before it is read, and a negative index is refused
    // before the cast could turn it into a large number.
    if (index < 0 || !count || static_cast<std::uint32_t>(index) >= *count) {
        return {};
    }
    return tag_of_entry(image, static_cast<std::uint32_t>(index));
}

std::uint32_t icc_header_magic(std::span<const std::uint8_t> header) noexcept
{
    const auto field = Icc_reader(header).range(header_magic, 4);
    std::uint32_t value = 0;
    if (field) {
        // Copying keeps memory order, so the value depends on the host: the bytes "acsp" give
        // 0x70736361 on a little-endian machine, which equals icc_magic_reversed, and 0x61637370
        // on a big-endian one.
        std::memcpy(&value, field->data(), sizeof value);
    }
    return value;
}

std::uint32_t Profile_block::device_class() const noexcept
{
    return header_word(*this, header_device_class);
}
std::uint32_t Profile_block::color_space() const noexcept
{
    return header_word(*this, header_color_space);
}
std::uint32_t Profile_block::pcs() const noexcept
{
    return header_word(*this, header_pcs);
}
std::uint32_t Profile_block::rendering_intent() const noexcept
{
    return header_word(*this, header_intent);
}
int Profile_block::version_major() const noexcept
{
    return header_byte(*this, header_version);
}
int Profile_block::version_minor() const noexcept
{
    // Minor and patch share byte 9, one in each half: 0x43 gives minor 4 and patch 3.
    return header_byte(*this, header_version + 1) >> 4;
}
int Profile_block::version_patch() const noexcept
{
    return header_byte(*this, header_version + 1) & 0x0F;
}
int Profile_block::channel_count() const noexcept
{
    return icc_space_channels(color_space());
}
int Profile_block::nclr_count() const noexcept
{
    return icc_nclr_channels(color_space());
}

int icc_nclr_channels(std::uint32_t signature) noexcept
{
    // The mask drops the first character, so the 'x' is only a placeholder and the last three must
    // be exactly "CLR".
    if ((signature & 0x00FFFFFFU) != (icc_signature("xCLR") & 0x00FFFFFFU)) {
        return 0;
    }
    const std::uint32_t lead = signature >> 24;
    if (lead >= '1' && lead <= '9') {
        return static_cast<int>(lead - '0');
    }
    // Letters continue after 9 as in hexadecimal, but run on to G: 'B' gives 1 + 10 = 11.
    // Lower-case letters and '0' fall through to 0.
    if (lead >= 'A' && lead <= 'G') {
        return static_cast<int>(lead - 'A') + 10;
    }
    return 0;
}

int icc_space_channels(std::uint32_t signature) noexcept
{
    // The comparison is on all four bytes, so the trailing space in "RGB " is part of the
    // signature.
    static constexpr std::array three = {
        icc_signature("XYZ "), icc_signature("Lab "), icc_signature("Luv "),
        icc_signature("YCbr"), icc_signature("Yxy "), icc_signature("RGB "),
        icc_signature("HSV "), icc_signature("HLS "), icc_signature("CMY "),
    };
    for (const std::uint32_t s : three) {
        if (s == signature) {
            return 3;
        }
    }
    if (signature == icc_signature("CMYK")) {
        return 4;
    }
    if (signature == icc_signature("GRAY")) {
        return 1;
    }
    return icc_nclr_channels(signature);
}

Icc_date_time icc_read_date_time(std::span<const std::uint8_t, 12> field) noexcept
{
    const Icc_reader reader(field);
    Icc_date_time date;
    // Twelve bytes hold the six numbers: none of these reads can fail.
    (void)reader.u16(0, date.year);
    (void)reader.u16(2, date.month);
    (void)reader.u16(4, date.day);
    (void)reader.u16(6, date.hours);
    (void)reader.u16(8, date.minutes);
    (void)reader.u16(10, date.seconds);
    return date;
}

std::tm icc_decode_date(std::span<const std::uint8_t, 12> field) noexcept
{
    const Icc_date_time date = icc_read_date_time(field);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: January 2024 becomes year 124, month 0.
    t.tm_year = date.year - 1900;
    t.tm_mon = date.month - 1;
    t.tm_mday = date.day;
    t.tm_hour = date.hours;
    t.tm_min = date.minutes;
    t.tm_sec = date.seconds;
    t.tm_isdst = 0;
    // With the flag at 0, noon on a summer day in a zone with one-hour daylight saving comes back
    // as 13:00 with the flag set.
    const std::time_t seconds = std::mktime(&t);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return t;  // mktime has normalised what it could
    }
    return local;
}

namespace {

// Bytes 24-35 of the header; every block holds the whole header, so they are always there.
std::array<std::uint8_t, 12> creation_date_field(const Profile_block& block) noexcept
{
    // An array of 12 converts to the fixed-size span the date functions take; the dynamic span
    // from range() does not do so implicitly.
    std::array<std::uint8_t, 12> field{};
    if (const auto range = Icc_reader(block.bytes()).range(header_date, field.size())) {
        std::copy(range->begin(), range->end(), field.begin());
    }
    return field;
}

}  // namespace

Icc_date_time Profile_block::creation_date_time() const noexcept
{
    return icc_read_date_time(creation_date_field(*this));
}

std::tm Profile_block::creation_date() const noexcept
{
    return icc_decode_date(creation_date_field(*this));
}

int Profile_block::table_kinds() const noexcept
{
    struct Kind {
        int bit;
        std::array<std::uint32_t, 4> signatures;
    };
    static constexpr Kind kinds[] = {
        {icc_tables_trc, {icc_sig_rtrc, icc_sig_gtrc, icc_sig_btrc, icc_sig_ktrc}},
        {icc_tables_a2b, {icc_sig_a2b0, icc_sig_a2b1, icc_sig_a2b2, icc_sig_a2b3}},
        {icc_tables_b2a, {icc_sig_b2a0, icc_sig_b2a1, icc_sig_b2a2, icc_sig_b2a3}},
    };
    // A profile with rTRC and B2A0 but no A2B tag gives 1 | 4 = 5.
    int result = 0;
    for (const Kind& kind : kinds) {
        for (const std::uint32_t signature : kind.signatures) {
            if (icc_find_tag(*this, signature).found()) {
                // One readable tag of a kind is enough to set its bit, so the other three
                // signatures are skipped.
                result |= kind.bit;
                break;
            }
        }
    }
    return result;
}

bool Profile_block::lut_grid_points(std::uint32_t signature, int* out) const noexcept
{
    const Icc_tag tag = icc_find_tag(*this, signature);
    const Icc_reader data(tag.data);
    std::uint32_t type = 0;
    if (!tag.found() || !data.u32(0, type)) {
        return false;
    }
    std::uint8_t points = 0;
    // Both older types keep a single grid count at byte 10 for all input dimensions.
    if (type == icc_type_lut8 || type == icc_type_lut16) {
        if (!data.u8(lut16_grid_points, points)) {
            return false;
        }
    } else if (type == icc_type_lut_atob || type == icc_type_lut_btoa) {
        std::uint32_t clut = 0;
        // Offset 0 means the tag has no CLUT. Any other offset comes from the image, so the
        // bounded read decides whether it is usable; the byte there is the count of the first
        // dimension.
        if (!data.u32(lut_ab_clut_offset, clut) || clut == 0 || !data.u8(clut, points)) {
            return false;
        }
    } else {
        return false;
    }
    // Written only on success, so a caller's value survives a false return; passing null just asks
    // whether a grid count can be read.
    if (out != nullptr) {
        *out = points;
    }
    return true;
}
