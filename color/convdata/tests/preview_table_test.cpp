// The CMYK preview table: its statuses, the fixed-point planes, the lookup against the model it was
// built from, the overlay part and the process-wide corner override.
#include "color/convdata/preview_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "color/convdata/dat_record.h"
#include "color/convdata/default_conversions.h"
#include "color/convdata/preview_table_internal.h"
#include "color/convdata/tests/dat_test_support.h"

namespace {

using dat_test::set_curve;
using Corners = std::array<float, device_model_corner_reals>;

// Printed corners in the order CMY, CM, CY, C, MY, M, Y, paper; the CMY overprint has a channel of 0,
// so that black darkens the preview as the model's (1 - K) does.
constexpr Corners press_corners{0.00F, 0.05F, 0.10F, 0.05F, 0.10F, 0.45F, 0.10F, 0.55F, 0.20F, 0.05F, 0.60F, 0.90F,
                                0.85F, 0.10F, 0.15F, 0.95F, 0.20F, 0.60F, 0.98F, 0.90F, 0.15F, 0.97F, 0.96F, 0.94F};

// A model of the type with the corners; the input curves of Y, M and C share one gamma-like shape
// (the preview reads all three through the Y curve), K has its own, the output curves are equal.
std::unique_ptr<Device_model> model_of(std::uint8_t type, const Corners& corners = press_corners)
{
    Dat_record record;
    record.model_type = type;
    for (std::size_t i = 0; i < 3; ++i) {
        set_curve(&record.knot_lists[i], {0.0F, 0.5F, 1.0F}, {0.0F, 0.30F, 1.0F});
        set_curve(&record.knot_lists[3 + i], {0.0F, 0.4F, 1.0F}, {0.0F, 0.55F, 1.0F});
    }
    set_curve(&record.knot_lists[6], {0.0F, 0.5F, 1.0F}, {0.0F, 0.4F, 1.0F});
    std::copy(corners.begin(), corners.end(), record.rgb_colors.begin());
    auto model = std::make_unique<Device_model>();
    EXPECT_TRUE(model->load_record(record));
    return model;
}

std::array<std::uint16_t, 3> look_up(const Preview_table& table, std::array<std::uint16_t, 4> cmyk)
{
    std::array<std::uint16_t, 3> rgb{};
    preview_lookup(table, cmyk.data(), rgb.data());
    return rgb;
}

class Preview_table_test : public ::testing::Test {
protected:
    void SetUp() override { preview_corners_forget(); }
    void TearDown() override { preview_corners_forget(); }
};

TEST_F(Preview_table_test, BuildStatusesEmptyTheSlotOnFailure)
{
    const Device_model unloaded;
    struct Case {
        const Device_model* model;
        Cond_value status;
    };
    const auto trilinear = model_of(0);
    const auto tetrahedral = model_of(1);
    const auto polynomial = model_of(2);
    for (const Case& c : {Case{&unloaded, zazo_noymckrgb}, Case{tetrahedral.get(), zazo_invymckrgb},
                          Case{polynomial.get(), zazo_invymckrgb}, Case{trilinear.get(), 1}}) {
        EXPECT_EQ(preview_table_build(*c.model, nullptr, nullptr, false), c.status);
        auto slot = std::make_unique<Preview_table>();
        const Preview_table* before = slot.get();
        EXPECT_EQ(preview_table_build(*c.model, &slot, nullptr, false), c.status);
        if (cond_ok(c.status)) {
            EXPECT_EQ(slot.get(), before) << "a rebuild reuses the table";
        } else {
            EXPECT_EQ(slot, nullptr);
        }
    }
    std::unique_ptr<Preview_table> empty;
    ASSERT_EQ(preview_table_build(*trilinear, &empty, nullptr, false), 1U);
    EXPECT_NE(empty, nullptr);

    Dm_curve_table curve{};
    EXPECT_EQ(unloaded.input_curve_table(0, 4096.0F, &curve), zazo_noymckrgb);
    EXPECT_EQ(tetrahedral->black_factor_table(&curve), zazo_invymckrgb);
    EXPECT_EQ(trilinear->input_curve_table(4, 4096.0F, &curve), zazo_paramerr);
}

TEST_F(Preview_table_test, CurveTablesFollowTheYCurveAndTheBlackFactor)
{
    Corners corners = press_corners;
    corners[0] = 0.2F;  // CMY overprint (0.2, 0.3, 0.25): d = 0.2
    corners[1] = 0.3F;
    corners[2] = 0.25F;
    const auto model = model_of(0, corners);
    Dm_curve_table y{}, m{}, c{}, k{}, out{};
    ASSERT_EQ(model->preview_curve_tables(4096.0F, &y, &m, &c, &k, 255.0F, &out), 1U);
    EXPECT_EQ(m, y);
    EXPECT_EQ(c, y);
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[255], 4096);
    // The Y input curve maps device 0.55 to coverage 0.4, linearly below.
    EXPECT_NEAR(y[77], 4096 * 0.4 * (77 / 255.0) / 0.55, 0.5);
    // The R output curve maps linear 0.3 to device 0.5.
    EXPECT_NEAR(out[77], 255 * 0.5 * (77 / 255.0) / 0.3, 0.5);
    EXPECT_EQ(k[0], 4095);
    EXPECT_EQ(k[255], static_cast<std::uint16_t>(0.2 * 4095.49 + 0.5));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 255);
}

TEST_F(Preview_table_test, PaperOnlyCornersGiveFlatPlanes)
{
    Corners paper{};
    for (std::size_t i = 0; i < paper.size(); ++i) {
        paper[i] = std::array<float, 3>{0.9F, 0.8F, 0.7F}[i % 3];
    }
    const auto model = model_of(0, paper);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const auto t = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::round(paper[ch] * 4096.0F)));
        const std::uint32_t expected = t << 16;
        EXPECT_TRUE(std::all_of(table->planes[ch].begin(), table->planes[ch].end(), [&](std::uint32_t e) {
            return e == expected;
        })) << ch;
    }
}

TEST_F(Preview_table_test, WhitePixelReadsTheLastOutputEntry)
{
    Corners corners = press_corners;
    corners[21] = corners[22] = corners[23] = 1.0F;
    const auto model = model_of(0, corners);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    // t = 4096 and A x 0: 4096 x 4095 / 65536 = 255.
    EXPECT_EQ(table->planes[0][0] >> 16, 4096U);
    for (auto& out : table->out) {
        out[255] = 200;  // marks the entry the lookup must read
        out[254] = 100;
    }
    EXPECT_EQ(look_up(*table, {0, 0, 0, 0}), (std::array<std::uint16_t, 3>{200 * 257, 200 * 257, 200 * 257}));
}

TEST_F(Preview_table_test, OnlyHighBytesCount)
{
    const auto model = model_of(0);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    for (const std::array<std::uint16_t, 4>& base : {std::array<std::uint16_t, 4>{0x1200, 0x8000, 0x4300, 0x2000},
                                                     std::array<std::uint16_t, 4>{0xFF00, 0xFF00, 0xFF00, 0xFF00}}) {
        std::array<std::uint16_t, 4> noisy = base;
        for (auto& v : noisy) {
            v = static_cast<std::uint16_t>(v | 0xFF);
        }
        EXPECT_EQ(look_up(*table, base), look_up(*table, noisy));
    }
}

// The table trades precision for speed: over a CMYK grid it must stay within a few 8-bit levels of
// the model it was built from (a type-0 model whose Y, M and C curves agree, as the preview assumes).
TEST_F(Preview_table_test, LookupFollowsTheModel)
{
    const auto model = model_of(0);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    int largest = 0;
    for (int c = 0; c <= 65535; c += 4369) {
        for (int m = 0; m <= 65535; m += 4369) {
            for (int y = 0; y <= 65535; y += 4369) {
                for (int k = 0; k <= 65535; k += 4369) {
                    const std::array<std::uint16_t, 4> cmyk{
                        static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(y),
                        static_cast<std::uint16_t>(k)};
                    const auto rgb = look_up(*table, cmyk);
                    std::array<float, 3> exact{};
                    auto percent = [](int v) { return static_cast<float>(v) / 655.35F; };
                    model->cmyk_to_rgb(std::array<float, 4>{percent(y), percent(m), percent(c), percent(k)}, exact);
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        largest = std::max(largest, std::abs(rgb[ch] / 257 - static_cast<int>(std::lround(exact[ch]))));
                    }
                }
            }
        }
    }
    RecordProperty("largest_difference_levels", largest);
    std::printf("largest preview difference: %d of 255\n", largest);
    EXPECT_LE(largest, 3);
}

TEST_F(Preview_table_test, OverlayPart)
{
    const auto model = model_of(0);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    EXPECT_EQ(table->overlay_active, 0);
    EXPECT_EQ(table->overlay_weight, 256);
    // Weight 256 is the overlay colour's alone, which is black without one.
    EXPECT_EQ(table->tinted[1], Preview_table::Table32{});

    const std::int32_t red[3] = {255, 0, 0};
    ASSERT_EQ(preview_table_build(*model, &table, red, true), 1U);
    EXPECT_EQ(table->overlay_active, 1);
    EXPECT_EQ(table->overlay_weight, 192);
    EXPECT_EQ(table->overlay_colour, (std::array<std::int32_t, 3>{255, 0, 0}));
    for (std::size_t v : {0U, 100U, 255U}) {
        EXPECT_EQ(table->tinted[0][v], (table->out[0][v] * 64 + 255 * 192) / 256);
        EXPECT_EQ(table->tinted[2][v], table->out[2][v] * 64 / 256);
        EXPECT_EQ(table->level[0][v], (255 * 192 + static_cast<std::int32_t>(v) * 64) / 256);
    }
    // i = 255 takes the level alone, i = 0 the k value alone.
    EXPECT_EQ(table->overlay_planes[0][255 * 256 + 10], table->level[0][10]);
    EXPECT_EQ(table->overlay_planes[1][0 * 256 + 77], 77);
    EXPECT_EQ(table->overlay_planes[1][128 * 256 + 200], (table->level[1][200] * 128 + 200 * 127) / 255);
}

TEST_F(Preview_table_test, CornerOverride)
{
    Corners floats{};
    floats[0] = 0.5F;  // 127.5
    floats[1] = 0.05F;
    floats[2] = 1.0F;
    Preview_corners ints{};
    corners_to_int(floats, &ints);
    EXPECT_EQ(ints[0], 128);
    EXPECT_EQ(ints[1], 13);
    EXPECT_EQ(ints[2], 255);
    corners_to_float(ints, floats);
    EXPECT_FLOAT_EQ(floats[1], 13.0F / 255.0F);
    corners_to_int(press_corners, &ints);

    // Without override and without a loaded preview model there is nothing to compare with.
    cc_preview_model().reset();
    EXPECT_EQ(preview_corners_set(ints), 0);
    EXPECT_EQ(preview_corners_get(&ints), 0);

    Device_model& preview = cc_default_preview_model();
    Corners own{};
    ASSERT_EQ(preview.corner_colours(own), 1U);
    Preview_corners own_ints{};
    corners_to_int(own, &own_ints);
    EXPECT_EQ(preview_corners_set(own_ints), 0);
    Preview_corners got{};
    ASSERT_EQ(preview_corners_get(&got), 1);
    EXPECT_EQ(got, own_ints);

    // A paper-only override flattens the planes of any model built afterwards.
    Preview_corners paper{};
    for (std::size_t i = 0; i < paper.size(); ++i) {
        paper[i] = 255;
    }
    EXPECT_EQ(preview_corners_set(paper), 1);
    EXPECT_EQ(preview_corners_set(paper), 0);
    const auto model = model_of(0);
    std::unique_ptr<Preview_table> table;
    ASSERT_EQ(preview_table_build(*model, &table, nullptr, false), 1U);
    EXPECT_EQ(table->planes[2][0x1234], 4096U << 16);
}

}  // namespace
