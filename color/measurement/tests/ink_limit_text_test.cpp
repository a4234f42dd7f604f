// The ink-limit parameter text: its three forms, their errors, the derived limits, and the two text
// forms of a block.
#include "color/measurement/ink_limit_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace {

using text_test::str_n;
using text_test::str_w;

// Checks the parser that turns an ink-limit text into a block of floats, and the writers that turn
// a block back into text. A text may be a list of numbers, limits given by name, or corner values
// given by name. Most tests go through parse, and changes then reduces the block to the index and
// value pairs that differ from the defaults. A failing text must give the default block and a
// message that begins with the words below. One test compares the name tables with CInkLimit
// itself, so that names and block positions cannot drift apart.
constexpr std::u16string_view base = u"Failed to parse ink limit parameter.";

// The defaults are asked from a fresh CInkLimit and not copied here as numbers, so the
// expectations follow the model when it changes.
Ink_limit_params defaults()
{
    Ink_limit_params block{};
    CInkLimit().GetParameters(block);
    return block;
}

struct Parsed {
    int result;
    Ink_limit_params block;
    std::u16string error;
};

// The block is filled with -7 first, so a value the parser leaves unwritten shows up as a
// difference from the defaults, on success and on failure alike.
Parsed parse(const char* text)
{
    Parsed p{};
    p.block.fill(-7.0F);
    String_desc error(dsc_type_w);
    p.result = ink_limit_parse(text, p.block, &error);
    p.error = str_w(error);
    return p;
}

// The block values that differ from the defaults.
std::vector<std::pair<int, float>> changes(const Ink_limit_params& block)
{
    const Ink_limit_params base_block = defaults();
    std::vector<std::pair<int, float>> out;
    for (std::size_t k = 0; k < block.size(); ++k) {
        // Exact comparison is right here: a value the text does not touch must be the very
        // default, not one close to it.
        if (block[k] != base_block[k]) {
            out.emplace_back(static_cast<int>(k), block[k]);
        }
    }
    return out;
}

TEST(InkLimitText, FormsAndTheirValues)
{
    using Changes = std::vector<std::pair<int, float>>;
    struct Case {
        const char* text;
        Changes expected;
    };
    // Block value 0 is the CMYK limit and 15 is KINCMYK. The corner values start at 16 with eight
    // for each ink in the order Y, M, C, K, and the full CMYK corner is the last of each eight: 16
    // + 7 = 23, then 31, 39 and 47. Four corners of 80 add up to the limit of 320.
    const Case cases[] = {
        {"", {}},
        {nullptr, {}},
        {"CMYK320, KINCMYK95", {{0, 320.0F}, {15, 95.0F}}},
        {"KINCMYK-1", {{15, -1.0F}}},  // negative (none) is allowed here
        {"KINCMYK-40 MY150", {{5, 150.0F}, {15, -40.0F}}},
        // Corner values: the limits are derived, limits of unnamed corners are 0.
        {"CMYK_C80 CMYK_M80 CMYK_Y80 CMYK_K80",
         {{0, 320.0F}, {1, 0.0F},   {2, 0.0F},   {3, 0.0F},   {4, 0.0F},   {5, 0.0F},  {6, 0.0F},
          {7, 0.0F},   {8, 0.0F},   {9, 0.0F},   {10, 0.0F},  {11, 0.0F},  {12, 0.0F}, {13, 0.0F},
          {14, 0.0F},  {15, 80.0F}, {23, 80.0F}, {31, 80.0F}, {39, 80.0F}, {47, 80.0F}}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, 1) << (c.text != nullptr ? c.text : "null") << ": " << text_test::narrow(p.error);
        EXPECT_EQ(changes(p.block), c.expected) << (c.text != nullptr ? c.text : "null");
        EXPECT_EQ(p.error, u"") << (c.text != nullptr ? c.text : "null");
    }
    const Parsed cmy = parse("CMY_C70 CMY_M70 CMY_Y70");
    EXPECT_FLOAT_EQ(cmy.block[1], 210.0F);
    EXPECT_EQ(cmy.block[0], 0.0F);
    // A comma and a semicolon separate entries as a blank does. The three corners add up to 50 +
    // 60 + 70 = 180.
    const Parsed myk = parse("MYK_M50,MYK_Y60;MYK_K70");
    EXPECT_FLOAT_EQ(myk.block[2], 180.0F);
}

TEST(InkLimitText, ListFormExpandsThroughTheInkLimit)
{
    const Parsed four = parse("100, 180, 250, 320");
    ASSERT_EQ(four.result, 1);
    // The list goes from one ink up to four, but the block starts with four: one CMYK limit, four
    // limits for three inks, six for two and four for one. The last value is -1 because a list of
    // four sets no limit for K.
    const float expected[16] = {320, 250, 250, 250, 250, 180, 180, 180, 180, 180, 180, 100, 100, 100, 100, -1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(four.block[static_cast<std::size_t>(k)], expected[k]) << "value " << k;
    }
    String_desc text;
    ink_limit_to_text(four.block, &text);
    EXPECT_EQ(str_n(text), "100, 180, 250, 320");

    const Parsed five = parse("100 180 250 320 95");
    ASSERT_EQ(five.result, 1);
    EXPECT_FLOAT_EQ(five.block[15], 95.0F);
    ink_limit_to_text(five.block, &text);
    EXPECT_EQ(str_n(text), "100, 180, 250, 320 (K = 95)");

    // Sixteen numbers are the limits in block order; a seventeenth is not read.
    const Parsed sixteen = parse("300 280 270 260 250 190 180 170 160 150 140 90 80 70 60 50 12");
    ASSERT_EQ(sixteen.result, 1);
    EXPECT_FLOAT_EQ(sixteen.block[0], 300.0F);
    EXPECT_FLOAT_EQ(sixteen.block[10], 140.0F);
    EXPECT_FLOAT_EQ(sixteen.block[15], 50.0F);
    // The seventeenth number, 12, would have landed here, in the first corner value, had it been
    // read.
    EXPECT_EQ(sixteen.block[16], 0.0F);
}

TEST(InkLimitText, FailuresRestoreTheDefaultsAndSayWhy)
{
    struct Case {
        const char* text;
        std::u16string_view error;
    };
    // A list needs four, five or at least sixteen numbers. A name is matched as far as it is
    // known, so CMYX300 is reported as CMY without a number. The literal in the message is empty
    // when the text starts with a small letter or a blank. The spelling must match the parser's
    // message character for character.
    const Case cases[] = {
        {"100 200", u" 100 200"},
        {"100, 180, 250, 320, 95, 7", u" 100, 180, 250, 320, 95, 7"},
        {"CMYK401", u" CMYK too great."},
        {"MY-5", u" MY must be >= 0."},
        {"CMYK=320", u" Unknowen number format in CMYK"},  // the number must follow directly
        {"CMYX300", u" Unknowen number format in CMY"},
        {"CMYK320 CMYKX", u" Unknowen number format in CMYK"},
        // The corner form fails on the value, then the named form on the underscore.
        {"CMYK_C101", u" Unknowen number format in CMYK"},
        {"CMYK_C50 CMYK_Q", u" Unknowen number format in CMYK"},
        {"c100", u" Unknowen literal: "},  // names are case-sensitive
        {" CMYK320", u" Unknowen literal: "},
        {"INK300", u" Unknowen literal: INK"},
        {"CMYK-", u" Unknowen number format in CMYK"},
    };
    const Ink_limit_params base_block = defaults();
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, 0) << c.text;
        EXPECT_EQ(p.block, base_block) << c.text;
        EXPECT_EQ(p.error, std::u16string(base) + std::u16string(c.error)) << c.text;
    }
    // Without an error text the result is the same.
    Ink_limit_params block{};
    EXPECT_EQ(ink_limit_parse("CMYK401", block, nullptr), 0);
    EXPECT_EQ(block, base_block);
}

TEST(InkLimitText, CornerFormAlone)
{
    std::array<float, ink_limit_corner_count> corners{};
    corners.fill(5.0F);
    String_desc error(dsc_type_w);
    EXPECT_EQ(ink_limit_parse_corners("K_K90 Y_Y80", corners, &error), 1);
    EXPECT_EQ(corners[24], 90.0F);
    EXPECT_EQ(corners[0], 80.0F);
    EXPECT_EQ(corners[1], 5.0F) << "unnamed corners are left as they are";
    // A corner has no negative form for "none", unlike KINCMYK, so -1 is refused.
    EXPECT_EQ(ink_limit_parse_corners("K_K-1", corners, &error), 0);
    EXPECT_EQ(str_w(error), std::u16string(base) + u" K_K must be >= 0.");
    // Called alone, the corner parser gives its own message. Through ink_limit_parse the same text
    // ends with the error of the named form, which is tried afterwards.
    EXPECT_EQ(ink_limit_parse_corners("CMYK_C101", corners, &error), 0);
    EXPECT_EQ(str_w(error), std::u16string(base) + u" CMYK_C must be <= 100.");
}

// Each corner name's index is the corner position of its ink in CInkLimit's table, and each limit
// name's block value is the slot of its combination.
TEST(InkLimitText, NamesAgreeWithTheInkLimitLayout)
{
    // Gives Y, M, C and K the bits 1, 2, 4 and 8, so "CY" becomes 5. Other letters must not be
    // passed, because a failed find would give a shift far out of range.
    auto mask_of = [](std::string_view letters) {
        std::uint32_t mask = 0;
        for (const char c : letters) {
            mask |= std::uint32_t{1} << std::string_view("YMCK").find(c);
        }
        return mask;
    };
    for (const Ink_corner_name& corner : ink_corner_names()) {
        const std::string_view name(corner.name);
        const std::size_t cut = name.find('_');
        const int ink = static_cast<int>(std::string_view("YMCK").find(name[cut + 1]));
        // The letters before the underscore are the combination and the one after it is the ink.
        // K_K has index 24: 24 / 8 = 3 is K, and position 0 within that ink must stand for K
        // alone.
        EXPECT_EQ(corner.corner / ink_limit_corner_positions, ink) << name;
        EXPECT_EQ(ink_limit_corner_mask(ink, corner.corner % ink_limit_corner_positions), mask_of(name.substr(0, cut)))
            << name;
    }
    // Each of the four inks occurs in eight combinations, with or without each of the other three.
    EXPECT_EQ(ink_corner_names().size(), 32U);
    // Limits through CInkLimit: a limit given by name shapes the corner of its combination.
    for (const Ink_limit_name& limit : ink_limit_names()) {
        if (std::string_view(limit.name) == "KINCMYK") {
            continue;
        }
        Ink_limit_params block = defaults();
        block[static_cast<std::size_t>(limit.block_value)] = 0.0F;
        CInkLimit model;
        model.SetParameters(block);
        std::array<float, 4> in{};
        for (const char c : std::string_view(limit.name)) {
            in[std::string_view("YMCK").find(c)] = 100.0F;
        }
        std::array<float, 4> out{};
        model.Apply(in.data(), out.data());
        // With the limit at 0 and its inks at full, nothing may come out. A name tied to the wrong
        // block value would leave its combination unlimited and some ink in the result.
        EXPECT_EQ(out, (std::array<float, 4>{})) << limit.name;
    }
}

TEST(InkLimitText, NamedTextReadsBack)
{
    String_desc text;
    ink_limit_to_named_text(defaults(), &text);
    // The names run from one ink to four, the reverse of the block's order by ink count. The
    // default for KINCMYK is -100, while a parsed list gives -1; both are negative and mean no
    // limit.
    EXPECT_EQ(str_n(text),
              "C100, M100, Y100, K100, MY200, CY200, CM200, CK200, MK200, YK200, MYK300, CYK300, "
              "CMK300, CMY300, CMYK400, KINCMYK-100");

    const Parsed limits = parse("CMYK280.5, CMY250, K95, KINCMYK60");
    ink_limit_to_named_text(limits.block, &text);
    EXPECT_EQ(parse(str_n(text).c_str()).block, limits.block) << str_n(text);

    const Parsed corners = parse("CMYK_C70 CMYK_K90.25 CY_Y40");
    ink_limit_to_named_text(corners.block, &text);
    const std::string named = str_n(text);
    // As soon as corners are set, the corner form is written, and corners that were not named
    // appear as 0 so that reading back gives the same block.
    EXPECT_EQ(named.substr(0, 40), "CMYK_C70, CMYK_M0, CMYK_Y0, CMYK_K90.25,") << named;
    EXPECT_EQ(parse(named.c_str()).block, corners.block) << named;
    ink_limit_to_text(corners.block, &text);
    // The CMYK limit is 70 + 90.25 = 160.25. The CY limit of 40 does not appear among the four
    // numbers, and the closing note marks a block that this short form cannot hold in full.
    EXPECT_EQ(str_n(text), "0, 0, 0, 160.25 (K = 90.25) (Complex info)");
}

TEST(InkLimitText, CopyTakesAllValues)
{
    Ink_limit_params source{};
    for (std::size_t k = 0; k < source.size(); ++k) {
        // Each value is different, so one that is missed or put in the wrong place makes the
        // comparison fail.
        source[k] = static_cast<float>(k) + 0.5F;
    }
    Ink_limit_params target{};
    ink_limit_copy(target, source);
    EXPECT_EQ(target, source);
}

}  // namespace
