// The self-check of a profile file: how well its own conversions return the colours of its device
// grid, as colour-difference statistics.
//
// Kept apart from the gamut walk (proof_gamut.h) because the colorimetry's colour type and the
// transform handle's cannot meet in one translation unit.
#ifndef LUMORA_PLUGIN_PROOF_STATISTICS_H
#define LUMORA_PLUGIN_PROOF_STATISTICS_H

#include <cstdint>

#include "color/colorimetry/delta_e.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Walks the profile's device grid (proof_walk_profile) and averages the colour-difference report of
// each point's two Lab colours (the first as reference) over the points: all cie_report_size values.
// The walk's condition value; `averages` and `grid` are written only on success.
[[nodiscard]] Cond_value proof_profile_statistics(const String_desc* path, std::int32_t intent,
                                                  Delta_e_report* averages, int* grid);

#endif  // LUMORA_PLUGIN_PROOF_STATISTICS_H
