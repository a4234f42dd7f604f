// Measurement keywords: the illuminant, condition, specular and filter tables with their defaults and
// parenthesis fall-backs, observers, the measurement-source text, and the creation-date forms.
#include "color/measurement/meas_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "color/measurement/meas_dates.h"
#include "color/measurement/tests/meas_date_fixtures.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"

namespace {

using text_test::str_n;
using text_test::str_w;

TEST(Meas_keywords, NamesGiveNumbers)
{
    // Unknown, empty and null names all give 5. Case and outer blanks do not count, and a remark
    // in parentheses does not hide the name before it: "  F11  (TL84)" gives 16 although "TL84"
    // alone gives 5.
    const std::pair<const char*, int> illuminants[] = {
        {"d65", 7},
        {"D65 (daylight, 6504 K)", 7},
        {"  F11  (TL84)", 16},
        {"Q", 5},
        {"TL84", 5},
        {"", 5},
        {"blackbody", 19},
        {"U30", 18},
        {"A", 1},
        {nullptr, 5},
    };
    for (const auto& [name, number] : illuminants) {
        EXPECT_EQ(meas_illuminant_from_name(name), number) << (name != nullptr ? name : "null");
    }
    // Here the text inside the parentheses can supply the name: "Mode (M1)" gives 2, the number of
    // M1. An unknown condition gives 0, which stands for no condition, rather than a usable
    // default.
    const std::pair<const char*, int> conditions[] = {
        {"m2", 3}, {"Flash", 5}, {"c3", 10}, {"Mode (M1)", 2}, {"(m3)", 4}, {"M4", 0}, {"", 0},
    };
    for (const auto& [name, number] : conditions) {
        EXPECT_EQ(meas_condition_from_name(name), number) << name;
    }
    // A name has to match whole, not by its beginning: "pol" gives 2, but "Polarised" falls back
    // to 1, the number "no" gives.
    const std::pair<const char*, int> filters[] = {{"no", 1}, {"UVcut", 4}, {"Polarised", 1}, {"pol", 2}, {"D50", 5}};
    for (const auto& [name, number] : filters) {
        EXPECT_EQ(meas_filter_from_name(name), number) << name;
    }
    EXPECT_EQ(meas_specular_from_name("SPEX"), 2);
    EXPECT_EQ(meas_specular_from_name("spin"), 1);
    EXPECT_EQ(meas_specular_from_name("other"), 1);
}

TEST(Meas_keywords, NumbersGiveNames)
{
    EXPECT_STREQ(meas_illuminant_name(7), "D65");
    // 20 has a name here, yet the text form further down refuses the same number, so the two
    // lookups cannot replace each other.
    EXPECT_STREQ(meas_illuminant_name(20), "D50");
    EXPECT_STREQ(meas_condition_name(3), "M2");
    EXPECT_STREQ(meas_condition_name(0), "");
    EXPECT_STREQ(meas_specular_name(2), "SPEX");
    EXPECT_STREQ(meas_specular_name(3), "");
    EXPECT_STREQ(meas_filter_name(1), "None");
    EXPECT_STREQ(meas_filter_name(9), "");

    // One descriptor serves all the calls, so a refused number has to clear what the call before
    // left: 20 must empty the "F11" written for 16, and 12 the "10" of the observer.
    String_desc out(dsc_type_w);
    EXPECT_TRUE(meas_illuminant_text_w(16, &out));
    EXPECT_EQ(str_w(out), u"F11");
    EXPECT_FALSE(meas_illuminant_text_w(20, &out));
    EXPECT_EQ(str_w(out), u"");
    EXPECT_TRUE(meas_filter_text_w(4, &out));
    EXPECT_EQ(str_w(out), u"UVCut");
    EXPECT_FALSE(meas_filter_text_w(0, &out));
    EXPECT_TRUE(meas_observer_text_w(10, &out));
    EXPECT_EQ(str_w(out), u"10");
    EXPECT_FALSE(meas_observer_text_w(12, &out));
    EXPECT_EQ(str_w(out), u"");
}

TEST(Meas_keywords, Observers)
{
    // The number at the start decides, so "10.0" and " 10 deg" both read as 10. A number that is
    // no known observer, such as 15, gives 2, as do empty and null text.
    const std::pair<const char*, int> texts[] = {{"10", 10}, {"10.0", 10}, {" 10 deg", 10}, {"2", 2},
                                                 {"15", 2},  {"", 2},      {nullptr, 2}};
    for (const auto& [text, observer] : texts) {
        EXPECT_EQ(meas_observer_from_text(text), observer) << (text != nullptr ? text : "null");
    }
    for (const int kept : {2, 10, 20, 21, 22, 23}) {
        EXPECT_EQ(meas_observer_or_default(kept), kept);
    }
    // 19 and 24 lie just outside the accepted run 20 to 23, and 15 between the two single values 2
    // and 10.
    for (const int other : {0, 15, 19, 24, -1}) {
        EXPECT_EQ(meas_observer_or_default(other), 2);
    }
    EXPECT_EQ(meas_pass_value(-17), -17);
}

TEST(Meas_keywords, SourceTextSetsTheConditions)
{
    struct Case {
        const char* text;
        int illuminant;
        int observer;
        int filter;
        const char* condition;
    };
    // Keys ignore case, and a blank or a tab parts the pairs. What a text does not set ends as
    // illuminant 5, observer 2, filter 1 and an empty condition. An unknown key is passed over and
    // reading goes on, so "Unknown=1 ObserverAngle=10" still gives observer 10.
    const Case cases[] = {
        {"Illumination=D65 ObserverAngle=10 Filter=UVCut MeasurementCondition=M2", 7, 10, 4, "M2"},
        {"  illumination=A\tobserverangle=2", 1, 2, 1, ""},
        {"stray Illumination=D65 Filter=Pol", 5, 2, 2, ""},  // the stray word joins the first key
        {"Filter=D50 trailing", 5, 2, 5, ""},                // a last word without '=' ends the reading
        {"Unknown=1 ObserverAngle=10", 5, 10, 1, ""},
        {"", 5, 2, 1, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // No case expects 0, so an output the parser leaves unwritten fails the test. The "old"
        // condition likewise has to be replaced even when the text names none.
        int illuminant = 0;
        int observer = 0;
        int filter = 0;
        String_desc condition = text_test::owned_n("old");
        EXPECT_EQ(meas_parse_source(text.data(), &illuminant, &observer, &filter, &condition), 1);
        EXPECT_EQ(illuminant, c.illuminant) << c.text;
        EXPECT_EQ(observer, c.observer) << c.text;
        EXPECT_EQ(filter, c.filter) << c.text;
        EXPECT_EQ(str_n(condition), c.condition) << c.text;
    }
    int i = 0;
    int o = 0;
    int f = 0;
    String_desc condition;
    // Null text counts as success and still writes the defaults.
    EXPECT_EQ(meas_parse_source(nullptr, &i, &o, &f, &condition), 1);
    EXPECT_EQ(i, 5);
}

TEST(Meas_keywords, NumberRule)
{
    // The first comma or point is the decimal separator and a second one ends the number, so
    // "1,234.5" reads 1.234. A leading blank or plus sign is not skipped and gives 0.
    const std::pair<const char*, float> cases[] = {
        {"12,5", 12.5F},
        {"95.3%", 95.3F},
        {"+5", 0.0F},
        {"abc", 0.0F},
        {"1,234.5", 1.234F},
        {"-0.5", -0.5F},
        {"1e2", 100.0F},
        {"e5", 0.0F},
        {"", 0.0F},
        {" 7", 0.0F},
        {"0x10", 0.0F},
        // Signed exponents, as printf's "%e" writes them; a '+' elsewhere ends the number.
        {"1.234500e+01", 12.345F},
        {"1.5E+5", 150000.0F},
        {"-2,5e+00", -2.5F},
        {"1.2345e-01", 0.12345F},
        {"5e+", 5.0F},
        {"1e", 1.0F},
        {"1e+-2", 1.0F},
        {"1+2", 1.0F},
        {"1e++2", 1.0F},
        // Too small for a float: 0.
        {"1e-999", 0.0F},
    };
    for (const auto& [text, value] : cases) {
        const Num_real number = meas_read_real(text);
        EXPECT_FLOAT_EQ(number.value, value) << text;
        // Text without a number reads 0 but is not refused, so callers must look at the status to
        // tell it from a value out of range.
        EXPECT_NE(number.status, Num_real_status::refused) << text;
    }
    // The token is read whole, however long.
    EXPECT_FLOAT_EQ(meas_read_real(std::string(78, '0') + "12").value, 12.0F);
    // The digits alone are 1e-201, far below what a float holds; times 1e202 they make 10. The
    // exponent therefore has to be applied before the value is narrowed to float.
    EXPECT_FLOAT_EQ(meas_read_real("0." + std::string(200, '0') + "1e202").value, 10.0F);
    // Values no float holds are refused and read 0.
    for (const char* text : {"1e999", "-1e39", "3.5e38", "inf", "-Infinity", "nan", "NaN(1)"}) {
        const Num_real number = meas_read_real(text);
        EXPECT_EQ(number.status, Num_real_status::refused) << text;
        EXPECT_EQ(number.value, 0.0F) << text;
    }
}

TEST(Meas_keywords, DateForms)
{
    // The expected values are local times, so the zone is fixed to keep the results independent of
    // the machine.
    Scoped_time_zone zone("Europe/Berlin");
    struct Case {
        const char* date;
        const char* time;
        std::int64_t expected;
    };
    // The time decides how a slash date is read: with a full "10:20:30", 3/4/2012 is 3 April, but
    // with an empty or partial time it is 4 March. A date without a day gets day 1. The trailing Z
    // means UTC, so that result is 7200 seconds later than the same clock time in Berlin.
    const Case cases[] = {
        {"3/4/2012", "10:20:30", local_time_of(2012, 4, 3, 10, 20, 30)},
        {"3/4/2012", "", local_time_of(2012, 3, 4, 0, 0, 0)},
        {"3/4/2012", "10:20", local_time_of(2012, 3, 4, 10, 20, 0)},  // a partial time keeps what it read
        {"03.04.2012", "", local_time_of(2012, 4, 3, 0, 0, 0)},
        {"2012-04-03", "", local_time_of(2012, 4, 3, 0, 0, 0)},
        {"Apr 3 2012 10:20:30", "", local_time_of(2012, 4, 3, 10, 20, 30)},
        {"apr 2012", "", local_time_of(2012, 4, 1, 0, 0, 0)},
        {"2012-04-03T10:20:30Z", "", 1333448430},
    };
    for (const Case& c : cases) {
        // A date that can be read must leave the creation text alone; only an unreadable one is
        // stored there, as the next test shows.
        String_desc creation = text_test::owned_n("kept");
        EXPECT_EQ(meas_parse_date(c.date, c.time, &creation), c.expected) << c.date << " " << c.time;
        EXPECT_EQ(str_n(creation), "kept") << c.date;
    }
    // 3 April 2012 10:20:30 in Berlin is summer time, two hours ahead of UTC.
    EXPECT_EQ(local_time_of(2012, 4, 3, 10, 20, 30), 1333441230);
}

TEST(Meas_keywords, UnreadableDatesGiveZeroAndTheCreationText)
{
    Scoped_time_zone zone("Europe/Berlin");
    // The last date holds the lowest 32-bit int as month and year; taking off 1 or 1900, as
    // std::tm counts them, would overflow, so such fields have to be rejected first.
    const std::pair<const char*, const char*> cases[] = {
        {"yesterday", "noon"}, {"Apr", ""},         {"April", "2012"},
        {"Xyz 3 2012", ""},    {"3/4", "10:00:00"}, {"-2147483648/1/-2147483648", ""},
    };
    for (const auto& [date, time] : cases) {
        String_desc creation;
        EXPECT_EQ(meas_parse_date(date, time, &creation), 0) << date;
        // The blank between date and time is written even when the time is empty, so "Apr" is kept
        // as "Apr ".
        EXPECT_EQ(str_n(creation), std::string(date) + " " + time) << date;
    }
    // A month name alone is not a date, and the failed attempt must not disturb the day already
    // set.
    std::tm tm{};
    tm.tm_mday = 7;
    EXPECT_FALSE(meas_parse_month_date(&tm, "May"));
    EXPECT_EQ(tm.tm_mday, 7);
    // With a null descriptor there is nowhere to keep the text, and the call still has to return
    // 0.
    EXPECT_EQ(meas_parse_date(nullptr, nullptr, nullptr), 0);
}

}  // namespace
