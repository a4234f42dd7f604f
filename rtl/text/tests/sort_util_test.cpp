/*
 * Runs fixed tables and seeded random keys through text comparison, shell sorts, linear
 * interpolation and a lookup of name=value pairs. The sorts work on parallel arrays and must move
 * companions along with their keys, so the tests fill the companions with values that lead back to
 * the original position. Comparison and lookup take string descriptors, which the text_test
 * helpers build from plain literals.
 */
#include "rtl/text/sort_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "rtl/text/param_text.h"
#include "rtl/text/table_interp.h"
#include "tests/support/desc_literals.h"

namespace {

using text_test::str_w;
using text_test::view_n;
using text_test::view_w;

TEST(CompareText, BreaksCaseInsensitiveTiesByUnits)
{
    struct Row {
        const char* a;
        const char* b;
        // The exact result is compared, not just its sign, so the routine has to return -1, 0 or
        // 1.
        int expected;
    };
    const Row rows[] = {
        {"abc", "abd", -1}, {"ABC", "abc", -1},                // equal without case, then 'A' < 'a'
        {"abc", "ABC", 1},  {"abc", "abc", 0},  {"", "x", 1},  // the case-insensitive order puts empty texts last
        {"x", "", -1},      {"", "", 0},
    };
    for (const auto& row : rows) {
        const String_desc a = view_n(row.a);
        const String_desc b = view_n(row.b);
        EXPECT_EQ(util_compare_text(&a, &b), row.expected) << row.a << " / " << row.b;
    }
    // The two texts differ in their first unit, U+00C9 against U+00E9; the smaller unit orders
    // first, whichever way round the arguments are passed.
    const String_desc a = view_w(u"\u00C9t\u00E9");
    const String_desc b = view_w(u"\u00E9t\u00E9");
    EXPECT_EQ(util_compare_text_w(&a, &b), -1);
    EXPECT_EQ(util_compare_text_w(&b, &a), 1);
}

TEST(ShellSort, SortsKeysAndCarriesCompanions)
{
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Sizes 0 and 1 leave nothing to compare, and with 0 the data pointers may be null.
    for (int n : {0, 1, 2, 3, 17, 100}) {
        std::vector<int> keys(static_cast<std::size_t>(n));
        for (int& k : keys) {
            // Keys lie between -10 and 9. With 20 possible values, 100 keys must contain
            // duplicates.
            k = static_cast<int>(random() % 20) - 10;
        }
        std::vector<int> original = keys;
        std::vector<int> index(keys.size());
        std::vector<int> doubled(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            index[i] = static_cast<int>(i);
            doubled[i] = keys[i] * 2;
        }
        util_shell_sort_int(n, keys.data(), index.data(), doubled.data());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // Equal keys may come out in either order, so the index is followed back to the original
        // key instead of expecting one fixed permutation.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(original[static_cast<std::size_t>(index[i])], keys[i]);
            EXPECT_EQ(doubled[i], keys[i] * 2);
        }
        // Being sorted would not show a key that was lost or written twice; equality with the
        // std::sort result does.
        std::sort(original.begin(), original.end());
        EXPECT_EQ(keys, original);
    }
}

TEST(ShellSort, UnsignedKeysOrderAboveTheSignBit)
{
    std::vector<std::uint32_t> keys = {0x80000000u, 1u, 0xFFFFFFFFu, 0u};
    std::vector<int> index = {0, 1, 2, 3};
    // The null argument leaves out the second companion array. Compared as signed numbers,
    // 0x80000000 and 0xFFFFFFFF would be negative and come before 0.
    util_shell_sort_uint(4, keys.data(), index.data(), nullptr);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0u, 1u, 0x80000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(index, (std::vector<int>{3, 1, 0, 2}));
}

TEST(ShellSort, FloatRecordsOfAnySizeMoveWholeWithTheirKeys)
{
    // Records larger than any fixed temporary: each holds its original index in every byte pair.
    constexpr std::size_t record_size = 700;
    // The key 0.25 stands at positions 2 and 5, so the checks accept those two records in either
    // order.
    const std::vector<float> original = {0.5f, -1.0f, 0.25f, 3.0f, -0.75f, 0.25f};
    std::vector<float> keys = original;
    const std::size_t n = keys.size();
    std::vector<std::uint8_t> records(n * record_size);
    for (std::size_t i = 0; i < n; ++i) {
        std::fill_n(records.begin() + static_cast<std::ptrdiff_t>(i * record_size), record_size,
                    static_cast<std::uint8_t>(i));
    }
    util_shell_sort_float_records(static_cast<int>(n), keys.data(), records.data(), record_size);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (std::size_t i = 0; i < n; ++i) {
        // The first byte names the record's origin; a later byte that differs means the record was
        // pieced together from two.
        const std::uint8_t from = records[i * record_size];
        for (std::size_t b = 0; b < record_size; ++b) {
            ASSERT_EQ(records[i * record_size + b], from) << "record " << i << " torn at byte " << b;
        }
        EXPECT_EQ(original[from], keys[i]);
    }

    // The dimension-number records of the interpolation code: small records, sorted by fraction.
    std::array<float, 3> fractions = {0.7f, 0.1f, 0.4f};
    std::array<int, 3> dimensions = {0, 1, 2};
    util_shell_sort_float_records(3, fractions.data(), dimensions.data(), sizeof(int));
    // 0.1 came from position 1, 0.4 from 2 and 0.7 from 0.
    EXPECT_EQ(dimensions, (std::array<int, 3>{1, 2, 0}));
}

TEST(Interpolate, LinearWithExtrapolation)
{
    // The count in a row decides how many of these points are used. With two, the line rises 10
    // per unit, so x 15 gives 150. With four, 15 lies halfway between (10, 100) and (20, 50) and
    // gives 75.
    const float xs[] = {0.0f, 10.0f, 20.0f, 40.0f};
    const float ys[] = {0.0f, 100.0f, 50.0f, 50.0f};
    struct Row {
        int count;
        float x;
        float expected;
    };
    const Row rows[] = {
        {2, 15.0f, 150.0f},  // beyond the last point: the last segment goes on
        {2, -5.0f, -50.0f},  // before the first: the first segment
        {2, 2.5f, 25.0f},   {4, 10.0f, 100.0f},   {4, 15.0f, 75.0f}, {4, 30.0f, 50.0f},
        {4, 50.0f, 50.0f},  {4, -10.0f, -100.0f}, {1, 7.0f, 0.0f},  // one point: its y
        {0, 7.0f, 7.0f},                                            // none: x itself
    };
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(util_interpolate_linear(row.x, row.count, xs, ys), row.expected) << row.count << " " << row.x;
    }
}

TEST(ParamValue, FindsNamedValues)
{
    const String_desc text = view_w(u"a=1 b=\"x y\" c");
    struct Row {
        const char16_t* name;
        int found;
        const char16_t* value;
        int index;
    };
    const Row rows[] = {
        {u"a", 1, u"1", 0}, {u"b", 1, u"x y", 4},
        {u"c", 0, u"", -1},  // a lone name that runs into the end ends the search
        {u"B", 0, u"", -1},  // names compare exactly
        {u"x", 0, u"", -1},
    };
    for (const auto& row : rows) {
        const String_desc name = view_w(row.name);
        // The old text and the index 99 show that a failed search writes its outputs too: the
        // value becomes empty and the index -1.
        String_desc value = text_test::owned_w(u"old");
        int index = 99;
        EXPECT_EQ(util_get_param_value_w(&value, &text, &name, &index), row.found) << text_test::hex_w(row.name);
        EXPECT_EQ(str_w(value), row.value) << text_test::hex_w(row.name);
        EXPECT_EQ(index, row.index) << text_test::hex_w(row.name);
    }

    // A pair may follow a closing quote directly; a lone name followed by a blank is passed over.
    const String_desc packed = view_w(u"k=\"v\"m=2  flag n= o=3");
    const std::tuple<std::u16string, std::u16string, int> more[] = {
        {u"m", u"2", 5},
        {u"n", u"", 14},
        {u"o", u"3", 18},
    };
    for (const auto& [key, expected, at] : more) {
        const String_desc name = view_w(key);
        String_desc value(dsc_type_w);
        int index = 0;
        EXPECT_EQ(util_get_param_value_w(&value, &packed, &name, &index), 1) << text_test::hex_w(key);
        EXPECT_EQ(str_w(value), expected) << text_test::hex_w(key);
        EXPECT_EQ(index, at) << text_test::hex_w(key);
    }

    // An equals sign that ends the text makes no pair, unlike "n=" followed by a blank above,
    // which is found with an empty value. The call also shows that the index pointer may be null.
    const String_desc ends_at_equals = view_w(u"a=");
    const String_desc a = view_w(u"a");
    String_desc value(dsc_type_w);
    EXPECT_EQ(util_get_param_value_w(&value, &ends_at_equals, &a, nullptr), 0);
}

}  // namespace
