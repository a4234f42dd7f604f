// CNClrInkLimit: default rows and exceptions, assignment, the "nClrInkLimit" XML element and its
// one-line text, and the report text.
#include "color/calib/nclr_ink_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "color/calib/tests/calib_test_files.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_message_texts.h"

namespace {

using calib_test::Parsed_xml;
using text_test::str_n;
using text_test::view_n;

// Copies the row into a vector so that EXPECT_EQ compares the values and prints them on failure;
// comparing the raw pointers would only compare addresses.
std::vector<float> row_of(const CNClrInkLimit& limit, std::uint32_t c)
{
    const float* row = limit.GetCombination(c);
    return {row, row + limit.GetChannelCount()};
}

CNClrInkLimit filled(std::initializer_list<float> simple)
{
    CNClrInkLimit limit;
    const std::vector<float> values(simple);
    EXPECT_EQ(limit.FillFromSimple(static_cast<int>(values.size()), values.data()), 1U);
    return limit;
}

// A default row looks up the simple value by the number of set bits and gives it to each ink
// present, with 0 for the rest. Row 0b101 has two inks, so inks 0 and 2 get `simple[1]` = 0.9.
// Three inks make 2 to the power of 3 = 8 rows.
TEST(NClrInkLimit, RowsDefaultToTheSimpleValueOfTheirInkCount)
{
    const CNClrInkLimit limit = filled({1.0F, 0.9F, 0.8F});
    EXPECT_EQ(limit.CombinationCount(), 8U);
    EXPECT_EQ(row_of(limit, 0), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(row_of(limit, 0b010), (std::vector<float>{0, 1.0F, 0}));
    EXPECT_EQ(row_of(limit, 0b101), (std::vector<float>{0.9F, 0, 0.9F}));
    EXPECT_EQ(row_of(limit, 0b111), (std::vector<float>{0.8F, 0.8F, 0.8F}));
    EXPECT_EQ(row_of(limit, 99), row_of(limit, 0)) << "a row outside the table reads as row 0";

    // A null pointer in place of the values means a limit of 1 for each ink count.
    CNClrInkLimit unit;
    ASSERT_EQ(unit.FillFromSimple(2, nullptr), 1U);
    EXPECT_EQ(row_of(unit, 3), (std::vector<float>{1, 1}));
    EXPECT_EQ(unit.GetMethod(), 1) << "a new record uses the simplex method";
}

// Setting a row marks it as an exception, which shields it from later changes to the simple values
// until it is reset.
TEST(NClrInkLimit, SetSimpleRecomputesDefaultRowsAndKeepsExceptions)
{
    CNClrInkLimit limit = filled({1.0F, 0.9F, 0.8F});
    const float custom[3] = {0.7F, 0.6F, 0.0F};
    limit.SetCombination(0b011, custom);
    limit.SetCombination(1000, custom);  // outside the table: nothing
    EXPECT_TRUE(limit.IsException(0b011));
    EXPECT_FALSE(limit.IsException(0b101));

    const float simple[3] = {0.95F, 0.85F, 0.75F};
    EXPECT_EQ(limit.SetSimple(simple), 1U);
    EXPECT_EQ(row_of(limit, 0b011), (std::vector<float>{0.7F, 0.6F, 0.0F}));
    // This row was still a default, so it follows the new value for two inks, from 0.9 to 0.85.
    EXPECT_EQ(row_of(limit, 0b101), (std::vector<float>{0.85F, 0, 0.85F}));
    EXPECT_EQ(row_of(limit, 0b100), (std::vector<float>{0, 0, 0.95F}));

    // The reset row takes the simple value in force now, 0.85, and not the 0.9 that applied when
    // it was overridden.
    limit.ResetCombination(0b011);
    EXPECT_EQ(row_of(limit, 0b011), (std::vector<float>{0.85F, 0.85F, 0}));
}

TEST(NClrInkLimit, AssignCopiesValuesAndAlwaysTheMethod)
{
    CNClrInkLimit source = filled({1.0F, 0.8F});
    const float custom[2] = {0.5F, 0.25F};
    source.SetCombination(3, custom);
    // Only the low two bits are kept: 6 is 0b110, which leaves 0b10 = 2.
    source.SetMethod(6);  // stored & 3
    EXPECT_EQ(source.GetMethod(), 2);

    // Starts with more channels than the source, so the assignment has to resize the table from
    // eight rows of three to four rows of two.
    CNClrInkLimit copy = filled({1.0F, 1.0F, 1.0F});
    ASSERT_EQ(copy.Assign(source), 1U);
    EXPECT_EQ(copy.GetChannelCount(), 2);
    EXPECT_EQ(copy.GetSimple()[1], 0.8F);
    EXPECT_EQ(row_of(copy, 3), (std::vector<float>{0.5F, 0.25F}));
    EXPECT_EQ(copy.GetMethod(), 2);

    // Assigning a record to itself must not free or clear the values before they are copied.
    ASSERT_EQ(copy.Assign(copy), 1U);
    EXPECT_EQ(row_of(copy, 3), (std::vector<float>{0.5F, 0.25F}));

    // An empty source clears the channels too, and its method still comes across: the 2 held so
    // far is replaced by the default 1.
    const CNClrInkLimit empty;
    ASSERT_EQ(copy.Assign(empty), 1U);
    EXPECT_EQ(copy.GetChannelCount(), 0);
    EXPECT_EQ(copy.GetMethod(), 1);
}

// The `complex` text holds the full table, row after row, not just the exceptions. With two inks
// that is 0 0, 1 0, 0 1 and the custom 0.75 0.5. The values are compared with exact equality after
// reading, so the written digits must give back the same floats.
TEST(NClrInkLimit, XmlTextRoundTripsOnOneLine)
{
    CNClrInkLimit limit = filled({1.0F, 0.8F});
    const float custom[2] = {0.75F, 0.5F};
    limit.SetCombination(3, custom);
    limit.SetMethod(3);
    String_desc text;
    ASSERT_EQ(limit.WriteXmlText(&text, 1), 1U);
    EXPECT_EQ(str_n(text),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nClrInkLimit><nClrInkLimit channels=\"2\" "
              "method=\"3\"><simple>1 8e-1 </simple><complex>0 0 1 0 0 1 7.5e-1 5e-1 </complex>"
              "</nClrInkLimit></nClrInkLimit>");

    CNClrInkLimit read;
    ASSERT_EQ(read.ReadXmlText(&text), 1U);
    EXPECT_EQ(read.GetChannelCount(), 2);
    EXPECT_EQ(read.GetMethod(), 3);
    EXPECT_EQ(row_of(read, 3), (std::vector<float>{0.75F, 0.5F}));
    EXPECT_EQ(read.GetSimple()[1], 0.8F);

    // With 0 as the second argument the text is laid out with line breaks and tabs, and the reader
    // must skip this white space.
    String_desc lines;
    ASSERT_EQ(limit.WriteXmlText(&lines, 0), 1U);
    EXPECT_NE(str_n(lines).find("\r\n\t"), std::string::npos) << str_n(lines);
    ASSERT_EQ(read.ReadXmlText(&lines), 1U);
    EXPECT_EQ(row_of(read, 3), (std::vector<float>{0.75F, 0.5F}));
}

TEST(NClrInkLimit, AnEmptyLimitReadsBackEmpty)
{
    CNClrInkLimit empty;
    // Differs from the default of 1, so reading 0 back proves that the method attribute is used
    // even when there are no channels.
    empty.SetMethod(0);
    String_desc text;
    ASSERT_EQ(empty.WriteXmlText(&text, 1), 1U);
    EXPECT_NE(str_n(text).find("<nClrInkLimit channels=\"0\" method=\"0\">"), std::string::npos) << str_n(text);
    // Holds values beforehand, so the checks show that reading an empty element removes the old
    // table.
    CNClrInkLimit read = filled({1.0F, 0.8F});
    ASSERT_EQ(read.ReadXmlText(&text), 1U);
    EXPECT_EQ(read.GetChannelCount(), 0);
    EXPECT_EQ(read.GetCombinationTable(), nullptr);
    EXPECT_EQ(read.GetMethod(), 0);
}

// The reader needs exactly n simple values and n x 2^n complex values, so 2 + 8 for two channels;
// one too few or too many is refused. The channel count must be a number from the accepted range.
TEST(NClrInkLimit, ReadXmlRefusesWhatItCannotSize)
{
    // Well-formed content for two channels, reused with bad attributes so that in those cases the
    // channel count alone causes the refusal.
    const std::string two_rows = "<simple>1 0.8</simple><complex>0 0 1 0 0 1 0.8 0.8</complex>";
    struct Case {
        const char* what;
        std::string xml;
        Cond_value status;
        // Looked at only when the status is 1; the refused cases carry -1 as a filler.
        std::int32_t method;
    };
    // A missing method attribute reads as 0, the legacy method, and not as the 1 of a new record.
    // The element is found both as the root itself and as a child of it.
    const Case cases[] = {
        {"the element itself, method missing", "<nClrInkLimit channels=\"2\">" + two_rows + "</nClrInkLimit>", 1, 0},
        {"as a child", "<root><nClrInkLimit channels=\"2\" method=\"1\">" + two_rows + "</nClrInkLimit></root>", 1, 1},
        {"no simple", "<nClrInkLimit channels=\"2\"><complex>0 0 1 0 0 1 1 1</complex></nClrInkLimit>", rms_rer, -1},
        {"no complex", "<nClrInkLimit channels=\"2\"><simple>1 1</simple></nClrInkLimit>", rms_rer, -1},
        {"complex one short",
         "<nClrInkLimit channels=\"2\"><simple>1 1</simple><complex>0 0 1 0 0 1 1</complex></nClrInkLimit>", rms_rer,
         -1},
        {"complex one over",
         "<nClrInkLimit channels=\"2\"><simple>1 1</simple><complex>0 0 1 0 0 1 1 1 1</complex></nClrInkLimit>",
         rms_rer, -1},
        {"simple one over",
         "<nClrInkLimit channels=\"2\"><simple>1 1 1</simple><complex>0 0 1 0 0 1 1 1</complex>"
         "</nClrInkLimit>",
         rms_rer, -1},
        {"a value that is no number",
         "<nClrInkLimit channels=\"2\"><simple>1 nan</simple>"
         "<complex>0 0 1 0 0 1 1 1</complex></nClrInkLimit>",
         rms_rer, -1},
        {"channels missing", "<nClrInkLimit>" + two_rows + "</nClrInkLimit>", rms_rer, -1},
        {"channels not a number", "<nClrInkLimit channels=\"two\">" + two_rows + "</nClrInkLimit>", rms_rer, -1},
        {"channels 0 with a value", "<nClrInkLimit channels=\"0\"><simple/><complex>0</complex></nClrInkLimit>",
         rms_rer, -1},
        {"channels negative", "<nClrInkLimit channels=\"-3\">" + two_rows + "</nClrInkLimit>", rms_rer, -1},
        {"channels 17", "<nClrInkLimit channels=\"17\">" + two_rows + "</nClrInkLimit>", rms_rer, -1},
        {"channels huge", "<nClrInkLimit channels=\"2000000000\">" + two_rows + "</nClrInkLimit>", rms_rer, -1},
    };
    for (const Case& c : cases) {
        const Parsed_xml xml(c.xml);
        CNClrInkLimit limit = filled({1.0F});
        EXPECT_EQ(limit.ReadXml(xml.root()), c.status) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(limit.GetMethod(), c.method) << c.what;
            // Row 3 is the last row of the table, so its values show that the whole `complex` list
            // was read in order.
            EXPECT_EQ(row_of(limit, 3), (std::vector<float>{0.8F, 0.8F})) << c.what;
        }
    }
    CNClrInkLimit limit;
    EXPECT_EQ(limit.ReadXml(nullptr), rms_rer);
    // The tag is never closed, so this fails in the XML parser, before any attribute is looked at.
    // The limit stays empty.
    const String_desc broken = view_n("<nClrInkLimit channels=\"2\"");
    EXPECT_EQ(limit.ReadXmlText(&broken), rms_rer);
    EXPECT_EQ(limit.GetChannelCount(), 0);
    // Writing to a null element reports plain 0, unlike the reads above, which report `rms_rer`.
    EXPECT_EQ(limit.WriteXml(nullptr), 0U);
}

// The fixture replaces the message texts for the length of each test, so the expected strings do
// not depend on an installed message file.
class NClrInkLimitReport : public ::testing::Test {
protected:
    static std::string describe(const CNClrInkLimit& limit)
    {
        String_desc out;
        limit.Describe(&out);
        return str_n(out);
    }

    // The report words as a message file gives them.
    const Scoped_message_texts words_{
        {prlm_exceptions, u"exceptions"}, {prlm_legacy, u"legacy"}, {prlm_no_sse, u"no SSE2"}};
};

// The leading numbers are total coverage in percent, ink count times simple value: 1 x 100, 2 x 90
// = 180, 3 x 80 = 240, 4 x 70 = 280. The default method 1 adds no word at the end.
TEST_F(NClrInkLimitReport, DescribesCoverageExceptionsAndMethod)
{
    CNClrInkLimit limit = filled({1.0F, 0.9F, 0.8F, 0.7F});
    EXPECT_EQ(describe(limit), "100, 180, 240, 280");

    // Exceptions are listed by rising combination number, with bits 0 to 3 shown as C, M, Y and K.
    // Inks outside the combination are left out, so 0b0011 reads C95M90.
    const float cm[4] = {0.95F, 0.9F, 0.0F, 0.0F};
    limit.SetCombination(0b0011, cm);
    const float cmyk[4] = {0.6F, 0.6F, 0.6F, 0.5F};
    limit.SetCombination(0b1111, cmyk);
    limit.SetMethod(0);
    EXPECT_EQ(describe(limit), "100, 180, 240, 280; exceptions: C95M90, C60M60Y60K50; legacy");
    limit.SetMethod(3);
    EXPECT_EQ(describe(limit), "100, 180, 240, 280; exceptions: C95M90, C60M60Y60K50; no SSE2");

    // Channels past the sixth are named by number.
    CNClrInkLimit seven;
    ASSERT_EQ(seven.FillFromSimple(7, nullptr), 1U);
    float row[7] = {};
    row[6] = 0.5F;
    // The number in brackets counts from 0, so the seventh ink, bit 6, appears as [6].
    seven.SetCombination(0b1000000, row);
    EXPECT_EQ(describe(seven), "100, 200, 300, 400, 500, 600, 700; exceptions: [6]50");
}

}  // namespace
