/*
 * Checks the hash and the equality routines for narrow and wide descriptors. Small helpers wrap
 * plain texts in descriptors and call one routine each, so the tests can list inputs next to
 * results. Both parts also use texts of 70000 units, which exceed a 16-bit count.
 */
#include "rtl/text/desc_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/text/string_desc.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::view_n;
using text_test::view_w;

// Each runs the routine over fresh views of the texts.
std::uint32_t hash_n(std::string_view text)
{
    const String_desc d = view_n(text);
    return dsc_hash_n(&d);
}

std::uint32_t hash_w(std::u16string_view text)
{
    const String_desc d = view_w(text);
    return dsc_hash_w(&d);
}

int equal_n(std::string_view a, std::string_view b)
{
    const String_desc da = view_n(a);
    const String_desc db = view_n(b);
    return dsc_equal8(&da, &db);
}

int equal_w(std::u16string_view a, std::u16string_view b)
{
    const String_desc da = view_w(a);
    const String_desc db = view_w(b);
    return dsc_equals_w(&da, &db);
}

// The second text is handed on unchanged, so a null pointer reaches the routine itself.
int equals_cstr_n(std::string_view a, const char* b)
{
    const String_desc da = view_n(a);
    return dsc_equals_cstr_n(&da, b);
}

int equals_cstr_w(std::u16string_view a, const char16_t* b)
{
    const String_desc da = view_w(a);
    return dsc_equals_cstr_w(&da, b);
}

// The hash as the stored indexes expect it, written out with the sign of each byte.
std::uint32_t signed_byte_hash(std::string_view text)
{
    // The sign is worked out by hand so that the result does not depend on whether char is signed
    // on the platform. The cast to unsigned makes a negative byte wrap modulo 2^32, as the sum
    // does.
    std::uint32_t h = 0;
    for (const char c : text) {
        const int v =
            static_cast<unsigned char>(c) >= 0x80 ? static_cast<unsigned char>(c) - 256 : static_cast<unsigned char>(c);
        h = h * 33U + static_cast<std::uint32_t>(v);
    }
    return h;
}

// Each step multiplies by 33 and adds the next unit: ab gives 97 * 33 + 98 = 3299. The byte 0xE9
// counts as -23, which wraps to 0xFFFFFFE9, while the same letter as a 16-bit unit counts as 233.
TEST(DescHash, KnownValues)
{
    const String_desc empty_owned(dsc_type_n);
    EXPECT_EQ(dsc_hash_n(&empty_owned), 0U);
    EXPECT_EQ(hash_n("ab"), 3299U);
    EXPECT_EQ(hash_w(u"ab"), 3299U);
    EXPECT_EQ(hash_n("\xE9"), 0xFFFFFFE9U);
    EXPECT_EQ(hash_w(u"\u00E9"), 233U);
    EXPECT_EQ(hash_w(u"\uFFFF"), 0xFFFFU) << "16-bit units are unsigned";
}

TEST(DescHash, HighBytesCountNegativeSoAnUmlautKeyDiffersFromTheUnsignedHash)
{
    // "K", a-umlaut in Windows-1252, "se": 0xE4 contributes -28, not 228 (which would give 2947463).
    EXPECT_EQ(hash_n("K\xE4se"), 2668679U);
    EXPECT_EQ(hash_n("\xE4"), 0xFFFFFFE4U);
    EXPECT_EQ(hash_w(u"K\u00E4se"), 2947463U);
}

TEST(DescHash, LongTextsAreHashedOverTheirWholeCount)
{
    std::string text(70000, 'x');
    // Only the last byte differs from the rest, so a hash that stops short of the full count is
    // noticed.
    text.back() = 'y';
    const String_desc long_view = view_n(text);  // held as an owned class-7 copy
    ASSERT_EQ(long_view.klass, dsc_class_long);
    EXPECT_EQ(dsc_hash_n(&long_view), signed_byte_hash(text));

    const std::u16string wide(70000, u'\u00FC');
    std::uint32_t expected = 0;
    for (const char16_t u : wide) {
        expected = expected * 33U + u;
    }
    EXPECT_EQ(hash_w(wide), expected);
}

struct Equal_case {
    std::string_view a;
    std::string_view b;
    int equal;
};

TEST(DescEquality, DescriptorPairsOfBothWidths)
{
    // The pair with a 0 inside differs only after it, so the comparison must go by length and not
    // stop at the 0.
    const Equal_case cases[] = {
        {"", "", 1},           {"abc", "abc", 1},
        {"abc", "abd", 0},     {"abc", "ab", 0},
        {"ab", "abc", 0},      {"ABC", "abc", 0},
        {"a\xE4", "a\xE4", 1}, {std::string_view("a\0b", 3), std::string_view("a\0c", 3), 0},
    };
    for (const Equal_case& c : cases) {
        EXPECT_EQ(equal_n(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Where char is signed, 0xE4 widens to 0xFFE4 and not to 0x00E4. Both sides widen alike,
        // so the expected result still holds.
        const std::u16string wa(c.a.begin(), c.a.end());
        const std::u16string wb(c.b.begin(), c.b.end());
        EXPECT_EQ(equal_w(wa, wb), c.equal) << c.a << " / " << c.b;
    }
}

TEST(DescEquality, StorageClassDoesNotMatter)
{
    String_desc owned(dsc_type_n);
    const String_desc literal = view_n("text");
    dsc_copy_n(&owned, &literal);
    EXPECT_EQ(dsc_equal8(&owned, &literal), 1);

    const String_desc empty_owned(dsc_type_n);
    String_desc empty_literal(dsc_type_n);
    dsc_view_cstr_n(&empty_literal, "");
    EXPECT_EQ(dsc_equal8(&empty_owned, &empty_literal), 1);

    std::string text(70000, 'q');
    const String_desc long_a = view_n(text);
    // The first long descriptor must hold its own copy by now. If it still looked at this string,
    // both would see the r and compare equal.
    text[69999] = 'r';
    const String_desc long_b = view_n(text);
    EXPECT_EQ(dsc_equal8(&long_a, &long_a), 1);
    EXPECT_EQ(dsc_equal8(&long_a, &long_b), 0);
}

// A null pointer counts as an empty text: it equals an empty descriptor and differs from any
// other. The terminated text must end exactly where the descriptor does, so neither may be a mere
// beginning of the other.
TEST(DescEquality, AgainstTerminatedTexts)
{
    EXPECT_EQ(equals_cstr_n("abc", "abc"), 1);
    EXPECT_EQ(equals_cstr_n("abc", "abcd"), 0);
    EXPECT_EQ(equals_cstr_n("abc", "ab"), 0);
    EXPECT_EQ(equals_cstr_n("abc", "abC"), 0);
    EXPECT_EQ(equals_cstr_n(std::string_view("a\0b", 3), "a"), 0)
        << "a 0 unit inside the descriptor ends the terminated text early";
    const String_desc empty(dsc_type_n);
    EXPECT_EQ(dsc_equals_cstr_n(&empty, ""), 1);
    EXPECT_EQ(dsc_equals_cstr_n(&empty, nullptr), 1);
    EXPECT_EQ(equals_cstr_n("a", nullptr), 0);

    EXPECT_EQ(equals_cstr_w(u"\u00E9t\u00E9", u"\u00E9t\u00E9"), 1);
    EXPECT_EQ(equals_cstr_w(u"\u00E9t\u00E9", u"\u00E9t"), 0);
    EXPECT_EQ(equals_cstr_w(u"\u00E9t", u"\u00E9t\u00E9"), 0);
    const String_desc empty_w(dsc_type_w);
    EXPECT_EQ(dsc_equals_cstr_w(&empty_w, u""), 1);
}

}  // namespace
