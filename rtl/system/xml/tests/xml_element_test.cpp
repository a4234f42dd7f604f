// The element model: attributes, children, typed attribute values and typed texts.
#include "rtl/system/xml/xml_element.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rtl/system/xml/tests/xml_test_util.h"
#include "rtl/text/iso8601.h"

namespace {

using xml_test::show;
using xml_test::str;
using xml_test::w;

// add_attribute appends without looking for the name, so "id" is held twice and lookups by name
// answer with the lower index. set_attribute overwrites that first entry in place, which turns the
// values 1, 2 into 3, 2 and leaves the duplicate alone.
TEST(XmlElement, RepeatedAttributeNamesAddAndTheFirstAnswers)
{
    Xml_element e;
    const String_desc name = w(u"id");
    const String_desc first = w(u"1");
    const String_desc second = w(u"2");
    e.add_attribute(&name, &first);
    e.add_attribute(&name, &second);
    ASSERT_EQ(e.attribute_count(), 2);

    String_desc value = w(u"untouched");
    EXPECT_EQ(e.get_attribute(&name, &value), 1);
    EXPECT_EQ(str(value), u"1");

    const String_desc third = w(u"3");
    e.set_attribute(&name, &third);
    String_desc at_name(dsc_type_w);
    String_desc at_value(dsc_type_w);
    ASSERT_EQ(e.get_attribute_at(0, &at_name, &at_value), 1);
    EXPECT_EQ(str(at_value), u"3");
    ASSERT_EQ(e.get_attribute_at(1, &at_name, &at_value), 1);
    EXPECT_EQ(str(at_value), u"2");
    // An index equal to the count and a negative one are both answered with 0.
    EXPECT_EQ(e.get_attribute_at(2, &at_name, &at_value), 0);
    EXPECT_EQ(e.get_attribute_at(-1, &at_name, &at_value), 0);

    // Missing: get_attribute leaves the output, get_attribute_or_clear empties it; names are exact.
    const String_desc upper = w(u"ID");
    value = w(u"kept");
    EXPECT_EQ(e.get_attribute(&upper, &value), 0);
    EXPECT_EQ(str(value), u"kept");
    EXPECT_EQ(e.get_attribute_or_clear(&upper, &value), 0);
    EXPECT_TRUE(dsc_is_empty_w(&value));

    // set_attribute of a new name appends.
    const String_desc other = w(u"other");
    e.set_attribute(&other, &first);
    EXPECT_EQ(e.attribute_count(), 3);
}

TEST(XmlElement, AddAttributeTakesItsOwnTextsAsArguments)
{
    // The arrays grow while the arguments are elements of them: the copies must come first.
    Xml_element e;
    const String_desc name = w(u"a");
    const String_desc value = w(u"v");
    e.add_attribute(&name, &value);
    // One pair and 40 rounds make 41 entries, so index 40 is the last copy, the one made after all
    // the growth.
    for (int i = 0; i < 40; ++i) {
        e.add_attribute(&e.attribute_names[0], &e.attribute_values[0]);
    }
    ASSERT_EQ(e.attribute_count(), 41);
    EXPECT_EQ(str(e.attribute_names[40]), u"a");
    EXPECT_EQ(str(e.attribute_values[40]), u"v");
}

// Typed values are stored as text: the setters format, the getters parse again on each call.
// Whatever the format drops is therefore lost to a later read.
TEST(XmlElement, TypedAttributes)
{
    Xml_element e;
    const String_desc n = w(u"n");
    const String_desc f = w(u"f");
    const String_desc d = w(u"d");
    const String_desc u = w(u"u");
    const String_desc i = w(u"i");

    e.set_attribute_float(&f, 12.5F);
    e.set_attribute_double(&d, 0.000123456789);
    e.set_attribute_uint(&u, 4000000000U);
    // The 32 bits of -1 are written as an unsigned number, 2^32 - 1.
    e.add_attribute_int(&i, -1);
    // Doubles keep six significant digits: 0.000123456789 becomes 0.000123457, and 1e20 comes out
    // in exponent form.
    e.set_attribute_double(&n, 1e20);
    String_desc text(dsc_type_w);
    e.get_attribute(&f, &text);
    EXPECT_EQ(str(text), u"12.5");
    e.get_attribute(&d, &text);
    EXPECT_EQ(str(text), u"0.000123457");
    e.get_attribute(&u, &text);
    EXPECT_EQ(str(text), u"4000000000");
    e.get_attribute(&i, &text);
    EXPECT_EQ(str(text), u"4294967295");  // unsigned decimal
    e.get_attribute(&n, &text);
    EXPECT_EQ(str(text), u"1e+20");
    // A whole float keeps its decimal point with no digit after it, so code that compares
    // attribute texts must expect "50." and not "50".
    e.set_attribute_float(&f, 50.0F);
    e.get_attribute(&f, &text);
    EXPECT_EQ(str(text), u"50.");

    struct Read {
        std::u16string value;
        int int_found;
        std::int32_t int_value;
        int float_found;
        float float_value;
    };
    // Blanks around a number are accepted, but the rest of the value must be the number: "42x"
    // yields nothing, not 42. "2.5" is no integer and is not cut to 2; only the float getter takes
    // it.
    const Read reads[] = {
        {u" 42 ", 1, 42, 1, 42.0F}, {u"-7", 1, -7, 1, -7.0F}, {u"2.5", 0, 0, 1, 2.5F},
        {u"42x", 0, 0, 0, 0.0F},    {u"", 0, 0, 0, 0.0F},
    };
    for (const Read& r : reads) {
        const String_desc value = w(r.value);
        e.set_attribute(&n, &value);
        // 99 occurs in no row, so finding it afterwards shows that a failed read left the output
        // alone.
        std::int32_t as_int = 99;
        float as_float = 99.0F;
        EXPECT_EQ(e.get_attribute_int(&n, &as_int), r.int_found) << show(value);
        EXPECT_EQ(as_int, r.int_found != 0 ? r.int_value : 99) << show(value);
        EXPECT_EQ(e.get_attribute_float(&n, &as_float), r.float_found) << show(value);
        EXPECT_EQ(as_float, r.float_found != 0 ? r.float_value : 99.0F) << show(value);
    }
    // Values of data files: decimal numbers a float holds; one that is not refuses the value.
    struct Real_read {
        std::u16string value;
        int found;
        float value_read;
        bool refused;
    };
    // Two kinds of failure are told apart. "42x", "" and "0x10" are no decimal numbers and only
    // count as not found; 1e999, -1e39, infinities and NaN are read as numbers that a float cannot
    // hold, and these set the flag. Underflow is neither: 1e-999 is found as 0.
    const Real_read real_reads[] = {
        {u" 42 ", 1, 42.0F, false}, {u"-2.5e1", 1, -25.0F, false},  {u"1e-999", 1, 0.0F, false},
        {u"42x", 0, 0.0F, false},   {u"", 0, 0.0F, false},          {u"0x10", 0, 0.0F, false},
        {u"1e999", 0, 0.0F, true},  {u"-1e39", 0, 0.0F, true},      {u"inf", 0, 0.0F, true},
        {u"NaN(1)", 0, 0.0F, true}, {u" -Infinity", 0, 0.0F, true},
    };
    for (const Real_read& r : real_reads) {
        const String_desc value = w(r.value);
        e.set_attribute(&n, &value);
        float as_real = 99.0F;
        bool refused = false;
        EXPECT_EQ(e.get_attribute_real(&n, &as_real, &refused), r.found) << show(value);
        EXPECT_EQ(as_real, r.found != 0 ? r.value_read : 99.0F) << show(value);
        EXPECT_EQ(refused, r.refused) << show(value);
        // The flag is optional: with null the answer is the same, but the caller cannot tell a
        // refused value from a text that is no number.
        EXPECT_EQ(e.get_attribute_real(&n, &as_real, nullptr), r.found) << show(value);
    }
    double as_double = 0.0;
    EXPECT_EQ(e.get_attribute_double(&d, &as_double), 1);
    // The value read is that of the shortened text, not the 0.000123456789 that was set.
    EXPECT_DOUBLE_EQ(as_double, 0.000123457);
    const String_desc missing = w(u"missing");
    std::int32_t untouched = 5;
    EXPECT_EQ(e.get_attribute_int(&missing, &untouched), 0);
    EXPECT_EQ(untouched, 5);
}

// The searches keep their place in the caller's position, so one loop needs one variable, started
// by the find_first call and handed on unchanged to the find_next calls.
TEST(XmlElement, ChildrenFoundByNameAndByText)
{
    Xml_element parent;
    const String_desc a = w(u"a");
    const String_desc b = w(u"b");
    const String_desc x = w(u"x");
    const String_desc y = w(u"y");
    Xml_element* first = parent.add_child(&a, &x);
    Xml_element* middle = parent.add_child(&b, &y);
    Xml_element* third = parent.add_child(&a, &y);
    ASSERT_EQ(parent.child_count(), 3);

    std::int32_t position = -1;
    EXPECT_EQ(parent.find_first_child(&a, &position), first);
    // The position is the index after the match, where the next search starts: the match at index
    // 0 leaves 1, and from there the search passes "b" and finds the third child at index 2.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(parent.find_next_child(&a, &position), third);
    EXPECT_EQ(parent.find_next_child(&a, &position), nullptr);
    // A find_first call starts over at the first child, although the position still comes from the
    // finished search by name.
    EXPECT_EQ(parent.find_first_child_by_text(&y, &position), middle);
    EXPECT_EQ(parent.find_next_child_by_text(&y, &position), third);
    EXPECT_EQ(parent.find_next_child_by_text(&y, &position), nullptr);
    EXPECT_EQ(parent.find_child(&b), middle);
    // "x" is the text of the first child and the name of none, so a search by name must not find
    // it.
    EXPECT_EQ(parent.find_child_const(&x), nullptr);

    // The last argument is the number of decimals: 1.23456 with 2 is written as "1.23".
    Xml_element* number = parent.add_child_float(&x, 1.23456F, 2);
    EXPECT_EQ(str(number->text), u"1.23");
    EXPECT_EQ(str(parent.add_child_int(&x, 7)->text), u"7");
}

TEST(XmlElement, RemovedChildrenPassToTheCaller)
{
    Xml_element parent;
    const String_desc a = w(u"a");
    const String_desc b = w(u"b");
    Xml_element* first = parent.add_child(&a, nullptr);
    Xml_element* second = parent.add_child(&b, nullptr);
    Xml_element* third = parent.add_child(&a, nullptr);
    // This grandchild is also named "a". The last remove_child below still answers null, because
    // only direct children are searched.
    second->add_child(&a, nullptr);

    // Removal takes the first child of that name and hands its ownership to the caller, so the
    // pointer in `first` stays valid only as long as `taken` holds it. The later children move
    // down by one: `second` to index 0, `third` to index 1.
    std::unique_ptr<Xml_element> taken = parent.remove_child(&a);
    EXPECT_EQ(taken.get(), first);
    ASSERT_EQ(parent.child_count(), 2);
    EXPECT_EQ(parent.child_at(0), second);
    EXPECT_EQ(parent.child_at(1), third);
    std::unique_ptr<Xml_element> last = parent.remove_child_at(1);
    EXPECT_EQ(last.get(), third);
    EXPECT_EQ(parent.remove_child_at(5), nullptr);
    EXPECT_EQ(parent.remove_child(&a), nullptr);
    // The rest (with its grandchild) is freed with the parent; the sanitizer checks nothing leaks
    // or is freed twice.
}

// Name, attributes, children and text are all filled first, so that each is seen to be emptied or
// kept. Code that reuses a cleared element must replace the text itself.
TEST(XmlElement, ClearKeepsTheTextOnly)
{
    Xml_element e;
    const String_desc name = w(u"e");
    const String_desc text = w(u"t");
    e.set_name(&name);
    e.set_text(&text);
    e.add_attribute(&name, &text);
    e.add_child(&name, &text);
    e.clear();
    EXPECT_TRUE(dsc_is_empty_w(&e.name));
    EXPECT_EQ(e.attribute_count(), 0);
    EXPECT_EQ(e.child_count(), 0);
    EXPECT_EQ(str(e.text), u"t");
}

// The reader takes exactly "true", "1", "false" and "0". Case matters and blanks are not trimmed,
// unlike in the numeric attributes, where " 42 " is accepted.
TEST(XmlElement, BooleanTexts)
{
    Xml_element e;
    e.set_text_bool(true);
    EXPECT_EQ(str(e.text), u"true");
    e.set_text_bool(false);
    EXPECT_EQ(str(e.text), u"false");
    const struct {
        std::u16string text;
        int found;
        int value;
    } cases[] = {{u"true", 1, 1}, {u"1", 1, 1},     {u"false", 1, 0}, {u"0", 1, 0},
                 {u"TRUE", 0, 7}, {u" true", 0, 7}, {u"", 0, 7}};
    for (const auto& c : cases) {
        const String_desc text = w(c.text);
        e.set_text(&text);
        // 7 is neither answer, so it shows that a refused text leaves the output as it was.
        int value = 7;
        EXPECT_EQ(e.get_text_bool(&value), c.found) << show(text);
        EXPECT_EQ(value, c.value) << show(text);
    }
}

TEST(XmlElement, FloatTextsHoldEveryValueWhole)
{
    // The longest compact form (sign, seven digits, negative exponent: 13 characters) must not run
    // into its neighbours.
    const std::vector<float> values = {
        -0.125F, -9.876543e-10F, 1e2F, 0.5F, -2.0F, 0.0F, std::numeric_limits<float>::infinity()};
    Xml_element e;
    ASSERT_EQ(e.set_text_floats(values), 1U);
    // Each value is followed by a blank, the last one too. The exponent is left out where it would
    // be zero, as in "-2".
    EXPECT_EQ(show(e.text), "-1.25e-1 -9.876543e-10 1e2 5e-1 -2 0 inf ");

    std::vector<float> back(values.size());
    // The count works both ways: on entry it is the room in the array, on return the number of
    // values read.
    auto count = static_cast<std::int32_t>(back.size());
    ASSERT_EQ(e.get_text_floats(back.data(), &count), 1U);
    ASSERT_EQ(count, static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_FLOAT_EQ(back[i], values[i]) << i;
    }

    // Only longest forms: each takes its 13 characters and a blank.
    const std::vector<float> longest(50, -9.876543e-10F);
    ASSERT_EQ(e.set_text_floats(longest), 1U);
    EXPECT_EQ(str(e.text).size(), 50U * 14);
    std::int32_t counted = 0;
    // With a null output the count is not taken as room, so starting from 0 does not fail with
    // xml_capacity_too_small.
    ASSERT_EQ(e.get_text_floats(nullptr, &counted), 1U);
    EXPECT_EQ(counted, 50);

    // An empty list is a success and replaces the text left from the 50 values with an empty one.
    ASSERT_EQ(e.set_text_floats({}), 1U);
    EXPECT_TRUE(dsc_is_empty_w(&e.text));
}

TEST(XmlElement, FloatTextsReadUntilANumberFails)
{
    Xml_element e;
    const String_desc text = w(u"1.5 2 x 3");
    e.set_text(&text);
    std::array<float, 4> out{};
    std::int32_t count = 4;
    // "x" ends the list without an error: 1.5 and 2 are delivered and the 3 behind it is not
    // reached. Only the count tells the caller that the reading stopped early.
    EXPECT_EQ(e.get_text_floats(out.data(), &count), 1U);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[1], 2.0F);

    // Room for one value while the text holds two: the call reports it, and the count stays 1
    // instead of naming the size needed. To learn that, call with a null output first.
    count = 1;
    EXPECT_EQ(e.get_text_floats(out.data(), &count), xml_capacity_too_small);
    EXPECT_EQ(count, 1);

    // Line ends and tabs separate numbers too; a null output only counts; a huge number saturates.
    const String_desc counted = w(u"\n\t1\r\n2e3 1e400 ");
    e.set_text(&counted);
    count = 0;
    EXPECT_EQ(e.get_text_floats(nullptr, &count), 1U);
    EXPECT_EQ(count, 3);
    count = 3;
    EXPECT_EQ(e.get_text_floats(out.data(), &count), 1U);
    EXPECT_EQ(out[1], 2000.0F);
    EXPECT_TRUE(std::isinf(out[2]));
}

// The values of data files: decimal numbers a float holds, read as far as the text holds them; a
// value no float holds ends the reading and is told apart from a word that is no number.
TEST(XmlElement, RealTextsStopAtAValueNoFloatHolds)
{
    struct Case {
        std::u16string text;
        std::vector<float> values;
        bool refused;
    };
    // The limit lies at the largest float: 3.4028235e38 is read, 3.5e38 is refused. Values in
    // front of a refused one are still delivered, so "0.5 1e999 3" gives 0.5 with the flag set,
    // while "0.5 x 3" gives the same value without it.
    const Case cases[] = {
        {u" 0.5\n1e2\t-3 ", {0.5F, 100.0F, -3.0F}, false},
        {u"0.5 x 3", {0.5F}, false},
        {u"0.5 1e999 3", {0.5F}, true},
        {u"nan 1", {}, true},
        {u"1 -Infinity", {1.0F}, true},
        {u"1 3.5e38", {1.0F}, true},
        {u"0x10 2", {0.0F}, false},  // decimal only: "0" is read, "x10" ends the list
        {u"3.4028235e38", {std::numeric_limits<float>::max()}, false},
    };
    for (const Case& c : cases) {
        Xml_element e;
        const String_desc text = w(c.text);
        e.set_text(&text);
        std::array<float, 8> out{};
        auto count = static_cast<std::int32_t>(out.size());
        bool refused = false;
        // The status is 1 even when a value was refused; only the flag tells.
        EXPECT_EQ(e.get_text_reals(out.data(), &count, &refused), 1U);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + count), c.values);
        EXPECT_EQ(refused, c.refused);
        // Counting without an output stops at the same place as reading.
        std::int32_t counted = 0;
        EXPECT_EQ(e.get_text_reals(nullptr, &counted, nullptr), 1U);
        EXPECT_EQ(counted, count);
    }
}

// Parsed elements know the line their start tag begins on; elements made otherwise say 0.
TEST(XmlElement, ParsedElementsKnowTheirLine)
{
    Xml_document document;
    ASSERT_EQ(parse(document, "<?xml version=\"1.0\"?>\n<r>\n  <a/><b>\r\n<c\nx=\"1\"/></b>\r<d/></r>"), "");
    EXPECT_EQ(document.root.line, 2U);
    ASSERT_EQ(document.root.child_count(), 3);
    EXPECT_EQ(document.root.child_at(0)->line, 3U);
    EXPECT_EQ(document.root.child_at(1)->line, 3U);
    EXPECT_EQ(document.root.child_at(1)->child_at(0)->line, 4U);
    EXPECT_EQ(document.root.child_at(2)->line, 6U);
    EXPECT_EQ(document.root.add_child(nullptr, nullptr)->line, 0U);
}

TEST(XmlElement, HexWordTexts)
{
    Xml_element e;
    const std::array<std::uint16_t, 2> two = {0x1234, 0xABCD};
    ASSERT_EQ(e.set_text_words_hex(two), 1U);
    // One blank leads, each word takes four lower-case digits with nothing between the words, and
    // one blank closes.
    EXPECT_EQ(str(e.text), u" 1234abcd ");

    std::array<std::uint16_t, 64> words{};
    std::int32_t count = 64;
    ASSERT_EQ(e.get_text_words_hex(words.data(), &count), 1U);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0xABCD);

    const struct {
        std::u16string text;
        std::vector<std::uint16_t> words;
    } reads[] = {
        {u" 1234ABCD ", {0x1234}},             // upper-case letters are passed over
        {u"12345", {0x1234}},                  // an incomplete group is dropped
        {u"12 3-4\nab,cd", {0x1234, 0xabcd}},  // anything else is passed over
        {u"", {}},
    };
    for (const auto& r : reads) {
        const String_desc text = w(r.text);
        e.set_text(&text);
        // The previous call replaced the count with the number of words it read, so the room must
        // be stated anew.
        count = 64;
        ASSERT_EQ(e.get_text_words_hex(words.data(), &count), 1U) << show(text);
        EXPECT_EQ(std::vector<std::uint16_t>(words.begin(), words.begin() + count), r.words) << show(text);
    }

    // A blank after every 32nd word and a final one: 64 words end in two blanks.
    std::array<std::uint16_t, 64> many{};
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<std::uint16_t>(i * 0x0101);
    }
    ASSERT_EQ(e.set_text_words_hex(many), 1U);
    const std::u16string text = str(e.text);
    // 2 + 256 + 2 = 260 characters: 64 words of four digits, a blank after word 32 and one after
    // word 64, plus the leading and the final blank.
    EXPECT_EQ(text.size(), 64U / 32 + 4 * 64 + 2);
    EXPECT_EQ(text.substr(text.size() - 2), u"  ");
    // Behind the leading blank and 32 words of four digits comes the blank that closes the first
    // group, at index 129.
    EXPECT_EQ(text[1 + 32 * 4], u' ');
    // One word short of the 64 in the text; as with the floats, the count is left as given.
    count = 63;
    EXPECT_EQ(e.get_text_words_hex(words.data(), &count), xml_capacity_too_small);
    EXPECT_EQ(count, 63);
    count = 0;
    EXPECT_EQ(e.get_text_words_hex(nullptr, &count), 1U);
    EXPECT_EQ(count, 64);
}

// The local name starts after the last colon, while the prefix ends with the first colon and
// includes it. For "a:b:c" these are "c" and "a:", so the two parts do not always add up to the
// whole name.
TEST(XmlElement, NamePartsAndTimeStamp)
{
    const struct {
        std::u16string name;
        std::u16string local;
        std::u16string prefix;
    } cases[] = {
        {u"cc:Object", u"Object", u"cc:"},
        {u"Object", u"Object", u""},
        {u"a:b:c", u"c", u"a:"},
        {u":x", u"x", u":"},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        String_desc name = w(c.name);
        String_desc out(dsc_type_w);
        xml_get_local_name(&name, &out);
        EXPECT_EQ(str(out), c.local);
        xml_get_prefix(&name, &out);
        EXPECT_EQ(str(out), c.prefix);
        // The output may be the name itself.
        xml_get_local_name(&name, &name);
        EXPECT_EQ(str(name), c.local);
    }

    String_desc now(dsc_type_w);
    xml_format_time_now(&now);
    const std::u16string text = str(now);
    // 19 characters of date and time and 6 for the offset, which is that of UTC.
    ASSERT_EQ(text.size(), 25U) << show(now);
    EXPECT_EQ(text.substr(19), u"+00:00");
    // As Unix time this is a moment in September 2020, so the test needs a machine clock set later
    // than that.
    EXPECT_GT(date_parse_iso8601_w(&now, false), 1'600'000'000);
}

}  // namespace
