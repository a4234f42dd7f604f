/*
 * Holds one fixed table of metrics and answers lookups on it in both directions. Lookups by id
 * mostly go through row_at, which turns an id into a row by position, so the table order and the
 * ids must agree. Lookups by text walk the rows through find_row with a pointer to the key member
 * to compare, either exactly or ignoring case. Localized names are not stored here; they are
 * fetched from the message catalogue through the row's message value on each call. The table is
 * constant, so calls share no changing state.
 */
#include "color/colorimetry/delta_e_metrics.h"

#include <array>
#include <limits>

#include "color/colorimetry/delta_e.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/message_lookup.h"

namespace {

// The id of each row must equal its index, because row_at and cie_metric_texts index the array
// with an id while the text searches return the stored one. The rows below named_metric_count must
// also stay in front, since that count is used as an upper bound on ids.
constexpr std::array<Delta_e_metric, 9> metrics{{
    {prlm_opti_target_de, u"dE", cie_metric_de76, cie_delta_e76, u"de", u"dETol", u"dE"},
    {prlm_opti_target_de94, u"dE94", cie_metric_de94, cie_delta_e94, u"de94", u"dE94Tol", u"de94"},
    {prlm_opti_target_de2000, u"dE2000", cie_metric_de2000, cie_delta_e2000_plain, u"de2000", u"dE2000Tol", u"de2000"},
    {prlm_opti_target_de96, u"dE96", cie_metric_de96, cie_delta_e96, u"de96", nullptr, nullptr},
    {prlm_opti_target_de_cmc_11, u"dE CMC 1:1", cie_metric_cmc_11, cie_delta_e_cmc_11, u"decmc_1_1", nullptr,
     u"decmc_1_1"},
    // The CMC tolerance of CxF documents is the 2:1 one, so only this row carries it.
    {prlm_opti_target_de_cmc_21, u"dE CMC 2:1", cie_metric_cmc_21, cie_delta_e_cmc_21, u"decmc_2_1", u"dEcmcTol",
     u"decmc_2_1"},
    {prlm_opti_target_de_2000_211, u"dE2000 2:1:1", cie_metric_de2000_211, cie_delta_e2000_211, u"de2000_2_1_1",
     nullptr, nullptr},
    {prlm_opti_target_de_hue_first, u"(hue first)", cie_metric_hue_first, cie_delta_e2000_hue_first, nullptr, nullptr,
     nullptr},
    {tqm_unif_results, u"Results", cie_metric_results, nullptr, nullptr, nullptr, nullptr},
}};

// Ids 0..6 have a localized name pair and a report slot.
constexpr std::int32_t named_metric_count = 7;

// The row at a valid index of the table, or null.
const Delta_e_metric* row_at(std::int32_t id) noexcept
{
    // The sign is tested before the conversion to size_t, which would turn -1 into a huge value.
    if (id < 0 || static_cast<std::size_t>(id) >= metrics.size()) {
        return nullptr;
    }
    return &metrics[static_cast<std::size_t>(id)];
}

// The first row whose key (chosen by the member pointer) is present and matches the text.
template <class Match>
const Delta_e_metric* find_row(const char16_t* Delta_e_metric::*key, Match match)
{
    for (const Delta_e_metric& row : metrics) {
        const char16_t* text = row.*key;
        // An absent key is skipped before the matcher runs, so the comparison routines are not
        // handed a null candidate.
        if (text != nullptr && match(text)) {
            return &row;
        }
    }
    return nullptr;
}

// Exact comparison with the key; not found sets *id to 0.
int find_exact(const char16_t* Delta_e_metric::*key, const String_desc* text, std::int32_t* id) noexcept
{
    // The 0 stored on failure is also the id of the "dE" row, so only the return value tells a
    // miss from a match on that row.
    const Delta_e_metric* row =
        find_row(key, [text](const char16_t* candidate) noexcept { return dsc_equals_cstr_w(text, candidate) != 0; });
    *id = row != nullptr ? row->id : 0;
    return row != nullptr ? 1 : 0;
}

// Comparison ignoring case; not found leaves *id untouched.
int find_nocase(const char16_t* Delta_e_metric::*key, const String_desc* text, std::int32_t* id)
{
    const Delta_e_metric* row =
        find_row(key, [text](const char16_t* candidate) { return dsc_compare_nocase_cstr_w(text, candidate) == 0; });
    if (row == nullptr) {
        return 0;
    }
    *id = row->id;
    return 1;
}

// The localized name of a row, with no prefix.
void localized_name(const Delta_e_metric& row, String_desc* text)
{
    msg_get_text_w(row.message, text, msg_flag_no_prefix);
}

}  // namespace

std::span<const Delta_e_metric> cie_metric_table() noexcept
{
    return metrics;
}

float cie_delta_e_by_metric(std::int32_t id, const Float3& first, const Float3& second) noexcept
{
    const Delta_e_metric* row = row_at(id);
    // Two different cases end here: an id outside the table, and the "Results" row, which exists
    // but has a null formula. NaN cannot be mistaken for a difference, whereas 0 is the answer for
    // two equal colours.
    if (row == nullptr || row->formula == nullptr) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return row->formula(first, second);
}

float cie_delta_e_76_or_2000(int use_76, const Float3& first, const Float3& second) noexcept
{
    return use_76 != 0 ? cie_delta_e76(first, second) : cie_delta_e2000_plain(first, second);
}

std::int32_t cie_metric_count() noexcept
{
    return named_metric_count;
}

std::size_t cie_report_slot_of_metric(std::int32_t id) noexcept
{
    // Report slots do not follow the ids, so no fixed offset would do: id 2 maps to slot 8 but id
    // 3 to slot 7. Id 7 falls to the default, so its slot holds the CIE 1976 value and not a
    // hue-first one.
    switch (id) {
    case cie_metric_de94:
        return cie_report_de94;
    case cie_metric_de2000:
        return cie_report_de2000;
    case cie_metric_de96:
        return cie_report_de96;
    case cie_metric_cmc_11:
        return cie_report_cmc_11;
    case cie_metric_cmc_21:
        return cie_report_cmc_21;
    case cie_metric_de2000_211:
        return cie_report_de2000_211;
    default:
        return cie_report_de76;
    }
}

int cie_metric_display_name(std::int32_t id, String_desc* text)
{
    const Delta_e_metric* row = row_at(id);
    if (row == nullptr) {
        dsc_clear_w(text);
        return 0;
    }
    dsc_assign_cstr_w(text, row->display_name);
    return 1;
}

int cie_metric_texts(std::int32_t id, String_desc* text, String_desc* companion)
{
    // The bound is the count of named metrics, not the table size: ids 7 and 8 are valid rows but
    // are refused here. Passing it makes the direct indexing below valid without row_at.
    if (id < 0 || id >= named_metric_count) {
        dsc_clear_w(text);
        if (companion != nullptr) {
            dsc_clear_w(companion);
        }
        return 0;
    }
    localized_name(metrics[static_cast<std::size_t>(id)], text);
    if (companion != nullptr) {
        const std::int32_t other = id == cie_metric_de76 ? cie_metric_de2000 : cie_metric_de76;
        localized_name(metrics[static_cast<std::size_t>(other)], companion);
    }
    return 1;
}

int cie_metric_tolerance_key(std::int32_t id, String_desc* text)
{
    const Delta_e_metric* row = row_at(id);
    // Unlike the alternate key, a missing tolerance key counts as failure: id 3 returns 0 here,
    // but 1 with an empty text from cie_metric_alternate_key.
    if (row == nullptr || row->tolerance_key == nullptr) {
        dsc_clear_w(text);
        return 0;
    }
    dsc_assign_cstr_w(text, row->tolerance_key);
    return 1;
}

int cie_metric_alternate_key(std::int32_t id, String_desc* text)
{
    const Delta_e_metric* row = row_at(id);
    if (row == nullptr) {
        dsc_clear_w(text);
        return 0;
    }
    dsc_assign_cstr_w(text, row->alternate_key);  // null clears
    return 1;
}

int cie_metric_file_key(std::int32_t id, String_desc* text)
{
    // Searches by the stored id instead of by position, and leaves the text alone on a miss, where
    // the other lookups by id clear it.
    for (const Delta_e_metric& row : metrics) {
        if (row.id == id) {
            dsc_assign_cstr_w(text, row.file_key);  // null clears
            return 1;
        }
    }
    return 0;
}

int cie_metric_by_display_name(const String_desc* text, std::int32_t* id) noexcept
{
    return find_exact(&Delta_e_metric::display_name, text, id);
}

int cie_metric_by_alternate_key(const String_desc* text, std::int32_t* id) noexcept
{
    // Case matters here: "de94" finds row 1, but "DE94" finds nothing.
    return find_exact(&Delta_e_metric::alternate_key, text, id);
}

int cie_metric_by_file_key(const String_desc* text, std::int32_t* id)
{
    return find_nocase(&Delta_e_metric::file_key, text, id);
}

int cie_metric_by_tolerance_key(const String_desc* text, std::int32_t* id)
{
    return find_nocase(&Delta_e_metric::tolerance_key, text, id);
}

int cie_metric_by_text(const String_desc* text, std::int32_t* id)
{
    // One descriptor is refilled for each row. All nine rows are tried, including the two that
    // cie_metric_texts refuses, so this can return id 7 or 8.
    String_desc name(dsc_type_w);
    for (const Delta_e_metric& row : metrics) {
        localized_name(row, &name);
        if (dsc_compare_nocase_w(text, &name) == 0) {
            *id = row.id;
            return 1;
        }
    }
    return 0;
}
