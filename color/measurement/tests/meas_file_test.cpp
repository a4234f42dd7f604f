// Measurement file records: new and reset defaults and the texts a reset keeps, growth by add_patch, copies,
// removal in step across chart, values, spectra and arrays, and the rebuilt value table.
#include "color/measurement/meas_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/desc_literals.h"

namespace {

using text_test::N;
using text_test::str_n;
using text_test::str_w;

// A record with `n` CMYK patches i, 0, 0, 0 named P<i> and measured L* = i.
void add_numbered_patches(Meas_file& file, std::int32_t n)
{
    // Index, name, first channel value and L* all carry the same number, so a test can tell from
    // any one part which patch it is looking at after a move. Each call numbers from 0 again,
    // whatever the record already holds. A failed assertion in here leaves only this helper; the
    // calling test runs on.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string name = "P" + std::to_string(i);
        const Float3 lab{static_cast<float>(i), 0.0F, 0.0F};
        ASSERT_EQ(file.add_patch(std::vector<float>{static_cast<float>(i), 0, 0, 0}, &lab, nullptr, 0, &N(name.c_str()),
                                 -1, nullptr),
                  1U);
    }
}

// Three steps: the state of a new record, a record with nearly every kind of field changed, and
// the same record after reset.
TEST(Meas_file, ResetGivesTheDefaultsAndKeepsFiveTexts)
{
    Meas_file file;
    EXPECT_EQ(file.illuminant, 5);
    EXPECT_EQ(file.observer, 2);
    EXPECT_EQ(file.filter, 1);
    EXPECT_EQ(file.paper_white.x, -1.0F);
    EXPECT_EQ(file.data_id, -1);
    EXPECT_EQ(file.set_count, 1);
    EXPECT_EQ(file.chart, nullptr);
    EXPECT_EQ(file.values, nullptr);
    EXPECT_EQ(file.spectra.samples(), 36);
    EXPECT_EQ(file.spectra.first(), 380.0F);
    EXPECT_EQ(file.spectra.step(), 10.0F);
    // No rows are in use although room for 2048 is already reserved; rows and capacity are
    // separate counts.
    EXPECT_EQ(file.spectra.rows(), 0);
    EXPECT_EQ(file.spectra.capacity(), 2048);
    EXPECT_EQ(file.printer_info.enabled, 1);

    // Each value set from here on differs from its default, so a field that reset skipped would
    // show up in the checks below.
    add_numbered_patches(file, 2);
    file.illuminant = 7;
    file.density = {1, 2};
    dsc_assign_cstr_w(&file.originator, u"Lab");
    dsc_assign_cstr_w(&file.serial_number, u"123");
    dsc_assign_cstr_w(&file.de_formula, u"dE2000");
    dsc_assign_cstr_w(&file.sample_backing, u"white");
    dsc_assign_cstr_w(&file.descriptor, u"desc");
    dsc_assign_cstr_w(&file.job, u"job");
    dsc_assign_cstr_w(&file.filter_text, u"UV");
    dsc_assign_cstr_w(&file.printer_info.paper, u"Gloss");
    file.printer_info.ink_count = 3;
    file.printer_info.enabled = 0;
    file.has_printer_info = 1;
    file.reset();
    EXPECT_EQ(file.illuminant, 5);
    EXPECT_EQ(file.chart, nullptr);
    EXPECT_TRUE(file.density.empty());
    EXPECT_EQ(str_w(file.job), u"");
    EXPECT_EQ(str_w(file.filter_text), u"");
    EXPECT_EQ(str_w(file.printer_info.paper), u"");
    EXPECT_EQ(file.printer_info.ink_count, 0);
    // The default here is 1 and the field was just set to 0, so a reset that merely zeroed the
    // printer fields would fail here, while the ink count does go back to 0.
    EXPECT_EQ(file.printer_info.enabled, 1);
    EXPECT_EQ(file.has_printer_info, 0);
    // Only that these texts are not empty is checked, not that their wording is unchanged.
    for (const String_desc* kept :
         {&file.originator, &file.serial_number, &file.de_formula, &file.sample_backing, &file.descriptor}) {
        EXPECT_FALSE(dsc_is_empty_w(kept));
    }
}

// A record made with less spectral room differs from a default one in that room alone.
TEST(Meas_file, ANewRecordMayReserveOtherSpectralRoom)
{
    const Meas_file file(0);
    EXPECT_EQ(file.illuminant, 5);
    EXPECT_EQ(file.observer, 2);
    EXPECT_EQ(file.paper_white.x, -1.0F);
    EXPECT_EQ(file.data_id, -1);
    EXPECT_EQ(file.set_count, 1);
    EXPECT_EQ(file.printer_info.enabled, 1);
    EXPECT_EQ(file.spectra.samples(), 36);
    EXPECT_EQ(file.spectra.first(), 380.0F);
    EXPECT_EQ(file.spectra.step(), 10.0F);
    EXPECT_EQ(file.spectra.rows(), 0);
    EXPECT_EQ(file.spectra.capacity(), 0);
    // A negative reserve counts as none, so -5 gives the same empty capacity as 0.
    EXPECT_EQ(Meas_file(-5).spectra.capacity(), 0);
    EXPECT_EQ(Meas_file(10).spectra.capacity(), 10);
}

// Capacity is checked on both sides of a growth: 0 to 512 with the first patch, then 1000 to 1100
// with the patch that no longer fits.
TEST(Meas_file, AddingPatchesGrowsByFiveHundredTwelveThenByATenth)
{
    Meas_file file;
    // A new record has neither chart nor value table; the first patch added brings both into
    // being.
    add_numbered_patches(file, 1);
    ASSERT_NE(file.chart, nullptr);
    ASSERT_NE(file.values, nullptr);
    EXPECT_EQ(file.chart->capacity(), 512);
    EXPECT_EQ(file.values->capacity(), 512);
    EXPECT_EQ(file.chart->patch_at(0)->id, 0);  // id -1: numbered by index
    EXPECT_EQ(str_n(file.values->record_at(0)->name), "P0");

    // The reserve is taken exactly, without rounding up, so the one patch present and 999 more
    // fill the chart to its last slot and the next addition has to grow it.
    ASSERT_EQ(file.reserve(1000), 1);
    add_numbered_patches(file, 999);
    EXPECT_EQ(file.chart->patch_count(), 1000);
    EXPECT_EQ(file.chart->capacity(), 1000);
    const Float3 lab{50, 0, 0};
    // This is patch 1001: a tenth of 1000 is 100, giving 1100 for chart and value table alike. It
    // passes no channel values, so those read as meas_unset, an explicit id of 77 in place of -1,
    // and a target colour as the last argument.
    ASSERT_EQ(file.add_patch({}, &lab, nullptr, 0, nullptr, 77, &lab), 1U);
    EXPECT_EQ(file.chart->capacity(), 1100);
    EXPECT_EQ(file.values->capacity(), 1100);
    EXPECT_EQ(file.chart->patch_count(), 1001);
    EXPECT_EQ(file.values->count(), 1001);
    EXPECT_EQ(file.chart->patch_at(1000)->id, 77);
    EXPECT_EQ(file.chart->patch_at(1000)->values[0], meas_unset);
    EXPECT_EQ(file.values->record_at(1000)->target_lab.x, 50.0F);
}

// The record starts out with 36 samples from 380, and the spectrum brings 31 from 400; the first
// spectrum added replaces the record's sampling.
TEST(Meas_file, AddedSpectraTakeTheSamplingOfTheirTable)
{
    Spectral_table spectrum;
    ASSERT_EQ(spectrum.init(31, 400.0F, 10.0F, 2), 1);
    spectrum.set_value(1, 0, 0.25F);
    Meas_file file;
    // The number after the table picks its row. Row 1 of the source holds the 0.25 and must arrive
    // in row 0 of the record, the row of the new patch.
    ASSERT_EQ(file.add_patch(std::vector<float>{0, 0, 0, 0}, nullptr, &spectrum, 1, nullptr, -1, nullptr), 1U);
    EXPECT_TRUE(file.has_spectra());
    EXPECT_EQ(file.spectra.samples(), 31);
    EXPECT_EQ(file.spectra.first(), 400.0F);
    EXPECT_EQ(file.spectra.value(0, 0), 0.25F);
}

TEST(Meas_file, AddedSpectraGrowTheTableByAShareOfItsRows)
{
    // Past the table's first rows, every spectrum added must not take a reallocation of the whole
    // table (the rows grow as set_value grows them), or filling a record becomes quadratic.
    Spectral_table spectrum;
    // This is the sampling a new record already has, so the additions test growth alone and not a
    // change of sampling.
    ASSERT_EQ(spectrum.init(36, 380.0F, 10.0F, 1), 1);
    spectrum.set_value(0, 5, 0.5F);
    Meas_file file;
    const std::int32_t first_rows = file.spectra.capacity();
    std::int32_t reallocations = 0;
    // With the default room of 2048 rows this adds 6144 spectra, twice as many again as fit at
    // first.
    for (std::int32_t i = 0; i < 3 * first_rows; ++i) {
        const std::int32_t capacity = file.spectra.capacity();
        ASSERT_EQ(file.add_patch({}, nullptr, &spectrum, 0, nullptr, -1, nullptr), 1U);
        reallocations += file.spectra.capacity() != capacity ? 1 : 0;
    }
    EXPECT_EQ(file.spectra.rows(), 3 * first_rows);
    // Tripling the rows in four steps takes growth by about a third each time, as 1.32 to the
    // fourth power is just over 3. Growth by a tenth would need 12 steps, and growth by single
    // rows 4096.
    EXPECT_LE(reallocations, 4);
    EXPECT_EQ(file.spectra.value(3 * first_rows - 1, 5), 0.5F);
}

TEST(Meas_file, CmykRecordsArePatchesInChannelOrder)
{
    Meas_file file;
    // The members stand in the reverse of channel order for the first three inks: the third
    // member, 10, must land in channel 0 and the first, 30, in channel 2.
    const Meas_ymck ymck{30, 20, 10, 40};
    ASSERT_EQ(file.add_cmyk_patch(&ymck, nullptr, nullptr, 0, nullptr, 3, nullptr), 1U);
    EXPECT_EQ(file.chart->patch_at(0)->values[0], 10.0F);
    EXPECT_EQ(file.chart->patch_at(0)->values[2], 30.0F);
    // Refusals return 0 patches added: once for a missing ink record, then for a chart whose
    // channel count is no longer four. The patch count of 1 at the end shows that neither left a
    // half-added patch behind.
    EXPECT_EQ(file.add_cmyk_patch(nullptr, nullptr, nullptr, 0, nullptr, 3, nullptr), 0U);
    ASSERT_TRUE(file.chart->set_channel_count(3));
    EXPECT_EQ(file.add_cmyk_patch(&ymck, nullptr, nullptr, 0, nullptr, 3, nullptr), 0U);
    EXPECT_EQ(file.chart->patch_count(), 1);
}

// Every field that must not travel is set in the source and left at its default in the copy, so a
// wrongly copied one is seen at once.
TEST(Meas_file, AssignCopiesAllButTheInstrumentAndPrinterFields)
{
    Meas_file source;
    add_numbered_patches(source, 3);
    source.illuminant = 7;
    source.set_count = 4;
    source.density = {1, 2, 3};
    source.gray = {4, 5, 6};
    dsc_assign_cstr_w(&source.originator, u"orig");
    dsc_assign_cstr_w(&source.serial_number, u"SN");
    dsc_assign_cstr_w(&source.de_formula, u"dE76");
    dsc_assign_cstr_w(&source.sample_backing, u"black");
    dsc_assign_cstr_n(&source.device, "i1Pro");
    source.has_printer_info = 1;
    source.skip_range_check = 1;
    source.spectra.set_value(2, 5, 0.5F);

    Meas_file copy;
    // Nine stale entries in the target. The source has no auxiliary values, so assign has to empty
    // the array and not just skip it.
    copy.aux_values.resize(9);
    ASSERT_EQ(copy.assign(source), 1);
    EXPECT_EQ(copy.illuminant, 7);
    EXPECT_EQ(copy.set_count, 4);
    EXPECT_EQ(str_w(copy.originator), u"orig");
    EXPECT_EQ(str_n(copy.device), "i1Pro");
    EXPECT_EQ(str_w(copy.serial_number), u"");
    EXPECT_EQ(str_w(copy.de_formula), u"");
    EXPECT_EQ(str_w(copy.sample_backing), u"");
    EXPECT_EQ(copy.has_printer_info, 0);
    EXPECT_EQ(copy.skip_range_check, 0);
    EXPECT_TRUE(copy.chart->equals(*source.chart));
    EXPECT_EQ(copy.values->count(), 3);
    EXPECT_EQ(copy.density, source.density);
    EXPECT_EQ(copy.gray, source.gray);
    EXPECT_TRUE(copy.aux_values.empty());
    EXPECT_EQ(copy.spectra.value(2, 5), 0.5F);

    // Assigning a record without chart or values must drop those the target already has, so
    // nothing of the earlier copy survives.
    Meas_file empty;
    ASSERT_EQ(copy.assign(empty), 1);
    EXPECT_EQ(copy.chart, nullptr);
    EXPECT_EQ(copy.values, nullptr);
    EXPECT_TRUE(copy.density.empty());
}

// Three ways to take over a chart: the chart with its file name, the channel layout alone, and the
// chart from another record.
TEST(Meas_file, ChartCopiesAndChannels)
{
    Meas_file source;
    add_numbered_patches(source, 2);
    ASSERT_TRUE(source.chart->set_channel_count(6));
    source.chart->set_channel_name(5, "Green");
    dsc_assign_cstr_w(&source.chart_file_name, u"chart.txt");

    Meas_file other;
    ASSERT_EQ(other.set_chart(*source.chart, &source.chart_file_name), 1);
    EXPECT_EQ(str_w(other.chart_file_name), u"chart.txt");
    EXPECT_EQ(other.chart->patch_count(), 2);
    // Setting a chart creates no value table; rebuild_value_table does that as a separate step.
    EXPECT_EQ(other.values, nullptr);

    Meas_file channels;
    // Channel count and names come across but no patches, which leaves an empty chart ready to be
    // filled.
    ASSERT_EQ(channels.copy_channels_of(source), 1);
    EXPECT_EQ(channels.chart->channel_count(), 6);
    EXPECT_EQ(str_n(channels.chart->channel_names[5]), "Green");
    EXPECT_EQ(channels.chart->patch_count(), 0);
    // A source without a chart is a failure when only channels are wanted, whereas copy_chart_of
    // below succeeds with such a source and clears the target's chart.
    EXPECT_EQ(channels.copy_channels_of(Meas_file{}), 0);

    ASSERT_EQ(channels.copy_chart_of(source), 1);
    EXPECT_EQ(channels.chart->patch_count(), 2);
    ASSERT_EQ(channels.copy_chart_of(Meas_file{}), 1);
    EXPECT_EQ(channels.chart, nullptr);
}

TEST(Meas_file, RemovingPatchesKeepsEveryPerPatchPartInStep)
{
    Meas_file file;
    add_numbered_patches(file, 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        file.spectra.set_value(i, 0, static_cast<float>(i));
    }
    file.density = {0, 1, 2, 3};
    // Removing indexes 1 and 2 reaches past the end of this array: only entry 1 exists to be
    // removed, and {0} is left.
    file.gray = {0, 1};  // shorter than the patches
    // The arguments are a first index and a count, so patches 1 and 2 go and patch 3 moves to
    // index 1 in every part.
    ASSERT_EQ(file.remove_patches(1, 2), 1);
    EXPECT_EQ(file.chart->patch_count(), 2);
    EXPECT_EQ(file.values->count(), 2);
    EXPECT_EQ(file.spectra.rows(), 2);
    EXPECT_EQ(file.chart->patch_at(1)->values[0], 3.0F);
    EXPECT_EQ(file.values->record_at(1)->lab.x, 3.0F);
    EXPECT_EQ(file.spectra.value(1, 0), 3.0F);
    EXPECT_EQ(file.density, (std::vector<float>{0, 3}));
    EXPECT_EQ(file.gray, (std::vector<float>{0}));

    // Only one patch lies at or after index 1, so a count of 10 is cut down to it and the call
    // still succeeds.
    ASSERT_EQ(file.remove_patches(1, 10), 1);
    EXPECT_EQ(file.chart->patch_count(), 1);
    EXPECT_EQ(file.spectra.rows(), 1);
}

// A record of `patches` numbered patches (add_numbered_patches) whose spectral rows, density, gray
// and auxiliary entries hold their index too, each part as long as given.
void add_numbered_parts(Meas_file& file, std::int32_t patches, std::int32_t spectral_rows, std::int32_t entries)
{
    add_numbered_patches(file, patches);
    for (std::int32_t i = 0; i < spectral_rows; ++i) {
        // The index goes into sample 1, which leaves sample 0 free for a test to write without
        // disturbing the numbers it compares.
        file.spectra.set_value(i, 1, static_cast<float>(i));
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        const auto value = static_cast<float>(i);
        file.density.push_back(value);
        file.gray.push_back(value);
        file.aux_values.push_back({value, 0, 0, 0});
    }
}

// The one-at-a-time removal serves as the reference: two equal records are built, each is reduced
// one way, and every part is then compared.
TEST(Meas_file, RemovingASetEqualsRemovingEachFromTheHighestDown)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> indexes;
        std::int32_t spectral_rows;
        std::int32_t entries;
    };
    // Each record has ten patches, so 12 and 40 lie outside the chart, though 12 still falls
    // within its reserved 512 slots.
    const Case cases[] = {
        {"scattered", {0, 3, 4, 9}, 10, 10},
        {"repeats and indexes outside", {-2, 1, 1, 5, 12, 40}, 10, 10},
        {"parts shorter than the chart", {2, 6, 7, 8}, 5, 3},
        {"parts longer than the chart", {0, 9}, 10, 14},
        {"every patch", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 10},
        {"none", {}, 10, 10},
        {"out of order", {4, 1}, 10, 10},
        {"out of order with repeats", {9, 0, 4, 0, 3, 9, -1, 30}, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Meas_file each;
        Meas_file set;
        add_numbered_parts(each, 10, c.spectral_rows, c.entries);
        add_numbered_parts(set, 10, c.spectral_rows, c.entries);
        each.values->record_at(12)->lab.x = 12.0F;  // records and patches past those in use move too
        set.values->record_at(12)->lab.x = 12.0F;
        // Each index once, from the highest down.
        std::vector<std::int32_t> distinct = c.indexes;
        std::sort(distinct.begin(), distinct.end());
        // unique drops only neighbouring repeats, so it depends on the sort before it: {9, 0, 4,
        // 0, 3, 9, -1, 30} becomes {-1, 0, 3, 4, 9, 30}.
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // Going downwards keeps the remaining indexes valid, since a removal shifts only what lies
        // above it. Upwards, removing 0 would turn patch 3 into patch 2 before its turn came.
        for (auto it = distinct.rbegin(); it != distinct.rend(); ++it) {
            // Indexes outside the chart, such as -2 and 40, also have to return 1 here.
            ASSERT_EQ(each.remove_patches(*it, 1), 1);
        }
        // The set gets the list as the case gives it, unsorted and with repeats, so ordering and
        // repeats are left to the call.
        set.remove_patches(std::span<const std::int32_t>(c.indexes));

        const Meas_chart& a = *each.chart;
        const Meas_chart& b = *set.chart;
        ASSERT_EQ(b.patch_count(), a.patch_count());
        ASSERT_EQ(b.capacity(), a.capacity());
        // The loop runs over the capacity, not the patch count, so the slots freed at the end must
        // match as well as the patches still in use.
        for (std::int32_t i = 0; i < a.capacity(); ++i) {
            EXPECT_EQ(b.patch_at(i)->values[0], a.patch_at(i)->values[0]) << i;
            EXPECT_EQ(str_n(b.patch_at(i)->name), str_n(a.patch_at(i)->name)) << i;
            EXPECT_EQ(std::as_const(*set.values).record_at(i)->lab.x, std::as_const(*each.values).record_at(i)->lab.x)
                << i;
        }
        EXPECT_EQ(set.values->count(), each.values->count());
        ASSERT_EQ(set.spectra.rows(), each.spectra.rows());
        // Rows taken into use again show what removal left in them.
        each.spectra.set_value(c.spectral_rows - 1, 0, 1.0F);
        set.spectra.set_value(c.spectral_rows - 1, 0, 1.0F);
        for (std::int32_t i = 0; i < c.spectral_rows; ++i) {
            EXPECT_EQ(set.spectra.value(i, 1), each.spectra.value(i, 1)) << i;
        }
        EXPECT_EQ(set.density, each.density);
        EXPECT_EQ(set.gray, each.gray);
        EXPECT_EQ(set.aux_values, each.aux_values);
    }
}

// The three parts are changed one by one with the same list, without the record's own
// remove_patches, so each must cope by itself with disorder and repeats.
TEST(Meas_file, ChartTableAndSpectraTakeIndexesInAnyOrder)
{
    // Each part's own removal by a set, called directly: {4, 1} removes both, a repeat once.
    for (const std::vector<std::int32_t>& indexes :
         {std::vector<std::int32_t>{4, 1}, std::vector<std::int32_t>{4, 1, 4, 1}}) {
        Meas_file file;
        add_numbered_parts(file, 6, 6, 0);
        file.chart->remove_patches(indexes);
        file.values->remove(indexes);
        file.spectra.remove_rows(indexes);
        // Six numbered patches without 1 and 4. Taking the list {4, 1, 4, 1} literally would
        // remove four and leave two.
        const std::vector<float> kept{0, 2, 3, 5};
        ASSERT_EQ(file.chart->patch_count(), 4);
        ASSERT_EQ(file.values->count(), 4);
        ASSERT_EQ(file.spectra.rows(), 4);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto at = static_cast<std::int32_t>(i);
            EXPECT_EQ(file.chart->patch_at(at)->values[0], kept[i]) << i;
            EXPECT_EQ(file.values->record_at(at)->lab.x, kept[i]) << i;
            EXPECT_EQ(file.spectra.value(at, 1), kept[i]) << i;
        }
    }
}

TEST(Meas_file, RebuiltValueTableFollowsTheChartWithZeroedAuxiliaryValues)
{
    Meas_file file;
    // Without a chart there is nothing to take names, row length or size from, so the rebuild
    // reports 0.
    EXPECT_EQ(file.rebuild_value_table(), 0);
    Meas_chart chart;
    chart.row_length = 2;
    dsc_assign_cstr_n(&chart.name, "strip");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(chart.append_patch(nullptr, nullptr, 0.0F, std::vector<float>{0, 0, 0, 0}), 1);
    }
    ASSERT_EQ(file.set_chart(chart, nullptr), 1);
    // One non-zero entry, too few for three patches: the rebuild has to both resize the array and
    // clear what it held.
    file.aux_values = {{9, 9, 9, 9}};
    ASSERT_EQ(file.rebuild_value_table(), 1);
    // The records are prepared, with names and rows, but none counts as measured yet; the room is
    // there for all three patches.
    EXPECT_EQ(file.values->count(), 0);
    EXPECT_EQ(file.values->capacity(), 3);
    EXPECT_EQ(file.values->row_length, 2);
    EXPECT_EQ(str_n(file.values->name), "strip");
    // With rows of two, index 2 is the first patch of the second row: 2 / 2 = 1 gives the letter B
    // and the remainder 0 gives position 1. The row field counts from 1, hence 2.
    EXPECT_EQ(str_n(file.values->record_at(2)->name), "B1");
    EXPECT_EQ(file.values->record_at(2)->row, 2);
    ASSERT_EQ(file.aux_values.size(), 3U);
    EXPECT_EQ(file.aux_values[0], (Meas_aux_record{0, 0, 0, 0}));
    EXPECT_EQ(file.value_table_mismatch(), 1);  // counts differ until values are stored

    file.values->set_count(3);
    EXPECT_EQ(file.value_table_mismatch(), 0);
    file.drop_values();
    EXPECT_EQ(file.values, nullptr);
    // A missing table counts as a mismatch, just like a table whose count differs from the
    // chart's.
    EXPECT_EQ(file.value_table_mismatch(), 1);
}

TEST(Meas_value_table, QuantizeAverageAndRemove)
{
    Meas_value_table table;
    ASSERT_EQ(table.reserve(3), 1);
    table.set_count(3);
    // 50.25 is exact in binary, so it is a true tie at one decimal. Ties go away from zero on both
    // sides, to 50.3 and -50.3, while 0.04 falls to 0.
    table.record_at(0)->lab = {50.25F, -50.25F, 0.04F};
    table.record_at(1)->lab = {50.0F, 10.0F, -10.0F};
    table.quantize_lab(1);
    EXPECT_FLOAT_EQ(table.record_at(0)->lab.x, 50.3F);
    EXPECT_FLOAT_EQ(table.record_at(0)->lab.y, -50.3F);
    EXPECT_FLOAT_EQ(table.record_at(0)->lab.z, 0.0F);

    // The other table has fewer records: only the records both hold are averaged.
    Meas_value_table other;
    ASSERT_EQ(other.reserve(2), 1);
    other.set_count(2);
    // The means are (50 + 52) / 2 = 51 for L* and (-10 - 12) / 2 = -11 for b*.
    other.record_at(1)->lab = {52.0F, 12.0F, -12.0F};
    other.record_at(1)->xyz = {1, 2, 3};
    dsc_assign_cstr_n(&other.record_at(1)->name, "B");
    table.record_at(2)->lab = {70, 0, 0};
    table.average_in(other, 1);
    EXPECT_FLOAT_EQ(table.record_at(1)->lab.x, 51.0F);
    EXPECT_FLOAT_EQ(table.record_at(1)->lab.z, -11.0F);
    // This table's XYZ and name were not set for the record, and the other table's come through
    // whole, with no averaging of the 2.
    EXPECT_EQ(table.record_at(1)->xyz.y, 2.0F);
    EXPECT_EQ(str_n(table.record_at(1)->name), "B");
    EXPECT_EQ(table.record_at(2)->lab.x, 70.0F);

    // Only records 1 and 2 exist from index 1 on, so the count of 5 is cut to two.
    table.remove(1, 5);
    EXPECT_EQ(table.count(), 1);
    // Index 1 is past the count but within the capacity, so it can still be read; the freed slot
    // shows -1 and not the old 51 or 70.
    EXPECT_EQ(table.record_at(1)->lab.x, -1.0F);
    EXPECT_EQ(table.capacity(), 3);
}

}  // namespace
