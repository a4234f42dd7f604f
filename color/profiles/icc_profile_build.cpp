// The profile builders of icc_profile_build.h but the link from conversion data
// (icc_link_from_dat.cpp).
#include "color/profiles/icc_profile_build.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

#include "color/profiles/icc_link_tables.h"
#include "color/profiles/icc_writer.h"
#include "color/icc/transform_handle.h"

namespace {

// The common frame of every link: header, name tags, sequence, the table as 'A2B0', the image.
template <class Add_table>
Cond_value frame_link(Profile_block_ptr* out, const Icc_link_names& names, std::uint32_t color_space, std::uint32_t pcs,
                      Add_table add_table)
{
    Icc_writer writer;
    writer.init_lists();
    // init_header zeroes the whole header, so an intent set earlier would be lost, and
    // set_name_tags reads the version from it to choose the tag formats. The header therefore
    // comes before both.
    writer.init_header(icc_class_link, color_space, pcs, 0);
    writer.set_rendering_intent(static_cast<std::uint32_t>(names.intent));
    writer.set_name_tags(names.path, nullptr, nullptr);
    writer.set_sequence(names.first_profile, names.second_profile, true);
    // Added last, so the table follows the name and sequence tags in the profile. A false answer
    // ends the build before serialize and leaves *out as it was.
    if (!add_table(writer)) {
        return 0;
    }
    return writer.serialize(out);
}

Cond_value frame_lut16(Profile_block_ptr* out, const Icc_link_names& names, std::uint32_t color_space,
                       std::uint32_t pcs, const Icc_lut16_tables& lut)
{
    // The lambda borrows lut by reference, which holds because frame_link calls it before
    // returning. The null matrix makes add_lut16 write the identity.
    return frame_link(out, names, color_space, pcs, [&](Icc_writer& writer) {
        return writer.add_lut16(lut.inputs, lut.input_entries, lut.grid_points, lut.outputs, lut.output_entries,
                                nullptr, lut.input_tables.get(), lut.clut.get(), lut.output_tables.get(), icc_sig_a2b0);
    });
}

// Writes a built profile to the path.
Cond_value save_built(Cond_value built, const Profile_block_ptr& block, const String_desc* path)
{
    // The low bit of a status marks success: 1 goes on to the save, an even status such as 0 comes
    // back unchanged. The test also guards block, which a failed build leaves empty.
    if ((built & 1) == 0) {
        return built;
    }
    return block->save_to_file(path);
}

// Only 0 asks for the fallback: or_default(0, 256) gives 256, or_default(33, 256) gives 33, and a
// negative count passes through unchanged.
std::int32_t or_default(std::int32_t entries, std::int32_t fallback) noexcept
{
    return entries != 0 ? entries : fallback;
}

// An n-colour to n-colour link written to names.path: tables by icc_fill_ncolor_tables.
Cond_value write_ncolor(const Icc_link_names& names, std::int32_t channels, std::int32_t points,
                        std::int32_t input_entries, std::int32_t output_entries, const Grid_6d* grid6,
                        const std::uint8_t* input_curves, const std::uint8_t* output_curves)
{
    Icc_lut16_tables lut;
    if (!lut.allocate(channels, channels, points, or_default(input_entries, icc_default_input_entries),
                      or_default(output_entries, icc_default_output_entries))) {
        return 0;
    }
    icc_fill_ncolor_tables(lut, grid6, input_curves, output_curves);
    // One signature serves as both colour space and PCS because the link has the same number of
    // channels on both sides.
    const std::uint32_t space = icc_ncolor_signature(channels);
    Profile_block_ptr block;
    // save_built takes block by reference and reads it in its body, after frame_lut16 has filled
    // it, so the order in which the arguments are evaluated does not matter.
    return save_built(frame_lut16(&block, names, space, space, lut), block, names.path);
}

}  // namespace

// Nodes grow as points^channels, with 2 bytes per channel in each. At the caps, 5 channels need
// 11^5 x 5 x 2 = 1,610,510 CLUT bytes and 8 channels 8^8 x 8 x 2 = 268,435,456. The answer 255
// lowers nothing that the tag's one-byte grid field could hold.
std::int32_t icc_ncolor_grid_cap(std::int32_t channels, bool identity) noexcept
{
    switch (channels) {
    case 5:
        return 11;
    case 6:
        return 9;
    case 7:
        return identity ? 255 : 9;
    case 8:
        return identity ? 255 : 8;
    default:
        return 255;
    }
}

Cond_value icc_build_cmyk_link16(Profile_block_ptr* out, const Icc_link_names& names, const std::uint8_t* input_curves,
                                 std::int32_t input_entries, const Grid_4d* grid4, std::int32_t grid_points,
                                 const std::uint8_t* output_curves, std::int32_t output_entries)
{
    Icc_lut16_tables lut;
    // The entry counts go in as given, with no fallback for 0 as in the n-colour builders. The
    // fills below must use the same counts as allocate, since these set the buffer lengths.
    if (out == nullptr || !lut.allocate(4, 4, grid_points, input_entries, output_entries)) {
        return 0;
    }
    icc_fill_tables16_from_curves(input_entries, lut.input_tables.get(), input_curves);
    icc_fill_tables16_from_curves(output_entries, lut.output_tables.get(), output_curves);
    icc_fill_clut16_from_grid4(lut.clut.get(), grid4, grid_points);
    return frame_lut16(out, names, icc_space_cmyk, icc_space_cmyk, lut);
}

Cond_value icc_build_rgb_cmyk_link(Profile_block_ptr* out, Color_converter* converter, Kelm_dat_converter* dat,
                                   std::int32_t grid_points, const Icc_link_names& names, Pixel_action* action)
{
    Icc_lut16_tables lut;
    if (out == nullptr || !lut.allocate(3, 4, grid_points, icc_rgb_link_entries, icc_rgb_link_entries)) {
        return 0;
    }
    // Both table sets are filled without curves, so the converter, the data file and the action
    // act on the CLUT alone.
    icc_fill_tables16_rgb(icc_rgb_link_entries, lut.input_tables.get(), nullptr);
    icc_fill_tables16_from_curves(icc_rgb_link_entries, lut.output_tables.get(), nullptr);
    icc_fill_clut16_rgb_cmyk(converter, action, dat, lut.clut.get(), grid_points);
    return frame_lut16(out, names, icc_space_rgb, icc_space_cmyk, lut);
}

Cond_value icc_build_cmyk_ncolor_link(Profile_block_ptr* out, const Icc_link_names& names, std::int32_t channels,
                                      const std::uint8_t* input_curves, std::int32_t input_entries,
                                      const Grid_4d* grid4, std::int32_t grid_points, const std::uint8_t* output_curves,
                                      std::int32_t output_entries, Cmyk_corner_model* corner_model)
{
    // Tested before out and the allocation, so a missing model or a wrong channel count answers
    // zazo_paramerr even when out is null. The later dereference of corner_model relies on it.
    if (corner_model == nullptr || corner_model->channels() != channels) {
        return zazo_paramerr;
    }
    Icc_lut16_tables lut;
    if (out == nullptr || !lut.allocate(4, channels, grid_points, or_default(input_entries, icc_default_input_entries),
                                        or_default(output_entries, icc_default_output_entries))) {
        return 0;
    }
    icc_fill_cmyk_ncolor_tables(lut, grid4, input_curves, output_curves, *corner_model);
    return frame_lut16(out, names, icc_space_cmyk, icc_ncolor_signature(channels), lut);
}

Cond_value icc_build_from_csa(const std::uint8_t* input_tables, const std::uint8_t* output_tables,
                              const std::uint8_t* clut, std::int32_t input_channels, std::uint32_t color_space,
                              Profile_block_ptr* out)
{
    std::vector<std::uint8_t> table;
    // For four inputs the maker copies 4 x 256 input bytes, 16^4 x 3 = 196,608 CLUT bytes and 3 x
    // 256 output bytes, so the caller's arrays must be at least that long.
    if (out == nullptr ||
        !icc_make_lut8_tag(nullptr, input_channels, icc_csa_points, 3, input_tables, clut, output_tables, &table)) {
        return 0;
    }
    Icc_writer writer;
    writer.init_lists();
    // An input profile of a document's colour space: dated 0, so the same document makes the same profile.
    writer.reset_header(icc_class_input, color_space, icc_space_lab, 0);
    writer.set_rendering_intent(1);
    String_desc description{dsc_type_w};
    dsc_view_cstr_w(&description, icc_csa_description);
    writer.set_name_tags(&description, nullptr, nullptr);
    // Read before the move: the arguments of one call may be evaluated in any order, and the
    // vector could already be empty.
    const auto size = static_cast<std::uint32_t>(table.size());
    writer.add_tag(icc_sig_a2b0, std::move(table), size);
    return writer.serialize(out);
}

Cond_value icc_build_cmyk_link(const Icc_link_names& names, const std::uint8_t* input_curves, const Grid_4d* grid4,
                               const std::uint8_t* output_curves)
{
    constexpr std::size_t points = icc_lut8_link_points;
    std::unique_ptr<std::uint8_t[]> input_tables(new (std::nothrow) std::uint8_t[4 * 256]);
    // 16^4 nodes of four bytes, 262,144 in all. The nothrow forms turn lack of memory into the 0
    // returned below.
    std::unique_ptr<std::uint8_t[]> clut(new (std::nothrow) std::uint8_t[points * points * points * points * 4]);
    std::unique_ptr<std::uint8_t[]> output_tables(new (std::nothrow) std::uint8_t[4 * 256]);
    if (!input_tables || !clut || !output_tables) {
        return 0;
    }
    icc_fill_lut8_cmyk(clut.get(), input_curves, grid4, output_curves, input_tables.get(), output_tables.get());
    Profile_block_ptr block;
    const Cond_value built = frame_link(&block, names, icc_space_cmyk, icc_space_cmyk, [&](Icc_writer& writer) {
        std::vector<std::uint8_t> table;
        if (!icc_make_lut8_tag(nullptr, 4, icc_lut8_link_points, 4, input_tables.get(), clut.get(), output_tables.get(),
                               &table)) {
            return false;
        }
        const auto size = static_cast<std::uint32_t>(table.size());
        writer.add_tag(icc_sig_a2b0, std::move(table), size);
        return true;
    });
    return save_built(built, block, names.path);
}

Cond_value icc_write_rgb_cmyk_link(const Icc_link_names& names, Color_converter* converter, Kelm_dat_converter* dat,
                                   std::int32_t grid_points, const String_desc* description_path, Pixel_action* action)
{
    // A shallow copy whose path supplies the description only. The save below still uses
    // names.path, so the file name and the 'desc' text may differ.
    Icc_link_names described = names;
    if (description_path != nullptr) {
        described.path = description_path;
    }
    Profile_block_ptr block;
    const Cond_value built = icc_build_rgb_cmyk_link(&block, converter, dat, grid_points, described, action);
    return save_built(built, block, names.path);
}

Cond_value icc_write_identity_link(const Icc_link_names& names, std::int32_t channels, std::int32_t input_entries,
                                   std::int32_t grid_points, std::int32_t output_entries)
{
    // Five channels asked for at 21 points are written at 11, while four or seven keep 21. The
    // nulls stand for no grid and no curves.
    return write_ncolor(names, channels, std::min(grid_points, icc_ncolor_grid_cap(channels, true)), input_entries,
                        output_entries, nullptr, nullptr, nullptr);
}

Cond_value icc_write_ncolor_link(const Icc_link_names& names, std::int32_t channels, const std::uint8_t* input_curves,
                                 std::int32_t input_entries, const Grid_6d* grid6, std::int32_t grid_points,
                                 const std::uint8_t* output_curves, std::int32_t output_entries)
{
    // Grid_6d holds at most six channels per node: a table of seven or eight cannot be read from it.
    if (channels < 5 || channels > 8 || (grid6 != nullptr && channels > Grid_6d::channels)) {
        return zazo_paramerr;
    }
    return write_ncolor(names, channels, std::min(grid_points, icc_ncolor_grid_cap(channels, false)), input_entries,
                        output_entries, grid6, input_curves, output_curves);
}
