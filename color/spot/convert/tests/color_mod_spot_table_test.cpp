// The rule set's spot-table objects: the calibration action, the merger and its merge action, the split
// of colorant lists, the catalogue libraries and the in-place rectangle conversion.
#include "color/spot/convert/color_mod_spot_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "color/convert/setup/tests/qualifier_text_source.h"
#include "color/spot/convert/spot_caches.h"
#include "color/spot/convert/spot_merger.h"
#include "color/spot/convert/tests/spot_test_library.h"
#include "color/spot/values/spot_services.h"
#include "color/spotlib/spot_library_cache.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"

namespace {

using text_test::W;

constexpr std::array<float, 4> no_ink{0, 0, 0, 0};

// A named spot with its own recipe (C, M, Y, K in percent).
Color_value spot(std::string_view name, std::array<float, 4> cmyk = no_ink)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{cmyk[2], cmyk[1], cmyk[0], cmyk[3]});
    return v;
}

Colorant_list colorants(std::initializer_list<Color_value> colours)
{
    Colorant_list list;
    list.unlimited = 1;
    for (const Color_value& c : colours) {
        list.add(&c);
    }
    return list;
}

std::u16string widen(const std::string& text)
{
    return {text.begin(), text.end()};
}

Cond_value read(Color_mod_rules* rules, const std::u16string& command)
{
    setup_test::Qualifier_text_source source(command);
    return cmod_read_settings(rules, source, nullptr);
}

TEST(ColorModCalibration, GivenOnlyWhileCalibrationIsOnAndCopiedByAssign)
{
    spot_test::Offset_action calibration(std::array<std::uint16_t, 8>{});
    Color_mod_rules rules;
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "none handed in";

    cmod_set_calibration_action(&rules, &calibration);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "calibration is off";

    ASSERT_EQ(read(&rules, u"/MODIFY=(SPOCOTABLE=NONE,SC_CALIBRATE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), &calibration);

    Color_mod_rules copy;
    ASSERT_EQ(cmod_assign(&copy, rules), 1);
    EXPECT_EQ(cmod_get_calibration_action(copy), &calibration) << "the copy borrows the same action";

    ASSERT_EQ(read(&rules, u"/MODIFY=(SPOCOTABLE=NONE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "a read without SC_CALIBRATE switches it off";

    cmod_set_calibration_action(&copy, nullptr);
    EXPECT_EQ(cmod_get_calibration_action(copy), nullptr);
}

// A rule set whose spot table is a small library on disk: "Red" (M 100, Y 100) and "Blue" (C 100, M 60).
class ColorModSpotTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        spot_register_services();
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
        spot_test::add_ink(*written, "Blue", {{0, no_ink}, {100, {100, 60, 0, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(path_.c_str())));
    }

    // Names the table in the rule set (opened through the library cache).
    void name_table(Color_mod_rules* rules, const std::u16string& path)
    {
        ASSERT_EQ(read(rules, u"/MODIFY=(SPOCOTABLE=\"" + path + u"\")"), 1);
    }

    Temp_folder folder_{"lumora_color_mod_spot_table"};
    // Every fixture gets a path of its own: the library cache keeps what it opened by path.
    std::u16string path_ = widen((folder_ / "table.scg").string());
};

TEST_F(ColorModSpotTable, SetLibraryHandsTheLibraryToTheLookupTableCache)
{
    Color_mod_rules rules;
    name_table(&rules, path_);
    ASSERT_TRUE(cmod_library(rules));
    EXPECT_EQ(spot_lut_cache_instance().library(), cmod_library(rules).get());
    EXPECT_EQ(spot_lut_cache_instance().mode(), rules.merge_mode);
    EXPECT_NE(spot_lut_cache_instance().get("Red"), nullptr);
    EXPECT_EQ(spot_lut_cache_instance().get("Green"), nullptr);
}

TEST_F(ColorModSpotTable, GetMergerCreatesOneMergerOnlyWithATable)
{
    Color_mod_rules rules;
    EXPECT_EQ(cmod_get_merger(&rules, nullptr), 1);
    EXPECT_EQ(cmod_merger(rules), nullptr) << "no table, no merger";

    name_table(&rules, path_);
    spot_test::Offset_action calibration(std::array<std::uint16_t, 8>{});
    ASSERT_EQ(cmod_get_merger(&rules, &calibration), 1);
    SpocoMerger* const merger = cmod_merger(rules);
    ASSERT_NE(merger, nullptr);
    EXPECT_EQ(text_test::str_w(merger->LibraryName()), path_);
    EXPECT_EQ(merger->GetLibrary().get(), cmod_library(rules).get()) << "the cache gives both the same library";
    ASSERT_EQ(cmod_get_merger(&rules, nullptr), 1);
    EXPECT_EQ(cmod_merger(rules), merger) << "an existing merger is kept";

    // A table that cannot be opened leaves no half-made merger behind.
    Color_mod_rules missing;
    dsc_assign_w(&missing.spot_table, &W(widen((folder_ / "missing.scg").string()).c_str()));
    EXPECT_EQ(cmod_get_merger(&missing, nullptr), zazo_errreadspococc);
    EXPECT_EQ(cmod_merger(missing), nullptr);
}

TEST_F(ColorModSpotTable, MergeActionMergesTheLibrarySpotsIntoProcessColours)
{
    const Colorant_list separations = colorants({spot("Red"), spot("Blue")});
    Color_mod_rules rules;
    std::unique_ptr<Merge_spots_with_scg> action;
    EXPECT_EQ(cmod_new_merge_action(&rules, &separations, &action), 0) << "no table";
    EXPECT_EQ(action, nullptr);

    name_table(&rules, path_);
    ASSERT_EQ(cmod_new_merge_action(&rules, &separations, &action), 1);
    ASSERT_NE(action, nullptr);
    ASSERT_NE(cmod_merger(rules), nullptr);
    EXPECT_EQ(action->input_count(), 2);
    EXPECT_EQ(action->process_count(), 4) << "the library's colorants: C, M, Y, K";

    // Full red on white paper: magenta and yellow.
    const std::array<std::uint8_t, 2> red{255, 0};
    std::array<std::uint8_t, pixel_max_channels> out{};
    action->convert8(red.data(), out.data());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 0);

    // A second action reuses the merger and its library.
    SpocoMerger* const merger = cmod_merger(rules);
    std::unique_ptr<Merge_spots_with_scg> again;
    ASSERT_EQ(cmod_new_merge_action(&rules, &separations, &again), 1);
    EXPECT_EQ(cmod_merger(rules), merger);
    ASSERT_NE(again, nullptr);
    const std::array<std::uint8_t, 2> blue{0, 255};
    out.fill(0);
    again->convert8(blue.data(), out.data());
    EXPECT_EQ(out[0], 255);
    EXPECT_NEAR(out[1], 153, 1);
}

// The merge holds planes for at most eight process channels: a library with more colorants fails with
// a status and makes no action.
TEST_F(ColorModSpotTable, MergeActionRefusesALibraryOfMoreThanEightColorants)
{
    const std::u16string path = widen((folder_ / "nine.scg").string());
    {
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(path.c_str())));
    }
    // The cached library the rule set and the merger open gets nine colorants.
    const Spot_library_ptr cached = slib_cache_open(&W(path.c_str()));
    ASSERT_TRUE(cached);
    Colorant_list nine;
    nine.set_cmyk();
    Float3_array colours;
    for (const char* name : {"Orange", "Green", "Violet", "Eighth", "Ninth"}) {
        const Color_value extra = spot(name, {10, 10, 10, 10});
        nine.add(&extra);
    }
    for (int i = 0; i < nine.count(); ++i) {
        colours.add(Float3{50.0F, 0.0F, 0.0F});
    }
    cached->SetColorants(nine, colours);

    Color_mod_rules rules;
    name_table(&rules, path);
    const Colorant_list separations = colorants({spot("Red")});
    std::unique_ptr<Merge_spots_with_scg> action;
    EXPECT_EQ(cmod_new_merge_action(&rules, &separations, &action), zazo_paramerr);
    EXPECT_EQ(action, nullptr);
}

std::vector<std::string> names_of(const Colorant_list& list)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        String_desc name;
        static_cast<void>(list.item_name(i, &name));
        names.push_back(text_test::str_n(name));
    }
    return names;
}

using Names = std::vector<std::string>;

// CMYK, two library spots, a spot the library lacks and "None".
Colorant_list page_colorants()
{
    Colorant_list list;
    list.set_cmyk();
    for (const char* name : {"Red", "Green", "None", "Blue"}) {
        const Color_value colour = spot(name);
        list.add(&colour);
    }
    return list;
}

constexpr std::int32_t cmyk_kind = cmod_kind_code_modify;
constexpr std::int32_t dot_gain_kind = 0x23;

struct Split {
    Cond_value status = 0;
    Names others;
    Names removed;
    Names kept;
    std::int32_t count = -1;
};

Split split(const Colorant_list& list, std::int32_t kind, Color_mod_rules* rules, const Colorant_list* device)
{
    Split result;
    Colorant_list others;
    Colorant_list removed;
    Colorant_list kept;
    result.status = cmod_split_colorants(list, kind, rules, device, &others, &removed, &kept, &result.count);
    result.others = names_of(others);
    result.removed = names_of(removed);
    result.kept = names_of(kept);
    return result;
}

TEST_F(ColorModSpotTable, SplitColorantsWithoutAMergerKeepsEverything)
{
    Color_mod_rules rules;
    Colorant_list device;
    device.set_cmyk();
    const Split all = split(page_colorants(), cmyk_kind, &rules, &device);
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.kept, (Names{"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "None", "Blue"}));
    EXPECT_EQ(all.removed, Names{});
    EXPECT_EQ(all.others, Names{});
    EXPECT_EQ(all.count, 4) << "the device's colorants";

    // An empty list stands for CMYK, except in a dot-gain conversion.
    const Colorant_list empty;
    const Split cmyk = split(empty, cmyk_kind, &rules, nullptr);
    EXPECT_EQ(cmyk.kept, (Names{"Cyan", "Magenta", "Yellow", "Black"}));
    EXPECT_EQ(cmyk.count, 0);
    EXPECT_EQ(split(empty, dot_gain_kind, &rules, nullptr).kept, Names{});
}

// With a merger, a spot without a lookup table (Green) is taken out: kept aside in a dot-gain
// conversion that keeps spots as separations, dropped otherwise. The merger is set up from the library
// over what is kept; merging into the library's colorants (CMYK gradation) takes the library spots out
// of the kept list, while a dot-gain gradation merges nothing and keeps them.
TEST_F(ColorModSpotTable, SplitColorantsWithAMergerTakesOutWhatTheLibraryMerges)
{
    Colorant_list device;
    device.set_cmyk();
    struct Case {
        std::int32_t kind;
        std::int32_t grad_mode;
        Names removed;
        Names kept;
        std::int32_t library_spots;
    };
    const Case cases[] = {
        {dot_gain_kind, cmod_grad_dot_gain, {"Green"}, {"Cyan", "Magenta", "Yellow", "Black", "Red", "None", "Blue"}, 0},
        {dot_gain_kind, cmod_grad_cmyk, {}, {"Cyan", "Magenta", "Yellow", "Black", "None"}, 2},
        {cmyk_kind, cmod_grad_dot_gain, {}, {"Cyan", "Magenta", "Yellow", "Black", "Red", "None", "Blue"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", gradation mode " << c.grad_mode);
        Color_mod_rules rules;
        name_table(&rules, path_);
        cmod_set_grad_modes(&rules, c.grad_mode);
        ASSERT_EQ(cmod_get_merger(&rules, nullptr), 1);
        const Split result = split(page_colorants(), c.kind, &rules, &device);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.removed, c.removed);
        EXPECT_EQ(result.kept, c.kept);
        EXPECT_EQ(result.others, (Names{"Cyan", "Magenta", "Yellow", "Black"}));
        EXPECT_EQ(result.count, 4) << "the other colours";
        EXPECT_EQ(cmod_merger(rules)->CountLibrarySpots(), c.library_spots);
    }
}

}  // namespace
