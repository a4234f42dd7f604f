// The calibration pixel actions, the chain a calibration file builds, the calibration holder, and the
// total-ink limit of a grid through gradation curves and a calibration.
#include "color/calib/calib_action.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "color/calib/grad_file.h"
#include "color/calib/nclr_ink_limit_action.h"
#include "color/calib/tests/calib_test_files.h"

namespace {

using calib_test::curve_of;
using calib_test::identity;
using calib_test::Named_files;
using Pixel = std::array<std::uint16_t, pixel_max_channels>;

// Writes 7 into every channel it converts, so that a test sees whether it ran.
class Marking_action final : public Pixel_action {
public:
    // The input is ignored and four channels are written, so a channel from index 4 on keeps
    // whatever the output buffer held before the call.
    void convert16(const std::uint16_t*, std::uint16_t* out) override
    {
        for (int i = 0; i < 4; ++i) {
            out[i] = 7;
        }
    }
};

// Channels that are not listed are 0. The list must not be longer than pixel_max_channels, because
// the copy does not check the end of the array.
Pixel pixel(std::initializer_list<std::uint16_t> channels)
{
    Pixel p{};
    std::copy(channels.begin(), channels.end(), p.begin());
    return p;
}

// The output starts at zero, so a channel the action leaves unwritten shows up as 0. Input and
// output are separate buffers here; conversions in place are tested by calling the action
// directly.
Pixel convert(Pixel_action& action, const Pixel& in)
{
    Pixel out{};
    action.convert16(in.data(), out.data());
    return out;
}

TEST(CalibByLut, LooksUpPixelChannelsInTheCurvesOfTheRecordOrder)
{
    // Four curves of 256 bytes, one after the other in the order yellow, magenta, cyan, black.
    // Pixels run cyan, magenta, yellow, black, so pixel channel 0 must read curve 2 and channel 2
    // must read curve 0. Each curve has its own shape, so a swapped pair changes the result.
    std::array<std::uint8_t, 1024> table{};
    for (int i = 0; i < 256; ++i) {
        table[0 * 256 + i] = static_cast<std::uint8_t>(i / 2);           // yellow
        table[1 * 256 + i] = static_cast<std::uint8_t>(255 - i);         // magenta
        table[2 * 256 + i] = static_cast<std::uint8_t>(i == 0 ? 9 : i);  // cyan
        table[3 * 256 + i] = static_cast<std::uint8_t>(200);             // black
    }
    Calib_by_lut lut(table.data(), 5);
    // 0xFFFF is 255 × 257 and reads the last entry of each curve: cyan 255, magenta 255 - 255 = 0,
    // yellow 255 / 2 = 127, black 200. The fifth channel has no curve and comes back as it went
    // in.
    EXPECT_EQ(convert(lut, pixel({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1234})),
              pixel({255 * 257, 0, 127 * 257, 200 * 257, 1234}));
    // Entry 0 of the cyan curve is 9, so an input of 0 gives 9 × 257. This shows that zero ink
    // goes through the table too.
    EXPECT_EQ(convert(lut, pixel({0, 0, 0, 0, 0})), pixel({9 * 257, 255 * 257, 0, 200 * 257, 0}));
    // Between two entries: 257·q + r reads (257 - r)·curve[q] + r·curve[q + 1].
    EXPECT_EQ(convert(lut, pixel({257 * 10 + 100, 0, 257 * 10 + 100, 0}))[0], 257 * 10 + 100);
    // Here q is 11 and r is 100. The yellow curve holds 11 / 2 = 5 and 12 / 2 = 6, which gives 157
    // × 5 + 100 × 6 = 1385.
    EXPECT_EQ(convert(lut, pixel({0, 0, 257 * 11 + 100, 0}))[2], 157 * 5 + 100 * 6);

    // In place, and 8-bit pixels through the widening.
    Pixel same = pixel({0xFFFF, 0, 0, 0});
    lut.convert16(same.data(), same.data());
    EXPECT_EQ(same[0], 255 * 257);
    std::array<std::uint8_t, 5> bytes = {255, 0, 128, 0, 77};
    // The bytes read their curve entries directly: cyan 255 stays 255, magenta 0 gives 255, yellow
    // 128 gives 64 and black 0 gives 200. The fifth byte, 77, is kept.
    lut.convert8(bytes.data(), bytes.data());
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 5>{255, 255, 64, 200, 77}));
}

TEST(Calib4dPixelAction, TheGridInPixelOrder)
{
    CCalibrationFile cal;
    Calib_4d_pixel_action action(5);
    // Before a build the pixel is copied.
    EXPECT_EQ(convert(action, pixel({1, 2, 3, 4, 5})), pixel({1, 2, 3, 4, 5}));
    ASSERT_EQ(action.Build(cal), 1U);
    // An identity grid must give each pixel back exactly, between nodes as well as on them, and
    // the fifth channel, 9, lies outside the grid and passes.
    for (const Pixel& p : {pixel({0, 0, 0, 0, 9}), pixel({65535, 0, 32768, 1000, 9}),
                           pixel({12345, 54321, 777, 65535, 9}), pixel({65535, 65535, 65535, 65535, 9})}) {
        EXPECT_EQ(convert(action, p), p);
    }

    // Cyan runs backwards on its own axis, magenta through an inverting output curve.
    std::uint8_t* grid = cal.Grid();
    // An entry has four bytes, and cyan is the slowest axis: one step of it spans 16 × 16 × 16 =
    // 4096 entries. Byte 0 is the cyan output, so it runs from 255 at index 0 down to 0 at index
    // 15.
    for (std::size_t e = 0; e < cal_grid_bytes / 4; ++e) {
        const std::size_t c = e / 4096;
        grid[4 * e] = static_cast<std::uint8_t>(255 - 17 * c);
    }
    for (int i = 0; i < 256; ++i) {
        cal.GetOutputCurve(1)[i] = static_cast<std::uint8_t>(255 - i);
    }
    // The action is built again after the calibration has changed, so that the conversions below
    // see the new grid and output curve.
    ASSERT_EQ(action.Build(cal), 1U);
    // Cyan 0 reads 255 from the reversed axis. Magenta 0 reads 0 from the grid, and the output
    // curve then turns it into 255. Yellow and black are still identities.
    EXPECT_EQ(convert(action, pixel({0, 0, 0, 0})), pixel({65535, 65535, 0, 0}));
    // 4369 is 17 × 257, exactly the second node of the uniform yellow axis, so no interpolation
    // error can enter the expected value.
    EXPECT_EQ(convert(action, pixel({65535, 65535, 4369, 65535})), pixel({0, 0, 4369, 65535}));

    // The non-uniform axes: an identity grid at those positions gives the pixel back.
    Grid_4d g;
    // The load gives g the size of a calibration grid; the loop below then overwrites its node
    // values.
    ASSERT_EQ(cal.LoadGrid(&g, nullptr), 1U);
    CCalibrationFile tonal;
    ASSERT_EQ(tonal.LoadGrid(&g, nullptr), 1U);
    const std::uint8_t* positions = cal_axis_positions(1);
    for (std::int32_t a = 0; a < 16; ++a) {
        for (std::int32_t b = 0; b < 16; ++b) {
            for (std::int32_t c = 0; c < 16; ++c) {
                for (std::int32_t d = 0; d < 16; ++d) {
                    // Value k of a node depends on axis k alone, which makes an identity in record
                    // order. Dividing by 2.55 turns the byte position into the percentage that a
                    // Grid_4d holds.
                    float* node = g.node_ptr(a, b, c, d);
                    node[0] = positions[a] / 2.55F;
                    node[1] = positions[b] / 2.55F;
                    node[2] = positions[c] / 2.55F;
                    node[3] = positions[d] / 2.55F;
                }
            }
        }
    }
    // The last argument is the axis flag. With 1 the stored nodes count as lying at the
    // non-uniform positions; with 0 the same bytes would describe a different conversion.
    ASSERT_EQ(tonal.StoreGrid(g, 16, 1), 1U);
    Calib_4d_pixel_action tonal_action(4);
    ASSERT_EQ(tonal_action.Build(tonal), 1U);
    // 13 and 128 are positions of the non-uniform axis, so those two channels hit a node. 3000 and
    // 60000 fall between positions and have to be interpolated over unequal intervals, hence the
    // tolerance of 1 below.
    const Pixel p = pixel({13 * 257, 3000, 60000, 128 * 257});
    const Pixel out = convert(tonal_action, p);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[k], p[k], 1) << k;
    }
}

TEST(NclrGradPixelAction, TablesAfterTheInnerAction)
{
    std::array<Knot_curve, 3> curves = {identity(), curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}}), identity()};
    Nclr_grad_pixel_action action(3);
    // Five curves are announced but the pixel has three channels, and the array holds just three
    // curves. The build must stop at the smaller number, as the table count of 3 confirms.
    ASSERT_EQ(action.build(5, curves.data(), new Marking_action), 1U);
    EXPECT_EQ(action.table_count(), 3);
    // The inner action marks channels 0..3 (the halving table gives 7 × 0.5 truncated); channel 3 lies
    // past the three channels.
    EXPECT_EQ(convert(action, pixel({100, 200, 300, 400})), pixel({7, 3, 7, 0}));
    std::array<Knot_curve, 2> two = {identity(), curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}})};
    Nclr_grad_pixel_action plain(4);
    ASSERT_EQ(plain.build(2, two.data(), nullptr), 1U);
    EXPECT_EQ(plain.table_count(), 2);
    // The second channel is halved: 32767.5 comes out as 32768. Channels 2 and 3 have no table and
    // pass unchanged, because fewer curves than channels were given.
    EXPECT_EQ(convert(plain, pixel({65535, 65535, 65535, 12})), pixel({65535, 32768, 65535, 12}));
    EXPECT_EQ(convert(plain, pixel({1000, 0, 0, 0}))[0], 1000);

    // A curve without knots has no table to give.
    std::array<Knot_curve, 1> empty;
    // The failed build must also leave no tables behind, so the count is checked after the status.
    Nclr_grad_pixel_action failing(1);
    EXPECT_FALSE(cond_ok(failing.build(1, empty.data(), nullptr)));
    EXPECT_EQ(failing.table_count(), 0);
}

TEST(ExK100, PureBlackPassesAndEverythingElseIsConverted)
{
    Ex_k100 action(new Marking_action, 4);
    struct Case {
        Pixel in;
        bool passes;
    };
    // Pure black needs black of at least 0xFF00 and zero in every other channel. 0xFF00 is the
    // lowest value that passes and 0xFEFF, one below it, is converted. A pixel without any ink is
    // converted as well.
    const Case cases[] = {
        {pixel({0, 0, 0, 0xFF00}), true},  {pixel({0, 0, 0, 0xFFFF}), true},  {pixel({0, 0, 0, 0xFEFF}), false},
        {pixel({1, 0, 0, 0xFFFF}), false}, {pixel({0, 0, 2, 0xFFFF}), false}, {pixel({0, 0, 0, 0}), false},
    };
    for (const Case& c : cases) {
        const Pixel out = convert(action, c.in);
        EXPECT_EQ(out, c.passes ? c.in : pixel({7, 7, 7, 7})) << c.in[0] << " " << c.in[2] << " " << c.in[3];
    }
    // The 8-bit path must apply the same exception: byte 255 lies above the threshold, so the
    // marking action does not run.
    std::array<std::uint8_t, 4> black = {0, 0, 0, 255};
    action.convert8(black.data(), black.data());
    EXPECT_EQ(black, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    // A further channel that is not 0 is no pure black.
    Ex_k100 five(new Marking_action, 5);
    EXPECT_EQ(convert(five, pixel({0, 0, 0, 0xFFFF, 3}))[0], 7);
}

TEST(CalibrationChain, FourChannelsAloneOrWithExtraCurves)
{
    CCalibrationFile cal;
    Pixel_action* raw = nullptr;
    ASSERT_EQ(cal.CreatePixelAction(4, 0, 0, 0, &raw), 1U);
    // The raw pointer received from the calibration is owned by the caller, so each result goes
    // into a unique_ptr before raw is used for the next call.
    std::unique_ptr<Pixel_action> alone(raw);
    EXPECT_NE(dynamic_cast<Calib_4d_pixel_action*>(alone.get()), nullptr);

    cal.SetExtraCurve1(curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}}));
    ASSERT_EQ(cal.CreatePixelAction(5, 1, 0, 0, &raw), 1U);
    std::unique_ptr<Pixel_action> five(raw);
    auto* gradation = dynamic_cast<Nclr_grad_pixel_action*>(five.get());
    ASSERT_NE(gradation, nullptr);
    // Four identity tables for the grid's channels and one for the extra curve. The grid action
    // sits inside the gradation action and runs before the tables.
    EXPECT_EQ(gradation->table_count(), 5);
    EXPECT_NE(dynamic_cast<Calib_4d_pixel_action*>(gradation->inner()), nullptr);
    EXPECT_EQ(convert(*five, pixel({100, 200, 300, 400, 65535})), pixel({100, 200, 300, 400, 32768}));

    // Extras 2 and 3 take extra curves 4 and 2: not set, they are identities.
    ASSERT_EQ(cal.CreatePixelAction(7, 1, 1, 1, &raw), 1U);
    std::unique_ptr<Pixel_action> seven(raw);
    // Extra curve 1 halves channel 4, while channels 5 and 6 keep 65535.
    EXPECT_EQ(convert(*seven, pixel({0, 0, 0, 0, 65535, 65535, 65535})), pixel({0, 0, 0, 0, 32768, 65535, 65535}));
    // Fewer channels than the curves: the first four stay identities.
    ASSERT_EQ(cal.CreatePixelAction(4, 0, 1, 0, &raw), 1U);
    std::unique_ptr<Pixel_action> short_pixel(raw);
    EXPECT_EQ(dynamic_cast<Nclr_grad_pixel_action*>(short_pixel.get())->table_count(), 4);

    // raw still points to the action that short_pixel owns. Clearing it lets the check below tell
    // that a refused call hands nothing out.
    raw = nullptr;
    EXPECT_EQ(cal.CreatePixelAction(pixel_max_channels + 1, 0, 0, 0, &raw), zazo_paramerr);
    EXPECT_EQ(raw, nullptr);
}

TEST(CalibrationChain, NColorsRunTheInkLimitThenTheGridThenTheGradations)
{
    CCalibrationFile cal;
    // The channel count comes before SetCurves, which receives a bare pointer and no length.
    cal.SetChannelCount(6);
    std::array<Knot_curve, 6> curves = {identity(), identity(), identity(),
                                        identity(), identity(), curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}})};
    ASSERT_TRUE(cal.SetCurves(curves.data()));
    CNClrInkLimit nclr;
    // One ink keeps all of itself, two inks half each.
    const std::array<float, 6> simple = {1.0F, 0.5F, 0.5F, 0.5F, 0.5F, 0.5F};
    ASSERT_EQ(nclr.FillFromSimple(6, simple.data()), 1U);
    ASSERT_EQ(cal.SetNClrInkLimit(nclr), 1U);

    Pixel_action* raw = nullptr;
    ASSERT_EQ(cal.CreatePixelAction(6, 0, 0, 0, &raw), 1U);
    std::unique_ptr<Pixel_action> chain(raw);
    // The chain is unwrapped from the outside: the ink limit runs first and hands its result to
    // next(), the gradation action, which runs its inner grid before applying the six tables.
    auto* limit = dynamic_cast<NClr_inklimit_pixel_action_base*>(chain.get());
    ASSERT_NE(limit, nullptr);
    auto* gradation = dynamic_cast<Nclr_grad_pixel_action*>(limit->next());
    ASSERT_NE(gradation, nullptr);
    EXPECT_EQ(gradation->table_count(), 6);
    EXPECT_NE(dynamic_cast<Calib_4d_pixel_action*>(gradation->inner()), nullptr);
    // One ink alone passes the limit; the last channel's curve halves it.
    EXPECT_EQ(convert(*chain, pixel({0, 0, 0, 0, 0, 65535})), pixel({0, 0, 0, 0, 0, 32768}));
    EXPECT_EQ(convert(*chain, pixel({65535, 0, 0, 0, 0, 0})), pixel({65535, 0, 0, 0, 0, 0}));
    // Two full inks are each cut to half by the limit. Channel 4 has an identity curve, so 32768
    // is the limit's work and not that of a table.
    EXPECT_EQ(convert(*chain, pixel({0, 65535, 0, 0, 65535, 0})), pixel({0, 32768, 0, 0, 32768, 0}));

    // 37 channel curves at most.
    cal.SetChannelCount(cal_max_channel_curves);
    // The channel curves already fill the maximum, so asking for one extra curve on top of them is
    // refused.
    EXPECT_EQ(cal.CreatePixelAction(6, 1, 0, 0, &raw), zazo_paramerr);
}

TEST(CalibrationHolder, LoadsOfTheKindHeldKeepTheFirst)
{
    const Named_files files;
    CCalibrationFile first;
    first.SetChannelCount(5);
    CNClrInkLimit nclr;
    ASSERT_EQ(nclr.FillFromSimple(5, nullptr), 1U);
    ASSERT_EQ(first.SetNClrInkLimit(nclr), 1U);
    const String_desc first_name = files.name("first.cal");
    ASSERT_EQ(first.Write(&first_name), 1U);
    CCalibrationFile second;
    const String_desc second_name = files.name("second.CAL");
    ASSERT_EQ(second.Write(&second_name), 1U);
    const std::array<Knot_curve, 4> grad = {identity(), identity(), curve_of({{0.0F, 0.0F}, {1.0F, 0.4F}}), identity()};
    const String_desc grad_name = files.name("job.grd");
    ASSERT_EQ(grad_write(&grad_name, grad.data(), nullptr, 4), 1U);

    CCalibrationHolder holder;
    // An empty holder has no action to give, yet it reports four channels.
    EXPECT_EQ(holder.CreatePixelAction(1, 4, 0, 0, 0), nullptr);
    EXPECT_EQ(holder.GetChannelCount(), 4);
    ASSERT_EQ(holder.Load(&first_name), 1U);
    EXPECT_EQ(holder.GetChannelCount(), 5);
    // The holder already has a calibration file, so this load succeeds without replacing it. The
    // file name checked next still belongs to the first one.
    ASSERT_EQ(holder.Load(&second_name), 1U);
    EXPECT_EQ(text_test::str_w(holder.file()->GetFileName()), text_test::str_w(first_name));

    // A gradation is the other kind: it drops the calibration file and leaves a table in its
    // place.
    ASSERT_EQ(holder.Load(&grad_name), 1U);
    EXPECT_EQ(holder.file(), nullptr);
    ASSERT_NE(holder.table(), nullptr);
    // Curve 2 of the record order is cyan, and its last entry is 255 × 0.4 = 102. The pixel
    // conversion below finds the same value in channel 0.
    EXPECT_EQ(holder.table()[2 * 256 + 255], 102);
    std::unique_ptr<Pixel_action> lut(holder.CreatePixelAction(0, 4, 0, 0, 0));
    ASSERT_NE(dynamic_cast<Calib_by_lut*>(lut.get()), nullptr);
    EXPECT_EQ(convert(*lut, pixel({65535, 0, 0, 0}))[0], 102 * 257);
    // A first argument of 1 wraps the action in Ex_k100; with 0, as above, the bare table action
    // is returned.
    std::unique_ptr<Pixel_action> wrapped(holder.CreatePixelAction(1, 4, 0, 0, 0));
    ASSERT_NE(dynamic_cast<Ex_k100*>(wrapped.get()), nullptr);
    EXPECT_EQ(convert(*wrapped, pixel({0, 0, 0, 65535})), pixel({0, 0, 0, 65535}));
    // This file is never written. The load can succeed only because the holder does not open it.
    const String_desc other_grad = files.name("other.grd");
    EXPECT_EQ(holder.Load(&other_grad), 1U);  // a table is held: nothing is read

    // A calibration file replaces the table; a failed load leaves the holder empty.
    ASSERT_EQ(holder.Load(&second_name), 1U);
    EXPECT_EQ(holder.table(), nullptr);
    // Actions over the dropped table share it: still the gradation's curves.
    EXPECT_EQ(convert(*lut, pixel({65535, 0, 0, 0}))[0], 102 * 257);
    // Full cyan without black is no pure black, so the wrapper passes it on to the table.
    EXPECT_EQ(convert(*wrapped, pixel({65535, 0, 0, 0}))[0], 102 * 257);
    std::unique_ptr<Pixel_action> grid(holder.CreatePixelAction(1, 4, 0, 0, 0));
    EXPECT_NE(dynamic_cast<Calib_4d_pixel_action*>(dynamic_cast<Ex_k100&>(*grid).wrapped()), nullptr);
    // The same missing file now fails, because the holder has a calibration file and must really
    // read the gradation. The calibration held before is gone afterwards.
    EXPECT_EQ(holder.Load(&other_grad), 0U);
    EXPECT_EQ(holder.file(), nullptr);
    EXPECT_EQ(holder.table(), nullptr);
    const String_desc missing = files.name("missing.cal");
    EXPECT_FALSE(cond_ok(holder.Load(&missing)));
    EXPECT_EQ(holder.file(), nullptr);
}

TEST(GridCalibrationAndLimit, TotalsAfterTheCurvesAndTheCalibration)
{
    // A grid of size 2 has 2⁴ = 16 nodes of four percentages each. They all get the same values,
    // so looking at the first node is enough.
    auto grid_of = [](std::initializer_list<float> node) {
        auto grid = std::make_unique<Grid_4d>();
        EXPECT_EQ(grid->set_size(2), 1);
        for (std::size_t i = 0; i < 16; ++i) {
            std::copy(node.begin(), node.end(), grid->nodes() + 4 * i);
        }
        return grid;
    };
    // Neither curves nor calibration: the plain total.
    auto grid = grid_of({100.0F, 100.0F, 100.0F, 100.0F});
    // The total is 400 %, so each channel is scaled by 320 / 400 and 100 becomes 80.
    ASSERT_EQ(grid_apply_calibration_and_limit(grid.get(), 320.0F, nullptr, nullptr), 1U);
    EXPECT_NEAR(grid->nodes()[0], 80.0F, 0.01F);

    // Curves in record order: yellow puts no ink down, so yellow alone stays; magenta is limited.
    const std::array<Knot_curve, 4> curves = {curve_of({{0.0F, 0.0F}, {1.0F, 0.0F}}), identity(), identity(),
                                              identity()};
    grid = grid_of({100.0F, 0.0F, 0.0F, 0.0F});
    // The curve turns yellow 100 into 0, so the total counted is 0 and within 50. The node keeps
    // its own 100: the curves serve to count the ink and are not written into the grid.
    ASSERT_EQ(grid_apply_calibration_and_limit(grid.get(), 50.0F, nullptr, curves.data()), 1U);
    EXPECT_EQ(grid->nodes()[0], 100.0F);
    grid = grid_of({0.0F, 100.0F, 0.0F, 0.0F});
    ASSERT_EQ(grid_apply_calibration_and_limit(grid.get(), 50.0F, nullptr, curves.data()), 1U);
    EXPECT_NEAR(grid->nodes()[1], 50.0F, 0.5F);

    // A calibration whose cyan output curve puts no ink down, after the curves.
    const Named_files files;
    CCalibrationFile cal;
    // Output curve 0 is cyan because calibrations use pixel order, while cyan is value 2 of a grid
    // node in record order.
    std::memset(cal.GetOutputCurve(0), 0, 256);
    const String_desc name = files.name("cyan.cal");
    ASSERT_EQ(cal.Write(&name), 1U);
    grid = grid_of({100.0F, 0.0F, 100.0F, 0.0F});
    ASSERT_EQ(grid_apply_calibration_and_limit(grid.get(), 60.0F, &name, curves.data()), 1U);
    EXPECT_EQ(grid->nodes()[0], 100.0F);  // yellow and cyan both count nothing
    EXPECT_EQ(grid->nodes()[2], 100.0F);
    grid = grid_of({0.0F, 0.0F, 100.0F, 100.0F});
    // Without curves, cyan still counts nothing through the calibration. Black counts its full 100
    // % and is brought down to the limit of 60 %.
    ASSERT_EQ(grid_apply_calibration_and_limit(grid.get(), 60.0F, &name, nullptr), 1U);
    EXPECT_NEAR(grid->nodes()[3], 60.0F, 0.5F);

    const String_desc missing = files.name("missing.cal");
    grid = grid_of({100.0F, 100.0F, 100.0F, 100.0F});
    // A calibration that cannot be read ends the call before the grid is touched: the node keeps
    // 100, although its total of 400 % is far above the limit.
    EXPECT_FALSE(cond_ok(grid_apply_calibration_and_limit(grid.get(), 100.0F, &missing, nullptr)));
    EXPECT_EQ(grid->nodes()[0], 100.0F);
}

}  // namespace
