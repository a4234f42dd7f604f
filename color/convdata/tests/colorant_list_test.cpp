/*
 * Checks the ordered colorant list: its size limit, lookups, shape queries, edits, set operations
 * and the transfer of colours to and from channel values. The helpers at the top build lists
 * through the public calls, and names() turns a list back into strings, so a test compares both
 * order and spelling in one assertion. Entry order matters throughout, because an entry's index is
 * also its channel number and, below 32, its bit in the channel masks. Tests build their own
 * lists, but the default colour conversions are shared by the whole program, so the RGB test at
 * the end changes them in a fixed order and restores them afterwards.
 */
#include "color/convdata/colorant_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "color/convdata/convdata_services.h"
#include "color/values/tests/color_value_builders.h"
#include "color/values/color_value_services.h"
#include "color/values/static_colors.h"
#include "tests/support/desc_literals.h"

namespace {

using cval_test::addr;
using cval_test::process;
using cval_test::spot;
using text_test::str_n;

// These four hand out references to shared static colours, so a test can take the address for
// calls that expect a pointer, such as index_of() and set_item().
const Color_value& cyan()
{
    return cval_static_colors().cyan;
}
const Color_value& magenta()
{
    return cval_static_colors().magenta;
}
const Color_value& yellow()
{
    return cval_static_colors().yellow;
}
const Color_value& black()
{
    return cval_static_colors().black;
}

// A list of the given entries.
Colorant_list list_of(std::initializer_list<Color_value> entries, bool unlimited = false)
{
    Colorant_list list;
    // The flag is set before the first add(), since add() refuses entries beyond the limit unless
    // it is on.
    list.unlimited = unlimited ? 1 : 0;
    for (const Color_value& v : entries) {
        // A refused entry is reported here, where it happens, and not only as a wrong index later
        // in the test.
        EXPECT_EQ(list.add(&v), 1);
    }
    return list;
}

// Cyan, Magenta, Yellow, Black and a spot per name.
Colorant_list cmyk_plus(std::initializer_list<std::string_view> spots)
{
    Colorant_list list;
    // The four inks take entries 0 to 3, so the first spot is entry 4.
    list.set_cmyk();
    for (const std::string_view name : spots) {
        const Color_value v = spot(name);
        EXPECT_EQ(list.add(&v), 1);
    }
    return list;
}

// Spots "S0", "S1", ... up to n entries.
Colorant_list numbered_spots(std::int32_t n, bool unlimited)
{
    Colorant_list list;
    list.unlimited = unlimited ? 1 : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const Color_value v = spot("S" + std::to_string(i));
        EXPECT_EQ(list.add(&v), 1);
    }
    return list;
}

// An entry without a name becomes "?" instead of being skipped, so the later names keep their
// positions in the result.
std::vector<std::string> names(const Colorant_list& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        String_desc name(dsc_type_n);
        out.push_back(list.item_name(i, &name) ? str_n(name) : std::string("?"));
    }
    return out;
}

TEST(ColorantListLimit, RefusesTheThirtyThirdEntryUnlessUnlimited)
{
    // Filling the list exactly to the limit makes it full but not overflowed. The overflow mark
    // appears only once an entry has been refused.
    Colorant_list limited = numbered_spots(colorant_list_limit, false);
    EXPECT_TRUE(limited.is_full());
    EXPECT_EQ(limited.overflowed(), 0);
    const Color_value extra = spot("Extra");
    EXPECT_EQ(limited.add(&extra), 0);
    EXPECT_EQ(limited.count(), colorant_list_limit);
    EXPECT_EQ(limited.overflowed(), 1);
    // Adding "None" or missing inks is bound by the same limit. The list holds only spots, so all
    // four process inks are missing and need room that isn't there.
    EXPECT_EQ(limited.add_none(), 0);
    EXPECT_EQ(limited.add_missing(cmyk_plus({})), 0);
    EXPECT_EQ(limited.count(), colorant_list_limit);

    Colorant_list copy;
    // assign() carries the overflow mark along with the entries. set_cmyk() replaces the contents,
    // which clears the mark again.
    copy.assign(limited);
    EXPECT_EQ(copy.overflowed(), 1);
    EXPECT_TRUE(copy.equals(limited));
    copy.set_cmyk();
    EXPECT_EQ(copy.overflowed(), 0);
    EXPECT_TRUE(copy.is_process_cmyk());

    Colorant_list unlimited = numbered_spots(colorant_list_limit, true);
    EXPECT_FALSE(unlimited.is_full());
    EXPECT_EQ(unlimited.add(&extra), 1);
    EXPECT_EQ(unlimited.count(), colorant_list_limit + 1);
    // The raw field is set by hand to show that overflowed() is not a plain read of it: while the
    // list is unlimited the answer stays 0.
    unlimited.overflow = 1;
    EXPECT_EQ(unlimited.overflowed(), 0);
}

TEST(ColorantListFind, NamesByFamilyInOrderOrExactly)
{
    struct Case {
        std::vector<std::string_view> spots;  // after Cyan, Magenta, Yellow, Black when `cmyk`
        bool cmyk;
        std::string_view name;
        std::int32_t expected;
    };
    // Matching is case-sensitive, so "pink" misses "Pink", and an empty name finds nothing.
    // Prefixed spellings are not freely interchangeable: "Blue" finds "Spektacolor Blue" but not
    // "Spektacolor_Blue", and "Spektacolor_Orange" finds "Hexachrome Orange" while the bare
    // "Violet" does not find "Hexachrome Violet". With cmyk set, the first spot has index 4.
    const Case cases[] = {
        {{}, true, "Spektacolor_Magenta", 1},
        {{}, true, "Black", 3},
        {{}, true, "Hexachrome Magenta", -1},
        {{"Hexachrome Magenta"}, true, "Hexachrome Magenta", 4},
        {{"Spektacolor Blue"}, false, "Blue", 0},
        {{"Spektacolor_Blue"}, false, "Blue", -1},
        {{"Pink"}, false, "pink", -1},
        {{"Pink"}, false, "Pink", 0},
        {{"Hexachrome Violet"}, false, "Violet", -1},
        {{"Gold", "Hexachrome Orange"}, false, "Spektacolor_Orange", 1},
        {{"Spektacolor Cyan"}, false, "Cyan", 0},
        {{"Gold", "Green"}, true, "gold", -1},
        {{"Gold", "Green"}, true, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Colorant_list list;
        // The inks go in before the spots because set_cmyk() replaces whatever the list holds.
        if (c.cmyk) {
            list.set_cmyk();
        }
        for (const std::string_view s : c.spots) {
            const Color_value v = spot(s);
            ASSERT_EQ(list.add(&v), 1);
        }
        EXPECT_EQ(list.find_name(c.name), c.expected);
    }
    // The first entry that is the ink or one of its spellings wins.
    const Colorant_list spelled = list_of({spot("Spektacolor_Magenta"), magenta()});
    // Entry 0 is only a spelling of the ink and entry 1 is the ink itself, yet position decides
    // and not the closer match.
    EXPECT_EQ(spelled.find_name("Magenta"), 0);
}

TEST(ColorantListFind, IndexOfNamedByNameOthersByValue)
{
    const Colorant_list list = cmyk_plus({"Spektacolor Cyan", "Gold"});
    EXPECT_EQ(list.index_of(&magenta()), 1);
    // Tint and CMYK definition differ from the listed Gold, but a named colour is looked up by
    // name alone, so entry 5 is still found.
    const Color_value gold_other_definition = spot("Gold", 40.0F, {1, 2, 3, 4});
    EXPECT_EQ(list.index_of(&gold_other_definition), 5);
    // A spot spelled as the process ink finds the ink first.
    const Color_value spelled_cyan = spot("Spektacolor_Cyan");
    EXPECT_EQ(list.index_of(&spelled_cyan), 0);
    // A process mixture has no name and is compared by value: 10 of yellow is not the Yellow
    // entry.
    const Color_value mixed = process({10, 0, 0, 0});
    EXPECT_EQ(list.index_of(&mixed), -1);

    // The flags make this a valid spot with no name. It has nothing to be matched by, so the
    // lookup must report -1 and not settle on some entry.
    Color_value unnamed;
    unnamed.flags = (cval_kind_spot << cval_kind_shift) | cval_flag_valid;
    EXPECT_EQ(list.index_of(&unnamed), -1);
    EXPECT_FALSE(list.contains(&unnamed));
    // This is a subset test: the extra "Spektacolor Cyan" in the list does no harm, while the
    // absent "Silver" makes the second call fail.
    EXPECT_TRUE(list.contains_all(cmyk_plus({"Gold"})));
    EXPECT_FALSE(list.contains_all(cmyk_plus({"Silver"})));
}

TEST(ColorantListQueries, ShapesOfTheList)
{
    // The same four inks in reverse order separate the queries that depend on order from those
    // that only ask which inks are present.
    Colorant_list ymck;
    ymck.set_ymck();
    EXPECT_FALSE(ymck.is_process_cmyk());
    EXPECT_FALSE(ymck.starts_with_process_cmyk());
    EXPECT_TRUE(ymck.has_all_process());
    EXPECT_TRUE(ymck.has_process());
    EXPECT_TRUE(ymck.differs(cmyk_plus({})));

    const Colorant_list plus = cmyk_plus({"Gold"});
    EXPECT_FALSE(plus.is_process_cmyk());
    EXPECT_TRUE(plus.starts_with_process_cmyk());
    EXPECT_FALSE(list_of({cyan(), magenta(), black()}).has_all_process());

    Colorant_list gray;
    gray.set_black();
    EXPECT_TRUE(gray.is_gray());
    // A lone single-channel colour counts as gray just as a lone Black does. Two Blacks do not, so
    // the entry count matters as well as the colour.
    Color_value single;
    cval_set_single(&single, 50.0F);
    EXPECT_TRUE(list_of({single}).is_gray());
    EXPECT_FALSE(list_of({cyan()}).is_gray());
    EXPECT_FALSE(list_of({black(), black()}).is_gray());

    Colorant_list rgb;
    rgb.set_rgb();
    EXPECT_TRUE(rgb.is_rgb());
    EXPECT_TRUE(rgb.item_is_rgb_red(0) && rgb.item_is_rgb_green(1) && rgb.item_is_rgb_blue(2));
    EXPECT_FALSE(rgb.item_is_rgb_red(1));
    EXPECT_FALSE(rgb.has_process());
    // The same primaries in reverse order are not an RGB list, because is_rgb() looks at
    // positions.
    Colorant_list bgr;
    bgr.add_rgb_blue();
    bgr.add_rgb_green();
    bgr.add_rgb_red();
    EXPECT_FALSE(bgr.is_rgb());

    Colorant_list special;
    // The first call fills entry 0 and returns 1. The second finds the list occupied, adds nothing
    // and returns 0, so "None", "All" and "Gold" become entries 1, 2 and 3.
    EXPECT_EQ(special.add_registration_if_empty(), 1);
    EXPECT_EQ(special.add_registration_if_empty(), 0);
    special.add_none();
    const Color_value all = spot("All");
    const Color_value gold = spot("Gold");
    special.add(&all);
    special.add(&gold);
    EXPECT_TRUE(special.item_is_registration(0) && special.item_is_registration(2));
    EXPECT_TRUE(special.item_is_none(1));
    // The three are "None", "All" and "Gold". The registration colour at entry 0 is not counted,
    // although item_is_registration() is true for it as well as for the spot "All".
    EXPECT_EQ(special.count_named_spots(), 3);
    EXPECT_TRUE(special.has_registration() && special.has_none());
    // Each row of allow holds the two flags passed to is_named_spot(), the first for "None" and
    // the second for "All". The same row of named holds the expected answers for entries 0 to 3.
    // Entry 0 is false in every row, since the registration colour is not a named spot even when
    // "All" is allowed.
    const std::array<std::array<bool, 2>, 4> allow{{{false, false}, {true, false}, {false, true}, {true, true}}};
    const std::array<std::array<bool, 4>, 4> named{{
        {false, false, false, true},  // neither allowed
        {false, true, false, true},   // "None" allowed
        {false, false, true, true},   // "All" allowed
        {false, true, true, true},
    }};
    for (std::size_t a = 0; a < allow.size(); ++a) {
        for (std::int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(special.is_named_spot(i, allow[a][0], allow[a][1]), named[a][static_cast<std::size_t>(i)])
                << a << " " << i;
        }
    }
    EXPECT_FALSE(list_of({spot("None"), spot("All")}).has_named_spot(false, false));
    EXPECT_TRUE(list_of({spot("None"), spot("All")}).has_named_spot(true, false));
}

TEST(ColorantListQueries, ChannelSuffixes)
{
    // Spots are numbered from 1 among themselves, not by list position: "B" is entry 3 but the
    // second spot, so its suffix is ".2".
    const Colorant_list list = list_of({cyan(), spot("A"), magenta(), spot("B"), yellow(), black()});
    const char* expected[] = {".c", ".1", ".m", ".2", ".y", ".k"};
    for (std::int32_t i = 0; i < list.count(); ++i) {
        String_desc out(dsc_type_n);
        EXPECT_EQ(list.channel_suffix(i, &out), 1);
        EXPECT_EQ(str_n(out), expected[i]);
    }
    Colorant_list rgb;
    rgb.set_rgb();
    // The string starts with content to show that a refused suffix leaves the caller's text as it
    // was.
    String_desc out = text_test::owned_n("kept");
    EXPECT_EQ(rgb.channel_suffix(0, &out), 0);
    EXPECT_EQ(str_n(out), "kept");
}

TEST(ColorantListChanges, RemoveSetNameAndReplaceProcess)
{
    Colorant_list list = cmyk_plus({"Gold"});
    // The list has five entries, so 5 is the first index past the end. Both calls must ignore it:
    // a set_item() that appended there would change the count.
    for (const std::int32_t outside : {-1, 5}) {
        list.remove(outside);
        list.set_item(outside, &black());
        EXPECT_EQ(list.count(), 5);
    }
    list.remove(4);
    EXPECT_TRUE(list.is_process_cmyk());
    // set_item() does not look for duplicates, so Cyan may end up in the list twice.
    list.set_item(3, &cyan());
    EXPECT_EQ(names(list), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Cyan"}));

    Colorant_list named = cmyk_plus({"Gold"});
    // An empty name leaves the ink as it is. A given name replaces the ink by a spot of that name
    // at full tint, so the named spots afterwards are the two renamed inks and Gold.
    named.name_process("PANTONE Cyan", "", "Gelb", "");
    EXPECT_EQ(names(named), (std::vector<std::string>{"PANTONE Cyan", "Magenta", "Gelb", "Black", "Gold"}));
    EXPECT_EQ(cval_kind(named.item(0)), cval_kind_spot);
    EXPECT_EQ(cval_tint(named.item(0)), 100.0F);
    EXPECT_TRUE(named.item_is_magenta(1));
    EXPECT_EQ(named.count_named_spots(), 3);

    Colorant_list replaced = cmyk_plus({"Gold"});
    const Color_value hex_cyan = spot("Hexachrome Cyan");
    // A null pointer keeps the ink in that place, here Magenta and Yellow.
    replaced.replace_process(&hex_cyan, nullptr, nullptr, &black());
    EXPECT_EQ(names(replaced), (std::vector<std::string>{"Hexachrome Cyan", "Magenta", "Yellow", "Black", "Gold"}));
}

TEST(ColorantListChanges, IntersectKeepsTheOtherOrderUnderThisLimit)
{
    const Colorant_list mine = cmyk_plus({"Gold", "Silver"});
    const Colorant_list other = list_of({spot("Silver"), spot("Copper"), black(), spot("Spektacolor Cyan")});
    // The output starts with entries, no limit and an overflow mark, to show that intersect()
    // resets all three and takes the limit setting from the list it is called on.
    Colorant_list out = numbered_spots(3, true);
    out.overflow = 1;
    // The result follows the order and spelling of the second list: Silver, Black, then
    // "Spektacolor Cyan", which matches the first list's Cyan. Copper is dropped because the first
    // list lacks it.
    mine.intersect(other, &out);
    EXPECT_EQ(names(out), (std::vector<std::string>{"Silver", "Black", "Spektacolor Cyan"}));
    EXPECT_EQ(out.unlimited, 0);
    EXPECT_EQ(out.overflow, 0);

    // Into one of its inputs.
    Colorant_list self = cmyk_plus({"Gold"});
    // Here the output is also an input, so its entries must not be cleared before they have been
    // compared.
    self.intersect(other, &self);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Black", "Spektacolor Cyan"}));

    // Only the names both lists share are added, and they fill the output exactly. The remaining
    // names of the big list have no match, so they are never refused and leave no overflow mark.
    Colorant_list big = numbered_spots(40, true);
    Colorant_list limited_out;
    Colorant_list limited_self = numbered_spots(colorant_list_limit, false);
    limited_self.intersect(big, &limited_out);
    EXPECT_EQ(limited_out.count(), colorant_list_limit);
    EXPECT_EQ(limited_out.overflowed(), 0);
}

TEST(ColorantListHexachrome, MapsProcessInksToTheReferenceAndBack)
{
    Colorant_list list = cmyk_plus({"Hexachrome Orange"});
    // The flag is turned on to show that mapping leaves the list limited. Yellow and Black keep
    // their names below because the reference has no Hexachrome entry for them.
    list.unlimited = 1;
    const Colorant_list reference = list_of({spot("Hexachrome Cyan"), spot("Hexachrome Magenta")});
    list.map_hexachrome(reference);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Hexachrome Cyan", "Hexachrome Magenta", "Yellow", "Black",
                                                     "Hexachrome Orange"}));
    EXPECT_EQ(list.unlimited, 0);

    // Back: a Hexachrome name the reference lacks becomes the process ink; a process ink the
    // reference maps onto an entry already taken is dropped.
    Colorant_list back = list_of({spot("Hexachrome Cyan"), cyan(), spot("Hexachrome Black"), spot("Gold")});
    back.map_hexachrome(list);
    EXPECT_EQ(names(back), (std::vector<std::string>{"Hexachrome Cyan", "Black", "Gold"}));

    // The mapped list is limited even though the source was not, so 40 entries are cut off at the
    // limit and the overflow mark is set.
    Colorant_list crowded = numbered_spots(40, true);
    crowded.map_hexachrome(reference);
    EXPECT_EQ(crowded.count(), colorant_list_limit);
    EXPECT_EQ(crowded.overflowed(), 1);
}

TEST(ColorantListChannels, SpreadsAColourOverItsChannels)
{
    const Colorant_list list = cmyk_plus({"Gold", "Silver"});
    Color_value colour = process({30, 20, 10, 40});  // Y, M, C, K
    ASSERT_TRUE(cval_add_alternate(&colour, addr(spot("Silver", 55.0F)), true));
    std::array<float, 6> values{};
    // No tint is negative, so -1 marks a slot that the call did not write.
    values.fill(-1.0F);
    // The list order is C, M, Y, K, Gold, Silver, so the Y, M, C, K input 30, 20, 10, 40 arrives
    // as 10, 20, 30, 40. Those are bits 0 to 3, and Silver at entry 5 adds 0x20, giving 0x2F. Gold
    // is not in the colour: its bit stays clear and its slot stays -1.
    EXPECT_EQ(list.channel_values(&colour, values), 0x2FU);
    EXPECT_EQ(values, (std::array<float, 6>{10, 20, 30, 40, -1, 55}));
    EXPECT_EQ(list.spot_channel_values(&colour, values), 0x2FU);

    const Color_value only_process = process({0, 0, 50, 0});
    // All four process bits are set although only cyan is above 0, since a zero ink is still a
    // value for its channel. The spot variant answers 0 because the colour reaches no spot
    // channel.
    EXPECT_EQ(list.channel_values(&only_process, values), 0x0FU);
    EXPECT_EQ(list.spot_channel_values(&only_process, values), 0U);

    // A spot the list lacks: no mask, though the process values were written.
    Color_value lacking = process({0, 0, 70, 0});
    ASSERT_TRUE(cval_add_alternate(&lacking, addr(spot("Copper", 20.0F)), true));
    values.fill(-1.0F);
    EXPECT_EQ(list.channel_values(&lacking, values), 0U);
    EXPECT_EQ(values[0], 70.0F);

    // The registration colour prints on every channel, so all six entries get its tint and the
    // mask is 0x3F.
    Color_value registration;
    cval_set_registration(&registration, 80.0F);
    EXPECT_EQ(list.spot_channel_values(&registration, values), 0x3FU);
    EXPECT_EQ(values, (std::array<float, 6>{80, 80, 80, 80, 80, 80}));

    // A spot spelled as a process ink lands on the ink's channel, which is no spot channel.
    const Color_value spelled = spot("Spektacolor Black", 35.0F);
    EXPECT_EQ(list.spot_channel_values(&spelled, values), 0U);
    EXPECT_EQ(list.channel_values(&spelled, values), 0x08U);
}

TEST(ColorantListChannels, EntriesPastThirtyTwoGetNoBitAndShortOutputsAreRespected)
{
    Colorant_list list = numbered_spots(40, true);
    Color_value registration;
    cval_set_registration(&registration, 25.0F);
    std::vector<float> values(40, 0.0F);
    // The mask holds 32 bits, all set here, while the values still reach entry 39.
    EXPECT_EQ(list.channel_values(&registration, values), 0xFFFFFFFFU);
    EXPECT_EQ(values[39], 25.0F);

    const Color_value far = spot("S35", 60.0F);
    // The mask is 0 because entry 35 has no bit, yet the value is written. A zero mask alone
    // therefore does not prove that the output is untouched.
    EXPECT_EQ(list.spot_channel_values(&far, values), 0U);
    EXPECT_EQ(values[35], 60.0F);

    // The length of the output limits what is written but not the mask, which still reports the
    // channels of the list.
    std::array<float, 2> short_values{};
    EXPECT_EQ(list.channel_values(&registration, short_values), 0xFFFFFFFFU);
    EXPECT_EQ(short_values, (std::array<float, 2>{25, 25}));
}

TEST(ColorantListChannels, ColourFromChannelValues)
{
    const Colorant_list list = list_of({cyan(), spot("Gold", 100.0F, {10, 20, 30, 40}), black(), spot("None")});
    // 65535 stands for 100 percent, so 32768 gives about 50.0008, 13107 gives 20 and 6554 about
    // 10.0008. The rounding is why these checks allow a tolerance.
    const std::array<std::uint16_t, 4> values{32768, 65535, 13107, 6554};
    Color_value out;
    list.to_color_value(values, &out);
    EXPECT_EQ(cval_kind(&out), cval_kind_cmyk);
    EXPECT_NEAR(out.channels[2], 50.0F, 0.01F);
    EXPECT_NEAR(out.channels[3], 20.0F, 0.01F);
    EXPECT_EQ(out.channels[0], 0.0F);
    // The chain is the CMYK part, then Gold, then "None". Cyan and Black share the first link, in
    // channels 2 and 3, as the channel order is Y, M, C, K.
    ASSERT_EQ(cval_chain_length(&out), 3U);
    const Color_value* gold = cval_next(&out);
    EXPECT_EQ(cval_name(gold), "Gold");
    EXPECT_NEAR(cval_tint(gold), 100.0F, 0.001F);
    EXPECT_NEAR(cval_tint(cval_next(gold)), 10.0F, 0.001F);

    Color_value no_values;
    // No values at all is a case of its own: the inks are 0 but the spots get full tint. One value
    // for several entries, as below, gives the spot 0 instead.
    list.to_color_value({}, &no_values);
    EXPECT_EQ(no_values.channels, (Cval_four{0, 0, 0, 0}));
    EXPECT_EQ(cval_tint(cval_next(&no_values)), 100.0F);

    // Fewer values than entries: the rest count as 0.
    Color_value short_values;
    list.to_color_value(std::span<const std::uint16_t>(values.data(), 1), &short_values);
    EXPECT_NEAR(short_values.channels[2], 50.0F, 0.01F);
    EXPECT_EQ(cval_tint(cval_next(&short_values)), 0.0F);
}

TEST(ColorantListChannels, AddsTheChannelsAColourNeeds)
{
    Colorant_list list;
    Color_value colour = process({0, 0, 60, 100});
    ASSERT_TRUE(cval_add_alternate(&colour, addr(spot("Gold", 40.0F, {10, 20, 30, 40})), true));
    ASSERT_TRUE(cval_add_alternate(&colour, addr(spot("None", 30.0F)), true));
    std::array<std::uint16_t, colorant_list_mask_bits> values{};
    // The slots start at 7 to show that those without a channel are set to 0, not left alone.
    values.fill(7);
    // The process part brings in all four inks, although magenta and yellow are 0. "None" gets no
    // channel, so the list ends at Gold and slot 5 is 0.
    EXPECT_EQ(list.add_color_channels(&colour, &values, true), 1);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
    EXPECT_EQ(values[0], 39321);  // 60 x 655.35
    EXPECT_EQ(values[3], 65535);
    EXPECT_EQ(values[4], 26214);  // 40 x 655.35
    EXPECT_EQ(values[5], 0);
    Cval_four full{};
    // The new entry keeps Gold's CMYK definition but stands at full tint. The colour's own 40 goes
    // into the values only.
    cval_get_full_cmyk(list.item(4), full);
    EXPECT_EQ(full, (Cval_four{10, 20, 30, 40}));
    EXPECT_EQ(cval_tint(list.item(4)), 100.0F);

    // Already present: nothing added.
    EXPECT_EQ(list.add_color_channels(&colour, nullptr, true), 1);
    EXPECT_EQ(list.count(), 5);

    // Past the output's 32 values the new channel gets none, and nothing is written beyond them.
    Colorant_list wide = numbered_spots(40, true);
    const Color_value copper = spot("Copper", 90.0F);
    values.fill(7);
    EXPECT_EQ(wide.add_color_channels(&copper, &values, true), 1);
    EXPECT_EQ(wide.count(), 41);
    // The expected array is 32 zeros: none of S0 to S31 occurs in the colour, and Copper is entry
    // 40.
    EXPECT_EQ(values, (std::array<std::uint16_t, colorant_list_mask_bits>{}));

    Colorant_list full_list = numbered_spots(colorant_list_limit, false);
    // A limited list without room answers 0 and is marked as overflowed.
    EXPECT_EQ(full_list.add_color_channels(&copper, &values, false), 0);
    EXPECT_EQ(full_list.overflowed(), 1);
}

TEST(ColorantListChannels, CmykPlusKeepsUnmaskedChannels)
{
    const Colorant_list other = list_of({black(), spot("Gold"), cyan(), spot("Silver")});
    Colorant_list list;
    std::uint32_t wanted = 0;
    // Mask bits follow the other list's order, so 0x8 is entry 3, Silver. The bits in wanted
    // follow the new list: Magenta and Yellow, which the other list lacks, give 0x2 + 0x4 = 0x6.
    // Gold comes from the other list and is not marked.
    list.set_cmyk_plus(other, 0x8U, &wanted);  // Silver masked
    EXPECT_EQ(names(list), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
    EXPECT_EQ(wanted, 0x6U);  // Cyan and Black are served by the other list

    // Entries from 32 on have no mask bit and count as clear.
    Colorant_list wide = numbered_spots(34, true);
    // The full mask removes S0 to S31 and leaves S32 and the Magenta at 33. Magenta serves the
    // process ink and adds no entry, so wanted is 0x1 + 0x4 + 0x8 = 0xD.
    wide.set_item(33, &magenta());
    list.set_cmyk_plus(wide, 0xFFFFFFFFU, &wanted);
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(cval_name(list.item(4)), "S32");
    EXPECT_EQ(wanted, 0xDU);

    // From itself.
    Colorant_list self = list_of({spot("Gold"), black()});
    // Source and destination are the same list, so Gold must be picked up before the four inks
    // replace the contents. The last argument may be null when the caller has no use for it.
    self.set_cmyk_plus(self, 0, nullptr);
    EXPECT_EQ(names(self), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
}

}  // namespace

namespace rgb_double {

// A stand-in for the default conversions, registered for one test: C, M, Y = 255 - R, G, B, K 0.
void rgb_to_cmyk(std::span<const float, 3>, std::span<float, 4>) {}
void rgb_to_cmyk8(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck)
{
    // The output order is yellow, magenta, cyan, black, so the first slot comes from blue. Red
    // (255, 0, 0) becomes 255, 255, 0, 0.
    ymck[0] = 255 - rgb[2];
    ymck[1] = 255 - rgb[1];
    ymck[2] = 255 - rgb[0];
    ymck[3] = 0;
}
// The conversion table needs all six functions. Those with an empty body leave their output as the
// caller passed it.
void cmyk_to_rgb(std::span<const float, 4>, std::span<float, 3>) {}
void lab_to_rgb(std::span<const float, 3>, std::span<float, 3>) {}
void rgb_to_xyz(std::span<const std::int32_t, 3>, std::span<float, 3>) {}
std::uint8_t cmyk8_to_gray_k(std::uint32_t)
{
    return 0;
}

constexpr Cval_default_conversions conversions{rgb_to_cmyk, rgb_to_cmyk8, cmyk_to_rgb,
                                               lab_to_rgb,  rgb_to_xyz,   cmyk8_to_gray_k};

// Registers the double for the lifetime of the object. Restoring in the destructor also covers a
// test that returns early from a failed ASSERT.
struct Scoped_conversions {
    Scoped_conversions() { EXPECT_TRUE(cval_register_default_conversions(&conversions)); }
    // Other tests of this program use the real default conversions: hand them back.
    ~Scoped_conversions() { EXPECT_TRUE(convdata_register_services()); }
    // The destructor of a copy would hand back the real conversions while the original is still in
    // use.
    Scoped_conversions(const Scoped_conversions&) = delete;
    Scoped_conversions& operator=(const Scoped_conversions&) = delete;
};

}  // namespace rgb_double

TEST(ColorantListRgb, PrimariesTakeTheirCmykFromTheDefaultConversions)
{
    // Unregistered, the primaries are still RGB entries, with clamped channels. Other suites of this
    // program register the library's own conversions and keep them: start without any.
    static_cast<void>(cval_register_default_conversions(nullptr));
    // A fresh list is filled after each change of the conversions, so each set of expected
    // channels belongs to the conversions in force when set_rgb() ran.
    Colorant_list before;
    before.set_rgb();
    EXPECT_TRUE(before.is_rgb());
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(before.item(i)->channels, (Cval_four{0, 0, 0, 0})) << i;
    }

    // With the built-in conversions each primary is full ink of the two process colours that make it
    // (yellow, magenta, cyan, black).
    ASSERT_TRUE(convdata_register_services());
    Colorant_list builtin;
    builtin.set_rgb();
    // Rows are red, green and blue. Red's yellow is 93.3333 and not 100, so the channels are
    // compared with a tolerance.
    const std::array<Cval_four, 3> expected{{{93.3333F, 100, 0, 0}, {100, 0, 100, 0}, {0, 100, 100, 0}}};
    for (std::int32_t i = 0; i < 3; ++i) {
        for (std::size_t ink = 0; ink < 4; ++ink) {
            EXPECT_NEAR(builtin.item(i)->channels[ink], expected[static_cast<std::size_t>(i)][ink], 0.01F) << i;
        }
    }

    // A named object keeps the double registered to the end of the test. An unnamed temporary
    // would undo the registration at once.
    const rgb_double::Scoped_conversions registered;
    Colorant_list rgb;
    rgb.set_rgb();
    EXPECT_TRUE(rgb.is_rgb());
    EXPECT_EQ(rgb.item(0)->channels, (Cval_four{100, 100, 0, 0}));  // red: magenta and yellow
    EXPECT_EQ(rgb.item(2)->channels, (Cval_four{0, 100, 100, 0}));  // blue: cyan and magenta

    Color_value white;
    // Without values an RGB list yields zero ink, which is white, unlike the spots of a CMYK list,
    // which go to full tint.
    rgb.to_color_value({}, &white);
    EXPECT_EQ(cval_kind(&white), cval_kind_rgb);
    EXPECT_EQ(white.channels, (Cval_four{0, 0, 0, 0}));
    // 32896 / 257 is 128, the green part of the definition. The double turns it into 255 - 128 =
    // 127 of magenta, or 127 / 2.55 = 49.8 percent. Blue at 0 gives full yellow.
    const std::array<std::uint16_t, 3> orange{65535, 32896, 0};
    Color_value out;
    rgb.to_color_value(orange, &out);
    EXPECT_EQ(cval_kind(&out), cval_kind_rgb);
    EXPECT_EQ(out.definition[1], 128.0F);
    EXPECT_NEAR(out.channels[1], 127.0F / 2.55F, 0.01F);
    EXPECT_NEAR(out.channels[0], 100.0F, 0.01F);
}
