// Checks of a text's shape (a date, a time stamp, a UUID, an identifier) where its value cannot be
// known in advance. Each check fails with the text and what it should have been, so EXPECT_TRUE shows
// the offending text.
//
// A shape is a text in which '9' stands for one ASCII digit and every other character for itself:
// "9999-99-99T99:99:99" is an ISO date and time without zone.
#ifndef LUMORA_TESTS_SUPPORT_TEXT_SHAPE_H
#define LUMORA_TESTS_SUPPORT_TEXT_SHAPE_H

#include <gtest/gtest.h>

#include <string_view>

namespace test_support {

// The whole text has the shape: as many characters, each as the shape's character says.
::testing::AssertionResult has_shape(std::string_view text, std::string_view shape);

// Some run of the text has the shape.
::testing::AssertionResult contains_shape(std::string_view text, std::string_view shape);

// The text begins with the shape, and the rest of it (possibly nothing) is one line: no '\n' or '\r'.
::testing::AssertionResult starts_with_shape(std::string_view text, std::string_view shape);

// The text is `before`, at least one character of one line (no '\n' or '\r'), then `after`.
::testing::AssertionResult is_enclosed_line(std::string_view text, std::string_view before, std::string_view after);

// The text is `prefix` followed by one or more upper-case hexadecimal digits (0-9, A-F).
::testing::AssertionResult is_upper_hex_after(std::string_view text, std::string_view prefix);

// Four groups of one to three ASCII digits, parted by dots ("127.0.0.1"); the value is not checked.
::testing::AssertionResult is_dotted_quad(std::string_view text);

// A UUID in lower-case hexadecimal, 8-4-4-4-12 digits.
::testing::AssertionResult is_uuid(std::string_view text);

// A random (version 4) UUID of RFC 4122 in that form: version digit 4, variant digit 8, 9, a or b.
::testing::AssertionResult is_random_uuid(std::string_view text);

// The C library's ctime form without its line end, "Www Mmm 99 99:99:99 9999": an English weekday
// abbreviation, a capital and two small letters for the month, then day, time and year.
::testing::AssertionResult is_ctime_text(std::string_view text);

}  // namespace test_support

#endif  // LUMORA_TESTS_SUPPORT_TEXT_SHAPE_H
