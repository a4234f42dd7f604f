/*
 * Checks how a named colour list is turned into a colorant list: the target's previous entries and
 * overflow mark are replaced, the order is kept, and the target's own limit decides how many
 * entries fit.
 */
#include "color/convdata/named_list_colorants.h"

#include <gtest/gtest.h>

#include <string>

#include "color/values/tests/color_value_builders.h"
#include "color/values/static_colors.h"
#include "tests/support/desc_literals.h"

namespace {

using cval_test::spot;
using text_test::W;

Named_color_list labelled_spots(int count)
{
    Named_color_list list;
    // Lets the source hold 33 entries, one more than a limited Colorant_list takes.
    list.unlimited = 1;
    for (int i = 0; i < count; ++i) {
        const Color_value v = spot("Spot " + std::to_string(i));
        EXPECT_TRUE(named_list_add_value(&list, &W(u"label"), &v));
    }
    return list;
}

TEST(NamedListColorants, ReplacesTheListWithTheEntriesInOrder)
{
    Named_color_list list;
    ASSERT_TRUE(named_list_add_cmyk(&list, &W(u"a"), "Cyan", nullptr));
    const Color_value gold = spot("Gold");
    ASSERT_TRUE(named_list_add_value(&list, &W(u"b"), &gold));

    Colorant_list colorants;
    // Old entries and a raised overflow mark are put in first, so that leftovers would show.
    colorants.set_cmyk();
    colorants.overflow = 1;
    ASSERT_EQ(named_list_to_colorants(&list, &colorants), 1);
    EXPECT_EQ(colorants.overflow, 0);
    ASSERT_EQ(colorants.count(), 2);
    EXPECT_TRUE(cval_equal(colorants.item(0), &cval_static_colors().cyan));
    EXPECT_TRUE(cval_equal(colorants.item(1), &gold));
}

TEST(NamedListColorants, TheColorantListsOwnLimitApplies)
{
    const Named_color_list list = labelled_spots(33);
    for (const std::int32_t unlimited : {0, 1}) {
        SCOPED_TRACE(unlimited);
        Colorant_list colorants;
        colorants.unlimited = unlimited;
        // A limited target keeps 32 entries, sets overflow and makes the call return 0; the
        // conversion leaves its unlimited flag as it was.
        EXPECT_EQ(named_list_to_colorants(&list, &colorants), unlimited != 0 ? 1 : 0);
        EXPECT_EQ(colorants.count(), unlimited != 0 ? 33 : 32);
        EXPECT_EQ(colorants.overflow, unlimited != 0 ? 0 : 1);
        EXPECT_EQ(colorants.unlimited, unlimited);
    }
}

}  // namespace
