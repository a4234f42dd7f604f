/*
 * Tests a list that pairs wide labels with colour values. Entries come in through the two add
 * functions, which refuse to go beyond the limit of a limited list and turn exact process ink
 * names into the shared static colours, or through set and append. The list keeps deep copies,
 * label and chain included, so the tests change or free their sources and then look at the entries
 * again. The last tests cover releasing dropped entries and the growth of the underlying array.
 */
#include "color/values/named_color_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "color/values/static_colors.h"
#include "color/values/tests/color_value_builders.h"
#include "tests/support/desc_literals.h"

namespace {

using cval_test::chain;
using cval_test::process;
using cval_test::spot;
using text_test::str_w;
using text_test::W;

// A missing item is reported as a test failure, and the returned text is then empty.
std::u16string label_of(const Named_color_list& list, std::int32_t i)
{
    String_desc out(dsc_type_w);
    EXPECT_TRUE(named_list_item_label(&list, i, &out));
    return str_w(out);
}

TEST(NamedColorList, LimitedListsStopAtThirtyTwoEntries)
{
    for (const std::int32_t unlimited : {0, 1}) {
        SCOPED_TRACE(unlimited);
        Named_color_list list;
        list.unlimited = unlimited;
        const Color_value gold = spot("Gold", 100);
        for (int i = 0; i < named_list_limit; ++i) {
            // Alternating the two add functions shows that they fill and count against the same
            // limit.
            ASSERT_TRUE(i % 2 == 0 ? named_list_add_cmyk(&list, &W(u"x"), "Red", nullptr)
                                   : named_list_add_value(&list, &W(u"x"), &gold));
        }
        // At 32 entries a limited list refuses both calls and stays at 32; an unlimited one takes
        // them and reaches 34.
        EXPECT_EQ(named_list_add_cmyk(&list, &W(u"33rd"), "Red", nullptr), unlimited != 0);
        EXPECT_EQ(named_list_add_value(&list, &W(u"34th"), &gold), unlimited != 0);
        EXPECT_EQ(named_list_count(&list), unlimited != 0 ? 34 : 32);
    }
}

TEST(NamedColorList, ProcessInkNamesTakeTheStaticProcessValues)
{
    const Cval_static_colors& s = cval_static_colors();
    const Cval_four given{10, 20, 30, 40};
    struct Case {
        const char* name;
        const Color_value* expected;  // null: a named colour with the given values
    };
    // The match is exact: other case or a trailing blank makes an ordinary spot colour. For a real
    // ink name the given values are ignored in favour of the static ones.
    const Case cases[] = {
        {"Cyan", &s.cyan}, {"Magenta", &s.magenta}, {"Yellow", &s.yellow}, {"Black", &s.black},
        {"cyan", nullptr}, {"BLACK", nullptr},      {"Cyan ", nullptr},    {"Gold", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Named_color_list list;
        ASSERT_TRUE(named_list_add_cmyk(&list, &W(u"label"), c.name, &given));
        const Color_value* added = named_list_value(&list, 0);
        if (c.expected != nullptr) {
            EXPECT_TRUE(cval_equal(added, c.expected));
            EXPECT_EQ(cval_kind(added), cval_kind_cmyk);
            EXPECT_EQ(added->name, nullptr);
        } else {
            EXPECT_EQ(cval_kind(added), cval_kind_spot);
            EXPECT_EQ(cval_name(added), c.name);
            EXPECT_EQ(added->tint, 100.0F);
            EXPECT_EQ(added->definition, given);
            // At a tint of 100 the channels equal the definition.
            EXPECT_EQ(added->channels, given);
        }
        EXPECT_EQ(label_of(list, 0), u"label");
    }

    // Without values a named colour is all zero.
    Named_color_list list;
    ASSERT_TRUE(named_list_add_cmyk(&list, &W(u"l"), "Gold", nullptr));
    EXPECT_EQ(named_list_value(&list, 0)->definition, Cval_four{});
}

TEST(NamedColorList, AddValueMapsByTheValuesName)
{
    const Cval_static_colors& s = cval_static_colors();
    Named_color_list list;
    // A spot called "Black", with a definition of its own, becomes process black.
    ASSERT_TRUE(named_list_add_value(&list, &W(u"a"), cval_test::addr(spot("Black", 50, {0, 0, 0, 80}))));
    // A process value equal to magenta is named "Magenta" by cval_get_name.
    ASSERT_TRUE(named_list_add_value(&list, &W(u"b"), cval_test::addr(process({0, 100, 0, 0}))));
    // Anything else is copied with its chain.
    const Color_value overprint = chain({process({0, 0, 50, 0}), spot("Gold", 40), spot("black", 100)});
    ASSERT_TRUE(named_list_add_value(&list, &W(u"c"), &overprint));

    ASSERT_EQ(named_list_count(&list), 3);
    EXPECT_TRUE(cval_equal(named_list_value(&list, 0), &s.black));
    EXPECT_EQ(cval_kind(named_list_value(&list, 0)), cval_kind_cmyk);
    EXPECT_TRUE(cval_equal(named_list_value(&list, 1), &s.magenta));
    EXPECT_TRUE(cval_equal(named_list_value(&list, 2), &overprint));
    // Equal content at a different address proves that the list has its own chain, independent of
    // the lifetime of overprint.
    EXPECT_NE(named_list_value(&list, 2)->next, overprint.next);  // a copy, not the same parts
}

TEST(NamedColorList, FindIgnoresCaseOfTheLabel)
{
    Named_color_list list;
    // "White" and "white" are both present, so a search for either must return the first, index 1.
    for (const char16_t* label : {u"Gold", u"White", u"Weiß", u"white", u""}) {
        ASSERT_TRUE(named_list_add_cmyk(&list, &W(label), "Gold", nullptr));
    }
    struct Case {
        const char16_t* label;
        std::int32_t index;
    };
    // Case is folded letter by letter: "WEIß" finds "Weiß", but "WEISS" does not, as ß is not
    // expanded to two letters. Whole labels are compared, so "Whit" finds nothing, while an empty
    // label finds the empty entry.
    const Case cases[] = {
        {u"WHITE", 1}, {u"white", 1}, {u"gOLD", 0}, {u"WEISS", -1}, {u"WEIß", 2}, {u"", 4}, {u"Whit", -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(named_list_find(&list, &W(cases[i].label)), cases[i].index) << "case " << i;
    }
    Named_color_list empty;
    EXPECT_EQ(named_list_find(&empty, &W(u"White")), -1);
}

TEST(NamedColorList, SetSizeAndSetCopyEntries)
{
    Named_color_list list;
    named_list_set_size(&list, 3);
    ASSERT_EQ(named_list_count(&list), 3);
    const Color_value fresh;
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(label_of(list, i), u"");
        EXPECT_TRUE(cval_equal(named_list_value(&list, i), &fresh));
        EXPECT_TRUE(cval_is_valid(named_list_value(&list, i)));
    }

    // Setting past the end grows the list; the entry is a deep copy.
    Color_value gold = chain({spot("Gold", 50), spot("Silver", 20)});
    Named_color_entry entry(&W(u"Gold label"), &gold);
    // Index 6 in a list of 3 makes the count 7; entries 3 to 5 are filled with empty labels and
    // fresh values.
    named_list_set(&list, 6, &entry);
    ASSERT_EQ(named_list_count(&list), 7);
    // Both sources are changed after the call. If the list shared anything with them, the tint of
    // 50 or the chain of two parts would be gone.
    cval_set_tint(&gold, 10);
    cval_free_alternates(&entry.value);
    EXPECT_EQ(label_of(list, 6), u"Gold label");
    EXPECT_EQ(cval_chain_length(named_list_value(&list, 6)), 2U);
    EXPECT_EQ(named_list_value(&list, 6)->tint, 50.0F);
    EXPECT_EQ(label_of(list, 5), u"");

    // Assigning over an entry replaces its label and chain.
    const Named_color_entry plain(&W(u"Plain"), cval_test::addr(process({1, 2, 3, 4})));
    named_list_set(&list, 6, &plain);
    EXPECT_EQ(label_of(list, 6), u"Plain");
    EXPECT_EQ(cval_chain_length(named_list_value(&list, 6)), 1U);

    String_desc untouched = text_test::owned_w(u"keep");
    // 7 is one past the end. An index out of range returns false and leaves the output text as it
    // was.
    EXPECT_FALSE(named_list_item_label(&list, 7, &untouched));
    EXPECT_FALSE(named_list_item_label(&list, -1, &untouched));
    EXPECT_EQ(str_w(untouched), u"keep");

    // Append returns the index of the new entry, which is the count before the call.
    EXPECT_EQ(named_list_append(&list, &entry), 7);
    EXPECT_EQ(label_of(list, 7), u"Gold label");
}

TEST(NamedColorList, ShrinkingFreesDroppedEntries)
{
    // The leak checker of the sanitizer build catches labels or chains left behind.
    Named_color_list list;
    const Color_value overprint = chain({spot("Gold", 40), spot("Silver", 100), process({0, 0, 0, 20})});
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(named_list_add_value(&list, &W(std::u16string(40, u'L')), &overprint));
    }
    named_list_set_size(&list, 4);
    EXPECT_EQ(named_list_count(&list), 4);
    EXPECT_EQ(cval_chain_length(named_list_value(&list, 3)), 3U);
    // Size zero also gives up the storage itself, so the data pointer becomes null.
    named_list_set_size(&list, 0);
    EXPECT_EQ(named_list_count(&list), 0);
    EXPECT_EQ(list.entries.data(), nullptr);
}

TEST(NamedColorList, GrowthStepComesFromTheSetSizeCall)
{
    Named_color_list list;
    named_list_set_size(&list, 40);
    // The first call reserved exactly 40. With no step given, 40/8 = 5 is added, which makes 45.
    named_list_set_size(&list, 41);  // step 0: an eighth of the count, here 5
    EXPECT_EQ(list.entries.capacity(), 45);
    // 46 no longer fits into 45, so the new step of 100 is added to the capacity, giving 145. The
    // step stays stored in the list.
    named_list_set_size(&list, 46, 100);
    EXPECT_EQ(list.entries.grow_by(), 100);
    EXPECT_EQ(list.entries.capacity(), 145);
}

}  // namespace
