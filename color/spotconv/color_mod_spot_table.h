// The spot-table objects of a rule set: the spot-colour merger and the merge action that merges
// separations into process colours through the set's library, the spot-colour calibration action,
// the split of a colorant list by what the library can merge, the CxF catalogue libraries appended
// to the set's library, and the in-place conversion of an image rectangle through the set's
// CMYK-plus-spots mapping.
#ifndef LUMORA_COLOR_SPOTCONV_COLOR_MOD_SPOT_TABLE_H
#define LUMORA_COLOR_SPOTCONV_COLOR_MOD_SPOT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "color/actions/pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/spot_merge_spots_action.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Creates the set's merger and its spot converter when none exists and a spot table is named.
// zazo_vmgeterr when storage runs out; a failing creation deletes the merger and returns its status;
// 1 otherwise.
[[nodiscard]] Cond_value cmod_get_merger(Color_mod_rules* rules, Pixel_action* calibration);

// A new merge action merging the separations into process colours through the set's library; *out
// stays empty with 0 when no spot table is named. A missing merger is made and set up from the table
// (a failing set-up deletes it again). The merge's process channels are the library's colorants, plus
// white and silver when the separations use them; a library of more than eight colorants fails with
// zazo_paramerr. zazo_vmgeterr, zazo_nospococc for a merger without a library, or the first failing
// status of the set-up; else 1 with the action (the caller's) in *out.
[[nodiscard]] Cond_value cmod_new_merge_action(Color_mod_rules* rules, const Colorant_list* separations,
                                               std::unique_ptr<Merge_spots_with_scg>* out);

// The caller that owns the spot-colour calibration (the conversion context, which builds the action
// from its calibration set) hands its pixel action in here after reading the settings. The set only
// borrows it: the caller keeps it alive while the set, or any set cmod_assign copied it to, is used,
// and hands in null before it deletes the action. Null: none.
void cmod_set_calibration_action(Color_mod_rules* rules, Pixel_action* action) noexcept;
// The calibration action when calibration is on and one was handed in; null otherwise.
[[nodiscard]] Pixel_action* cmod_get_calibration_action(const Color_mod_rules& rules) noexcept;

// Splits the colorant list by what the set's merger can merge. Every colorant is kept, except, when
// the set has a merger, a named spot (not "None" or "All") the spot lookup-table cache has no table
// for: it goes to `removed` in a dot-gain conversion under gradation mode 0 or 1, and is left out
// otherwise. With a merger, the merger is then set up from the library over the kept colorants and the
// device colorants: when that collects library spots, *count becomes the number of other colours and,
// when the merger merges library spots, the kept list loses its named spots; otherwise the merger is
// set up empty. Without a merger, an empty kept list becomes CMYK unless the kind is a dot-gain kind.
// *count starts as the device list's count (0 without one). The three out lists are replaced. 1 or the
// merger's status.
[[nodiscard]] Cond_value cmod_split_colorants(const Colorant_list& colorants, std::int32_t kind_code,
                                              Color_mod_rules* rules, const Colorant_list* device,
                                              Colorant_list* other_colours, Colorant_list* removed, Colorant_list* kept,
                                              std::int32_t* count);

// Gets or builds a library from CxF data and colour names through the library cache and appends it to
// the set's library as a parent; the library with a new reference, or empty.
[[nodiscard]] Spot_library_ptr cmod_add_catalog_library(Color_mod_rules* rules, const String_desc* key,
                                                        std::span<const String_desc> names,
                                                        std::span<const String_desc> buffers,
                                                        std::span<const String_desc> colour_names);

// The output strides cmod_convert_rect reports.
struct Cmod_rect_strides {
    std::int32_t pixel = 0;  // bytes per output pixel
    std::int64_t row = 0;    // bytes per output row
};

// Converts the rectangle x0..x1, y0..y1 of an interleaved 8-bit image of `image.size()` bytes in place
// through the separation holder's pixel action. The image starts at the rectangle's first row: input
// pixel x of row i lies at i x row_bytes + x x pixel_bytes, its output at i x (row_bytes / pixel_bytes)
// x F + x x F, where F = pixel_stride + the holder's colorant count. No input is overwritten before it
// is read: each row is buffered first, and when output rows are longer than input rows the rows go
// from the last to the first. *strides (when given) receives F and the output row stride. False
// (nothing written, *strides untouched) without an action, for negative or reversed bounds, pixel
// sizes outside 1..pixel_max_channels, a row of more than one row's pixels (when there are several
// rows), or input or output that would not fit the image.
[[nodiscard]] bool cmod_convert_rect(const Color_mod_rules& rules, std::span<std::uint8_t> image,
                                     std::int32_t pixel_bytes, std::int64_t row_bytes, std::int32_t x0, std::int32_t x1,
                                     std::int32_t y0, std::int32_t y1, std::int32_t pixel_stride,
                                     Cmod_rect_strides* strides);

#endif  // LUMORA_COLOR_SPOTCONV_COLOR_MOD_SPOT_TABLE_H
