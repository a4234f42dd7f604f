// The meaning of a proof's information values apart from the viewer: numbers, the approval name, the
// decoding of stored text strings and the signature.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plugin/proof_values.h"
#include "rtl/text/checksum.h"

namespace {

// Checks the pure functions that turn a proof's stored strings into numbers, a name, text and a
// signature, with no viewer or document involved. Most tests walk a table of inputs, and the
// parser tests fill the output with a marker before each call, so they prove both the result and
// that a refused input leaves the caller's variable alone. The signature test instead carries one
// set of checksums through all its steps, so its order matters.
TEST(Proof_numbers, IntegersParseWholeOrNotAtAll)
{
    struct Case {
        const char* text;
        bool unsigned_ok;
        std::uint32_t unsigned_value;
        bool signed_ok;
        std::int32_t signed_value;
    };
    // Blanks around a number are allowed, but any other leftover character refuses the whole text.
    // The unsigned parser refuses both signs, even "+80". The lowest value is written as
    // -2147483647 - 1 because 2147483648 alone does not fit a 32-bit int.
    const Case cases[] = {
        {"30", true, 30, true, 30},
        {" \t434753 ", true, 434753, true, 434753},
        {"4294967295", true, 4294967295U, false, 0},
        {"4294967296", false, 0, false, 0},
        {"-1", false, 0, true, -1},
        {"+80", false, 0, true, 80},
        {"-2147483648", false, 0, true, -2147483647 - 1},
        {"2147483648", true, 2147483648U, false, 0},
        {"12abc", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"  ", false, 0, false, 0},
        {"1 2", false, 0, false, 0},
        {"+-5", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // 77 occurs in no row, so finding it after a refused text shows that nothing was stored,
        // not even a partial 12 from "12abc".
        std::uint32_t u = 77;
        std::int32_t s = 77;
        EXPECT_EQ(proof_parse_unsigned(c.text, &u), c.unsigned_ok) << '"' << c.text << '"';
        EXPECT_EQ(u, c.unsigned_ok ? c.unsigned_value : 77U) << '"' << c.text << '"';
        EXPECT_EQ(proof_parse_signed(c.text, &s), c.signed_ok) << '"' << c.text << '"';
        EXPECT_EQ(s, c.signed_ok ? c.signed_value : 77) << '"' << c.text << '"';
    }
    std::int32_t size = 1024;
    EXPECT_TRUE(proof_parse_positive("512", &size));
    EXPECT_EQ(size, 512);
    // Zero and negative numbers are refused although the signed parser reads them, and size must
    // still hold the 512 stored before.
    EXPECT_FALSE(proof_parse_positive("0", &size));
    EXPECT_FALSE(proof_parse_positive("-512", &size));
    EXPECT_EQ(size, 512);
}

TEST(Proof_numbers, RealsAreReadFromTheStartAndMustBeFinite)
{
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    // Unlike the integers, a real may be followed by other text: "150.0 dpi" gives 150. "1e999" is
    // too large for a float and is refused like "inf". The accepted values are exactly
    // representable, so they can be compared without a tolerance.
    const Case cases[] = {
        {"12", true, 12.0F},  {" 2.5", true, 2.5F}, {"150.0 dpi", true, 150.0F},
        {"-3", true, -3.0F},  {"abc", false, 0.0F}, {"", false, 0.0F},
        {"nan", false, 0.0F}, {"inf", false, 0.0F}, {"1e999", false, 0.0F},
    };
    for (const auto& c : cases) {
        float value = -99.0F;
        EXPECT_EQ(proof_parse_float(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -99.0F) << c.text;
    }
}

TEST(Proof_approvals, NameBetweenQuotesAfterTheKeyword)
{
    struct Case {
        const char* value;
        const char* name;  // null: none
    };
    const Case cases[] = {
        {"ONRELEASE_BUT=\"Anna\"", "Anna"},  {"ONRELEASE ONREJECT ONRELEASE_BUT=\"A. B\" more", "A. B"},
        {"ONRELEASE_BUT=\"\"", ""},          {"ONRELEASE_BUT=\"open", nullptr},
        {"onrelease_but=\"Anna\"", nullptr}, {"ONRELEASE_BUT = \"Anna\"", nullptr},
        {"ONRELEASE_BUT=Anna", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        // Empty quotes are a valid, empty name, so the marker has to be a non-empty text to tell
        // that result from a refusal.
        std::string name = "unchanged";
        EXPECT_EQ(proof_parse_release_but_name(c.value, &name), c.name != nullptr) << c.value;
        EXPECT_EQ(name, c.name != nullptr ? c.name : "unchanged") << c.value;
    }
}

TEST(Proof_text, StoredStringsDecodeByTheirMark)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // Lengths are given wherever the bytes hold a zero, since a plain literal would end there.
    // Without the FE FF mark each byte is one character, with F6 read as ö and 80 as €.
    const Case cases[] = {
        {std::string("\xFE\xFF\x00\x31\x00\x2E\x00\x30", 8), u"1.0"},
        {std::string("\xFE\xFF\x00\x31\x00", 5), u"1"},  // an odd last byte is dropped
        {std::string("\xFE\xFF", 2), u""},
        {"J\xF6rg \x80", u"Jörg €"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xFF\xFE\x31", u"ÿþ1"},  // only the big-endian mark makes UTF-16
    };
    for (const auto& c : cases) {
        String_desc out(dsc_type_w);
        proof_decode_text_string(c.bytes, &out);
        EXPECT_EQ(std::u16string(dsc_cstr_w(&out), dsc_length_w(&out)), c.text);
    }
}

TEST(Proof_signature, SumsAndTheirText)
{
    Proof_checksums sums;
    String_desc text(dsc_type_w);
    dsc_assign_cstr_w(&text, u"A\u20AC");
    proof_add_text16(&sums, &text);
    // The 16-bit text is summed low byte first: A is 41 00 and U+20AC is AC 20.
    const std::uint8_t pairs[] = {'A', 0, 0xAC, 0x20};
    EXPECT_EQ(sums.text16, util_adler32_checksum(1, pairs, sizeof pairs));
    proof_add_text8(&sums, std::string_view("abc\0def", 7));
    // The sum stops at the zero byte. For "abc" the low half is 1+97+98+99 = 295 = 0x127 and the
    // high half 98+196+295 = 589 = 0x24D.
    EXPECT_EQ(sums.text8, 0x024D0127U);  // "abc" alone
    proof_add_profile(&sums, {});
    EXPECT_EQ(sums.profile, 1U);

    EXPECT_EQ(proof_signature_text(0x1, 0xABCDEF), "0000000100abcdef");
    sums.text16 = 0x12345678;
    sums.text8 = 0x9ABCDEF0;
    sums.profile = 0x0BADF00D;
    // Either text sum followed by the profile sum is accepted, but only as exactly 16 lower-case
    // hex digits.
    EXPECT_TRUE(proof_signature_matches(sums, "123456780badf00d"));
    EXPECT_TRUE(proof_signature_matches(sums, "9abcdef00badf00d"));
    EXPECT_FALSE(proof_signature_matches(sums, "9ABCDEF00BADF00D"));
    EXPECT_FALSE(proof_signature_matches(sums, "123456780badf00"));
    EXPECT_FALSE(proof_signature_matches(sums, "123456780badf00d "));
    EXPECT_FALSE(proof_signature_matches(sums, ""));
}

}  // namespace
