// Fresh tint entries gathered for one ramp and placed into it at once, for the readers that build long
// ramps entry by entry.
#ifndef LUMORA_COLOR_SPOTLIB_TINT_BATCH_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_TINT_BATCH_INTERNAL_H

#include <deque>

#include "color/spotlib/spot_tint.h"

namespace spotlib_detail {

// The ramp ends as CSpotInk::NewTint (NewTintSecondRamp for the second ramp) called for each entry in
// turn would leave it: an entry of a tint the ramp holds replaces that entry, a later entry of a tint
// replaces an earlier one, the others go in at their sorted places. Placed one by one, each entry
// costs a walk over the ramp and a shift of what lies behind its place; placed together, the batch
// costs one stable sort, a tint that is not a number included. (A ramp that is not in strictly
// ascending order before the batch takes the entries one by one, as then only the walk says where each
// goes; the readers place one batch into a fresh ramp.)
class Tint_batch {
public:
    // A fresh entry for the tint, as CSpotTint(tint) makes it, for the caller to fill. Borrowed until
    // the batch is placed; its tint stays as given.
    CSpotTint* add(float tint);
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    // Puts the entries into the ramp, in the order they were added, and empties the batch.
    void place_into(Spot_tint_ramp* ramp);

private:
    // A deque keeps the entries where they were made, so the pointers handed out stay valid.
    std::deque<CSpotTint> entries_;
};

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_TINT_BATCH_INTERNAL_H
