/*
 * Builds an address from a template by filling its placeholders with percent-encoded values.
 * jmf_expand_server_url gathers three page lists from the document's stamps and hands them, with
 * the path and the two names, to jmf_expand_template, which encodes all six values before it scans
 * the template. Only the values are encoded; the template's own text passes unchanged, so its
 * slashes and query signs keep their meaning.
 */
#include "plugin/jmf_url.h"

#include <array>
#include <string>
#include <string_view>

#include "plugin/jmf_text.h"
#include "plugin/stamp_annotation.h"
#include "rtl/text/text_encoding.h"

namespace {

// The ranges are spelled out, so the answer does not vary with the locale as isalnum's can.
// Separators are not kept: a backslash in a path becomes "%5c".
bool kept_as_is(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_';
}

}  // namespace

int jmf_percent_encode(const String_desc* value, String_desc* out)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string encoded;
    const std::size_t length = value != nullptr ? dsc_length_n(value) : 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned, because a negative char from 0x80 up would index outside the digit table after
        // the shift.
        const auto byte = static_cast<unsigned char>(value->text_n()[i]);
        if (kept_as_is(byte)) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            // Always two digits: "%5" followed by a digit would read as another byte.
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    char* text = dsc_alloc_n(out, encoded.size());
    if (text != nullptr) encoded.copy(text, encoded.size());
    return 1;
}

int jmf_percent_encode_w(const String_desc* value, String_desc* out)
{
    String_desc ansi;
    String_desc encoded;
    // The escapes stand for ANSI bytes, not UTF-8: under code page 1252 an a-umlaut becomes "%e4",
    // not "%c3%a4".
    dsc_init_encode_ansi_n(&ansi, value);
    jmf_percent_encode(&ansi, &encoded);
    dsc_decode_ansi_w(out, &encoded);
    return 1;
}

void jmf_expand_template(const String_desc* url_template, const Jmf_url_values& values, String_desc* out)
{
    struct Placeholder {
        std::u16string_view name;
        const String_desc* value;
    };
    const std::array<Placeholder, 6> placeholders{{
        {u"{lumorafilename}", values.file_name},
        {u"{computername}", values.computer_name},
        {u"{username}", values.user_name},
        {u"{release}", values.approved_pages},
        {u"{reject}", values.rejected_pages},
        {u"{release_but}", values.approved_but_pages},
    }};
    std::array<String_desc, 6> encoded{String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
                                       String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    for (std::size_t i = 0; i < placeholders.size(); ++i) jmf_percent_encode_w(placeholders[i].value, &encoded[i]);

    // Literal text is copied as it stands; a "{" starts a placeholder only when the text up to the
    // next "}" is one of the six, else it is literal too.
    const std::u16string_view text = jmf_units(url_template);
    // The view borrows the template's units, so the result is gathered here and `out` is written
    // only after the loop.
    std::u16string result;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find(u'{', position);
        if (open == std::u16string_view::npos) {
            result.append(text.substr(position));
            break;
        }
        result.append(text.substr(position, open - position));
        const std::size_t close = text.find(u'}', open);
        // The array's size means "no match" and also stands when there is no closing brace.
        std::size_t matched = placeholders.size();
        if (close != std::u16string_view::npos) {
            // The candidate includes both braces and must match exactly, letter case too:
            // "{Release}" stays literal.
            const std::u16string_view candidate = text.substr(open, close - open + 1);
            for (std::size_t i = 0; i < placeholders.size(); ++i) {
                if (candidate == placeholders[i].name) matched = i;
            }
        }
        if (matched == placeholders.size()) {
            // Only the brace is consumed, so a placeholder behind a stray one is still found: in
            // "{x{release}" the first candidate is the whole text and fails, then the second brace
            // starts a match.
            result.push_back(u'{');
            position = open + 1;
        } else {
            // The scan goes on in the template, not in the inserted value, so a value is never
            // expanded itself.
            result.append(jmf_units(&encoded[matched]));
            position = close + 1;
        }
    }
    if (result.empty()) {
        dsc_clear_w(out);
    } else {
        dsc_assign_buf_w(result.data(), result.size(), out);
    }
}

void jmf_expand_server_url(host_abi::Doc doc, const String_desc* url_template, const String_desc* path,
                           const String_desc* computer_name, const String_desc* user_name, String_desc* out)
{
    String_desc approved(dsc_type_w);
    String_desc rejected(dsc_type_w);
    String_desc approved_but(dsc_type_w);
    annot_page_list(&approved, doc, stamp_approved);
    annot_page_list(&rejected, doc, stamp_rejected);
    annot_page_list(&approved_but, doc, stamp_approved_but);
    if (out == nullptr) return;
    // The values hold pointers to the three local lists, which live until this call has returned.
    jmf_expand_template(url_template,
                        Jmf_url_values{path, computer_name, user_name, &approved, &rejected, &approved_but}, out);
}
