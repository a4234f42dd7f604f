#include "color/values/color_value_format.h"

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "color/values/color_value_internal.h"
#include "rtl/text/color_value_text.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/token_scan.h"

namespace {

// Percent to the 0..255 scale of the text form.
constexpr float steps_per_percent = 2.55F;

// The number writers of both widths under one name, so each form is written once for both twins.
struct Narrow {
    using Unit = char;
    static constexpr std::uint8_t type = dsc_type_n;
    static char* decimal(float v, char* out) { return num_float_to_chars_default(v, out); }
    static void cmyk(std::span<const float, 4> ymck, char** c) { num_cmyk_to_chars(ymck, c); }
    static void rgb(std::span<const float, 3> v, char** c) { num_rgb_to_chars(v, c); }
    static void lab(std::span<const float, 3> v, char** c) { num_lab_to_chars(v, c); }
    static void hsb(std::span<const float, 3> v, char** c) { num_hsb_to_chars(v, c); }
    static void name(std::string_view bytes, std::string& out) { out.append(bytes); }
    static void append(String_desc* out, const std::string& text)
    {
        String_desc view(dsc_type_n);
        dsc_view_buf_n(&view, text.data(), text.size());
        dsc_append_n(out, &view);
    }
};

struct Wide {
    using Unit = char16_t;
    static constexpr std::uint8_t type = dsc_type_w;
    static char16_t* decimal(float v, char16_t* out) { return num_float_to_chars_default_w(v, out); }
    static void cmyk(std::span<const float, 4> ymck, char16_t** c) { num_cmyk_to_chars_w(ymck, c); }
    static void rgb(std::span<const float, 3> v, char16_t** c) { num_rgb_to_chars_w(v, c); }
    static void lab(std::span<const float, 3> v, char16_t** c) { num_lab_to_chars_w(v, c); }
    static void hsb(std::span<const float, 3> v, char16_t** c) { num_hsb_to_chars_w(v, c); }
    static void name(std::string_view bytes, std::u16string& out)
    {
        String_desc narrow(dsc_type_n);
        dsc_view_buf_n(&narrow, bytes.data(), bytes.size());
        String_desc wide(dsc_type_w);
        static_cast<void>(dsc_decode_ansi_w(&wide, &narrow));
        if (wide.pointer != nullptr) {
            out.append(wide.text_w(), dsc_length_w(&wide));
        }
    }
    static void append(String_desc* out, const std::u16string& text)
    {
        String_desc view(dsc_type_w);
        dsc_view_buf_w(&view, text.data(), text.size());
        dsc_append_w(out, &view);
    }
};

template <class W>
using Text = std::basic_string<typename W::Unit>;

template <class W>
void put(Text<W>& out, std::string_view ascii)
{
    out.append(ascii.begin(), ascii.end());
}

// Runs one of the cursor writers into a buffer large enough for its longest text.
template <class W, std::size_t Max, class Write>
void put_written(Text<W>& out, const Write& write)
{
    std::array<typename W::Unit, Max> buffer{};
    typename W::Unit* cursor = buffer.data();
    write(&cursor);
    out.append(buffer.data(), cursor);
}

template <class W>
void put_decimal(Text<W>& out, float value)
{
    put_written<W, num_float_chars_max>(out, [value](typename W::Unit** c) { *c = W::decimal(value, *c); });
}

template <class W>
void put_cmyk(Text<W>& out, const Cval_four& ymck)
{
    put_written<W, num_cmyk_chars_max>(out, [&ymck](typename W::Unit** c) { W::cmyk(ymck, c); });
}

template <class W>
void put_triple(Text<W>& out, void (*write)(std::span<const float, 3>, typename W::Unit**),
                std::span<const float, 3> triple)
{
    put_written<W, num_triple_chars_max + num_rgb_chars_max>(
        out, [write, triple](typename W::Unit** c) { write(triple, c); });
}

// The text form holds every value to what its reader takes back. A real is written with three
// decimals and at most ten characters before the point, a minus sign included (more give stars), and
// no reader takes "nan" or "inf": a real held within this magnitude, NaN as 0, always reads back.
constexpr float text_real_max = 999999936.0F;  // the largest float below 1e9

float text_real(float value)
{
    return std::isnan(value) ? 0.0F : cval_detail::clamp_to(value, -text_real_max, text_real_max);
}

std::array<float, 3> text_triple(std::span<const float, 3> triple)
{
    return {text_real(triple[0]), text_real(triple[1]), text_real(triple[2])};
}

// The reader holds tints and process percents within 0..100 (NaN as 0): so does the writer, so that
// the text says what is read.
float text_percent(float value)
{
    return cval_detail::clamp_to(value, 0.0F, 100.0F);
}

// A channel as the group writes it: its value plus 0.5, truncated. Rounding before the writer sees the
// value lets a channel that rounds to 0 be left out like one that is 0, so that the text reads back
// into a colour that writes the same text.
float whole(float value)
{
    return static_cast<float>(cval_detail::trunc_to_int(static_cast<double>(value) + 0.5));
}

// Process channels as whole steps of the 0..255 scale; the channel markers pass unscaled.
Cval_four to_steps(const Cval_four& percent, bool keep_markers)
{
    Cval_four steps{};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const float p = percent[i];
        const bool marker = p == cval_channel_marker_star || p == cval_channel_marker_t;
        steps[i] = keep_markers && marker ? p : whole(text_percent(p) * steps_per_percent);
    }
    return steps;
}

// RGB within 0..255 (NaN as 0), as the reader holds it, in whole steps.
std::array<float, 3> whole_rgb(std::span<const float, 3> rgb)
{
    std::array<float, 3> held{rgb[0], rgb[1], rgb[2]};
    cval_clamp_rgb(held);
    return {whole(held[0]), whole(held[1]), whole(held[2])};
}

// The name between brackets when the bracket scanner reads exactly the name back from that, else
// between single quotes with each quote doubled.
template <class W>
void put_name(Text<W>& out, std::string_view name)
{
    bool brackets = name.find_first_of("()") == std::string_view::npos;
    if (!brackets) {
        const std::string bracketed = "(" + std::string(name) + ")";
        std::span<const char> cursor(bracketed);
        std::span<const char> token;
        brackets = scan_token_chars("()", cursor, &token) == scan_found && cursor.empty() &&
                   std::string_view(token.data(), token.size()) == name;
    }
    if (brackets) {
        put<W>(out, "(");
        W::name(name, out);
        put<W>(out, ")");
        return;
    }
    std::string quoted;
    for (const char c : name) {
        quoted += c;
        if (c == '\'') {
            quoted += c;
        }
    }
    put<W>(out, "'");
    W::name(quoted, out);
    put<W>(out, "'");
}

// A spot's definition: in the text form as it reads back (CMYK on the 0..255 scale, whole steps),
// in the display form as held (CMYK in percent).
template <class W>
void put_definition_group(Text<W>& out, const Color_value* v, bool text_form)
{
    switch (cval_get_space(v)) {
    case cval_space_lab:
        if (text_form) {
            put_triple<W>(out, W::lab, text_triple(cval_triple(v)));
        } else {
            put_triple<W>(out, W::lab, cval_triple(v));
        }
        break;
    case cval_space_rgb:
        if (text_form) {
            put_triple<W>(out, W::rgb, whole_rgb(cval_triple(v)));
        } else {
            put_triple<W>(out, W::rgb, cval_triple(v));
        }
        break;
    default:
        put_cmyk<W>(out, text_form ? to_steps(v->definition, false) : v->definition);
        break;
    }
}

template <class W>
void put_part(Text<W>& out, const Color_value* v)
{
    switch (cval_kind(v)) {
    case cval_kind_spot:
        put<W>(out, "\"");
        put_name<W>(out, cval_name(v));
        put<W>(out, ", %");
        if (v->tint == cval_tint_marker_t) {
            put<W>(out, "T");
        } else {
            put_decimal<W>(out, text_percent(v->tint));
        }
        put<W>(out, ", ");
        put_definition_group<W>(out, v, true);
        put<W>(out, "\"");
        break;
    case cval_kind_cmyk:
        put_cmyk<W>(out, to_steps(v->channels, true));
        break;
    case cval_kind_lab:
        put_triple<W>(out, W::lab, text_triple(cval_triple(v)));
        break;
    case cval_kind_hsb:
        put_triple<W>(out, W::hsb, text_triple(cval_triple(v)));
        break;
    case cval_kind_rgb:
        put_triple<W>(out, W::rgb, whole_rgb(cval_triple(v)));
        break;
    case cval_kind_single:
        put<W>(out, "X");
        put_decimal<W>(out, text_percent(v->channels[3]) * steps_per_percent);
        break;
    case cval_kind_registration:
        put<W>(out, "REGISTER");
        put_decimal<W>(out, text_real(v->tint));
        break;
    default:
        break;
    }
}

// The parts in writing order: the head, then the alternates from the last to the first.
std::vector<const Color_value*> writing_order(const Color_value* v)
{
    std::vector<const Color_value*> parts{v};
    for (const Color_value* part = v->next; part != nullptr; part = part->next) {
        parts.insert(parts.begin() + 1, part);
    }
    return parts;
}

template <class W>
void format_chain(const Color_value* v, String_desc* out, std::basic_string_view<typename W::Unit> separator)
{
    Text<W> text;
    bool first = true;
    for (const Color_value* part : writing_order(v)) {
        if (!first) {
            text.append(separator);
        }
        first = false;
        put_part<W>(text, part);
    }
    W::append(out, text);
}

struct Display_texts {
    std::u16string main;
    std::u16string group;
};

// The display form of one part; the 8-bit outputs take it encoded (every character it writes beyond
// the name is ASCII, and the name comes from Windows-1252).
Display_texts display_part(const Color_value* v, bool separate)
{
    Display_texts t;
    switch (cval_kind(v)) {
    case cval_kind_spot: {
        Wide::name(cval_name(v), t.main);
        std::u16string tint;
        put_decimal<Wide>(tint, v->tint);
        put<Wide>(tint, "% ");
        if (separate) {
            t.group = tint;
        } else {
            t.main += u" " + tint;
        }
        put_definition_group<Wide>(t.group, v, false);
        break;
    }
    case cval_kind_lab:
        put_triple<Wide>(t.group, Wide::lab, cval_triple(v));
        break;
    case cval_kind_hsb:
        put_triple<Wide>(t.group, Wide::hsb, cval_triple(v));
        break;
    case cval_kind_rgb:
        put_triple<Wide>(t.group, Wide::rgb, cval_triple(v));
        break;
    case cval_kind_registration:
        put<Wide>(t.main, "REGISTER ");
        put_decimal<Wide>(t.group, v->tint);
        break;
    case cval_kind_cmyk:
    case cval_kind_single:
        put_cmyk<Wide>(t.group, v->channels);
        break;
    default:
        break;
    }
    if (!separate) {
        t.main += t.group;
        t.group.clear();
    }
    return t;
}

void assign_display(String_desc* out, const std::u16string& text)
{
    String_desc wide(dsc_type_w);
    dsc_view_buf_w(&wide, text.data(), text.size());
    if (out->type == dsc_type_w) {
        dsc_assign_w(out, &wide);
    } else {
        String_desc narrow(dsc_type_n);
        static_cast<void>(dsc_init_encode_ansi_n(&narrow, &wide));
        dsc_assign_n(out, &narrow);
    }
}

void display(const std::vector<const Color_value*>& parts, String_desc* main, String_desc* second)
{
    Display_texts joined;
    bool first = true;
    for (const Color_value* part : parts) {
        const Display_texts t = display_part(part, second != nullptr);
        if (!first) {
            joined.main += u'+';
            joined.group += u'+';
        }
        first = false;
        joined.main += t.main;
        joined.group += t.group;
    }
    assign_display(main, joined.main);
    if (second != nullptr) {
        assign_display(second, joined.group);
    }
}

}  // namespace

void cval_format_part8(const Color_value* v, String_desc* out)
{
    std::string text;
    put_part<Narrow>(text, v);
    Narrow::append(out, text);
}

void cval_format_part16(const Color_value* v, String_desc* out)
{
    std::u16string text;
    put_part<Wide>(text, v);
    Wide::append(out, text);
}

void cval_format_chain8(const Color_value* v, String_desc* out, std::string_view separator)
{
    format_chain<Narrow>(v, out, separator);
}

void cval_format_chain16(const Color_value* v, String_desc* out, std::u16string_view separator)
{
    format_chain<Wide>(v, out, separator);
}

void cval_format8(const Color_value* v, String_desc* out)
{
    cval_format_chain8(v, out, "+");
}

void cval_format16(const Color_value* v, String_desc* out)
{
    cval_format_chain16(v, out, u"+");
}

void cval_format_display_part(const Color_value* v, String_desc* main, String_desc* second)
{
    display({v}, main, second);
}

void cval_format_display(const Color_value* v, String_desc* main, String_desc* second)
{
    display(writing_order(v), main, second);
}
