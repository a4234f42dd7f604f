// Colour differences between two CIELAB colours.
//
// Every formula takes the pair in a fixed order: the first colour is the reference (standard), the
// second the sample. Differences are second minus first, and where a formula weights by the chroma or
// hue of one colour it takes the reference's, so CIE 1994 and CMC change when the colours are swapped
// while CIE 1976, dE96 and CIEDE2000 do not. A pair of equal colours gives 0 in every formula.
//
// Results are 32-bit floats, the constants single-precision values unless a comment marks them as
// doubles.
#ifndef LUMORA_COLOR_COLORIMETRY_DELTA_E_H
#define LUMORA_COLOR_COLORIMETRY_DELTA_E_H

#include <array>
#include <cstddef>

#include "color/colorimetry/cie_convert.h"

// CIE 1976: the Euclidean distance in CIELAB.
float cie_delta_e76(const Float3& first, const Float3& second) noexcept;

// CIE 1994 with the graphic-arts weights (kL = kC = kH = 1, K1 = 0.045, K2 = 0.015), SC and SH from
// the reference's chroma.
float cie_delta_e94(const Float3& first, const Float3& second) noexcept;

// dE96: sqrt(dL^2 + (dC / 2)^2 + (dH / 1.8)^2), a fixed weighting independent of the colours' chroma
// and hue.
float cie_delta_e96(const Float3& first, const Float3& second) noexcept;

// CIEDE2000 (CIE 142-2001, ISO/CIE 11664-6) with the parametric weights kL, kC, kH; a weight below
// 0.001 counts as 0.001. Computed in double, with the single-precision values of pi, 30, 6 and 63
// degrees (2 pi in double, so that exactly opposite hues keep the standard's mean hue), and rounded to
// float.
float cie_delta_e2000_weighted(const Float3& first, const Float3& second, float kl, float kc, float kh) noexcept;
// (kL, kC, kH) = (1, 1, 1), (2, 1, 1) and (2, 4, 1).
float cie_delta_e2000_plain(const Float3& first, const Float3& second) noexcept;
float cie_delta_e2000_211(const Float3& first, const Float3& second) noexcept;
float cie_delta_e2000_hue_first(const Float3& first, const Float3& second) noexcept;

// CMC l:c (ISO 105-J03) with SL, SC, SH and T from the reference's lightness, chroma and hue.
float cie_delta_e_cmc(const Float3& first, const Float3& second, float l, float c) noexcept;
float cie_delta_e_cmc_11(const Float3& first, const Float3& second) noexcept;
float cie_delta_e_cmc_21(const Float3& first, const Float3& second) noexcept;

// dH*, signed: sqrt(dE76^2 - dL^2 - dC^2) (0 when that is negative), negative when the sample lies
// clockwise of the reference (b1 a2 - b2 a1 > 0).
float cie_delta_h_signed(const Float3& first, const Float3& second) noexcept;

// The distance in the a*b* plane, sqrt(da^2 + db^2).
float cie_delta_ab(const Float3& first, const Float3& second) noexcept;

// ---- The thirteen-value report of one pair.

inline constexpr std::size_t cie_report_size = 13;

// Positions of the values in a report.
inline constexpr std::size_t cie_report_dl = 0;  // L2 - L1
inline constexpr std::size_t cie_report_da = 1;  // a2 - a1
inline constexpr std::size_t cie_report_db = 2;  // b2 - b1
inline constexpr std::size_t cie_report_de76 = 3;
inline constexpr std::size_t cie_report_dc = 4;  // C2 - C1
inline constexpr std::size_t cie_report_dh = 5;  // signed dH*
inline constexpr std::size_t cie_report_de94 = 6;
inline constexpr std::size_t cie_report_de96 = 7;
inline constexpr std::size_t cie_report_de2000 = 8;
inline constexpr std::size_t cie_report_cmc_11 = 9;
inline constexpr std::size_t cie_report_cmc_21 = 10;
inline constexpr std::size_t cie_report_de2000_211 = 11;
inline constexpr std::size_t cie_report_dab = 12;  // sqrt(da^2 + db^2)

struct Delta_e_report {
    std::array<float, cie_report_size> values{};
};

// Fills every value of the report for the pair. The "(hue first)" weighting is not part of it.
void cie_delta_e_report(const Float3& first, const Float3& second, Delta_e_report* report) noexcept;

#endif  // LUMORA_COLOR_COLORIMETRY_DELTA_E_H
