/*
 * Splits a text stream into whole lines and moves names between string views, text descriptors and
 * owned strings, with comparisons that ignore case. Record_lines reads into a borrowed buffer, so
 * a line must be used or copied before the next call overwrites it. The name helpers wrap their
 * input in a borrowed descriptor view, let the run-time convert it and copy the result out;
 * encode_name checks its bytes by running them back through decode_name.
 */
#include "color/spotlib/spotlib_text_internal.h"

#include <algorithm>
#include <array>
#include <new>

#include "rtl/text/desc_case.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/text_encoding.h"

namespace spotlib_detail {

Cond_value Record_lines::next(std::string_view* line)
{
    std::size_t length = 0;
    Cond_value status = file_stream_read_record(stream_, buffer_.size(), buffer_.data(), &length);
    if (!cond_ok(status)) {
        return status;
    }
    ++number_;
    // A full buffer holds no line end: the line goes on, unless the next piece is only its line end
    // (a line of exactly the longest length) or the file ends there.
    if (length == longest()) {
        // Two bytes are enough to tell a finished line from a longer one. With a 4096-byte buffer,
        // a line of 4095 bytes fills it; the probe then finds either an empty rest, and the line
        // is accepted, or a further byte, and it is refused.
        std::array<char, 2> rest{};
        std::size_t more = 0;
        status = file_stream_read_record(stream_, rest.size(), rest.data(), &more);
        if (cond_ok(status) && more > 0) {
            return rms_rtb;
        }
        // End of file here only means that the last line had no line end. It is still handed out,
        // and the end is left for the next call.
        if (!cond_ok(status) && status != rms_eof) {
            return status;
        }
    }
    *line = std::string_view(buffer_.data(), length);
    return 1;
}

std::string_view view_of(const String_desc& d) noexcept
{
    const std::size_t n = dsc_length_n(&d);
    return n == 0 ? std::string_view{} : std::string_view(d.text_n(), n);
}

std::u16string_view view_of_w(const String_desc& d) noexcept
{
    const std::size_t n = dsc_length_w(&d);
    return n == 0 ? std::u16string_view{} : std::u16string_view(d.text_w(), n);
}

void assign(String_desc* target, std::string_view text)
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    dsc_assign_n(target, &view);
}

void assign_w(String_desc* target, std::u16string_view text)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text.data(), text.size());
    dsc_assign_w(target, &view);
}

std::string_view trim(std::string_view text) noexcept
{
    while (!text.empty() && is_white(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_white(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The separator goes in front of the new line, so none is left after the last one: "a" then "b"
// gives a, CR LF, b.
void append_line(String_desc* lines, const String_desc& line)
{
    if (dsc_length_w(lines) > 0) {
        (void)dsc_append_cstr_w(lines, u"\r\n");
    }
    (void)dsc_append_w(lines, &line);
}

std::u16string decode_name(std::string_view name)
{
    String_desc source;
    dsc_view_buf_n(&source, name.data(), name.size());
    String_desc wide(dsc_type_w);
    (void)dsc_decode_utf8_or_ansi_w(&wide, &source);
    return std::u16string(view_of_w(wide));
}

std::string encode_name(const String_desc& wide)
{
    String_desc bytes;
    (void)dsc_init_encode_ansi_n(&bytes, &wide);
    // The round trip decides the form. U+00C3 U+00BC has the ANSI bytes C3 BC, which decode as
    // UTF-8 to the single U+00FC; the texts differ, so the name is written as UTF-8 instead.
    if (decode_name(view_of(bytes)) != view_of_w(wide)) {
        (void)dsc_encode_utf8_n(&bytes, &wide);
    }
    return std::string(view_of(bytes));
}

std::u16string fold_name(std::string_view name)
{
    String_desc source;
    dsc_view_buf_n(&source, name.data(), name.size());
    String_desc wide(dsc_type_w);
    (void)dsc_decode_utf8_or_ansi_w(&wide, &source);
    (void)dsc_lower_w(&wide);
    return std::u16string(view_of_w(wide));
}

std::u16string upper_name(std::u16string_view text)
{
    std::u16string upper(text);
    if (std::all_of(upper.begin(), upper.end(), [](char16_t c) { return c < 0x80; })) {
        std::transform(upper.begin(), upper.end(), upper.begin(), upper_ascii);
        return upper;
    }
    String_desc wide(dsc_type_w);
    dsc_view_buf_w(&wide, upper.data(), upper.size());
    // A failed mapping must not return the text as it was: such a key would no longer agree with
    // equal_nocase_w.
    if (dsc_upper_w(&wide) == 0) {
        throw std::bad_alloc();
    }
    return std::u16string(view_of_w(wide));
}

bool equal_nocase_w(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        // Case mapping keeps the length of every unit, so texts of other lengths never compare equal.
        return false;
    }
    // Most names are ASCII and most pairs differ at once: units that are equal, or ASCII letters of
    // another case, are settled here, and only a pair beyond ASCII asks the run-time's case tables.
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x == y) {
            continue;
        }
        // The loop only settles pairs it can be sure of. On leaving here, i is short of the end
        // and the run-time compares both texts again from their start, so units after this one
        // need no check here.
        if (x >= 0x80 || y >= 0x80) {
            break;
        }
        if (upper_ascii(x) != upper_ascii(y)) {
            return false;
        }
    }
    if (i == a.size()) {
        return true;
    }
    String_desc da(dsc_type_w);
    String_desc db(dsc_type_w);
    dsc_view_buf_w(&da, a.data(), a.size());
    dsc_view_buf_w(&db, b.data(), b.size());
    return dsc_compare_nocase_w(&da, &db) == 0;
}

bool equal_nocase_n(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (a.empty()) {
        return true;
    }
    String_desc da;
    String_desc db;
    dsc_view_buf_n(&da, a.data(), a.size());
    dsc_view_buf_n(&db, b.data(), b.size());
    return dsc_compare_nocase_n(&da, &db) == 0;
}

}  // namespace spotlib_detail
