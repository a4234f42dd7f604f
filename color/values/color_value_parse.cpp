/*
 * Reads colour texts into parts and chains. On the main path, in 16-bit units, the chain reader
 * asks the part reader for the head and then for one more part after each "+"; the part reader
 * picks a named form by the first character or tries the letter groups in a fixed order. 8-bit
 * text is decoded and takes the same path, while the custom forms, numbers and then a name, are
 * read from the bytes by a reader of their own. Results carry the index of the first unit not
 * read, from which the caller's rest is cut.
 */
#include "color/values/color_value_parse.h"

#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "color/icc/transform_set.h"
#include "color/values/color_value_internal.h"
#include "color/values/static_colors.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/escapes.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"
#include "rtl/text/token_scan.h"

namespace {

using Units = std::span<const char16_t>;
using cval_detail::clamp_to;
using cval_detail::is_blank;
using cval_detail::scan_letters_units;

// Text values on the 0..255 scale become percent: x 100 / 255, as the float the library has always
// used for it.
constexpr float percent_per_step = 0.3921568691730499F;
constexpr std::size_t register_word_length = 8;  // "register"

// Returns text.size() when nothing but blanks is left, so callers compare the result with the size
// before they read text[pos].
std::size_t skip_blanks(Units text, std::size_t pos) noexcept
{
    while (pos < text.size() && is_blank(text[pos])) {
        ++pos;
    }
    return pos;
}

// A null descriptor or buffer becomes an empty span, which the part reader turns into a failed
// read rather than a special case.
Units units_of(const String_desc* text) noexcept
{
    if (text == nullptr || text->pointer == nullptr) {
        return {};
    }
    return Units(text->text_w(), dsc_length_w(text));
}

// A number as the library's real parser reads it (blanks before it skipped, no decimal comma); the
// units used, 0 when none.
std::size_t parse_number(Units text, double* value)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text.data(), text.size());
    std::size_t used = 0;
    *value = num_parse_double_w(&view, &used);
    return used;
}

// The name read from 16-bit text, as it goes into the pool.
std::string to_pool_name(const String_desc* name16)
{
    // The pool holds 8-bit names, so the name is encoded first. An empty result may have a null
    // text pointer, which std::string must not be given; hence the "" in its place.
    String_desc bytes(dsc_type_n);
    static_cast<void>(dsc_init_encode_ansi_n(&bytes, name16));
    return std::string(bytes.text_n() != nullptr ? bytes.text_n() : "", dsc_length_n(&bytes));
}

// The steps come in the order of the scanner's keys "YMCK", which is also the channel order, so no
// reordering is needed. "C255M128" arrives as {0, 128, 255, 0} and becomes about {0, 50.2, 100,
// 0}.
void ymck_percent_from_steps(std::span<const float, 4> steps, Cval_four& ymck) noexcept
{
    for (std::size_t i = 0; i < ymck.size(); ++i) {
        ymck[i] = clamp_to(steps[i] * percent_per_step, 0.0F, 100.0F);
    }
}

// A default-made result means failure, which is what "return {}" gives. The stop counts from the
// start of the span that was handed in, so a caller working on a subspan has to add its own
// offset.
struct Part_result {
    bool ok = false;
    std::size_t stop = 0;  // index of the first unit not read
};

// The named forms, from `pos` (after an opening double quote when `quoted`).
Part_result parse_named(Color_value* v, Units text, std::size_t pos, bool quoted)
{
    String_desc name16(dsc_type_w);
    // This reads text[pos] unchecked: parse_part calls here only when there is a unit at pos. A
    // bracketed or single-quoted name is accepted inside double quotes too.
    if (text[pos] == u'(' || text[pos] == u'\'') {
        Units cursor = text.subspan(pos);
        if (scan_next_token_w(cursor, &name16, u"()") != scan_found) {
            return {};
        }
        // The token scan moves the cursor's start forward, so what it used is the whole length
        // less what is left.
        pos = text.size() - cursor.size();
    } else {
        // Bare, inside double quotes: up to the first comma or double quote, blanks before a comma dropped.
        std::size_t end = pos;
        while (end < text.size() && text[end] != u',' && text[end] != u'"') {
            ++end;
        }
        std::size_t name_end = end;
        // Blanks are dropped before a comma but kept before the closing quote: "Gold , %50" in
        // double quotes names Gold, while "Gold " keeps its blank as part of the name.
        if (end < text.size() && text[end] == u',') {
            while (name_end > pos && is_blank(text[name_end - 1])) {
                --name_end;
            }
        }
        dsc_assign_buf_w(text.data() + pos, name_end - pos, &name16);
        pos = end;
    }

    // Full tint holds unless a "%" follows the first comma. The definition comes behind the tint's
    // comma if there is a tint, else directly behind the name's: "(Gold), M51" is Gold at 100 with
    // a definition.
    float tint = 100.0F;
    bool alternate_follows = false;
    pos = skip_blanks(text, pos);
    if (pos < text.size() && text[pos] == u',') {
        pos = skip_blanks(text, pos + 1);
        if (pos < text.size() && text[pos] == u'%') {
            ++pos;
            if (pos < text.size() && (text[pos] == u'T' || text[pos] == u't')) {
                tint = cval_tint_marker_t;
                ++pos;
            } else {
                double number = 0.0;
                const std::size_t used = parse_number(text.subspan(pos), &number);
                // NaN has to be refused here, since clamp_to would quietly turn it into a tint of
                // 0. Numbers out of range are accepted and held, so "%150" gives 100.
                if (used == 0 || std::isnan(number)) {
                    return {};
                }
                tint = clamp_to(static_cast<float>(number), 0.0F, 100.0F);
                pos += used;
            }
            pos = skip_blanks(text, pos);
            if (pos < text.size() && text[pos] == u',') {
                pos = skip_blanks(text, pos + 1);
                alternate_follows = true;
            }
        } else {
            alternate_follows = true;
        }
    }

    const std::string name = to_pool_name(&name16);
    // Without a name the colour is a process colour of the tint given; the "T" marker stands for no
    // tint of its own and, taken as one, would give negative channels.
    if (name.empty() && tint == cval_tint_marker_t) {
        return {};
    }
    // With no definition in the text, the colour gets one of four zero channels.
    if (!alternate_follows) {
        cval_set_named_cmyk(v, name, tint, Cval_four{});
    } else {
        const Units alternate = text.subspan(pos);
        std::array<float, 4> values{};
        std::size_t stop = 0;
        // The order of the tries decides texts that fit several groups: a lone "B255" is taken as
        // Lab because LAB comes before RGB. The writer therefore puts "R0" in front when only blue
        // is set. Here stop is relative to the alternate's subspan, and pos is added back below.
        if (scan_letters_units("YMCK", alternate, values, true, &stop, nullptr, nullptr) == 1) {
            Cval_four ymck{};
            ymck_percent_from_steps(values, ymck);
            cval_set_named_cmyk(v, name, tint, ymck);
        } else if (scan_letters_units("LAB", alternate, values, true, &stop, nullptr, nullptr) == 1) {
            cval_set_named_lab(v, name, tint, std::span<const float, 3>(values.data(), 3));
        } else if (scan_letters_units("RGB", alternate, values, true, &stop, nullptr, nullptr) == 1) {
            const std::span<float, 3> rgb(values.data(), 3);
            cval_clamp_rgb(rgb);
            cval_set_named_rgb(v, name, tint, rgb);
        } else {
            return {};
        }
        pos = skip_blanks(text, pos + stop);
    }

    // The closing quote is required after whichever pieces were present; blanks behind it are
    // taken as part of this colour.
    if (quoted) {
        if (pos >= text.size() || text[pos] != u'"') {
            return {};
        }
        pos = skip_blanks(text, pos + 1);
    }
    return {true, pos};
}

// Compares without regard to ASCII case and without a length check: the caller must pass at least
// the eight units of the word.
bool starts_with_register(Units text) noexcept
{
    constexpr std::string_view word = "REGISTER";
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (cval_upper_ascii(text[i]) != static_cast<std::uint32_t>(word[i])) {
            return false;
        }
    }
    return true;
}

// The unquoted groups, each tried on the whole text. `stop_at_other` lets a group end before text it
// does not know (the caller takes the rest).
Part_result parse_group(Color_value* v, Units text, bool stop_at_other, std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    // The first group that scans wins, so the order is part of the syntax: LAB stands before HSB
    // and RGB, which share its "B", and the registration word is tested before RGB, whose key
    // letter "R" it begins with.
    std::array<float, 4> values{};
    const std::span<float, 3> triple(values.data(), 3);
    std::size_t stop = 0;
    if (scan_letters_units("LAB", text, values, stop_at_other, &stop, nullptr, nullptr) == 1) {
        cval_set_lab(v, triple);
        return {true, stop};
    }
    if (scan_letters_units("HSB", text, values, stop_at_other, &stop, nullptr, nullptr) == 1) {
        cval_set_hsb(v, triple);
        return {true, stop};
    }
    if (scan_letters_units("X", text, values, stop_at_other, &stop, nullptr, nullptr) == 1) {
        // The text's 0..255 scale becomes percent: "X128." gives 128 / 2.55, about 50.2.
        cval_set_single(v, clamp_to(values[0] / 2.55F, 0.0F, 100.0F));
        return {true, stop};
    }
    // The size test is strict so that the word can be compared in bounds and at least one unit is
    // left for the number.
    if (text.size() > register_word_length && starts_with_register(text)) {
        double number = 0.0;
        const std::size_t used = parse_number(text.subspan(register_word_length), &number);
        const std::size_t end = register_word_length + used;
        // When nothing may follow, a number that stops short of the end does not count as a
        // registration colour, and the groups below still get their try.
        if (used != 0 && (end == text.size() || stop_at_other)) {
            cval_set_registration(v, static_cast<float>(number));
            return {true, end};
        }
    }
    if (scan_letters_units("RGB", text, values, stop_at_other, &stop, nullptr, nullptr) == 1) {
        cval_clamp_rgb(triple);
        cval_set_rgb(v, triple);
        return {true, stop};
    }
    // The masks are handed to this scan alone, as "T" and "*" markers are reported for process
    // colours only.
    if (scan_letters_units("YMCK", text, values, stop_at_other, &stop, t_mask, star_mask) == 1) {
        Cval_four ymck{};
        ymck_percent_from_steps(values, ymck);
        cval_set_cmyk(v, ymck);
        return {true, stop};
    }
    return {};
}

// One part into the head of *v (its chain kept). `want_rest`: the part may end before the text does.
Part_result parse_part(Color_value* v, Units text, bool want_rest, std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    // Cleared before anything is read, so that a named, Lab, HSB, RGB, single-ink or registration
    // part reports no markers.
    for (std::uint32_t* mask : {t_mask, star_mask}) {
        if (mask != nullptr) {
            *mask = 0;
        }
    }
    // The part is built apart from *v and assigned at the end, so a read that fails halfway leaves
    // none of its pieces in the target.
    Color_value part;
    Part_result r;
    if (!text.empty()) {
        const bool quoted = text[0] == u'"';
        const std::size_t first = quoted ? 1 : 0;
        if (first < text.size()) {
            if (quoted || text[0] == u'(' || text[0] == u'\'') {
                r = parse_named(&part, text, first, quoted);
            } else {
                r = parse_group(&part, text, want_rest, t_mask, star_mask);
            }
        }
    }
    // parse_named does not know whether a rest is allowed and stops where its form ends, so
    // leftover text is refused here: "(Gold) x" fails unless the caller wants the rest.
    if (r.ok && !want_rest && r.stop != text.size()) {
        r.ok = false;
    }
    // The alternates are taken off during the assignment and put back after it, so that the head
    // alone is replaced. On failure the head becomes the no-colour value and the alternates still
    // stay.
    Color_value* chain = std::exchange(v->next, nullptr);
    cval_assign(v, r.ok ? &part : &cval_static_colors().no_colour);
    v->next = chain;
    return r;
}

struct Parse_result {
    bool ok = false;
    std::size_t rest = 0;  // index where the rest starts
};

// Success with leftover text depends on want_rest. Without it, a bad tail makes the result a
// failure, but *v keeps the head and the alternates read up to there, so callers must go by the
// result and not by the value.
Parse_result parse_chain(Color_value* v, Units text, bool want_rest, std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    // The old alternates go before the text is looked at, so they are lost even when the head
    // fails.
    cval_free_alternates(v);
    // A rest is allowed here whatever the caller wants, because a "+" may follow the head; the
    // loop below judges the leftovers itself.
    const Part_result head = parse_part(v, text, true, t_mask, star_mask);
    if (!head.ok) {
        return {};
    }
    std::size_t pos = head.stop;
    for (;;) {
        // The rest that ends the colour starts where the last part ended, blanks included.
        const std::size_t part_end = pos;
        pos = skip_blanks(text, pos);
        if (pos == text.size()) {
            return {true, pos};
        }
        if (text[pos] != u'+') {
            return {want_rest, part_end};
        }
        pos = skip_blanks(text, pos + 1);
        Color_value alternate;
        // Null masks: the markers reported to the caller are those of the head.
        const Part_result next = parse_part(&alternate, text.subspan(pos), true, nullptr, nullptr);
        if (!next.ok) {
            // The "+" and the blanks behind it count as read here, so the rest begins at the part
            // that failed.
            return {want_rest, pos};
        }
        // Each new part goes directly behind the head, so "C255+M255+Y255" is held as cyan,
        // yellow, magenta. A part that cannot be added fails the whole read, even when a rest is
        // wanted.
        if (!cval_add_alternate(v, &alternate, false)) {
            return {};
        }
        pos += next.stop;
    }
}

void set_rest_w(String_desc* rest, Units text, std::size_t from)
{
    String_desc view(dsc_type_w);
    dsc_view_buf_w(&view, text.data() + from, text.size() - from);
    dsc_assign_w(rest, &view);
}

void set_rest_n(String_desc* rest, const String_desc* text, std::size_t from)
{
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, text->text_n() + from, dsc_length_n(text) - from);
    dsc_assign_n(rest, &view);
}

// The DSC forms: `count` numbers on a 0..1 scale, then the name.
int parse_custom(const String_desc* text, std::size_t count, std::array<double, 4>& numbers, std::string& name,
                 String_desc* rest)
{
    const std::size_t length = dsc_length_n(text);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        String_desc view(dsc_type_n);
        dsc_view_buf_n(&view, text->text_n() + pos, length - pos);
        std::size_t used = 0;
        numbers[i] = num_parse_double(&view, &used);
        if (used == 0) {
            return 0;
        }
        pos += used;
    }
    String_desc after(dsc_type_n);
    dsc_view_buf_n(&after, text->text_n() + pos, length - pos);
    String_desc token(dsc_type_n);
    String_desc tail(dsc_type_n);
    if (cval_scan_paren_token(&after, &token, &tail) == 1) {
        name.assign(token.text_n() != nullptr ? token.text_n() : "", dsc_length_n(&token));
    }
    if (rest != nullptr) {
        dsc_assign_n(rest, &tail);
    }
    return 1;
}

}  // namespace

// Reads one part and keeps the alternates already on *v, unlike the chain readers, which drop
// them. A null rest means the part must use up the whole text; on 0 the rest is not written.
int cval_parse_part16(Color_value* v, const String_desc* text, String_desc* rest, std::uint32_t* t_mask,
                      std::uint32_t* star_mask)
{
    const Units units = units_of(text);
    const Part_result r = parse_part(v, units, rest != nullptr, t_mask, star_mask);
    if (!r.ok) {
        return 0;
    }
    if (rest != nullptr) {
        set_rest_w(rest, units, r.stop);
    }
    return 1;
}

// A null rest demands that the chain reach the end of the text, trailing blanks aside. On 0 the
// rest is left as it was.
int cval_parse16(Color_value* v, const String_desc* text, std::uint32_t* t_mask, std::uint32_t* star_mask,
                 String_desc* rest)
{
    const Units units = units_of(text);
    const Parse_result r = parse_chain(v, units, rest != nullptr, t_mask, star_mask);
    if (!r.ok) {
        return 0;
    }
    if (rest != nullptr) {
        set_rest_w(rest, units, r.rest);
    }
    return 1;
}

int cval_parse8(Color_value* v, const String_desc* text, std::uint32_t* t_mask, std::uint32_t* star_mask,
                String_desc* rest)
{
    String_desc wide(dsc_type_w);
    static_cast<void>(dsc_decode_ansi_w(&wide, text));
    const Units units = units_of(&wide);
    const Parse_result r = parse_chain(v, units, rest != nullptr, t_mask, star_mask);
    if (!r.ok) {
        return 0;
    }
    if (rest != nullptr) {
        // Windows-1252 decodes byte for unit, so the rest starts at the same index of the caller's bytes.
        if (units.size() == dsc_length_n(text)) {
            // Cutting the rest from the caller's own bytes spares it the way through 16-bit text
            // and back. When the lengths differ, the index does not fit the bytes, and the decoded
            // rest is encoded instead.
            set_rest_n(rest, text, r.rest);
        } else {
            String_desc rest16(dsc_type_w);
            set_rest_w(&rest16, units, r.rest);
            String_desc bytes(dsc_type_n);
            static_cast<void>(dsc_init_encode_ansi_n(&bytes, &rest16));
            dsc_assign_n(rest, &bytes);
        }
    }
    return 1;
}

int cval_parse8_update(Color_value* v, const String_desc* text, std::uint32_t* t_mask, std::uint32_t* star_mask,
                       String_desc* rest)
{
    if (cval_parse8(v, text, t_mask, star_mask, rest) != 1) {
        return 0;
    }
    // Alternates are brought up to date as well as the head; parts already valid are skipped.
    for (Color_value* part = v; part != nullptr; part = part->next) {
        if (!cval_is_valid(part)) {
            // A conversion that cannot run keeps the part's clamped channels; the colour still read.
            static_cast<void>(cval_update_cmyk(part, icc_default_transform_set()));
        }
    }
    return 1;
}

int cval_parse_custom_cmyk(const String_desc* text, Color_value* v, String_desc* rest)
{
    std::array<double, 4> cmyk{};
    std::string name;
    if (parse_custom(text, 4, cmyk, name, rest) != 1) {
        return 0;
    }
    // The text gives cyan, magenta, yellow, black, while the channels are stored yellow first, so
    // the outer two of the first three swap: "0 0.5 1 0 (Gold)" is stored as {100, 50, 0, 0}.
    const Cval_four ymck{static_cast<float>(cmyk[2] * 100.0), static_cast<float>(cmyk[1] * 100.0),
                         static_cast<float>(cmyk[0] * 100.0), static_cast<float>(cmyk[3] * 100.0)};
    cval_set_named_cmyk(v, name, 100.0F, ymck);
    return 1;
}

int cval_parse_custom_rgb(const String_desc* text, Color_value* v, String_desc* rest)
{
    // The shared reader fills an array of four; with a count of 3 the last entry stays 0 and is
    // not used.
    std::array<double, 4> numbers{};
    std::string name;
    if (parse_custom(text, 3, numbers, name, rest) != 1) {
        return 0;
    }
    // The scale changes without rounding: 0.5 becomes 127.5.
    const std::array<float, 3> rgb{static_cast<float>(numbers[0] * 255.0), static_cast<float>(numbers[1] * 255.0),
                                   static_cast<float>(numbers[2] * 255.0)};
    cval_set_rgb(v, rgb);
    cval_mark_rgb_alternate(v);
    cval_set_name(v, name);
    return 1;
}

int cval_scan_paren_token(const String_desc* text, String_desc* token, String_desc* rest)
{
    String_desc trimmed(dsc_type_n);
    dsc_assign_trimmed_n(&trimmed, text);
    String_desc word(dsc_type_n);
    String_desc after(dsc_type_n);
    // When no word is found, the token and the rest are left untouched; parse_custom relies on
    // this for its empty name and tail.
    if (scan_split_word(&trimmed, &word, &after, "()") != 1) {
        return 0;
    }
    // Octal escapes are undone only for text that stood in brackets; a bare word keeps its
    // backslashes. The test looks at the trimmed text because the word itself no longer shows
    // which form it had.
    if (trimmed.text_n()[0] == '(') {
        static_cast<void>(util_unescape_octal(&word));
    }
    dsc_assign_n(token, &word);
    dsc_assign_n(rest, &after);
    return 1;
}
