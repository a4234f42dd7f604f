// Profile builders: the library's colour data made into ICC profiles with the writer (icc_writer.h).
// Each samples its source into the tables of one lut8Type or lut16Type tag (icc_link_tables.h),
// which becomes the profile's 'A2B0'.
//
// Every device link is version 2.1.0, class 'link', dated as Icc_writer::init_header says, with the
// given rendering intent, and holds in this order: 'desc' (the path's file name), 'cprt' (the message
// text of zazo_copyright), 'wtpt' (the default white), 'pseq' and 'psid' (the two profiles of the
// sequence that load), 'A2B0' (identity matrix).
//
// Results: 1; a status of Icc_writer::serialize; 0 when the tables cannot be allocated, would not fit
// a 32-bit tag or ask for lut16 table entries outside 2..4096 (nothing is written then);
// zazo_paramerr for arguments outside what the builder makes. The file-writing builders answer the status of Profile_block::save_to_file after a good build.
// Every input is borrowed for the call.
#ifndef LUMORA_COLOR_PROFILES_ICC_PROFILE_BUILD_H
#define LUMORA_COLOR_PROFILES_ICC_PROFILE_BUILD_H

#include <cstdint>

#include "color/calib/grid_4d.h"
#include "color/calib/grid_6d.h"
#include "color/actions/color_converter.h"
#include "color/actions/pixel_action.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/profiles/cmyk_corner_model.h"
#include "color/icc/profile_block.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// What every link carries besides its table: the path (whose file name becomes the 'desc', and which
// the file-writing builders write), the two profiles of the sequence (null or empty for none) and
// the rendering intent of the header.
struct Icc_link_names {
    const String_desc* path = nullptr;
    const String_desc* first_profile = nullptr;
    const String_desc* second_profile = nullptr;
    std::int32_t intent = 0;
};

// Table entries and grid points the builders fall back on. The output tables of the n-colour links
// take the most entries a lut16 table may have (ICC.1 clause 10.10), so that Little CMS, which
// refuses more than 32767, opens them.
inline constexpr std::int32_t icc_default_input_entries = 256;
inline constexpr std::int32_t icc_default_output_entries = 4096;
inline constexpr std::int32_t icc_lut8_link_points = 16;
inline constexpr std::int32_t icc_rgb_link_entries = 101;
inline constexpr std::int32_t icc_csa_points = 16;
// The description of a profile made from a PostScript colour-space array.
inline constexpr char16_t icc_csa_description[] = u"Source profile made from a Postscript CSA";

// The most grid points an n-colour link of 5 to 8 channels is written with (larger requests are
// lowered to it); identity links are capped for 5 and 6 channels only.
std::int32_t icc_ncolor_grid_cap(std::int32_t channels, bool identity) noexcept;

// ---- Builders that hand the profile back in *out (its previous block released).

// CMYK to CMYK, lut16 of the given entries (2..4096) and grid points (2..255).
[[nodiscard]] Cond_value icc_build_cmyk_link16(Profile_block_ptr* out, const Icc_link_names& names,
                                               const std::uint8_t* input_curves, std::int32_t input_entries,
                                               const Grid_4d* grid4, std::int32_t grid_points,
                                               const std::uint8_t* output_curves, std::int32_t output_entries);
// RGB to CMYK, lut16 of 101 entries per table: node (R, G, B) through the converter, the conversion
// data file's CMYK correction and the action (icc_fill_clut16_rgb_cmyk).
[[nodiscard]] Cond_value icc_build_rgb_cmyk_link(Profile_block_ptr* out, Color_converter* converter,
                                                 Kelm_dat_converter* dat, std::int32_t grid_points,
                                                 const Icc_link_names& names, Pixel_action* action);
// CMYK to the corner model's n colorants ('nCLR' PCS), lut16; entries 0 take 256 (input) and 4096
// (output). zazo_paramerr unless the model has `channels` outputs.
[[nodiscard]] Cond_value icc_build_cmyk_ncolor_link(Profile_block_ptr* out, const Icc_link_names& names,
                                                    std::int32_t channels, const std::uint8_t* input_curves,
                                                    std::int32_t input_entries, const Grid_4d* grid4,
                                                    std::int32_t grid_points, const std::uint8_t* output_curves,
                                                    std::int32_t output_entries, Cmyk_corner_model* corner_model);
// An input profile ('scnr', version 2.1.0, intent 1, no creation date) from the tables of a PostScript
// colour-space array: lut8 of 16 points to 'Lab ' with the given 256-byte input tables (one per
// channel), the 16^n x 3 byte CLUT and three output tables.
[[nodiscard]] Cond_value icc_build_from_csa(const std::uint8_t* input_tables, const std::uint8_t* output_tables,
                                            const std::uint8_t* clut, std::int32_t input_channels,
                                            std::uint32_t color_space, Profile_block_ptr* out);
// CMYK to CMYK (channels up to 4) or to n colorants through the corner model, from a conversion data
// file (its 4-D table, or its CMY-64 lookup sampled at 16 points; the sequence profiles and, for a
// negative intent, the intent from its provenance), from pixel actions (sampled at 16 points), or the
// identity at 21 points. The second action follows the first or stands alone.
[[nodiscard]] Cond_value icc_build_link_from_dat(Profile_block_ptr* out, const String_desc* path,
                                                 Kelm_dat_converter* dat, Pixel_action* action,
                                                 Pixel_action* second_action, std::int32_t intent,
                                                 std::int32_t channels, Cmyk_corner_model* corner_model);

// ---- Builders that write the profile to names.path.

// CMYK to CMYK, lut8 of 16 points.
[[nodiscard]] Cond_value icc_build_cmyk_link(const Icc_link_names& names, const std::uint8_t* input_curves,
                                             const Grid_4d* grid4, const std::uint8_t* output_curves);
// icc_build_rgb_cmyk_link, the 'desc' taken from description_path when given.
[[nodiscard]] Cond_value icc_write_rgb_cmyk_link(const Icc_link_names& names, Color_converter* converter,
                                                 Kelm_dat_converter* dat, std::int32_t grid_points,
                                                 const String_desc* description_path, Pixel_action* action);
// n colorants (1 to 15) to the same n, identity tables and CLUT; entries 0 take 256 and 4096.
[[nodiscard]] Cond_value icc_write_identity_link(const Icc_link_names& names, std::int32_t channels,
                                                 std::int32_t input_entries, std::int32_t grid_points,
                                                 std::int32_t output_entries);
// n colorants (5 to 8) to the same n, lut16: CLUT through the 5- or 6-channel grid, or the identity
// without one; entries 0 take 256 and 4096. A 6-D grid cannot hold a 7- or 8-channel table, so
// those channel counts with a grid answer zazo_paramerr.
[[nodiscard]] Cond_value icc_write_ncolor_link(const Icc_link_names& names, std::int32_t channels,
                                               const std::uint8_t* input_curves, std::int32_t input_entries,
                                               const Grid_6d* grid6, std::int32_t grid_points,
                                               const std::uint8_t* output_curves, std::int32_t output_entries);
// A 5- or 6-colour link sampled through pixel actions (16 points per axis with a first action,
// else the identity at 9), written by icc_write_ncolor_link at its cap. zazo_paramerr for other
// channel counts.
[[nodiscard]] Cond_value icc_write_ncolor_link_from_actions(const String_desc* path, Pixel_action* action,
                                                            Pixel_action* second_action, std::int32_t channels);

#endif  // LUMORA_COLOR_PROFILES_ICC_PROFILE_BUILD_H
