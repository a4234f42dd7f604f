// The catalogue's process-wide state, for its readers and its tests.
#ifndef LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INTERNAL_H

#include "color/spotlib/color_catalogue.h"

namespace spotlib_detail {

// The one catalogue, mutable: its description fields for the readers. Entries are appended only by
// book_add_cmyk and book_add_lab, which keep the search index in step.
[[nodiscard]] Color_catalogue& catalogue_state() noexcept;

// Tests only: empties the catalogue and the name cache and clears the load flag, so that the next
// book_lookup loads the colour-data folder again.
void catalogue_reset_for_tests();

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_COLOR_CATALOGUE_INTERNAL_H
