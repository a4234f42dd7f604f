/*
 * Writes synthetic DAT files, loads them into a converter and checks the tables, curves, flags and
 * 16-bit CMYK words that come back. Each test fills a Dat_spec, turns it into bytes with
 * dat_fixture::build, stores them through a Dat_folder and passes the path to load; conversion
 * needs a load that returned 1. An input word goes through its channel's falling curve, whose
 * entry holds a grid index in the upper six bits and the fraction between nodes in the lower ten.
 * Nodes store Y, M, C, K while output words run C, M, Y, K, so expected values are reordered.
 */
#include "color/convdata/kelm_dat_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "color/convdata/tests/dat_test_support.h"

using dat_fixture::Dat_spec;
using namespace dat_test;

namespace {

using Node = std::array<std::uint8_t, 4>;  // Y, M, C, K

// A version-4 file whose table holds node(i1, i2, i3), with the given knot lists and usage byte.
Dat_spec table_spec(const std::function<Node(int, int, int)>& node, std::uint8_t usage = 0)
{
    Dat_spec spec;
    spec.version = 4;
    spec.usage = usage;
    spec.rgb_table = rgb_table(node);
    spec.info_text = "CC_TYPE=STD";
    return spec;
}

std::array<std::uint16_t, 4> convert(Kelm_dat_converter& converter, std::uint16_t r, std::uint16_t g, std::uint16_t b)
{
    const std::uint16_t rgb[3] = {r, g, b};
    // The marks 1, 2, 3, 4 make an unwritten output visible: without a loaded RGB table the
    // converter must leave them alone, and the partial-file test compares with exactly these
    // values.
    std::array<std::uint16_t, 4> cmyk{1, 2, 3, 4};
    converter.convert16(rgb, cmyk.data());
    return cmyk;
}

// C, M, Y, K words of a node's bytes at full weight.
std::array<std::uint16_t, 4> words_of(const Node& n)
{
    // Index 2 comes first because nodes start with Y. Node{10, 20, 30, 40} becomes 7680, 5120,
    // 2560, 10240, and the largest byte gives 255 × 256 = 65280, which still fits 16 bits.
    return {static_cast<std::uint16_t>(n[2] * 256), static_cast<std::uint16_t>(n[1] * 256),
            static_cast<std::uint16_t>(n[0] * 256), static_cast<std::uint16_t>(n[3] * 256)};
}

// Bit 2 of the usage byte is bit 18 of the flags because the byte supplies bits 16 to 23. When it
// is set, the input curves ignore the knot lists.
constexpr std::uint8_t linear_usage = 0x04;  // flag bit 18

}  // namespace

// A load that names the file already held returns 1 from memory. Overwriting the file with zeros
// in between proves it: a second read would meet version 0 and fail, as the load after reset does.
TEST(Kelm_dat_converter, LoadsOnceByNameIgnoringCase)
{
    const Dat_folder files;
    // With the same bytes in every node, the converted words depend neither on the input nor on
    // the curves.
    const Node node{10, 20, 30, 40};
    const String_desc path =
        files.write("press.dat", dat_fixture::build(table_spec([&](int, int, int) { return node; })));
    Kelm_dat_converter converter;
    ASSERT_EQ(converter.load(&path), 1U);
    String_desc name(dsc_type_w);
    EXPECT_EQ(converter.get_name(&name), 1);
    EXPECT_EQ(text_of(name), text_of(path));

    // The same name in other letters does not read the file again, even after it changed.
    files.write("press.dat", std::string(1332, '\0'));
    std::u16string upper = text_of(path);
    // Only the nine characters of the file name change case; the folder part keeps its letters.
    upper.replace(upper.size() - 9, 9, u"PRESS.DAT");
    const String_desc same = text_test::owned_w(upper);
    EXPECT_EQ(converter.load(&same), 1U);
    EXPECT_EQ(convert(converter, 100, 200, 300), words_of(node));

    // Once reset has dropped name and record, the next load cannot match by name and must read the
    // overwritten file. Its failure leaves no name behind either, so a later load of that path
    // cannot pass for a repeat.
    converter.reset();
    EXPECT_EQ(converter.get_name(&name), 0);
    EXPECT_EQ(converter.record(), nullptr);
    EXPECT_EQ(converter.load(&path), 0U);  // the version byte is now 0
    EXPECT_EQ(converter.get_name(&name), 0);
}

TEST(Kelm_dat_converter, FilesWithoutOutputTableKeepTheirTextOnly)
{
    const Dat_folder files;
    struct Case {
        const char* what;
        Dat_spec spec;
    };
    Dat_spec version3 = table_spec([](int, int, int) { return Node{}; });
    version3.version = 3;
    // A version-5 file with both kinds of correction but no RGB table: the corrections must not be
    // offered, since the loaded state that would hold them was never reached.
    Dat_spec no_table;
    no_table.info_text = "CC_TYPE=STD";
    // 0x100000 bytes are 64 × 64 × 64 nodes of 4 bytes, the same size as the RGB table; the 256
    // bytes below are the K table that goes with it.
    no_table.cmyk_table.assign(0x100000, 1);
    no_table.k_or_4d_table.assign(256, 2);
    Dat_spec no_table_4d = no_table;
    no_table_4d.cmyk_table.clear();
    no_table_4d.grid_size = 2;
    // The grid follows 2048 leading bytes: 2 points on 4 axes make 16 nodes of 4 bytes, so 64
    // more.
    no_table_4d.k_or_4d_table.assign(2048 + 64, 3);
    for (const Case& c : {Case{"version 3", version3}, Case{"CMY-64 without RGB table", no_table},
                          Case{"4-D without RGB table", no_table_4d}}) {
        SCOPED_TRACE(c.what);
        const String_desc path = files.write("partial.dat", dat_fixture::build(c.spec));
        Kelm_dat_converter converter;
        // This status is neither success nor a total loss: the info text stays readable, while the
        // name, the corrections and conversion are withheld.
        EXPECT_EQ(converter.load(&path), zazo_nooutcctab);
        String_desc name(dsc_type_w);
        EXPECT_EQ(converter.get_name(&name), 0);
        String_desc text(dsc_type_w);
        EXPECT_EQ(converter.get_info_text(&text), 1);
        EXPECT_EQ(text_of(text), u"CC_TYPE=STD");
        EXPECT_FALSE(converter.has_cmyk_table());
        EXPECT_FALSE(converter.has_4d_table_only());
        EXPECT_EQ(converter.cmy64_table(), nullptr);
        EXPECT_EQ(converter.interpolator(), nullptr);
        EXPECT_EQ(convert(converter, 0, 0, 0), (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    }

    Kelm_dat_converter empty;
    String_desc text(dsc_type_w);
    EXPECT_EQ(empty.get_info_text(&text), 0);
    const std::uint8_t* table = nullptr;
    std::int32_t points = 0;
    EXPECT_EQ(empty.get_4d_table(&table, &points), 0);
    const float xyz[3] = {0, 0, 0};
    // The sevens show that a converter with nothing loaded returns 0 without touching the output.
    float rgb[3] = {7, 7, 7};
    EXPECT_EQ(empty.xyz_to_rgb(xyz, rgb), 0);
    EXPECT_EQ(rgb[0], 7.0F);
}

TEST(Kelm_dat_converter, CornerRuleAndOutputScale)
{
    const Dat_folder files;
    // Every node 255: 65280 wherever the input falls.
    const String_desc full = files.write("full.dat", dat_fixture::build(table_spec([](int, int, int) {
                                             return Node{255, 255, 255, 255};
                                         })));
    Kelm_dat_converter converter;
    ASSERT_EQ(converter.load(&full), 1U);
    // A constant table gives 255 × 256 at each of these positions only if the corner weights add
    // up to the full weight, whatever the fractions are.
    for (const std::uint16_t v : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{12345}, std::uint16_t{65535}}) {
        EXPECT_EQ(convert(converter, v, static_cast<std::uint16_t>(65535 - v), 4000),
                  (std::array<std::uint16_t, 4>{65280, 65280, 65280, 65280}));
    }

    // Linear input curves: white reads node (0, 0, 0) only, black node (63, 63, 63) only, and an
    // input on a grid line reads its node at full weight (byte × 256, no carry from the rounding).
    const auto node = [](int i1, int i2, int i3) {
        // Y, M and C each encode one grid index, so swapped axes or a neighbouring node would
        // show. The largest values, 252, 189 and 163, fit a byte.
        return Node{static_cast<std::uint8_t>(i1 * 4), static_cast<std::uint8_t>(i2 * 3),
                    static_cast<std::uint8_t>(i3 + 100), static_cast<std::uint8_t>((i1 + i2 + i3) % 256)};
    };
    Dat_spec linear = table_spec(node, linear_usage);
    // Knot lists that the linear flag must ignore.
    linear.knot_lists = {{{0.0F, 1.0F}, {0.3F, 0.4F}}, {{0.0F, 1.0F}, {0.3F, 0.4F}}, {{0.0F, 1.0F}, {0.3F, 0.4F}}};
    const String_desc path = files.write("linear.dat", dat_fixture::build(linear));
    ASSERT_EQ(converter.load(&path), 1U);
    // The curves fall: input 65535 gives entry 0, and input 0 gives 0xFC00 = 63 × 1024, which is
    // index 63 with fraction 0. Knot lists limited to 0.3 to 0.4 would reach neither end, so these
    // two checks also show that they were ignored.
    EXPECT_EQ(convert(converter, 65535, 65535, 65535), words_of(node(0, 0, 0)));
    EXPECT_EQ(convert(converter, 0, 0, 0), words_of(node(63, 63, 63)));
    // An input whose curve entry lies on grid line 21 (fraction 0), near two thirds of the range.
    const std::uint16_t* curve = converter.input_curve(0);
    // Entry 21 × 1024 = 21504 is a third of 64512, and the falling curve gets there at two thirds
    // of 65535, which is 43690. Searching for the entry avoids relying on the curve's rounding; a
    // miss yields the end pointer, so it is ruled out before use.
    const auto* on_line = std::find(curve, curve + 65536, 21 * 1024);
    ASSERT_NE(on_line, curve + 65536);
    EXPECT_NEAR(static_cast<double>(on_line - curve), 43690.0, 2.0);
    // Green 0 gives index 63 and blue 65535 gives index 0. The node read is {84, 189, 100, 84}, so
    // the words are C 25600, M 48384, Y 21504, K 21504.
    EXPECT_EQ(convert(converter, static_cast<std::uint16_t>(on_line - curve), 0, 65535), words_of(node(21, 63, 0)));
}

// The reference is a trilinear sum in double precision over the eight surrounding nodes. It takes
// its positions from the converter's own input curves, so the loop judges table lookup and
// weighting, not the curves; the identity curve is checked separately at the end.
TEST(Kelm_dat_converter, IntegerInterpolationFollowsTheFloatReference)
{
    const Dat_folder files;
    // The fixed seed makes table and inputs repeat from run to run.
    std::mt19937 random(36);
    std::vector<std::uint8_t> bytes(0x100000);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random() & 0xFF);
    }
    Dat_spec spec = table_spec([](int, int, int) { return Node{}; });
    spec.rgb_table = bytes;
    spec.knot_lists = {{{0.0F, 0.4F, 1.0F}, {0.0F, 0.6F, 1.0F}},
                       {{0.0F, 0.5F, 1.0F}, {0.0F, 0.3F, 1.0F}},
                       {}};  // an empty list is the identity
    const String_desc path = files.write("random.dat", dat_fixture::build(spec));
    Kelm_dat_converter converter;
    ASSERT_EQ(converter.load(&path), 1U);

    for (int n = 0; n < 2000; ++n) {
        const std::uint16_t rgb[3] = {static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                                      static_cast<std::uint16_t>(random())};
        std::uint16_t out[4];
        converter.convert16(rgb, out);
        double position[3];
        int index[3];
        for (int a = 0; a < 3; ++a) {
            const std::uint16_t u = converter.input_curve(a)[rgb[a]];
            // Entries from 0xFC01 up would still have index 63 but a fraction above 0, and would
            // step past the last grid line. Within the limit, 0x8200 for example splits into index
            // 32 and fraction 512 / 1024 = 0.5.
            ASSERT_LE(u, 0xFC00);
            index[a] = u >> 10;
            position[a] = (u & 0x3FF) / 1024.0;
        }
        double expect[4] = {0, 0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            double weight = 1.0;
            int offset = 0;
            for (int a = 0; a < 3; ++a) {
                // Axis 0 uses bit 2 of the corner number, axis 2 uses bit 0. The strides are 64 ×
                // 64, 64 and 1 nodes, so corner 5 (binary 101) moves by 4096 + 1.
                const bool step = ((corner >> (2 - a)) & 1) != 0;
                weight *= step ? position[a] : 1.0 - position[a];
                offset += step ? (a == 0 ? 4096 : a == 1 ? 64 : 1) : 0;
            }
            // At index 63 the stepped corner has weight 0 but may lie past the table: node 262143
            // plus 4096 exceeds the 262144 nodes. Skipping it keeps the read below inside the
            // array.
            if (weight == 0.0) {
                continue;
            }
            const std::size_t at = 4 * static_cast<std::size_t>(index[0] * 4096 + index[1] * 64 + index[2] + offset);
            for (int b = 0; b < 4; ++b) {
                expect[b] += weight * bytes[at + b] * 256.0;
            }
        }
        // Output word 0 is C and pairs with node byte 2. The tolerance of 1 leaves room for
        // integer rounding in the converter.
        EXPECT_NEAR(out[0], expect[2], 1.0);
        EXPECT_NEAR(out[1], expect[1], 1.0);
        EXPECT_NEAR(out[2], expect[0], 1.0);
        EXPECT_NEAR(out[3], expect[3], 1.0);
    }
    // The identity curve of the empty list: entry v is 0xFC00 × (1 - v / 65535), rounded.
    EXPECT_EQ(converter.input_curve(2)[0], 0xFC00);
    EXPECT_EQ(converter.input_curve(2)[65535], 0);
    EXPECT_NEAR(converter.input_curve(2)[32768], 64512.0 * 32767 / 65535, 1.0);
}

TEST(Kelm_dat_converter, KnotsOutsideTheUnitRangeStayInsideTheTable)
{
    const Dat_folder files;
    const Node last{1, 2, 3, 4};
    Dat_spec spec = table_spec([&](int i1, int i2, int i3) {
        return i1 == 63 && i2 == 63 && i3 == 63 ? last : Node{200, 200, 200, 200};
    });
    // Inverted, y = -0.5 asks for 1.5 × 0xFC00 in the middle of the curve.
    const dat_fixture::Knots wild{{0.0F, 0.5F, 1.0F}, {0.0F, -0.5F, 1.0F}};
    spec.knot_lists = {wild, wild, wild};
    const String_desc path = files.write("wild.dat", dat_fixture::build(spec));
    Kelm_dat_converter converter;
    ASSERT_EQ(converter.load(&path), 1U);
    for (int a = 0; a < 3; ++a) {
        const std::uint16_t* curve = converter.input_curve(a);
        // The requested 1.5 × 64512 = 96768 does not even fit 16 bits, so the value must be
        // limited before it is stored. 0xFC00 is the right ceiling because its fraction is 0 and
        // no further node is needed.
        EXPECT_EQ(*std::max_element(curve, curve + 65536), 0xFC00) << a;
    }
    // Mid-range input maps past the last grid index without the clamp; it must read node (63, 63, 63)
    // alone.
    EXPECT_EQ(convert(converter, 32768, 32768, 32768), words_of(last));
    EXPECT_EQ(convert(converter, 0, 0, 0), words_of(last));
    // At this end y = 1 turns into entry 0, so node (0, 0, 0) is read and gives 200 × 256 = 51200.
    EXPECT_EQ(convert(converter, 65535, 65535, 65535), (std::array<std::uint16_t, 4>{51200, 51200, 51200, 51200}));
}

TEST(Kelm_dat_converter, VersionFiveCorrectionsAndFlags)
{
    const Dat_folder files;
    const auto zero = [](int, int, int) { return Node{}; };

    // Usage 0x01 | 0x08 must report dulvent usage and chaining; 0x02 further down must report
    // corvane usage without chaining.
    Dat_spec cmy64 = table_spec(zero, 0x01 | 0x08);
    cmy64.version = 5;
    cmy64.cmyk_table.assign(0x100000, 5);
    cmy64.k_or_4d_table.assign(256, 6);
    // One converter loads all three files in turn, so the later checks for absent tables also show
    // that nothing survives from the load before.
    Kelm_dat_converter converter;
    const String_desc cmy64_path = files.write("cmy64.dat", dat_fixture::build(cmy64));
    ASSERT_EQ(converter.load(&cmy64_path), 1U);
    EXPECT_TRUE(converter.has_cmyk_table());
    EXPECT_FALSE(converter.has_4d_table_only());
    // The accessor hands out the record's own memory rather than a copy, so the pointer is tied to
    // the record's lifetime.
    EXPECT_EQ(converter.cmy64_table(), converter.record()->cmyk_table.get());
    EXPECT_EQ(converter.k_table()[0], 6);
    EXPECT_EQ(converter.interpolator(), nullptr);
    EXPECT_TRUE(converter.is_dulvent_usage());
    EXPECT_FALSE(converter.is_corvane_usage());
    EXPECT_TRUE(converter.chains_cmyk_correction());

    Dat_spec grid = table_spec(zero, 0x02);
    grid.version = 5;
    grid.grid_size = 3;
    // After the 2048 leading bytes come 3 × 3 × 3 × 3 = 81 nodes of 4 bytes. The loop fills the
    // first 1024 bytes with four ramps from 0 to 255.
    grid.k_or_4d_table.assign(2048 + 4 * 81, 0);
    for (std::size_t i = 0; i < 1024; ++i) {  // identity input curves
        grid.k_or_4d_table[i] = static_cast<std::uint8_t>(i % 256);
    }
    const String_desc grid_path = files.write("grid.dat", dat_fixture::build(grid));
    ASSERT_EQ(converter.load(&grid_path), 1U);
    EXPECT_FALSE(converter.has_cmyk_table());
    EXPECT_TRUE(converter.has_4d_table_only());
    ASSERT_NE(converter.interpolator(), nullptr);
    EXPECT_EQ(converter.interpolator()->n(), 3);
    const std::uint8_t* table = nullptr;
    std::int32_t points = 0;
    ASSERT_EQ(converter.get_4d_table(&table, &points), 1);
    EXPECT_EQ(table, converter.record()->k_or_4d_table.get());
    EXPECT_EQ(points, 3);
    EXPECT_TRUE(converter.is_corvane_usage());
    EXPECT_FALSE(converter.chains_cmyk_correction());

    // Only the version differs from the first spec. The load still succeeds, but the corrections
    // are not offered.
    Dat_spec version4 = cmy64;
    version4.version = 4;
    const String_desc four_path = files.write("four.dat", dat_fixture::build(version4));
    ASSERT_EQ(converter.load(&four_path), 1U);
    EXPECT_FALSE(converter.has_cmyk_table());
    EXPECT_FALSE(converter.has_4d_table_only());
    EXPECT_EQ(converter.cmy64_table(), nullptr);
}

TEST(Kelm_dat_converter, XyzToRgbClipsEachChannel)
{
    const Dat_folder files;
    Dat_spec spec = table_spec([](int, int, int) { return Node{}; });
    spec.xyz_to_rgb = {2.824797F,   -1.165788F,  -0.4751099F, -0.9529399F, 1.873075F,
                       0.03234642F, 0.03391702F, -0.1775482F, 1.028464F};
    Kelm_dat_converter converter;
    const String_desc path = files.write("matrix.dat", dat_fixture::build(spec));
    ASSERT_EQ(converter.load(&path), 1U);

    float rgb[3] = {9, 9, 9};
    const float black[3] = {0, 0, 0};
    EXPECT_EQ(converter.xyz_to_rgb(black, rgb), 1);
    EXPECT_EQ(rgb[0], 0.0F);
    EXPECT_EQ(rgb[2], 0.0F);

    const float grey[3] = {20, 20, 20};
    EXPECT_EQ(converter.xyz_to_rgb(grey, rgb), 1);
    // Input is on a scale of 100, so 20 counts as 0.2. The first three matrix values form the R
    // row and sum to about 1.1839, giving R of about 0.2368.
    EXPECT_NEAR(rgb[0], 0.2F * (2.824797F - 1.165788F - 0.4751099F), 1e-5F);

    const float bright_red[3] = {80, 40, 5};
    // R is 0.8 × 2.824797 - 0.4 × 1.165788 - 0.05 × 0.4751099, about 1.77, and is cut to 1; G is
    // about -0.012 and becomes 0; B, about 0.0075, passes. Here 0 reports clipping although rgb is
    // filled in, whereas an unloaded converter returns 0 and writes nothing.
    EXPECT_EQ(converter.xyz_to_rgb(bright_red, rgb), 0);
    EXPECT_EQ(rgb[0], 1.0F);
    EXPECT_EQ(rgb[1], 0.0F);
    EXPECT_GT(rgb[2], 0.0F);
}
