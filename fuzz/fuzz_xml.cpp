// Parses arbitrary bytes into the XML model (as UTF-8 or a declared encoding, and as 16-bit
// units), reads every element's typed texts, walks the tree through a namespace-aware dispatcher,
// and writes the tree back. What the writer makes of a tree the parser accepted must parse again:
// a failure there means the writer produced text that is not well-formed XML. A child taken out of
// a parsed tree must write as it did inside it, and keep doing so once the tree is gone. Parsed
// again under size limits small enough for short inputs to reach, the tree, whole or stopped, holds
// no name, attribute value or text past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"

namespace {

[[noreturn]] void fail(const char* what, const String_desc* error)
{
    std::fprintf(stderr, "%s\n", what);
    if (error != nullptr) {
        for (std::size_t i = 0; i < dsc_length_w(error); ++i) {
            const char16_t u = error->text_w()[i];
            std::fputc(u < 0x80 ? static_cast<int>(u) : '?', stderr);
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

String_desc literal(const char16_t* text)
{
    String_desc d(dsc_type_w);
    dsc_view_cstr_w(&d, text);
    return d;
}

int enter(void* object, Xml_element* child)
{
    ++*static_cast<std::size_t*>(object);
    return dsc_length_w(&child->name) % 2 == 0 ? 1 : 0;
}

void leave(void* object, Xml_element*)
{
    ++*static_cast<std::size_t*>(object);
}

void unrecognised(void* object, const String_desc*, const String_desc*)
{
    ++*static_cast<std::size_t*>(object);
}

// Every typed reader over the element and its subtree.
void read_values(const Xml_element& element)
{
    float floats[4];
    std::int32_t count = 4;
    static_cast<void>(element.get_text_floats(floats, &count));
    count = 0;
    static_cast<void>(element.get_text_floats(nullptr, &count));
    std::uint16_t words[4];
    count = 4;
    static_cast<void>(element.get_text_words_hex(words, &count));
    int flag = 0;
    static_cast<void>(element.get_text_bool(&flag));
    for (std::int32_t i = 0; i < element.attribute_count(); ++i) {
        std::int32_t integer = 0;
        float real = 0.0F;
        double wide = 0.0;
        static_cast<void>(element.get_attribute_int(&element.attribute_names[i], &integer));
        static_cast<void>(element.get_attribute_float(&element.attribute_names[i], &real));
        static_cast<void>(element.get_attribute_double(&element.attribute_names[i], &wide));
    }
    for (const Xml_element* child : element.children) {
        read_values(*child);
    }
}

void walk(Xml_document& doc)
{
    std::size_t calls = 0;
    Xml_dispatcher dispatcher(&calls, unrecognised, true);
    const String_desc prefix = literal(u"cc");
    const String_desc uri = literal(u"http://colorexchangeformat.com/CxF3-core");
    dispatcher.add_namespace(&prefix, &uri);
    const char16_t* names[] = {u"http://colorexchangeformat.com/CxF3-core:CxF",
                               u"http://colorexchangeformat.com/CxF3-core:Resources", u"a", u"b", u"urn:x:a"};
    for (const char16_t* parent : names) {
        for (const char16_t* child : names) {
            const String_desc p = literal(parent);
            const String_desc c = literal(child);
            dispatcher.add_handler(&p, &c, enter, leave, false);
        }
    }
    dispatcher.init(&doc, nullptr, nullptr);
    dispatcher.walk(&doc.root);
}

// Writes the tree and parses the text again, which must succeed.
void round_trip(const Xml_document& doc, bool utf16)
{
    String_desc text(dsc_type_w);
    if (doc.root.to_text(&text, utf16, false) != 1) {
        fail("writing a parsed tree failed", nullptr);
    }
    Xml_document again;
    String_desc error(dsc_type_w);
    const int parsed = utf16 ? again.parse_utf16(&text, &error) : again.parse_text(&text, &error);
    if (parsed != 1) {
        fail("the written text of a parsed tree does not parse", &error);
    }
}

// The subtree's text as the writer makes it.
String_desc subtree_text(const Xml_element& element)
{
    String_desc text(dsc_type_w);
    if (element.write_text(&text, 0) != 1) {
        fail("writing a subtree failed", nullptr);
    }
    return text;
}

// Takes the document element's first child out and compares it, after the document is gone, with
// what it was inside.
void take_out_first_child(std::unique_ptr<Xml_document> doc)
{
    if (doc->root.child_count() == 0) {
        return;
    }
    const String_desc before = subtree_text(*doc->root.child_at(0));
    std::unique_ptr<Xml_element> taken = doc->root.remove_child_at(0);
    doc.reset();
    const String_desc after = subtree_text(*taken);
    if (dsc_equals_w(&before, &after) == 0) {
        fail("a child taken out of its tree writes differently", nullptr);
    }
}

// Every name, attribute value and text of the tree within the limits (a unit takes at least a byte).
void check_limits(const Xml_element& element, const Xml_parse_limits& limits)
{
    bool within = dsc_length_w(&element.name) <= limits.name_bytes && dsc_length_w(&element.text) <= limits.text_bytes;
    for (std::int32_t i = 0; i < element.attribute_count(); ++i) {
        within = within && dsc_length_w(&element.attribute_names[i]) <= limits.name_bytes &&
                 dsc_length_w(&element.attribute_values[i]) <= limits.attribute_bytes;
    }
    if (!within) {
        fail("a parse under size limits built a value past them", nullptr);
    }
    for (const Xml_element* child : element.children) {
        check_limits(*child, limits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, reinterpret_cast<const char*>(data), size);

    Xml_document doc;
    String_desc error(dsc_type_w);
    if (doc.parse_utf8(&bytes, &error) == 1) {
        read_values(doc.root);
        walk(doc);
        round_trip(doc, false);
        round_trip(doc, true);
        auto own = std::make_unique<Xml_document>();
        if (own->parse_utf8(&bytes, &error) == 1) {
            take_out_first_child(std::move(own));
        }
    }

    Xml_parse_limits tight;
    tight.name_bytes = 12;
    tight.attribute_bytes = 16;
    tight.text_bytes = 40;
    Xml_document bounded;
    static_cast<void>(xml_parse(&bounded, nullptr, std::span<const char>(reinterpret_cast<const char*>(data), size),
                                nullptr, nullptr, &error, tight));
    check_limits(bounded.root, tight);

    // The same bytes as 16-bit units (an odd last byte dropped).
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    String_desc text16(dsc_type_w);
    dsc_view_buf_w(&text16, units.data(), units.size());
    Xml_document doc16;
    if (doc16.parse_utf16(&text16, &error) == 1) {
        round_trip(doc16, true);
    }
    // And converted to UTF-8 first, into an element.
    Xml_element parent;
    static_cast<void>(parent.parse_into_text(&text16, &error));
    return 0;
}
