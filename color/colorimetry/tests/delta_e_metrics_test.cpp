/*
 * Checks the layer that turns a metric id into a formula, a report slot and texts, and texts back
 * into ids. Ids 0 to 7 carry a formula and row 8, "Results", has only texts, so the tests probe
 * that edge and the unknown ids beyond it. Queries and lookups run from case tables, each with a
 * prefilled output that shows whether a failed call cleared it or left it alone. Localized names
 * come through a process-wide lookup hook, which the MetricTexts fixture installs before each of
 * its tests and removes afterwards.
 */
#include "color/colorimetry/delta_e_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "color/colorimetry/delta_e.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/string_desc.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::str_w;
using text_test::view_w;

// Localized names as a message file would give them.
std::u16string_view localized(Cond_value value)
{
    // Both the argument and the labels drop the severity, so a message is recognised whatever
    // severity the caller has put into the value.
    switch (cond_without_severity(value)) {
    case cond_without_severity(prlm_opti_target_de):
        return u"Delta E";
    case cond_without_severity(prlm_opti_target_de94):
        return u"Delta E 94";
    case cond_without_severity(prlm_opti_target_de2000):
        return u"Delta E 2000";
    case cond_without_severity(prlm_opti_target_de96):
        return u"Delta E 96";
    case cond_without_severity(prlm_opti_target_de_cmc_11):
        return u"Delta E CMC 1:1";
    case cond_without_severity(prlm_opti_target_de_cmc_21):
        return u"Delta E CMC 2:1";
    case cond_without_severity(prlm_opti_target_de_2000_211):
        return u"Delta E 2000 2:1:1";
    case cond_without_severity(prlm_opti_target_de_hue_first):
        return u"Farbton zuerst";
    case cond_without_severity(tqm_unif_results):
        return u"Ergebnisse";
    default:
        // An empty view stands for "no such message"; the hook turns it into a return of 0.
        return {};
    }
}

// Returns 1 with the text and its length in char16_t units, or 0 with both outputs untouched.
// "Delta E" has 7 units: a capacity of 7 is enough, one of 6 is refused rather than cut short.
Cond_value localized_hook(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
{
    const std::u16string_view text = localized(value);
    if (text.empty() || static_cast<std::size_t>(capacity) < text.size()) {
        return 0;
    }
    // Copies the characters without a terminating zero, so the reader depends on the length.
    text.copy(buffer, text.size());
    *length = static_cast<std::uint16_t>(text.size());
    return 1;
}

// Only tests that need localized names use this fixture. The hook outlives a test unless TearDown
// clears it, and the plain tests would then run with these names too.
class MetricTexts : public ::testing::Test {
protected:
    void SetUp() override { msg_set_lookup_hook(localized_hook); }
    void TearDown() override { msg_set_lookup_hook(nullptr); }
};

TEST(DeltaEMetrics, FormulaByIdMatchesTheFormulaAndItsReportSlot)
{
    // The two colours differ in lightness, a and b, so the formulas weight them differently and a
    // formula wired to the wrong id has little chance of passing.
    const Float3 first{61.2901F, 3.7196F, -5.3901F};
    const Float3 second{58.0F, 10.0F, 4.0F};
    using Formula = float (*)(const Float3&, const Float3&) noexcept;
    // The position in this list is the metric id: 0 is the 1976 formula, 2 plain CIEDE2000, 7 the
    // hue-first variant. A new metric must be entered at its own id.
    const std::vector<Formula> formulas = {
        cie_delta_e76,      cie_delta_e94,      cie_delta_e2000_plain, cie_delta_e96,
        cie_delta_e_cmc_11, cie_delta_e_cmc_21, cie_delta_e2000_211,   cie_delta_e2000_hue_first};
    Delta_e_report report;
    cie_delta_e_report(first, second, &report);
    for (std::int32_t id = 0; id < 8; ++id) {
        const float value = cie_delta_e_by_metric(id, first, second);
        EXPECT_EQ(value, formulas[static_cast<std::size_t>(id)](first, second)) << "id " << id;
        // Id 7 has a formula but lies past the count, and its slot lookup falls back to the 1976
        // one, so comparing it with the report would fail.
        if (id < cie_metric_count()) {
            EXPECT_EQ(report.values[cie_report_slot_of_metric(id)], value) << "id " << id;
        }
    }
    EXPECT_EQ(cie_metric_count(), 7);
    // "Results" and ids outside the table have no formula.
    for (const std::int32_t id : {8, 9, -1, 1000}) {
        // NaN compares unequal even to itself, so the missing formula needs isnan and not an
        // equality check.
        EXPECT_TRUE(std::isnan(cie_delta_e_by_metric(id, first, second))) << "id " << id;
    }
    // The first argument here is a switch, not a metric id: 0 picks CIEDE2000, although id 0 in
    // the table is the 1976 formula.
    EXPECT_EQ(cie_delta_e_76_or_2000(1, first, second), cie_delta_e76(first, second));
    EXPECT_EQ(cie_delta_e_76_or_2000(-5, first, second), cie_delta_e76(first, second));
    EXPECT_EQ(cie_delta_e_76_or_2000(0, first, second), cie_delta_e2000_plain(first, second));
}

TEST(DeltaEMetrics, ReportSlotOfUnnamedIdsIsTheCie1976One)
{
    // Slot 3 is both the real slot of id 0 and the fallback, so a caller can't tell an unknown id
    // from the slot alone.
    EXPECT_EQ(cie_report_slot_of_metric(0), 3U);
    EXPECT_EQ(cie_report_slot_of_metric(7), 3U);
    EXPECT_EQ(cie_report_slot_of_metric(8), 3U);
    EXPECT_EQ(cie_report_slot_of_metric(-1), 3U);
    // Slots are not the id plus a constant: 0 gives 3, 1 gives 6 and 3 gives 7.
    EXPECT_EQ(cie_report_slot_of_metric(1), 6U);
    EXPECT_EQ(cie_report_slot_of_metric(3), 7U);
}

TEST(DeltaEMetrics, TableIdsArePositions)
{
    const auto table = cie_metric_table();
    ASSERT_EQ(table.size(), 9U);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].id, static_cast<std::int32_t>(i));
        // Row 8 is the one row with a null formula, so code that calls through the table has to
        // check for null first.
        EXPECT_EQ(table[i].formula == nullptr, i == 8);
    }
}

// A text query by id: what it returns and the text it leaves.
struct Text_case {
    int (*query)(std::int32_t, String_desc*);
    std::int32_t id;
    int result;
    std::u16string text;
};

TEST(DeltaEMetrics, TextsById)
{
    // A row without a text is reported in two ways: the tolerance key returns 0 (id 4), while the
    // alternate and file keys return 1 with an empty text (ids 3 and 7).
    const std::vector<Text_case> cases = {
        {cie_metric_display_name, 0, 1, u"dE"},
        {cie_metric_display_name, 4, 1, u"dE CMC 1:1"},
        {cie_metric_display_name, 7, 1, u"(hue first)"},
        {cie_metric_display_name, 8, 1, u"Results"},
        {cie_metric_display_name, 9, 0, u""},
        {cie_metric_display_name, -1, 0, u""},
        {cie_metric_tolerance_key, 0, 1, u"dETol"},
        {cie_metric_tolerance_key, 2, 1, u"dE2000Tol"},
        {cie_metric_tolerance_key, 4, 0, u""},  // the CMC tolerance belongs to 2:1
        {cie_metric_tolerance_key, 5, 1, u"dEcmcTol"},
        {cie_metric_tolerance_key, 8, 0, u""},
        {cie_metric_tolerance_key, 9, 0, u""},
        {cie_metric_alternate_key, 0, 1, u"dE"},
        {cie_metric_alternate_key, 3, 1, u""},
        {cie_metric_alternate_key, 5, 1, u"decmc_2_1"},
        {cie_metric_alternate_key, 9, 0, u""},
        {cie_metric_file_key, 2, 1, u"de2000"},
        {cie_metric_file_key, 6, 1, u"de2000_2_1_1"},
        {cie_metric_file_key, 7, 1, u""},
    };
    for (const Text_case& c : cases) {
        String_desc text(dsc_type_w);
        // The earlier text makes an expected empty result meaningful: the query must have cleared
        // it.
        dsc_assign_cstr_w(&text, u"previous");
        EXPECT_EQ(c.query(c.id, &text), c.result) << "id " << c.id;
        EXPECT_EQ(str_w(text), c.text) << "id " << c.id;
    }
    // Only the file key leaves the text alone for an unknown id.
    String_desc text(dsc_type_w);
    dsc_assign_cstr_w(&text, u"previous");
    EXPECT_EQ(cie_metric_file_key(9, &text), 0);
    EXPECT_EQ(str_w(text), u"previous");
}

// A text lookup: the text, whether it is found, and the id it leaves (the id starts at 42).
struct Lookup_case {
    int (*lookup)(const String_desc*, std::int32_t*);
    std::u16string_view text;
    int result;
    std::int32_t id;
};

TEST(DeltaEMetrics, IdsByText)
{
    // Display names and alternate keys match exactly and set the id to 0 on a miss. File and
    // tolerance keys ignore case and leave the id alone. As 0 is also a valid id, the return value
    // must be tested first.
    const std::vector<Lookup_case> cases = {
        {cie_metric_by_display_name, u"dE CMC 2:1", 1, 5},
        {cie_metric_by_display_name, u"Results", 1, 8},
        {cie_metric_by_display_name, u"DE", 0, 0},  // exact: no match, id 0
        {cie_metric_by_alternate_key, u"de2000", 1, 2},
        {cie_metric_by_alternate_key, u"DE2000", 0, 0},
        {cie_metric_by_alternate_key, u"", 0, 0},  // rows without a key are skipped, not matched as empty
        {cie_metric_by_file_key, u"DE2000", 1, 2},
        {cie_metric_by_file_key, u"DeCmc_1_1", 1, 4},
        {cie_metric_by_file_key, u"de2000_2_1", 0, 42},  // not found: id untouched
        {cie_metric_by_file_key, u"", 0, 42},
        {cie_metric_by_tolerance_key, u"DETOL", 1, 0},
        {cie_metric_by_tolerance_key, u"decmctol", 1, 5},
        {cie_metric_by_tolerance_key, u"dE96Tol", 0, 42},
    };
    for (const Lookup_case& c : cases) {
        const String_desc text = view_w(c.text);
        // No row has id 42, so an untouched id can't be mistaken for a match or for the 0 written
        // on a miss.
        std::int32_t id = 42;
        EXPECT_EQ(c.lookup(&text, &id), c.result) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(id, c.id) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(MetricTexts, LocalizedNameWithItsComparisonMetric)
{
    String_desc text(dsc_type_w);
    String_desc companion(dsc_type_w);
    EXPECT_EQ(cie_metric_texts(0, &text, &companion), 1);
    EXPECT_EQ(str_w(text), u"Delta E");
    EXPECT_EQ(str_w(companion), u"Delta E 2000");
    EXPECT_EQ(cie_metric_texts(3, &text, &companion), 1);
    EXPECT_EQ(str_w(text), u"Delta E 96");
    EXPECT_EQ(str_w(companion), u"Delta E");
    // The companion may be null when only the name is wanted.
    EXPECT_EQ(cie_metric_texts(6, &text, nullptr), 1);
    EXPECT_EQ(str_w(text), u"Delta E 2000 2:1:1");

    // "(hue first)" has no name pair.
    EXPECT_EQ(cie_metric_texts(7, &text, &companion), 0);
    EXPECT_EQ(str_w(text), u"");
    EXPECT_EQ(str_w(companion), u"");
    EXPECT_EQ(cie_metric_texts(-1, &text, nullptr), 0);
}

TEST_F(MetricTexts, IdByLocalizedName)
{
    std::int32_t id = 42;
    // Case is ignored but the whole text counts: "Delta E", the name of id 0, is a prefix of this
    // one and must not win.
    const String_desc upper = view_w(u"DELTA E 2000");
    EXPECT_EQ(cie_metric_by_text(&upper, &id), 1);
    EXPECT_EQ(id, 2);
    const String_desc results = view_w(u"ergebnisse");
    EXPECT_EQ(cie_metric_by_text(&results, &id), 1);
    EXPECT_EQ(id, 8);
    const String_desc display_name = view_w(u"dE2000");  // the display name is not the localized one
    // The previous lookup left 8 here, so the marker is set again before the miss.
    id = 42;
    EXPECT_EQ(cie_metric_by_text(&display_name, &id), 0);
    EXPECT_EQ(id, 42);
}

}  // namespace
