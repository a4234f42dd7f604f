/*
 * Turns names, texts and numbers into children and attributes of the XML model, and brings
 * imported dates and tolerance keys into a form the schema takes. Child names, except those of
 * add_bare, are built by prefixed_name, and each new child passes through checked before a caller
 * sees it. date_time_text moves a Date_scanner once across the trimmed text, each step running
 * only if the one before it matched, and takes the fallback as soon as the form is broken.
 */
#include "color/cxf/cxf3_writer_internal.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "color/colorimetry/delta_e_metrics.h"
#include "rtl/text/number_text.h"

namespace cxf_xml {

namespace {

// Children made below all pass through here, so callers such as add_tag use the result without a
// null test.
Xml_element* checked(Xml_element* child)
{
    if (child == nullptr) {
        throw std::bad_alloc();
    }
    return child;
}

void prefixed_name(const Xml_element* parent, const String_desc* local, String_desc* out)
{
    // The prefix arrives with its colon, so "cc:" and "Tag" join to "cc:Tag". It replaces out
    // before local is read, so the two must be different descriptors.
    xml_get_prefix(&parent->name, out);
    dsc_append_w(out, local);
}

// Reads the lexical forms of xs:date and xs:dateTime (XML Schema part 2, 3.2.7 and 3.2.9) with a
// four-digit year, fields checked against the calendar.
class Date_scanner {
public:
    explicit Date_scanner(std::u16string_view text) noexcept : text_(text) {}

    // The number of the next `digits` digits, at most `high` (and at least `low`); consumed when it fits.
    std::optional<int> number(std::size_t digits, int low, int high) noexcept
    {
        // The subtraction cannot wrap, since at_ never passes the end of the text.
        if (text_.size() - at_ < digits) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char16_t c = text_[at_ + i];
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (c - u'0');
        }
        // The position moves only after the range test, so a refused number such as month 13
        // leaves the scanner where it was.
        if (value < low || value > high) {
            return std::nullopt;
        }
        at_ += digits;
        return value;
    }
    bool literal(char16_t c) noexcept
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool at_end() const noexcept { return at_ == text_.size(); }
    std::size_t position() const noexcept { return at_; }

    // "Z", "+hh:mm" or "-hh:mm" (at most 14:00), or nothing.
    bool zone() noexcept
    {
        if (at_end() || literal(u'Z')) {
            return true;
        }
        // A literal that does not match consumes nothing, which lets the second sign be tried at
        // the same place.
        if (!literal(u'+') && !literal(u'-')) {
            return false;
        }
        const std::optional<int> hours = number(2, 0, 14);
        if (!hours || !literal(u':')) {
            return false;
        }
        // Hour 14 allows only minutes 00: "+13:59" passes, "+14:30" does not.
        const std::optional<int> minutes = number(2, 0, *hours == 14 ? 0 : 59);
        return minutes.has_value();
    }

private:
    std::u16string_view text_;
    std::size_t at_ = 0;
};

int date_month_days(int year, int month) noexcept
{
    // The month must be 1 to 12, as it indexes the table. 2000 is a leap year and 1900 is not.
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool is_date_blank(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

void assign_or_clear(String_desc* out, const String_desc* text)
{
    if (text == nullptr) {
        dsc_clear_w(out);
    } else {
        dsc_assign_w(out, text);
    }
}

}  // namespace

void date_time_text(const String_desc* date, const String_desc* fallback, String_desc* out)
{
    std::u16string_view text;
    if (!empty(date)) {
        text = std::u16string_view(dsc_unit_ptr_w(date, 0), dsc_length_w(date));
    }
    while (!text.empty() && is_date_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_date_blank(text.back())) {
        text.remove_suffix(1);
    }
    Date_scanner scan(text);
    // Year "0000" is refused by the lower bound.
    const std::optional<int> year = scan.number(4, 1, 9999);
    std::optional<int> month;
    std::optional<int> day;
    if (year && scan.literal(u'-')) {
        month = scan.number(2, 1, 12);
    }
    if (month && scan.literal(u'-')) {
        // The day's limit depends on the year and month already read, so "2023-02-29" ends in the
        // fallback.
        day = scan.number(2, 1, date_month_days(*year, *month));
    }
    if (!day) {
        assign_or_clear(out, fallback);
        return;
    }
    // Kept before time and zone are read, because midnight goes between date and zone:
    // "2024-03-01+02:00" becomes "2024-03-01T00:00:00+02:00".
    const std::size_t date_end = scan.position();
    bool fits = false;
    bool midnight = false;
    if (scan.literal(u'T')) {
        // Each number counts by being present, not by its value, so hour "00" passes; "24:00:00"
        // is out of range and takes the fallback.
        fits = scan.number(2, 0, 23) && scan.literal(u':') && scan.number(2, 0, 59) && scan.literal(u':') &&
               scan.number(2, 0, 59);
        if (fits && scan.literal(u'.')) {
            // A point needs at least one digit after it; the loop then takes any further ones.
            fits = scan.number(1, 0, 9).has_value();
            while (fits && scan.number(1, 0, 9)) {
            }
        }
    } else {
        fits = true;
        midnight = true;
    }
    // zone accepts an empty rest and stops after what it recognises, so the end test is what
    // refuses trailing text such as "Zx".
    if (!fits || !scan.zone() || !scan.at_end()) {
        assign_or_clear(out, fallback);
        return;
    }
    // An own copy, since text only borrows the buffer of date and the time may have to be
    // inserted.
    std::u16string result(text);
    if (midnight) {
        result.insert(date_end, u"T00:00:00");
    }
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, result.data(), result.size());
    dsc_assign_w(out, &view);
}

bool empty(const String_desc* text) noexcept
{
    return text == nullptr || dsc_is_empty_w(text);
}

Xml_element* add_bare(Xml_element* parent, const char16_t* name, const String_desc* text)
{
    String_desc child_name(dsc_type_w);
    dsc_view_cstr_w(&child_name, name);
    return checked(parent->add_child(&child_name, text));
}

Xml_element* add(Xml_element* parent, const char16_t* local, const String_desc* text)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    String_desc name(dsc_type_w);
    prefixed_name(parent, &local_name, &name);
    return checked(parent->add_child(&name, text));
}

Xml_element* add_float_named(Xml_element* parent, const String_desc* local, float value, int precision)
{
    String_desc name(dsc_type_w);
    prefixed_name(parent, local, &name);
    return checked(parent->add_child_float(&name, value, precision));
}

Xml_element* add_float(Xml_element* parent, const char16_t* local, float value, int precision)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    return add_float_named(parent, &local_name, value, precision);
}

Xml_element* add_int(Xml_element* parent, const char16_t* local, std::uint32_t value)
{
    String_desc local_name(dsc_type_w);
    dsc_view_cstr_w(&local_name, local);
    String_desc name(dsc_type_w);
    prefixed_name(parent, &local_name, &name);
    return checked(parent->add_child_int(&name, value));
}

void set(Xml_element* element, const char16_t* attribute, const String_desc* value)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, attribute);
    const String_desc none(dsc_type_w);
    element->set_attribute(&name, value != nullptr ? value : &none);
}

void set_float(Xml_element* element, const char16_t* attribute, float value, int precision)
{
    String_desc text(dsc_type_w);
    num_float_to_text_w(value, precision, &text);
    set(element, attribute, &text);
}

void add_tag(Xml_element* parent, const char16_t* name, const String_desc* value)
{
    Xml_element* tag = add(parent, u"Tag");
    String_desc tag_name(dsc_type_w);
    dsc_view_cstr_w(&tag_name, name);
    set(tag, u"Name", &tag_name);
    set(tag, u"Value", value);
}

void tolerance_element_name(const String_desc* tolerance_key, String_desc* out)
{
    std::int32_t metric = 0;
    // The key is mapped to a metric and the metric back to its key, so the name comes from the
    // metric table, never from the imported text. Should the second lookup fail after touching
    // out, the default below replaces it.
    if (!empty(tolerance_key) && cie_metric_by_tolerance_key(tolerance_key, &metric) == 1 &&
        cie_metric_tolerance_key(metric, out) == 1 && !dsc_is_empty_w(out)) {
        return;
    }
    dsc_assign_cstr_w(out, u"dE2000Tol");
}

}  // namespace cxf_xml
