// The special-ink lists of the colour-data folder: colour tables (color/spotlib/color_table.h) whose row
// names are the names under which a separation counts as white, varnish, silver, cold foil or a cut
// mark, with the CMYK columns giving a stand-in recipe for the ink.
#ifndef LUMORA_COLOR_SPOTCONV_SPOT_INK_LISTS_H
#define LUMORA_COLOR_SPOTCONV_SPOT_INK_LISTS_H

#include <cstdint>
#include <string_view>

#include "color/values/color_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class Colorant_list;

enum class Spot_ink_list { white, varnish, silver, cold_foil, contour, perfcut };

// The list's file name ("white.vkr", ...).
[[nodiscard]] std::u16string_view spot_ink_list_file(Spot_ink_list list) noexcept;
// The list's path in the colour-data folder (dir_get_cc_folder) into the 16-bit *out.
void spot_ink_list_path(Spot_ink_list list, String_desc* out);

// Appends every row name of the colour table at the 16-bit path to *names (16-bit, decoded from ANSI):
// 1; 0 for an empty path, no array, or a table that cannot be read (*names then unchanged).
int spot_read_ink_names(const String_desc* path, Desc_array* names);
// The CMYK columns of the row of exactly this 8-bit name (encoded to ANSI) into *ymck
// in Color_value order (Y, M, C, K): 1; 0 for an empty path or name, no output, a table that cannot be
// read, a missing CMYK column or no such row (*ymck then untouched).
int spot_read_ink_cmyk(const String_desc* path, std::string_view name, Cval_four* ymck);

int spot_read_white_names(Desc_array* names);
int spot_read_varnish_names(Desc_array* names);
int spot_read_silver_names(Desc_array* names);
int spot_read_coldfoil_names(Desc_array* names);
int spot_read_contour_names(Desc_array* names);
int spot_read_perfcut_names(Desc_array* names);

int spot_read_white_cmyk(std::string_view name, Cval_four* ymck);
int spot_read_silver_cmyk(std::string_view name, Cval_four* ymck);
int spot_read_varnish_cmyk(std::string_view name, Cval_four* ymck);
int spot_read_coldfoil_cmyk(std::string_view name, Cval_four* ymck);
int spot_read_contour_cmyk(std::string_view name, Cval_four* ymck);

// Whether the 8-bit name equals one of the 16-bit names, ignoring case.
[[nodiscard]] bool spot_name_in_list(const Desc_array& names, std::string_view name);

// The entries of the colour list whose name is on the corresponding list.
[[nodiscard]] std::int32_t spot_count_white(const Colorant_list& colours);
[[nodiscard]] std::int32_t spot_count_varnish(const Colorant_list& colours);
[[nodiscard]] std::int32_t spot_count_silver(const Colorant_list& colours);
[[nodiscard]] std::int32_t spot_count_coldfoil(const Colorant_list& colours);

#endif  // LUMORA_COLOR_SPOTCONV_SPOT_INK_LISTS_H
