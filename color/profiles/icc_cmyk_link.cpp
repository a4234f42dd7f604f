/*
 * Turns a CMYK-to-CMYK device link into whichever lookup structures the caller asked for.
 * icc_read_cmyk_link checks the header, reads names and intent, then has read_link_table choose a
 * path by the type of the A2B0 tag. Each path brings its input curves, grid values and output
 * curves to 8-bit or 16-bit arrays and ends in fill_from_bytes or fill_from_words, where
 * Link_outputs decides which converters run. Names and intent are handled before the table is
 * parsed, so they can be set even when the result is 0.
 */
#include "color/profiles/icc_cmyk_link.h"

#include <optional>
#include <vector>

#include "color/profiles/icc_lut_parts_internal.h"
#include "color/profiles/icc_lut_tables.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/profile_load.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::uint32_t tag_pseq = icc_signature("pseq");
// A 'pseq' entry (ICC.1 clause 10.16): manufacturer and model signatures, attributes, technology,
// then the two description elements.
constexpr std::uint64_t pseq_first_entry = 12;
// Two 4-byte signatures, 8 bytes of attributes and the 4-byte technology signature: 4 + 4 + 8 + 4
// = 20.
constexpr std::uint64_t pseq_entry_head = 20;
constexpr int link_channels = 4;
constexpr int curve_bytes = 256;
// Entries of the identity curve that stands in for a missing 16-bit curve set.
constexpr int default_curve_entries = 256;

// An offset too close to the tag's end fails the read and counts as no description.
bool is_text_type_at(std::span<const std::uint8_t> tag, std::uint64_t offset) noexcept
{
    std::uint32_t type = 0;
    return Icc_reader(tag).u32(offset, type) &&
           (type == icc_type_desc || type == icc_type_mluc || type == icc_type_text);
}

// Where the next piece of a 'pseq' entry starts after an element ending at `end`: a description
// element (`head` 0) or a whole entry, whose description follows its `head` bytes. Little CMS pads
// each description element with zero bytes to a 4-byte boundary of the tag, the library's own
// writer puts them back to back. A description starts with its type signature, never with a zero
// byte, so the boundary is taken when only zero bytes lead to it and a description lies there;
// otherwise the element follows directly. Nothing when neither place holds a description.
std::optional<std::uint64_t> next_sequence_part(std::span<const std::uint8_t> tag, std::uint64_t end,
                                                std::uint64_t head) noexcept
{
    const Icc_reader reader(tag);
    // An end of 130 gives the boundary 132. An end already on a multiple of 4 makes both places
    // the same, so only the direct test below is needed.
    const std::uint64_t boundary = end + icc_pad4(end);
    bool padded = boundary != end;
    for (std::uint64_t at = end; padded && at < boundary; ++at) {
        std::uint8_t byte = 1;
        padded = reader.u8(at, byte) && byte == 0;
    }
    // For a whole entry the type signature lies behind the fixed fields, hence the added head.
    if (padded && is_text_type_at(tag, boundary + head)) {
        return boundary;
    }
    if (is_text_type_at(tag, end + head)) {
        return end;
    }
    return std::nullopt;
}

// The model descriptions of the first and last 'pseq' entries, as ANSI text.
void read_sequence_names(const Profile_block& profile, String_desc* first_name_out, String_desc* last_name_out)
{
    const Icc_tag tag = icc_find_tag(profile, tag_pseq);
    std::uint32_t count = 0;
    if (!tag.found() || !Icc_reader(tag.data).u32(8, count)) {
        return;
    }
    // Entries vary in length, so the last one can only be reached by walking over all those before
    // it. A break in the chain ends the walk and keeps a name already stored.
    std::optional<std::uint64_t> entry = pseq_first_entry;
    for (std::uint32_t index = 0; index < count && entry; ++index) {
        const std::uint64_t manufacturer_at = *entry + pseq_entry_head;
        const auto manufacturer = Icc_reader(tag.data).tail(manufacturer_at);
        if (!manufacturer) {
            return;
        }
        // The manufacturer text itself is not wanted, only its length, which tells where the model
        // text starts. With zero bytes consumed that start is unknown and the walk stops.
        std::uint64_t consumed = 0;
        (void)icc_tag_text(*manufacturer, &consumed);
        const std::optional<std::uint64_t> model_at =
            consumed == 0 ? std::nullopt : next_sequence_part(tag.data, manufacturer_at + consumed, 0);
        if (!model_at) {
            return;
        }
        std::uint64_t model_consumed = 0;
        // The dereference relies on next_sequence_part having just read a type signature at this
        // offset, so the tail exists.
        const String_desc model = icc_tag_text(*Icc_reader(tag.data).tail(*model_at), &model_consumed);
        if (dsc_length_w(&model) != 0) {
            String_desc* target = nullptr;
            // With a single entry, index 0 is also the last one; first_name_out then takes the
            // name, and last_name_out gets it only when first_name_out is null.
            if (index == 0 && first_name_out != nullptr) {
                target = first_name_out;
            } else if (index == count - 1 && last_name_out != nullptr) {
                target = last_name_out;
            }
            if (target != nullptr) {
                String_desc ansi;
                dsc_init_encode_ansi_n(&ansi, &model);
                dsc_assign_n(target, &ansi);
            }
        }
        if (model_consumed == 0) {
            return;
        }
        entry = next_sequence_part(tag.data, *model_at + model_consumed, pseq_entry_head);
    }
}

// Copies big-endian 16-bit words from the tag into machine order, as the 16-bit converters take
// plain arrays. The count sizes the vector, so callers pass counts that come from an already
// parsed Icc_lut_parts.
std::vector<std::uint16_t> table_machine_words(std::span<const std::uint8_t> tag, std::uint64_t offset,
                                               std::uint64_t count)
{
    std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
    const Icc_reader reader(tag);
    for (std::uint64_t j = 0; j < count; ++j) {
        (void)reader.u16(offset + 2 * j, words[static_cast<std::size_t>(j)]);
    }
    return words;
}

// A range that does not fit in the tag comes back as an empty span, not as an error.
std::span<const std::uint8_t> bytes_at(std::span<const std::uint8_t> tag, std::uint64_t offset, std::uint64_t count)
{
    return Icc_reader(tag).range(offset, count).value_or(std::span<const std::uint8_t>{});
}

// Bundles the optional destinations so that all table types share the same null checks. The
// pointers are borrowed from the caller, and a null one means that output was not requested.
struct Link_outputs {
    Cmyk_lut_block* block;
    bool keep_curves;
    Grid_4d* grid;
    std::uint8_t* input_curves_out;
    std::uint8_t* output_curves_out;

    // A curve buffer alone is reason enough to run the grid converter, because that same call
    // produces the 256-byte curves.
    bool wants_grid() const noexcept
    {
        return grid != nullptr || input_curves_out != nullptr || output_curves_out != nullptr;
    }
};

// Feeds the same 8-bit tables to the block converter and the grid converter, each only when
// wanted; keep_curves plays no part here. With no table output requested neither runs and the
// result is 1.
int fill_from_bytes(const Link_outputs& out, const std::uint8_t* in_tables, int n, std::span<const std::uint8_t> clut,
                    const std::uint8_t* out_tables)
{
    if (out.block != nullptr && !icc_lut8_to_block(in_tables, *out.block, n, clut, out_tables)) {
        return 0;
    }
    if (out.wants_grid() &&
        !icc_lut8_to_grid(clut, in_tables, out.input_curves_out, out.grid, n, out.output_curves_out, out_tables)) {
        return 0;
    }
    return 1;
}

// i and o are the entries per input and output curve and may differ, while n is the number of grid
// points per axis. Only the block conversion takes keep_curves.
int fill_from_words(const Link_outputs& out, const std::uint16_t* in_tables, int i, int n,
                    std::span<const std::uint16_t> clut, const std::uint16_t* out_tables, int o)
{
    if (out.block != nullptr &&
        !icc_lut16_to_block(out_tables, in_tables, i, n, clut, o, *out.block, out.keep_curves)) {
        return 0;
    }
    if (out.wants_grid() && !icc_lut16_to_grid(o, clut, out.grid, out.input_curves_out, out.output_curves_out, i, n,
                                               in_tables, out_tables)) {
        return 0;
    }
    return 1;
}

// A curve set of a lutAtoB tag, used only when its first element is 'curv'.
bool curv_set_at(std::span<const std::uint8_t> tag, std::uint64_t offset)
{
    Icc_curve_element element;
    // Offset 0 stands for an absent set, since the tag's own type signature lies there.
    return offset != 0 && icc_curve_element_at(tag, offset, element) && element.type == icc_type_curv;
}

// Reduces a lutAtoB tag to the same shape as lut8 and lut16: input curves, grid, output curves. A
// missing set becomes an identity, but a curv set that fails to convert makes the whole read fail.
int read_lut_atob(std::span<const std::uint8_t> tag, const Icc_lut_parts& parts, const Link_outputs& out)
{
    // The converters take a single n for all four axes, so unequal grid dimensions cannot be
    // passed on.
    if (!parts.has_clut() || !parts.equal_grid) {
        return 0;
    }
    // For this tag type the A curves are found in parts.out_tables and the B curves in
    // parts.in_tables. From here on a_curves feeds the input side and b_curves the output side, so
    // the two fields swap roles compared with lut8 and lut16.
    const std::uint64_t a_curves = curv_set_at(tag, parts.out_tables) ? parts.out_tables : 0;
    const std::uint64_t b_curves = curv_set_at(tag, parts.in_tables) ? parts.in_tables : 0;
    const int n = parts.grid_points;
    if (parts.precision == 2) {
        int i = default_curve_entries;
        int o = default_curve_entries;
        std::unique_ptr<std::uint16_t[]> in_tables;
        std::unique_ptr<std::uint16_t[]> out_tables;
        std::vector<std::uint16_t> identity;
        if (a_curves != 0) {
            // The converter can change the curve length through i; without this call i stays 256,
            // the length of the identity curve.
            in_tables = icc_curv_tags_to_words(tag.subspan(static_cast<std::size_t>(a_curves)), link_channels, &i);
        }
        if (b_curves != 0) {
            out_tables = icc_curv_tags_to_words(tag.subspan(static_cast<std::size_t>(b_curves)), link_channels, &o);
        }
        // Only a set that is present but gave no words is an error; an absent one is replaced
        // below.
        if ((a_curves != 0 && !in_tables) || (b_curves != 0 && !out_tables)) {
            return 0;
        }
        // One identity set can serve both sides, because the converters receive the curves as
        // const data.
        if (!in_tables || !out_tables) {
            identity.resize(link_channels * default_curve_entries);
            for (int k = 0; k < link_channels; ++k) {
                for (int j = 0; j < default_curve_entries; ++j) {
                    // The factor 257 spreads 256 steps over the full 16-bit range: 0 gives 0, 128
                    // gives 32896 and 255 gives 65535.
                    identity[static_cast<std::size_t>(k * default_curve_entries + j)] =
                        static_cast<std::uint16_t>(j * 257);
                }
            }
        }
        const std::vector<std::uint16_t> clut =
            table_machine_words(tag, parts.clut_values, parts.nodes * link_channels);
        return fill_from_words(out, in_tables ? in_tables.get() : identity.data(), i, n, clut,
                               out_tables ? out_tables.get() : identity.data(), o);
    }
    // The byte converters take no curve length, so each of the four curves has exactly 256
    // entries, and in the identity entry j holds j.
    std::vector<std::uint8_t> identity(link_channels * curve_bytes);
    for (int k = 0; k < link_channels; ++k) {
        for (int j = 0; j < curve_bytes; ++j) {
            identity[static_cast<std::size_t>(k * curve_bytes + j)] = static_cast<std::uint8_t>(j);
        }
    }
    std::unique_ptr<std::uint8_t[]> in_curves;
    std::unique_ptr<std::uint8_t[]> out_curves;
    if (a_curves != 0 &&
        !(in_curves = icc_curv_tags_to_bytes(tag.subspan(static_cast<std::size_t>(a_curves)), link_channels))) {
        return 0;
    }
    if (b_curves != 0 &&
        !(out_curves = icc_curv_tags_to_bytes(tag.subspan(static_cast<std::size_t>(b_curves)), link_channels))) {
        return 0;
    }
    return fill_from_bytes(out, in_curves ? in_curves.get() : identity.data(), n,
                           bytes_at(tag, parts.clut_values, parts.clut_bytes),
                           out_curves ? out_curves.get() : identity.data());
}

// Checks the type and the 4 in, 4 out shape before any table output is written.
int read_link_table(const Profile_block& profile, const Link_outputs& out)
{
    const Icc_tag tag = icc_find_tag(profile, icc_sig_a2b0);
    Icc_lut_parts parts;
    if (!tag.found() || !icc_lut_parts(tag.data, parts) || parts.in_channels != link_channels ||
        parts.out_channels != link_channels) {
        return 0;
    }
    const std::span<const std::uint8_t> data = tag.data;
    if (parts.type == icc_type_lut8) {
        // Bytes need no reordering, so these pointers lead straight into the tag; the profile must
        // stay alive until the converters return.
        return fill_from_bytes(out, bytes_at(data, parts.in_tables, link_channels * curve_bytes).data(),
                               parts.grid_points, bytes_at(data, parts.clut_values, parts.clut_bytes),
                               bytes_at(data, parts.out_tables, link_channels * curve_bytes).data());
    }
    if (parts.type == icc_type_lut16) {
        // Curves of a lut16 tag need not have 256 entries, so the copies are sized by the tag's
        // own counts.
        const auto i = static_cast<std::uint64_t>(parts.in_entries);
        const auto o = static_cast<std::uint64_t>(parts.out_entries);
        const std::vector<std::uint16_t> in_tables = table_machine_words(data, parts.in_tables, link_channels * i);
        const std::vector<std::uint16_t> clut =
            table_machine_words(data, parts.clut_values, parts.nodes * link_channels);
        const std::vector<std::uint16_t> out_tables = table_machine_words(data, parts.out_tables, link_channels * o);
        return fill_from_words(out, in_tables.data(), parts.in_entries, parts.grid_points, clut, out_tables.data(),
                               parts.out_entries);
    }
    if (parts.type == icc_type_lut_atob) {
        return read_lut_atob(data, parts, out);
    }
    return 0;
}

}  // namespace

Profile_block_ptr prof_load(const String_desc* name)
{
    return prof_load_by_name(name);
}

int icc_read_cmyk_link(Profile_block_ptr profile, Cmyk_lut_block* block, bool keep_curves, Grid_4d* grid,
                       std::uint8_t* input_curves_out, std::uint8_t* output_curves_out, String_desc* first_name_out,
                       String_desc* last_name_out, std::int32_t* intent_out)
{
    // A null profile is turned away here as well, so the result of a failed load may be passed in
    // directly.
    if (!profile || profile->device_class() != icc_class_link || profile->color_space() != icc_space_cmyk ||
        profile->pcs() != icc_space_cmyk) {
        return 0;
    }
    read_sequence_names(*profile, first_name_out, last_name_out);
    if (intent_out != nullptr) {
        *intent_out = static_cast<std::int32_t>(profile->rendering_intent());
    }
    const Link_outputs outputs{block, keep_curves, grid, input_curves_out, output_curves_out};
    return read_link_table(*profile, outputs);
}

int icc_read_cmyk_link_file(const String_desc* name, Cmyk_lut_block* block, bool keep_curves, Grid_4d* grid,
                            std::uint8_t* input_curves_out, std::uint8_t* output_curves_out,
                            String_desc* first_name_out, String_desc* last_name_out, std::int32_t* intent_out)
{
    Profile_block_ptr profile = prof_load(name);
    if (!profile) {
        return 0;
    }
    return icc_read_cmyk_link(std::move(profile), block, keep_curves, grid, input_curves_out, output_curves_out,
                              first_name_out, last_name_out, intent_out);
}

// Looks at header fields only, so true does not promise that icc_read_cmyk_link can read the
// table.
bool icc_is_cmyk_link_file(const String_desc* name, std::uint32_t color_space, std::uint32_t pcs)
{
    const Profile_block_ptr profile = prof_load(name);
    // Each zero is replaced on its own: giving only pcs tests for a link from CMYK to that space.
    return profile && profile->device_class() == icc_class_link &&
           profile->color_space() == (color_space == 0 ? icc_space_cmyk : color_space) &&
           profile->pcs() == (pcs == 0 ? icc_space_cmyk : pcs);
}
