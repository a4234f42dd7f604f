// Channel names, channel colours and the colorant list of a measured chart, on a hand-made n-colour
// chart and on a real CMYK chart measurement.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/colorimetry/cie_convert.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_set_analysis.h"
#include "color/values/color_value.h"
#include "color/values/static_colors.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;

constexpr std::int32_t chart_channels = 12;

// Channels: 0-3 unnamed process inks, 4 "Orange", 5 "orange", 6 "Pink" (CMYK equivalent set), 7
// "Blue" (never printed alone), 8 "Green" (its solid printed at 97 only), 9-11 unnamed.
void ink_chart(Meas_file& file)
{
    ASSERT_EQ(file.reserve(0), 1);
    ASSERT_TRUE(file.chart->set_channel_count(chart_channels));
    const char* names[chart_channels] = {"", "", "", "", "Orange", "orange", "Pink", "Blue", "Green", "", "", ""};
    for (std::int32_t t = 0; t < chart_channels; ++t) {
        file.chart->set_channel_name(t, names[t]);
    }
    file.chart->channel_cmyk[6] = {0, 60, 0, 0};
    struct Patch {
        std::vector<std::pair<int, float>> inks;
        Float3 lab;
    };
    const Patch patches[] = {
        {{}, {95, 0, -2}},
        {{{0, 100.0F}}, {55, -37, -50}},
        {{{1, 100.0F}}, {48, 74, -3}},
        {{{2, 100.0F}}, {89, -5, 93}},
        {{{3, 100.0F}}, {16, 0, 0}},
        {{{1, 70.0F}, {2, 70.0F}}, {50, 65, 45}},
        {{{1, 80.0F}, {2, 40.0F}}, {52, 60, 20}},
        // Close to the 70/70 patch in Lab, but it uses a channel beyond the fourth.
        {{{1, 70.0F}, {9, 5.0F}}, {51, 64, 44}},
        {{{5, 100.0F}}, {51, 64, 44}},
        {{{8, 97.0F}}, {70, -60, 30}},
    };
    for (const Patch& p : patches) {
        std::array<float, chart_channels> values{};
        for (const auto& [ink, value] : p.inks) {
            values[static_cast<std::size_t>(ink)] = value;
        }
        ASSERT_EQ(file.add_patch(values, &p.lab, nullptr, 0, nullptr, -1, nullptr), 1U);
    }
}

std::string name_of(const Colorant_list& list, std::int32_t i)
{
    return std::string(cval_name(list.item(i)));
}

TEST(MeasChannelColors, NamesAndLabsPerChannel)
{
    Meas_file file;
    ink_chart(file);
    Desc_array_n names;
    Float3_array labs;
    file.get_channel_colors(&names, &labs);
    const std::vector<std::string> expected{"Cyan", "Magenta", "Yellow", "Black",   "Orange",  "orange",
                                            "Pink", "Blue",    "Green",  "Varnish", "Coldfoil"};
    ASSERT_EQ(names.size(), static_cast<std::int32_t>(expected.size()));  // channel 11 has no name
    for (std::int32_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(str_n(names[i]), expected[static_cast<std::size_t>(i)]);
    }
    ASSERT_EQ(labs.size(), chart_channels);
    Float3 model{};
    cie_cmyk_to_lab_model(0, 60, 0, 0, &model);
    struct Case {
        std::int32_t channel;
        Float3 lab;
    };
    const Case cases[] = {{0, {55, -37, -50}}, {3, {16, 0, 0}}, {4, {0, 0, 0}},    {5, {51, 64, 44}},
                          {6, model},          {7, {0, 0, 0}},  {8, {70, -60, 30}}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(labs[c.channel].x, c.lab.x) << c.channel;
        EXPECT_FLOAT_EQ(labs[c.channel].y, c.lab.y) << c.channel;
    }
    // Either output may be left out.
    file.get_channel_colors(nullptr, &labs);
    EXPECT_EQ(labs.size(), 2 * chart_channels);
}

TEST(MeasChannelColors, ColorantListOfAnInkChart)
{
    Meas_file file;
    ink_chart(file);
    Colorant_list list;
    file.build_colorant_list(&list);
    ASSERT_EQ(list.count(), 11);  // channel 11 is past the default colours
    const auto defaults = cval_special_colors();
    // Unnamed channels take the default colour of their position, the special inks the default
    // colour of their name (Green is the sixth).
    const std::pair<std::int32_t, std::size_t> defaulted[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},
                                                              {4, 4}, {8, 5}, {9, 9}, {10, 10}};
    for (const auto& [item, entry] : defaulted) {
        EXPECT_TRUE(list.item_equals(item, &defaults[entry])) << item;
    }
    struct Case {
        std::int32_t channel;
        const char* name;
        Cval_four ymck;
    };
    const Case cases[] = {
        // Spelled otherwise than the default Orange: a colour of its own, CMYK from the CMYK patch
        // measured nearest to its solid.
        {5, "orange", {70, 70, 0, 0}},
        {6, "Pink", {0, 60, 0, 0}},   // its own CMYK equivalent
        {7, "Blue", {40, 80, 0, 0}},  // nothing measured: the fallback
    };
    for (const Case& c : cases) {
        const Color_value* v = list.item(c.channel);
        EXPECT_EQ(name_of(list, c.channel), c.name);
        EXPECT_EQ(v->definition, c.ymck) << c.name;
        EXPECT_EQ(v->tint, 100.0F);
    }

    // An ink spectrum gives the channel's colour: a light flat spectrum lies nearest the paper.
    Meas_file spectral;
    ink_chart(spectral);
    ASSERT_EQ(spectral.chart->ink_spectra.init(31, 400.0F, 10.0F, 0), 1);
    for (std::int32_t s = 0; s < 31; ++s) {
        spectral.chart->ink_spectra.set_value(7, s, 0.88F);
    }
    Colorant_list with_spectrum;
    spectral.build_colorant_list(&with_spectrum);
    EXPECT_EQ(with_spectrum.item(7)->definition, (Cval_four{0, 0, 0, 0}));

    Meas_file no_chart;
    no_chart.build_colorant_list(&list);
    EXPECT_EQ(list.count(), 11);
}

TEST(MeasChannelColors, RealCmykChartMeasurement)
{
    const char* path = "/usr/share/color/argyll/ref/ECI2002.ti2";
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing: scripts/setup.sh installs it";
    Meas_file file;
    dsc_assign_cstr_w(&file.value_file_name, text_test::wide_path(path).c_str());
    ASSERT_EQ(file.read_text(1, nullptr, nullptr, nullptr, 0), 1U);
    const std::int32_t patches = file.chart->patch_count();
    // The chart's reference measurements are XYZ (D50, Y of 100 for the perfect white).
    ASSERT_EQ(file.values->count(), patches);
    for (std::int32_t i = 0; i < patches; ++i) {
        Meas_value& v = *file.values->record_at(i);
        cie_xyz_to_lab_d50(v.xyz, &v.lab);
    }

    Colorant_list list;
    file.build_colorant_list(&list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_TRUE(list.item_is_cyan(0) && list.item_is_magenta(1) && list.item_is_yellow(2) && list.item_is_black(3));

    Desc_array_n names;
    Float3_array labs;
    file.get_channel_colors(&names, &labs);
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(str_n(names[3]), "Black");
    // The measured solids: cyan bluish, yellow light and yellow, black dark.
    EXPECT_LT(labs[0].z, -30.0F);
    EXPECT_GT(labs[2].x, 80.0F);
    EXPECT_GT(labs[2].z, 60.0F);
    EXPECT_LT(labs[3].x, 30.0F);

    EXPECT_EQ(file.check_combinations(nullptr), 1U);
    Float3 paper{};
    Float3 dark{};
    file.paper_and_darkest(&paper, &dark);
    EXPECT_GT(paper.x, 90.0F);
    EXPECT_LT(dark.x, 20.0F);
    EXPECT_LE(file.max_coverage(), 400.0F);
    EXPECT_GT(file.max_coverage(), 300.0F);

    // The chart repeats some patches; merged, every device value set is left once.
    file.merge_duplicates();
    const std::int32_t merged = file.chart->patch_count();
    EXPECT_LE(merged, patches);
    for (std::int32_t i = 0; i < merged; ++i) {
        EXPECT_EQ(file.find_patch(file.chart->patch_at(i)->values, i + 1), -1) << i;
    }
    EXPECT_EQ(file.values->count(), merged);
    // Thinning at 2 % keeps the solids and the paper, which weigh most.
    file.thin_out(2.0F);
    EXPECT_LT(file.chart->patch_count(), merged);
    EXPECT_EQ(file.check_combinations(nullptr), 1U);
}

}  // namespace
