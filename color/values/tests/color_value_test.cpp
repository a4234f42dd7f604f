/*
 * Pins down how a Color_value behaves as a record and as the head of a chain: setters choose kind,
 * name, tint, space and the valid bit, names are shared entries of a pool, and further parts hang
 * on next. CMYK channels are given directly, scaled from a definition by the tint, or computed
 * later by cval_update_cmyk, and the valid bit tells whether they are up to date. Channel arrays
 * run Y, M, C, K, so {0, 0, 100, 0} is cyan. The update test works with the conversions of a
 * Scoped_conversions object, while the failure test expects none to be in place.
 */
#include "color/values/color_value.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "color/values/static_colors.h"
#include "color/values/tests/color_value_builders.h"
#include "color/values/tests/stand_in_conversions.h"
#include "tests/support/desc_literals.h"

namespace {

using cval_test::addr;
using cval_test::chain;
using cval_test::process;
using cval_test::spot;

using text_test::str_n;

Color_value lab(float l, float a, float b)
{
    Color_value v;
    cval_set_lab(&v, std::array<float, 3>{l, a, b});
    return v;
}

// Lists the parts in chain order so that a test can compare a whole chain at once. A part of
// another kind than spot appears as "<process>", so a Lab part would too.
std::vector<std::string> names_of(const Color_value& v)
{
    std::vector<std::string> names;
    for (const Color_value* p = &v; p != nullptr; p = p->next) {
        names.emplace_back(cval_kind(p) == cval_kind_spot ? std::string(cval_name(p)) : "<process>");
    }
    return names;
}

TEST(ColorValueRecord, SettersSetKindNameTintValidBitAndSpace)
{
    // One row per setter call with the state expected after it. Kinds are plain numbers here: 0
    // spot, 1 CMYK, 2 Lab, 3 HSB, 4 RGB, 5 single ink, 6 registration.
    struct Row {
        const char* what;
        void (*set)(Color_value*);
        std::uint32_t kind;
        bool named;
        float tint;
        bool valid;
        std::uint32_t space;
        Cval_four channels;
    };
    const std::array<float, 3> triple{10.0F, 20.0F, 30.0F};
    // Static, so that the lambdas can use it without a capture; a lambda with a capture would not
    // convert to the plain function pointer in Row.
    static std::array<float, 3> t;
    t = triple;
    const Row rows[] = {
        {"default", [](Color_value* v) { cval_init_default(v); }, 1, false, 100, true, 0, {}},
        {"cmyk",
         [](Color_value* v) {
             cval_set_cmyk(v, {1, 2, 3, 4});
         },
         1,
         false,
         100,
         true,
         0,
         {1, 2, 3, 4}},
        {"registration", [](Color_value* v) { cval_set_registration(v, 50); }, 6, false, 50, true, 0, {50, 50, 50, 50}},
        {"single", [](Color_value* v) { cval_set_single(v, 40); }, 5, false, 100, true, 0, {0, 0, 0, 40}},
        {"lab", [](Color_value* v) { cval_set_lab(v, t); }, 2, false, 100, false, 0, {9, 9, 9, 9}},
        {"rgb", [](Color_value* v) { cval_set_rgb(v, t); }, 4, false, 100, false, 0, {9, 9, 9, 9}},
        {"hsb keeps the name", [](Color_value* v) { cval_set_hsb(v, t); }, 3, true, 100, false, 0, {9, 9, 9, 9}},
        {"named cmyk",
         [](Color_value* v) {
             cval_set_named_cmyk(v, "Gold", 50, {40, 20, 0, 0});
         },
         0,
         true,
         50,
         true,
         0,
         {20, 10, 0, 0}},
        {"named cmyk, no name",
         [](Color_value* v) {
             cval_set_named_cmyk(v, "", 50, {40, 20, 0, 0});
         },
         1,
         false,
         50,
         true,
         0,
         {20, 10, 0, 0}},
        {"named lab",
         [](Color_value* v) { cval_set_named_lab(v, "Gold", 30, t); },
         0,
         true,
         30,
         false,
         2,
         {9, 9, 9, 9}},
        {"named lab, no name",
         [](Color_value* v) { cval_set_named_lab(v, "", 30, t); },
         2,
         false,
         30,
         false,
         2,
         {9, 9, 9, 9}},
        {"named rgb, no name",
         [](Color_value* v) { cval_set_named_rgb(v, "", 30, t); },
         4,
         false,
         30,
         false,
         3,
         {9, 9, 9, 9}},
        {"spot full",
         [](Color_value* v) {
             cval_set_spot_full(v, "Gold", 30, {1, 2, 3, 4}, 2, {5, 6, 7, 8});
         },
         0,
         true,
         30,
         true,
         2,
         {1, 2, 3, 4}},
        {"named in odd space",
         [](Color_value* v) {
             cval_set_named_in_space(v, "Gold", 100, 6, {1, 2, 3, 4});
         },
         0,
         true,
         100,
         true,
         1,
         {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        Color_value v;
        // The value starts as a spot named Old with 9 in each channel. A row that expects 9s thus
        // says that its setter leaves the channels alone and the value not valid, to be computed
        // later. "named cmyk" instead scales at once: 40 * 50 / 100 = 20.
        cval_set_name(&v, "Old");
        v.channels = {9, 9, 9, 9};
        v.flags |= 1U << 24;  // the derived mark survives every setter
        row.set(&v);
        SCOPED_TRACE(row.what);
        EXPECT_EQ(cval_kind(&v), row.kind);
        EXPECT_EQ(v.name != nullptr, row.named);
        EXPECT_EQ(v.tint, row.tint);
        EXPECT_EQ(cval_is_valid(&v), row.valid);
        EXPECT_EQ(cval_get_space(&v), row.space);
        if (row.kind != 1 || row.tint == 100) {
            EXPECT_EQ(v.channels, row.channels);
        }
        // The default row is exempt: the check passes for it whether or not cval_init_default
        // keeps the mark.
        EXPECT_TRUE(cval_is_derived(&v) || std::string(row.what) == "default");
    }
}

TEST(ColorValueRecord, EmptyNameTurnsASpotIntoProcessButLeavesOtherKinds)
{
    // What an empty name does depends on the kind: a spot becomes CMYK and loses its name pointer,
    // while Lab stays Lab. A real name given through cval_set_name turns the Lab value into a
    // spot.
    Color_value gold = spot("Gold", 100, {40, 20, 0, 0});
    cval_set_name(&gold, "");
    EXPECT_EQ(cval_kind(&gold), cval_kind_cmyk);
    EXPECT_EQ(gold.name, nullptr);

    Color_value l = lab(50, 0, 0);
    cval_set_name(&l, "");
    EXPECT_EQ(cval_kind(&l), cval_kind_lab);
    cval_set_name(&l, "Named");
    EXPECT_EQ(cval_kind(&l), cval_kind_spot);
}

TEST(ColorNamePool, NamesAreCaseSensitiveCutAt255AndSharedByIdentity)
{
    EXPECT_NE(spot("Gold").name, spot("GOLD").name);
    EXPECT_EQ(spot("Gold").name, spot("Gold").name);
    EXPECT_TRUE(cval_equal(addr(spot("Gold")), addr(spot("Gold"))));

    const std::string long_a = std::string(255, 'x') + std::string(45, 'a');
    const std::string long_b = std::string(255, 'x') + std::string(45, 'b');
    // Both strings have 300 characters and differ only from the 256th on, so after the cut they
    // are one name and must yield one entry.
    const Cval_pool_entry* a = cval_pool_intern(long_a);
    EXPECT_EQ(a, cval_pool_intern(long_b));
    EXPECT_EQ(cval_entry_length(a), 255U);
    EXPECT_EQ(cval_entry_name(a), std::string(255, 'x'));
    EXPECT_EQ(cval_entry_text(a)[255], '\0');

    // Same byte sum, so the same bucket: each keeps its own entry, found again whatever the order.
    const std::array<std::string_view, 5> same_bucket{"ab", "ba", "b`a", "ca", "ac"};
    // All five entries exist before the second round of lookups starts. "ab" and "ba" share length
    // and letters, so a lookup has to compare the text itself to return the right pointer.
    std::vector<const Cval_pool_entry*> entries;
    for (const std::string_view n : same_bucket) {
        entries.push_back(cval_pool_intern(n));
    }
    for (std::size_t i = 0; i < same_bucket.size(); ++i) {
        EXPECT_EQ(cval_pool_intern(same_bucket[i]), entries[i]);
        EXPECT_EQ(cval_entry_name(entries[i]), same_bucket[i]);
    }
    EXPECT_EQ(cval_entry_text(nullptr), nullptr);
    EXPECT_EQ(cval_entry_length(nullptr), 0U);
}

TEST(ColorNamePool, ThreadsInterningTheSameNamesGetTheSameEntries)
{
    constexpr int names = 2000;
    // Sized before the threads start, so its elements stay in place while each thread appends to
    // its own one. The results are read only after the joins, which is why the test needs no lock.
    std::vector<std::vector<const Cval_pool_entry*>> seen(4);
    std::vector<std::thread> threads;
    for (auto& mine : seen) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < names; ++i) {
                mine.push_back(cval_pool_intern("thread name " + std::to_string(i)));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& mine : seen) {
        EXPECT_EQ(mine, seen.front());
    }
    for (int i = 0; i < names; ++i) {
        EXPECT_EQ(cval_entry_name(seen[0][i]), "thread name " + std::to_string(i));
    }
}

TEST(ColorNamePool, NameReferencesCompareByEntry)
{
    Cval_name_ref a;
    Cval_name_ref b;
    ASSERT_TRUE(cval_name_ref_set(&a, "Gold"));
    ASSERT_TRUE(cval_name_ref_set(&b, "Gold"));
    EXPECT_TRUE(cval_name_ref_equal(&a, &b));
    cval_name_ref_clear(&b);
    EXPECT_FALSE(cval_name_ref_equal(&a, &b));
}

TEST(ColorValueRecord, CopyIsDeepAndAssignDropsTheTargetChain)
{
    const Color_value source = chain({process({0, 0, 20, 0}), spot("A"), spot("B")});
    Color_value copy;
    cval_copy(&copy, &source);
    EXPECT_EQ(names_of(copy), (std::vector<std::string>{"<process>", "A", "B"}));
    EXPECT_NE(copy.next, source.next);
    EXPECT_TRUE(cval_equal(&copy, &source));

    Color_value target = chain({spot("X"), spot("Y")});
    // cval_assign takes the head part only: the target loses X and Y and gets none of the source's
    // alternates, whereas cval_copy above brought all three parts.
    cval_assign(&target, &source);
    EXPECT_EQ(names_of(target), (std::vector<std::string>{"<process>"}));

    // A part of the target's own chain as the source.
    Color_value self = chain({spot("P"), spot("Q"), spot("R")});
    cval_copy(&self, self.next);
    EXPECT_EQ(names_of(self), (std::vector<std::string>{"Q", "R"}));
    cval_assign(&self, &self);
    EXPECT_EQ(names_of(self), (std::vector<std::string>{"Q", "R"}));

    Color_value moved = std::move(self);
    EXPECT_EQ(names_of(moved), (std::vector<std::string>{"Q", "R"}));
}

TEST(ColorValueChain, EqualityIgnoresOrderButCountsParts)
{
    const Color_value ab = chain({spot("A"), spot("B")});
    const Color_value ba = chain({spot("B"), spot("A")});
    const Color_value abb = chain({spot("A"), spot("B")});
    EXPECT_TRUE(cval_equal(&ab, &ba));
    Color_value three = chain({spot("A"), spot("B"), spot("C")});
    EXPECT_FALSE(cval_equal(&ab, &three));
    EXPECT_TRUE(cval_equal(&ab, &abb));

    // Parts: spots by name, space and tint (within 0.0001); process by channels; Lab by triple.
    EXPECT_TRUE(cval_equal_part(addr(spot("A", 50)), addr(spot("A", 50.00005F))));
    EXPECT_FALSE(cval_equal_part(addr(spot("A", 50)), addr(spot("A", 51))));
    EXPECT_FALSE(cval_equal_part(addr(process({1, 0, 0, 0})), addr(process({0, 0, 0, 0}))));
    EXPECT_TRUE(cval_equal_part(addr(lab(50, 1, 2)), addr(lab(50, 1, 2))));
    Color_value odd;
    // No kind has the number 9, and a part of such a kind does not even equal itself.
    odd.flags = 9U << cval_kind_shift;
    EXPECT_FALSE(cval_equal_part(&odd, &odd));
}

TEST(ColorValueChain, AlternateRules)
{
    Color_value registration;
    cval_set_registration(&registration, 100);
    // The rows admit process colour to a chain once, also behind spots, and refuse a name that is
    // already there. Registration neither joins a chain nor accepts a part behind it.
    struct Row {
        const char* what;
        Color_value head;
        Color_value other;
        bool accepted;
    } rows[] = {
        {"spot behind a process head", process({0, 0, 100, 0}), spot("Gold"), true},
        {"second process part", process({0, 0, 100, 0}), process({100, 0, 0, 0}), false},
        {"registration part", process({0, 0, 100, 0}), registration, false},
        {"anything behind registration", registration, spot("Gold"), false},
        {"name already in the chain", chain({process({}), spot("Gold")}), spot("Gold"), false},
        {"process behind spots", chain({spot("A"), spot("B")}), process({}), true},
        {"All counts as registration", process({}), spot("All"), false},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = cval_chain_length(&row.head);
        EXPECT_EQ(cval_add_alternate(&row.head, &row.other, false), row.accepted);
        EXPECT_EQ(cval_chain_length(&row.head), before + (row.accepted ? 1 : 0));
    }

    // Behind the head the copy's own chain comes before the old alternates; at the end after them.
    Color_value head = chain({process({}), spot("A")});
    const Color_value more = chain({spot("B"), spot("C")});
    ASSERT_TRUE(cval_add_alternate(&head, &more, false));
    EXPECT_EQ(names_of(head), (std::vector<std::string>{"<process>", "B", "C", "A"}));
    ASSERT_TRUE(cval_add_alternate(&head, addr(spot("D")), true));
    EXPECT_EQ(names_of(head), (std::vector<std::string>{"<process>", "B", "C", "A", "D"}));
}

TEST(ColorValueChain, SumChainCapsAt100)
{
    const Color_value v = chain({process({0, 0, 80, 0}), spot("A", 100, {0, 0, 50, 0}), spot("B", 100, {0, -5, 0, 0})});
    Cval_four sum{};
    // In the third channel 80 + 50 = 130 is cut to 100. Only the upper end is limited: the -5
    // comes through unchanged.
    cval_sum_chain(&v, sum);
    EXPECT_EQ(sum, (Cval_four{0, -5, 100, 0}));
}

TEST(ColorValueTint, SetTintScalesTheFullTintCmyk)
{
    Color_value v = spot("Gold", 100, {0, 0, 80, 0});
    // 80 * 50 / 100 = 40. The definition keeps the full-tint values, so even tint 0, which clears
    // the channels, loses nothing that a later tint would need.
    cval_set_tint(&v, 50);
    EXPECT_EQ(v.channels, (Cval_four{0, 0, 40, 0}));
    EXPECT_EQ(v.definition, (Cval_four{0, 0, 80, 0}));
    cval_set_tint(&v, 0);
    EXPECT_EQ(v.channels, (Cval_four{}));

    // A Lab-defined spot at tint 0: the channels come back unscaled.
    Color_value l;
    cval_set_named_lab(&l, "L", 0, std::array<float, 3>{50, 0, 0});
    // The channels are filled in and marked valid by hand, because the Lab setter does not compute
    // them. cval_get_full_cmyk takes the tint back out, and at tint 0 that would be a division by
    // zero.
    l.channels = {10, 20, 30, 40};
    l.flags |= cval_flag_valid;
    Cval_four full{};
    cval_get_full_cmyk(&l, full);
    EXPECT_EQ(full, (Cval_four{10, 20, 30, 40}));
    // Written directly rather than through cval_set_tint, so the channels stay as they are and
    // only the scale changes: 10 * 100 / 50 = 20.
    l.tint = 50;
    cval_get_full_cmyk(&l, full);
    EXPECT_EQ(full, (Cval_four{20, 40, 60, 80}));
}

TEST(ColorValueUpdate, ComputesChannelsThroughTheDefaultConversions)
{
    // The expected numbers belong to these conversions, which build black from 100 each of Y, M
    // and C and leave K at 0. Other conversions may give other channels for the same colours.
    const cval_test::Scoped_conversions conversions;
    Color_value red;
    cval_set_rgb(&red, std::array<float, 3>{255, 0, 0});
    EXPECT_TRUE(cval_update_cmyk(&red, nullptr));
    EXPECT_TRUE(cval_is_valid(&red));
    EXPECT_EQ(red.channels, (Cval_four{100, 100, 0, 0}));

    // An RGB-defined spot at tint 50 is scaled; Lab goes Lab -> RGB -> CMYK.
    Color_value rgb_spot;
    cval_set_named_rgb(&rgb_spot, "R", 50, std::array<float, 3>{255, 0, 0});
    EXPECT_TRUE(cval_update_cmyk(&rgb_spot, nullptr));
    EXPECT_EQ(rgb_spot.channels, (Cval_four{50, 50, 0, 0}));
    Color_value grey = lab(0, 0, 0);
    EXPECT_TRUE(cval_update_cmyk(&grey, nullptr));
    EXPECT_EQ(grey.channels, (Cval_four{100, 100, 100, 0}));
    // HSB: pure green, 100 % saturation and brightness.
    Color_value green;
    EXPECT_TRUE(cval_set_hsb_and_update(&green, std::array<float, 3>{120, 100, 100}, nullptr));
    EXPECT_EQ(green.channels, (Cval_four{100, 0, 100, 0}));

    Color_value p = process({1, 2, 3, 4});
    EXPECT_TRUE(cval_update_cmyk(&p, nullptr));
    EXPECT_EQ(p.channels, (Cval_four{1, 2, 3, 4}));
}

TEST(ColorValueUpdate, WithoutConversionsItFailsAndOnlyClamps)
{
    Color_value red;
    cval_set_rgb(&red, std::array<float, 3>{255, 0, 0});
    // A failed update still brings the channels into 0 to 100, here -5 to 0 and 150 to 100, but
    // the value stays not valid. A caller therefore has to look at the result and not at the
    // channels.
    red.channels = {-5, 50, 150, 0};
    EXPECT_FALSE(cval_update_cmyk(&red, nullptr));
    EXPECT_FALSE(cval_is_valid(&red));
    EXPECT_EQ(red.channels, (Cval_four{0, 50, 100, 0}));

    Color_value rgb;
    // The false result speaks of the channels only: the value has become RGB all the same and can
    // be updated later.
    EXPECT_FALSE(cval_set_rgb_int(&rgb, std::array<std::int32_t, 3>{1, 2, 3}, nullptr));
    EXPECT_EQ(cval_kind(&rgb), cval_kind_rgb);

    Color_value odd = spot("Odd");
    // The space bits are written directly because the setter does not keep every number: the table
    // above shows cval_set_named_in_space turning 6 into 1.
    odd.flags = (odd.flags & ~cval_space_mask) | (5U << cval_space_shift);
    odd.channels = {120, 0, 0, 0};
    EXPECT_FALSE(cval_update_cmyk(&odd, nullptr));
    EXPECT_EQ(odd.channels[0], 100.0F);
}

TEST(ColorValueNames, GetNameGivesSpotsAndTheFourProcessInks)
{
    String_desc out = text_test::owned_n("untouched");
    EXPECT_TRUE(cval_get_name(addr(process({0, 0, 100, 0})), &out));
    EXPECT_EQ(str_n(out), "Cyan");
    EXPECT_TRUE(cval_get_name(addr(process({0, 0, 0, 100})), &out));
    EXPECT_EQ(str_n(out), "Black");
    // An ink has a name only at exactly 100. The output is reset first so that the failed lookup
    // at 99 can be seen to leave it alone.
    out = text_test::owned_n("untouched");
    EXPECT_FALSE(cval_get_name(addr(process({0, 0, 99, 0})), &out));
    EXPECT_EQ(str_n(out), "untouched");
    EXPECT_TRUE(cval_get_name(addr(spot("Gold")), &out));
    EXPECT_EQ(str_n(out), "Gold");

    String_desc wide(dsc_type_w);
    // The name holds one byte per character, and the byte 0xFC has to widen to the 16-bit
    // character of the same number.
    cval_get_name_w(addr(spot("Gr\xFCn")), &wide);
    EXPECT_EQ(text_test::str_w(wide), u"Gr\u00FCn");

    EXPECT_TRUE(cval_is_registration(addr(spot("All"))));
    EXPECT_TRUE(cval_is_none(addr(spot("None"))));
    EXPECT_FALSE(cval_is_none(addr(spot("none"))));
}

TEST(StaticColors, SpecialTableHoldsDeepCopiesInOrder)
{
    const auto table = cval_special_colors();
    const std::array<const char*, 11> expected{"Cyan",   "Magenta", "Yellow", "Black",   "Orange",  "Green",
                                               "Violet", "Silver",  "White",  "Varnish", "Coldfoil"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        String_desc name(dsc_type_n);
        ASSERT_TRUE(cval_get_name(&table[i], &name));
        EXPECT_EQ(str_n(name), expected[i]);
    }
    const Cval_static_colors& s = cval_static_colors();
    EXPECT_NE(&table[4], &s.orange);
    EXPECT_TRUE(cval_equal(&table[4], &s.orange));
    EXPECT_EQ(s.green.definition, (Cval_four{55, 0, 100, 0}));
    EXPECT_EQ(s.no_colour.channels, (Cval_four{}));
    EXPECT_EQ(cval_kind(&s.silver), cval_kind_spot);
}

TEST(ColorValueHelpers, PercentBytesAndTriples)
{
    std::array<std::uint8_t, 4> bytes{};
    // 50 * 255 / 100 = 127.5 and 0.2 * 255 / 100 = 0.51 round to 128 and 1, so a conversion that
    // cuts off the fraction would fail here.
    cval_percent_to_bytes({100, 50, 0, 0.2F}, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{255, 128, 0, 1}));
    Cval_four percent{};
    cval_bytes_to_percent(bytes, percent);
    EXPECT_FLOAT_EQ(percent[0], 100.0F);

    std::array<std::int32_t, 3> rounded{};
    // Halves round away from zero, and 1e20, which does not fit 32 bits, stops at the largest
    // integer instead of overflowing.
    cval_round_triple(std::array<float, 3>{2.5F, -2.5F, 1e20F}, rounded);
    EXPECT_EQ(rounded, (std::array<std::int32_t, 3>{3, -3, 2147483647}));
    std::array<float, 3> rgb{-1, 128, 300};
    cval_clamp_rgb(rgb);
    EXPECT_EQ(rgb, (std::array<float, 3>{0, 128, 255}));
}

}  // namespace
