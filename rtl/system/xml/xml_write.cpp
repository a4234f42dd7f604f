// The writer: an element tree to 16-bit text with tab indentation, CR LF line ends, attribute
// wrapping and entity escaping.
//
// The text is made in two passes over the same code: the first only counts units, the second
// writes them into storage of exactly that size. So the output is allocated once, never grows
// piecemeal, and a tree whose text cannot be held is refused as a whole instead of written with
// pieces missing.
#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <string_view>

#include "rtl/system/xml/xml_element.h"
#include "rtl/system/xml/xml_internal.h"

namespace {

// The entities, in the order of their rows: element text uses the first five, attribute values all.
struct Entity {
    char16_t character;
    std::u16string_view text;
};
constexpr std::array<Entity, 7> entities = {{
    {u'&', u"&amp;"},
    {u'<', u"&lt;"},
    {u'>', u"&gt;"},
    {u'"', u"&quot;"},
    {u'\'', u"&apos;"},
    {u'\n', u"&#x0a;"},
    {u'\r', u"&#x0d;"},
}};
constexpr std::size_t text_entity_rows = 5;

// The entity of a character under the active rows, or an empty view.
constexpr std::u16string_view entity_of(char16_t c, bool text_mode) noexcept
{
    const std::size_t rows = text_mode ? text_entity_rows : entities.size();
    for (std::size_t row = 0; row < rows; ++row) {
        if (entities[row].character == c) {
            return entities[row].text;
        }
    }
    return {};
}

constexpr std::u16string_view line_end = u"\r\n";
constexpr std::u16string_view utf16_declaration = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
constexpr std::u16string_view utf8_declaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The first pass: counts the units the second will write.
class Counting_sink {
public:
    void put(char16_t) noexcept { ++length_; }
    void put(std::u16string_view units) noexcept { length_ += units.size(); }
    void put_repeated(char16_t, std::size_t count) noexcept { length_ += count; }
    void put_escaped(const String_desc* text, bool text_mode, std::size_t escaped_length) noexcept
    {
        static_cast<void>(text);
        static_cast<void>(text_mode);
        length_ += escaped_length;
    }
    std::size_t length() const noexcept { return length_; }

private:
    std::size_t length_ = 0;
};

// The second pass: writes into storage the first pass sized.
class Writing_sink {
public:
    explicit Writing_sink(std::span<char16_t> out) noexcept : out_(out) {}
    void put(char16_t unit) noexcept { out_[at_++] = unit; }
    void put(std::u16string_view units) noexcept
    {
        std::copy(units.begin(), units.end(), out_.subspan(at_, units.size()).begin());
        at_ += units.size();
    }
    void put_repeated(char16_t unit, std::size_t count) noexcept
    {
        std::fill_n(out_.subspan(at_, count).begin(), count, unit);
        at_ += count;
    }
    void put_escaped(const String_desc* text, bool text_mode, std::size_t escaped_length) noexcept
    {
        at_ += xml_write_escaped(out_.subspan(at_, escaped_length), text, text_mode);
    }
    std::size_t length() const noexcept { return at_; }

private:
    std::span<char16_t> out_;
    std::size_t at_ = 0;
};

std::u16string_view view_of(const String_desc* d) noexcept
{
    const std::span<const char16_t> units = xml_units(d);
    return {units.data(), units.size()};
}

template <class Sink>
void write_element(const Xml_element& element, std::size_t depth, Sink& sink)
{
    const std::u16string_view name = view_of(&element.name);
    const bool has_text = !dsc_is_empty_w(&element.text);
    const std::size_t text_length = has_text ? xml_escaped_length(&element.text, true) : 0;
    if (name.empty()) {
        if (has_text) {
            sink.put_escaped(&element.text, true, text_length);
        }
        return;
    }
    const bool has_children = element.children.size() > 0;

    // Start tag. The column counts a tab as two.
    sink.put_repeated(u'\t', depth);
    sink.put(u'<');
    sink.put(name);
    std::size_t column = 2 * depth + 1 + name.size();
    for (std::int32_t i = 0; i < element.attribute_count(); ++i) {
        const String_desc* attribute = &element.attribute_names[i];
        const String_desc* value = &element.attribute_values[i];
        const std::u16string_view attribute_name = view_of(attribute);
        if (i > 0 && column + attribute_name.size() > xml_wrap_column) {
            // Continue under the first attribute, after the element's name.
            sink.put(line_end);
            sink.put_repeated(u'\t', depth);
            sink.put_repeated(u' ', name.size() + 1);
            column = 2 * depth + 1 + name.size();
        }
        const std::size_t value_length = xml_escaped_length(value, false);
        sink.put(u' ');
        sink.put(attribute_name);
        sink.put(u"=\"");
        sink.put_escaped(value, false, value_length);
        sink.put(u'"');
        column += 1 + attribute_name.size() + 2 + value_length + 1;
    }
    if (has_text) {
        sink.put(u'>');
        sink.put_escaped(&element.text, true, text_length);
    } else if (!has_children) {
        sink.put(u"/>");
        sink.put(line_end);
        return;
    } else {
        sink.put(u'>');
        sink.put(line_end);
    }

    for (const Xml_element* child : element.children) {
        write_element(*child, depth + 1, sink);
    }

    // End tag: straight after the text, else indented like the start tag.
    if (!has_text) {
        sink.put_repeated(u'\t', depth);
    }
    sink.put(u"</");
    sink.put(name);
    sink.put(u'>');
    sink.put(line_end);
}

// The target receives `prefix` (a text already held, or a declaration) followed by the element at
// the depth; built apart and swapped in, so the target is untouched on failure.
Cond_value write_tree(String_desc* target, std::u16string_view prefix, const Xml_element& element, std::size_t depth)
{
    Counting_sink counter;
    write_element(element, depth, counter);
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (counter.length() > limit - prefix.size()) {
        return zazo_vmgeterr;
    }
    const std::size_t total = prefix.size() + counter.length();
    try {
        String_desc built(dsc_type_w);
        char16_t* units = dsc_alloc_w(&built, total);
        if (total > 0) {
            Writing_sink writer(std::span<char16_t>(units, total));
            writer.put(prefix);
            write_element(element, depth, writer);
        }
        dsc_swap_w(target, &built);
        return 1;
    } catch (const std::bad_alloc&) {
        return zazo_vmgeterr;
    }
}

}  // namespace

std::size_t xml_escaped_length(const String_desc* text, bool text_mode) noexcept
{
    std::size_t length = 0;
    for (const char16_t c : xml_units(text)) {
        const std::u16string_view entity = entity_of(c, text_mode);
        length += entity.empty() ? 1 : entity.size();
    }
    return length;
}

std::size_t xml_write_escaped(std::span<char16_t> out, const String_desc* text, bool text_mode) noexcept
{
    std::size_t at = 0;
    for (const char16_t c : xml_units(text)) {
        const std::u16string_view entity = entity_of(c, text_mode);
        const std::size_t need = entity.empty() ? 1 : entity.size();
        if (need > out.size() - at) {
            break;
        }
        if (entity.empty()) {
            out[at] = c;
        } else {
            std::copy(entity.begin(), entity.end(), out.subspan(at, need).begin());
        }
        at += need;
    }
    return at;
}

Cond_value Xml_element::to_text(String_desc* out, bool utf16_header, bool no_header) const
{
    std::u16string_view header;
    if (!no_header) {
        header = utf16_header ? utf16_declaration : utf8_declaration;
    }
    return write_tree(out, header, *this, 0);
}

Cond_value Xml_element::to_text_bare(String_desc* out) const
{
    return write_tree(out, {}, *this, 0);
}

Cond_value Xml_element::write_text(String_desc* buffer, std::int32_t depth) const
{
    return write_tree(buffer, view_of(buffer), *this, depth < 0 ? 0 : static_cast<std::size_t>(depth));
}
