/*
 * Sums the colour-difference values of each grid point that the profile walk hands to a callback,
 * then divides by the point count to give averages.
 */
#include "plugin/proof_statistics.h"

#include <array>

#include "plugin/proof_gamut.h"

Cond_value proof_profile_statistics(const String_desc* path, std::int32_t intent, Delta_e_report* averages, int* grid)
{
    // The report has cie_report_size values; averaging more than that would read past it.
    std::array<double, cie_report_size> sums{};
    auto add = [&sums](const std::array<float, 3>& first, const std::array<float, 3>& second) {
        Delta_e_report report;
        cie_delta_e_report(Float3{first[0], first[1], first[2]}, Float3{second[0], second[1], second[2]}, &report);
        for (std::size_t i = 0; i < cie_report_size; ++i) {
            sums[i] += static_cast<double>(report.values[i]);
        }
    };
    int used = 0;
    std::uint32_t points = 0;
    const Cond_value walked = proof_walk_profile(path, intent, add, &used, &points);
    // A walk with zero points also returns here, before the division, with `averages` and `grid`
    // untouched.
    if (!cond_ok(walked) || points == 0) {
        return walked;
    }
    for (std::size_t i = 0; i < cie_report_size; ++i) {
        // Summed in double and narrowed only here: 1.0 and 2.0 over two points give 1.5.
        averages->values[i] = static_cast<float>(sums[i] / static_cast<double>(points));
    }
    *grid = used;
    return walked;
}
