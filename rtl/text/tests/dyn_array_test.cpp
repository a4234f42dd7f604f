#include "rtl/text/dyn_array.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "rtl/text/ascending_positions.h"
#include "rtl/text/string_desc.h"
#include "tests/support/desc_literals.h"
#include "desc_array_texts.h"

namespace {

// Texts go to the arrays as class-1 views, as callers hand them.
using text_test::view_w;

std::vector<float> floats_of(const Float_array& a)
{
    return {a.begin(), a.end()};
}

// Fills a Desc_array with owned copies of the texts.
void fill(Desc_array& a, std::initializer_list<const char16_t*> texts)
{
    for (const char16_t* t : texts) {
        const String_desc v = view_w(t);
        a.add(v);
    }
}

struct Growth_case {
    const char* name;
    std::int32_t initial;  // first set_size on an empty array, with grow_by
    std::int32_t grow_by;
    std::int32_t shrink_to;  // then shrunk to this size (capacity kept); -1 for no shrink
    std::int32_t request;    // then set_size(request, -1)
    std::int32_t capacity;   // expected capacity afterwards
};

class DynArrayGrowth : public ::testing::TestWithParam<Growth_case> {};

TEST_P(DynArrayGrowth, CapacityFollowsTheStepRule)
{
    const Growth_case& c = GetParam();
    Float_array a;
    a.set_size(c.initial, c.grow_by);
    EXPECT_EQ(a.capacity(), c.initial) << "a first allocation takes exactly the request";
    if (c.shrink_to >= 0) {
        a.set_size(c.shrink_to, -1);
        EXPECT_EQ(a.capacity(), c.initial);
    }
    a.set_size(c.request, -1);
    EXPECT_EQ(a.size(), c.request);
    EXPECT_EQ(a.capacity(), c.capacity);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DynArrayGrowth,
    ::testing::Values(Growth_case{"one_then_two_step_is_at_least_4", 1, 0, -1, 2, 5},
                      Growth_case{"hundred_step_is_an_eighth", 100, 0, -1, 101, 112},
                      Growth_case{"twenty_thousand_step_is_capped_at_1024", 20000, 0, -1, 20001, 21024},
                      Growth_case{"request_beats_capacity_plus_step", 12, 0, 10, 50, 50},
                      Growth_case{"step_comes_from_the_size_not_the_capacity", 100, 0, 40, 101, 105},
                      Growth_case{"given_step", 5, 10, -1, 6, 15},
                      Growth_case{"negative_step_takes_the_request", 5, -7, -1, 6, 6}),
    [](const ::testing::TestParamInfo<Growth_case>& row) { return std::string(row.param.name); });

TEST(DynArray, StoredStepIsKeptByMinusOneAndReplacedOtherwise)
{
    Float_array a;
    a.set_size(5, 10);
    a.set_size(6, -1);
    EXPECT_EQ(a.capacity(), 15);
    a.set_size(16, -1);
    EXPECT_EQ(a.capacity(), 25);
    EXPECT_EQ(a.grow_by(), 10);
    a.set_size(26, 0);
    EXPECT_EQ(a.grow_by(), 0);
    EXPECT_EQ(a.capacity(), 29);  // 25 + max(16 / 8, 4)
}

TEST(DynArray, NewElementsAreZeroEvenWhereOldOnesStood)
{
    Float_array a;
    a.set_size(5, 0);
    for (float& f : a) {
        f = 1.5F;
    }
    a.set_size(2, -1);
    a.set_size(5, -1);  // within the capacity: the slots of the dropped elements are reused
    EXPECT_EQ(floats_of(a), (std::vector<float>{1.5F, 1.5F, 0.0F, 0.0F, 0.0F}));
    a.set_size(40, -1);  // moved to new storage
    EXPECT_FLOAT_EQ(a[1], 1.5F);
    EXPECT_FLOAT_EQ(a[39], 0.0F);

    struct Three_floats {
        float x = 0.0F;
        float y = 0.0F;
        float z = 0.0F;
    };
    Dyn_array<Three_floats> triples;
    triples.set_size(3, 0);
    triples[0].x = 2.0F;
    triples.set_size(40, -1);  // moved to new storage: the triples keep their values, new ones are zero
    EXPECT_FLOAT_EQ(triples[0].x, 2.0F);
    EXPECT_FLOAT_EQ(triples[39].x, 0.0F);
    EXPECT_FLOAT_EQ(triples[39].y, 0.0F);
    EXPECT_FLOAT_EQ(triples[39].z, 0.0F);

    Ptr_array pointers;
    int x = 0;
    pointers.add(&x);
    pointers.set_size(4, -1);
    EXPECT_EQ(pointers[0], &x);
    EXPECT_EQ(pointers[3], nullptr);
}

// Hooks whose construct leaves the element as it finds it, as records that rely on zeroed storage do.
struct Pair {
    std::int32_t first;
    std::int32_t second;
};
struct Zero_relying_traits : Dyn_array_traits<Pair> {
    static void construct(Pair*) noexcept {}
};

TEST(DynArray, ConstructReceivesZeroFilledStorage)
{
    Dyn_array<Pair, Zero_relying_traits> a;
    a.set_size(3, 0);
    a[2] = {7, 8};
    a.set_size(1, -1);
    a.set_size(3, -1);
    EXPECT_EQ(a[2].first, 0);
    EXPECT_EQ(a[2].second, 0);
    a.insert_at(0, Pair{5, 6}, 1);
    EXPECT_EQ(a[0].first, 5);
    EXPECT_EQ(a[3].second, 0);
}

TEST(DynArray, SizeZeroAndRemoveAllReleaseTheStorage)
{
    Desc_array a;
    fill(a, {u"one", u"two", u"three"});
    a.set_size(0, 7);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.grow_by(), 7);

    fill(a, {u"four"});
    EXPECT_EQ(a.capacity(), 1);
    a.remove_all();
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.grow_by(), 7) << "remove_all keeps the step";

    a.set_size(-1, -1);
    EXPECT_EQ(a.size(), 0);
}

TEST(DynArray, ShrinkingADescArrayFreesTheDroppedTexts)
{
    Desc_array a;
    fill(a, {u"a", u"bb", u"ccc", u"dddd", u"eeeee"});
    ASSERT_EQ(a.capacity(), 5);
    a.set_size(2, -1);
    EXPECT_EQ(a.capacity(), 5);
    EXPECT_EQ(texts_of(a), (std::vector<std::u16string>{u"a", u"bb"}));
    // A leak of the dropped texts shows under the leak checker; regrowing gives empty ones.
    a.set_size(4, -1);
    EXPECT_EQ(a[3].klass, dsc_class_owned);
    EXPECT_EQ(a[3].pointer, nullptr);
}

template <class Array>
struct Width;
template <>
struct Width<Desc_array> {
    static constexpr std::uint8_t type = dsc_type_w;
    static String_desc value() { return view_w(u"seven"); }
    static std::size_t length(const String_desc& d) { return dsc_length_w(&d); }
};
template <>
struct Width<Desc_array_n> {
    static constexpr std::uint8_t type = dsc_type_n;
    static String_desc value()
    {
        String_desc d;
        dsc_view_cstr_n(&d, "seven");
        return d;
    }
    static std::size_t length(const String_desc& d) { return dsc_length_n(&d); }
};

template <class Array>
class DescArrays : public ::testing::Test {
};
using Desc_array_types = ::testing::Types<Desc_array, Desc_array_n>;
TYPED_TEST_SUITE(DescArrays, Desc_array_types);

TYPED_TEST(DescArrays, SetAtGrowConstructsEmptyOwnedDescriptorsOfTheArraysWidth)
{
    using W = Width<TypeParam>;
    TypeParam a;
    const String_desc value = W::value();
    a.set_at_grow(7, value);
    ASSERT_EQ(a.size(), 8);
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(a[i].type, W::type);
        EXPECT_EQ(a[i].klass, dsc_class_owned);
        EXPECT_EQ(a[i].length, 0);
        EXPECT_EQ(a[i].pointer, nullptr);
    }
    EXPECT_EQ(a[7].type, W::type);
    EXPECT_EQ(a[7].klass, dsc_class_owned) << "the element owns a copy, not the caller's view";
    EXPECT_NE(a[7].pointer, value.pointer);
    EXPECT_EQ(W::length(a[7]), 5U);
}

TEST(DynArray, AddReturnsTheIndexAndCopiesAnElementOfItsOwnArrayAcrossGrowth)
{
    Desc_array a;
    fill(a, {u"first"});
    ASSERT_EQ(a.capacity(), 1);
    // The growth moves the storage under the argument; the copy must come from the moved element.
    EXPECT_EQ(a.add(a[0]), 1);
    EXPECT_EQ(a.add(view_w(u"second")), 2);
    ASSERT_EQ(a.capacity(), 5);
    a.set_at_grow(9, a[2]);
    EXPECT_EQ(texts_of(a),
              (std::vector<std::u16string>{u"first", u"first", u"second", u"", u"", u"", u"", u"", u"", u"second"}));
}

TEST(DynArray, AddGrowingDoublesAFullArrayPastTheCappedStepAndCopiesItsOwnElements)
{
    Float_array a;
    std::int32_t moves = 0;
    for (std::int32_t i = 0; i < 100'000; ++i) {
        const std::int32_t capacity = a.capacity();
        ASSERT_EQ(a.add_growing(static_cast<float>(i)), i);
        moves += a.capacity() != capacity ? 1 : 0;
    }
    // The step rule alone moves the array again every 1024 elements, about a hundred times here.
    EXPECT_LE(moves, 70);
    EXPECT_EQ(a[99'999], 99'999.0F);
    EXPECT_EQ(a.grow_by(), 0) << "the stored step is the caller's";

    Desc_array texts;
    texts.set_size(1025);
    ASSERT_EQ(texts.capacity(), 1025);
    texts.set_at_grow(3, view_w(u"t"));
    // The doubling moves the storage under the argument; the copy must come from the moved element.
    EXPECT_EQ(texts.add_growing(texts[3]), 1025);
    EXPECT_EQ(texts.capacity(), 2050);
    EXPECT_EQ(texts_of(texts).back(), u"t");
}

TEST(DynArray, InsertAtInsideMovesTheTailUp)
{
    Float_array a;
    for (const float f : {1.0F, 2.0F, 3.0F, 4.0F}) {
        a.add(f);
    }
    a.insert_at(1, 9.0F, 2);
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 9, 9, 2, 3, 4}));
    a.insert_at(0, 5.0F);
    EXPECT_EQ(floats_of(a), (std::vector<float>{5, 1, 9, 9, 2, 3, 4}));
}

TEST(DynArray, InsertAtPastTheEndGrowsToIndexPlusCount)
{
    Float_array a;
    a.add(1.0F);
    a.add(2.0F);
    a.insert_at(4, 7.0F, 2);
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 2, 0, 0, 7, 7}));
    a.insert_at(6, 8.0F, 1);  // exactly at the end
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 2, 0, 0, 7, 7, 8}));
    a.insert_at(-1, 3.0F, 1);
    a.insert_at(0, 3.0F, 0);
    EXPECT_EQ(a.size(), 7);
}

TEST(DynArray, InsertAtKeepsDescriptorTextsIntactAcrossTheMove)
{
    Desc_array a;
    fill(a, {u"a", u"b", u"c"});
    const String_desc x = view_w(u"x");
    a.insert_at(1, x, 2);
    EXPECT_EQ(texts_of(a), (std::vector<std::u16string>{u"a", u"x", u"x", u"b", u"c"}));
    // The value is an element behind the insertion point: it moves before it is copied.
    a.insert_at(0, a[4], 1);
    EXPECT_EQ(texts_of(a), (std::vector<std::u16string>{u"c", u"a", u"x", u"x", u"b", u"c"}));
    a.insert_at(8, a[1], 1);
    EXPECT_EQ(texts_of(a), (std::vector<std::u16string>{u"c", u"a", u"x", u"x", u"b", u"c", u"", u"", u"a"}));
}

TEST(DynArray, RemoveRangeMovesTheTailDownAndFreesTheDroppedTexts)
{
    Float_array a;
    for (const float f : {1.0F, 2.0F, 3.0F, 4.0F, 5.0F}) {
        a.add(f);
    }
    const std::int32_t capacity = a.capacity();
    a.remove_range(1, 2);
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 4, 5}));
    EXPECT_EQ(a.capacity(), capacity);
    a.remove_range(2, 10);  // clipped at the end
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 4}));
    a.remove_range(-1, 1);
    a.remove_range(2, 1);
    a.remove_range(0, 0);
    EXPECT_EQ(floats_of(a), (std::vector<float>{1, 4}));

    // Under ASan a dropped text that is not freed, or a moved one freed twice, is reported.
    Desc_array d;
    fill(d, {u"a", u"b", u"c", u"d"});
    d.remove_range(1, 2);
    EXPECT_EQ(texts_of(d), (std::vector<std::u16string>{u"a", u"d"}));
}

// Removal at a set of ascending positions in one pass: what removing each from the highest down would
// leave.
// Under ASan a dropped text that is not freed, or a moved one freed twice, is reported.
TEST(DynArray, RemoveAtDropsEachPositionOnce)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> positions;
        std::vector<std::u16string> kept;
    };
    const std::vector<Case> cases{
        {"none", {}, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"the first", {0}, {u"b", u"c", u"d", u"e", u"f", u"g", u"h"}},
        {"the last", {7}, {u"a", u"b", u"c", u"d", u"e", u"f", u"g"}},
        {"runs kept and removed", {1, 2, 3, 6}, {u"a", u"e", u"f", u"h"}},
        {"every second", {0, 2, 4, 6}, {u"b", u"d", u"f", u"h"}},
        {"repeats count once", {2, 2, 5, 5, 5}, {u"a", u"b", u"d", u"e", u"g", u"h"}},
        {"outside the array", {-1, 3, 8, 100}, {u"a", u"b", u"c", u"e", u"f", u"g", u"h"}},
        {"one below the last removed is passed over", {5, 2, 6}, {u"a", u"b", u"c", u"d", u"e", u"h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desc_array d;
        fill(d, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"});
        const std::int32_t capacity = d.capacity();
        d.remove_at(c.positions);
        EXPECT_EQ(texts_of(d), c.kept);
        EXPECT_EQ(d.capacity(), capacity);
    }
}

// A set in any order is brought into the order remove_at walks; one already ascending is used as it is.
TEST(DynArray, AscendingPositionsOrderAnySetOnce)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> positions;
        std::vector<std::int32_t> ascending;
        bool as_given;
    };
    const std::vector<Case> cases{
        {"none", {}, {}, true},
        {"ascending, repeats and all", {-1, 1, 1, 4}, {-1, 1, 1, 4}, true},
        {"descending", {4, 1}, {1, 4}, false},
        {"out of order with repeats", {5, 2, 5, -1, 2}, {-1, 2, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> sorted;
        const std::span<const std::int32_t> ascending = ascending_positions(c.positions, sorted);
        EXPECT_EQ(std::vector<std::int32_t>(ascending.begin(), ascending.end()), c.ascending);
        EXPECT_EQ(ascending.data() == c.positions.data(), c.as_given);
    }

    // What remove_at alone passes over, it removes once the set is in order.
    Desc_array d;
    fill(d, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"});
    const std::vector<std::int32_t> positions{5, 2, 6, 2};
    std::vector<std::int32_t> sorted;
    d.remove_at(ascending_positions(positions, sorted));
    EXPECT_EQ(texts_of(d), (std::vector<std::u16string>{u"a", u"b", u"d", u"e", u"h"}));
}

TEST(DynArray, MoveTakesTheStorage)
{
    Desc_array a;
    fill(a, {u"kept"});
    Desc_array b(std::move(a));
    EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(texts_of(b), (std::vector<std::u16string>{u"kept"}));
    Desc_array c;
    fill(c, {u"dropped"});
    c = std::move(b);
    EXPECT_EQ(texts_of(c), (std::vector<std::u16string>{u"kept"}));
}

}  // namespace
