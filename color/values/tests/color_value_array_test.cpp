/*
 * Exercises arrays of colour values and the small copy, name and comparison calls, with chained
 * spots as the main subject. Equal contents at different chain addresses show that a copy is deep,
 * and emptying the source afterwards shows that the copy stands on its own.
 */
#include "color/values/color_value_array.h"

#include <gtest/gtest.h>

#include "color/values/static_colors.h"
#include "color/values/tests/color_value_builders.h"

namespace {

using cval_test::chain;
using cval_test::process;
using cval_test::spot;

// Copies must own their chains: the sanitizer build reports a chain freed twice or never.
TEST(ColorValueArray, GrowsWithDefaultValuesAndCopiesDeeply)
{
    Color_value_array a;
    a.set_size(3, 0);
    for (const Color_value& v : a) {
        EXPECT_TRUE(cval_equal(&v, &cval_static_colors().no_colour));
        EXPECT_EQ(cval_tint(&v), 100.0F);
    }
    const Color_value two_spots = chain({spot("A", 40.0F), spot("B", 60.0F)});
    // Place 5 lies beyond the three elements, so the array grows to six, with places 3 and 4
    // filled in between.
    a.set_at_grow(5, two_spots);
    ASSERT_EQ(a.size(), 6);
    EXPECT_TRUE(cval_equal(a.element(5), &two_spots));
    EXPECT_NE(cval_next(a.element(5)), cval_next(&two_spots));

    Color_value_array b;
    b.assign(a);
    ASSERT_EQ(b.size(), 6);
    EXPECT_NE(cval_next(b.element(5)), cval_next(a.element(5)));
    a.remove_all();
    EXPECT_TRUE(cval_equal(b.element(5), &two_spots));

    // A copy from the array's own elements is built apart before the old ones go.
    b.copy_values(std::span<const Color_value>(b.element(4), 2));
    // Old elements 4 and 5 are now 0 and 1, so the two-spot chain is found at index 1.
    ASSERT_EQ(b.size(), 2);
    EXPECT_TRUE(cval_equal(b.element(1), &two_spots));
}

TEST(ColorValueArray, RemoveAtFreesTheRemovedChainsAndKeepsTheRest)
{
    Color_value_array a;
    a.add(chain({spot("A"), spot("B")}));
    a.add(process({0, 0, 0, 100}));
    a.add(chain({spot("C"), spot("D")}));
    // Both indexes just outside 0..2 must leave the array as it is.
    for (const std::int32_t outside : {-1, 3}) {
        a.remove_at(outside);
        EXPECT_EQ(a.size(), 3);
    }
    // Removes two elements from index 0, so the third moves to the front with its chain intact.
    a.remove_at(0, 2);
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(cval_name(a.element(0)), "C");
    EXPECT_EQ(cval_name(cval_next(a.element(0))), "D");
}

TEST(ColorValueSmallOps, CopyConstructionNamesAndDifference)
{
    const Color_value source = chain({spot("A", 30.0F), spot("B")});
    // Raw, suitably aligned bytes: cval_init_copy constructs into storage that holds no value yet.
    // No destructor runs for such storage by itself, hence the explicit destroy_at below, which
    // frees the copied chain.
    alignas(Color_value) unsigned char storage[sizeof(Color_value)];
    auto* copy = reinterpret_cast<Color_value*>(storage);
    cval_init_copy(copy, &source);
    EXPECT_FALSE(cval_differs(copy, &source));
    EXPECT_NE(cval_next(copy), cval_next(&source));
    std::destroy_at(copy);

    Color_value v = spot("A");
    EXPECT_TRUE(cval_differs(&v, &source));
    // A null name turns the spot back into a plain CMYK value; setting a name makes it a spot
    // again.
    cval_set_name_cstr(&v, nullptr);
    EXPECT_EQ(cval_kind(&v), cval_kind_cmyk);
    EXPECT_EQ(cval_name_text(&v), nullptr);
    cval_set_name_cstr(&v, "Gold");
    EXPECT_EQ(cval_kind(&v), cval_kind_spot);
    EXPECT_EQ(cval_name(&v), "Gold");
}

}  // namespace
