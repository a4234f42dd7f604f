/*
 * Judges texts by their form and reports the result as a GoogleTest assertion. The public checks
 * work out a bool from small helpers and pass it to judged, which on failure quotes the text and
 * says what was expected. Conditions are chained so that a length test comes before any indexing
 * or substr that relies on it; keep that order when changing one. Nothing here keeps state between
 * calls.
 */
#include "tests/support/text_shape.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace test_support {

namespace {

// Compares with the ASCII range itself, so the locale plays no part and bytes above ASCII,
// negative where char is signed, are simply refused.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_lower_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f');
}
bool is_upper_hex(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'F');
}

// Under the shape "99:99", "12:30" fits, while "1:30" fails by its length and "12-30" at index 2.
// A shape cannot demand a literal 9, since '9' accepts any digit.
bool fits(std::string_view text, std::string_view shape)
{
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (shape[i] == '9' ? !is_digit(text[i]) : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

bool is_one_line(std::string_view text)
{
    return text.find_first_of("\n\r") == std::string_view::npos;
}

// The UUID's 8-4-4-4-12 form: each 'x' a digit that passes `digit`, each '-' itself.
template <typename Digit>
bool has_uuid_form(std::string_view text, Digit digit)
{
    // 36 characters, with dashes at indexes 8, 13, 18 and 23.
    constexpr std::string_view form = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (form[i] == '-' ? text[i] != '-' : !digit(text[i])) {
            return false;
        }
    }
    return true;
}

::testing::AssertionResult judged(bool ok, std::string_view text, const std::string& expected)
{
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << text << "\" is not " << expected;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

}  // namespace

::testing::AssertionResult has_shape(std::string_view text, std::string_view shape)
{
    return judged(fits(text, shape), text, "of the shape " + quoted(shape));
}

::testing::AssertionResult contains_shape(std::string_view text, std::string_view shape)
{
    bool found = false;
    // The size test must precede the subtraction, which is unsigned and would wrap for a text
    // shorter than the shape. A text of 10 and a shape of 4 give starts 0 to 6. An empty shape is
    // found at once, even in an empty text.
    for (std::size_t i = 0; !found && shape.size() <= text.size() && i <= text.size() - shape.size(); ++i) {
        found = fits(text.substr(i, shape.size()), shape);
    }
    return judged(found, text, "a text holding the shape " + quoted(shape));
}

::testing::AssertionResult starts_with_shape(std::string_view text, std::string_view shape)
{
    // The size test comes first because substr throws when its start lies beyond the end of the
    // text.
    const bool ok = text.size() >= shape.size() && fits(text.substr(0, shape.size()), shape) &&
                    is_one_line(text.substr(shape.size()));
    return judged(ok, text, "one line beginning with the shape " + quoted(shape));
}

::testing::AssertionResult is_enclosed_line(std::string_view text, std::string_view before, std::string_view after)
{
    // Strictly longer, so that something lies between and the two ends cannot share characters:
    // "abc" does not pass as "ab" before and "bc" after.
    const bool ok = text.size() > before.size() + after.size() && text.starts_with(before) && text.ends_with(after) &&
                    is_one_line(text.substr(before.size(), text.size() - before.size() - after.size()));
    return judged(ok, text, "one line of text between " + quoted(before) + " and " + quoted(after));
}

::testing::AssertionResult is_upper_hex_after(std::string_view text, std::string_view prefix)
{
    // Strictly longer, since the loop below would accept the bare prefix without having seen a
    // digit.
    bool ok = text.size() > prefix.size() && text.starts_with(prefix);
    for (std::size_t i = prefix.size(); ok && i < text.size(); ++i) {
        ok = is_upper_hex(text[i]);
    }
    return judged(ok, text, quoted(prefix) + " followed by upper-case hexadecimal digits");
}

::testing::AssertionResult is_dotted_quad(std::string_view text)
{
    std::size_t groups = 0;
    std::size_t digits = 0;
    bool ok = true;
    for (std::size_t i = 0; ok && i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            ok = digits >= 1 && digits <= 3;
            ++groups;
            digits = 0;
        } else {
            ok = is_digit(text[i]);
            ++digits;
        }
    }
    return judged(ok && groups == 4, text, "four groups of one to three digits parted by dots");
}

::testing::AssertionResult is_uuid(std::string_view text)
{
    return judged(has_uuid_form(text, is_lower_hex), text, "a UUID in lower-case hexadecimal");
}

::testing::AssertionResult is_random_uuid(std::string_view text)
{
    // Index 14 starts the third group (the version) and 19 the fourth (the variant). The form
    // check before them guarantees 36 characters, so both indexes exist.
    const bool ok = has_uuid_form(text, is_lower_hex) && text[14] == '4' &&
                    std::string_view("89ab").find(text[19]) != std::string_view::npos;
    return judged(ok, text, "a random (version 4) UUID in lower-case hexadecimal");
}

::testing::AssertionResult is_ctime_text(std::string_view text)
{
    constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // 24 is 3 for the weekday, a space, 3 for the month and 17 for the rest. The month is judged
    // by its letter case alone, so "Xyz" would pass.
    const bool ok = text.size() == 24 && std::ranges::find(weekdays, text.substr(0, 3)) != weekdays.end() &&
                    text[3] == ' ' && is_upper(text[4]) && is_lower(text[5]) && is_lower(text[6]) &&
                    fits(text.substr(7), " 99 99:99:99 9999");
    return judged(ok, text, "a ctime text (\"Www Mmm 99 99:99:99 9999\")");
}

}  // namespace test_support
