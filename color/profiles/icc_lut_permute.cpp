// permute_lut_outputs: see icc_lut_decode.h.
#include "color/profiles/icc_lut_decode.h"

#include <cstring>
#include <memory>
#include <new>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"

namespace {

constexpr int order_nibbles = 8;

// The colour table of one tag of the source, permuted into the same place of the copy. Reads come
// from the source only, so a table that two directory entries share is permuted once.
void permute_tag(const Icc_tag& tag, std::span<const std::uint8_t> source, std::span<std::uint8_t> copy,
                 std::uint32_t order)
{
    Icc_lut_parts parts;
    // The whole table, every dimension equal, must lie inside the tag before a byte is written.
    if (!tag.found() || !icc_lut_parts(tag.data, parts) || !parts.has_clut() || !parts.equal_grid) {
        return;
    }
    const auto tag_offset = static_cast<std::uint64_t>(tag.data.data() - source.data());
    const std::uint64_t start = tag_offset + parts.clut_values;
    const std::uint64_t node_bytes = parts.node_bytes();
    const auto precision = static_cast<std::uint64_t>(parts.precision);
    const int outputs = parts.out_channels;
    const int permuted = outputs < order_nibbles ? outputs : order_nibbles;
    const Icc_store store(copy);
    for (std::uint64_t node = 0; node < parts.nodes; ++node) {
        const std::uint64_t at = start + node * node_bytes;
        for (int j = 0; j < permuted; ++j) {
            auto from = static_cast<int>((order >> (4 * j)) & 15U);
            if (from >= outputs) {
                from %= outputs;
            }
            // One value of one or two bytes, copied through a buffer of fixed size.
            std::uint8_t value[2] = {};
            const std::size_t width = precision == 2 ? 2 : 1;
            const Icc_reader reader(source);
            bool read = true;
            for (std::size_t b = 0; b < width; ++b) {
                read = read && reader.u8(at + static_cast<std::uint64_t>(from) * precision + b, value[b]);
            }
            if (read) {
                (void)store.put(at + static_cast<std::uint64_t>(j) * precision,
                                std::span<const std::uint8_t>(value, width));
            }
        }
    }
}

}  // namespace

Profile_block_ptr permute_lut_outputs(const Profile_block& block, std::uint32_t order)
{
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[block.size()]);
    if (!image) {
        return nullptr;
    }
    std::memcpy(image.get(), block.data(), block.size());
    const std::span<std::uint8_t> copy(image.get(), block.size());
    if (block.device_class() == icc_class_link) {
        permute_tag(icc_find_tag(block, icc_sig_a2b0), block.bytes(), copy, order);
    } else {
        for (const std::uint32_t signature : {icc_sig_b2a0, icc_sig_b2a1, icc_sig_b2a2}) {
            permute_tag(icc_find_tag(block, signature), block.bytes(), copy, order);
        }
    }
    return Profile_block::adopt(image, block.size(), nullptr);
}
