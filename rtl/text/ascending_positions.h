// Positions for the one-pass removals (Dyn_array::remove_at, the measurement record's slot arrays and
// the spot-colour library's ink list), which walk their positions in ascending order and pass over a
// repeat: a caller's set in any order is brought into that order once, here.
#ifndef LUMORA_RTL_TEXT_ASCENDING_POSITIONS_H
#define LUMORA_RTL_TEXT_ASCENDING_POSITIONS_H

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// The positions in ascending order: the span itself when it already ascends (repeats allowed, which
// the removals pass over), else a sorted copy without repeats, kept in `sorted`, which must outlive
// the span returned.
inline std::span<const std::int32_t> ascending_positions(std::span<const std::int32_t> positions,
                                                         std::vector<std::int32_t>& sorted)
{
    if (std::is_sorted(positions.begin(), positions.end())) {
        return positions;
    }
    sorted.assign(positions.begin(), positions.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

#endif  // LUMORA_RTL_TEXT_ASCENDING_POSITIONS_H
