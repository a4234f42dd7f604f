// Patch labels and their reverse, the layout checks of a chart, the device-value text and the lengths
// of an iSis layout.
#include "color/measurement/chart_labels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "color/measurement/meas_chart.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::N;
using text_test::str_n;

// Checks patch labels in both directions, the test for a valid chart layout, the text of device
// values, and the lengths that follow from an iSis layout. The helpers label and value_text let
// the code under test fill a String_desc and hand it back as a std::string, and chart_of builds a
// chart from row and position pairs. Rows and positions count from 1 when a label is written, but
// the row index read back from a label counts from 0, so "C5" gives index 2 and position 5.
std::string label(std::int32_t position, std::int32_t row)
{
    String_desc out;
    chart_patch_label(position, row, &out);
    return str_n(out);
}

TEST(Chart_labels, RowsUseTwentyFourLettersAGroupAtATime)
{
    struct Case {
        std::int32_t position;
        std::int32_t row;
        const char* text;
    };
    // Row 30 is the sixth row of the second group of 24: 29 / 24 = 1 gives the leading 2 and 29 %
    // 24 = 5 gives F. The first group has no leading number, and row 0 lands on '@', the character
    // before 'A'.
    const Case cases[] = {
        {1, 1, "A1"},   {12, 2, "B12"}, {5, 24, "X5"},  {1, 25, "2A1"},
        {3, 30, "2F3"}, {7, 48, "2X7"}, {1, 49, "3A1"}, {4, 0, "@4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label(c.position, c.row), c.text) << c.row << "/" << c.position;
    }
}

TEST(Chart_labels, LabelsReadBackAsRowIndexAndPosition)
{
    struct Case {
        const char* text;
        std::int32_t row_index;
        std::int32_t position;
    };
    // A small letter alone follows Z, so "a1" is row 26. After a leading 2 the index starts at 112
    // and case no longer counts: F adds 5 to give 117, b adds 1 to give 113. Position 0 tells that
    // no number followed the letter; row index 0 alone could also be row A.
    const Case cases[] = {
        {"C5", 2, 5},    {"B12", 1, 12},  {"a1", 26, 1}, {"Y3", 24, 3}, {"2A", 112, 0},
        {"2F3", 117, 3}, {"2b7", 113, 7}, {"123", 0, 0}, {"A", 0, 0},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart_label_row_index(&N(c.text)), c.row_index) << c.text;
        EXPECT_EQ(chart_label_position(&N(c.text)), c.position) << c.text;
    }
    // Numbers too long for 32 bits saturate instead of overflowing.
    EXPECT_EQ(chart_label_position(&N("A99999999999999")), INT32_MAX);
    EXPECT_EQ(chart_label_row_index(&N("99999999999999A")), INT32_MAX);

    EXPECT_EQ(chart_label_char_index('A'), 0);
    EXPECT_EQ(chart_label_char_index('z'), 51);
    // A character that is no letter gives 0, the same as 'A', so the result cannot be used to tell
    // letters apart from other characters.
    EXPECT_EQ(chart_label_char_index('1'), 0);
}

TEST(Chart_labels, TheLabelBufferIsOwnedByEachThread)
{
    const char* mine = chart_char_text('Q');
    std::string other;
    // The other thread copies its text into a std::string before it ends, and the join makes that
    // copy visible here. With one shared buffer, mine would now read "R".
    std::thread([&other] { other = chart_char_text('R'); }).join();
    EXPECT_STREQ(mine, "Q");
    EXPECT_EQ(other, "R");
    EXPECT_EQ(lab_equal({50, 1, 2}, {50, 1, 2}), 1);
    EXPECT_EQ(lab_equal({50, 1, 2}, {50, 1, 2.001F}), 0);
}

// The pairs are row first, then position. Patches are reserved and counted before patch_at reaches
// them, and an empty list must also reserve successfully. The check is an EXPECT because an ASSERT
// can't be used in a function that returns a value.
std::unique_ptr<Meas_chart> chart_of(std::int32_t row_length,
                                     const std::vector<std::pair<std::int16_t, std::int16_t>>& places)
{
    auto made = std::make_unique<Meas_chart>();
    Meas_chart& chart = *made;
    EXPECT_EQ(chart.reserve_patches(static_cast<std::int32_t>(places.size())), 1);
    chart.set_patch_count(static_cast<std::int32_t>(places.size()));
    chart.row_length = row_length;
    for (std::size_t i = 0; i < places.size(); ++i) {
        chart.patch_at(static_cast<std::int32_t>(i))->row = places[i].first;
        chart.patch_at(static_cast<std::int32_t>(i))->position = places[i].second;
    }
    return made;
}

TEST(Chart_geometry, ALayoutHoldsEachPatchWithinTheRowsItsCountNeeds)
{
    // 10 patches in rows of 4 need 3 rows.
    std::vector<std::pair<std::int16_t, std::int16_t>> places;
    for (std::int16_t i = 0; i < 10; ++i) {
        places.emplace_back(static_cast<std::int16_t>(i / 4 + 1), static_cast<std::int16_t>(i % 4 + 1));
    }
    EXPECT_TRUE(chart_of(4, places)->layout_is_valid());
    auto outside = places;
    // Row 4 lies beyond the three rows that ten patches need, although the patch count itself is
    // unchanged.
    outside[9] = {4, 1};
    EXPECT_FALSE(chart_of(4, outside)->layout_is_valid());
    outside = places;
    outside[0] = {1, 5};
    EXPECT_FALSE(chart_of(4, outside)->layout_is_valid());

    // Row length 0: one patch per row.
    EXPECT_TRUE(chart_of(0, {{1, 1}, {2, 1}, {3, 1}})->layout_is_valid());
    EXPECT_FALSE(chart_of(0, {{1, 1}, {1, 2}})->layout_is_valid());
    EXPECT_FALSE(chart_of(4, {})->layout_is_valid());
}

TEST(Chart_geometry, TheLastStripHoldsWhatTheEarlierStripsLeft)
{
    Meas_chart chart;
    ASSERT_EQ(chart.reserve_patches(46), 1);
    chart.set_patch_count(46);
    chart.row_length = 10;
    chart.row_count = 2;
    chart.strip_count = 3;
    // A strip of 2 rows of 10 holds 20 patches. Two strips take 40 of the 46, and the 6 left over
    // 2 rows make 3 per row.
    EXPECT_EQ(chart.last_strip_row_length(), 3);
    chart.strip_count = 1;
    EXPECT_EQ(chart.last_strip_row_length(), 10);
    chart.strip_count = 3;
    chart.row_count = 1;
    // With one row per strip, 26 patches are left after two strips, but the result does not go
    // beyond the row length of 10.
    EXPECT_EQ(chart.last_strip_row_length(), 10);
}

std::string value_text(const Meas_chart& chart, const std::vector<float>& values)
{
    String_desc out;
    chart.device_value_text(values, &out);
    return str_n(out);
}

TEST(Chart_geometry, DeviceValueTextNamesTheNonZeroChannels)
{
    Meas_chart cmyk;
    // A new chart has the four CMYK channels without any set-up. Each channel shown ends with a
    // blank, while the text for all zeros has none.
    EXPECT_EQ(value_text(cmyk, {100, 0, 50, 0}), "C100 Y50 ");
    EXPECT_EQ(value_text(cmyk, {0, 0, 0, 0}), "K0");
    EXPECT_EQ(value_text(cmyk, {0, 12.5F, 0, 0}), "M12.5 ");

    Meas_chart rgb;
    ASSERT_TRUE(rgb.set_channel_count(3));
    EXPECT_EQ(value_text(rgb, {0, 0, 0}), "RGB0");
    EXPECT_EQ(value_text(rgb, {255, 0, 10}), "R255 B10 ");

    // Named channels write their name's first letter, except the fourth, which is always K.
    Meas_chart ncolor;
    ASSERT_TRUE(ncolor.set_channel_count(7));
    ncolor.set_channel_name(3, "Schwarz");
    ncolor.set_channel_name(4, "Orange");
    ncolor.set_channel_name(6, "Pantone 185");
    // The sixth channel was given no name and still writes G.
    EXPECT_EQ(value_text(ncolor, {0, 0, 0, 100, 40, 30, 20}), "K100 O40 G30 P20 ");

    // An n-colour text shows at most 15 channels.
    Meas_chart wide;
    ASSERT_TRUE(wide.set_channel_count(20));
    std::vector<float> values(20, 0.0F);
    values[14] = 1;
    values[15] = 2;
    EXPECT_EQ(value_text(wide, values), "f1 ");
}

TEST(Chart_geometry, IsisLengthsFollowFromTheLayout)
{
    Isis_info info;
    // With 12 columns of 6 the row is 72 wide, two margins of 15 make 102, and one margin makes
    // 87. The bar distances run from the bar's centre line: 3 + 5 + 4 = 12 to the first line's
    // centre, and 30 + 3 = 33 to the paper edge.
    info.set_from_layout(20, 12, 6.0F, 8.0F, 6.0F, 5.0F, 15.0F, 30.0F);
    EXPECT_FLOAT_EQ(isis_row_width(info), 72.0F);
    EXPECT_FLOAT_EQ(isis_row_width_with_margins(info), 102.0F);
    EXPECT_FLOAT_EQ(isis_markers_distance(info), 87.0F);
    EXPECT_FLOAT_EQ(isis_first_patch_offset(info), 10.5F);
    EXPECT_FLOAT_EQ(isis_bar_to_first_line(info), 12.0F);
    EXPECT_FLOAT_EQ(isis_edge_to_bar(info), 33.0F);
}

}  // namespace
