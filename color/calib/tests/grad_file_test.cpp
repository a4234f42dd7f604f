// Gradation files: the binary header and its byte order, both data types, the XML form with its
// index rules, and the text export.
#include "color/calib/grad_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "color/calib/tests/calib_test_files.h"
#include "rtl/text/text_encoding.h"

namespace {

using calib_test::curve_of;
using calib_test::identity;
using calib_test::knots_near;
using calib_test::knots_of;
using calib_test::limit_of;
using calib_test::Named_files;
using calib_test::words;
using Knots = std::vector<std::pair<float, float>>;

// Copies four bytes out in the machine's own byte order; memcpy lets the offset be unaligned.
// There is no bounds check, so the caller must know that at + 4 lies inside the bytes.
std::uint32_t word_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Four curves and limits as a gradation carries them.
struct Gradation {
    // The curves differ in knot count (three, two and four, besides the identity) and in their end
    // tones, so a channel read from the wrong block shows up as a mismatch.
    std::array<Knot_curve, 4> curves = {curve_of({{0.0F, 0.0F}, {0.5F, 0.6F}, {1.0F, 1.0F}}),
                                        curve_of({{0.0F, 0.1F}, {1.0F, 0.9F}}), identity(),
                                        curve_of({{0.0F, 0.0F}, {0.3F, 0.2F}, {0.7F, 0.75F}, {1.0F, 0.95F}})};
    // Methods 0, 1 and 2 each occur, and no two ranges agree, so swapped channels or swapped
    // fields cannot compare equal by chance.
    std::array<CDensityLimit, 4> limits = {limit_of(0, 0.0F, 1.0F), limit_of(1, 0.5F, 0.9F), limit_of(2, 0.2F, 0.8F),
                                           limit_of(0, 0.4F, 0.6F)};
};

// Checks the raw bytes first and then the reader's result, so a writer and reader that share the
// same mistake in the layout cannot pass together.
TEST(GradationFile, TheWrittenHeaderAndTextAndTheirReadBack)
{
    const Named_files files;
    const String_desc name = files.name("curves.grd");
    const Gradation g;
    ASSERT_EQ(grad_write(&name, g.curves.data(), g.limits.data(), 4), 1U);

    const std::string bytes = files.read("curves.grd");
    // This has to stop the test on failure: the offsets read below, up to the word at 36, and the
    // substr calls rely on a complete header.
    ASSERT_GE(bytes.size(), grad_header_bytes);
    // The length 12 is passed because the literal contains zero bytes; without it the string would
    // end after the first byte. The expected bytes also fix the byte order on disk, low byte
    // first.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x01\0\0\0\x01\0\x01\0\x28\0\0\0", 12));
    EXPECT_EQ(word_at(bytes, 16), static_cast<std::uint32_t>(grad_type_knots));
    EXPECT_EQ(word_at(bytes, 32), grad_header_bytes);
    String_desc name8;
    // The text in the file ends with the file's own name in 8-bit form, so its length varies with
    // the name. The expected length is therefore computed from the encoded name and not written as
    // a constant.
    dsc_init_encode_ansi_n(&name8, &name);
    const std::string text = "Kelm Prismel Gradation V2: " + std::string(name8.text_n(), dsc_length_n(&name8));
    const std::uint32_t padded = word_at(bytes, 24);
    // The text gets at least three zero bytes and is then filled up to a multiple of 4. A text of
    // 41 bytes gives 47 / 4 * 4 = 44, three zeros; one of 42 gives 48, six zeros.
    EXPECT_EQ(padded, (text.size() + 3 + 3) / 4 * 4);
    // The word at 36 is where the data starts, directly behind the padded text, just as the word
    // at 32 is where the text starts. The other byte order test depends on this offset to find the
    // data.
    EXPECT_EQ(word_at(bytes, 36), grad_header_bytes + padded);
    EXPECT_EQ(bytes.substr(grad_header_bytes, padded), text + std::string(padded - text.size(), '\0'));
    // Header, padded text and data length must add up to the file size, so nothing may follow the
    // data.
    EXPECT_EQ(word_at(bytes, 12), bytes.size() - grad_header_bytes - padded);

    std::array<Knot_curve, 4> curves;
    std::array<CDensityLimit, 4> limits;
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 4), 1U);
    for (std::size_t c = 0; c < 4; ++c) {
        // Exact equality is right here because the binary form stores the floats themselves; the
        // XML test has to compare with a tolerance.
        EXPECT_EQ(knots_of(curves[c]), knots_of(g.curves[c])) << c;
        EXPECT_EQ(limits[c].GetMethod(), g.limits[c].GetMethod()) << c;
        EXPECT_EQ(limits[c].GetMin(), g.limits[c].GetMin()) << c;
        EXPECT_EQ(limits[c].GetMax(), g.limits[c].GetMax()) << c;
    }
}

TEST(GradationFile, AFileOfTheOtherByteOrderReadsToTheSameCurves)
{
    const Named_files files;
    const String_desc name = files.name("little.grd");
    const Gradation g;
    ASSERT_EQ(grad_write(&name, g.curves.data(), g.limits.data(), 4), 1U);
    std::string bytes = files.read("little.grd");
    // Every word of the header and the data reversed; the text is bytes and stays.
    const std::size_t data_at = word_at(bytes, 36);
    // Swaps the outer and the inner pair of each four-byte word, so 01 00 00 00 becomes 00 00 00
    // 01. The range is half open, and a rest shorter than four bytes would stay as it is.
    auto reverse_words = [&bytes](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at + 4 <= to; at += 4) {
            std::swap(bytes[at], bytes[at + 3]);
            std::swap(bytes[at + 1], bytes[at + 2]);
        }
    };
    reverse_words(0, grad_header_bytes);
    reverse_words(data_at, bytes.size());
    files.write("big.grd", bytes);
    const String_desc big = files.name("big.grd");

    std::array<Knot_curve, 4> curves;
    std::array<CDensityLimit, 4> limits;
    ASSERT_EQ(f_sr_grad_read_knots(&big, curves.data(), limits.data(), 4), 1U);
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(knots_of(curves[c]), knots_of(g.curves[c])) << c;
        EXPECT_EQ(limits[c].GetMax(), g.limits[c].GetMax()) << c;
    }
    // The byte reader has to recognise the reversed file as well, not just the knot reader.
    // Comparing whole tables covers the four channels and their limits at once.
    std::array<std::uint8_t, grad_table_bytes> little_table{};
    std::array<std::uint8_t, grad_table_bytes> big_table{};
    ASSERT_EQ(f_sr_grad_read(&name, little_table.data(), 0.0F), 1U);
    ASSERT_EQ(f_sr_grad_read(&big, big_table.data(), 0.0F), 1U);
    EXPECT_EQ(little_table, big_table);
}

TEST(GradationFile, ByteTablesAreTheToneThroughTheLimitRoundedAwayFromZero)
{
    const Named_files files;
    const String_desc name = files.name("half.grd");
    // A tone of 0.5 everywhere: 127.5 rounds to 128.
    const std::array<Knot_curve, 4> half = {curve_of({{0.0F, 0.5F}, {1.0F, 0.5F}}), identity(), identity(),
                                            curve_of({{0.0F, 0.0F}, {1.0F, 1.0F}})};
    // The first three limits span 0 to 1 and leave the tones alone, so the limit's effect can be
    // seen in the black channel by itself.
    const std::array<CDensityLimit, 4> limits = {limit_of(0, 0.0F, 1.0F), limit_of(0, 0.0F, 1.0F),
                                                 limit_of(0, 0.0F, 1.0F), limit_of(0, 0.2F, 0.6F)};
    ASSERT_EQ(grad_write(&name, half.data(), limits.data(), 4), 1U);
    std::array<std::uint8_t, grad_table_bytes> table{};
    // A scale of 0 stands for no scaling: the entries below keep their tone and do not become 0.
    ASSERT_EQ(f_sr_grad_read(&name, table.data(), 0.0F), 1U);
    for (std::size_t j = 0; j < 256; ++j) {
        ASSERT_EQ(table[j], 128) << j;
        // Channel c starts at 256 * c in the table. The identity must give back its own index, so
        // the trip through float and back may not lose a step.
        ASSERT_EQ(table[256 + j], j) << j;
    }
    // The limit shapes the black channel: its top is the limit's maximum.
    EXPECT_EQ(table[768 + 255], static_cast<std::uint8_t>(std::lround(limits[3].Apply(1.0F) * 255.0F)));
    // 10 / 255 is about 0.04, below the limit's minimum of 0.2, and such a tone passes through
    // unchanged.
    EXPECT_EQ(table[768 + 10], 10);

    // A scale multiplies before the low 8 bits are kept.
    ASSERT_EQ(f_sr_grad_read(&name, table.data(), 2.0F), 1U);
    // Shows that the scale comes before the rounding: 127.5 * 2 is 255, whereas the rounded 128 *
    // 2 would be 256 and leave 0 in the low 8 bits.
    EXPECT_EQ(table[0], 255);          // 255
    // The result wraps and does not saturate: 200 * 2 = 400, and 400 - 256 = 144.
    EXPECT_EQ(table[256 + 200], 144);  // 400 & 0xFF
}

TEST(GradationFile, KnotsOutsideTheUnitSquareAreClampedAndDensityLimitsAppliedWithoutAPlaceForThem)
{
    const Named_files files;
    // The fifth word is the number of knots, followed by that many x, y pairs. Here the first x
    // and the second y lie below 0 and the last pair lies above 1. The block is built by hand so
    // that these values reach the reader as they are.
    const std::string curve_block = words({1.0F, 1.0F, 0.04F, 0.01F, 3, -0.1F, 0.2F, 0.5F, -0.1F, 1.2F, 1.2F});
    const std::string identity_block = words({1.0F, 1.0F, 0.04F, 0.01F, 2, 0.0F, 0.0F, 1.0F, 1.0F});
    // A limit block follows its channel's curve block and holds method, minimum and maximum, in
    // that order.
    const std::string limit_block = words({0, 0.0F, 0.5F});
    std::string data = curve_block + limit_block;
    for (int c = 1; c < 4; ++c) {
        data += identity_block + words({0, 0.0F, 1.0F});
    }
    const String_desc name = files.name("wild.grd");
    ASSERT_EQ(grad_write_binary(&name, grad_type_knots, reinterpret_cast<const std::uint8_t*>(data.data()),
                                static_cast<std::uint32_t>(data.size())),
              1);

    std::array<Knot_curve, 4> curves;
    std::array<CDensityLimit, 4> limits;
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 4), 1U);
    // Clamping works on x and y separately and keeps the knot: (-0.1, 0.2) becomes (0, 0.2), (0.5,
    // -0.1) becomes (0.5, 0), and (1.2, 1.2) becomes (1, 1).
    EXPECT_EQ(knots_of(curves[0]), (Knots{{0.0F, 0.2F}, {0.5F, 0.0F}, {1.0F, 1.0F}}));
    EXPECT_EQ(limits[0].GetMax(), 0.5F);

    std::array<Knot_curve, 4> limited;
    // With null for the limits the caller has nowhere to receive them, so the reader works them
    // into the y values of the knots. A caller that passes limits gets the plain curves and must
    // apply the limits itself.
    ASSERT_EQ(f_sr_grad_read_knots(&name, limited.data(), nullptr, 4), 1U);
    CDensityLimit half;
    half.Set(0, 0.0F, 0.5F);
    // The clamp comes before the limit: the last knot is Apply(1.0), not Apply(1.2). The x
    // positions are not touched by the limit.
    EXPECT_EQ(knots_of(limited[0]), (Knots{{0.0F, half.Apply(0.2F)}, {0.5F, 0.0F}, {1.0F, half.Apply(1.0F)}}));
}

TEST(GradationFile, MissingChannelBlocksAreIdentitiesWithDefaultLimits)
{
    const Named_files files;
    const String_desc name = files.name("two.grd");
    const Gradation g;
    // Two channels are written and six are asked for below, so the reader has to fill four from
    // its defaults, two of them beyond the usual four.
    ASSERT_EQ(grad_write(&name, g.curves.data(), g.limits.data(), 2), 1U);
    std::array<Knot_curve, 6> curves;
    std::array<CDensityLimit, 6> limits;
    for (CDensityLimit& limit : limits) {
        // Starts from values that are not the defaults; otherwise limits the reader had left alone
        // would look the same as limits it had reset.
        limit.Set(2, 0.3F, 0.7F);
    }
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 6), 1U);
    EXPECT_EQ(knots_of(curves[1]), knots_of(g.curves[1]));
    for (std::size_t c = 2; c < 6; ++c) {
        EXPECT_TRUE(curves[c].is_identity()) << c;
        EXPECT_EQ(limits[c].GetMethod(), 0) << c;
        EXPECT_EQ(limits[c].GetMin(), 0.0F) << c;
        EXPECT_EQ(limits[c].GetMax(), 1.0F) << c;
    }
    // Four byte curves need all four blocks.
    std::array<std::uint8_t, grad_table_bytes> table{};
    // The knot reader fills missing channels with identities, but the byte reader refuses the same
    // file. Code that changes one of them should keep this difference.
    EXPECT_EQ(f_sr_grad_read(&name, table.data(), 0.0F), 0U);
}

TEST(GradationFile, RawCurvesGiveTheirBytesAndTheirMaskedSamplingPoints)
{
    const Named_files files;
    std::vector<std::uint8_t> data(grad_masked_table_bytes, 0);
    for (std::size_t j = 0; j < 1024; ++j) {
        // Falling curves: position p holds 255 - p, so a knot's y differs from its x except near
        // the middle, and swapped coordinates would be noticed.
        data[j] = static_cast<std::uint8_t>(255 - j % 256);
    }
    // Behind the 1024 curve bytes comes one mask byte per position, at 1024 + 256 * channel +
    // position. Bit 0 makes that position a knot.
    data[1024 + 0] = 1;  // channel 0: points at 0 and 255
    data[1024 + 255] = 1;
    data[1024 + 256 + 51] = 3;  // channel 1: one point at 51 (bit 0 set)
    data[1024 + 256 + 52] = 2;  // bit 0 clear: no point
    const String_desc name = files.name("raw.grd");
    ASSERT_EQ(grad_write_binary(&name, grad_type_raw, data.data(), static_cast<std::uint32_t>(data.size())), 1);
    // Raw files carry a text without the "V2" that knot files have; the prefix compared is 24
    // characters long.
    EXPECT_EQ(files.read("raw.grd").substr(grad_header_bytes, 24), "Kelm Prismel Gradation: ");

    std::array<std::uint8_t, grad_table_bytes> table{};
    ASSERT_EQ(f_sr_grad_read(&name, table.data(), 0.0F), 1U);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), data.begin()));

    std::array<Knot_curve, 5> curves;
    std::array<CDensityLimit, 5> limits;
    // Channel 4 has no raw data. Its limit is set to method 1 beforehand so that the reset to
    // method 0 can be seen below.
    limits[4].Set(1, 0.5F, 0.5F);
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 5), 1U);
    EXPECT_EQ(knots_of(curves[0]), (Knots{{0.0F, 1.0F}, {1.0F, 0.0F}}));
    // Position 51 gives x = 51 / 255 = 0.2, and its byte 255 - 51 = 204 gives y = 204 / 255 = 0.8.
    // Position 52 has mask 2, with bit 0 clear, and adds no knot.
    EXPECT_TRUE(knots_near(curves[1], {{0.2F, 0.8F}}));
    // An empty mask for a stored channel leaves a curve with no knots. That is not the same as a
    // channel past the stored four, which becomes the identity.
    EXPECT_EQ(curves[2].count(), 0);
    EXPECT_TRUE(curves[4].is_identity());
    EXPECT_EQ(limits[4].GetMethod(), 0);

    // Without the masks the knot reader has nothing to go on.
    ASSERT_EQ(grad_write_binary(&name, grad_type_raw, data.data(), grad_table_bytes), 1);
    EXPECT_EQ(f_sr_grad_read(&name, table.data(), 0.0F), 1U);
    EXPECT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 4), 0U);
}

TEST(GradationFile, FilesTheReadersRefuse)
{
    const Named_files files;
    const Gradation g;
    const String_desc good = files.name("good.grd");
    ASSERT_EQ(grad_write(&good, g.curves.data(), g.limits.data(), 4), 1U);
    const std::string written = files.read("good.grd");
    std::string other_type = written;
    // Offset 16 holds the type word; a 9 in its first byte makes it a type that neither reader
    // takes, while the rest of the file stays valid.
    other_type[16] = 9;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The 20 bytes end right behind the type word. The 30 bytes cut off the end are the 12 of the
    // last limit and 18 of the knots at 8 bytes each, so two knots go and a third is left
    // incomplete, while the header still states the full data length.
    const Case cases[] = {
        {"empty", ""},
        {"half a header", written.substr(0, 20)},
        {"another type", other_type},
        {"data cut inside a knot", written.substr(0, written.size() - 30)},
    };
    for (const Case& c : cases) {
        files.write("bad.grd", c.bytes);
        const String_desc name = files.name("bad.grd");
        std::array<std::uint8_t, grad_table_bytes> table{};
        std::array<Knot_curve, 4> curves;
        EXPECT_EQ(f_sr_grad_read(&name, table.data(), 0.0F), 0U) << c.name;
        EXPECT_EQ(f_sr_grad_read_knots(&name, curves.data(), nullptr, 4), 0U) << c.name;
    }
    const String_desc missing = files.name("missing.grd");
    const String_desc empty(dsc_type_w);
    std::array<std::uint8_t, grad_table_bytes> table{};
    std::array<Knot_curve, 4> curves;
    EXPECT_EQ(f_sr_grad_read(&missing, table.data(), 0.0F), 0U);
    EXPECT_EQ(f_sr_grad_read(&empty, table.data(), 0.0F), 0U);
    // The file itself is good in this call and the next, so the 0 comes from the null destination.
    // The last call checks a null name in the same way.
    EXPECT_EQ(f_sr_grad_read(&good, nullptr, 0.0F), 0U);
    EXPECT_EQ(f_sr_grad_read_knots(&good, nullptr, nullptr, 4), 0U);
    EXPECT_EQ(f_sr_grad_read_knots(nullptr, curves.data(), nullptr, 4), 0U);
}

TEST(GradationXml, WrittenAndReadBackWithAndWithoutLimits)
{
    const Named_files files;
    const Gradation g;
    const String_desc name = files.name("curves.xml");
    ASSERT_EQ(grad_write_xml(&name, g.curves.data(), g.limits.data(), 4), 1U);
    const std::string text = files.read("curves.xml");
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0U);
    EXPECT_NE(text.find("<Kelm_Prismel_Gradation NumChannels=\"4\">"), std::string::npos) << text;

    std::array<Knot_curve, 4> curves;
    std::array<CDensityLimit, 4> limits;
    // The same reader as for binary files is called, so callers need not know which form a file
    // has.
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 4), 1U);
    for (std::size_t c = 0; c < 4; ++c) {
        // Knots pass through decimal text on the way, hence the tolerance; the binary test above
        // demands exact equality.
        EXPECT_TRUE(knots_near(curves[c], knots_of(g.curves[c]))) << c;
        EXPECT_EQ(limits[c].GetMethod(), g.limits[c].GetMethod()) << c;
        EXPECT_EQ(limits[c].GetMin(), g.limits[c].GetMin()) << c;
    }
    // The same tone as bytes as from the binary form.
    const String_desc binary = files.name("curves.grd");
    ASSERT_EQ(grad_write(&binary, g.curves.data(), g.limits.data(), 4), 1U);
    std::array<std::uint8_t, grad_table_bytes> from_xml{};
    std::array<std::uint8_t, grad_table_bytes> from_binary{};
    ASSERT_EQ(f_sr_grad_read(&name, from_xml.data(), 0.0F), 1U);
    ASSERT_EQ(f_sr_grad_read(&binary, from_binary.data(), 0.0F), 1U);
    EXPECT_EQ(from_xml, from_binary);

    // Without limits in the file the readers' limits become the default.
    ASSERT_EQ(grad_write_xml(&name, g.curves.data(), nullptr, 4), 1U);
    // Set to something other than the default first, so that a limit the reader had skipped would
    // fail the two checks below.
    limits[1].Set(2, 0.5F, 0.5F);
    ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), limits.data(), 4), 1U);
    EXPECT_EQ(limits[1].GetMethod(), 0);
    EXPECT_EQ(limits[1].GetMax(), 1.0F);
}

TEST(GradationXml, TheIndexRules)
{
    const Named_files files;
    auto document = [](const std::string& children) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kelm_Prismel_Gradation NumChannels=\"4\">" + children +
               "</Kelm_Prismel_Gradation>";
    };
    const std::string half = "<Knot X=\"0\" Y=\"0\"/><Knot X=\"1\" Y=\"0.5\"/>";
    const Knots half_knots = {{0.0F, 0.0F}, {1.0F, 0.5F}};
    struct Case {
        const char* name;
        std::string children;
        // Per channel: 'h' the half curve, 'i' the identity, 'k' kept as it was, 'e' no knots.
        const char* channels;
    };
    // The letters follow from the last index in range of an int. In the second case it is 2:
    // channel 2 takes the half curve, channel 3 behind it becomes the identity, and 0 and 1 stay
    // as they were. With -3 even channel 0, which had been read, is reset. In the last case index
    // 3 comes without knots and leaves an empty curve.
    const Case cases[] = {
        {"indices 0 and 1 only",
         "<Cch_map_vec Index=\"0\">" + half + "</Cch_map_vec><Cch_map_vec Index=\"1\">" + half + "</Cch_map_vec>",
         "hhii"},
        {"out of range and not integers pass over",
         "<Cch_map_vec Index=\"7\">" + half + "</Cch_map_vec><Cch_map_vec Index=\"x\">" + half +
             "</Cch_map_vec><Cch_map_vec Index=\"1.5\">" + half + "</Cch_map_vec><Cch_map_vec Index=\"2\">" + half +
             "</Cch_map_vec><Other Index=\"3\"/>",
         "kkhi"},
        // The last index read is 7: no channel after it becomes the identity.
        {"a last index past the channels",
         "<Cch_map_vec Index=\"2\">" + half + "</Cch_map_vec><Cch_map_vec Index=\"7\"/>", "kkhk"},
        {"a negative last index resets every channel",
         "<Cch_map_vec Index=\"0\">" + half + "</Cch_map_vec><Cch_map_vec Index=\"-3\"/>", "iiii"},
        {"a density limit without a place is applied",
         "<Cch_map_vec Index=\"1\"><Knot X=\"0\" Y=\"0\"/><Knot X=\"1\" Y=\"1\"/></Cch_map_vec>"
         "<DensityLimit Index=\"1\" Method=\"0\" Min=\"0\" Max=\"0.5\"/><Cch_map_vec Index=\"3\"/>",
         "kLke"},
    };
    for (const Case& c : cases) {
        files.write("grad.dat", document(c.children));
        const String_desc name = files.name("grad.dat");
        std::array<Knot_curve, 4> curves;
        for (Knot_curve& curve : curves) {
            // A flat curve at 0.3 equals neither the half curve, the identity nor an empty curve,
            // so a kept channel can be told from the other outcomes.
            curve = curve_of({{0.0F, 0.3F}, {1.0F, 0.3F}});
        }
        ASSERT_EQ(f_sr_grad_read_knots(&name, curves.data(), nullptr, 4), 1U) << c.name;
        CDensityLimit half_limit;
        // Must match the DensityLimit element of the last case: method 0, from 0 to 0.5.
        half_limit.Set(0, 0.0F, 0.5F);
        for (std::size_t i = 0; i < 4; ++i) {
            Knots expected;
            switch (c.channels[i]) {
            case 'h':
                expected = half_knots;
                break;
            case 'i':
                expected = knots_of(identity());
                break;
            case 'k':
                expected = {{0.0F, 0.3F}, {1.0F, 0.3F}};
                break;
            case 'L':
                expected = {{0.0F, half_limit.Apply(0.0F)}, {1.0F, half_limit.Apply(1.0F)}};
                break;
            // Covers 'e': expected stays empty, as the curve should be.
            default:
                break;
            }
            EXPECT_EQ(knots_of(curves[i]), expected) << c.name << " channel " << i;
        }
    }
    // Another root is no gradation.
    files.write("other.xml", "<?xml version=\"1.0\"?><Gradation/>");
    const String_desc other = files.name("other.xml");
    std::array<Knot_curve, 4> curves;
    EXPECT_EQ(grad_read_xml(&other, curves.data(), nullptr, 4), 0U);
    std::array<std::uint8_t, grad_table_bytes> table{};
    EXPECT_EQ(f_sr_grad_read(&other, table.data(), 0.0F), 0U);
    files.write("broken.xml", "<?xml version=\"1.0\"?><Kelm_Prismel_Gradation>");
    const String_desc broken = files.name("broken.xml");
    // The root element is never closed. The check asks just for a status that is not ok and leaves
    // open which one.
    EXPECT_FALSE(cond_ok(f_sr_grad_read_knots(&broken, curves.data(), nullptr, 4)));
}

TEST(GradationXml, ValuesNoFloatHoldsRefuseTheFile)
{
    // A knot or density limit beyond the float range or read as infinity or NaN refuses the file, and
    // the caller's curves and limits stay as they were (the channels before it included); the same
    // file with a value a float holds reads.
    const Named_files files;
    auto document = [](const std::string& children) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kelm_Prismel_Gradation NumChannels=\"4\">"
               "<Cch_map_vec Index=\"0\"><Knot X=\"0\" Y=\"0\"/><Knot X=\"1\" Y=\"0.5\"/></Cch_map_vec>" +
               children + "</Kelm_Prismel_Gradation>";
    };
    // V marks the place for the value, once each as a knot's y, a knot's x and a limit's maximum.
    // No other capital V may appear in these strings, because the first one found is replaced.
    const std::string places[] = {
        "<Cch_map_vec Index=\"1\"><Knot X=\"0\" Y=\"0\"/><Knot X=\"1\" Y=\"V\"/></Cch_map_vec>",
        "<Cch_map_vec Index=\"1\"><Knot X=\"V\" Y=\"0\"/></Cch_map_vec>",
        "<DensityLimit Index=\"1\" Method=\"0\" Min=\"0\" Max=\"V\"/>",
    };
    for (const std::string& place : places) {
        // 1e999 is too large even for a double, while -1e39 fits a double but not a float, whose
        // range ends near 3.4e38. A range check made on the double alone would miss the second.
        // 0.75 is the counterpart that must read.
        for (const std::string value : {"1e999", "-1e39", "inf", "nan", "0.75"}) {
            std::string children = place;
            children.replace(children.find('V'), 1, value);
            files.write("grad.dat", document(children));
            const String_desc name = files.name("grad.dat");
            const Knots kept = {{0.0F, 0.3F}, {1.0F, 0.3F}};
            // Both ways of calling are tried because a null for the limits sends them into the
            // curves, and a refused file must leave the curves untouched there too.
            for (const bool with_limits : {false, true}) {
                std::array<Knot_curve, 4> curves;
                for (Knot_curve& curve : curves) {
                    curve = curve_of({{0.0F, 0.3F}, {1.0F, 0.3F}});
                }
                std::array<CDensityLimit, 4> limits;
                limits[1].Set(0, 0.25F, 0.5F);
                const Cond_value status =
                    f_sr_grad_read_knots(&name, curves.data(), with_limits ? limits.data() : nullptr, 4);
                if (value == "0.75") {
                    EXPECT_EQ(status, 1U) << children;
                    EXPECT_EQ(knots_of(curves[0]), (Knots{{0.0F, 0.0F}, {1.0F, 0.5F}})) << children;
                    // A file that reads does change the curves, so the checks for kept values
                    // below must be skipped.
                    continue;
                }
                // The status is a read error and not the 0 that an unknown root gives.
                EXPECT_EQ(status, zazo_errreafil) << children;
                // Channel 0 has valid knots that come before the bad value, and it must still be
                // unchanged. The reader therefore may not store a channel in the caller's array
                // until the whole file has been accepted.
                for (const Knot_curve& curve : curves) {
                    EXPECT_EQ(knots_of(curve), kept) << children;
                }
                EXPECT_EQ(limits[1].GetMin(), 0.25F) << children;
                EXPECT_EQ(limits[1].GetMax(), 0.5F) << children;
            }
            std::array<std::uint8_t, grad_table_bytes> table{};
            // Compares two truths: the byte reader must succeed for 0.75 and fail for the other
            // four values.
            EXPECT_EQ(f_sr_grad_read(&name, table.data(), 0.0F) == 1U, value == "0.75") << children;
        }
    }
}

TEST(GradationExport, FourFilesOfTheInverseCurves)
{
    const Named_files files;
    const String_desc name = files.name("job.grd");
    // Yellow: the identity; magenta: y = 0.5 x, whose inverse after normalising is the identity too;
    // cyan: a curve reaching 0.8 at 0.5, whose inverse is 0.5 at 0.8.
    const std::array<Knot_curve, 4> curves = {identity(), curve_of({{0.0F, 0.0F}, {1.0F, 0.5F}}),
                                              curve_of({{0.0F, 0.0F}, {0.5F, 0.8F}, {1.0F, 1.0F}}), identity()};
    // The output goes into files named after the channels, Yellow, Magenta, Cyan and Black, in the
    // order of the curves; "job" appears in none of the names read below.
    ASSERT_EQ(grad_export_text(&name, curves.data(), nullptr), 1U);

    const std::string yellow = files.read("Yellow.txt");
    std::string expected = "GradationSamplingPointsCount = \"11\"\r\nGradationSamplingPoints = {\r\n";
    for (int i = 0; i <= 10; ++i) {
        expected += "\t" + std::to_string(i) + " = \"" + std::to_string(10 * i) + "\"\r\n";
    }
    expected += "}\r\nGradationInkCoverages = {\r\n";
    // Stops the test on a mismatch, since the coverage lambda relies on this layout: a heading,
    // then one line per sampling point ending in CR LF.
    ASSERT_EQ(yellow.substr(0, expected.size()), expected);
    EXPECT_TRUE(yellow.ends_with("\"\r\n}\r\n"));
    // The coverages: "\t<i> = \"<value>\"".
    auto coverage = [](const std::string& text, int i) {
        const std::string key = "Coverages = {\r\n";
        std::size_t at = text.find(key) + key.size();
        for (int k = 0; k < i; ++k) {
            at = text.find("\r\n", at) + 2;
        }
        return std::strtod(text.c_str() + text.find('"', at) + 1, nullptr);
    };
    for (int i = 0; i <= 10; ++i) {
        EXPECT_NEAR(coverage(yellow, i), 10.0 * i, 1e-3) << i;
        EXPECT_NEAR(coverage(files.read("Magenta.txt"), i), 10.0 * i, 1e-3) << i;
    }
    // Entry 8 is the sampling point 80 %. The curve reaches 0.8 at 0.5, so the inverse there is 50
    // %.
    EXPECT_NEAR(coverage(files.read("Cyan.txt"), 8), 50.0, 1e-3);
    EXPECT_TRUE(files.exists("Black.txt"));
}

TEST(GradationExport, AChannelWithoutAnInverseWritesNothing)
{
    const Named_files files;
    const String_desc name = files.name("job.grd");
    const std::array<Knot_curve, 4> curves = {identity(), identity(), curve_of({{0.0F, 0.5F}, {1.0F, 0.0F}}),
                                              identity()};
    // The curve in channel 2 ends at a tone of 0, and normalising by the last tone would divide by
    // zero. Yellow is channel 0 and still must not exist, so the channels have to be checked
    // before the first file is written.
    EXPECT_EQ(grad_export_text(&name, curves.data(), nullptr), zazo_floleqzero);
    EXPECT_FALSE(files.exists("Yellow.txt"));
    // Through its density limit a last tone of 0 is the same.
    const std::array<Knot_curve, 4> plain = {identity(), identity(), identity(), identity()};
    // The curves are identities here; the maximum of 0 in channel 1 brings the last tone down to
    // 0, so the check must look at the tone after the limit.
    const std::array<CDensityLimit, 4> limits = {limit_of(0, 0.0F, 1.0F), limit_of(0, 0.0F, 0.0F),
                                                 limit_of(0, 0.0F, 1.0F), limit_of(0, 0.0F, 1.0F)};
    EXPECT_EQ(grad_export_text(&name, plain.data(), limits.data()), zazo_floleqzero);
    EXPECT_FALSE(files.exists("Yellow.txt"));
}

}  // namespace
