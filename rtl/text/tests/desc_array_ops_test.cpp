/*
 * Checks removal from and search in dynamic arrays, both of text descriptors and of plain
 * pointers. Each test builds a small array, runs one operation and compares the remaining elements
 * or the index returned.
 */
#include "rtl/text/desc_array_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/desc_literals.h"
#include "desc_array_texts.h"

namespace {

using text_test::view_w;

Desc_array texts(std::initializer_list<std::u16string_view> items)
{
    Desc_array array;
    for (const std::u16string_view item : items) {
        const String_desc view = view_w(item);
        array.add(view);
    }
    return array;
}

TEST(DescArrayOps, RemoveAtMovesLaterElementsDown)
{
    struct Case {
        std::int32_t index;
        std::int32_t count;
        std::vector<std::u16string> left;
    };
    // Only the part of the range that exists is removed: index 3 with count 10 takes the two
    // elements d and e. A negative index, an index equal to the size or a count of 0 changes
    // nothing.
    const Case cases[] = {
        {0, 1, {u"b", u"c", u"d", u"e"}},
        {1, 2, {u"a", u"d", u"e"}},
        {3, 10, {u"a", u"b", u"c"}},  // cut at the end
        {4, 1, {u"a", u"b", u"c", u"d"}},
        {0, 5, {}},
        {5, 1, {u"a", u"b", u"c", u"d", u"e"}},  // past the end: nothing
        {-1, 1, {u"a", u"b", u"c", u"d", u"e"}},
        {2, 0, {u"a", u"b", u"c", u"d", u"e"}},
    };
    for (const Case& c : cases) {
        // Owned texts: under the sanitizer a slot freed twice or leaked shows here.
        Desc_array array = texts({u"a", u"b", u"c", u"d", u"e"});
        const std::int32_t capacity = array.capacity();
        dyn_array_remove_at(array, c.index, c.count);
        EXPECT_EQ(texts_of(array), c.left) << c.index << "+" << c.count;
        // Storage is kept, unless nothing is left: an empty array holds none.
        EXPECT_EQ(array.capacity(), c.left.empty() ? 0 : capacity);
        // The array stays usable: growing again gives empty elements.
        array.set_size(array.size() + 1);
        EXPECT_TRUE(dsc_is_empty_w(&array[array.size() - 1]));
    }
}

// The elements point at local variables, so removal may drop the pointer but must not free what it
// points to. Without a count, one element goes.
TEST(DescArrayOps, RemoveAtLeavesPointeesAlone)
{
    int a = 1;
    int b = 2;
    int c = 3;
    Ptr_array_of<int> array;
    array.add(&a);
    array.add(&b);
    array.add(&c);
    dyn_array_remove_at(array, 1);
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0], &a);
    EXPECT_EQ(array[1], &c);
    EXPECT_EQ(b, 2);
}

// Upper and lower case differ, so the search for name passes over Name at 1 and gives 2. An empty
// text is an ordinary element to find; no match gives -1.
TEST(DescArrayOps, FindComparesExactly)
{
    const Desc_array array = texts({u"xmlns", u"Name", u"name", u""});
    const String_desc name = view_w(u"name");
    const String_desc upper = view_w(u"NAME");
    const String_desc empty = view_w(u"");
    EXPECT_EQ(desc_array_find_w(array, &name), 2);
    EXPECT_EQ(desc_array_find_w(array, &upper), -1);
    EXPECT_EQ(desc_array_find_w(array, &empty), 3);
    EXPECT_EQ(desc_array_find_w(Desc_array{}, &name), -1);
}

}  // namespace
