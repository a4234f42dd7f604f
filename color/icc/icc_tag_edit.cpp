#include "color/icc/icc_tag_edit.h"

#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "color/icc/icc_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "color/icc/profile_block.h"

namespace {

// One tag of an image being laid out.
struct Piece {
    std::uint32_t signature;
    std::span<const std::uint8_t> data;
};

// The tags of the block's directory (count read big-endian) in entry order, or nothing when the table
// or any entry's data does not lie inside the image: every entry is checked before anything is copied.
std::optional<std::vector<Piece>> pieces_of(const Profile_block& block)
{
    const Icc_reader image(block.bytes());
    const auto count = icc_dir_count(image, false);
    if (!count) {
        return std::nullopt;
    }
    std::vector<Piece> pieces;
    pieces.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const Icc_dir_entry entry = icc_dir_entry(image, i);
        const auto data = icc_entry_data(image, entry);
        if (!data) {
            return std::nullopt;
        }
        pieces.push_back({entry.signature, *data});
    }
    return pieces;
}

// A new block of the source's header followed by the pieces; null when it would not fit the size word
// or memory runs out.
Profile_block_ptr lay_out(const Profile_block& source, const std::vector<Piece>& pieces)
{
    std::uint64_t size = icc_tag_table_offset + icc_tag_entry_size * pieces.size();
    for (const Piece& piece : pieces) {
        const std::uint64_t padded = piece.data.size() + icc_pad4(piece.data.size());
        if (padded > icc_max_image_size - size) {
            return {};
        }
        size += padded;
    }
    if (size > icc_max_image_size) {
        return {};
    }
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[size]());
    if (!image) {
        return {};
    }
    const std::span<std::uint8_t> bytes(image.get(), static_cast<std::size_t>(size));
    const Icc_store out(bytes);
    bool ok = out.put(0, source.bytes().first(Profile_block::header_size)) &&
              out.u32(0, static_cast<std::uint32_t>(size)) &&
              out.u32(icc_tag_count_offset, static_cast<std::uint32_t>(pieces.size()));
    std::uint64_t cursor = icc_tag_table_offset + icc_tag_entry_size * pieces.size();
    for (std::size_t i = 0; ok && i < pieces.size(); ++i) {
        ok = icc_put_tag(bytes, icc_tag_table_offset + icc_tag_entry_size * i, cursor, pieces[i].signature,
                         pieces[i].data);
    }
    if (!ok || cursor != size) {
        return {};
    }
    return Profile_block::adopt(image, static_cast<std::uint32_t>(size), nullptr);
}

}  // namespace

bool icc_put_tag(std::span<std::uint8_t> image, std::uint64_t entry_offset, std::uint64_t& cursor,
                 std::uint32_t signature, std::span<const std::uint8_t> data) noexcept
{
    const Icc_store out(image);
    const std::uint64_t pad = icc_pad4(data.size());
    constexpr std::uint64_t word = std::numeric_limits<std::uint32_t>::max();
    if (cursor > word || data.size() > word || entry_offset > image.size() ||
        icc_tag_entry_size > image.size() - entry_offset || cursor > image.size() ||
        data.size() > image.size() - cursor || pad > image.size() - cursor - data.size()) {
        return false;
    }
    (void)out.u32(entry_offset, signature);
    (void)out.u32(entry_offset + 4, static_cast<std::uint32_t>(cursor));
    (void)out.u32(entry_offset + 8, static_cast<std::uint32_t>(data.size()));
    (void)out.put(cursor, data);
    (void)out.zero(cursor + data.size(), pad);
    cursor += data.size() + pad;
    return true;
}

std::uint64_t Profile_block::tag_data_size() const noexcept
{
    const Icc_reader image(bytes());
    const auto count = icc_dir_count(image, false);
    std::uint64_t total = 0;
    // A count with its top bit set is refused by icc_dir_count, since no image holds such a table.
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const std::uint64_t size = icc_dir_entry(image, i).size;
        total += size + icc_pad4(size);
    }
    return total;
}

std::uint64_t Profile_block::layout_size() const noexcept
{
    const auto count = icc_dir_count(Icc_reader(bytes()), false);
    return icc_tag_table_offset + icc_tag_entry_size * count.value_or(0) + tag_data_size();
}

Profile_block_ptr Profile_block::remove_tag_at(std::int32_t index) const
{
    try {
        auto pieces = pieces_of(*this);
        if (!pieces || index < 0 || static_cast<std::size_t>(index) >= pieces->size()) {
            return {};
        }
        pieces->erase(pieces->begin() + index);
        return lay_out(*this, *pieces);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Profile_block_ptr Profile_block::insert_tag(std::uint32_t signature, std::span<const std::uint8_t> data,
                                            std::int32_t index) const
{
    try {
        auto pieces = pieces_of(*this);
        if (!pieces) {
            return {};
        }
        // Replacing a tag keeps the entry count: the old entry goes, and an insertion point behind it
        // moves up by one with the entries.
        const Icc_tag existing = icc_find_tag(*this, signature);
        if (existing.found()) {
            if (static_cast<std::size_t>(existing.index) >= pieces->size()) {
                return {};
            }
            pieces->erase(pieces->begin() + existing.index);
            if (existing.index < index) {
                --index;
            }
        }
        const std::size_t at = index < 0 || static_cast<std::size_t>(index) >= pieces->size()
                                   ? pieces->size()
                                   : static_cast<std::size_t>(index);
        pieces->insert(pieces->begin() + static_cast<std::ptrdiff_t>(at), Piece{signature, data});
        return lay_out(*this, *pieces);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
