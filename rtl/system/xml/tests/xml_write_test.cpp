// Writing: the exact text of small trees, escaping, wrapping, and round trips through the parser.
#include <gtest/gtest.h>

#include <string>

#include "rtl/system/xml/tests/xml_test_util.h"
#include "rtl/system/xml/xml_element.h"

namespace {

using xml_test::bare;
using xml_test::show;
using xml_test::str;
using xml_test::w;

// The text of `to_text` with the given flags.
std::string text_of(const Xml_element& element, bool utf16_header, bool no_header)
{
    String_desc out(dsc_type_w);
    EXPECT_EQ(element.to_text(&out, utf16_header, no_header), 1U);
    return show(out);
}

TEST(XmlWrite, ExactTextOfATreeWithEscapingAndWrapping)
{
    Xml_element root;
    const String_desc root_name = w(u"Doc");
    root.set_name(&root_name);
    const String_desc version = w(u"version");
    const String_desc one = w(u"1.0");
    root.add_attribute(&version, &one);

    const String_desc item_name = w(u"Item");
    const String_desc item_text = w(u"a<b & \"c\" 'd'\nnext\r");
    Xml_element* item = root.add_child(&item_name, &item_text);
    const String_desc note = w(u"note");
    const String_desc note_value = w(u"x<y>&\"'\n\r\t");
    item->add_attribute(&note, &note_value);

    // Attributes of 30 units each: " aN=\"" + 24 letters + "\"". The tag starts at column 8 (one
    // tab counted as two, "<Group"); a4 ends at column 128, so a5's name would pass column 127.
    const String_desc group_name = w(u"Group");
    Xml_element* group = root.add_child(&group_name, nullptr);
    const std::u16string long_value(24, u'v');
    for (const char16_t digit : std::u16string(u"1234567")) {
        const String_desc attribute = w(std::u16string(u"a") + digit);
        const String_desc value = w(long_value);
        group->add_attribute(&attribute, &value);
    }
    const String_desc empty_name = w(u"Empty");
    group->add_child(&empty_name, nullptr);

    const std::string v(24, 'v');
    const std::string continuation = "\\t      ";  // the group's tab and "Group" + 1 blanks
    EXPECT_EQ(text_of(root, false, false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\r\\n"
              "<Doc version=\"1.0\">\\r\\n"
              "\\t<Item note=\"x&lt;y&gt;&amp;&quot;&apos;&#x0a;&#x0d;\\t\">"
              "a&lt;b &amp; &quot;c&quot; &apos;d&apos;\\nnext\\r</Item>\\r\\n"
              "\\t<Group a1=\"" +
                  v + "\" a2=\"" + v + "\" a3=\"" + v + "\" a4=\"" + v + "\"\\r\\n" + continuation + " a5=\"" + v +
                  "\" a6=\"" + v + "\" a7=\"" + v +
                  "\">\\r\\n"
                  "\\t\\t<Empty/>\\r\\n"
                  "\\t</Group>\\r\\n"
                  "</Doc>\\r\\n");
}

// "<E a=\"" + value + "\"" ends at column 7 + value length (a tab counts two); the next attribute,
// "b", stays on the line while the column plus its name reaches at most 127.
TEST(XmlWrite, AttributesWrapOnlyPastColumn127)
{
    struct Case {
        std::size_t depth;
        std::size_t value_length;
        bool wraps;
    };
    const Case cases[] = {{0, 119, false}, {0, 120, true}, {1, 117, false}, {1, 118, true}};
    for (const Case& c : cases) {
        Xml_element e;
        const String_desc name = w(u"E");
        e.set_name(&name);
        const String_desc a = w(u"a");
        const String_desc long_value = w(std::u16string(c.value_length, u'v'));
        e.add_attribute(&a, &long_value);
        const String_desc b = w(u"b");
        const String_desc one = w(u"1");
        e.add_attribute(&b, &one);
        String_desc out(dsc_type_w);
        ASSERT_EQ(e.write_text(&out, static_cast<std::int32_t>(c.depth)), 1U);
        std::string tabs;
        for (std::size_t i = 0; i < c.depth; ++i) {
            tabs += "\\t";
        }
        const std::string first = tabs + "<E a=\"" + std::string(c.value_length, 'v') + "\"";
        const std::string rest = c.wraps ? "\\r\\n" + tabs + "   b=\"1\"/>\\r\\n" : " b=\"1\"/>\\r\\n";
        EXPECT_EQ(show(out), first + rest) << c.depth << " " << c.value_length;
    }
}

TEST(XmlWrite, DeclarationsAndElementForms)
{
    Xml_element e;
    const String_desc name = w(u"e");
    e.set_name(&name);
    EXPECT_EQ(text_of(e, true, false), "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\\r\\n<e/>\\r\\n");
    EXPECT_EQ(text_of(e, true, true), "<e/>\\r\\n");
    EXPECT_EQ(bare(e), "<e/>\\r\\n");

    // Text and children: the children follow the text, the end tag follows without indentation.
    const String_desc text = w(u"t");
    e.set_text(&text);
    EXPECT_EQ(bare(e), "<e>t</e>\\r\\n");
    e.add_child(&name, nullptr);
    EXPECT_EQ(bare(e), "<e>t\\t<e/>\\r\\n</e>\\r\\n");

    // An element without a name writes its escaped text only.
    Xml_element nameless;
    const String_desc raw = w(u"<raw>");
    nameless.set_text(&raw);
    nameless.add_child(&name, nullptr);
    EXPECT_EQ(bare(nameless), "&lt;raw&gt;");
    EXPECT_EQ(bare(Xml_element()), "");
}

TEST(XmlWrite, WriteTextAppendsAtADepth)
{
    Xml_element e;
    const String_desc name = w(u"e");
    e.set_name(&name);
    e.add_child(&name, nullptr);
    String_desc buffer = w(u"head\r\n");
    ASSERT_EQ(e.write_text(&buffer, 2), 1U);
    EXPECT_EQ(show(buffer), "head\\r\\n\\t\\t<e>\\r\\n\\t\\t\\t<e/>\\r\\n\\t\\t</e>\\r\\n");
}

TEST(XmlWrite, EscapingHelpers)
{
    const String_desc text = w(u"a&\n\"");
    EXPECT_EQ(xml_escaped_length(&text, true), 1U + 5 + 1 + 6);
    EXPECT_EQ(xml_escaped_length(&text, false), 1U + 5 + 6 + 6);
    std::u16string out(12, u'?');
    // An entity that does not fit whole is not begun.
    EXPECT_EQ(xml_write_escaped(out, &text, true), 7U);
    EXPECT_EQ(out, u"a&amp;\n?????");
    out.assign(13, u'?');
    EXPECT_EQ(xml_write_escaped(out, &text, true), 13U);
    EXPECT_EQ(out, u"a&amp;\n&quot;");
}

// Elements with leaf texts and attributes of every awkward kind come back from the parser as they
// went in.
TEST(XmlWrite, RoundTripThroughTheParser)
{
    Xml_document original;
    const String_desc root_name = w(u"r\u00E9sum\u00E9");
    original.root.set_name(&root_name);
    const String_desc lang = w(u"xml:lang");
    const String_desc de = w(u"de \"CH\" & <more>\n");
    original.root.add_attribute(&lang, &de);
    for (int i = 0; i < 20; ++i) {
        const String_desc name = w(i % 2 == 0 ? u"even" : u"odd");
        const String_desc text =
            w(u"\u20AC \xD83D\xDE00 <&> '\"' " + std::u16string(static_cast<std::size_t>(i), u'x'));
        const String_desc attribute = w(u"attr");
        const String_desc value = w(std::u16string(static_cast<std::size_t>(i * 10), u'a') + u"\r\n");
        // Leaf texts only: an element with both text and children does not keep its text exactly,
        // since the line breaks between its children join it.
        Xml_element* child = original.root.add_child(&name, i % 2 == 0 ? &text : nullptr);
        child->add_attribute(&attribute, &value);
        if (i % 2 != 0) {
            child->add_child(&name, nullptr)->add_attribute(&attribute, &text);
        }
    }

    for (const bool utf16 : {false, true}) {
        String_desc text(dsc_type_w);
        ASSERT_EQ(original.root.to_text(&text, utf16, false), 1U);
        Xml_document copy;
        String_desc error(dsc_type_w);
        const int parsed = utf16 ? copy.parse_utf16(&text, &error) : copy.parse_text(&text, &error);
        ASSERT_EQ(parsed, 1) << show(error);
        EXPECT_EQ(copy.element_count, 30);
        String_desc again(dsc_type_w);
        ASSERT_EQ(copy.root.to_text(&again, utf16, false), 1U);
        EXPECT_EQ(str(again), str(text));
    }
}

}  // namespace
