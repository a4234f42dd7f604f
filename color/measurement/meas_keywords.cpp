/*
 * Turns words of measurement files into stored numbers and back, and splits a measurement-source
 * text into its settings. Word lookups scan small constant tables row by row through one
 * case-blind comparison; illuminants and conditions also retry with part of a name that ends in
 * parentheses. Unknown words end at a default number, while unknown numbers give a fallback name
 * or, in the 16-bit variants, false. The source parser cuts its text into keys and values in place
 * and hands most values to these same lookups. No state is kept between calls.
 */
#include "color/measurement/meas_keywords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/text_encoding.h"

namespace {

// The name must view a whole string literal, because its data pointer is later handed out as a
// NUL-terminated text.
struct Named_number {
    std::string_view name;
    std::int32_t number;
};

// Numbers are not row positions ("Blackbody" is 19 in the sixth row), so lookups search. Keep the
// array size equal to the rows: a spare element would have an empty name and number 0, and an
// empty input would match it.
constexpr std::array<Named_number, 19> illuminants{{
    {"A", 1},   {"B", 2},    {"C", 3},    {"D", 4},    {"E", 10},   {"Blackbody", 19}, {"D50", 5},
    {"D55", 6}, {"D65", 7},  {"D75", 8},  {"D93", 9},  {"F2", 11},  {"F6", 12},        {"F7", 13},
    {"F8", 14}, {"F10", 15}, {"F11", 16}, {"F12", 17}, {"U30", 18},
}};

// No row has number 0, the default condition, so that number gives an empty name and a false
// answer from the lookup.
constexpr std::array<Named_number, 10> conditions{{
    {"M0", 1},
    {"M1", 2},
    {"M2", 3},
    {"M3", 4},
    {"Flash", 5},
    {"LED", 6},
    {"Ambient", 7},
    {"C1", 8},
    {"C2", 9},
    {"C3", 10},
}};

constexpr std::array<Named_number, 2> speculars{{{"SPIN", 1}, {"SPEX", 2}}};

// Number 1 has two names; asking for its name gives the first.
constexpr std::array<Named_number, 6> filters{{
    {"None", 1},
    {"No", 1},
    {"Pol", 2},
    {"D65", 3},
    {"UVCut", 4},
    {"D50", 5},
}};

const Named_number* find_keyword_row(std::span<const Named_number> table, std::string_view name)
{
    for (const Named_number& row : table) {
        if (meas_same_word(name, row.name)) {
            return &row;
        }
    }
    return nullptr;
}

const char* name_of(std::span<const Named_number> table, std::int32_t number, const char* fallback) noexcept
{
    for (const Named_number& row : table) {
        if (row.number == number) {
            return row.name.data();
        }
    }
    return fallback;
}

// The null fallback separates a missing number from a found one, which a default name could not
// do.
bool text_w(std::span<const Named_number> table, std::int32_t number, String_desc* out)
{
    const char* name = name_of(table, number, nullptr);
    if (name == nullptr) {
        dsc_clear_w(out);
        return false;
    }
    dsc_decode_ansi_cstr_w(out, name);
    return true;
}

// "D65 (daylight)" matches no row, so the text before the parenthesis, trimmed to "D65", is tried
// next and gives 7.
std::int32_t illuminant_of(std::string_view name)
{
    // Each round of the parenthesis fall-back removes at least the closing parenthesis.
    for (;;) {
        if (const Named_number* row = find_keyword_row(illuminants, name)) {
            return row->number;
        }
        std::string_view before;
        if (!meas_wildcard_capture("(*)\\(*\\)", name, &before)) {
            return meas_default_illuminant;
        }
        name = meas_trim_blanks(before);
    }
}

// "Spectral (M1)" is retried as "M1" and gives 2. The inner part is not trimmed, so "( M1 )" ends
// at the default 0.
std::int32_t condition_of(std::string_view name)
{
    for (;;) {
        if (const Named_number* row = find_keyword_row(conditions, name)) {
            return row->number;
        }
        std::string_view inner;
        if (!meas_wildcard_capture("*\\((*)\\)", name, &inner)) {
            return meas_default_condition;
        }
        name = inner;
    }
}

}  // namespace

bool meas_same_word(std::string_view token, std::string_view word)
{
    // Differing lengths settle the answer before any descriptor is built; two empty texts count as
    // equal.
    if (token.size() != word.size()) {
        return false;
    }
    if (token.empty()) {
        return true;
    }
    const String_desc a = meas_view_of(token);
    const String_desc b = meas_view_of(word);
    return dsc_compare_nocase_n(&a, &b) == 0;
}

std::int32_t meas_illuminant_from_name(const char* name)
{
    return illuminant_of(meas_cstr_view(name));
}

const char* meas_illuminant_name(std::int32_t number) noexcept
{
    return name_of(illuminants, number, "D50");
}

bool meas_illuminant_text_w(std::int32_t number, String_desc* out)
{
    return text_w(illuminants, number, out);
}

std::int32_t meas_condition_from_name(const char* name)
{
    return condition_of(meas_cstr_view(name));
}

const char* meas_condition_name(std::int32_t number) noexcept
{
    return name_of(conditions, number, "");
}

std::int32_t meas_specular_from_name(const char* name)
{
    const Named_number* row = find_keyword_row(speculars, meas_cstr_view(name));
    return row != nullptr ? row->number : meas_default_specular;
}

const char* meas_specular_name(std::int32_t number) noexcept
{
    return name_of(speculars, number, "");
}

// Filters have their own numbering: "D65" is 3 here but 7 as an illuminant, so the numbers are not
// interchangeable.
std::int32_t meas_filter_from_name(const char* name)
{
    const Named_number* row = find_keyword_row(filters, meas_cstr_view(name));
    return row != nullptr ? row->number : meas_default_filter;
}

const char* meas_filter_name(std::int32_t number) noexcept
{
    return name_of(filters, number, "");
}

bool meas_filter_text_w(std::int32_t number, String_desc* out)
{
    return text_w(filters, number, out);
}

std::int32_t meas_observer_from_text(const char* text)
{
    std::int32_t value = 0;
    const Meas_scan_target targets[] = {&value};
    return meas_scan_format(meas_cstr_view(text), "%d", targets) == 1 && value == 10 ? 10 : meas_default_observer;
}

bool meas_observer_text_w(std::int32_t observer, String_desc* out)
{
    // Observers 20 to 23 pass meas_observer_or_default but have no text here, so they give false.
    if (observer == 2 || observer == 10) {
        dsc_assign_cstr_w(out, observer == 2 ? u"2" : u"10");
        return true;
    }
    dsc_clear_w(out);
    return false;
}

std::int32_t meas_observer_or_default(std::int32_t observer) noexcept
{
    const bool known = observer == 2 || observer == 10 || (observer >= 20 && observer <= 23);
    return known ? observer : meas_default_observer;
}

std::int32_t meas_pass_value(std::int32_t value) noexcept
{
    return value;
}

int meas_parse_source(char* text, std::int32_t* illuminant, std::int32_t* observer, std::int32_t* filter,
                      String_desc* condition)
{
    *illuminant = meas_default_illuminant;
    *observer = meas_default_observer;
    *filter = meas_default_filter;
    // All outputs get their defaults before the null check, so a null text still leaves them
    // defined.
    dsc_clear_n(condition);
    if (text == nullptr) {
        return 1;
    }
    char* at = text;
    for (;;) {
        while (meas_is_blank(*at)) {
            ++at;
        }
        if (*at == '\0') {
            return 1;
        }
        char* equals = std::strchr(at, '=');
        if (equals == nullptr) {
            return 1;
        }
        *equals = '\0';
        const char* key = at;
        char* value = equals + 1;
        char* end = value;
        while (*end != '\0' && !meas_is_blank(*end)) {
            ++end;
        }
        // At the end of the text the position stays on the terminator, which ends the next round;
        // stepping past it would read beyond the text.
        at = end;
        if (*end != '\0') {
            *end = '\0';
            at = end + 1;
        }
        // The key keeps blanks before the '=', so "Filter =Pol" matches nothing and is skipped. A
        // repeated key overwrites the earlier value.
        const std::string_view key_view(key);
        if (meas_same_word(key_view, "Illumination")) {
            *illuminant = meas_illuminant_from_name(value);
        } else if (meas_same_word(key_view, "ObserverAngle")) {
            *observer = meas_observer_from_text(value);
        } else if (meas_same_word(key_view, "Filter")) {
            *filter = meas_filter_from_name(value);
        } else if (meas_same_word(key_view, "MeasurementCondition")) {
            dsc_assign_cstr_n(condition, value);
        }
    }
}

Num_real meas_read_real(std::string_view text)
{
    return num_read_real(text, meas_value_syntax);
}
