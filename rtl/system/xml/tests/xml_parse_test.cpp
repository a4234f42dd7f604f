// Parsing: the tree built, white-space rules, decoding, error texts, progress, and hostile input.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "rtl/system/xml/tests/xml_test_util.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"

namespace {

using xml_test::bare;
using xml_test::parse;
using xml_test::show;
using xml_test::str;
using xml_test::w;

TEST(XmlParse, TreeTextsAndAttributes)
{
    Xml_document doc;
    ASSERT_EQ(parse(doc,
                    "<root a=\"1\" b=\"x &amp; y\">\n\t<item n=\"1\">first</item>\n"
                    "\t<item n=\"2\"><sub/></item>\n</root>\n"),
              "");
    EXPECT_EQ(str(doc.root.name), u"root");
    EXPECT_EQ(doc.element_count, 3);
    ASSERT_EQ(doc.root.attribute_count(), 2);
    EXPECT_EQ(str(doc.root.attribute_values[1]), u"x & y");
    // Line breaks and indentation between the tags are dropped while the root has no text.
    EXPECT_TRUE(dsc_is_empty_w(&doc.root.text));
    ASSERT_EQ(doc.root.child_count(), 2);
    EXPECT_EQ(str(doc.root.child_at(0)->text), u"first");
    EXPECT_EQ(doc.root.child_at(1)->child_count(), 1);
}

TEST(XmlParse, WhiteSpaceRuns)
{
    const struct {
        const char* xml;
        std::u16string text;
    } cases[] = {
        {"<a> x </a>", u" x "},          // not white space only: kept whole
        {"<a>x<b/> </a>", u"x "},        // once there is text, white space stays
        {"<a>\n  <b/>\n</a>", u""},      // only white space between tags: dropped
        {"<a>\n  &amp;\n</a>", u"&\n"},  // the run before the text is dropped, the one after kept
        {"<a>&#x20;</a>", u""},          // a character reference to a blank is white space too
        {"<a>1<!-- c -->2</a>", u"12"}, {"<a><![CDATA[<x>]]></a>", u"<x>"},
        {"<a>x\r\ny</a>", u"x\ny"},  // Expat normalises line ends
    };
    for (const auto& c : cases) {
        Xml_document doc;
        ASSERT_EQ(parse(doc, c.xml), "") << c.xml;
        EXPECT_EQ(str(doc.root.text), c.text) << c.xml << " gave " << show(doc.root.text);
    }
}

TEST(XmlParse, DecodesUtf8AndDeclaredEncodings)
{
    Xml_document doc;
    // U+00E9, U+20AC and U+1F600 (a surrogate pair) in a name, an attribute and the text.
    ASSERT_EQ(parse(doc, "<caf\xC3\xA9 p=\"\xE2\x82\xAC\">\xF0\x9F\x98\x80</caf\xC3\xA9>"), "");
    EXPECT_EQ(str(doc.root.name), u"caf\u00E9");
    EXPECT_EQ(str(doc.root.attribute_values[0]), u"\u20AC");
    EXPECT_EQ(str(doc.root.text), u"\xD83D\xDE00");

    ASSERT_EQ(parse(doc, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"), "");
    EXPECT_EQ(str(doc.root.text), u"\u00E9");
}

TEST(XmlParse, Utf16AndSixteenBitTexts)
{
    // The 16-bit entry hands the units' bytes to Expat, which must find a 16-bit declaration.
    Xml_document doc;
    const String_desc utf16 = w(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00FC\">\xD83D\xDE00</a>");
    String_desc error(dsc_type_w);
    ASSERT_EQ(doc.parse_utf16(&utf16, &error), 1) << show(error);
    EXPECT_EQ(str(doc.root.attribute_values[0]), u"\u00FC");
    EXPECT_EQ(str(doc.root.text), u"\xD83D\xDE00");

    // The text entry converts to UTF-8 first; a surrogate pair must become one 4-byte sequence,
    // which is all Expat accepts.
    const String_desc text = w(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xD83D\xDE00 \u4E2D</a>");
    ASSERT_EQ(doc.parse_text(&text, &error), 1) << show(error);
    EXPECT_EQ(str(doc.root.text), u"\xD83D\xDE00 \u4E2D");

    // A lone surrogate is no XML character.
    const String_desc lone = w(u"<a>\xD83D</a>");
    EXPECT_EQ(doc.parse_text(&lone, &error), 0);
}

TEST(XmlParse, ParsingAgainReplacesEverythingIncludingTheRootText)
{
    Xml_document doc;
    ASSERT_EQ(parse(doc, "<a x=\"1\">old text<b/></a>"), "");
    ASSERT_EQ(parse(doc, "<c>\n  <d/>\n</c>"), "");
    EXPECT_EQ(str(doc.root.name), u"c");
    EXPECT_EQ(doc.root.attribute_count(), 0);
    // Neither the old text nor, behind it, the white space of the new document stays.
    EXPECT_TRUE(dsc_is_empty_w(&doc.root.text)) << show(doc.root.text);
    EXPECT_EQ(doc.element_count, 1);
    EXPECT_EQ(bare(doc.root), "<c>\\r\\n\\t<d/>\\r\\n</c>\\r\\n");
}

TEST(XmlParse, ErrorTextShowsPositionAndNearbyInput)
{
    Xml_document doc;
    const String_desc text = xml_test::n("<root>\r\n\t<a>0123456789</b>\r\n\tabcdefghijklmnopqrstuvwxyz</root>");
    String_desc error = w(u"stale");
    ASSERT_EQ(doc.parse_utf8(&text, &error), 0);
    EXPECT_EQ(show(error),
              "Error detected by XML parser: error number 7: mismatched tag\\r\\n"
              "line 2, column 16, near ...<a>0123456789</b>\\r\\n\\tabcdefghij...\\r\\n");
    // The part built before the error stays.
    EXPECT_EQ(str(doc.root.name), u"root");
    EXPECT_EQ(str(doc.root.child_at(0)->text), u"0123456789");

    // At the very start there are no bytes before the error to show.
    const String_desc empty = xml_test::n("");
    ASSERT_EQ(doc.parse_utf8(&empty, &error), 0);
    EXPECT_EQ(show(error),
              "Error detected by XML parser: error number 3: no element found\\r\\nline 1, column 0, near "
              "......\\r\\n");
    // No error text wanted: none written.
    EXPECT_EQ(doc.parse_utf8(&empty, nullptr), 0);
}

TEST(XmlParse, ParseIntoAnElementAppendsAChild)
{
    Xml_element parent;
    const String_desc existing = w(u"first");
    parent.add_child(&existing, nullptr);
    const String_desc utf8 = xml_test::n("<frag k=\"v\"><x/>t</frag>");
    String_desc error(dsc_type_w);
    ASSERT_EQ(parent.parse_into_utf8(&utf8, &error), 1) << show(error);
    const String_desc text = w(u"<more/>");
    ASSERT_EQ(parent.parse_into_text(&text, &error), 1) << show(error);
    ASSERT_EQ(parent.child_count(), 3);
    EXPECT_EQ(str(parent.child_at(1)->name), u"frag");
    EXPECT_EQ(str(parent.child_at(1)->text), u"t");
    EXPECT_EQ(str(parent.child_at(2)->name), u"more");
    EXPECT_TRUE(dsc_is_empty_w(&parent.text));
}

struct Progress_log {
    std::vector<std::int64_t> offsets;
    std::int64_t size = 0;
};

void record_progress(void* user_data, std::int64_t offset, std::int64_t size)
{
    auto* log = static_cast<Progress_log*>(user_data);
    log->offsets.push_back(offset);
    log->size = size;
}

TEST(XmlParse, ProgressAtEndTagsPastEachStep)
{
    // About 1.2 million bytes of elements of 100 bytes each.
    std::string xml = "<r>";
    const std::string item = "<i>" + std::string(89, 'x') + "</i>\n";
    while (xml.size() < 1'200'000) {
        xml += item;
    }
    xml += "</r>";
    const String_desc text = xml_test::n(xml);
    Progress_log log;
    Xml_document doc;
    ASSERT_EQ(doc.parse_utf8_progress(&text, record_progress, &log, nullptr), 1);
    ASSERT_EQ(log.offsets.size(), 2U);
    EXPECT_GT(log.offsets[0], 512000);
    EXPECT_LE(log.offsets[0], 512000 + 100);
    EXPECT_GT(log.offsets[1], 1024000);
    EXPECT_LE(log.offsets[1], 1024000 + 100);
    EXPECT_EQ(log.size, static_cast<std::int64_t>(xml.size()));
}

TEST(XmlParse, NestingBeyondTheLimitIsRefused)
{
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) {
            xml += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            xml += "</e>";
        }
        return xml;
    };
    Xml_document doc;
    EXPECT_EQ(parse(doc, nested(xml_max_depth)), "");
    const std::string refused = parse(doc, nested(xml_max_depth + 1));
    EXPECT_NE(refused.find("elements nested too deeply"), std::string::npos) << refused;
    EXPECT_NE(refused.find("line 1, column 7"), std::string::npos) << refused;

    // An empty element one level too deep: the partial tree keeps exactly the levels allowed.
    std::string empty_inside = nested(xml_max_depth);
    empty_inside.insert(3 * static_cast<std::size_t>(xml_max_depth), "<x/>");
    EXPECT_NE(parse(doc, empty_inside), "");
    int levels = 1;
    for (const Xml_element* e = &doc.root; e->child_count() > 0; e = e->child_at(0)) {
        ++levels;
    }
    EXPECT_EQ(levels, xml_max_depth);
}

TEST(XmlParse, HostileDocuments)
{
    const struct {
        const char* name;
        std::string xml;
    } refused[] = {
        {"entity amplification",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><r>&f;</r>"},
        {"undeclared entity", "<r>&nope;</r>"},
    };
    for (const auto& c : refused) {
        Xml_document doc;
        EXPECT_NE(parse(doc, c.xml), "") << c.name;
    }

    // An external entity is never read: its reference leaves nothing in the text.
    Xml_document doc;
    ASSERT_EQ(parse(doc, "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>[&x;]</r>"), "");
    EXPECT_EQ(str(doc.root.text), u"[]");
    ASSERT_EQ(parse(doc, "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>ok</r>"), "");
    EXPECT_EQ(str(doc.root.text), u"ok");
}

// Where a limited value sits in a document, and how long the parsed tree holds it (in 16-bit units).
enum class Limited { element_name, attribute_name, attribute_value, text, text_around_children };

std::string document_with(Limited where, const std::string& value)
{
    switch (where) {
    case Limited::element_name:
        return "<" + value + "/>";
    case Limited::attribute_name:
        return "<r " + value + "=\"1\"/>";
    case Limited::attribute_value:
        return "<r a=\"" + value + "\"/>";
    case Limited::text:
        return "<r>" + value + "</r>";
    case Limited::text_around_children: {
        const std::size_t third = value.size() / 3;
        return "<r>" + value.substr(0, third) + "<c/>" + value.substr(third, third) + "<c>inner</c>" +
               value.substr(2 * third) + "</r>";
    }
    }
    return {};
}

std::size_t units_held(Limited where, const Xml_document& doc)
{
    switch (where) {
    case Limited::element_name:
        return dsc_length_w(&doc.root.name);
    case Limited::attribute_name:
        return doc.root.attribute_count() == 0 ? 0 : dsc_length_w(&doc.root.attribute_names[0]);
    case Limited::attribute_value:
        return doc.root.attribute_count() == 0 ? 0 : dsc_length_w(&doc.root.attribute_values[0]);
    case Limited::text:
    case Limited::text_around_children:
        return dsc_length_w(&doc.root.text);
    }
    return 0;
}

// Names, attribute values and texts are measured in bytes of UTF-8 after entities are expanded, and a
// text over all the runs Expat hands it in (a run per line or per entity, pieces around children):
// each limit is accepted when met exactly and refused one byte past it, before the value is built.
// Small limits keep the table cheap; the model's own are checked below.
TEST(XmlParse, NamesValuesAndTextsPastTheirLimitsAreRefused)
{
    Xml_parse_limits limits;
    limits.name_bytes = 12;
    limits.attribute_bytes = 60;
    limits.text_bytes = 300;
    struct Case {
        const char* what;
        Limited where;
        std::size_t limit;
        const char* reason;
        std::string piece;  // repeated, then filled up with "x" to the bytes wanted
        std::size_t piece_bytes;
        std::size_t piece_units;
    };
    const Case cases[] = {
        {"element name", Limited::element_name, 12, "name longer than 12 bytes", "n", 1, 1},
        {"element name of two-byte letters", Limited::element_name, 12, "name longer than 12 bytes", "\xC3\xA9", 2, 1},
        {"attribute name", Limited::attribute_name, 12, "name longer than 12 bytes", "n", 1, 1},
        {"attribute value", Limited::attribute_value, 60, "attribute value longer than 60 bytes", "v", 1, 1},
        {"attribute value of three-byte characters", Limited::attribute_value, 60,
         "attribute value longer than 60 bytes", "\xE2\x82\xAC", 3, 1},
        {"attribute value of entities", Limited::attribute_value, 60, "attribute value longer than 60 bytes", "&lt;", 1,
         1},
        {"attribute value of a character outside the 16-bit range", Limited::attribute_value, 60,
         "attribute value longer than 60 bytes", "\xF0\x9F\x98\x80", 4, 2},
        {"text in one run", Limited::text, 300, "element text longer than 300 bytes", "t", 1, 1},
        {"text in a run per line", Limited::text, 300, "element text longer than 300 bytes", "\xC3\xA9\n", 3, 2},
        {"text in a run per entity", Limited::text, 300, "element text longer than 300 bytes", "&amp;", 1, 1},
        {"text around children", Limited::text_around_children, 300, "element text longer than 300 bytes", "t", 1, 1},
    };
    for (const Case& c : cases) {
        for (const std::size_t bytes : {c.limit - 1, c.limit, c.limit + 1}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bytes) + " bytes");
            const std::size_t pieces = bytes / c.piece_bytes;
            const std::size_t rest = bytes - pieces * c.piece_bytes;
            std::string value;
            for (std::size_t i = 0; i < pieces; ++i) {
                value += c.piece;
            }
            value.append(rest, 'x');
            const std::string xml = document_with(c.where, value);

            Xml_document doc;
            String_desc error(dsc_type_w);
            const int result = xml_parse(&doc, nullptr, xml, nullptr, nullptr, &error, limits);
            if (bytes <= c.limit) {
                EXPECT_EQ(result, 1) << show(error);
                EXPECT_EQ(units_held(c.where, doc), pieces * c.piece_units + rest);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_NE(show(error).find(std::string("error number 35: ") + c.reason + "\\r\\nline "),
                          std::string::npos)
                    << show(error);
                // Nothing past the limit was built: a name or value over it not at all.
                const bool text = c.where == Limited::text || c.where == Limited::text_around_children;
                EXPECT_LE(units_held(c.where, doc), text ? c.limit : 0U);
            }
        }
    }
}

// The model's own limits: an attribute value meets its limit and is refused one byte past it; a text
// past its limit is refused; and the largest number list the library writes, the overprint table of
// a spot-colour library in the longest number form throughout, still fits.
TEST(XmlParse, TheModelsLimitsHoldTheLargestNumberList)
{
    const auto parsed = [](Xml_document& doc, const std::string& xml) {
        String_desc error(dsc_type_w);
        return xml_parse(&doc, nullptr, xml, nullptr, nullptr, &error) == 1 ? std::string() : show(error);
    };
    Xml_document doc;
    std::string xml = "<r a=\"" + std::string(xml_max_attribute_bytes, 'v') + "\"/>";
    ASSERT_EQ(parsed(doc, xml), "");
    EXPECT_EQ(dsc_length_w(&doc.root.attribute_values[0]), xml_max_attribute_bytes);
    xml.insert(xml.size() - 3, "v");
    EXPECT_NE(parsed(doc, xml).find("attribute value longer than 4194304 bytes"), std::string::npos);

    xml = "<r>" + std::string(xml_max_text_bytes + 1, 't') + "</r>";
    EXPECT_NE(parsed(doc, xml).find("element text longer than 33554432 bytes"), std::string::npos);

    constexpr std::size_t overprint_numbers = 1'562'500;
    const std::string longest_form = "-9.876543e-10 ";
    xml = "<Merge>";
    for (std::size_t i = 0; i < overprint_numbers; ++i) {
        xml += longest_form;
    }
    xml += "</Merge>";
    ASSERT_EQ(parsed(doc, xml), "");
    EXPECT_EQ(dsc_length_w(&doc.root.text), overprint_numbers * longest_form.size());
}

}  // namespace

namespace {

// A parsed tree keeps its elements and texts in blocks that go with the tree: a child taken out must
// carry copies of everything below it and outlive the document it came from.
TEST(XmlParse, ChildTakenOutOutlivesItsDocument)
{
    std::unique_ptr<Xml_element> taken;
    std::unique_ptr<Xml_element> fragment;
    {
        Xml_document doc;
        const String_desc text = xml_test::n(
            "<r><keep/><patch id=\"7\" name=\"caf\xC3\xA9\"><lab>52 -3 17</lab><note>a &amp; b</note></patch></r>");
        ASSERT_EQ(doc.parse_utf8(&text, nullptr), 1);
        const String_desc patch = w(u"patch");
        taken = doc.root.remove_child(&patch);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(doc.root.child_count(), 1);

        // A fragment's top element carries its own blocks: handed over as it is.
        Xml_element holder;
        const String_desc piece = xml_test::n("<piece k=\"v\"><inner>text</inner></piece>");
        ASSERT_EQ(holder.parse_into_utf8(&piece, nullptr), 1);
        fragment = holder.remove_child_at(0);
    }
    EXPECT_EQ(str(taken->name), u"patch");
    String_desc value(dsc_type_w);
    const String_desc name = w(u"name");
    ASSERT_EQ(taken->get_attribute(&name, &value), 1);
    EXPECT_EQ(str(value), u"caf\u00E9");
    ASSERT_EQ(taken->child_count(), 2);
    EXPECT_EQ(str(taken->child_at(0)->text), u"52 -3 17");
    EXPECT_EQ(str(taken->child_at(1)->text), u"a & b");
    ASSERT_EQ(fragment->child_count(), 1);
    EXPECT_EQ(str(fragment->child_at(0)->text), u"text");

    // The copies are the caller's to change like any element's.
    const String_desc longer = w(u"a longer text than before");
    taken->child_at(0)->set_text(&longer);
    EXPECT_EQ(str(taken->child_at(0)->text), u"a longer text than before");
}

// Many siblings (several element blocks and text blocks), names met again and again, texts of every
// size: short ones sharing a block, ones large enough for a block of their own, and ones longer than a
// short descriptor holds.
TEST(XmlParse, LargeFlatDocumentsKeepEveryChildAndText)
{
    constexpr int children = 1400;
    const std::size_t short_sizes[] = {0, 1, 7, 300};
    std::string xml = "<r>";
    std::vector<std::u16string> expected;
    for (int i = 0; i < children; ++i) {
        const std::size_t size = i % 100 == 99  ? 70000
                                 : i % 50 == 49 ? 40000
                                 : i % 7 == 6   ? 9000
                                                : short_sizes[static_cast<std::size_t>(i) % std::size(short_sizes)];
        std::string text;
        std::u16string units;
        for (std::size_t k = 0; k < size; ++k) {
            // ASCII with a two-byte and a three-byte character now and then.
            if (k % 97 == 5) {
                text += "\xC3\xA9";
                units += u'\u00E9';
            } else if (k % 89 == 3) {
                text += "\xE2\x82\xAC";
                units += u'\u20AC';
            } else {
                text += static_cast<char>('a' + (k + static_cast<std::size_t>(i)) % 26);
                units += static_cast<char16_t>(u'a' + (k + static_cast<std::size_t>(i)) % 26);
            }
        }
        const std::string tag = i % 2 == 0 ? "even" : "odd" + std::to_string(i % 5);
        xml += "<" + tag + " n=\"" + std::to_string(i) + "\">" + text + "</" + tag + ">";
        expected.push_back(units);
    }
    xml += "</r>";
    Xml_document doc;
    const String_desc bytes = xml_test::n(xml);
    ASSERT_EQ(doc.parse_utf8(&bytes, nullptr), 1);
    ASSERT_EQ(doc.root.child_count(), children);
    EXPECT_EQ(doc.element_count, children);
    const String_desc n_name = w(u"n");
    for (int i = 0; i < children; ++i) {
        const Xml_element* child = doc.root.child_at(i);
        ASSERT_EQ(str(child->text), expected[static_cast<std::size_t>(i)]) << i;
        const std::u16string tag =
            i % 2 == 0 ? u"even" : u"odd" + std::u16string(1, static_cast<char16_t>(u'0' + i % 5));
        EXPECT_EQ(str(child->name), tag) << i;
        std::int32_t n = -1;
        EXPECT_EQ(child->get_attribute_int(&n_name, &n), 1);
        EXPECT_EQ(n, i);
    }
}

// A parse that stops at an error leaves the elements still open with the children and text met so far.
TEST(XmlParse, StoppedParseKeepsTheChildrenOfOpenElements)
{
    Xml_document doc;
    const String_desc text = xml_test::n("<a><b>1</b><c><d>2</d><e x=\"y\"/>open text<f>3</oops>");
    ASSERT_EQ(doc.parse_utf8(&text, nullptr), 0);
    ASSERT_EQ(doc.root.child_count(), 2);
    EXPECT_EQ(str(doc.root.child_at(0)->text), u"1");
    const Xml_element* c = doc.root.child_at(1);
    EXPECT_EQ(str(c->text), u"open text");
    ASSERT_EQ(c->child_count(), 3);
    EXPECT_EQ(str(c->child_at(0)->text), u"2");
    EXPECT_EQ(str(c->child_at(1)->name), u"e");
    EXPECT_EQ(str(c->child_at(2)->text), u"3");
}

}  // namespace
