/*
 * Tests the conversion between seconds since 1970 and ISO 8601 text in 16-bit units. iso8601_text
 * and parse_iso8601 wrap the two directions; tables of cases run through each, and the last test
 * feeds written texts back to the parser. The two ranges differ: the writer covers the years 1 to
 * 9999 and answers other times with an empty text, while the parser starts at 1970 and answers a
 * refused text with 0.
 */
#include "rtl/text/iso8601.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/desc_literals.h"

namespace {

using text_test::str_w;
using text_test::view_w;

std::u16string iso8601_text(Date_time time)
{
    String_desc out(dsc_type_w);
    date_to_iso8601_w(time, &out);
    return str_w(out);
}

// A refusal and the first second of 1970 both give 0, so a 0 alone does not tell them apart.
Date_time parse_iso8601(std::u16string_view text, bool fraction_may_end = false)
{
    const String_desc view = view_w(text);
    return date_parse_iso8601_w(&view, fraction_may_end);
}

TEST(Iso8601, WritesUtcWithExplicitOffset)
{
    struct Case {
        Date_time time;
        std::u16string text;
    };
    const Case cases[] = {
        {0, u"1970-01-01T00:00:00+00:00"},
        {86400, u"1970-01-02T00:00:00+00:00"},
        {1'700'000'000, u"2023-11-14T22:13:20+00:00"},
        {951'782'400, u"2000-02-29T00:00:00+00:00"},  // a leap day of a century divisible by 400
        {-1, u"1969-12-31T23:59:59+00:00"},           // before 1970: our calendar, not the C library's
        {-62'135'596'800, u"0001-01-01T00:00:00+00:00"},
        {32'503'680'000, u"3000-01-01T00:00:00+00:00"},
        {253'402'300'799, u"9999-12-31T23:59:59+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso8601_text(c.time), c.text) << c.time;
    }
}

TEST(Iso8601, TimesWithoutAFourDigitYearGiveAnEmptyText)
{
    String_desc out(dsc_type_w);
    dsc_assign_cstr_w(&out, u"old");
    // One second before year 1, one second after year 9999, and the two ends of the integer range,
    // where calendar arithmetic could overflow. The old text set above shows that the first of
    // them clears the output.
    for (const Date_time time : {Date_time{-62'135'596'801}, Date_time{253'402'300'800},
                                 std::numeric_limits<Date_time>::min(), std::numeric_limits<Date_time>::max()}) {
        date_to_iso8601_w(time, &out);
        EXPECT_TRUE(dsc_is_empty_w(&out)) << time;
    }
}

TEST(Iso8601, ParsesZonesFractionsAndBlanks)
{
    struct Case {
        std::u16string text;
        Date_time without_flag;
        Date_time with_flag;
    };
    // Local time less its offset is UTC: 05:30 at +05:30 is midnight, and midnight at +01:00 is
    // 23:00 of the day before, 86400 - 3600 = 82800. A fraction is dropped, and a text that ends
    // right after one is accepted only with the flag.
    const Case cases[] = {
        {u"1970-01-02T00:00:00Z", 86400, 86400},
        {u"1970-01-02T00:00:00+00:00", 86400, 86400},
        {u"1970-01-02T02:00:00+02:00", 86400, 86400},
        {u"1970-01-01T22:00:00-02:00", 86400, 86400},
        {u"1970-01-02T05:30:00+05:30", 86400, 86400},
        {u"  1970-01-02T00:00:00  ", 86400, 86400},
        {u"1970-01-02T00:00:00", 86400, 86400},
        {u"1970-01-02T00:00:00.5", 0, 86400},
        {u"1970-01-02T00:00:00.5Z", 86400, 86400},
        {u"1970-01-02T00:00:00.123456789012345+01:00", 82800, 82800},
        {u"1970-01-02T00:00:00Zjunk", 86400, 86400},  // nothing after a complete zone is read
        {u"2023-11-14T22:13:20Z", 1'700'000'000, 1'700'000'000},
        {u"9999-12-31T23:59:59Z", 253'402'300'799, 253'402'300'799},
    };
    for (const Case& c : cases) {
        const std::string shown = text_test::hex_w(c.text);
        EXPECT_EQ(parse_iso8601(c.text, false), c.without_flag) << shown;
        EXPECT_EQ(parse_iso8601(c.text, true), c.with_flag) << shown;
    }
    // The day runs on past the month's end.
    EXPECT_EQ(parse_iso8601(u"2023-02-31T00:00:00Z"), parse_iso8601(u"2023-03-03T00:00:00Z"));
    // Two refused texts would also compare equal above, as 0 and 0. February 2023 has 28 days, so
    // its 31st is 3 March.
    EXPECT_NE(parse_iso8601(u"2023-03-03T00:00:00Z"), 0);
}

TEST(Iso8601, RefusedTextsGiveZero)
{
    // Read with the flag set, so a refusal here does not come from a missing zone after a
    // fraction. A fraction needs at least one digit, and an offset needs hours below 24 and
    // minutes below 60.
    const std::u16string refused[] = {
        u"",
        u"1969-12-31T23:59:59Z",   // before 1970
        u"10000-01-01T00:00:00Z",  // past the years a text can show
        u"2023-13-01T00:00:00Z",
        u"2023-00-01T00:00:00Z",
        u"2023-11-32T00:00:00Z",
        u"2023-11-14T24:00:00Z",
        u"2023-11-14T23:60:00Z",
        u"2023-11-14T23:59:60Z",
        u"2023-11-14 22:13:20Z",
        u"1970-01-02T00:00:00X",
        u"1970-01-02T00:00:00.",
        u"1970-01-02T00:00:00.Z",
        u"1970-01-02T00:00:00+24:00",
        u"1970-01-02T00:00:00+01",
        u"1970-01-02T00:00:00+01:60",
        u"1970-01-02T00:00",
        u"99999999999-01-01T00:00:00Z",  // wraps in the number reader; still out of range
    };
    for (const std::u16string& text : refused) {
        EXPECT_EQ(parse_iso8601(text, true), 0) << text_test::hex_w(text);
    }
}

TEST(Iso8601, WrittenTextsReadBack)
{
    // 951868799 is the last second of 29 February 2000. 4107542400 is 1 March 2100, the day after
    // 28 February, because 2100 is no leap year.
    for (const Date_time time :
         {Date_time{0}, Date_time{1}, Date_time{951'868'799}, Date_time{4'107'542'400}, Date_time{253'402'300'799}}) {
        const std::u16string written = iso8601_text(time);
        const String_desc text = view_w(written);
        EXPECT_EQ(date_parse_iso8601_w(&text, false), time);
    }
}

}  // namespace
