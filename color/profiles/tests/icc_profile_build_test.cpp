/*
 * Builds ICC device links and one input profile through the library's builders, then checks the
 * result from two sides: the A2B0 table is taken apart byte by byte, and Little CMS runs pixels
 * through the same profile. The helpers before the first test supply the inputs (grids, actions,
 * converters, data files, sample profiles) and the two ways of reading a result back. Much of the
 * checking turns on channel order: grids and curves are held in table order Y, M, C, K, while a
 * profile's tables run C, M, Y, K, so expected values swap indices 0 and 2. Nodes in a CLUT are
 * numbered with the last input channel varying fastest. Expectations that demand exact or
 * near-exact values use inputs that fall on grid nodes, where interpolation adds nothing.
 */
#include "color/profiles/icc_profile_build.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "color/calib/all_linear_interpolation.h"
#include "color/profiles/icc_cmyk_link.h"
#include "color/profiles/icc_link_tables.h"
#include "color/profiles/icc_lut_decode.h"
#include "color/profiles/icc_writer.h"
#include "color/profiles/tests/writer_fixtures.h"
#include "color/icc/icc_lut_check.h"
#include "color/icc/icc_read.h"
#include "color/icc/profile_load.h"
#include "color/icc/transform_handle.h"
#include "tests/fixtures/dat_builder/dat_builder.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desc_literals.h"

using namespace writer_test;

namespace {

// Compared as a whole vector with what tag_order() returns, so an added, missing or reordered tag
// makes the tests fail.
const std::vector<std::string> link_tags = {"desc", "cprt", "wtpt", "pseq", "psid", "A2B0"};

// The parts of a written table tag.
struct Lut_view {
    // Sizes start at 0 so that a failed lookup gives a recognisable empty table. The table counts
    // are per channel: four channels of 256 entries give 1024 values.
    int in = 0, out = 0, precision = 0, points = 0, in_entries = 0, out_entries = 0;
    // These spans own nothing. A view is usable only while the profile block it was taken from is
    // alive, which is why the tests take a new view after rebuilding a block.
    std::span<const std::uint8_t> in_tables, clut, out_tables;
};

// Fetches the A2B0 table of a block for direct inspection. The matrix and the M curves are asked
// for because lut_layout() takes them, and are then dropped.
Lut_view lut_of(const Profile_block& block)
{
    Lut_view v;
    std::span<const std::uint8_t> matrix, m_curves;
    // EXPECT and not ASSERT, because an ASSERT macro cannot be used in a function that returns a
    // value. On failure the test goes on with the view as it stands and is marked failed.
    EXPECT_TRUE(lut_layout(block, icc_sig_a2b0, &v.in, &v.out, &v.precision, &v.points, &v.in_entries, &v.out_entries,
                           &v.in_tables, &matrix, &m_curves, &v.clut, &v.out_tables));
    return v;
}

// Word (or byte) k of CLUT node i.
std::uint32_t clut_value(const Lut_view& v, std::uint64_t node, int k)
{
    // A node holds one value for each output channel, stored together. In a 3-point, four-channel
    // table, node 40 is 27 + 9 + 3 + 1, the point (1, 1, 1, 1), and its channel 2 is value 40 * 4
    // + 2 = 162. The product is formed in 64 bits because large grids run to many millions of
    // values.
    const std::uint64_t index = node * static_cast<std::uint64_t>(v.out) + static_cast<std::uint64_t>(k);
    // The index counts values, so 16-bit tables need it doubled to reach the byte: value 162
    // starts at byte 324.
    return v.precision == 2 ? be16(v.clut, 2 * index) : v.clut[static_cast<std::size_t>(index)];
}

// Reads a profile back through the loader by name, so tests that use it cover the file on disk and
// not just the bytes a builder held in memory.
Profile_block_ptr load(const Temp_folder& folder, const std::string& name)
{
    const String_desc path = text_test::path_w(folder / name);
    return prof_load_by_name(&path);
}

// A smooth, non-linear CMYK correction in table order (Y, M, C, K), as links look.
void fill_grid(Grid_4d& grid, std::int32_t n)
{
    // An ASSERT here leaves fill_grid() only; the calling test carries on after it.
    ASSERT_EQ(grid.set_size(n), 1);
    // n must be at least 2: with a single point this is 0 and the divisions below give 0 / 0.
    const float last = static_cast<float>(n - 1);
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            for (int c = 0; c < n; ++c) {
                for (int d = 0; d < n; ++d) {
                    const float y = static_cast<float>(a) / last, m = static_cast<float>(b) / last,
                                cy = static_cast<float>(c) / last, k = static_cast<float>(d) / last;
                    float* node = grid.node_ptr(a, b, c, d);
                    // The product with cy and the m term in node[2] tie channels together, so a
                    // mix-up of axes changes the values. The results stay within 0 to 1, so
                    // nothing clips in 16 bits: with y and cy both 1 this one is 0.8 + 0.1 = 0.9.
                    node[0] = 0.8F * y + 0.1F * cy * y;
                    node[1] = std::pow(m, 1.2F);
                    node[2] = 0.9F * cy + 0.05F * m;
                    node[3] = 0.7F * k + 0.3F * k * k;
                }
            }
        }
    }
}

struct Transform_closer {
    // Little CMS transform handles are plain void pointers, hence the unique_ptr to void.
    // unique_ptr does not call its deleter on null, so a transform that could not be created needs
    // no special care.
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};
using Lcms_transform = std::unique_ptr<void, Transform_closer>;

// A transform through the link alone, unoptimised so that nodes come out as stored.
Lcms_transform link_transform(const Profile_block& block, cmsUInt32Number in_format, cmsUInt32Number out_format)
{
    // The profile is closed when this function returns. The transform keeps working, since Little
    // CMS builds its own pipeline when the transform is created.
    const Lcms_profile link = open_lcms(block);
    // The empty result reaches the caller's ASSERT_TRUE, which ends the test before a null handle
    // is used.
    if (!link) {
        return {};
    }
    // A device link describes both ends of the conversion, so there is no second profile to pass.
    return Lcms_transform(cmsCreateTransform(link.get(), in_format, nullptr, out_format, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
}

// Every 16-bit channel in place: v -> 65535 - v over the first `channels`.
class Invert_action : public Pixel_action {
public:
    // The count must match the number of channels in the pixels handed over; with fewer, the
    // remaining output channels would be left unwritten.
    explicit Invert_action(int channels) : channels_(channels) {}
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        // An output depends on the input of the same index alone, so in and out may be the same
        // buffer. Applying the action twice restores the input (4369 -> 61166 -> 4369), which the
        // test with both actions relies on.
        for (int k = 0; k < channels_; ++k) {
            out[k] = static_cast<std::uint16_t>(65535 - in[k]);
        }
    }

private:
    int channels_;
};

// Converts R, G, B by a fixed rule: C = 65535 - R, M = 65535 - G, Y = 65535 - B, K = min of those / 2.
class Fixed_converter : public Color_converter {
public:
    void convert16(const std::uint16_t* rgb, std::uint16_t* cmyk) override
    {
        // C, M and Y have to be written first, because K is worked out from the finished outputs.
        for (int k = 0; k < 3; ++k) {
            cmyk[k] = static_cast<std::uint16_t>(65535 - rgb[k]);
        }
        // Integer division rounds down: RGB 0, 0, 0 gives C = M = Y = 65535 and K = 32767, while
        // full RGB gives 0 on all four channels. The minimum makes K bend between grid nodes, so a
        // link can be compared with this rule only at its nodes.
        cmyk[3] = static_cast<std::uint16_t>(std::min({cmyk[0], cmyk[1], cmyk[2]}) / 2);
    }
};

// A version-5 conversion data file whose CMY-64 table and K table hold `cmy` and `k`, with an RGB
// table of zeros and the provenance text given.
std::string cmy64_dat(const std::string& info, std::uint8_t cmy, std::uint8_t k)
{
    dat_fixture::Dat_spec spec;
    spec.version = 5;
    // The test that loads this file asserts has_cmyk_table(), so a change to these bits has to
    // keep that true.
    spec.usage = 0x01 | 0x08;
    spec.rgb_table.assign(0x100000, 0);
    spec.info_text = info;
    // Constant tables keep the fixture simple; the expected pixel values are not written down but
    // computed from the loaded tables with grid_lookup_cmy64_k().
    spec.cmyk_table.assign(0x100000, cmy);
    spec.k_or_4d_table.assign(256, k);
    return dat_fixture::build(spec);
}

// A version 2 CMYK output profile of two-point tables, as Little CMS writes it, named by its device
// model and manufacturer descriptions (ICC.1 'dmdd' and 'dmnd').
std::vector<std::uint8_t> named_cmyk_profile(const char* model, const char* manufacturer)
{
    // A placeholder has no tags at all, so the header fields and the tags written below are the
    // whole content of the profile.
    const Lcms_profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    // Two points on four inputs make 16 nodes of three Lab words.
    std::array<cmsUInt16Number, 16 * 3> to_lab{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Bit 8 of the node number is the first input, the slowest to vary: with C at its upper
        // point L drops from 60000 to 20000. The value 32768 in a and b is neutral in the 16-bit
        // Lab encoding of version 2 tables.
        to_lab[3 * i] = (i & 8) != 0 ? 20000 : 60000;
        to_lab[3 * i + 1] = 32768;
        to_lab[3 * i + 2] = 32768;
    }
    // The way back has 2 x 2 x 2 = 8 nodes of four inks. M and Y are never assigned and keep the 0
    // of the initialiser.
    std::array<cmsUInt16Number, 8 * 4> to_cmyk{};
    for (std::size_t i = 0; i < 8; ++i) {
        // Bit 4 is the L input here: the light half gets no ink, the dark half 60000 of C and
        // 30000 of K.
        to_cmyk[4 * i] = (i & 4) != 0 ? 0 : 60000;
        to_cmyk[4 * i + 3] = (i & 4) != 0 ? 0 : 30000;
    }
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    // The pipeline takes over the stage, and the stage copies the table, so only the pipeline is
    // freed below.
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, to_lab.data()));
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, a2b);
    // cmsWriteTag() stores a duplicate of the pipeline, which is why ours must be freed here and
    // why freeing it leaves the profile intact.
    cmsPipelineFree(a2b);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 4, to_cmyk.data()));
    cmsWriteTag(profile.get(), cmsSigBToA0Tag, b2a);
    cmsPipelineFree(b2a);
    // The model text is written twice, as the device model description and as the profile
    // description, so a reader finds the same name under either tag.
    for (const auto& [signature, text] :
         {std::pair{cmsSigDeviceModelDescTag, model}, std::pair{cmsSigDeviceMfgDescTag, manufacturer},
          std::pair{cmsSigProfileDescriptionTag, model}}) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(profile.get(), signature, mlu);
        cmsMLUfree(mlu);
    }
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call fills a buffer
    // of that size.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> image(size);
    cmsSaveProfileToMem(profile.get(), image.data(), &size);
    return image;
}

// The device link Little CMS makes of the two profiles, keeping their sequence, in the version given.
std::vector<std::uint8_t> lcms_device_link(const std::vector<std::uint8_t>& first,
                                           const std::vector<std::uint8_t>& second, double version)
{
    const Lcms_profile a(cmsOpenProfileFromMem(first.data(), static_cast<cmsUInt32Number>(first.size())));
    const Lcms_profile b(cmsOpenProfileFromMem(second.data(), static_cast<cmsUInt32Number>(second.size())));
    // Little CMS wants an array of raw handles. The array borrows them; a and b still close the
    // profiles.
    std::array<cmsHPROFILE, 2> profiles = {a.get(), b.get()};
    // Without cmsFLAGS_KEEP_SEQUENCE the transform would not remember the two profiles, and the
    // link would have no profile sequence for the name test to read.
    const Lcms_transform transform(cmsCreateMultiprofileTransform(profiles.data(), 2, TYPE_CMYK_16, TYPE_CMYK_16,
                                                                  INTENT_PERCEPTUAL, cmsFLAGS_KEEP_SEQUENCE));
    // An empty image stands for failure here and below, as there is no error code to hand on.
    if (!transform) {
        return {};
    }
    const Lcms_profile link(cmsTransform2DeviceLink(transform.get(), version, 0));
    cmsUInt32Number size = 0;
    if (!link || !cmsSaveProfileToMem(link.get(), nullptr, &size)) {
        return {};
    }
    std::vector<std::uint8_t> image(size);
    cmsSaveProfileToMem(link.get(), image.data(), &size);
    return image;
}

}  // namespace

TEST(Icc_profile_build, Lut8CmykLinkWithoutGridIsTheIdentity)
{
    const Temp_folder folder("lumora_build_lut8");
    const String_desc path = text_test::path_w(folder / "identity.icc");
    Icc_link_names names;
    names.path = &path;
    names.intent = 3;
    // The three null arguments leave out everything that could alter colour, so the link has to be
    // the identity. Success is 1 for the builders in these tests.
    ASSERT_EQ(icc_build_cmyk_link(names, nullptr, nullptr, nullptr), 1U);
    const Profile_block_ptr block = load(folder, "identity.icc");
    ASSERT_TRUE(block);
    EXPECT_EQ(tag_order(*block), link_tags);
    EXPECT_EQ(block->rendering_intent(), 3U);

    const Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.precision, 1);
    EXPECT_EQ(lut.points, 16);
    ASSERT_EQ(lut.in_tables.size(), 4U * 256);
    // The four tables lie one after the other, so the entry number within a table is i % 256. One
    // loop serves both sets because input and output tables are the same size.
    for (std::size_t i = 0; i < lut.in_tables.size(); ++i) {
        EXPECT_EQ(lut.in_tables[i], i % 256);
        EXPECT_EQ(lut.out_tables[i], i % 256);
    }
    // 4097 is 16 * 16 * 16 + 1, so the loop visits the 16 nodes (n, 0, 0, n) and not all 65536.
    for (std::uint64_t node = 0; node < 16 * 16 * 16 * 16; node += 4097) {
        for (int k = 0; k < 4; ++k) {
            // With 16 points a coordinate is one hex digit of the node number. Node 8194 is
            // 0x2002: channels 0 and 3 are at 2 and expect 17 * 2 = 34, channels 1 and 2 expect 0.
            // The factor 17 takes coordinate 15 to 255.
            const auto coordinate = static_cast<std::uint32_t>((node >> (4 * (3 - k))) & 15);
            EXPECT_EQ(clut_value(lut, node, k), 17 * coordinate) << node;
        }
    }
    const Lcms_transform transform = link_transform(*block, TYPE_CMYK_8, TYPE_CMYK_8);
    ASSERT_TRUE(transform);
    // All four are multiples of 17 and so lie on nodes (0, 3, 10 and 15), which allows an exact
    // comparison.
    const std::uint8_t in[4] = {0, 51, 170, 255};
    std::uint8_t out[4] = {};
    cmsDoTransform(transform.get(), in, out, 1);
    EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(in, in + 4));
}

TEST(Icc_profile_build, Lut16CmykLinkCarriesItsGridAndReadsBack)
{
    Grid_4d grid;
    // Six points: the nodes sit on whole 16-bit codes (steps of 13107).
    fill_grid(grid, 6);
    const Temp_folder folder("lumora_build_lut16");
    const String_desc path = wide("D:\\links\\press.icc");
    Icc_link_names names;
    names.path = &path;
    names.intent = 1;
    Profile_block_ptr block;
    ASSERT_EQ(icc_build_cmyk_link16(&block, names, nullptr, 256, &grid, 6, nullptr, 256), 1U);
    EXPECT_EQ(tag_order(*block), link_tags);
    const Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.precision, 2);
    EXPECT_EQ(lut.points, 6);

    // Little CMS at the nodes gives the grid (profile order, within one code value).
    const Lcms_transform transform = link_transform(*block, TYPE_CMYK_16, TYPE_CMYK_16);
    ASSERT_TRUE(transform);
    for (int a = 0; a < 6; ++a) {
        // b and c are derived from a and d, which gives 18 varied nodes in place of the full 1296.
        for (int d = 0; d < 6; d += 2) {
            const int b = (a + 3) % 6, c = (a + d) % 6;
            const std::uint16_t in[4] = {static_cast<std::uint16_t>(a * 13107), static_cast<std::uint16_t>(b * 13107),
                                         static_cast<std::uint16_t>(c * 13107), static_cast<std::uint16_t>(d * 13107)};
            std::uint16_t out[4] = {};
            cmsDoTransform(transform.get(), in, out, 1);
            // The grid is addressed in table order and the pixel in profile order, so a (C) and c
            // (Y) change places. For a = 1, d = 2 the pixel is C 13107, M 52428, Y 39321, K 26214
            // and the node is (3, 4, 1, 2). The outputs are swapped back the same way in the next
            // line.
            const float* node = grid.node_ptr(c, b, a, d);
            const float expected[4] = {node[2], node[1], node[0], node[3]};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(out[k], expected[k] * 65535.0F, 1.0F) << a << b << c << d << " channel " << k;
            }
        }
    }

    // The link reader gives the same grid back.
    Grid_4d back;
    // Only the grid is requested; the null arguments are outputs this test does not need.
    ASSERT_EQ(icc_read_cmyk_link(block, nullptr, false, &back, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(back.n(), 6);
    // The grid went through 16-bit words, so the values return rounded; one and a half code values
    // are allowed for that.
    for (std::size_t i = 0; i < 6 * 6 * 6 * 6 * 4; ++i) {
        EXPECT_NEAR(back.nodes()[i], grid.nodes()[i], 1.5F / 65535) << i;
    }
}

TEST(Icc_profile_build, IdentityGridAndCurvesMakeTheirTables)
{
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(5), 1);
    // An identity grid looks the same in table and in profile order, so the loop below can compare
    // channel k with coordinate k directly.
    grid.set_identity();
    Profile_block_ptr block;
    ASSERT_EQ(icc_build_cmyk_link16(&block, {}, nullptr, 4, &grid, 5, nullptr, 2), 1U);
    Lut_view lut = lut_of(*block);
    for (std::uint64_t node = 0; node < 625; ++node) {
        for (int k = 0; k < 4; ++k) {
            // Takes digit k of the node number in base 5. Node 338 is (2, 3, 2, 3): for k = 1, 338
            // / 25 = 13 and 13 % 5 = 3, so 3 * 65535 / 4 = 49151.25 is expected, give or take 1.
            const std::uint64_t coordinate = node / static_cast<std::uint64_t>(std::pow(5, 3 - k)) % 5;
            EXPECT_NEAR(clut_value(lut, node, k), static_cast<double>(coordinate) * 65535.0 / 4, 1.0) << node;
        }
    }
    // With no curves the tables are straight lines: 65535 / 3 = 21845. The output tables have two
    // entries, so entry 1 there is already the end, 65535.
    EXPECT_EQ(be16(lut.in_tables, 2 * 1), 21845);  // entry 1 of 4
    EXPECT_EQ(be16(lut.out_tables, 2 * 1), 65535);

    // Curves in table order: profile table 0 comes from curve 2 (C), table 2 from curve 0 (Y).
    std::vector<std::uint8_t> curves(4 * 256);
    // The four curves differ so that a table filled from the wrong curve shows up.
    for (std::size_t i = 0; i < 256; ++i) {
        curves[i] = 0;                                         // Y
        curves[256 + i] = static_cast<std::uint8_t>(i);        // M
        curves[512 + i] = static_cast<std::uint8_t>(255 - i);  // C
        curves[768 + i] = static_cast<std::uint8_t>(i / 2);    // K
    }
    std::vector<std::uint16_t> tables(4 * 256);
    icc_fill_tables16_from_curves(256, tables.data(), curves.data());
    // Table 0 comes from the falling C curve: 255 at entry 0, which becomes 255 * 257 = 65535, and
    // 0 at entry 255.
    EXPECT_EQ(tables[0], 65535);
    EXPECT_EQ(tables[255], 0);
    // The sampling factor sits just below 1/257, so an entry on a curve entry may come out one lower.
    EXPECT_NEAR(tables[256 + 100], 100 * 257, 1);
    EXPECT_EQ(tables[512 + 200], 0);
    // K keeps its place in both orders. Its last curve entry is 255 / 2 = 127 in integers, hence
    // 127 * 257.
    EXPECT_EQ(tables[768 + 255], 127 * 257);
    // Between entries the curve is read linearly: 11 entries step 25.5 curve entries each.
    std::vector<std::uint16_t> coarse(4 * 11);
    icc_fill_tables16_from_curves(11, coarse.data(), curves.data());
    // Table 1 is the straight M curve, read at position 25.5. 25.5 * 257 is 6553.5 and the cast
    // drops the half, so 6553 is expected.
    EXPECT_EQ(coarse[11 + 1], static_cast<std::uint16_t>(25.5 * 257));
}

TEST(Cmyk_corner_model, ParsesCornerGroups)
{
    Cmyk_corner_model model;
    ASSERT_EQ(model.set_channels(6), 1U);
    // The default: outputs 1-4 repeat the inputs, further outputs are 0.
    for (int corner = 0; corner < 16; ++corner) {
        // A corner number has one bit per ink: 8 for C, 4 for M, 2 for Y, 1 for K. Output 0
        // therefore follows bit 8 and output 3 follows bit 1.
        EXPECT_EQ(model.get(corner, 0), (corner & 8) != 0 ? 1.0F : 0.0F);
        EXPECT_EQ(model.get(corner, 3), (corner & 1) != 0 ? 1.0F : 0.0F);
        EXPECT_EQ(model.get(corner, 5), 0.0F);
    }

    struct Case {
        const char* text;
        int corner;
        std::array<float, 6> values;
    };
    // Numbers are percentages, and the letters before them add up to the corner: "CM" is 8 + 4 =
    // 12, no letters is 0, "cc" is 16 and lies outside the table. Outputs that a group does not
    // mention keep their default: after "k 25" corner 1 has 0.25 in output 0 and still 1 in output
    // 3.
    const Case cases[] = {
        {"c 100 0 0 0 0 0 m 0 100 0 0 0 0", 8, {1, 0, 0, 0, 0, 0}},
        {"c 100 0 0 0 0 0 m 0 100 0 0 0 0", 4, {0, 1, 0, 0, 0, 0}},
        {"CM 10 20 30", 12, {0.1F, 0.2F, 0.3F, 0, 0, 0}},                     // three values; the rest stay 0
        {"50 60", 0, {0.5F, 0.6F, 0, 0, 0, 0}},                               // no letters at the start: paper
        {"yk 1 2 3 4 5 6 7", 3, {0.01F, 0.02F, 0.03F, 0.04F, 0.05F, 0.06F}},  // a seventh number is skipped
        {"k 25 x 99 y 40", 1, {0.25F, 0, 0, 1, 0, 0}},                        // the group ends at "x"
        {"k 25 x 99 y 40", 2, {0.4F, 0, 1, 0, 0, 0}},
        {"cc 77", 8, {1, 0, 0, 0, 0, 0}},  // corner 16 is ignored
    };
    for (const Case& c : cases) {
        // A fresh model for each case, since parse() changes only the corners named and would
        // otherwise leave values from the case before.
        Cmyk_corner_model m;
        ASSERT_EQ(m.set_channels(6), 1U);
        String_desc text;
        dsc_view_cstr_n(&text, c.text);
        m.parse(&text);
        for (int j = 0; j < 6; ++j) {
            const float expected = c.values[static_cast<std::size_t>(j)];
            EXPECT_NEAR(m.get(c.corner, j), expected, 1e-6F) << c.text << " corner " << c.corner << " channel " << j;
        }
    }

    // Out of range reads give 0 and writes are ignored.
    model.set(16, 0, 5.0F);
    model.set(0, 6, 5.0F);
    EXPECT_EQ(model.get(16, 0), 0.0F);
    EXPECT_EQ(model.get(0, 6), 0.0F);
    // A refused channel count leaves the model as it was, with its six outputs.
    EXPECT_EQ(model.set_channels(0), zazo_paramerr);
    EXPECT_EQ(model.channels(), 6);
}

TEST(Cmyk_corner_model, EvaluatesMultilinearlyBetweenCorners)
{
    Cmyk_corner_model model;
    ASSERT_EQ(model.set_channels(5), 1U);
    model.set(8, 4, 0.5F);   // C alone also makes half of output 5
    model.set(15, 4, 1.0F);  // all four inks make all of it
    const float inputs[4] = {0.5F, 0.25F, 1.0F, 0.0F};
    float out[5] = {};
    // Corners at their default reproduce the inputs, so outputs 1 to 4 must equal them; output 5
    // is the one that shows the weighting. Inputs here are in the order C, M, Y, K.
    model.eval_float(inputs, out);
    EXPECT_NEAR(out[0], 0.5F, 1e-6F);
    EXPECT_NEAR(out[1], 0.25F, 1e-6F);
    EXPECT_NEAR(out[2], 1.0F, 1e-6F);
    EXPECT_NEAR(out[3], 0.0F, 1e-6F);
    // Corner 8 (C only) weighs 0.5 x 0.75 x 0 x 1 = 0; corner 10 (C and Y) 0.5 x 0.75 x 1 x 1, which
    // holds 0 for output 5.
    EXPECT_NEAR(out[4], 0.0F, 1e-6F);

    const float record[4] = {0.0F, 0.0F, 1.0F, 0.0F};  // Y, M, C, K: C only
    std::uint16_t words[5] = {};
    std::uint16_t* cursor = words;
    // Unlike eval_float(), this takes its record in table order, and it moves the cursor on by one
    // word per output so that calls can fill a CLUT in sequence.
    model.eval_words(record, cursor);
    EXPECT_EQ(cursor, words + 5);
    EXPECT_EQ(words[0], 65535);
    // Corner 8 holds 0.5 for this output: 0.5 * 65535 = 32767.5, rounded up to 32768.
    EXPECT_EQ(words[4], 32768);
    const std::uint8_t bytes[4] = {255, 255, 255, 255};
    std::uint8_t byte_out[5] = {};
    model.eval_bytes(bytes, byte_out);
    EXPECT_EQ(byte_out[4], 255);

    // Values a text may carry that are not numbers still give defined words.
    String_desc text;
    dsc_view_cstr_n(&text, "cmyk nan inf -inf 1e30 -5");
    model.parse(&text);
    // Full ink on every channel puts the whole weight on corner 15, the one "cmyk" has just set.
    const float full[4] = {1, 1, 1, 1};
    std::uint16_t odd[5] = {};
    // The earlier call moved the cursor to the end of words, so it has to be pointed at the new
    // buffer.
    cursor = odd;
    model.eval_words(full, cursor);
    // Not-a-number, minus infinity and negative values come out as 0; infinity and 1e30 are held
    // at 65535.
    EXPECT_EQ(odd[0], 0);
    EXPECT_EQ(odd[1], 65535);
    EXPECT_EQ(odd[2], 0);
    EXPECT_EQ(odd[3], 65535);
    EXPECT_EQ(odd[4], 0);
}

TEST(Icc_profile_build, CmykToSixColoursWithTheDefaultModel)
{
    Cmyk_corner_model model;
    ASSERT_EQ(model.set_channels(6), 1U);
    Profile_block_ptr block;
    // The two zeros ask for the default table sizes, which the entry counts below confirm. The 5
    // is the grid size, giving 5^4 = 625 nodes.
    ASSERT_EQ(icc_build_cmyk_ncolor_link(&block, {}, 6, nullptr, 0, nullptr, 5, nullptr, 0, &model), 1U);
    EXPECT_EQ(block->pcs(), icc_signature("6CLR"));
    const Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.in, 4);
    EXPECT_EQ(lut.out, 6);
    EXPECT_EQ(lut.in_entries, 256);
    EXPECT_EQ(lut.out_entries, icc_default_output_entries);
    for (std::uint64_t node = 0; node < 625; ++node) {
        for (int k = 0; k < 4; ++k) {
            const std::uint64_t coordinate = node / static_cast<std::uint64_t>(std::pow(5, 3 - k)) % 5;
            EXPECT_NEAR(clut_value(lut, node, k), static_cast<double>(coordinate) * 65535.0 / 4, 1.0) << node;
        }
        // The default model puts 0 in outputs beyond the fourth, so the two extra colours stay
        // empty at each node.
        EXPECT_EQ(clut_value(lut, node, 4), 0U);
        EXPECT_EQ(clut_value(lut, node, 5), 0U);
    }
    // The fifth and sixth output tables are the identity.
    EXPECT_EQ(be16(lut.out_tables, 2 * (5 * icc_default_output_entries + icc_default_output_entries - 1)), 65535);

    Cmyk_corner_model five;
    ASSERT_EQ(five.set_channels(5), 1U);
    // The number of outputs in the model must equal the number of colours requested; five against
    // six is refused.
    EXPECT_EQ(icc_build_cmyk_ncolor_link(&block, {}, 6, nullptr, 0, nullptr, 5, nullptr, 0, &five), zazo_paramerr);
}

TEST(Icc_profile_build, NcolorLinksCapTheirGrids)
{
    const Temp_folder folder("lumora_build_ncolor");
    struct Case {
        const char* name;
        int channels;
        int asked;
        bool identity;
        Cond_value status;
        int written;
    };
    // The size asked for is an upper wish: six channels are held to 9 points and five to 11, while
    // smaller requests pass unchanged. At 16 points six channels would need 16^6 nodes of 12
    // bytes, about 201 MB; at 9 points it is 531441 nodes and some 6.4 MB. Four channels are
    // refused by this writer.
    const Case cases[] = {
        {"six.icc", 6, 16, false, 1, 9},
        {"five.icc", 5, 16, false, 1, 11},
        {"seven.icc", 7, 3, false, 1, 3},
        {"six_identity.icc", 6, 16, true, 1, 9},
        {"seven_identity.icc", 7, 3, true, 1, 3},
        {"eight_identity.icc", 8, 2, true, 1, 2},
        {"four.icc", 4, 3, false, zazo_paramerr, 0},
    };
    for (const Case& c : cases) {
        const String_desc path = text_test::path_w(folder / c.name);
        Icc_link_names names;
        names.path = &path;
        const Cond_value status =
            c.identity ? icc_write_identity_link(names, c.channels, 0, c.asked, 0)
                       : icc_write_ncolor_link(names, c.channels, nullptr, 0, nullptr, c.asked, nullptr, 0);
        ASSERT_EQ(status, c.status) << c.name;
        // A refused request has nothing to load back.
        if (c.status != 1) {
            continue;
        }
        const Profile_block_ptr block = load(folder, c.name);
        ASSERT_TRUE(block) << c.name;
        EXPECT_EQ(block->color_space(), icc_ncolor_signature(c.channels));
        const Lut_view lut = lut_of(*block);
        EXPECT_EQ(lut.points, c.written) << c.name;
        EXPECT_EQ(lut.out_entries, icc_default_output_entries);
        // Identity: the last node holds 65535 everywhere, node 1 the step on the last channel.
        const std::uint64_t last = static_cast<std::uint64_t>(std::pow(c.written, c.channels)) - 1;
        EXPECT_EQ(clut_value(lut, last, c.channels - 1), 65535U);
        // Node 1 differs from node 0 by a single step of the last channel, for 9 points 65535 / 8
        // = 8191.875; the first channel is still 0 there.
        EXPECT_NEAR(clut_value(lut, 1, c.channels - 1), 65535.0 / (c.written - 1), 1.0);
        EXPECT_EQ(clut_value(lut, 1, 0), 0U);
    }

    // A six-dimensional grid cannot hold seven channels.
    Grid_6d grid(2);
    const String_desc path = text_test::path_w(folder / "refused.icc");
    Icc_link_names names;
    names.path = &path;
    EXPECT_EQ(icc_write_ncolor_link(names, 7, nullptr, 0, &grid, 2, nullptr, 0), zazo_paramerr);
    // The refusal has to come before the file is created, so that no partial profile is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "refused.icc"));
}

TEST(Icc_profile_build, LinksWithDefaultTablesOpenInLittleCms)
{
    // What the builders write with their defaults must serve Little CMS as a device link: it opens,
    // its table reads and a transform through it runs. A lut16 table of more than 32767 entries
    // would fail the table read.
    const Temp_folder folder("lumora_build_lcms_open");
    Cmyk_corner_model five;
    Cmyk_corner_model six;
    ASSERT_EQ(five.set_channels(5), 1U);
    ASSERT_EQ(six.set_channels(6), 1U);
    Fixed_converter converter;
    // For builders that write a file: runs one and loads the result. A failure gives an empty
    // block, which the loop below reports under the name of the case.
    const auto written = [&](const char* name, const std::function<Cond_value(const Icc_link_names&)>& write) {
        const String_desc path = text_test::path_w(folder / name);
        Icc_link_names names;
        names.path = &path;
        Profile_block_ptr block;
        if (write(names) == 1) {
            block = load(folder, name);
        }
        return block;
    };
    // The counterpart for builders that return a block in memory, with the same empty result on
    // failure.
    const auto built = [](const std::function<Cond_value(Profile_block_ptr*)>& build) {
        Profile_block_ptr block;
        return build(&block) == 1 ? block : Profile_block_ptr{};
    };
    struct Case {
        const char* what;
        Profile_block_ptr block;
        int inputs;
        int outputs;
        std::uint16_t first_of_full;  // output 0 of an input at 65535 on every channel
    };
    // The builders run while this array is being initialised, so all the links exist before the
    // first one is examined.
    const Case cases[] = {
        {"CMYK to six colours", built([&](Profile_block_ptr* out) {
             return icc_build_cmyk_ncolor_link(out, {}, 6, nullptr, 0, nullptr, 5, nullptr, 0, &six);
         }),
         4, 6, 65535},
        {"CMYK to five colours without conversion data", built([&](Profile_block_ptr* out) {
             return icc_build_link_from_dat(out, nullptr, nullptr, nullptr, nullptr, 0, 5, &five);
         }),
         4, 5, 65535},
        {"five-colour identity",
         written("identity5.icc",
                 [](const Icc_link_names& names) { return icc_write_identity_link(names, 5, 0, 16, 0); }),
         5, 5, 65535},
        {"six-colour link without grid",
         written("ncolor6.icc",
                 [](const Icc_link_names& names) {
                     return icc_write_ncolor_link(names, 6, nullptr, 0, nullptr, 16, nullptr, 0);
                 }),
         6, 6, 65535},
        {"five-colour link from no actions",
         written("actions5.icc",
                 [&](const Icc_link_names& names) {
                     return icc_write_ncolor_link_from_actions(names.path, nullptr, nullptr, 5);
                 }),
         5, 5, 65535},
        {"CMYK lut8",
         written("cmyk8.icc",
                 [](const Icc_link_names& names) { return icc_build_cmyk_link(names, nullptr, nullptr, nullptr); }),
         4, 4, 65535},
        {"CMYK lut16 without conversion data", built([](Profile_block_ptr* out) {
             return icc_build_link_from_dat(out, nullptr, nullptr, nullptr, nullptr, 0, 4, nullptr);
         }),
         4, 4, 65535},
        {"RGB to CMYK", built([&](Profile_block_ptr* out) {
             // The converter turns full RGB into no ink, which is why this case alone expects 0.
             return icc_build_rgb_cmyk_link(out, &converter, nullptr, 9, {}, nullptr);
         }),
         3, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.block);
        const Lcms_profile link = open_lcms(*c.block);
        ASSERT_TRUE(link);
        EXPECT_NE(cmsReadTag(link.get(), cmsSigAToB0Tag), nullptr);
        // The format states channel count and word size but no colour space. Little CMS then skips
        // its colour space check, so one expression fits links of three to six channels.
        const Lcms_transform transform =
            link_transform(*c.block, CHANNELS_SH(static_cast<cmsUInt32Number>(c.inputs)) | BYTES_SH(2),
                           CHANNELS_SH(static_cast<cmsUInt32Number>(c.outputs)) | BYTES_SH(2));
        ASSERT_TRUE(transform);
        const std::vector<std::uint16_t> full(static_cast<std::size_t>(c.inputs), 65535);
        std::vector<std::uint16_t> out(static_cast<std::size_t>(c.outputs), 1);
        cmsDoTransform(transform.get(), full.data(), out.data(), 1);
        EXPECT_NEAR(out[0], c.first_of_full, 2);
    }
}

TEST(Icc_profile_build, Lut16TablesKeepToTheEntriesTheIccAllows)
{
    // lut16 tables hold 2 to 4096 entries: every builder refuses other counts and writes nothing.
    const Temp_folder folder("lumora_build_entries");
    Cmyk_corner_model six;
    ASSERT_EQ(six.set_channels(6), 1U);
    // One below the smallest count allowed, one above the largest, and one far beyond.
    for (const std::int32_t entries : {1, 4097, 65336}) {
        SCOPED_TRACE(entries);
        Profile_block_ptr block;
        // The bad count is tried first for the input tables and then for the output tables, since
        // the two are separate arguments.
        EXPECT_EQ(icc_build_cmyk_link16(&block, {}, nullptr, entries, nullptr, 5, nullptr, 256), 0U);
        EXPECT_EQ(icc_build_cmyk_link16(&block, {}, nullptr, 256, nullptr, 5, nullptr, entries), 0U);
        EXPECT_EQ(icc_build_cmyk_ncolor_link(&block, {}, 6, nullptr, 256, nullptr, 5, nullptr, entries, &six), 0U);
        // The pointer started empty and must still be so: a refused build hands out no block.
        EXPECT_FALSE(block);
        const String_desc path = text_test::path_w(folder / "refused.icc");
        Icc_link_names names;
        names.path = &path;
        EXPECT_EQ(icc_write_identity_link(names, 5, entries, 3, 0), 0U);
        EXPECT_EQ(icc_write_ncolor_link(names, 5, nullptr, 0, nullptr, 3, nullptr, entries), 0U);
        EXPECT_FALSE(std::filesystem::exists(folder / "refused.icc"));
        Icc_writer writer;
        writer.init_lists();
        // More words than the largest count tried, so the arguments themselves are valid and the
        // entry count is the reason for the refusal.
        const std::vector<std::uint16_t> words(65536, 0);
        EXPECT_FALSE(
            writer.add_lut16(1, entries, 2, 1, 2, nullptr, words.data(), words.data(), words.data(), icc_sig_a2b0));
    }
    Profile_block_ptr block;
    // Both ends of the permitted range in one call: 2 input entries and 4096 output entries.
    ASSERT_EQ(icc_build_cmyk_link16(&block, {}, nullptr, 2, nullptr, 3, nullptr,
                                    static_cast<std::int32_t>(icc_lut16_max_entries)),
              1U);
    EXPECT_EQ(lut_of(*block).out_entries, 4096);
}

TEST(Icc_profile_build, LinksNameTheProfilesTheyJoin)
{
    // Names of every length, so that the description elements of a 'pseq' entry end off a 4-byte
    // boundary: Little CMS pads them in version 2 links, this library's writer does not.
    const Temp_folder folder("lumora_build_sequence");
    const std::vector<std::uint8_t> press = named_cmyk_profile("Press A", "Kel");
    const std::vector<std::uint8_t> proofer = named_cmyk_profile("Proofer of the Bee", "Kelm Systems");
    // The length is given explicitly because a binary profile contains zero bytes, at which a C
    // string would end.
    folder.write("press.icc", std::string_view(reinterpret_cast<const char*>(press.data()), press.size()));
    folder.write("proofer.icc", std::string_view(reinterpret_cast<const char*>(proofer.data()), proofer.size()));
    const String_desc press_path = text_test::path_w(folder / "press.icc");
    const String_desc proofer_path = text_test::path_w(folder / "proofer.icc");
    Icc_link_names names;
    names.first_profile = &press_path;
    names.second_profile = &proofer_path;

    struct Case {
        const char* what;
        Profile_block_ptr link;
    };
    Profile_block_ptr own;
    ASSERT_EQ(icc_build_cmyk_link16(&own, names, nullptr, 2, nullptr, 3, nullptr, 2), 1U);
    // The version changes how the descriptions inside the sequence are stored: version 2 uses the
    // text description type, version 4 the multi-localised one. The reader has to find the same
    // names in both, and in this library's own link.
    const Case cases[] = {
        {"Little CMS, version 2", lut_test::block_of(lcms_device_link(press, proofer, 2.1))},
        {"Little CMS, version 4", lut_test::block_of(lcms_device_link(press, proofer, 4.3))},
        {"this library", own},
    };
    // The names expected are the model descriptions of the first and the last profile in the
    // sequence, not the manufacturers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.link);
        String_desc first;
        String_desc last;
        (void)icc_read_cmyk_link(c.link, nullptr, false, nullptr, nullptr, nullptr, &first, &last, nullptr);
        EXPECT_EQ(std::string_view(first.text_n(), dsc_length_n(&first)), "Press A");
        EXPECT_EQ(std::string_view(last.text_n(), dsc_length_n(&last)), "Proofer of the Bee");
    }
}

TEST(Icc_profile_build, NcolorLinkFollowsItsGridAndActions)
{
    const Temp_folder folder("lumora_build_grid6");
    // A 5-channel grid of 3 points that swaps the first two channels (table order).
    Grid_6d grid(3);
    ASSERT_EQ(grid.n(), 3);
    // 3^5 = 243 nodes. The inner loop splits i into base-3 digits from the right, so the last
    // channel varies fastest: i = 46 gives (0, 1, 2, 0, 1).
    for (int i = 0; i < 243; ++i) {
        int d[5];
        int rest = i;
        for (int k = 4; k >= 0; --k) {
            d[k] = rest % 3;
            rest /= 3;
        }
        float* node = grid.node5_ptr(d[0], d[1], d[2], d[3], d[4], 0);
        // Coordinates 0, 1 and 2 become 0, 0.5 and 1. Taking d[1] here and d[0] in the next line
        // is the swap under test.
        node[0] = static_cast<float>(d[1]) / 2.0F;
        node[1] = static_cast<float>(d[0]) / 2.0F;
        for (int k = 2; k < 5; ++k) {
            node[k] = static_cast<float>(d[k]) / 2.0F;
        }
    }
    const String_desc path = text_test::path_w(folder / "swap.icc");
    Icc_link_names names;
    names.path = &path;
    ASSERT_EQ(icc_write_ncolor_link(names, 5, nullptr, 0, &grid, 3, nullptr, 0), 1U);
    const Profile_block_ptr swap = load(folder, "swap.icc");
    Lut_view lut = lut_of(*swap);
    // Profile channels 1 and 2 are table channels 1 and 0: the link swaps profile channels 2 and 3.
    const std::uint64_t node = ((((0 * 3 + 1) * 3 + 2) * 3 + 0) * 3 + 1);  // (0, 1, 2, 0, 1) in profile order
    // Profile channels 1 and 2 enter at coordinates 1 and 2, that is 32768 and 65535, and leave
    // exchanged. Channels 0 and 4 keep their 0 and 32768.
    EXPECT_EQ(clut_value(lut, node, 0), 0U);
    EXPECT_EQ(clut_value(lut, node, 1), 65535U);
    EXPECT_EQ(clut_value(lut, node, 2), 32768U);
    EXPECT_EQ(clut_value(lut, node, 4), 32768U);

    // Without actions: the identity at 11 points; with only a second action: that action at 9.
    const String_desc plain = text_test::path_w(folder / "plain.icc");
    ASSERT_EQ(icc_write_ncolor_link_from_actions(&plain, nullptr, nullptr, 5), 1U);
    const Profile_block_ptr plain_block = load(folder, "plain.icc");
    lut = lut_of(*plain_block);
    EXPECT_EQ(lut.points, 11);
    EXPECT_EQ(lut.in_entries, 256);
    Invert_action invert(6);
    const String_desc inverted = text_test::path_w(folder / "inverted.icc");
    // Only the second action is given, so the first step must be passed over and not treated as an
    // error.
    ASSERT_EQ(icc_write_ncolor_link_from_actions(&inverted, nullptr, &invert, 6), 1U);
    const Profile_block_ptr block = load(folder, "inverted.icc");
    lut = lut_of(*block);
    EXPECT_EQ(lut.points, 9);
    EXPECT_EQ(lut.in_entries, 2);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(clut_value(lut, 0, k), 65535U);
    }
    // Node 1 feeds the action 65535 / 8 = 8191.875, rounded to 8192, on the last channel; its
    // inverse is stored.
    EXPECT_EQ(clut_value(lut, 1, 5), 65535U - 8192U);
    // Seven channels are refused when actions are sampled, although the grid and identity writers
    // above accept them.
    EXPECT_EQ(icc_write_ncolor_link_from_actions(&inverted, nullptr, &invert, 7), zazo_paramerr);

    // Little CMS runs the 6-colour link.
    const cmsUInt32Number six16 = COLORSPACE_SH(PT_MCH6) | CHANNELS_SH(6) | BYTES_SH(2);
    const Lcms_transform transform = link_transform(*block, six16, six16);
    ASSERT_TRUE(transform);
    // The values 0, 8192 and 65535 lie on nodes of the 9-point grid, so a difference of 1 is
    // enough for rounding.
    const std::uint16_t in[6] = {0, 65535, 8192, 0, 0, 65535};
    std::uint16_t out[6] = {};
    cmsDoTransform(transform.get(), in, out, 1);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(out[k], 65535 - in[k], 1) << k;
    }
}

TEST(Icc_profile_build, LinkFromDatTakesItsProvenance)
{
    const Temp_folder folder("lumora_build_dat");
    const std::vector<std::uint8_t> rgb = lcms_rgb_profile();
    folder.write("source.icc", std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
    // The information block is 8-bit text: the path in Windows-1252.
    const std::string info = "CC_TYPE=STD CMYK_ICC_IN=\"" + text_test::ansi_path(folder / "source.icc").value() +
                             "\" CMYK_ICC_OUT=\"missing.icc\" CMYK_ICC_RI=REL";
    folder.write("cmy64.dat", cmy64_dat(info, 40, 0));
    const String_desc dat_path = text_test::path_w(folder / "cmy64.dat");
    Kelm_dat_converter dat;
    ASSERT_EQ(dat.load(&dat_path), 1U);
    ASSERT_TRUE(dat.has_cmyk_table());

    struct Case {
        std::int32_t intent;
        std::uint32_t written;
    };
    // An intent of -1 leaves the choice to the data file, whose text says REL, written as 1. A
    // given intent, here 2, takes precedence over the file.
    for (const Case c : {Case{-1, 1}, Case{2, 2}}) {
        Profile_block_ptr block;
        ASSERT_EQ(icc_build_link_from_dat(&block, &dat_path, &dat, nullptr, nullptr, c.intent, 4, nullptr), 1U);
        EXPECT_EQ(block->rendering_intent(), c.written);
        EXPECT_EQ(tag_order(*block), link_tags);
        // In a 'pseq' tag the number of profiles follows the four-byte type signature and four
        // reserved bytes.
        EXPECT_EQ(be32(icc_find_tag(*block, icc_sig_pseq).data, 8), 1U);  // the output profile does not load
        const Lut_view lut = lut_of(*block);
        EXPECT_EQ(lut.points, 16);
        EXPECT_EQ(lut.in_entries, 2);

        // The link at its nodes is the file's CMY-64 lookup.
        const Lcms_transform transform = link_transform(*block, TYPE_CMYK_16, TYPE_CMYK_16);
        ASSERT_TRUE(transform);
        // Multiples of 4369 are the nodes of a 16-point grid: 4369, 8738 and 13107 are points 1, 2
        // and 3. Between nodes the link and the direct lookup could differ by more than rounding.
        for (const std::array<std::uint16_t, 4> in :
             {std::array<std::uint16_t, 4>{0, 0, 0, 0}, {4369, 8738, 65535, 13107}, {65535, 65535, 65535, 65535}}) {
            std::uint16_t expected[4] = {};
            grid_lookup_cmy64_k(dat.cmy64_table(), dat.k_table(), in.data(), expected);
            std::uint16_t out[4] = {};
            cmsDoTransform(transform.get(), in.data(), out, 1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(out[k], expected[k], 1) << k;
            }
        }
    }
}

TEST(Icc_profile_build, LinkFromDatFourDimensionalTable)
{
    const Temp_folder folder("lumora_build_4d");
    dat_fixture::Dat_spec spec;
    spec.version = 5;
    spec.usage = 0x02;
    spec.rgb_table.assign(0x100000, 0);
    spec.info_text = "CC_TYPE=STD";
    spec.grid_size = 3;
    // The block is three parts in a row: 4 * 256 bytes of input curves, 3^4 = 81 nodes of four
    // bytes, and 4 * 256 bytes of output curves. The grid therefore starts at byte 1024 and the
    // output curves at 1024 + 324 = 1348.
    spec.k_or_4d_table.assign(2048 + 4 * 81, 0);
    for (std::size_t i = 0; i < 1024; ++i) {
        spec.k_or_4d_table[i] = static_cast<std::uint8_t>(i % 256);                        // identity input curves
        spec.k_or_4d_table[1024 + 4 * 81 + i] = static_cast<std::uint8_t>(255 - i % 256);  // inverting output curves
    }
    for (std::size_t i = 0; i < 4 * 81; ++i) {
        spec.k_or_4d_table[1024 + i] = static_cast<std::uint8_t>(i % 4 == 0 ? 51 : 0);  // table channel 0 (Y) at 20 %
    }
    folder.write("grid.dat", dat_fixture::build(spec));
    const String_desc dat_path = text_test::path_w(folder / "grid.dat");
    Kelm_dat_converter dat;
    ASSERT_EQ(dat.load(&dat_path), 1U);
    ASSERT_TRUE(dat.has_4d_table_only());

    // Without an action the file's curves become the link's tables.
    Profile_block_ptr block;
    ASSERT_EQ(icc_build_link_from_dat(&block, &dat_path, &dat, nullptr, nullptr, 0, 4, nullptr), 1U);
    Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.points, 3);
    EXPECT_EQ(lut.in_entries, 256);
    EXPECT_EQ(lut.out_entries, 256);
    EXPECT_EQ(be16(lut.out_tables, 0), 65535);         // inverting curve
    // Node 40 is the centre (1, 1, 1, 1), though any node would do as the grid is constant. 51
    // becomes 51 * 257 = 13107. The output curve is not part of this value, because here it stays
    // in the output table.
    EXPECT_NEAR(clut_value(lut, 40, 2), 51 * 257, 1);  // profile channel 2 is table channel 0
    EXPECT_EQ(clut_value(lut, 40, 0), 0U);

    // With an action the output curves and the action go into the grid; the tables pass through.
    Invert_action invert(4);
    ASSERT_EQ(icc_build_link_from_dat(&block, &dat_path, &dat, &invert, nullptr, 0, 4, nullptr), 1U);
    lut = lut_of(*block);
    // Two entries are enough for a straight line: the curves are already worked into the grid and
    // must not be applied a second time.
    EXPECT_EQ(lut.out_entries, 2);
    // Y 20 % through the inverting curve is 80 %, inverted again by the action: 20 %.
    EXPECT_NEAR(clut_value(lut, 40, 2), 51 * 257, 2);
    // The other inks start at 0, become full through the inverting curve, and return to 0 through
    // the action.
    EXPECT_NEAR(clut_value(lut, 40, 0), 0, 1);
}

TEST(Icc_profile_build, LinkWithoutDatSamplesActionsOrIsTheIdentity)
{
    Profile_block_ptr block;
    ASSERT_EQ(icc_build_link_from_dat(&block, nullptr, nullptr, nullptr, nullptr, 3, 4, nullptr), 1U);
    // Intent 3 was passed but 0 is written: without a data file the argument does not reach the
    // header.
    EXPECT_EQ(block->rendering_intent(), 0U);
    Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.points, 21);
    // Steps of a 21-point identity grid: 65535 / 20 = 3276.75, rounded to 3277.
    EXPECT_EQ(clut_value(lut, 1, 3), static_cast<std::uint32_t>(65535.0 / 20 + 0.5));

    Invert_action invert(4);
    ASSERT_EQ(icc_build_link_from_dat(&block, nullptr, nullptr, &invert, nullptr, 0, 4, nullptr), 1U);
    lut = lut_of(*block);
    // With an action to sample the grid has 16 points, not 21, so one step of K is 4369.
    EXPECT_EQ(lut.points, 16);
    EXPECT_EQ(clut_value(lut, 0, 0), 65535U);
    EXPECT_EQ(clut_value(lut, 1, 3), 65535U - 4369U);

    // Both actions: inverted twice. Five channels go through the corner model.
    Cmyk_corner_model model;
    ASSERT_EQ(model.set_channels(5), 1U);
    ASSERT_EQ(icc_build_link_from_dat(&block, nullptr, nullptr, &invert, &invert, 0, 5, &model), 1U);
    lut = lut_of(*block);
    EXPECT_EQ(lut.out, 5);
    EXPECT_EQ(clut_value(lut, 1, 3), 4369U);
    // The default corner model leaves the fifth output at 0, whatever the actions do to the four
    // inks.
    EXPECT_EQ(clut_value(lut, 1, 4), 0U);
}

TEST(Icc_profile_build, RgbLinkMatchesItsConverter)
{
    const Temp_folder folder("lumora_build_rgb");
    const String_desc path = text_test::path_w(folder / "rgb.icc");
    const String_desc shown = wide("C:\\shown name.icc");
    Fixed_converter converter;
    Icc_link_names names;
    names.path = &path;
    // The name given as shown replaces the file name in the description, without its folder: the
    // file is rgb.icc but the profile calls itself "shown name.icc".
    ASSERT_EQ(icc_write_rgb_cmyk_link(names, &converter, nullptr, 9, &shown, nullptr), 1U);
    const Profile_block_ptr block = load(folder, "rgb.icc");
    ASSERT_TRUE(block);
    String_desc description(dsc_type_w);
    ASSERT_TRUE(block->description(&description));
    EXPECT_EQ(std::u16string(description.text_w(), dsc_length_w(&description)), u"shown name.icc");
    const Lut_view lut = lut_of(*block);
    EXPECT_EQ(lut.in, 3);
    EXPECT_EQ(lut.in_entries, 101);
    const Lcms_transform transform = link_transform(*block, TYPE_RGB_16, TYPE_CMYK_16);
    ASSERT_TRUE(transform);
    // Multiples of 65535 / 8 are nodes of the 9-point grid, apart from a fraction lost to integer
    // division (4 * 65535 / 8 is 32767). That matters for K, whose minimum would not survive
    // interpolation between nodes.
    for (int r = 0; r < 9; r += 4) {
        for (int g = 0; g < 9; g += 3) {
            const std::uint16_t in[3] = {static_cast<std::uint16_t>(r * 65535 / 8),
                                         static_cast<std::uint16_t>(g * 65535 / 8),
                                         static_cast<std::uint16_t>(65535 - r * 65535 / 8)};
            std::uint16_t expected[4] = {};
            converter.convert16(in, expected);
            std::uint16_t out[4] = {};
            cmsDoTransform(transform.get(), in, out, 1);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(out[k], expected[k], 1) << r << " " << g << " channel " << k;
            }
        }
    }
}

TEST(Icc_profile_build, CsaProfileIsALabInputProfile)
{
    // One gray channel: L from 0 to 100 along the input, a and b neutral.
    std::vector<std::uint8_t> input(256), output(3 * 256), clut(16 * 3);
    for (std::size_t i = 0; i < 256; ++i) {
        input[i] = static_cast<std::uint8_t>(i);
        // The three output tables are identities like the input table, so the CLUT alone decides
        // the colour.
        output[i] = output[256 + i] = output[512 + i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t n = 0; n < 16; ++n) {
        // 17 * 15 = 255 at the last node, which is L = 100 in 8-bit Lab; 128 is the neutral value
        // of a and b.
        clut[3 * n] = static_cast<std::uint8_t>(17 * n);
        clut[3 * n + 1] = clut[3 * n + 2] = 128;
    }
    Profile_block_ptr block;
    ASSERT_EQ(icc_build_from_csa(input.data(), output.data(), clut.data(), 1, icc_signature("GRAY"), &block), 1U);
    // An input profile joins no other profiles, so the sequence tags 'pseq' and 'psid' of the
    // links are absent.
    EXPECT_EQ(tag_order(*block), (std::vector<std::string>{"desc", "cprt", "wtpt", "A2B0"}));
    EXPECT_EQ(block->rendering_intent(), 1U);
    EXPECT_EQ(block->creation_date_time().year, 0);
    String_desc description(dsc_type_w);
    ASSERT_TRUE(block->description(&description));
    EXPECT_EQ(std::u16string(description.text_w(), dsc_length_w(&description)), icc_csa_description);
    const Lcms_profile lcms = open_lcms(*block);
    ASSERT_TRUE(lcms);
    EXPECT_EQ(cmsGetDeviceClass(lcms.get()), cmsSigInputClass);
    EXPECT_EQ(cmsGetPCS(lcms.get()), cmsSigLabData);
    // This is no device link, so the transform needs a second profile. A Lab profile at that end
    // returns the connection space values directly.
    const Lcms_profile lab(cmsCreateLab4Profile(nullptr));
    const Lcms_transform transform(cmsCreateTransform(lcms.get(), TYPE_GRAY_8, lab.get(), TYPE_Lab_DBL,
                                                      INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    ASSERT_TRUE(transform);
    const std::uint8_t gray = 255;
    cmsCIELab out{};
    cmsDoTransform(transform.get(), &gray, &out, 1);
    EXPECT_NEAR(out.L, 100.0, 0.5);
    EXPECT_NEAR(out.a, 0.0, 0.5);
}

TEST(Icc_profile_build, GoldenLinkStaysByteIdentical)
{
    // Written under the fixed date of automatic tests (the program's registry has it on).
    Grid_4d grid;
    fill_grid(grid, 3);
    const String_desc path = wide("C:\\golden\\golden_link.icc");
    Icc_link_names names;
    names.path = &path;
    names.intent = 1;
    Profile_block_ptr first;
    // Two builds from the same input show whether anything that varies between calls gets into the
    // bytes, independently of the stored file.
    Profile_block_ptr second;
    ASSERT_EQ(icc_build_cmyk_link16(&first, names, nullptr, 2, &grid, 3, nullptr, 2), 1U);
    ASSERT_EQ(icc_build_cmyk_link16(&second, names, nullptr, 2, &grid, 3, nullptr, 2), 1U);
    // The sizes are asserted first because the comparison below runs to the end of the first block
    // and does not check the length of the second.
    ASSERT_EQ(first->size(), second->size());
    EXPECT_TRUE(std::equal(first->bytes().begin(), first->bytes().end(), second->bytes().begin()));

    const std::filesystem::path golden = test_support::source_path("color/profiles/tests/golden/golden_link.icc");
    // Setting this variable rewrites the reference from the current output before it is read back,
    // so such a run cannot detect a change. The temporary stream closes at the end of the
    // statement, so the file is complete when it is opened below.
    if (std::getenv("LUMORA_WRITE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(first->data()), static_cast<std::streamsize>(first->size()));
    }
    std::ifstream stored(golden, std::ios::binary);
    ASSERT_TRUE(stored) << golden;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), first->size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first->bytes().begin()));
}

// An 8-channel identity link of 8 points is a table of 8^8 x 8 words (268 MB): run on request only
// (--gtest_also_run_disabled_tests).
TEST(Icc_profile_build, DISABLED_EightChannelIdentityLinkOfEightPoints)
{
    const Temp_folder folder("lumora_build_eight");
    const String_desc path = text_test::path_w(folder / "eight.icc");
    Icc_link_names names;
    names.path = &path;
    ASSERT_EQ(icc_write_identity_link(names, 8, 2, 8, 2), 1U);
    const Profile_block_ptr block = load(folder, "eight.icc");
    ASSERT_TRUE(block);
    const Lut_view lut = lut_of(*block);
    // Eight points for eight channels must come through uncapped.
    EXPECT_EQ(lut.points, 8);
    // 8^8 is 2^24, so this is the last node, where the identity holds 65535.
    EXPECT_EQ(clut_value(lut, (1U << 24) - 1, 7), 65535U);
}
