// CMYK-to-CMYK device links read into the library's CMYK tables (icc_lut_tables.h), with the names
// of the first and last profiles the link joins (from its 'pseq' tag) and its rendering intent.
#ifndef LUMORA_COLOR_PROFILES_ICC_CMYK_LINK_H
#define LUMORA_COLOR_PROFILES_ICC_CMYK_LINK_H

#include <cstdint>

#include "color/calib/cmyk_lut_block.h"
#include "color/calib/grid_4d.h"
#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

// prof_load_by_name (profile_load.h) under the name the table and colorant readers use.
Profile_block_ptr prof_load(const String_desc* name);

// Reads the 'A2B0' table of a device link whose class is 'link', colour space 'CMYK' and PCS 'CMYK'.
// The profile is taken over and released. Each output is optional:
//   block: a 16-point Cmyk_lut_block (icc_lut8_to_block / icc_lut16_to_block with keep_curves);
//   grid, input_curves_out, output_curves_out (4 x 256 bytes each): icc_lut8_to_grid /
//     icc_lut16_to_grid, the grid at the tag's grid points;
//   first_name_out, last_name_out (8-bit): the model descriptions of the first and the last entry of
//     the 'pseq' tag, when not empty; its description elements may lie back to back or each padded
//     with zero bytes to a 4-byte boundary, as Little CMS writes them;
//   intent_out: the header's rendering intent.
// The table may be lut8 or lut16 (4 in, 4 out) or lutAtoB (4 in, 4 out; its A curves are the input
// curves and its B curves the output curves when their first element is 'curv', else the identity;
// M curves and matrix are not read; every grid dimension equal). 1 when the table was read; 0, no
// table output touched, for another profile, a missing or malformed table, or without memory.
[[nodiscard]] int icc_read_cmyk_link(Profile_block_ptr profile, Cmyk_lut_block* block, bool keep_curves, Grid_4d* grid,
                                     std::uint8_t* input_curves_out, std::uint8_t* output_curves_out,
                                     String_desc* first_name_out, String_desc* last_name_out, std::int32_t* intent_out);
// The same for the profile of that name; 0 when it cannot be loaded.
[[nodiscard]] int icc_read_cmyk_link_file(const String_desc* name, Cmyk_lut_block* block, bool keep_curves,
                                          Grid_4d* grid, std::uint8_t* input_curves_out,
                                          std::uint8_t* output_curves_out, String_desc* first_name_out,
                                          String_desc* last_name_out, std::int32_t* intent_out);
// The profile loads, its class is 'link', its colour space and PCS equal the given ones ('CMYK' for 0).
bool icc_is_cmyk_link_file(const String_desc* name, std::uint32_t color_space, std::uint32_t pcs);

#endif  // LUMORA_COLOR_PROFILES_ICC_CMYK_LINK_H
