/*
 * Finds the highest ink sum that the colour tables of a profile can give. The device class decides
 * which tags are examined, and each qualifying tag has its output curves expanded to one float per
 * 16-bit value, so that a node's value serves directly as an index. The curve values of each node
 * are then added up and the largest sum is kept across nodes and tags. The curves have to be
 * filled for all output channels before the summing starts, because their storage begins
 * uninitialised. A tag that does not fit reports a negative total and is passed over, while a
 * failed allocation ends the whole analysis.
 */
#include "color/profiles/icc_ink_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/icc/icc_fixed.h"
#include "color/icc/icc_read.h"

namespace {

constexpr std::size_t expanded_entries = 65536;
constexpr std::uint32_t directory_entry_bytes = 12;

// One expanded curve per output channel: the ink in percent for every 16-bit value.
class Ink_curves {
public:
    bool allocate(int channels)
    {
        // The floats are left uninitialised, and a failed allocation shows as null instead of an
        // exception.
        values_.reset(new (std::nothrow) float[static_cast<std::size_t>(channels) * expanded_entries]);
        return values_ != nullptr;
    }
    float* curve(int c) noexcept { return values_.get() + static_cast<std::size_t>(c) * expanded_entries; }

private:
    std::unique_ptr<float[]> values_;
};

// A table of `entries` 16-bit values (big-endian in the tag) spread over the 65536 positions: entry k
// at 65535 k / (entries - 1), linear between, each value x 100 / 65535.
void expand_word_table(std::span<const std::uint8_t> table, int entries, float* out) noexcept
{
    // Needs at least two entries: with one, the loop would not run and position 65535 alone would
    // be written.
    const auto last = static_cast<std::uint64_t>(entries - 1);
    std::uint64_t position = 0;
    float value = icc_word_at(table, 0) * 100.0F / 65535.0F;
    for (std::uint64_t k = 1; k <= last; ++k) {
        // Integer division places the entries. Of three, entry 1 lands at 65535 / 2 = 32767 and
        // entry 2 exactly at 65535.
        const std::uint64_t next = 65535 * k / last;
        const float next_value = icc_word_at(table, k) * 100.0F / 65535.0F;
        const std::uint64_t span = next - position;
        for (std::uint64_t p = position; p < next; ++p) {
            const float t = span == 0 ? 0.0F : static_cast<float>(p - position) / static_cast<float>(span);
            out[p] = value + t * (next_value - value);
        }
        position = next;
        value = next_value;
    }
    // The segments stop short of their end position, so the last entry is written here.
    out[65535] = value;
}

// The node totals of a colour table: every node, the sum of curve c at the node's value c.
template <class Read>
float largest_node_total(std::uint64_t nodes, int outputs, Ink_curves& curves, Read&& read)
{
    float largest = 0.0F;
    for (std::uint64_t node = 0; node < nodes; ++node) {
        float total = 0.0F;
        for (int c = 0; c < outputs; ++c) {
            // The node's 16-bit value is the index into the expanded curve, and the curve already
            // holds percent, so four channels at full ink add up to 400.
            total += curves.curve(c)[read(node, c)];
        }
        largest = std::max(largest, total);
    }
    return largest;
}

// Reads the value of one output channel at a node as a 16-bit number, whatever the precision of
// the table.
std::uint16_t clut_word(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts, std::uint64_t node, int c)
{
    const std::uint64_t at = parts.clut_values + node * parts.node_bytes() +
                             static_cast<std::uint64_t>(c) * static_cast<std::uint64_t>(parts.precision);
    if (parts.precision == 2) {
        std::uint16_t word = 0;
        (void)Icc_reader(tag).u16(at, word);
        return word;
    }
    std::uint8_t byte = 0;
    (void)Icc_reader(tag).u8(at, byte);
    // Multiplying by 257 maps 0..255 exactly onto 0..65535, as 255 x 257 = 65535, so both
    // precisions index the same expanded curves.
    return static_cast<std::uint16_t>(byte * 257);
}

// Every input table must reach the last grid cell, or the table's corners are never used.
bool input_tables_reach_end(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts) noexcept
{
    const Icc_reader reader(tag);
    const int full = parts.precision == 2 ? 65535 : 255;
    // The limit lies one grid step below full scale. With 17 points a byte table has to end at 255
    // - 255 / 16 = 240 or above.
    const int limit = full - full / (parts.grid_points - 1);
    for (int k = 0; k < parts.in_channels; ++k) {
        // Tables follow each other without gaps, so table k ends one entry before table k + 1
        // starts. With 256 two-byte entries the last entry of table 0 is 510 bytes in.
        const std::uint64_t last =
            parts.in_tables +
            static_cast<std::uint64_t>(parts.precision) *
                (static_cast<std::uint64_t>(k + 1) * static_cast<std::uint64_t>(parts.in_entries) - 1);
        int value = 0;
        if (parts.precision == 2) {
            std::uint16_t word = 0;
            (void)reader.u16(last, word);
            value = word;
        } else {
            std::uint8_t byte = 0;
            (void)reader.u8(last, byte);
            value = byte;
        }
        if (value < limit) {
            return false;
        }
    }
    return true;
}

// The sums ignore the matrix, so a tag qualifies only if its matrix changes nothing. The nine
// numbers start at byte 12 and are compared as raw words, 1.0 being 0x10000. A tag too short to
// hold them fails as well.
bool lut_matrix_is_identity(std::span<const std::uint8_t> tag) noexcept
{
    const Icc_reader reader(tag);
    for (int i = 0; i < 9; ++i) {
        std::uint32_t word = 0;
        if (!reader.u32(12 + 4 * static_cast<std::uint64_t>(i), word) ||
            word != ((i == 0 || i == 4 || i == 8) ? 0x10000U : 0U)) {
            return false;
        }
    }
    return true;
}

// The tag's largest node total, or a negative value when the tag does not qualify. Throws nothing;
// a failed allocation sets out_of_memory.
float tag_total(std::span<const std::uint8_t> tag, bool link, bool& out_of_memory)
{
    Icc_lut_parts parts;
    // The checks shared by all three tag types come first. The output limit also bounds the size
    // of the curve storage.
    if (!icc_lut_parts(tag, parts) || parts.out_channels > icc_ink_max_outputs || !parts.has_clut() ||
        !parts.equal_grid) {
        return -1.0F;
    }
    Ink_curves curves;
    // Called last in each condition below, so a tag that fails another check costs no memory. The
    // flag tells a lack of memory apart from an unsuitable tag, since both return a negative
    // total.
    const auto allocate = [&] {
        if (!curves.allocate(parts.out_channels)) {
            out_of_memory = true;
            return false;
        }
        return true;
    };
    const auto read = [&](std::uint64_t node, int c) { return clut_word(tag, parts, node, c); };
    if (parts.type == icc_type_lut16) {
        if (parts.in_channels != (link ? 4 : 3) || !input_tables_reach_end(tag, parts) || !allocate()) {
            return -1.0F;
        }
        // Output tables hold two bytes per entry and lie channel after channel, so this is the
        // distance from one to the next.
        const std::uint64_t table_bytes = 2 * static_cast<std::uint64_t>(parts.out_entries);
        for (int c = 0; c < parts.out_channels; ++c) {
            expand_word_table(
                tag.subspan(static_cast<std::size_t>(parts.out_tables + table_bytes * static_cast<std::uint64_t>(c))),
                parts.out_entries, curves.curve(c));
        }
        return largest_node_total(parts.nodes, parts.out_channels, curves, read);
    }
    if (parts.type == icc_type_lut8) {
        if (parts.in_channels != 3 || !lut_matrix_is_identity(tag) || !input_tables_reach_end(tag, parts) ||
            !allocate()) {
            return -1.0F;
        }
        // Byte node values read as words (x 257), so each byte curve is spread over 65536 positions.
        for (int c = 0; c < parts.out_channels; ++c) {
            // Dividing by 257 undoes the widening of the node bytes: byte 200 is looked up at
            // 51400, and 51400 / 257 is 200 again. The positions between are filled too, as steps.
            for (std::size_t p = 0; p < expanded_entries; ++p) {
                std::uint8_t byte = 0;
                (void)Icc_reader(tag).u8(parts.out_tables + 256 * static_cast<std::uint64_t>(c) + p / 257, byte);
                curves.curve(c)[p] = byte * 100.0F / 255.0F;
            }
        }
        return largest_node_total(parts.nodes, parts.out_channels, curves, read);
    }
    if (parts.type == icc_type_lut_btoa) {
        if (parts.in_channels != 3 || parts.out_tables == 0 || !allocate()) {
            return -1.0F;
        }
        // Curve elements vary in length, so the start of each is known only after the one before
        // it has been parsed.
        std::uint64_t offset = parts.out_tables;
        for (int c = 0; c < parts.out_channels; ++c) {
            Icc_curve_element element;
            // One unreadable curve rejects the whole tag, as a sum without that channel would come
            // out too low.
            if (!icc_curve_element_at(tag, offset, element)) {
                return -1.0F;
            }
            float* curve = curves.curve(c);
            // Tables of two or more entries can be spread directly. Shorter ones, which mean
            // identity or gamma, and parametric curves are evaluated at each position instead.
            if (element.type == icc_type_curv && element.count >= 2) {
                expand_word_table(element.entries, static_cast<int>(element.count), curve);
            } else {
                for (std::size_t p = 0; p < expanded_entries; ++p) {
                    const float x = static_cast<float>(p) / 65535.0F;
                    // A formula can leave the range 0..1, and without the clamp a channel could
                    // count as more than 100 percent or less than none.
                    curve[p] = std::clamp(icc_curve_element_eval(element, x), 0.0F, 1.0F) * 100.0F;
                }
            }
            offset += element.padded_size;
        }
        return largest_node_total(parts.nodes, parts.out_channels, curves, read);
    }
    return -1.0F;
}

}  // namespace

Cond_value icc_analyse_lut_tags(const Profile_block& profile, float* max_total)
{
    const std::uint32_t device_class = profile.device_class();
    if (device_class != icc_class_link && device_class != icc_class_output) {
        return 0;
    }
    const bool link = device_class == icc_class_link;
    // A directory that runs past the image has no tags; entries whose data runs past it are not
    // handed out and are passed over.
    std::uint32_t count = 0;
    // The read comes first for a reason: once it succeeds, the profile holds at least the header
    // and four more bytes, so the unsigned subtraction cannot wrap. Dividing the remaining bytes
    // by the entry size avoids a product that might overflow.
    if (!Icc_reader(profile.bytes()).u32(Profile_block::header_size, count) ||
        count > (profile.size() - Profile_block::header_size - 4) / directory_entry_bytes) {
        return 0;
    }
    float largest = 0.0F;
    for (std::int32_t index = 0; static_cast<std::uint32_t>(index) < count; ++index) {
        const Icc_tag tag = profile.tag_at(index);
        if (!tag.found()) {
            continue;
        }
        const bool examined =
            link ? tag.signature == icc_sig_a2b0
                 : (tag.signature == icc_sig_b2a0 || tag.signature == icc_sig_b2a1 || tag.signature == icc_sig_b2a2);
        if (!examined) {
            continue;
        }
        bool out_of_memory = false;
        const float total = tag_total(tag.data, link, out_of_memory);
        // Tested before the total is used, because the negative total alone would pass for a tag
        // to skip.
        if (out_of_memory) {
            return zazo_vmgeterr;
        }
        // The maximum starts at 0, so the -1 of an unsuitable tag has no effect.
        largest = std::max(largest, total);
    }
    // Also covers the case that no tag qualified, where the maximum is still 0. The output is not
    // written on this path.
    if (largest < icc_min_total_ink) {
        return 0;
    }
    *max_total = largest;
    return 1;
}

Cond_value icc_file_max_total_ink(const String_desc* file_name, float* max_total)
{
    const Profile_block_ptr profile = prof_load(file_name);
    if (!profile) {
        return 0;
    }
    return icc_analyse_lut_tags(*profile, max_total);
}
