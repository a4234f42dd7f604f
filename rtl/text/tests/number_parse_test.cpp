// Characters to numbers: the cursor parsers, the descriptor parsers, the whole-text tests and reals.
#include "rtl/text/number_text.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// A descriptor viewing a text that it keeps alive.
class Held_text {
public:
    // The text is moved into text_ before the view is taken, so the descriptor points at the
    // member's characters. A view of the parameter would dangle once the constructor returns, and
    // with a short string even its buffer would be a different one.
    explicit Held_text(std::string text) : text_(std::move(text))
    {
        dsc_view_buf_n(&desc_, text_.data(), text_.size());
    }
    // The pointer is good for as long as the holder lives. A temporary lasts to the end of the
    // full expression, which covers the parser call it is passed to, but the pointer must not be
    // kept for a later statement.
    const String_desc* get() const { return &desc_; }

private:
    // Declared before the descriptor that points into it, so it is built first and destroyed last.
    std::string text_;
    String_desc desc_;
};

class Text_w {
public:
    explicit Text_w(std::u16string text) : text_(std::move(text))
    {
        dsc_view_buf_w(&desc_, text_.data(), text_.size());
    }
    const String_desc* get() const { return &desc_; }

private:
    std::u16string text_;
    // The descriptor gets its 16-bit type at construction, before the constructor body sets the
    // view.
    String_desc desc_{dsc_type_w};
};

// One row type serves the 32-bit and the 64-bit cursor tests, hence the 64-bit value, which the
// 32-bit test narrows before comparing. Used counts the units the cursor moves over and is 0 where
// the parse fails.
struct Int_row {
    const char* text;
    unsigned radix;
    bool ok;
    std::int64_t value;
    std::size_t used;
};

TEST(NumberParse, IntegerCursor)
{
    // The digits may be of either case and run up to the first character that is no digit in the
    // radix. "-7z" in radix 36 is -(7 * 36 + 35) = -287. Overflow is no failure: 4294967297 is
    // 2^32 + 1 and comes out as 1, with all ten digits consumed.
    const Int_row rows[] = {
        {"-7z", 36, true, -287, 3},
        {"12", 2, true, 1, 1},  // stops before the '2'
        {"ff", 16, true, 255, 2},
        {"FFx", 16, true, 255, 2},
        {"-", 10, false, 0, 0},
        {"", 10, false, 0, 0},
        {"+5", 10, false, 0, 0},  // '+' is not a sign here
        {"9", 8, false, 0, 0},
        {"-2147483648", 10, true, std::numeric_limits<std::int32_t>::min(), 11},
        {"2147483648", 10, true, std::numeric_limits<std::int32_t>::min(), 10},  // wraps
        {"4294967297", 10, true, 1, 10},
        {"00012", 10, true, 12, 5},
    };
    for (const Int_row& row : rows) {
        const std::string text = row.text;
        const char* cursor = text.data();
        std::size_t count = text.size();
        // 99 is a value no row yields, so finding it afterwards shows that a failed parse stored
        // nothing.
        std::int32_t value = 99;
        EXPECT_EQ(num_parse_int_chars(&cursor, &count, &value, row.radix), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? static_cast<std::int32_t>(row.value) : 99) << row.text;
        // On failure the cursor and the count must both be where they started, even for "-", where
        // a sign was there to be read before the missing digit was noticed.
        EXPECT_EQ(cursor, text.data() + row.used) << row.text;
        EXPECT_EQ(count, text.size() - row.used) << row.text;

        // The rows are plain ASCII, so copying unit by unit gives the same text in 16 bits, and
        // the wide parser can be held to the narrow one's results.
        const std::u16string wide(text.begin(), text.end());
        const char16_t* cursor_w = wide.data();
        std::size_t count_w = wide.size();
        std::int32_t value_w = 99;
        EXPECT_EQ(num_parse_int_chars_w(&cursor_w, &count_w, &value_w, row.radix), row.ok);
        EXPECT_EQ(value_w, value);
        EXPECT_EQ(count_w, count);
    }
}

TEST(NumberParse, Integer64Cursor)
{
    // The limits are read exactly. The wrapping row is 2^64 + 1, which leaves 1 after all twenty
    // digits are consumed.
    const Int_row rows[] = {
        {"9223372036854775807", 10, true, std::numeric_limits<std::int64_t>::max(), 19},
        {"-9223372036854775808", 10, true, std::numeric_limits<std::int64_t>::min(), 20},
        {"18446744073709551617", 10, true, 1, 20},  // wraps
        {"7fffffffffffffff", 16, true, std::numeric_limits<std::int64_t>::max(), 16},
        {"-", 10, false, 0, 0},
    };
    for (const Int_row& row : rows) {
        const std::string text = row.text;
        const char* cursor = text.data();
        std::size_t count = text.size();
        std::int64_t value = 99;
        EXPECT_EQ(num_parse_int64_chars(&cursor, &count, &value, row.radix), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : 99) << row.text;
        EXPECT_EQ(count, text.size() - row.used);

        const std::u16string wide(text.begin(), text.end());
        const char16_t* cursor_w = wide.data();
        std::size_t count_w = wide.size();
        std::int64_t value_w = 99;
        EXPECT_EQ(num_parse_int64_chars_w(&cursor_w, &count_w, &value_w, row.radix), row.ok);
        EXPECT_EQ(value_w, value);
    }
}

TEST(NumberParse, WideDigitsOutsideAsciiAreNotDigits)
{
    // An Arabic-Indic one and a full-width zero end the number like any other character.
    for (const std::u16string& text : {std::u16string(u"12\u0661"), std::u16string(u"12\uFF10")}) {
        const char16_t* cursor = text.data();
        std::size_t count = text.size();
        std::int32_t value = 0;
        // Radix 36 accepts the widest set of digits, and the foreign digit still ends the number:
        // 1 * 36 + 2 = 38, with one unit left over.
        ASSERT_TRUE(num_parse_int_chars_w(&cursor, &count, &value, 36));
        EXPECT_EQ(value, 38);
        EXPECT_EQ(count, 1U);
    }
}

TEST(NumberParse, IntegerInDescriptor)
{
    // Result is 1 or 0. The value 7 and the index 99 in the failing rows are the starting values
    // set in the loop, so those rows demand that neither is written.
    struct Row {
        const char* text;
        int result;
        std::int32_t value;
        std::size_t index;
        bool whole;
    };
    // The index lies past the number and the blanks behind it. In " 42  x" that is 1 + 2 + 2 = 5,
    // the place of the 'x', so the text is not whole; in " 42 " it is 4, the length, so it is. A
    // sign must be a '-' standing directly before its digit.
    const Row rows[] = {
        {" 42  x", 1, 42, 5, false}, {" 42 ", 1, 42, 4, true}, {"\t-3", 1, -3, 3, true},
        {"42x", 1, 42, 2, false},    {"", 0, 7, 99, false},    {"   ", 0, 7, 99, false},
        {"x1", 0, 7, 99, false},     {"+4", 0, 7, 99, false},  {"- 4", 0, 7, 99, false},
    };
    for (const Row& row : rows) {
        std::int32_t value = 7;
        std::size_t index = 99;
        EXPECT_EQ(num_parse_int(Held_text(row.text).get(), &value, &index), row.result) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
        EXPECT_EQ(index, row.index) << row.text;

        std::int32_t value_w = 7;
        std::size_t index_w = 99;
        const std::string narrow = row.text;
        const Text_w wide(std::u16string(narrow.begin(), narrow.end()));
        EXPECT_EQ(num_parse_int_w(wide.get(), &value_w, &index_w), row.result);
        EXPECT_EQ(value_w, row.value);
        EXPECT_EQ(index_w, row.index);

        // The whole-text test stores what begins the text even when the answer is false.
        std::int32_t whole = 7;
        EXPECT_EQ(num_parse_int_whole(Held_text(row.text).get(), &whole), row.whole) << row.text;
        EXPECT_EQ(whole, row.value) << row.text;
        std::int32_t whole_w = 7;
        EXPECT_EQ(num_parse_int_whole_w(wide.get(), &whole_w), row.whole);
        EXPECT_EQ(whole_w, row.value);
    }
    std::int32_t value = 7;
    // A null descriptor counts as a text without a number, and the index may be null when the
    // caller has no use for it.
    EXPECT_EQ(num_parse_int(nullptr, &value, nullptr), 0);
    EXPECT_EQ(num_parse_int(Held_text("12").get(), &value, nullptr), 1);
    EXPECT_EQ(value, 12);
}

TEST(NumberParse, IntegerWithRadixAndPlus)
{
    struct Row {
        const char* text;
        unsigned radix;
        std::int64_t value;
        std::size_t used;
    };
    // One '+' is passed over before the number, which may then bring its own '-': "+-5" is -5 with
    // 3 units used. Failure returns 0 as a real zero would, so a used count of 0 is what tells
    // them apart.
    const Row rows[] = {
        {"  +ff", 16, 255, 5}, {"+-5", 10, -5, 3}, {"  12  ", 10, 12, 4},  // blanks after the number are not counted
        {"++5", 10, 0, 0},     {"zz", 10, 0, 0},   {"", 10, 0, 0},
    };
    for (const Row& row : rows) {
        std::size_t used = 99;
        EXPECT_EQ(num_parse_int_radix(Held_text(row.text).get(), &used, row.radix), row.value) << row.text;
        EXPECT_EQ(used, row.used) << row.text;
        const std::string narrow = row.text;
        const Text_w wide(std::u16string(narrow.begin(), narrow.end()));
        used = 99;
        EXPECT_EQ(num_parse_int_radix_w(wide.get(), &used, row.radix), row.value);
        EXPECT_EQ(used, row.used);
        used = 99;
        // The 64-bit parsers answer to the same rows, and the wide one below also takes a null
        // count.
        EXPECT_EQ(num_parse_int64(Held_text(row.text).get(), &used, row.radix), row.value);
        EXPECT_EQ(used, row.used);
        EXPECT_EQ(num_parse_int64_w(wide.get(), nullptr, row.radix), row.value);
    }
    std::size_t used = 0;
    EXPECT_EQ(num_parse_int64(Held_text(" 9223372036854775807 ").get(), &used, 10),
              std::numeric_limits<std::int64_t>::max());
    // One leading blank and nineteen digits make 20; the trailing blank is left out.
    EXPECT_EQ(used, 20U);
}

TEST(NumberParse, IntegerAndRest)
{
    std::int32_t value = 0;
    String_desc rest;
    // The source text dies at the end of this statement while rest is read in later ones, so rest
    // has to hold its own characters and not view the source.
    ASSERT_EQ(num_parse_int_rest(Held_text(" 12  rest of it").get(), &value, &rest), 1);
    EXPECT_EQ(value, 12);
    EXPECT_STREQ(dsc_cstr_n(&rest), "rest of it");
    EXPECT_EQ(num_parse_int_rest(Held_text("x").get(), &value, &rest), 0);
    EXPECT_STREQ(dsc_cstr_n(&rest), "rest of it");  // unchanged on failure

    // The rest may be the parsed descriptor itself: the usual way to walk a list of numbers.
    String_desc list(dsc_type_w);
    dsc_assign_cstr_w(&list, u"1 -2 3");
    std::int32_t sum = 0;
    // The list shrinks from "1 -2 3" to "-2 3", to "3" and to nothing. The empty text then gives 0
    // and ends the loop, with a sum of 1 - 2 + 3 = 2.
    while (num_parse_int_rest_w(&list, &value, &list) == 1) {
        sum += value;
    }
    EXPECT_EQ(sum, 2);
    EXPECT_TRUE(dsc_is_empty_w(&list));
}

TEST(NumberParse, Double)
{
    // The comma flag lets a decimal comma stand for the point. Used includes leading blanks but no
    // trailing ones, and is 0 when there is no number, where the value is 0.0 as well.
    struct Row {
        const char* text;
        bool comma;
        double value;
        std::size_t used;
    };
    // Without the flag " 1,5" stops at the comma, giving 1.0 and 2 units. Hexadecimal is read
    // here, "0x10" being 16, whereas num_read_real takes just its leading 0.
    const Row rows[] = {
        {" 1,5", true, 1.5, 4},
        {" 1,5", false, 1.0, 2},
        {"-12,25,3", true, -12.25, 6},  // only the first comma, after the integer digits
        {"  -2.5e3x", false, -2500.0, 8},
        {"0x10", false, 16.0, 4},
        {".5", false, 0.5, 2},
        {"abc", false, 0.0, 0},
        {"   ", false, 0.0, 0},
        {"", true, 0.0, 0},
        {"\t+7", false, 7.0, 3},
    };
    for (const Row& row : rows) {
        std::size_t used = 99;
        // Exact comparison works because these values, such as 1.5 and -12.25, have exact binary
        // forms.
        EXPECT_EQ(num_parse_double(Held_text(row.text).get(), &used, row.comma), row.value) << row.text;
        EXPECT_EQ(used, row.used) << row.text;
        const std::string narrow = row.text;
        const Text_w wide(std::u16string(narrow.begin(), narrow.end()));
        used = 99;
        EXPECT_EQ(num_parse_double_w(wide.get(), &used, row.comma), row.value);
        EXPECT_EQ(used, row.used);
    }
    std::size_t used = 0;
    // Overflow of a double gives infinity and still counts the characters as used.
    EXPECT_TRUE(std::isinf(num_parse_double(Held_text("1e999").get(), &used)));
    EXPECT_EQ(used, 5U);
    // A unit of 256 or above ends the number.
    EXPECT_EQ(num_parse_double_w(Text_w(u" 1\u01002").get(), &used), 1.0);
    EXPECT_EQ(used, 2U);
    // Texts longer than the stack copy read the same.
    const std::string long_text = "  " + std::string(100, '0') + "3.75" + std::string(100, ' ');
    EXPECT_EQ(num_parse_double(Held_text(long_text).get(), &used), 3.75);
    // Two blanks, a hundred zeros and the four characters of "3.75" make 106; the hundred trailing
    // blanks are not counted.
    EXPECT_EQ(used, 106U);
}

TEST(NumberParse, FloatInDescriptor)
{
    // A starting value unlike any result, so that a stored 0 can be told from no store at all.
    constexpr float untouched = -99.0F;
    struct Row {
        const char* text;
        int result;
        float value;
        std::size_t index;
        bool whole;
    };
    // As with integers, the index passes the blanks behind the number: 2 + 3 + 2 = 7 in "  2.5
    // x". For "abc" the value is overwritten with 0 while the index stays untouched.
    const Row rows[] = {
        {"  2.5  x", 1, 2.5F, 7, false},  {" 2.5 ", 1, 2.5F, 5, true}, {"2.5x", 1, 2.5F, 3, false},
        {"-1e-3", 1, -0.001F, 5, true},   {"abc", 0, 0.0F, 99, false},  // a text without a number stores 0
        {"   ", 0, untouched, 99, false},                               // a blank text stores nothing
        {"", 0, untouched, 99, false},
    };
    for (const Row& row : rows) {
        float value = untouched;
        std::size_t index = 99;
        EXPECT_EQ(num_parse_float(Held_text(row.text).get(), &value, &index), row.result) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
        EXPECT_EQ(index, row.index) << row.text;
        const std::string narrow = row.text;
        const Text_w wide(std::u16string(narrow.begin(), narrow.end()));
        float value_w = untouched;
        EXPECT_EQ(num_parse_float_w(wide.get(), &value_w, nullptr), row.result);
        EXPECT_EQ(value_w, row.value);

        float whole = untouched;
        EXPECT_EQ(num_parse_float_whole(Held_text(row.text).get(), &whole), row.whole) << row.text;
        EXPECT_EQ(whole, row.value) << row.text;
        float whole_w = untouched;
        EXPECT_EQ(num_parse_float_whole_w(wide.get(), &whole_w), row.whole);
        EXPECT_EQ(whole_w, row.value);
    }
    // Beyond the float range the value saturates to infinity instead of an undefined conversion.
    float value = 0.0F;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38. The parse still reports
    // success here, while num_read_real refuses the same text.
    EXPECT_EQ(num_parse_float(Held_text("1e39").get(), &value, nullptr), 1);
    EXPECT_EQ(value, std::numeric_limits<float>::infinity());
    EXPECT_EQ(num_parse_float(Held_text("-1e300").get(), &value, nullptr), 1);
    EXPECT_EQ(value, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(num_parse_float(Held_text("nan").get(), &value, nullptr), 1);
    // NaN compares unequal even to itself, so it needs isnan.
    EXPECT_TRUE(std::isnan(value));
}

TEST(NumberParse, FloatRestAndPair)
{
    float value = 0.0F;
    String_desc rest(dsc_type_w);
    ASSERT_EQ(num_parse_float_rest_w(Text_w(u"1.5  2.5 x").get(), &value, &rest), 1);
    EXPECT_EQ(value, 1.5F);
    // The string comparison macros take char and wchar_t but not char16_t, so the text is wrapped
    // in a string.
    EXPECT_EQ(std::u16string(dsc_cstr_w(&rest)), u"2.5 x");
    EXPECT_EQ(num_parse_float_rest_w(Text_w(u"x").get(), &value, &rest), 0);
    EXPECT_EQ(std::u16string(dsc_cstr_w(&rest)), u"2.5 x");

    std::array<float, 2> pair{7.0F, 7.0F};
    std::size_t index = 0;
    ASSERT_EQ(num_parse_float_pair(Held_text(" 1.5  -2 x").get(), pair, &index), 1);
    EXPECT_EQ(pair, (std::array<float, 2>{1.5F, -2.0F}));
    // The index points at the 'x': one blank, "1.5", two blanks, "-2" and one blank make 9.
    EXPECT_EQ(index, 9U);
    pair = {7.0F, 7.0F};
    EXPECT_EQ(num_parse_float_pair(Held_text("1.5 x").get(), pair, &index), 0);
    // The pair is stored together or not at all: 1.5 was readable, yet both elements keep their 7.
    EXPECT_EQ(pair, (std::array<float, 2>{7.0F, 7.0F}));
}

std::u16string comma_separator()
{
    return u",";
}

// Static storage keeps the record valid for as long as it can be registered.
constexpr Num_decimal_separator comma_locale{comma_separator};

TEST(NumberParse, FloatInTheUsersNotation)
{
    float value = 0.0F;
    // The test expects to start with nothing registered, where the separator is a point.
    EXPECT_EQ(num_user_decimal_separator(), u".");
    EXPECT_TRUE(num_parse_float_locale_w(Text_w(u" 2.5 ").get(), &value));
    EXPECT_EQ(value, 2.5F);
    // With the point in force the comma ends the number, and the text behind it makes the
    // whole-text answer false.
    EXPECT_FALSE(num_parse_float_locale_w(Text_w(u"2,5").get(), &value));

    ASSERT_TRUE(num_register_decimal_separator(&comma_locale));
    EXPECT_TRUE(num_parse_float_locale_w(Text_w(u"2,5").get(), &value));
    EXPECT_EQ(value, 2.5F);
    EXPECT_FALSE(num_parse_float_locale_w(Text_w(u"1,2,3").get(), &value));
    // A record without its entry is refused and leaves the registered one.
    constexpr Num_decimal_separator empty{nullptr};
    EXPECT_FALSE(num_register_decimal_separator(&empty));
    EXPECT_EQ(num_user_decimal_separator(), u",");
    // Null brings back the point. The registration outlasts the test, so without this a repeated
    // run in the same process would fail at its first expectation.
    EXPECT_TRUE(num_register_decimal_separator(nullptr));
    EXPECT_EQ(num_user_decimal_separator(), u".");
}

TEST(NumberParse, WideStrtodAndCommaHelpers)
{
    const std::u16string text = u"  3.25abc";
    const char16_t* end = nullptr;
    EXPECT_EQ(num_wcstod(text.c_str(), &end), 3.25);
    // Two blanks and "3.25" make 6 units. Without a number the end is the start of the text,
    // blanks or not aside, which separates "abc" from a real zero.
    EXPECT_EQ(end, text.c_str() + 6);
    const std::u16string none = u"abc";
    EXPECT_EQ(num_wcstod(none.c_str(), &end), 0.0);
    EXPECT_EQ(end, none.c_str());

    struct Row {
        const char* text;
        const char* one;
        const char* every;
    };
    // The first helper changes a comma only where it can be a decimal one, after optional blanks,
    // sign and digits, so "a,5" is left alone. The second changes commas wherever they stand.
    const Row rows[] = {
        {" -12,5,3", " -12.5,3", " -12.5.3"},
        {"1,5", "1.5", "1.5"},
        {",5", ".5", ".5"},
        {"a,5", "a,5", "a.5"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        std::string one = row.text;
        // Both helpers work in place on a terminated buffer and keep the length, so the string's
        // size remains right.
        num_comma_to_point(one.data());
        EXPECT_EQ(one, row.one);
        std::string every = row.text;
        num_commas_to_points(every.data());
        EXPECT_EQ(every, row.every);
    }
}

TEST(NumberParse, HexDigitValue)
{
    struct Row {
        char16_t character;
        std::uint32_t result;
        std::uint32_t value;
    };
    // Lower-case letters are accepted and upper-case ones refused, unlike in the integer parsers.
    // A refusal overwrites the 99 with 0.
    const Row rows[] = {{u'0', 1, 0},
                        {u'9', 1, 9},
                        {u'a', 1, 10},
                        {u'f', 1, 15},
                        {u'A', num_cond_rer, 0},
                        {u'g', num_cond_rer, 0},
                        {u'\u0661', num_cond_rer, 0}};
    for (const Row& row : rows) {
        std::uint32_t value = 99;
        EXPECT_EQ(num_hex_digit_value_w(row.character, &value), row.result);
        EXPECT_EQ(value, row.value);
    }
}

// A process locale with a decimal comma does not change what the parsers read.
TEST(NumberParse, ParsingIgnoresTheProcessLocale)
{
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The second spelling is tried when the first is not installed. A failed call leaves the
    // locale as it was, so the skip has nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE") == nullptr) {
        GTEST_SKIP() << "no German locale installed";
    }
    std::size_t used = 0;
    // In a German locale strtod would stop at the point and give 1 with one character used.
    const double value = num_parse_double(Held_text("1.5").get(), &used);
    // The locale belongs to the whole process, so it is restored before the expectations run.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(used, 3U);
}

}  // namespace
