// Opens arbitrary bytes as a profile block and reads everything a caller can ask of it: header
// fields, every directory entry, every tag's text, the LUT queries, the description and copyright,
// the creation date; then edits the directory and reads the result again. The text decoders also see
// the raw bytes, as a walker of nested elements would hand them over.
//
// The colour tables go through the table readers of the profile library: every LUT tag decoded in
// values and grid mode, outputs permuted, the profile read as a CMYK device link, its colorants and
// its largest total ink.
//
// Checks beyond the sanitizers: every tag handed out lies inside its block, and an edited image is
// laid out to the size it reports and keeps the tags' texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "color/calib/cmyk_lut_block.h"
#include "color/calib/grid_4d.h"
#include "color/calib/knot_curve.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/icc_colorants.h"
#include "color/profiles/icc_ink_analysis.h"
#include "color/profiles/icc_lut_decode.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/desc_hash.h"

namespace {

// Editing copies every entry's data, and entries may share it: keep the copies of one run small.
constexpr std::uint64_t max_edited_size = 8U << 20;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "icc profile invariant broken: %s\n", what);
    std::abort();
}

bool inside(const Profile_block& block, const Icc_tag& tag)
{
    const auto all = block.bytes();
    return tag.data.empty() ||
           (tag.data.data() >= all.data() && tag.data.size() <= all.size() &&
            tag.data.data() - all.data() <= static_cast<std::ptrdiff_t>(all.size() - tag.data.size()));
}

void read_all(const Profile_block& block)
{
    (void)block.device_class();
    (void)block.color_space();
    (void)block.pcs();
    (void)block.rendering_intent();
    (void)block.version_major();
    (void)block.version_minor();
    (void)block.version_patch();
    (void)block.channel_count();
    (void)block.nclr_count();
    (void)block.creation_date();
    (void)block.table_kinds();
    (void)block.tag_data_size();
    (void)block.layout_size();
    const std::uint64_t entries = (block.size() - 128) / 12 + 1;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const Icc_tag tag = block.tag_at(static_cast<std::int32_t>(i));
        if (!tag.found()) {
            continue;
        }
        if (!inside(block, tag)) {
            fail("tag_at outside the block");
        }
        std::uint64_t consumed = 0;
        (void)icc_tag_text(tag.data, &consumed);
        int points = 0;
        (void)block.lut_grid_points(tag.signature, &points);
        if (!inside(block, icc_find_tag(block, tag.signature))) {
            fail("icc_find_tag outside the block");
        }
    }
    String_desc text{dsc_type_w};
    (void)block.description(&text);
    (void)block.copyright(&text);
}

void read_tables(const Profile_block_ptr& block)
{
    for (const std::uint32_t signature : {icc_sig_a2b0, icc_sig_a2b1, icc_sig_b2a0, icc_sig_b2a1}) {
        Knot_curve in_curves[icc_lut_min_capacity];
        Knot_curve out_curves[icc_lut_min_capacity];
        int in = 0;
        int out = 0;
        Float_array values;
        (void)read_lut(*block, signature, &in, &out, in_curves, nullptr, out_curves, icc_lut_min_capacity, &values);
        // Grid mode bounds its grid by the tag's own nodes (or a small repeat limit) by itself.
        Grid_4d grid;
        (void)read_lut(*block, signature, &in, &out, in_curves, &grid, out_curves, icc_lut_min_capacity, nullptr);
        int points = 0;
        std::span<const std::uint8_t> parts[5];
        (void)lut_layout(*block, signature, &in, &out, nullptr, &points, nullptr, nullptr, &parts[0], &parts[1],
                         &parts[2], &parts[3], &parts[4]);
        for (const auto& part : parts) {
            if (!part.empty() &&
                (part.data() < block->data() || part.data() + part.size() > block->data() + block->size())) {
                fail("lut_layout part outside the block");
            }
        }
    }
    const Profile_block_ptr permuted = permute_lut_outputs(*block, 0x76543012);
    if (permuted && permuted->size() != block->size()) {
        fail("permute_lut_outputs changed the size");
    }
    Cmyk_lut_block lut;
    Grid_4d grid;
    std::uint8_t curves_in[Cmyk_lut_block::curves_bytes];
    std::uint8_t curves_out[Cmyk_lut_block::curves_bytes];
    String_desc first;
    String_desc last;
    std::int32_t intent = 0;
    // A link's grid has the tag's own four-input nodes.
    (void)icc_read_cmyk_link(block, &lut, true, &grid, curves_in, curves_out, &first, &last, &intent);
    (void)icc_read_cmyk_link(block, &lut, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Desc_array_n names;
    Float3_array lab;
    (void)colorant_names(*block, &names, &lab);
    float total = 0.0F;
    (void)icc_analyse_lut_tags(*block, &total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::uint64_t consumed = 0;
    (void)icc_tag_text(bytes, &consumed);

    Profile_block_ptr block = Profile_block::from_memory(bytes, nullptr);
    if (!block) {
        return 0;
    }
    read_all(*block);
    read_tables(block);

    if (block->layout_size() <= max_edited_size) {
        String_desc name{dsc_type_w};
        dsc_assign_cstr_w(&name, u"Fuzzed profile");
        const auto desc = icc_make_desc(&name, 0x02100000);
        const Profile_block_ptr edited = block->insert_tag(icc_sig_desc, desc, 1);
        if (edited) {
            if (edited->layout_size() != edited->size()) {
                fail("edited image not laid out to its size");
            }
            // A byte-reversed image's directory is looked up with the count in the other order, which
            // the edited table does not follow; only an ICC-order image must read its new tag back.
            String_desc text{dsc_type_w};
            const bool icc_order = block->bytes()[36] == 'a';
            if (icc_order && (!edited->description(&text) || dsc_equals_w(&text, &name) == 0)) {
                fail("inserted description does not read back");
            }
            read_all(*edited);
            Profile_ref a;
            Profile_ref b;
            a.set_block(block);
            b.set_block(edited);
            (void)a.same_profile(b);
            (void)a.display_text();
        }
        const Profile_block_ptr removed = block->remove_tag_at(0);
        if (removed) {
            read_all(*removed);
        }
    }
    const Profile_block_ptr copy = block->clone_with_intent(1);
    if (!copy || copy->rendering_intent() != 1 || copy->size() != block->size()) {
        fail("clone_with_intent");
    }
    (void)block->set_name_from_description();
    (void)block->equals(*copy);
    return 0;
}
