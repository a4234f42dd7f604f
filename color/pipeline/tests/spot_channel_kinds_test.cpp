/*
 * Pins down the channel kind that a colour gets from its name alone, then from a list of the
 * process inks and four spots, and the conversion from kind to index.
 */
#include "color/pipeline/spot_channel_kinds.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/values/color_value.h"
#include "color/values/static_colors.h"

namespace {

// All four ink amounts are zero, so the cases built here differ in nothing but their name.
Color_value named_spot(std::string_view name)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{0, 0, 0, 0});
    return v;
}

TEST(SpotChannelKind, ByListPositionOrByName)
{
    const Cval_static_colors& statics = cval_static_colors();
    struct Case {
        Color_value colour;
        std::int32_t kind;
    };
    // Pink shares kind 8 with Hexachrome Orange, while Red, a name without a kind, gives -1.
    const Case by_name[] = {
        {named_spot("Cyan"), 0},
        {named_spot("Spektacolor Magenta"), 1},
        {named_spot("Yellow"), 2},
        {named_spot("Black"), 3},
        {named_spot("Hexachrome Orange"), 8},
        {named_spot("Pink"), 8},
        {named_spot("Green"), 9},
        {named_spot("Violet"), 10},
        {named_spot("Red"), -1},
        {statics.cyan, 0},
        {statics.black, 3},
        {statics.no_colour, -1},
    };
    for (const Case& c : by_name) {
        EXPECT_EQ(spot_channel_kind_of(c.colour, nullptr), c.kind) << cval_name(&c.colour);
    }

    Colorant_list list;
    list.set_cmyk();
    for (const char* name : {"Orange", "Green", "Violet", "Eighth"}) {
        const Color_value v = named_spot(name);
        list.add(&v);
    }
    EXPECT_EQ(spot_channel_kind_of(named_spot("Violet"), &list), 10);
    EXPECT_EQ(spot_channel_kind_of(named_spot("Green"), &list), 9);
    EXPECT_EQ(spot_channel_kind_of(named_spot("Eighth"), &list), -1) << "beyond the seven kinds";
    EXPECT_EQ(spot_channel_kind_of(named_spot("Absent"), &list), -1);

    // Kinds 0 and 3 keep their number, 8 and 10 move down by 4 (10 gives 6), and the gap value 4
    // has no index.
    for (const auto& [kind, index] :
         std::vector<std::pair<int, int>>{{0, 0}, {3, 3}, {8, 4}, {10, 6}, {4, -1}, {-1, -1}}) {
        EXPECT_EQ(spot_channel_kind_index(kind), index) << kind;
    }
}

}  // namespace
