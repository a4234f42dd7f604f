#include "color/spotconv/spot_merge_actions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "color/colorimetry/cie_convert.h"
#include "color/spotconv/spot_converter.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "color/spotlib/cmyk_merge_action.h"
#include "color/spotlib/overprint_cache.h"
#include "color/colorimetry/float3.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_path.h"

// Little CMS defines TRUE and FALSE as macros: its header comes last.
#include <lcms2.h>

namespace {

using spot_test::add_ink;
using spot_test::empty_library;
using Pixel = std::array<std::uint16_t, pixel_max_channels>;

// A pixel whose channels beyond the first four hold a marker, so a step that writes past its channel
// count shows.
Pixel pixel(std::initializer_list<std::uint16_t> first)
{
    // The array starts uninitialised, so the fill has to come before the copy. With no arguments
    // the whole pixel is marker, and 0x5A5A is 23130, a real ink amount to a step that reads that
    // channel.
    Pixel p;
    p.fill(0x5A5A);
    std::copy(first.begin(), first.end(), p.begin());
    return p;
}

// Both pixels are taken by value, so the caller's background survives and can be used again for a
// second run or as the expected value. The step reads the background from `out` and overwrites it
// there.
Pixel run(Pixel_action& action, Pixel in, Pixel out)
{
    action.convert16(in.data(), out.data());
    return out;
}

TEST(SpotMergeActions, ProcessStepsFollowTheirFormulas)
{
    // `in` is the ink handed to the step, `out` the background already in the pixel, and `want`
    // what the channel must hold afterwards.
    struct Case {
        const char* step;
        std::unique_ptr<Pixel_action> action;
        std::uint16_t in;
        std::uint16_t out;
        std::uint16_t want;
    };
    const auto normal = [] { return std::make_unique<Merge_normal_cmyk>(4); };
    const auto neugebauer = [] { return std::make_unique<Merge_neugebauer_cmyk>(nullptr, nullptr, 4); };
    const auto remove = [] { return std::make_unique<Remove_normal_cmyk>(4); };
    const auto remove_neugebauer = [] { return std::make_unique<Remove_neugebauer_cmyk>(4); };
    // Normal merging adds and stops at 65535: 40000 + 30000 is cut off. Neugebauer merging
    // computes a + b - a x b / 65535, so 32768 over 32768 gives 65536 - 16384.25, rounded to
    // 49152. Removal undoes it with (out - in) / (1 - in / 65535): from 49152, taking off 32768
    // leaves 16384 / 0.5, about 32768. Removing more than is there gives 0, and so does removing
    // full ink, where that divisor would be zero.
    Case cases[] = {
        {"normal saturates", normal(), 40000, 30000, 65535},
        {"normal adds", normal(), 1000, 2000, 3000},
        {"neugebauer overprints", neugebauer(), 32768, 32768, 49152},
        {"neugebauer onto nothing", neugebauer(), 1234, 0, 1234},
        {"neugebauer of nothing", neugebauer(), 0, 4321, 4321},
        {"neugebauer full", neugebauer(), 65535, 65535, 65535},
        {"remove subtracts", remove(), 20000, 50000, 30000},
        {"remove floors", remove(), 40000, 30000, 0},
        {"remove neugebauer inverts", remove_neugebauer(), 32768, 49152, 32768},
        {"remove neugebauer from less", remove_neugebauer(), 40000, 30000, 0},
        {"remove neugebauer of full ink", remove_neugebauer(), 65535, 65535, 0},
        {"remove neugebauer of nothing", remove_neugebauer(), 0, 12345, 12345},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Only channels 0 and 1 carry the case on both sides. Channel 4 lies just past the count
        // of 4 given to the steps, so its marker must survive.
        const Pixel result = run(*c.action, pixel({c.in, c.in, 0, c.in}), pixel({c.out, c.out, c.out, 0}));
        EXPECT_EQ(result[0], c.want);
        EXPECT_EQ(result[1], c.want);
        EXPECT_EQ(result[4], 0x5A5A) << "beyond n";
    }
}

// Merges like Cmyk_merge_action would, recognisably: every channel becomes 1111.
class Marker_overprint : public Cmyk_merge_action {
public:
    // The override never uses what the base is constructed with, so a null second argument does no
    // harm here.
    Marker_overprint() : Cmyk_merge_action(5, nullptr) {}
    void convert16(const std::uint16_t*, std::uint16_t* background) override
    {
        // Ignores the input and writes exactly four channels, so 1111 in a result proves that the
        // table was called and not the plain formula.
        std::fill(background, background + 4, std::uint16_t{1111});
    }
};

TEST(SpotMergeActions, NeugebauerStepsHandTheOverprintTableOnlyTwoRealInks)
{
    Marker_overprint table;
    // The step is given the table's address, so the table is declared first and outlives it.
    Merge_neugebauer_cmyk merge(nullptr, &table, 4);
    EXPECT_EQ(run(merge, pixel({1, 2, 3, 4}), pixel({0, 0, 0, 0}))[2], 3) << "an empty background takes the ink";
    EXPECT_EQ(run(merge, pixel({0, 0, 0, 0}), pixel({5, 6, 7, 8}))[2], 7) << "no ink leaves the background";
    // One non-zero channel on each side is enough to call the table. Channel 2 has no ink of its
    // own here, yet it still takes the table's 1111.
    EXPECT_EQ(run(merge, pixel({1, 0, 0, 0}), pixel({5, 6, 7, 8}))[2], 1111);

    // An inner action converts the input first.
    spot_test::Offset_action inner({100, 100, 100, 100, 0, 0, 0, 0});
    // The ink is 0 before the inner action and 100 after it. A result of 100 therefore needs the
    // test for "no ink" to look at the converted input, not the original.
    Merge_neugebauer_cmyk through(&inner, nullptr, 4);
    EXPECT_EQ(run(through, pixel({0, 0, 0, 0}), pixel({0, 0, 0, 0}))[0], 100);
}

TEST(SpotMergeActions, SpecialInkStepRaisesItsChannel)
{
    struct Case {
        std::uint16_t mask;
        std::int32_t target;
        std::uint16_t in;
        std::uint16_t before;
        std::uint16_t want;
    };
    // The wanted value is max(in XOR mask, before), written to the target channel alone. With mask
    // 0xFFFF, input 0xFFFF becomes 0 and loses to 10000, while input 0 becomes 0xFFFF and wins. A
    // target below 0 or at pixel_max_channels is outside the pixel and must write nothing.
    const Case cases[] = {
        {0, 5, 30000, 10000, 30000},
        {0, 5, 30000, 40000, 40000},
        {0xFFFF, 5, 0xFFFF, 10000, 10000},  // inverted: 0xFFFF is no ink
        {0xFFFF, 5, 0, 10000, 0xFFFF},      // and 0 is full white
        {0, -1, 30000, 10000, 10000},       // no target
        {0, pixel_max_channels, 30000, 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + c.mask + c.target);
        Merge_white_spot step(0, c.target, c.mask);
        Pixel out = pixel({});
        // Channel 5 is read back even where the target is out of range, which shows that such a
        // step leaves it alone.
        out[5] = c.before;
        EXPECT_EQ(run(step, pixel({c.in}), out)[5], c.want);
    }
}

// A record whose ink planes rise linearly in cyan and half as fast in magenta, with silver and white.
Spot_lut_ptr linear_lut()
{
    Spot_lut_ptr lut(new Spot_lut());
    // Tint t indexes the planes directly, so expected values can be read off: tint 20000 gives
    // cyan 20000, magenta 10000, silver 5000 and white 2500. Integer division rounds odd tints
    // down.
    for (std::size_t t = 0; t < spot_lut_entries; ++t) {
        lut->planes[spot_lut_cyan][t] = static_cast<std::uint16_t>(t);
        lut->planes[spot_lut_magenta][t] = static_cast<std::uint16_t>(t / 2);
        lut->planes[spot_lut_silver][t] = static_cast<std::uint16_t>(t / 4);
        lut->planes[spot_lut_white][t] = static_cast<std::uint16_t>(t / 8);
    }
    return lut;
}

// Doubles the eight ink channels.
class Doubling : public Pixel_action {
public:
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // The product is computed as int, so 2 x 40000 is 80000 and gets clamped to 65535 instead
        // of wrapping around in 16 bits.
        for (int i = 0; i < spot_lut_ink_planes; ++i) {
            out[i] = static_cast<std::uint16_t>(std::min(2 * in[i], 65535));
        }
    }
};

// Fills in only the record and the input mask; the remaining fields keep their defaults, and a
// test that needs targets or a calibration sets them afterwards. Mask 0 leaves the tint as it is,
// 0xFFFF inverts it.
Spot_step_setup setup_of(const Spot_lut_ptr& lut, std::uint16_t mask = 0)
{
    Spot_step_setup setup;
    setup.lut = lut;
    setup.mask = mask;
    return setup;
}

TEST(SpotMergeActions, SpotStepsLayTheRecordDown)
{
    const Spot_lut_ptr lut = linear_lut();
    Merge_normal_spot normal(setup_of(lut));
    Merge_neugebauer_spot neugebauer(setup_of(lut), nullptr);
    // The local pointer and the two steps hold one reference each. The temporary setups are gone
    // by now and must not have left a count behind.
    EXPECT_EQ(lut->reference_count(), 3);

    const Pixel onto = pixel({30000, 30000, 0, 0});
    // Tint 40000 brings cyan 40000 and magenta 20000. Over 30000 each, cyan saturates at 65535 and
    // magenta reaches 50000.
    const Pixel a = run(normal, pixel({40000}), onto);
    EXPECT_EQ(a[0], 65535);
    EXPECT_EQ(a[1], 50000);
    // Cyan 32768 over 32768 follows the overprint formula to 49152. Magenta 16384 meets an empty
    // channel and arrives unchanged.
    const Pixel b = run(neugebauer, pixel({32768}), pixel({32768, 0, 0, 0}));
    EXPECT_EQ(b[0], 49152);
    EXPECT_EQ(b[1], 16384);
    EXPECT_EQ(run(normal, pixel({0}), onto), onto) << "tint 0 leaves the pixel";

    // Inverted input, silver and white targets, a calibration doubling the ink planes.
    Spot_step_setup special = setup_of(lut, 0xFFFF);
    special.silver_target = 6;
    special.white_target = 7;
    Doubling doubling;
    // The setup holds a plain pointer to the calibration, so `doubling` has to stay alive as long
    // as the step that uses it.
    special.calibration = &doubling;
    Merge_normal_spot raised(std::move(special));
    Pixel background = pixel({0, 0, 0, 0});
    // The two target channels need real starting values: the marker 23130 is higher than the
    // silver 5000 and the white 2500, so neither could be seen to raise or not raise its channel.
    background[6] = 0;
    background[7] = 3000;
    // The mask turns 45535 back into tint 20000. Calibration doubles the ink planes to 40000 and
    // 20000, but silver stays at 5000 and white at 2500, so it does not reach those two planes.
    const Pixel c = run(raised, pixel({static_cast<std::uint16_t>(0xFFFF - 20000)}), background);
    EXPECT_EQ(c[0], 40000);
    EXPECT_EQ(c[1], 20000);
    EXPECT_EQ(c[6], 5000) << "silver raised";
    EXPECT_EQ(c[7], 3000) << "white 2500 stays below what is there";
}

TEST(SpotMergeActions, TransparentStepLetsTheBackgroundThroughByTheOpacity)
{
    Spot_lut_ptr lut = linear_lut();
    // Ink at tint 0 shows that the transparent step processes it.
    lut->planes[spot_lut_cyan][0] = 1000;
    Merge_neugebauer_transp_spot transparent(setup_of(lut), nullptr);
    Merge_neugebauer_spot neugebauer(setup_of(lut), nullptr);

    // Opacity plane 0: the Neugebauer step, except for tint 0.
    for (const std::uint16_t t : {std::uint16_t{1}, std::uint16_t{20000}, std::uint16_t{65535}}) {
        // With opacity 0 the factor on the background is 1, so both steps must agree on the whole
        // pixel, markers included. The backgrounds cover empty, partial and full ink.
        for (const std::uint16_t under : {std::uint16_t{0}, std::uint16_t{30000}, std::uint16_t{65535}}) {
            const Pixel background = pixel({under, under, under, 0});
            EXPECT_EQ(run(transparent, pixel({t}), background), run(neugebauer, pixel({t}), background)) << t;
        }
    }
    // Tint 0 is where the two steps part: the transparent one lays down the 1000 stored in entry
    // 0, the plain one returns early and leaves the channel at 0.
    EXPECT_EQ(run(transparent, pixel({0}), pixel({0, 0, 0, 0}))[0], 1000);
    EXPECT_EQ(run(neugebauer, pixel({0}), pixel({0, 0, 0, 0}))[0], 0);

    // Half opaque: f = 1 - 32768 / 65535 in single precision.
    std::fill(std::begin(lut->planes[spot_lut_opacity]), std::end(lut->planes[spot_lut_opacity]), std::uint16_t{32768});
    // Each channel is spot + round((background - background x spot / 65535) x f), with the product
    // cut to an integer first: 40000 x 10000 / 65535 is 6103.6 and counts as 6103. A channel with
    // neither ink nor background stays 0.
    const Pixel shown = run(transparent, pixel({20000}), pixel({40000, 40000, 0, 0}));
    EXPECT_EQ(shown[0], 33896);  // 20000 + round((40000 - 12207) x f)
    EXPECT_EQ(shown[1], 26948);  // 10000 + round((40000 - 6103) x f)
    EXPECT_EQ(shown[2], 0);
    const Pixel without_spot = run(transparent, pixel({0}), pixel({40000, 0, 0, 0}));
    EXPECT_EQ(without_spot[0], 20695);  // 1000 + round((40000 - 610) x f)

    // With an overprint table the background is dimmed, then the table combines.
    Marker_overprint table;
    Merge_neugebauer_transp_spot with_table(setup_of(lut), &table);
    // Dimming halves the background to about 20000, which still counts as ink, so the table is
    // called. In the next check the background is empty, and the record's own cyan of 20000 comes
    // through without the table.
    EXPECT_EQ(run(with_table, pixel({20000}), pixel({40000, 0, 0, 0}))[0], 1111);
    EXPECT_EQ(run(with_table, pixel({20000}), pixel({0, 0, 0, 0}))[0], 20000);
}

TEST(SpotMergeActions, FactoriesChooseTheStep)
{
    Spot_library_ptr library = empty_library();
    const std::array<float, 4> none{0, 0, 0, 0};
    add_ink(*library, "Clear", {{0, none}, {100, {0, 100, 0, 0}}});
    add_ink(*library, "Opaque", {{0, none}, {100, {0, 0, 100, 0}, {{slib_opacity, 60}}}});
    CCcSpotColor converter;
    ASSERT_EQ(converter.AttachLibrary(library, nullptr, false), 1);
    // The return value is the spot's index, counted from 0 in the order of adding. The factories
    // below take that index, so "Clear" is 0 and "Opaque" is 1.
    ASSERT_EQ(converter.AddSpoco("Clear", nullptr, 4, false, false, 0), 0);
    ASSERT_EQ(converter.AddSpoco("Opaque", nullptr, 4, false, false, 0), 1);

    // The factories return a raw pointer that the caller owns, or null when they refuse. Wrapping
    // it at once frees the step even when an expectation fails.
    const auto made = [](Pixel_action* action) { return std::unique_ptr<Pixel_action>(action); };
    for (const std::int32_t mode : {0, CCcSpotColor::merge_neugebauer}) {
        SCOPED_TRACE(mode);
        // One converter serves both modes, so the mode has to be set before the factories are
        // called: it decides the class of the steps made after it.
        converter.SetMergeMode(mode);
        const bool neugebauer = mode == CCcSpotColor::merge_neugebauer;
        const auto cmyk = made(converter.NewMergeCmyk(4));
        const auto remove = made(converter.NewRemoveCmyk(8));
        const auto clear = made(converter.NewMergeSpot(0, false, 4, -1, -1, nullptr, nullptr));
        const auto opaque = made(converter.NewMergeSpot(1, false, 4, -1, -1, nullptr, nullptr));
        EXPECT_EQ(dynamic_cast<Merge_neugebauer_cmyk*>(cmyk.get()) != nullptr, neugebauer);
        EXPECT_EQ(dynamic_cast<Merge_normal_cmyk*>(cmyk.get()) != nullptr, !neugebauer);
        EXPECT_EQ(dynamic_cast<Remove_neugebauer_cmyk*>(remove.get()) != nullptr, neugebauer);
        EXPECT_EQ(dynamic_cast<Remove_normal_cmyk*>(remove.get()) != nullptr, !neugebauer);
        EXPECT_EQ(dynamic_cast<Merge_neugebauer_spot*>(clear.get()) != nullptr, neugebauer);
        EXPECT_EQ(dynamic_cast<Merge_normal_spot*>(clear.get()) != nullptr, !neugebauer);
        // Expected in both modes: a record with opacity gets the transparent step even when normal
        // merging is set.
        EXPECT_NE(dynamic_cast<Merge_neugebauer_transp_spot*>(opaque.get()), nullptr);
    }
    // The records have eight ink planes: more channels are refused, as are spots that do not exist.
    EXPECT_EQ(made(converter.NewMergeCmyk(9)), nullptr);
    EXPECT_EQ(made(converter.NewRemoveCmyk(9)), nullptr);
    EXPECT_EQ(made(converter.NewMergeSpot(0, false, 9, -1, -1, nullptr, nullptr)), nullptr);
    EXPECT_EQ(made(converter.NewMergeSpot(2, false, 4, -1, -1, nullptr, nullptr)), nullptr);
    EXPECT_EQ(made(converter.NewMergeSpot(-1, false, 4, -1, -1, nullptr, nullptr)), nullptr);
    EXPECT_EQ(made(converter.NewMergeWhite(-1, false, 4)), nullptr);
    // White, varnish, silver and cold foil all use the same channel-raising class. The four steps
    // are created before the first pass of the loop, and each pass takes ownership of one.
    for (Pixel_action* special : {converter.NewMergeWhite(0, true, 4), converter.NewMergeVarnish(0, false, 4),
                                  converter.NewMergeSilver(1, false, 5), converter.NewMergeColdFoil(1, true, 6)}) {
        const auto owned = made(special);
        EXPECT_NE(dynamic_cast<Merge_white_spot*>(owned.get()), nullptr);
    }

    // A step keeps its record alive after the converter lets go of it.
    const auto step = made(converter.NewMergeSpot(0, false, 4, -1, -1, nullptr, nullptr));
    converter.Reset();
    // "Clear" is 100 % magenta at full tint, so channel 1 reaches 65535, read from a record that
    // only the step still holds.
    EXPECT_EQ(run(*step, pixel({65535}), pixel({0, 0, 0, 0}))[1], 65535);
}

// ---- The XYZ step over converters made with Little CMS.

// The model printer: inks filter linear RGB light, r = (1 - c)(1 - k) and so on, seen through the sRGB
// primaries adapted to D50; its inverse prints without black.
constexpr double to_xyz[3][3] = {{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
// Rows of to_xyz sum to 0.9643, 1.0000 and 0.8251, the D50 white, so unprinted paper maps to Lab
// 100, 0, 0. This is its inverse rounded to four decimals, so a round trip is close but not exact.
constexpr double to_rgb[3][3] = {{3.1339, -1.6169, -0.4906}, {-0.9788, 1.9161, 0.0335}, {0.0719, -0.2290, 1.4052}};

// A Little CMS grid sampler: it is called once per grid node with 16-bit CMYK and writes encoded
// Lab. Returning 0 would stop the sampling.
int printer_forward(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double k = 1.0 - in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        rgb[i] = (1.0 - in[i] / 65535.0) * k;
    }
    cmsCIEXYZ xyz{};
    // The pointers let one loop write the three named fields in the order of the matrix rows.
    double* xyz_out[3] = {&xyz.X, &xyz.Y, &xyz.Z};
    for (int i = 0; i < 3; ++i) {
        *xyz_out[i] = to_xyz[i][0] * rgb[0] + to_xyz[i][1] * rgb[1] + to_xyz[i][2] * rgb[2];
    }
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

int printer_backward(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    for (int i = 0; i < 3; ++i) {
        const double v = to_rgb[i][0] * xyz.X + to_rgb[i][1] * xyz.Y + to_rgb[i][2] * xyz.Z;
        // Ink is the light taken away, 1 - v. Many Lab grid nodes lie outside what the model can
        // print and give v below 0 or above 1, so it is clamped before scaling; otherwise the
        // 16-bit cast would wrap.
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(1.0 - v, 0.0, 1.0) * 65535.0));
    }
    out[3] = 0;
    return 1;
}

cmsPipeline* sampled(cmsUInt32Number ins, cmsUInt32Number outs, cmsUInt32Number points, cmsSAMPLER16 sampler)
{
    // ICC v4 lutAToB and lutBToA types carry curves around the grid.
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, ins, outs);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, points, ins, outs, nullptr);
    // Runs the sampler over the nodes, filling a grid that was allocated without a table.
    // Inserting the stage then passes it to the pipeline, so only the pipeline has to be freed.
    // The curve stages get null curves, which makes them identities.
    cmsStageSampleCLut16bit(grid, sampler, nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, ins, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, outs, nullptr));
    return pipeline;
}

Profile_ref printer_profile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Little CMS picks the tag types from the profile version, so it has to be set before the
    // pipelines are written; version 4 selects lutAToB and lutBToA.
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Filter model printer");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsPipeline* forward = sampled(4, 3, 9, printer_forward);
    cmsPipeline* backward = sampled(3, 4, 33, printer_backward);
    // The same table serves the perceptual and the relative colorimetric tag, so the model behaves
    // alike under both intents. cmsWriteTag stores its own duplicate, which is why the pipelines
    // can be freed before the profile is saved.
    cmsWriteTag(profile, cmsSigAToB0Tag, forward);
    cmsWriteTag(profile, cmsSigAToB1Tag, forward);
    cmsWriteTag(profile, cmsSigBToA0Tag, backward);
    cmsWriteTag(profile, cmsSigBToA1Tag, backward);
    cmsPipelineFree(forward);
    cmsPipelineFree(backward);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills a buffer of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> image(size);
    cmsSaveProfileToMem(profile, image.data(), &size);
    cmsCloseProfile(profile);
    Profile_ref ref;
    ref.set_block(Profile_block::from_memory(std::span(image.data(), image.size()), nullptr));
    return ref;
}

// Owns one transform handle and releases it on destruction. Copying is disabled because two owners
// would release the same handle twice.
struct Held_transform {
    H_icc_s* handle;
    explicit Held_transform(H_icc_s* h) : handle(h) {}
    Held_transform(const Held_transform&) = delete;
    Held_transform& operator=(const Held_transform&) = delete;
    ~Held_transform() { icc_release_transform(handle); }
};

// A yellowish spot: at full tint it keeps 60 % of the light in X and Y and 15 % in Z; the overprint model
// multiplies its filter into the background's light (m = 1 / white, b = 0). Ink planes: yellow = t.
Spot_lut_ptr xyz_lut(const Float3& white)
{
    Spot_lut_ptr lut(new Spot_lut());
    lut->xyz_present = 1;
    // The name is part of the key under which the cache stores an overprint, so the record needs
    // one for the tests to find its entry.
    const String_desc name = text_test::view_w(u"Spot Yellow");
    static_cast<void>(dsc_assign_w(&lut->name, &name));
    for (std::size_t t = 0; t < spot_lut_entries; ++t) {
        const float share = static_cast<float>(t) / 65535.0F;
        // Slots 0 to 2 hold the spot's XYZ on white; slots 3, 5 and 7 hold m for X, Y and Z. At
        // tint 40000 the share is 0.61, so X is 0.756 of white, and with m = 1 / white the
        // background's X is scaled by 0.756. Z falls further, to 0.481, which makes the colour
        // yellow.
        float* row = &lut->xyz[t * spot_lut_xyz_stride];
        row[0] = white.x * (1.0F - 0.4F * share);
        row[1] = white.y * (1.0F - 0.4F * share);
        row[2] = white.z * (1.0F - 0.85F * share);
        row[3] = 1.0F / white.x;
        row[5] = 1.0F / white.y;
        row[7] = 1.0F / white.z;
        lut->planes[spot_lut_yellow][t] = static_cast<std::uint16_t>(t);
    }
    return lut;
}

class Merge_xyz_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cond_ok(cmm_init_default()));
        printer_ = printer_profile();
        // A source profile without a destination gives the transform from device values to Lab;
        // the pair swapped gives the way back.
        to_lab_ = std::make_unique<Held_transform>(
            icc_get_transform(&printer_, nullptr, 1, nullptr, -1, 0, 2, nullptr, nullptr));
        from_lab_ = std::make_unique<Held_transform>(
            icc_get_transform(nullptr, &printer_, 1, nullptr, -1, 0, 2, nullptr, nullptr));
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with members that were never set.
        ASSERT_NE(to_lab_->handle, nullptr);
        ASSERT_NE(from_lab_->handle, nullptr);
        cie_lab_to_xyz_d50(Float3{100.0F, 0.0F, 0.0F}, &white_);
    }
    void TearDown() override
    {
        // The handles are released before the transform cache is cleared, so that nothing here
        // still holds a transform at that point.
        to_lab_.reset();
        from_lab_.reset();
        icc_clear_transform_cache();
    }

    Profile_ref printer_;
    std::unique_ptr<Held_transform> to_lab_;
    std::unique_ptr<Held_transform> from_lab_;
    Float3 white_;
};

TEST_F(Merge_xyz_test, OverprintIsComputedOnceAndKeptInTheCache)
{
    const Spot_lut_ptr lut = xyz_lut(white_);
    Merge_XYZ_spot step(setup_of(lut), nullptr, to_lab_->handle, from_lab_->handle);

    EXPECT_EQ(run(step, pixel({0}), pixel({0, 0, 0, 0}))[2], 0) << "tint 0 of a blank record";
    const Pixel copied = run(step, pixel({40000}), pixel({0, 0, 0, 0}));
    EXPECT_EQ(copied[2], 40000) << "an empty background takes the record's planes";

    // Cyan background, the spot at 61 %: the result must print the model's overprint colour.
    const Pixel under = pixel({26214, 0, 0, 0});
    // 26214 is 40 % of 65535, and tint 40000 is 61 %. Both sides carry ink and both converters are
    // present, so this run goes through the XYZ model.
    const Pixel merged = run(step, pixel({40000}), under);
    EXPECT_NE(merged, under);

    Overprint_entry query;
    // The cache keeps percentages in the order Y, M, C, K, so the cyan goes in slot 2 as 26214 /
    // 655.35 = 40. The tint stays a raw 16-bit value. A successful lookup fills in the overprint
    // fields that are compared below.
    query.background_cmyk = {0.0F, 0.0F, 26214 / 655.35F, 0.0F};
    dsc_assign_w(&query.spot_name, &lut->name);
    query.tint = 40000;
    ASSERT_TRUE(Overprint_cache::instance().lookup(query));
    // Pixel channel C, M, Y, K from the stored Y, M, C, K.
    const std::array<std::size_t, 4> stored = {2, 1, 0, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        // Allows one 16-bit unit, for rounding the stored percentage to an integer channel.
        EXPECT_NEAR(merged[i], query.overprint_cmyk[stored[i]] * 655.35F, 1.0F) << i;
    }
    // The device values print the overprint's Lab.
    std::array<float, 3> printed{};
    const Ymck_record result{merged[2] / 655.35F, merged[1] / 655.35F, merged[0] / 655.35F, merged[3] / 655.35F};
    ASSERT_TRUE(to_lab_->handle->cmyk_to_lab(result, printed));
    // The tolerance is wider here because the colour went from Lab to ink and back through two
    // coarse, interpolated grids.
    EXPECT_NEAR(printed[0], query.overprint_lab[0], 1.5F);
    EXPECT_NEAR(printed[1], query.overprint_lab[1], 1.5F);
    EXPECT_NEAR(printed[2], query.overprint_lab[2], 1.5F);
    // Darker and yellower than the cyan alone.
    std::array<float, 3> cyan_lab{};
    ASSERT_TRUE(to_lab_->handle->cmyk_to_lab(Ymck_record{0, 0, 40, 0}, cyan_lab));
    EXPECT_LT(query.overprint_lab[0], cyan_lab[0]);
    EXPECT_GT(query.overprint_lab[2], cyan_lab[2]);

    // Asked again, the cache answers with the same device values.
    EXPECT_EQ(run(step, pixel({40000}), under), merged);

    const Temp_folder folder("lumora_overprint_dump");
    const std::string path = (folder / "dump.txt").string();
    const std::u16string wide = text_test::wide_path(path);
    // The descriptor only views the text, so `wide` has to stay alive until the dump has been
    // written.
    const String_desc file = text_test::view_w(wide);
    EXPECT_TRUE(cond_ok(spot_dump_overprint_cache(&file)));
    EXPECT_NE(folder.read("dump.txt").find("Spot Yellow"), std::string::npos);
}

TEST_F(Merge_xyz_test, WithoutBothConvertersABackgroundStays)
{
    const Spot_lut_ptr lut = xyz_lut(white_);
    // 13107 is 20 %. Background and tint differ from those of the other XYZ test because the cache
    // is shared by the whole process, and an entry left there must not answer the lookup at the
    // end.
    const Pixel under = pixel({13107, 0, 0, 0});
    const std::array<std::pair<H_icc_s*, H_icc_s*>, 3> alone = {
        {{nullptr, nullptr}, {nullptr, from_lab_->handle}, {to_lab_->handle, nullptr}}};
    // Neither converter, only the one from Lab, and only the one to Lab. In all three cases the
    // inked background comes back whole, without even the record's own yellow of 30000.
    for (const auto& [to_lab, from_lab] : alone) {
        Merge_XYZ_spot step(setup_of(lut), nullptr, to_lab, from_lab);
        EXPECT_EQ(run(step, pixel({30000}), under), under);
    }
    Overprint_entry query;
    query.background_cmyk = {0.0F, 0.0F, 13107 / 655.35F, 0.0F};
    dsc_assign_w(&query.spot_name, &lut->name);
    query.tint = 30000;
    EXPECT_FALSE(Overprint_cache::instance().lookup(query)) << "only computed results are cached";
}

}  // namespace
