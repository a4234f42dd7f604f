// The rule set's spot-table objects: the calibration action, the merger and its merge action, the split
// of colorant lists, the catalogue libraries and the in-place rectangle conversion.
#include "color/spotconv/color_mod_spot_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotconv/tests/color_mod_test_support.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

namespace {

using cmod_test::colorants;
using cmod_test::read_rules;
using spot_test::no_ink;
using spot_test::spot;

using text_test::W;

TEST(ColorModCalibration, GivenOnlyWhileCalibrationIsOnAndCopiedByAssign)
{
    spot_test::Offset_action calibration(std::array<std::uint16_t, 8>{});
    Color_mod_rules rules;
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "none handed in";

    cmod_set_calibration_action(&rules, &calibration);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "calibration is off";

    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(SPOCOTABLE=NONE,SC_CALIBRATE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), &calibration);

    Color_mod_rules copy;
    ASSERT_EQ(cmod_assign(&copy, rules), 1);
    EXPECT_EQ(cmod_get_calibration_action(copy), &calibration) << "the copy borrows the same action";

    ASSERT_EQ(read_rules(&rules, u"/MODIFY=(SPOCOTABLE=NONE)"), 1);
    EXPECT_EQ(cmod_get_calibration_action(rules), nullptr) << "a read without SC_CALIBRATE switches it off";

    cmod_set_calibration_action(&copy, nullptr);
    EXPECT_EQ(cmod_get_calibration_action(copy), nullptr);
}

// A rule set whose spot table is a small library on disk: "Red" (M 100, Y 100) and "Blue" (C 100, M 60).
class ColorModSpotTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, no_ink}, {100, {0, 100, 100, 0}}});
        spot_test::add_ink(*written, "Blue", {{0, no_ink}, {100, {100, 60, 0, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(path_.c_str())));
    }

    // Names the table in the rule set (opened through the library cache).
    void name_table(Color_mod_rules* rules, const std::u16string& path)
    {
        ASSERT_EQ(read_rules(rules, u"/MODIFY=(SPOCOTABLE=\"" + path + u"\")"), 1);
    }

    Temp_folder folder_{"lumora_color_mod_spot_table"};
    // Every fixture gets a path of its own: the library cache keeps what it opened by path.
    std::u16string path_ = text_test::wide_path(folder_ / "table.scg");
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
    dsc_assign_w(&missing.spot_table, &W(text_test::wide_path(folder_ / "missing.scg").c_str()));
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

// The merger keeps its library while the table stays; a table renamed since is opened for the action.
TEST_F(ColorModSpotTable, MergeActionFollowsARenamedTable)
{
    const std::u16string cyan_path = text_test::wide_path(folder_ / "cyan red.scg");
    {
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, no_ink}, {100, {100, 0, 0, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(cyan_path.c_str())));
    }
    Color_mod_rules rules;
    name_table(&rules, path_);
    ASSERT_EQ(cmod_get_merger(&rules, nullptr), 1);
    name_table(&rules, cyan_path);

    const Colorant_list separations = colorants({spot("Red")});
    std::unique_ptr<Merge_spots_with_scg> action;
    ASSERT_EQ(cmod_new_merge_action(&rules, &separations, &action), 1);
    EXPECT_EQ(text_test::str_w(cmod_merger(rules)->LibraryName()), cyan_path);
    const std::array<std::uint8_t, 1> red{255};
    std::array<std::uint8_t, pixel_max_channels> out{};
    action->convert8(red.data(), out.data());
    EXPECT_EQ(out[0], 255) << "the renamed table's red is cyan";
    EXPECT_EQ(out[1], 0);
}

// A catalogue library found in the library cache by its key joins the table's chain as a parent; a
// key the cache cannot build gives nothing.
TEST_F(ColorModSpotTable, CatalogueLibraryBecomesTheTablesParent)
{
    const Spot_library_ptr catalogue = spot_test::empty_library();
    spot_test::add_ink(*catalogue, "Teal", {{0, no_ink}, {100, {100, 0, 40, 0}}});
    const String_desc key = text_test::owned_w(u"color-mod-test/catalogue");
    const Spot_library_ptr cached = slib_cache_get_or_copy(&key, *catalogue);
    ASSERT_TRUE(cached);

    Color_mod_rules rules;
    name_table(&rules, path_);
    EXPECT_EQ(cmod_library(rules)->FindSpotTint("Teal", 100.0F), nullptr);
    const Spot_library_ptr added = cmod_add_catalog_library(&rules, &key, {}, {}, {});
    ASSERT_EQ(added.get(), cached.get()) << "served from the cache, not built again";
    EXPECT_EQ(cmod_library(rules)->Parent(), cached.get());
    EXPECT_NE(cmod_library(rules)->FindSpotTint("Teal", 100.0F), nullptr);
    EXPECT_TRUE(cmod_add_catalog_library(&rules, &key, {}, {}, {})) << "asked again: already a parent";
    EXPECT_EQ(cmod_library(rules)->Parent()->Parent(), nullptr);

    const String_desc unreadable_key = text_test::owned_w(u"color-mod-test/unreadable");
    const String_desc unreadable[] = {text_test::owned_n("not a document")};
    EXPECT_FALSE(cmod_add_catalog_library(&rules, &unreadable_key, {}, unreadable, {}));
    EXPECT_EQ(cmod_library(rules)->Parent()->Parent(), nullptr);

    // Without a table the catalogue is still built and handed back.
    Color_mod_rules no_table;
    EXPECT_EQ(cmod_add_catalog_library(&no_table, &key, {}, {}, {}).get(), cached.get());
}

// The merge holds planes for at most eight process channels: a library with more colorants fails with
// a status and makes no action.
TEST_F(ColorModSpotTable, MergeActionRefusesALibraryOfMoreThanEightColorants)
{
    const std::u16string path = text_test::wide_path(folder_ / "nine.scg");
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
        {dot_gain_kind,
         cmod_grad_dot_gain,
         {"Green"},
         {"Cyan", "Magenta", "Yellow", "Black", "Red", "None", "Blue"},
         0},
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

// out[c] mixes every input channel with the output position, so any input byte overwritten before it
// is read shows in the result.
class Mixing_action : public Pixel_action {
public:
    explicit Mixing_action(std::int32_t inputs) : inputs_(inputs) {}
    void convert8(const std::uint8_t* in, std::uint8_t* out) override
    {
        for (std::int32_t c = 0; c < pixel_max_channels; ++c) {
            out[c] = static_cast<std::uint8_t>(in[c % inputs_] * 3 + in[(c + 1) % inputs_] + c);
        }
    }

private:
    std::int32_t inputs_;
};

// A rule set whose separation holder runs the mixing action and adds `extra` colorants.
void hold_mixing_action(Color_mod_rules* rules, std::int32_t inputs, std::int32_t extra)
{
    rules->separation_holder = std::make_unique<Cmod_separation_holder>();
    rules->separation_holder->action = std::make_unique<Mixing_action>(inputs);
    rules->separation_holder->count = extra;
}

// In place, an output pixel wider than the input one must not run over input still to be read; the
// result equals converting each input pixel on its own.
TEST(ColorModConvertRect, InPlaceMatchesPixelByPixel)
{
    constexpr std::int32_t pixel = 2;
    constexpr std::int32_t width = 4;
    constexpr std::int32_t rows = 3;
    constexpr std::int64_t row = pixel * width + 2;  // rows padded by two bytes
    struct Case {
        std::int32_t stride;  // the output stride asked for; the holder adds one colorant
        std::int32_t x0, x1, y1;
    };
    const Case cases[] = {{2, 1, 2, 2}, {2, 0, 3, 2}, {1, 0, 3, 2}, {0, 1, 3, 1}, {5, 3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stride " << c.stride << ", columns " << c.x0 << ".." << c.x1);
        Color_mod_rules rules;
        hold_mixing_action(&rules, pixel, 1);
        const std::int32_t out_pixel = c.stride + 1;
        const std::int64_t out_row = row / pixel * out_pixel;
        std::vector<std::uint8_t> image(static_cast<std::size_t>(std::max(row, out_row) * rows));
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        const std::vector<std::uint8_t> original = image;

        Cmod_rect_strides strides;
        ASSERT_TRUE(cmod_convert_rect(rules, image, pixel, row, c.x0, c.x1, 0, c.y1, c.stride, &strides));
        EXPECT_EQ(strides.pixel, out_pixel);
        EXPECT_EQ(strides.row, out_row);
        Mixing_action reference(pixel);
        for (std::int32_t y = 0; y <= c.y1; ++y) {
            for (std::int32_t x = c.x0; x <= c.x1; ++x) {
                std::array<std::uint8_t, pixel_max_channels> expected{};
                reference.convert8(&original[static_cast<std::size_t>(y * row + x * pixel)], expected.data());
                for (std::int32_t k = 0; k < out_pixel; ++k) {
                    ASSERT_EQ(image[static_cast<std::size_t>(y * out_row + x * out_pixel + k)], expected[k])
                        << "row " << y << ", column " << x << ", channel " << k;
                }
            }
        }
    }
}

TEST(ColorModConvertRect, RefusesWhatDoesNotFitAndNeedsAnAction)
{
    // Two rows of four 2-byte pixels; the output pixel is 3 bytes (stride 2 and one colorant).
    constexpr std::int64_t row = 8;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(4 * 3 * 2), 9);
    struct Case {
        const char* defect;
        std::size_t size;
        std::int32_t pixel;
        std::int64_t row;
        std::int32_t x0, x1, y0, y1, stride;
    };
    const Case cases[] = {
        {"output rows past the end", 23, 2, row, 0, 3, 0, 1, 2},
        {"input rows past the end", 9, 2, row, 0, 0, 0, 1, 0},
        {"columns past the row", 24, 2, row, 2, 4, 0, 1, 2},
        {"columns reversed", 24, 2, row, 2, 1, 0, 1, 2},
        {"negative column", 24, 2, row, -1, 1, 0, 1, 2},
        {"rows reversed", 24, 2, row, 0, 1, 1, 0, 2},
        {"no pixel bytes", 24, 0, row, 0, 1, 0, 1, 2},
        {"negative row bytes", 24, 2, -8, 0, 1, 0, 1, 2},
        {"negative output stride", 24, 2, row, 0, 1, 0, 1, -2},
        {"output pixel too wide", 24, 2, row, 0, 0, 0, 0, pixel_max_channels},
        {"huge row stride", 24, 2, std::numeric_limits<std::int64_t>::max(), 0, 0, 0, 1, 2},
        {"huge row count", 24, 2, row, 0, 0, std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int32_t>::max(), 2},
    };
    Color_mod_rules rules;
    hold_mixing_action(&rules, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defect);
        Cmod_rect_strides strides{-1, -1};
        const std::vector<std::uint8_t> before = image;
        EXPECT_FALSE(cmod_convert_rect(rules, std::span(image).first(c.size), c.pixel, c.row, c.x0, c.x1, c.y0, c.y1,
                                       c.stride, &strides));
        EXPECT_EQ(image, before);
        EXPECT_EQ(strides.pixel, -1);
    }
    EXPECT_TRUE(cmod_convert_rect(rules, image, 2, row, 0, 3, 0, 1, 2, nullptr)) << "the whole image fits";

    const Color_mod_rules without_action;
    EXPECT_FALSE(cmod_convert_rect(without_action, image, 2, row, 0, 0, 0, 0, 2, nullptr));
}

}  // namespace
