// The table of named colour-difference metrics, and the lookups by which texts, reports and CxF
// documents name them.
//
// Rows by id (the id is the row's position):
//   0 "dE" (CIE 1976)           file key "de", tolerance key "dETol", alternate key "dE"
//   1 "dE94" (CIE 1994)         "de94", "dE94Tol", "de94"
//   2 "dE2000" (CIEDE2000)      "de2000", "dE2000Tol", "de2000"
//   3 "dE96"                    "de96"
//   4 "dE CMC 1:1"              "decmc_1_1", alternate "decmc_1_1"
//   5 "dE CMC 2:1"              "decmc_2_1", "dEcmcTol", "decmc_2_1"
//   6 "dE2000 2:1:1"            "de2000_2_1_1"
//   7 "(hue first)"             CIEDE2000 2:4:1, no keys
//   8 "Results"                 names the report; no formula, no keys
// Every search walks the rows in this order and the first match wins.
//
// Texts are 16-bit descriptors (String_desc of type dsc_type_w). Routines that write a text may raise
// std::bad_alloc, leaving the text as it was.
#ifndef LUMORA_COLOR_COLORIMETRY_DELTA_E_METRICS_H
#define LUMORA_COLOR_COLORIMETRY_DELTA_E_METRICS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "color/colorimetry/cie_convert.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The messages whose texts are the metrics' localized names are the prlm_opti_target_* values of
// rtl/text/cond_value.h.

using Cie_delta_e_formula = float (*)(const Float3& first, const Float3& second) noexcept;

// One row of the table. Texts are static; an absent key is null.
struct Delta_e_metric {
    Cond_value message;  // its text is the localized name
    const char16_t* display_name;
    std::int32_t id;
    Cie_delta_e_formula formula;    // null in the "Results" row
    const char16_t* file_key;       // lower-case key
    const char16_t* tolerance_key;  // the name of a tolerance in this metric in CxF documents
    const char16_t* alternate_key;
};

// Ids of the rows.
inline constexpr std::int32_t cie_metric_de76 = 0;
inline constexpr std::int32_t cie_metric_de94 = 1;
inline constexpr std::int32_t cie_metric_de2000 = 2;
inline constexpr std::int32_t cie_metric_de96 = 3;
inline constexpr std::int32_t cie_metric_cmc_11 = 4;
inline constexpr std::int32_t cie_metric_cmc_21 = 5;
inline constexpr std::int32_t cie_metric_de2000_211 = 6;
inline constexpr std::int32_t cie_metric_hue_first = 7;
inline constexpr std::int32_t cie_metric_results = 8;

// The nine rows, read-only, valid for the life of the process.
std::span<const Delta_e_metric> cie_metric_table() noexcept;

// ---- Differences by metric.

// The row's formula applied to the pair (first = reference). An id without a formula ("Results", or
// outside 0..8) answers a quiet NaN.
float cie_delta_e_by_metric(std::int32_t id, const Float3& first, const Float3& second) noexcept;
// CIE 1976 when the flag is non-zero, CIEDE2000 1:1:1 when it is zero.
float cie_delta_e_76_or_2000(int use_76, const Float3& first, const Float3& second) noexcept;

// 7: the metrics with a localized name pair and a place in the report (ids 0..6).
std::int32_t cie_metric_count() noexcept;

// The position of the metric's value in Delta_e_report (delta_e.h): ids 1..6 their formula's slot,
// every other id (0 included) the CIE 1976 slot 3.
std::size_t cie_report_slot_of_metric(std::int32_t id) noexcept;

// ---- Texts by id. Each returns 1 on success and 0 otherwise.

// Ids 0..8: the display name. Otherwise the text is cleared.
int cie_metric_display_name(std::int32_t id, String_desc* text);
// Ids 0..6: the localized name, and in the companion (when not null) the name of the metric it is
// compared with: CIEDE2000's for CIE 1976, CIE 1976's for every other. Otherwise both are cleared.
int cie_metric_texts(std::int32_t id, String_desc* text, String_desc* companion);
// Ids 0..8 with a tolerance key: the key. A row without one, or another id: the text is cleared.
int cie_metric_tolerance_key(std::int32_t id, String_desc* text);
// Ids 0..8: the alternate key, empty when the row has none. Otherwise the text is cleared.
int cie_metric_alternate_key(std::int32_t id, String_desc* text);
// The row with the id: its file key, empty when it has none. No such row: 0, the text untouched.
int cie_metric_file_key(std::int32_t id, String_desc* text);

// ---- Ids by text. Each returns 1 and the id when a row matches, else 0.

// Exact comparison with the display names; not found sets *id to 0.
[[nodiscard]] int cie_metric_by_display_name(const String_desc* text, std::int32_t* id) noexcept;
// Exact comparison with the alternate keys (rows without one skipped); not found sets *id to 0.
[[nodiscard]] int cie_metric_by_alternate_key(const String_desc* text, std::int32_t* id) noexcept;
// Comparison ignoring case with the file keys / tolerance keys (rows without one skipped); not found
// leaves *id untouched.
[[nodiscard]] int cie_metric_by_file_key(const String_desc* text, std::int32_t* id);
[[nodiscard]] int cie_metric_by_tolerance_key(const String_desc* text, std::int32_t* id);
// Comparison ignoring case with each row's localized name, fetched from the message catalogue row by
// row; not found leaves *id untouched.
[[nodiscard]] int cie_metric_by_text(const String_desc* text, std::int32_t* id);

#endif  // LUMORA_COLOR_COLORIMETRY_DELTA_E_METRICS_H
