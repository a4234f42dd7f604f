// Spectral tables: growth and the rows a file may name, the sampling built column by column, copies,
// the element-wise operations and their compatibility rule, resampling, the peak flattening and the
// XML form.
#include "color/measurement/spectral_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "rtl/system/xml/xml_element.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::literal_w;

// A table of the rows given, all of one sampling.
Spectral_table make_table(float first, float step, const std::vector<std::vector<float>>& rows)
{
    Spectral_table table;
    const auto samples = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
    EXPECT_EQ(table.init(samples, first, step, static_cast<std::int32_t>(rows.size())), 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t j = 0; j < rows[r].size(); ++j) {
            table.set_value(static_cast<std::int32_t>(r), static_cast<std::int32_t>(j), rows[r][j]);
        }
    }
    return table;
}

void add_attribute(Xml_element& element, const char16_t* name, const char16_t* value)
{
    const String_desc name_text = literal_w(name);
    const String_desc value_text = literal_w(value);
    element.add_attribute(&name_text, &value_text);
}

std::vector<float> row_of(const Spectral_table& table, std::int32_t row)
{
    std::vector<float> values;
    for (std::int32_t j = 0; j < table.samples(); ++j) {
        values.push_back(table.value(row, j));
    }
    return values;
}

TEST(Spectral_table, SetValueGrowsPastTheCapacityAndDropsWhatCannotBeStored)
{
    Spectral_table table;
    ASSERT_EQ(table.init(3, 380.0F, 10.0F, 2), 1);
    table.set_value(1, 2, 7.0F);
    EXPECT_EQ(table.capacity(), 2);
    EXPECT_EQ(table.rows(), 2);

    // At the capacity: row + 512 rows, the rows already there kept.
    table.set_value(2, 0, 5.0F);
    EXPECT_EQ(table.capacity(), 2 + Spectral_table::grow_rows);
    EXPECT_EQ(table.rows(), 3);
    EXPECT_EQ(table.value(1, 2), 7.0F);
    EXPECT_EQ(table.value(2, 0), 5.0F);

    // Ignored: a column at the sample count, negative indexes. Dropped: rows whose room would not fit
    // (as an index read from a file might ask).
    struct Ignored {
        std::int32_t row;
        std::int32_t column;
    };
    const Ignored ignored[] = {
        {0, 3},
        {-1, 0},
        {0, -1},
        {std::numeric_limits<std::int32_t>::max(), 0},
        {std::numeric_limits<std::int32_t>::max() - Spectral_table::grow_rows, 0},
        {static_cast<std::int32_t>(Spectral_table::max_values / 3), 1},
    };
    for (const Ignored& i : ignored) {
        table.set_value(i.row, i.column, 9.0F);
        EXPECT_EQ(table.rows(), 3) << i.row << "," << i.column;
        EXPECT_EQ(table.capacity(), 2 + Spectral_table::grow_rows);
    }
    EXPECT_EQ(row_of(table, 0), (std::vector<float>{0.0F, 0.0F, 0.0F}));
}

TEST(Spectral_table, SetValueRowAfterRowGrowsByAShareOfTheCapacity)
{
    // Growing by a fixed 512 rows copied every row on each step; growing by half the capacity copies
    // each row a few times in all, which shows in how seldom the capacity changes.
    constexpr std::int32_t rows = 100000;
    Spectral_table table;
    ASSERT_EQ(table.init(36, 380.0F, 10.0F, 0), 1);
    std::set<std::int32_t> capacities;
    for (std::int32_t r = 0; r < rows; ++r) {
        table.set_value(r, 35, static_cast<float>(r));
        capacities.insert(table.capacity());
    }
    EXPECT_LT(capacities.size(), 20U);
    EXPECT_EQ(table.rows(), rows);
    EXPECT_LE(table.capacity(), rows + rows / 2 + Spectral_table::grow_rows);
    for (const std::int32_t r : {0, 511, 512, 50000, rows - 1}) {
        EXPECT_EQ(table.value(r, 35), static_cast<float>(r)) << r;
        EXPECT_EQ(table.value(r, 0), 0.0F) << r;
    }
}

TEST(Spectral_table, AppendedWavelengthsMustStayOnTheGrid)
{
    struct Case {
        float third;
        int accepted;
    };
    for (const Case c : {Case{400.0F, 1}, Case{400.9F, 1}, Case{399.1F, 1}, Case{401.1F, 0}, Case{398.8F, 0},
                         Case{std::nanf(""), 0}, Case{std::numeric_limits<float>::infinity(), 0}}) {
        Spectral_table table;
        ASSERT_EQ(table.append_wavelength(380.0F), 1);
        ASSERT_EQ(table.append_wavelength(390.0F), 1);
        table.set_value(4, 1, 1.0F);
        EXPECT_EQ(table.append_wavelength(c.third), c.accepted) << c.third;
        EXPECT_EQ(table.samples(), 2 + c.accepted);
        EXPECT_EQ(table.first(), 380.0F);
        EXPECT_EQ(table.step(), 10.0F);
        // An accepted wavelength drops the rows; a refused one changes nothing.
        EXPECT_EQ(table.rows(), c.accepted != 0 ? 0 : 5);
    }
}

TEST(Spectral_table, RemoveRowsMovesLaterRowsDownAndRefusesRangesOutsideTheRows)
{
    const Spectral_table original = make_table(400.0F, 20.0F, {{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    Spectral_table table = original;
    table.remove_rows(1, 2);
    ASSERT_EQ(table.rows(), 2);
    EXPECT_EQ(row_of(table, 1), (std::vector<float>{7, 8}));
    // A row set again after the removal starts from zeros, not from what the removed rows held.
    table.set_value(2, 0, 9.0F);
    EXPECT_EQ(row_of(table, 2), (std::vector<float>{9, 0}));

    struct Range {
        std::int32_t first;
        std::int32_t count;
    };
    for (const Range r :
         {Range{-1, 1}, Range{3, 2}, Range{0, 0}, Range{1, -1}, Range{2, std::numeric_limits<std::int32_t>::max()}}) {
        Spectral_table unchanged = original;
        unchanged.remove_rows(r.first, r.count);
        EXPECT_EQ(unchanged.rows(), 4) << r.first << "," << r.count;
        EXPECT_EQ(row_of(unchanged, 3), (std::vector<float>{7, 8}));
    }
}

TEST(Spectral_table, CopiesTakeTheRowsInUse)
{
    Spectral_table source = make_table(380.0F, 10.0F, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(source.reserve_rows(40), 1);
    Spectral_table copy(source);
    EXPECT_EQ(copy.capacity(), 2);
    EXPECT_EQ(copy.rows(), 2);
    EXPECT_EQ(row_of(copy, 1), (std::vector<float>{4, 5, 6}));
    source.set_value(1, 0, -1.0F);
    EXPECT_EQ(copy.value(1, 0), 4.0F);  // deep

    Spectral_table one;
    ASSERT_EQ(one.assign_row(source, 1), 1);
    EXPECT_EQ(one.capacity(), 1);
    EXPECT_EQ(one.rows(), 1);
    EXPECT_EQ(row_of(one, 0), (std::vector<float>{-1, 5, 6}));
    EXPECT_EQ(one.assign_row(source, 2), 0);  // not in use
    ASSERT_EQ(copy.assign_row(copy, 1), 1);   // from itself
    EXPECT_EQ(row_of(copy, 0), (std::vector<float>{4, 5, 6}));

    // Copying a row from another sampling brings this table to that sampling first.
    Spectral_table coarse = make_table(380.0F, 20.0F, {{0, 2, 4}});
    Spectral_table fine = make_table(390.0F, 10.0F, {{1, 1}, {2, 2}});
    ASSERT_EQ(coarse.copy_row_from(2, fine, 1), 1);
    EXPECT_EQ(coarse.samples(), 2);
    EXPECT_EQ(coarse.first(), 390.0F);
    EXPECT_EQ(coarse.rows(), 3);
    EXPECT_EQ(row_of(coarse, 0), (std::vector<float>{1, 2}));  // the straight line resampled
    EXPECT_EQ(row_of(coarse, 2), (std::vector<float>{2, 2}));
    EXPECT_EQ(coarse.copy_row_from(0, fine, 2), 0);
}

TEST(Spectral_table, ElementWiseOperationsNeedCompatibleSamplings)
{
    struct Case {
        const char* what;
        float first;
        float step;
        std::int32_t samples;
        bool applies;
    };
    const Case cases[] = {
        {"same", 380.0F, 10.0F, 3, true},
        {"first 0.09 nm off", 380.09F, 10.0F, 3, true},
        {"step 0.09 nm off", 380.0F, 9.91F, 3, true},
        {"first 0.11 nm off", 380.11F, 10.0F, 3, false},
        {"step 0.11 nm off", 380.0F, 10.11F, 3, false},
        {"other sample count", 380.0F, 10.0F, 4, false},
    };
    for (const Case& c : cases) {
        Spectral_table table = make_table(380.0F, 10.0F, {{2, 4, 6}});
        Spectral_table other;
        ASSERT_EQ(other.init(c.samples, c.first, c.step, 1), 1);
        for (std::int32_t j = 0; j < c.samples; ++j) {
            other.set_value(0, j, 2.0F);
        }
        table.multiply_row(other, 0, 0);
        const std::vector<float> expected = c.applies ? std::vector<float>{4, 8, 12} : std::vector<float>{2, 4, 6};
        EXPECT_EQ(row_of(table, 0), expected) << c.what;
        table.combine_row(other, 0, 0, 0);
        EXPECT_EQ(row_of(table, 0), (std::vector<float>{2, 4, 6})) << c.what;
        EXPECT_EQ(table.blend_row(0, 1, other, 0, 1), c.applies ? 1 : 0) << c.what;
    }

    // Rows not in use on either side change nothing.
    Spectral_table table = make_table(380.0F, 10.0F, {{2, 4, 6}});
    const Spectral_table other = make_table(380.0F, 10.0F, {{2, 2, 2}});
    table.divide_row(other, 1, 0);
    table.divide_row(other, 0, 1);
    EXPECT_EQ(table.blend_row(0, 1, other, 1, 1), 0);
    EXPECT_EQ(row_of(table, 0), (std::vector<float>{2, 4, 6}));
    table.divide_row(other, 0, 0);
    EXPECT_EQ(row_of(table, 0), (std::vector<float>{1, 2, 3}));
}

TEST(Spectral_table, BlendsAreWeightedMeans)
{
    const Spectral_table other = make_table(380.0F, 10.0F, {{0, 4}, {8, 8}});
    struct Case {
        std::int32_t weight;
        std::int32_t other_weight;
        std::vector<float> expected;
    };
    for (const Case& c :
         {Case{1, 1, {2, 4}}, Case{3, 1, {3, 4}}, Case{1, 3, {1, 4}},
          Case{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), {2, 4}}}) {
        Spectral_table table = make_table(380.0F, 10.0F, {{4, 4}, {0, 0}});
        ASSERT_EQ(table.blend_row(0, c.weight, other, 0, c.other_weight), 1);
        EXPECT_EQ(row_of(table, 0), c.expected) << c.weight << ":" << c.other_weight;
        EXPECT_EQ(row_of(table, 1), (std::vector<float>{0, 0}));
    }

    Spectral_table both = make_table(380.0F, 10.0F, {{4, 4}, {0, 0}});
    ASSERT_EQ(both.blend_all(other, 1, 1), 1);
    EXPECT_EQ(row_of(both, 0), (std::vector<float>{2, 4}));
    EXPECT_EQ(row_of(both, 1), (std::vector<float>{4, 4}));
    Spectral_table shorter = make_table(380.0F, 10.0F, {{4, 4}});
    EXPECT_EQ(shorter.blend_all(other, 1, 1), 0);
    EXPECT_EQ(row_of(shorter, 0), (std::vector<float>{4, 4}));
}

TEST(Spectral_table, SumsAndRangeTest)
{
    const Spectral_table table = make_table(380.0F, 10.0F, {{0.25F, 0.5F, 1.0F, 0.25F}, {4, 4, 4, 4}});
    EXPECT_EQ(table.row_mean(0), 0.5F);
    EXPECT_EQ(table.row_mean(1), 4.0F);
    EXPECT_EQ(table.row_mean(2), 0.0F);
    EXPECT_EQ(table.first_row_sum(), 2.0F);
    EXPECT_EQ(table.values_in_range(0.25F, 1.0F), 1);  // both ends included; only the first row counts
    EXPECT_EQ(table.values_in_range(0.3F, 1.0F), 0);
    EXPECT_EQ(table.values_in_range(0.0F, 0.99F), 0);
    const Spectral_table with_nan = make_table(380.0F, 10.0F, {{0.5F, std::nanf("")}});
    EXPECT_EQ(with_nan.values_in_range(0.0F, 1.0F), 0);
    const Spectral_table empty;
    EXPECT_EQ(empty.row_mean(0), 0.0F);
    EXPECT_EQ(empty.first_row_sum(), 0.0F);
}

TEST(Spectral_table, ResamplingFollowsTheSplineThroughTheSamples)
{
    // The same sampling changes nothing, not even the capacity.
    Spectral_table table = make_table(380.0F, 10.0F, {{0.1F, 0.7F, 0.2F, 0.9F, 0.4F}});
    ASSERT_EQ(table.reserve_rows(3), 1);
    const std::vector<float> before = row_of(table, 0);
    ASSERT_EQ(table.resample(5, 380.0F, 10.0F), 1);
    EXPECT_EQ(row_of(table, 0), before);
    EXPECT_EQ(table.capacity(), 3);

    // Every other wavelength of the old sampling keeps its sample (exactly, but at the last knot, where
    // the spline's last segment ends); the capacity stays.
    ASSERT_EQ(table.resample(3, 380.0F, 20.0F), 1);
    EXPECT_EQ(table.samples(), 3);
    EXPECT_EQ(table.step(), 20.0F);
    EXPECT_EQ(table.capacity(), 3);
    EXPECT_EQ(table.value(0, 0), 0.1F);
    EXPECT_EQ(table.value(0, 1), 0.2F);
    EXPECT_NEAR(table.value(0, 2), 0.4F, 1e-6);

    // A straight line stays straight between and beyond the samples; what falls below 0 becomes 0.
    Spectral_table line = make_table(400.0F, 20.0F, {{1, 2, 3, 4}, {0.5F, 0.25F, 0, -0.25F}});
    ASSERT_EQ(line.resample(8, 370.0F, 10.0F), 1);
    const std::vector<std::vector<float>> expected = {{0, 0, 0.5F, 1, 1.5F, 2, 2.5F, 3},
                                                      {0.875F, 0.75F, 0.625F, 0.5F, 0.375F, 0.25F, 0.125F, 0}};
    for (std::int32_t r = 0; r < 2; ++r) {
        const std::vector<float> values = row_of(line, r);
        for (std::size_t j = 0; j < values.size(); ++j) {
            EXPECT_NEAR(values[j], expected[static_cast<std::size_t>(r)][j], 1e-5) << r << "," << j;
            EXPECT_GE(values[j], 0.0F);
        }
    }

    // Values are capped at the old last wavelength.
    Spectral_table bright = make_table(380.0F, 10.0F, {{1000, 1000, 1000}});
    ASSERT_EQ(bright.resample(2, 385.0F, 10.0F), 1);
    EXPECT_EQ(row_of(bright, 0), (std::vector<float>{400, 400}));

    // A row holding a value that is not finite resamples to zeros; a table without rows only takes the
    // new sampling and a block for its capacity.
    Spectral_table broken = make_table(380.0F, 10.0F, {{1, std::nanf(""), 1}, {1, 1, 1}});
    ASSERT_EQ(broken.resample(2, 385.0F, 10.0F), 1);
    EXPECT_EQ(row_of(broken, 0), (std::vector<float>{0, 0}));
    EXPECT_EQ(row_of(broken, 1), (std::vector<float>{1, 1}));
    Spectral_table empty;
    ASSERT_EQ(empty.init(36, 380.0F, 10.0F, 7), 1);
    ASSERT_EQ(empty.resample(81, 380.0F, 5.0F), 1);
    EXPECT_EQ(empty.samples(), 81);
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.capacity(), 7);
    EXPECT_EQ(empty.resample(-1, 380.0F, 5.0F), 0);
}

TEST(Spectral_table, FlattenPeakLowersTheShortWavelengthHumpOfRowsThatEndHigh)
{
    // The peak of the whole table is in column 2; the middle is column 4.
    Spectral_table table = make_table(380.0F, 10.0F,
                                      {
                                          {0.9F, 1.0F, 1.6F, 1.2F, 1.0F, 0.95F, 0.95F, 0.95F},  // ends high
                                          {0.1F, 0.2F, 1.6F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F},     // ends low
                                          {0.5F, 0.1F, 1.5F, 1.2F, 0.2F, 0.9F, 0.9F, 0.9F},     // ramp below 0
                                      });
    EXPECT_EQ(table.flatten_peak(), 1);
    const std::vector<float> first = row_of(table, 0);
    const std::vector<float> expected_first = {0.9F, 0.7F, 1.0F, 0.9F, 1.0F, 0.95F, 0.95F, 0.95F};
    for (std::size_t j = 0; j < first.size(); ++j) {
        EXPECT_FLOAT_EQ(first[j], expected_first[j]) << j;
    }
    EXPECT_EQ(row_of(table, 1), (std::vector<float>{0.1F, 0.2F, 1.6F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F}));
    const std::vector<float> third = row_of(table, 2);
    EXPECT_EQ(third[1], 0.0F);
    EXPECT_FLOAT_EQ(third[2], 0.2F);
    EXPECT_FLOAT_EQ(third[3], 0.55F);
    EXPECT_EQ(third[4], 0.2F);

    // A table whose largest sample is below 1 reports 0.
    Spectral_table dim = make_table(380.0F, 10.0F, {{0.5F, 0.99F, 0.5F, 0.5F}});
    EXPECT_EQ(dim.flatten_peak(), 0);
    EXPECT_EQ(Spectral_table().flatten_peak(), 0);
}

TEST(Spectral_table, XmlReadTakesWholeRowsOnly)
{
    std::u16string text;
    for (int i = 0; i < 73; ++i) {
        text += std::u16string(u"0.") + static_cast<char16_t>(u'0' + i % 10) + u" ";
    }
    Xml_element element;
    const String_desc samples = literal_w(text.c_str());
    element.set_text(&samples);
    add_attribute(element, u"N", u"36");
    add_attribute(element, u"First", u"380");
    add_attribute(element, u"Step", u"10");
    Spectral_table table;
    table.read_xml(&element);
    EXPECT_EQ(table.samples(), 36);
    EXPECT_EQ(table.first(), 380.0F);
    EXPECT_EQ(table.step(), 10.0F);
    EXPECT_EQ(table.rows(), 2);
    EXPECT_EQ(table.capacity(), 2);
    EXPECT_FLOAT_EQ(table.value(1, 35), 0.1F);  // number 72; the 73rd is ignored

    // A missing, malformed or non-positive attribute leaves the table as it was.
    struct Case {
        const char16_t* n;
        const char16_t* first;
        const char16_t* step;
    };
    const Case cases[] = {
        {nullptr, u"380", u"10"}, {u"0", u"380", u"10"},  {u"3.5", u"380", u"10"}, {u"2", u"-380", u"10"},
        {u"2", u"380", u"0"},     {u"2", u"380", u"ten"}, {u"2", u"inf", u"10"},   {u"2", u"380", u"nan"},
    };
    for (const Case& c : cases) {
        Xml_element bad;
        const String_desc numbers = literal_w(u"1 2 3 4");
        bad.set_text(&numbers);
        if (c.n != nullptr) {
            add_attribute(bad, u"N", c.n);
        }
        add_attribute(bad, u"First", c.first);
        add_attribute(bad, u"Step", c.step);
        Spectral_table kept = table;
        kept.read_xml(&bad);
        EXPECT_EQ(kept.samples(), 36);
        EXPECT_EQ(kept.rows(), 2);
    }

    // Fewer numbers than one row: the sampling with no rows.
    Xml_element short_text;
    const String_desc few = literal_w(u"1 2");
    short_text.set_text(&few);
    add_attribute(short_text, u"N", u"3");
    add_attribute(short_text, u"First", u"400");
    add_attribute(short_text, u"Step", u"20");
    table.read_xml(&short_text);
    EXPECT_EQ(table.samples(), 3);
    EXPECT_EQ(table.rows(), 0);
}

TEST(Spectral_table, XmlValuesNoFloatHoldsAreRefused)
{
    // A sample, First or Step beyond the float range or read as infinity or NaN leaves the table as it
    // was and says so; a sample that no sampling reads is not looked at.
    struct Case {
        const char16_t* n;
        const char16_t* first;
        const char16_t* step;
        const char16_t* samples;
        bool refused;
    };
    const Case cases[] = {
        {u"2", u"380", u"10", u"0.5 1e999", true},   {u"2", u"380", u"10", u"-1e39 0.5", true},
        {u"2", u"380", u"10", u"0.5 0.5 nan", true}, {u"2", u"380", u"10", u"0.5 Infinity", true},
        {u"2", u"1e39", u"10", u"0.5 0.5", true},    {u"2", u"380", u"-inf", u"0.5 0.5", true},
        {u"0", u"380", u"10", u"0.5 1e999", false},  {u"2", u"380", u"0", u"inf", false},
        {u"2", u"380", u"10", u"0.5 1e-999", false},
    };
    for (const Case& c : cases) {
        Xml_element element;
        const String_desc samples = literal_w(c.samples);
        element.set_text(&samples);
        add_attribute(element, u"N", c.n);
        add_attribute(element, u"First", c.first);
        add_attribute(element, u"Step", c.step);
        Spectral_table table = make_table(400.0F, 20.0F, {{0.25F, 0.75F, 1.0F}});
        bool refused = false;
        table.read_xml(&element, &refused);
        EXPECT_EQ(refused, c.refused) << "case " << (&c - cases);
        if (c.refused || c.n[0] == u'0' || c.step[0] == u'0') {
            EXPECT_EQ(table.samples(), 3);
            EXPECT_FLOAT_EQ(table.value(0, 1), 0.75F);
        } else {
            ASSERT_EQ(table.samples(), 2);
            EXPECT_EQ(table.value(0, 1), 0.0F);
        }
    }
}

TEST(Spectral_table, XmlWriteReadsBack)
{
    const Spectral_table table = make_table(380.5F, 2.5F, {{0.125F, 1e-7F, 42.0F}, {-3.0F, 0.0F, 1234567.0F}});
    Xml_element element;
    ASSERT_EQ(table.write_xml(&element), 1);
    ASSERT_EQ(element.attribute_count(), 3);
    const std::u16string names[] = {u"N", u"First", u"Step"};
    const std::u16string values[] = {u"3", u"380.5", u"2.5"};
    for (std::int32_t i = 0; i < 3; ++i) {
        String_desc name(dsc_type_w);
        String_desc value(dsc_type_w);
        ASSERT_EQ(element.get_attribute_at(i, &name, &value), 1);
        EXPECT_EQ(std::u16string(name.text_w(), dsc_length_w(&name)), names[i]);
        EXPECT_EQ(std::u16string(value.text_w(), dsc_length_w(&value)), values[i]);
    }
    Spectral_table back;
    back.read_xml(&element);
    ASSERT_EQ(back.rows(), 2);
    EXPECT_EQ(back.first(), 380.5F);
    EXPECT_EQ(back.step(), 2.5F);
    // The text keeps seven significant digits.
    for (std::int32_t r = 0; r < 2; ++r) {
        for (std::int32_t j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(back.value(r, j), table.value(r, j)) << r << "," << j;
        }
    }
}

}  // namespace
