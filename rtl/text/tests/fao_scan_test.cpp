#include "rtl/text/fao_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/text/fao_format.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::str_n;
using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

// Every pattern and text here is ASCII, so each case runs through both widths.
using text_test::widen;

std::vector<std::uint32_t> values_of(const std::vector<Fao_slot>& record)
{
    std::vector<std::uint32_t> values;
    for (const Fao_slot& slot : record) {
        values.push_back(slot.value());
    }
    return values;
}

// Scans with both widths into copies of the same record; checks that they agree and returns the
// 8-bit form's status and slots.
struct Scanned {
    Cond_value status;
    std::vector<std::uint32_t> slots;
};

Scanned scan_both(std::string_view pattern, std::string_view text, std::vector<Fao_slot> record)
{
    std::vector<Fao_slot> record_w = record;
    const String_desc p = view_n(pattern);
    const String_desc t = view_n(text);
    const Cond_value status = fao_scan(&p, &t, record);
    const std::u16string pattern_w = widen(pattern);
    const std::u16string text_w = widen(text);
    const String_desc pw = view_w(pattern_w);
    const String_desc tw = view_w(text_w);
    EXPECT_EQ(fao_scan_w(&pw, &tw, record_w), status) << pattern << " / " << text;
    EXPECT_EQ(values_of(record_w), values_of(record)) << pattern << " / " << text;
    return {status, values_of(record)};
}

constexpr std::uint32_t slot_fill = 0x12345678;

struct Int_case {
    const char* pattern;
    const char* text;
    std::size_t slots;  // record size; every slot starts as `slot_fill`
    Cond_value status;
    std::vector<std::uint32_t> expected;
};

TEST(FaoScan, IntegersLiteralsAndBlanks)
{
    constexpr const char* date = "!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL";
    const std::vector<Int_case> cases = {
        {date, "2019-03-05 09:04:07", 6, 13, {2019, 3, 5, 9, 4, 7}},
        {date, "2019-03-05", 6, zazo_illcnf, {2019, 3, 5, slot_fill, slot_fill, slot_fill}},
        {"!4ZL-!2ZL-!2ZL !?2ZL:!2ZL:!2ZL", "2019-03-05", 6, 7, {2019, 3, 5, slot_fill, slot_fill, slot_fill}},
        // A width limits nothing.
        {"!2ZL", "123456", 1, 3, {123456}},
        // Radixes and prefixes.
        {"!XL", "%D10", 1, 3, {10}},
        {"!UL", "%CA", 1, 3, {65}},
        {"!UL", "%c ", 1, 3, {32}},
        {"!UL", "%b101", 1, 3, {5}},
        {"!XL", "ff", 1, 3, {255}},
        {"!OL", "17", 1, 3, {15}},
        {"!OL", "18", 1, zazo_illcnf, {1}},
        {"!SL", "-12", 1, 3, {0xFFFFFFF4}},
        {"!UL", "%Q1", 1, zazo_illcnf, {slot_fill}},
        {"!UL", "%C", 1, zazo_illcnf, {slot_fill}},
        {"!UL", "", 1, zazo_illcnf, {slot_fill}},
        {"!UL", " 5", 1, zazo_illcnf, {slot_fill}},
        // Size letters: the other bits of the slot stay; an unknown letter uses the slot, stores nothing.
        {"!UB", "255", 1, 3, {0x123456FF}},
        {"!SW", "-1", 1, 3, {0x1234FFFF}},
        {"!UQ,!UL", "7,8", 2, 5, {slot_fill, 8}},
        // A pattern that ends right after the radix letter reads the number and uses no slot.
        {"!U", "42", 1, 3, {slot_fill}},
        // Blanks: one or more blanks or tabs, or the end of the text.
        {"a b", "a \t  b", 0, 1, {}},
        {"a b", "ab", 0, zazo_illcnf, {}},
        {"!UL ", "5", 1, 3, {5}},
        {"A", "a", 0, zazo_illcnf, {}},
        // What may follow the end of the pattern.
        {"!UL", "5 \t", 1, 3, {5}},
        {"!UL", "5 x", 1, zazo_illcnf, {5}},
        {"!UL", "5 !note", 1, 3, {5}},
        {"!?UL", "5 extra", 1, 3, {5}},
        // "!!" matches and counts nothing; a "!" that ends the pattern is a literal.
        {"!UL!!", "5!", 1, 3, {5}},
        {"!UL!!", "5", 1, zazo_illcnf, {5}},
        {"abc!", "abc!", 0, 1, {}},
        {"abc!", "abc", 0, zazo_illcnf, {}},
        // Record cursor moves; both count.
        {"!UL !+!UL", "1 2", 3, 7, {1, slot_fill, 2}},
        {"!-!UL,!-!UL", "1,2", 2, 9, {2, slot_fill}},
        // An optional rest ends the scan at the end of the text, but "!!" still needs its "!".
        {"!UL !?UL", "5", 2, 3, {5, slot_fill}},
        {"!UL!?!!", "5", 1, zazo_illcnf, {5}},
        // A literal after the text's end still fails, "!?" or not.
        {"!?UL:!UL", "5", 2, zazo_illcnf, {5, slot_fill}},
        // Malformed directives.
        {"!Q", "x", 1, zazo_illcnf, {slot_fill}},
        {"!12", "x", 1, zazo_illcnf, {slot_fill}},
        {"!uL", "5", 1, zazo_illcnf, {slot_fill}},
        // A record too small: what was filled before stays.
        {"!UL,!UL", "1,2", 1, zazo_illcnf, {1}},
        {"!UL !+!UL", "1 2", 2, zazo_illcnf, {1, slot_fill}},
    };
    for (const Int_case& c : cases) {
        const Scanned r = scan_both(c.pattern, c.text, std::vector<Fao_slot>(c.slots, Fao_slot(slot_fill)));
        EXPECT_EQ(r.status, c.status) << c.pattern << " / " << c.text;
        EXPECT_EQ(r.slots, c.expected) << c.pattern << " / " << c.text;
    }
}

TEST(FaoScan, WithoutRecordValuesAreOnlyCounted)
{
    const String_desc pattern = view_n("!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL !AS !F");
    const String_desc text = view_n("2019-03-05 09:04:07 word 1.5");
    EXPECT_EQ(fao_scan(&pattern, &text, {}), 17U);
    // A null-data span is no record either, whatever its size says.
    EXPECT_EQ(fao_scan(&pattern, &text, std::span<Fao_slot>()), 17U);
    // Without a record "=" is no mark but an unknown directive letter.
    const String_desc compare = view_n("!=UL");
    const String_desc five = view_n("5");
    EXPECT_EQ(fao_scan(&compare, &five, {}), zazo_illcnf);
}

TEST(FaoScan, CompareEndsWithMismatchAtTheFirstDifference)
{
    struct Case {
        const char* pattern;
        const char* text;
        std::vector<std::uint32_t> record;
        Cond_value status;
    };
    const std::vector<Case> cases = {
        {"!=UL", "5", {5}, 3},
        {"!=UL", "6", {5}, fao_scan_mismatch},
        // Only the low byte is compared.
        {"!=UB", "5", {0x105}, 3},
        {"!=UW", "5", {0x10006}, fao_scan_mismatch},
        // The first value is stored, the compared one differs: the store stays.
        {"!UL !=UL", "7 8", {0, 9}, fao_scan_mismatch},
    };
    for (const Case& c : cases) {
        std::vector<Fao_slot> record(c.record.begin(), c.record.end());
        const Scanned r = scan_both(c.pattern, c.text, record);
        EXPECT_EQ(r.status, c.status) << c.pattern << " / " << c.text;
    }
    const Scanned stored = scan_both("!UL !=UL", "7 8", {Fao_slot(0), Fao_slot(9)});
    EXPECT_EQ(stored.slots, (std::vector<std::uint32_t>{7, 9}));
}

// The text slots of a record as the string they describe.
std::string slot_text(const std::vector<Fao_slot>& record, std::size_t at)
{
    const char* units = record.at(at + 1).buffer_n();
    return units == nullptr ? std::string() : std::string(units, record.at(at).value());
}

TEST(FaoScan, TextItemsPointIntoTheText)
{
    const std::string text = "name  rest of it";
    const String_desc pattern = view_n("!AS !R");
    const String_desc t = view_n(text);
    std::vector<Fao_slot> record(4);
    EXPECT_EQ(fao_scan(&pattern, &t, record), 5U);
    EXPECT_EQ(slot_text(record, 0), "name");
    EXPECT_EQ(slot_text(record, 2), "rest of it");
    // Nothing is copied: the pointers are into the scanned text.
    EXPECT_EQ(record[1].buffer_n(), text.data());
    EXPECT_EQ(record[3].buffer_n(), text.data() + 6);

    struct Case {
        const char* pattern;
        const char* text;
        Cond_value status;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        // A quoted token gives its content; an unquoted one is a word.
        {"!AQ !AQ", "\"a b\" c", 5, {"a b", "c"}},
        {"!AQ", "'it''s'", zazo_illcnf, {"it"}},
        // "!A" without a second letter, and one with any other letter, read a word.
        {"!A", "word", 3, {"word"}},
        {"!AZ!R", "  word rest", 5, {"word", " rest"}},
        {"!AS", " \t ", zazo_illcnf, {}},
        // The rest may be empty.
        {"!UL!R", "5", 5, {""}},
        {"!?R", "", 3, {""}},
    };
    for (const Case& c : cases) {
        const String_desc p = view_n(c.pattern);
        const String_desc ct = view_n(c.text);
        std::vector<Fao_slot> slots(6);
        EXPECT_EQ(fao_scan(&p, &ct, slots), c.status) << c.pattern << " / " << c.text;
        std::size_t at = std::string_view(c.pattern).starts_with("!UL") ? 1 : 0;
        for (const std::string& item : c.items) {
            EXPECT_EQ(slot_text(slots, at), item) << c.pattern << " / " << c.text;
            at += 2;
        }
    }
}

TEST(FaoScan, TextCompareReadsTheStoredTextAsTheFormatterWould)
{
    const String_desc pattern = view_n("!=AS");
    const String_desc text = view_n("name");
    const char stored[] = "name";
    struct Case {
        std::vector<Fao_slot> record;
        Cond_value status;
    };
    const std::vector<Case> cases = {
        {{Fao_slot(4U), Fao_slot::buffer(stored)}, 3},
        {{Fao_slot(3U), Fao_slot::buffer(stored)}, fao_scan_mismatch},
        // A terminated text is never read past its terminator, whatever the length slot says.
        {{Fao_slot(4U), Fao_slot(stored)}, 3},
        {{Fao_slot(400U), Fao_slot(stored)}, 3},
        // A slot holding no text of this width is an empty text.
        {{Fao_slot(0U), Fao_slot(u"name")}, fao_scan_mismatch},
        {{Fao_slot(4U), Fao_slot(7U)}, fao_scan_mismatch},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<Fao_slot> record = cases[i].record;
        EXPECT_EQ(fao_scan(&pattern, &text, record), cases[i].status) << "case " << i;
    }
    // A pair whose length a later "!-" rewrote is read for that length, never past the text.
    const String_desc rewritten = view_n("!AS !-!-!UL !-!=AS");
    for (const auto& [scanned, status] : {std::pair{"ab 2 ab", 13U}, std::pair{"ab 2 cd", fao_scan_mismatch},
                                          std::pair{"ab 3 abc", fao_scan_mismatch}}) {
        const String_desc t = view_n(scanned);
        std::vector<Fao_slot> record(2);
        EXPECT_EQ(fao_scan(&rewritten, &t, record), status) << scanned;
    }
    const String_desc empty_text = view_n("");
    const String_desc rest_pattern = view_n("!=R");
    std::vector<Fao_slot> record = {Fao_slot(0U), Fao_slot(7U)};
    EXPECT_EQ(fao_scan(&rest_pattern, &empty_text, record), 3U);
}

TEST(FaoScan, Reals)
{
    struct Case {
        const char* pattern;
        const char* text;
        Cond_value status;
        float value;
    };
    const std::vector<Case> cases = {
        {"!F", "12.5", 3, 12.5F},       {"!F", "1,5", 3, 1.5F},  // a decimal comma
        {"!F", " \t-2", 3, -2.0F},                               // blanks before the number
        {"!F%", "50%", 3, 50.0F},       {"!F", "1e39", 3, std::numeric_limits<float>::infinity()},
        {"!F", "x", zazo_illcnf, 0.0F}, {"!F", "", zazo_illcnf, 0.0F},
    };
    for (const Case& c : cases) {
        std::vector<Fao_slot> record(1);
        const Scanned r = scan_both(c.pattern, c.text, record);
        EXPECT_EQ(r.status, c.status) << c.pattern << " / " << c.text;
        if (c.status == 3) {
            EXPECT_EQ(Fao_slot(r.slots[0]).real(), c.value) << c.text;
        }
    }
    EXPECT_EQ(scan_both("!=F", "0.25", {Fao_slot(0.25F)}).status, 3U);
    EXPECT_EQ(scan_both("!=F", "0.5", {Fao_slot(0.25F)}).status, fao_scan_mismatch);
}

TEST(FaoScan, DescriptorsOfTheOtherWidthAreRefused)
{
    const String_desc narrow = view_n("5");
    const std::u16string five = u"5";
    const String_desc wide = view_w(five);
    const String_desc pattern_n = view_n("!UL");
    const std::u16string ul = u"!UL";
    const String_desc pattern_w = view_w(ul);
    std::vector<Fao_slot> record(1);
    EXPECT_EQ(fao_scan(&pattern_n, &wide, record), zazo_illcnf);
    EXPECT_EQ(fao_scan(&pattern_w, &narrow, record), zazo_illcnf);
    EXPECT_EQ(fao_scan_w(&pattern_n, &wide, record), zazo_illcnf);
    EXPECT_EQ(fao_scan_w(&pattern_w, &wide, record), 3U);
    // Null pattern and null text read as empty.
    EXPECT_EQ(fao_scan(nullptr, nullptr, record), 1U);
    EXPECT_EQ(fao_scan_chars(&pattern_n, nullptr, 0, record), zazo_illcnf);
    EXPECT_EQ(fao_scan_chars(&pattern_n, "57", 1, record), 3U);
    EXPECT_EQ(record[0].value(), 5U);
    EXPECT_EQ(fao_scan_chars_w(&pattern_w, u"42", 2, record), 3U);
    EXPECT_EQ(record[0].value(), 42U);
}

TEST(FaoScan, ItemReaders)
{
    std::string_view text = "-%X1A";
    std::span<const char> cursor(text);
    std::int32_t value = 0;
    // The prefix comes first; a "-" before it is no number.
    EXPECT_EQ(scan_read_int(cursor, &value, 10), 0);
    EXPECT_EQ(cursor.size(), text.size());
    text = "%X-1Ag";
    cursor = std::span<const char>(text);
    EXPECT_EQ(scan_read_int(cursor, &value, 10), 1);
    EXPECT_EQ(value, -26);
    EXPECT_EQ(std::string_view(cursor.data(), cursor.size()), "g");

    const std::u16string wide = u"%C\u20AC!";
    std::span<const char16_t> cursor_w(wide);
    EXPECT_EQ(scan_read_int_w(cursor_w, &value, 10), 1);
    EXPECT_EQ(value, 0x20AC);
    EXPECT_EQ(cursor_w.size(), 1U);

    std::string_view colour = "C100Y50.5";
    std::span<const char> c(colour);
    std::span<const char> run;
    EXPECT_EQ(scan_span_set(fao_scan_color_chars, c, &run), 1);
    EXPECT_EQ(std::string_view(run.data(), run.size()), "C100Y50");
    EXPECT_EQ(scan_span_set(fao_scan_color_chars, c, &run), 0);
    EXPECT_EQ(std::string_view(c.data(), c.size()), ".5");
}

// ---- "!C": the colour parser comes from the colour-value code, which is not linked here. A stand-in
// parser shows what the scanner hands it and where it stores the answer.

std::string last_colour_text;

int stand_in_parse8(std::span<float, 4> ymck, const String_desc* text, String_desc* rest)
{
    last_colour_text = str_n(*text);
    EXPECT_EQ(rest, nullptr);
    if (last_colour_text == "K") {
        return 0;
    }
    ymck[0] = 1.0F;
    ymck[1] = 2.0F;
    ymck[2] = 3.0F;
    ymck[3] = 4.5F;
    return 1;
}

int stand_in_parse16(std::span<float, 4> ymck, const String_desc* text, String_desc* rest)
{
    const std::u16string units = str_w(*text);
    const String_desc narrow = text_test::owned_n(std::string(units.begin(), units.end()));
    return stand_in_parse8(ymck, &narrow, rest);
}

constexpr Fao_color_parsers stand_in_parsers{stand_in_parse8, stand_in_parse16};

class FaoScanColor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fao_register_color_parsers(&stand_in_parsers)); }
    void TearDown() override { fao_register_color_parsers(nullptr); }
};

TEST(FaoScanColorUnregistered, FailsVisibly)
{
    ASSERT_EQ(fao_color_parsers(), nullptr);
    EXPECT_EQ(scan_both("!C", "C100", {Fao_slot(), Fao_slot(), Fao_slot(), Fao_slot()}).status,
              fao_scan_no_color_parser);
    EXPECT_NE(fao_scan_no_color_parser, zazo_illcnf);
    EXPECT_FALSE(cond_ok(fao_scan_no_color_parser));
    // A record with a missing entry is refused and changes nothing.
    const Fao_color_parsers half{stand_in_parse8, nullptr};
    EXPECT_FALSE(fao_register_color_parsers(&half));
    EXPECT_EQ(fao_color_parsers(), nullptr);
}

TEST_F(FaoScanColor, TheRunOfColourCharactersGoesToTheParser)
{
    struct Case {
        const char* pattern;
        const char* text;
        std::size_t slots;
        Cond_value status;
        const char* parsed;  // what the parser saw, or null when it was not called
    };
    const std::vector<Case> cases = {
        {"!C!R", "C100Y50.5", 6, 5, "C100Y50"},
        {"!C", "K0", 4, 3, "K0"},
        // Lower case, "*" and "T" are not part of the run.
        {"!C", "c100", 4, zazo_illcnf, nullptr},
        {"!C!R", "C*", 6, 5, "C"},
        // The parser's refusal is a text that does not fit.
        {"!C", "K", 4, zazo_illcnf, "K"},
        {"!C", "C1", 3, zazo_illcnf, "C1"},
    };
    for (const Case& c : cases) {
        last_colour_text = "(not called)";
        const Scanned r = scan_both(c.pattern, c.text, std::vector<Fao_slot>(c.slots));
        EXPECT_EQ(r.status, c.status) << c.pattern << " / " << c.text;
        EXPECT_EQ(last_colour_text, c.parsed != nullptr ? c.parsed : "(not called)") << c.text;
    }
    std::vector<Fao_slot> record(4);
    const String_desc pattern = view_n("!C");
    const String_desc text = view_n("Y7");
    ASSERT_EQ(fao_scan(&pattern, &text, record), 3U);
    EXPECT_EQ(record[0].real(), 1.0F);
    EXPECT_EQ(record[3].real(), 4.5F);
    const String_desc compare = view_n("!=C");
    EXPECT_EQ(fao_scan(&compare, &text, record), 3U);
    record[3] = Fao_slot(4.0F);
    EXPECT_EQ(fao_scan(&compare, &text, record), fao_scan_mismatch);
}

// ---- Round trips: what the formatter prints from a record, the scanner reads back into it.

TEST(FaoScanRoundTrip, FormatterOutputReadsBack)
{
    struct Case {
        const char* pattern;
        std::vector<Fao_slot> record;
    };
    const std::vector<Case> cases = {
        {"!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL", {2019, 3, 5, 9, 4, 7}},
        {"!XL/!OL/!UL/!SL", {0xDEADBEEFU, 8, 4000000000U, -17}},
        // "W" replaces the low 16 bits only, so -300 reads back as its low half.
        {"!XB !XW !UB !SW", {0xAB, 0x1234, 200, 0xFED4}},
        {"!F;!F;!F", {12.5F, -0.25F, 1000.0F}},
        {"(!UL) !!!UL", {1, 2}},
    };
    for (const Case& c : cases) {
        String_desc printed;
        fao_format_list(&printed, c.pattern, c.record);
        std::vector<Fao_slot> read(c.record.size(), Fao_slot(0));
        const String_desc pattern = view_n(c.pattern);
        EXPECT_EQ(fao_scan(&pattern, &printed, read), 2 * c.record.size() + 1) << str_n(printed);
        EXPECT_EQ(values_of(read), values_of(c.record)) << str_n(printed);

        const std::u16string pattern_w = widen(c.pattern);
        String_desc printed_w(dsc_type_w);
        fao_format_list_w(&printed_w, pattern_w.c_str(), c.record);
        std::vector<Fao_slot> read_w(c.record.size(), Fao_slot(0));
        const String_desc p_w = view_w(pattern_w);
        EXPECT_EQ(fao_scan_w(&p_w, &printed_w, read_w), 2 * c.record.size() + 1);
        EXPECT_EQ(values_of(read_w), values_of(c.record));
    }
}

TEST(FaoScanRoundTrip, TextSlotsPrintAgain)
{
    // "!AD" prints from the same two slots (length, pointer) that the scanner fills.
    const char source[] = "alpha beta";
    const std::array<Fao_slot, 4> record = {Fao_slot(5U), Fao_slot::buffer(source), Fao_slot(4U),
                                            Fao_slot::buffer(source + 6)};
    String_desc printed;
    fao_format_list(&printed, "[!AD] !AD", record);
    ASSERT_EQ(str_n(printed), "[alpha] beta");
    std::array<Fao_slot, 4> read{};
    const String_desc pattern = view_n("[!AD] !AD");
    // "[!AD]" reads the word "alpha]": a word runs to the next blank.
    ASSERT_EQ(fao_scan(&pattern, &printed, read), zazo_illcnf);
    const String_desc plain = view_n("!AD !AD");
    fao_format_list(&printed, "!AD !AD", record);
    ASSERT_EQ(fao_scan(&plain, &printed, read), 5U);
    String_desc again;
    fao_format_list(&again, "!AD !AD", read);
    EXPECT_EQ(str_n(again), "alpha beta");
}

}  // namespace
