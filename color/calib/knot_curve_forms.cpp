// The three serial forms of a knot curve: the binary block of gradation and calibration files, the
// "Knot" XML elements, and the comma-separated text.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "color/calib/calib_words.h"
#include "color/calib/knot_curve.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/number_text.h"

namespace {

// The header words of the binary block; readers ignore their values.
constexpr std::array<float, 4> binary_header = {1.0F, 1.0F, 0.04F, 0.01F};

// The binary reader grows its arrays at most this many knots ahead of the knots actually read, so a
// count the file cannot back never allocates more than the file holds plus this much.
constexpr std::int32_t binary_read_chunk = 4096;

}  // namespace

Cond_value Knot_curve::write_binary(Byte_buffer& buffer) const
{
    bool ok = true;
    for (const float word : binary_header) {
        ok = ok && calib_append_float(buffer, word);
    }
    ok = ok && calib_append_word(buffer, static_cast<std::uint32_t>(count()));
    for (std::int32_t i = 0; ok && i < count(); ++i) {
        ok = calib_append_float(buffer, x_[i]) && calib_append_float(buffer, y_[i]);
    }
    return ok ? 1 : zazo_vmgeterr;
}

Cond_value Knot_curve::read_binary(File_handle* file, int swap)
{
    remove_all();
    std::uint32_t word = 0;
    Cond_value status = 1;
    for (std::size_t i = 0; i <= binary_header.size(); ++i) {  // the header words, then the count
        status = calib_read_word(file, swap, &word);
        if (!cond_ok(status)) {
            return status;
        }
    }
    const auto n = static_cast<std::int32_t>(word);
    if (n <= 0) {
        return status;
    }
    // The arrays grow with the knots read rather than to the declared count at once: a count the file
    // cannot back ends in a failed read, not in an allocation of its size.
    std::int32_t read = 0;
    while (read < n) {
        if (read == count()) {
            const std::int32_t ahead = std::max(read, binary_read_chunk);
            const std::int32_t size = n - read > ahead ? read + ahead : n;
            x_.set_size(size);
            y_.set_size(size);
        }
        std::uint32_t x_bits = 0;
        std::uint32_t y_bits = 0;
        status = calib_read_word(file, swap, &x_bits);
        if (cond_ok(status)) {
            status = calib_read_word(file, swap, &y_bits);
        }
        if (!cond_ok(status)) {
            x_.set_size(read);
            y_.set_size(read);
            return status;
        }
        x_[read] = std::bit_cast<float>(x_bits);
        y_[read] = std::bit_cast<float>(y_bits);
        ++read;
    }
    return status;
}

Cond_value Knot_curve::write_xml(Xml_element* element) const
{
    String_desc knot_name(dsc_type_w);
    String_desc x_name(dsc_type_w);
    String_desc y_name(dsc_type_w);
    String_desc empty(dsc_type_w);
    dsc_view_cstr_w(&knot_name, u"Knot");
    dsc_view_cstr_w(&x_name, u"X");
    dsc_view_cstr_w(&y_name, u"Y");
    String_desc value(dsc_type_w);
    for (std::int32_t i = 0; i < count(); ++i) {
        Xml_element* knot = element->add_child(&knot_name, &empty);
        if (knot == nullptr) {
            return zazo_vmgeterr;
        }
        calib_float_text_w(&value, x_[i]);
        knot->add_attribute(&x_name, &value);
        calib_float_text_w(&value, y_[i]);
        knot->add_attribute(&y_name, &value);
    }
    return 1;
}

int Knot_curve::read_xml(const Xml_element* element, bool* refused)
{
    remove_all();
    String_desc x_name(dsc_type_w);
    String_desc y_name(dsc_type_w);
    dsc_view_cstr_w(&x_name, u"X");
    dsc_view_cstr_w(&y_name, u"Y");
    for (std::int32_t i = 0; i < element->child_count(); ++i) {
        const Xml_element* child = element->child_at(i);
        if (dsc_equals_cstr_w(&child->name, u"Knot") == 0) {
            continue;
        }
        float x = 0.0F;
        float y = 0.0F;
        if (child->get_attribute_real(&x_name, &x, refused) == 0 ||
            child->get_attribute_real(&y_name, &y, refused) == 0) {
            return 0;
        }
        x_.add(x);
        y_.add(y);
    }
    return 1;
}

const char* Knot_curve::to_text() const
{
    if (count() > text_max_knots) {
        return nullptr;
    }
    // Per thread, so the text stays valid until the same thread's next call without one thread
    // overwriting another's.
    thread_local std::array<char, text_buffer_bytes> buffer;
    char* out = buffer.data();
    char* const end = buffer.data() + buffer.size() - 1;  // room for the terminating zero
    auto put_separator = [&out, end]() {
        if (end - out < 2) {
            return false;
        }
        *out++ = ',';
        *out++ = ' ';
        return true;
    };
    // "%1.3f" of the exact float value; to_chars does the same without the process locale's point.
    auto put_number = [&out, end](float v) {
        const std::to_chars_result r = std::to_chars(out, end, v, std::chars_format::fixed, 3);
        if (r.ec != std::errc{}) {
            return false;
        }
        out = r.ptr;
        return true;
    };
    for (std::int32_t i = 0; i < count(); ++i) {
        if ((i > 0 && !put_separator()) || !put_number(x_[i]) || !put_separator() || !put_number(y_[i])) {
            return nullptr;
        }
    }
    *out = '\0';
    return buffer.data();
}

Cond_value Knot_curve::parse_text(const String_desc* text)
{
    const char* const start = text->text_n();
    const std::size_t length = dsc_length_n(text);
    std::array<float, 2 * text_max_knots> pairs{};
    std::int32_t pair_count = 0;

    // The number at the position (0 when the field holds none) and whether a comma follows, the
    // position then after it.
    std::size_t at = 0;
    auto read_field = [start, length, &at](bool* more) {
        const auto* comma = static_cast<const char*>(std::memchr(start + at, ',', length - at));
        const std::size_t field_end = comma == nullptr ? length : static_cast<std::size_t>(comma - start);
        // A number never holds a comma, so the field up to it is all there is to read.
        const Num_real number = num_read_real(std::string_view(start + at, field_end - at));
        *more = comma != nullptr;
        at = field_end + 1;
        return number;
    };
    while (length > 0) {
        bool more = false;
        const Num_real x = read_field(&more);
        if (!more) {
            break;  // a trailing x without its y
        }
        const Num_real y = read_field(&more);
        if (x.status == Num_real_status::refused || y.status == Num_real_status::refused) {
            return zazo_illcnf;
        }
        pairs[static_cast<std::size_t>(2 * pair_count)] = x.value;
        pairs[static_cast<std::size_t>(2 * pair_count + 1)] = y.value;
        ++pair_count;
        if (!more) {
            break;
        }
        if (pair_count == text_max_knots) {
            return zazo_dtblimout;
        }
        if (at == length) {
            break;
        }
    }
    remove_all();
    x_.set_size(pair_count);
    y_.set_size(pair_count);
    for (std::int32_t i = 0; i < pair_count; ++i) {
        x_[i] = pairs[static_cast<std::size_t>(2 * i)];
        y_[i] = pairs[static_cast<std::size_t>(2 * i + 1)];
    }
    return 1;
}
