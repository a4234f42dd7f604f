// Reading the XML chart description of a strip reader: the colour space of the root, the filling
// order of a page's empty positions, the transposition of short strips, labels, the layout record,
// the refusal of channel counts and page sizes the chart cannot hold, and what a refused read leaves.
#include <gtest/gtest.h>

#include <string>

#include "color/measurement/meas_file.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;

std::string page(int columns, int rows, const std::string& extra, const std::string& patches)
{
    return "<targetPage Columns=\"" + std::to_string(columns) + "\" Rows=\"" + std::to_string(rows) + "\" " + extra +
           ">" + patches + "</targetPage>";
}

std::string patches(int n, int first_id = 1)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        const int v = (first_id + i) * 10;
        out += "<patchSpec Patch_ID=\"" + std::to_string(first_id + i) + "\" deviceValues=\"" + std::to_string(v) +
               " 1 2 3 4 5\"/>";
    }
    return out;
}

std::string chart(const std::string& root_attributes, const std::string& pages)
{
    return "<?xml version=\"1.0\"?>\n<chart " + root_attributes +
           "><patchSpec patchWidth=\"7\" patchHeight=\"5\" headerLength=\"30\"><TargetConfiguration "
           "DeviceClass=\"ISIS\"><DesignSettings LeftMargin=\"14\"><AlignmentBar Thickness=\"9\" Spacing=\"4\"/>"
           "</DesignSettings></TargetConfiguration></patchSpec><pages>" +
           pages + "</pages></chart>\n";
}

struct IsisXml : ::testing::Test {
    Temp_folder folder;
    Meas_file file;

    Cond_value read(const std::string& xml)
    {
        folder.write("chart.xml", xml);
        dsc_assign_cstr_w(&file.chart_file_name, text_test::wide_path(folder.path() + "/chart.xml").c_str());
        return file.read_isis_xml();
    }
    float first_value(int slot) const { return file.chart->patch_at(slot)->values[0]; }
};

TEST_F(IsisXml, ShortPagesDropOnlyTheirEmptyPositions)
{
    // 3 columns x 2 rows, 4 used. Filled by rows, slots 0, 1, 2 and 4 (stored by columns) take the
    // patches and 3 and 5 stay empty; filled by columns, 4 and 5 (column 3) stay empty. Turned into
    // rows the empty positions are removed wherever they went and all four patches stay.
    struct Case {
        const char* priority;
        int ids[4];
    };
    const Case cases[] = {
        {"Priority=\"row\"", {1, 3, 4, 2}}, {"Priority=\"Column\"", {1, 3, 2, 4}}, {"", {1, 3, 2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        const std::string attributes = std::string("totalPatches=\"4\" ") + c.priority;
        ASSERT_EQ(read(chart("colorSpace=\"CMYK\"", page(3, 2, attributes, patches(4)))), 1);
        ASSERT_EQ(file.chart->patch_count(), 4);
        ASSERT_EQ(file.values->count(), 4);
        EXPECT_EQ(file.chart->row_length, 3);
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(file.chart->patch_at(slot)->id, c.ids[slot]) << slot;
            EXPECT_EQ(first_value(slot), static_cast<float>(c.ids[slot] * 10)) << slot;
        }
    }
}

TEST_F(IsisXml, PageSlotsBeforeTransposition)
{
    // Rows 4 and columns 3: no transposition, so the stored order shows the filling order directly.
    struct Case {
        const char* priority;
        int empty_a;
        int empty_b;
    };
    // 3 columns x 4 rows, 10 used: row order empties row 4 of columns 3 and 2 (slots 11 and 7).
    const Case cases[] = {{"Row", 11, 7}, {"other", 11, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        ASSERT_EQ(
            read(chart("colorSpace=\"cmyk\"",
                       page(3, 4, std::string("totalPatches=\"10\" Priority=\"") + c.priority + "\"", patches(10)))),
            1);
        ASSERT_EQ(file.chart->patch_count(), 12);
        EXPECT_EQ(first_value(c.empty_a), 0.0F);
        EXPECT_EQ(first_value(c.empty_b), 0.0F);
        int filled = 0;
        for (int slot = 0; slot < 12; ++slot) {
            filled += first_value(slot) != 0.0F ? 1 : 0;
        }
        EXPECT_EQ(filled, 10);
        EXPECT_EQ(file.chart->patch_at(0)->id, 1);
        EXPECT_EQ(file.values->count(), 12);
    }
}

TEST_F(IsisXml, ShortStripsTurnIntoRowsWithLabelsAndLayout)
{
    ASSERT_EQ(read(chart("colorSpace=\"cmyk\"", page(10, 2, "", patches(20)) + page(4, 4, "", patches(20, 21)))), 1);
    EXPECT_EQ(file.chart->strip_count, 2);
    EXPECT_EQ(file.chart->row_length, 10);  // later pages use the first page's columns and rows
    EXPECT_EQ(file.chart->patch_count(), 40);
    EXPECT_EQ(file.values->count(), 40);
    // Page 2 column 1 row 2 is slot 2 x 10 + 0 + 1 = 21, labelled with row letter 11.
    EXPECT_EQ(str_n(file.chart->patch_at(21)->name), "K2");
    EXPECT_EQ(str_n(file.values->record_at(21)->name), "K2");
    EXPECT_EQ(file.chart->isis_info.NumberOfRows, 2U);
    EXPECT_EQ(file.chart->isis_info.NumberOfColumns, 10U);
    EXPECT_FLOAT_EQ(file.chart->isis_info.PatchSizeX, 7.0F);
    EXPECT_FLOAT_EQ(file.chart->isis_info.BarSizeY, 9.0F);
}

TEST_F(IsisXml, ColorSpaceAndChannels)
{
    struct Case {
        const char* root;
        std::uint32_t type;
        int channels;
        Cond_value status;
    };
    const Case cases[] = {{"colorSpace=\"CMYK\"", meas_color_cmyk, 4, 1},
                          {"colorSpace=\"Rgb\"", meas_color_rgb, 3, 1},
                          {"colorSpace=\"6color\"", meas_color_ncolor, 6, 1},
                          {"channelCount=\"5\"", meas_color_ncolor, 5, 1},
                          {"channelCount=\"33\"", meas_color_ncolor, 0, zazo_err_meas_file_format},
                          {"channelCount=\"0\"", meas_color_ncolor, 0, zazo_err_meas_file_format}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        Meas_file fresh;
        folder.write("cs.xml", chart(c.root, page(2, 4, "", patches(8))));
        dsc_assign_cstr_w(&fresh.chart_file_name, text_test::wide_path(folder.path() + "/cs.xml").c_str());
        ASSERT_EQ(fresh.read_isis_xml(), c.status);
        if (c.status == 1) {
            EXPECT_EQ(fresh.chart->color_type, c.type);
            EXPECT_EQ(fresh.chart->channels, c.channels);
            EXPECT_FLOAT_EQ(fresh.chart->patch_at(7)->values[static_cast<std::size_t>(c.channels - 1)],
                            static_cast<float>(c.channels - 1));
        }
    }
}

TEST_F(IsisXml, HostilePagesAreBounded)
{
    EXPECT_EQ(read(chart("", page(0, 4, "", patches(1)))), zazo_err_meas_file_format);
    EXPECT_EQ(read(chart("", page(65536, 65536, "", patches(1)))), zazo_err_meas_file_format);
    // A negative totalPatches leaves every position empty; patch elements find no slot.
    ASSERT_EQ(read(chart("", page(2, 4, "totalPatches=\"-50\"", patches(3)))), 1);
    EXPECT_EQ(file.chart->patch_count(), 8);
    EXPECT_EQ(first_value(0), 0.0F);
    // More patch elements than positions: the extra ones are ignored.
    ASSERT_EQ(read(chart("", page(2, 4, "", patches(12)))), 1);
    EXPECT_EQ(file.chart->patch_count(), 8);
    EXPECT_FLOAT_EQ(first_value(7), 80.0F);
    EXPECT_NE(read("<chart><pages>"), 1);
}

TEST_F(IsisXml, ValuesNoFloatHoldsAreRefused)
{
    // A device value or length beyond the float range or read as infinity or NaN refuses the chart;
    // the same chart with a value a float holds reads it.
    const std::string layout = "<patchSpec patchWidth=\"7\" patchHeight=\"5\" headerLength=\"30\">";
    for (const std::string value : {"1e999", "-1e39", "inf", "nan", "12.5"}) {
        const bool refused = value != "12.5";
        const std::string device_values =
            page(2, 4, "", "<patchSpec Patch_ID=\"1\" deviceValues=\"10 " + value + " 2 3 4 5\"/>" + patches(7, 2));
        EXPECT_EQ(read(chart("", device_values)) == 1, !refused) << value;
        if (!refused) {
            EXPECT_FLOAT_EQ(file.chart->patch_at(0)->values[1], 12.5F);
        }
        std::string length = chart("", page(2, 4, "", patches(8)));
        length.replace(length.find(layout), layout.size(),
                       "<patchSpec patchWidth=\"" + value + "\" patchHeight=\"5\" headerLength=\"30\">");
        EXPECT_EQ(read(length) == 1, !refused) << value;
    }
}

// What a read can change in the record: its chart and value table, storage included.
std::string chart_and_table(const Meas_file& f)
{
    std::string out;
    if (f.chart == nullptr) {
        out += "no chart\n";
    } else {
        const Meas_chart& c = *f.chart;
        out += "chart type " + std::to_string(c.color_type) + " channels " + std::to_string(c.channels) + " rows " +
               std::to_string(c.row_length) + ' ' + std::to_string(c.row_count) + ' ' + std::to_string(c.strip_count) +
               " room " + std::to_string(c.capacity()) + " layout " + std::to_string(c.isis_info.NumberOfRows) + '\n';
        for (int i = 0; i < c.patch_count(); ++i) {
            const Meas_patch& p = *c.patch_at(i);
            out += str_n(p.name) + ' ' + std::to_string(p.id);
            for (int k = 0; k < 6; ++k) {
                out += ' ' + std::to_string(p.values[static_cast<std::size_t>(k)]);
            }
            out += '\n';
        }
    }
    if (f.values == nullptr) {
        out += "no table\n";
    } else {
        out += "table " + std::to_string(f.values->count()) + " room " + std::to_string(f.values->capacity()) +
               " row " + std::to_string(f.values->row_length) + '\n';
        for (int i = 0; i < f.values->count(); ++i) {
            out += str_n(f.values->record_at(i)->name) + '\n';
        }
    }
    return out;
}

TEST_F(IsisXml, FailedReadLeavesTheRecordAsItWas)
{
    // Each refusal comes after the read has begun on the record: the file named but missing, a text that
    // is not XML, a channel count the chart cannot hold, a page too large, a value no float holds on the
    // second page. Neither a record that holds a chart nor a new one changes.
    const std::string refused[] = {
        "",
        "<chart><pages>",
        chart("channelCount=\"40\"", page(2, 4, "", patches(8))),
        chart("colorSpace=\"cmyk\"", page(65536, 65536, "", patches(1))),
        chart("colorSpace=\"rgb\"",
              page(5, 5, "", patches(25)) + page(5, 5, "", patches(3) + "<patchSpec deviceValues=\"1 1e999 1\"/>")),
    };
    ASSERT_EQ(read(chart("colorSpace=\"cmyk\"", page(10, 2, "", patches(20)))), 1);
    const std::string before = chart_and_table(file);
    for (const std::string& xml : refused) {
        if (xml.empty()) {
            dsc_assign_cstr_w(&file.chart_file_name, text_test::wide_path(folder.path() + "/missing.xml").c_str());
            EXPECT_NE(file.read_isis_xml(), 1);
        } else {
            EXPECT_NE(read(xml), 1) << xml;
        }
        EXPECT_EQ(chart_and_table(file), before) << xml;
        Meas_file fresh;
        folder.write("fresh.xml", xml);
        dsc_assign_cstr_w(&fresh.chart_file_name, text_test::wide_path(folder.path() + "/fresh.xml").c_str());
        EXPECT_NE(fresh.read_isis_xml(), 1);
        EXPECT_EQ(chart_and_table(fresh), "no chart\nno table\n") << xml;
    }
}

TEST(MeasTransposeChart, RunsInOrderOrReversedAndBoundedByPatches)
{
    for (const bool by_columns : {true, false}) {
        Meas_file file;
        ASSERT_EQ(file.reserve(6), 1);
        for (int i = 0; i < 6; ++i) {
            const float v = static_cast<float>(i);
            const float values[4] = {v, 0, 0, 0};
            ASSERT_EQ(file.add_patch(values, nullptr, nullptr, 0, nullptr, i, nullptr), 1);
        }
        file.chart->row_length = 3;
        file.chart->row_count = 5;  // more runs than the 6 patches hold: 2 are used
        ASSERT_EQ(meas_transpose_chart(&file, by_columns), 1);
        EXPECT_EQ(file.chart->row_length, 2);
        EXPECT_EQ(file.chart->row_count, 3);
        // Slot r + s x 2 takes place s of run r (by columns) or of run 1 - r.
        const float expected[2][6] = {{3, 0, 4, 1, 5, 2}, {0, 3, 1, 4, 2, 5}};
        for (int slot = 0; slot < 6; ++slot) {
            EXPECT_EQ(file.chart->patch_at(slot)->values[0], expected[by_columns ? 1 : 0][slot]) << slot;
        }
    }
}

}  // namespace
