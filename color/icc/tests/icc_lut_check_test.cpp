/*
 * Tests the check that a profile's table tags hold the data they declare, through icc_lut_tags_fit
 * for a whole image and icc_lut_tag_fits for the bytes of one tag. Intact fixtures and small
 * hand-built tags must pass. The refused ones start from a working profile with a few bytes
 * patched at offsets found through its tag directory, or from tags built with counts larger than
 * their data.
 */
#include "color/icc/icc_lut_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/transform_fixtures.h"

namespace {

// Where the data of the first tag with the signature starts in the image.
std::size_t tag_offset(const Bytes& image, std::uint32_t signature)
{
    // The tag count follows the 128-byte header, and the 12-byte entries start at 132: signature,
    // offset, size, each a big-endian word.
    const std::uint32_t count = get_be32(image, 128);
    for (std::uint32_t k = 0; k < count; ++k) {
        if (get_be32(image, 132 + 12 * k) == signature) {
            return get_be32(image, 132 + 12 * k + 4);
        }
    }
    // ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with offset
    // 0.
    ADD_FAILURE() << "no such tag";
    return 0;
}

Bytes be32(std::uint32_t value)
{
    Bytes out(4);
    put_be32(out, 0, value);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A 'curv' tag of `count` entries, of which `present` are there.
Bytes curve(std::uint32_t count, std::uint32_t present)
{
    // The declared count and the data are set apart, so a tag can lie: curve(1000000, 2) is 12 + 4
    // = 16 bytes long.
    return join({be32(icc_signature("curv")), be32(0), be32(count), Bytes(2 * std::size_t{present}, 0)});
}

// An 'mpet' tag with one 'clut' element of `inputs` x `outputs` channels and `points` per input, whose
// float data holds `floats` numbers.
Bytes mpet_clut(std::uint16_t inputs, std::uint16_t outputs, std::uint8_t points, std::size_t floats)
{
    // Element layout: signature, reserved word, channel counts at 8 and 10, sixteen grid bytes
    // from 12, floats from 28.
    Bytes element = join({be32(icc_signature("clut")), be32(0), Bytes(4, 0), Bytes(16, 0), Bytes(4 * floats, 0)});
    put_be16(element, 8, inputs);
    put_be16(element, 10, outputs);
    // The grid field has sixteen bytes, so the second bound keeps a larger input count from
    // writing into the floats.
    for (std::uint16_t k = 0; k < inputs && k < 16; ++k) element[12 + k] = points;
    // The element table has one entry, offset 24 and size at bytes 16 and 20, so the element
    // follows it directly.
    Bytes tag = join({be32(icc_signature("mpet")), be32(0), Bytes(4, 0), be32(1), be32(24),
                      be32(static_cast<std::uint32_t>(element.size())), element});
    put_be16(tag, 8, inputs);
    put_be16(tag, 10, outputs);
    return tag;
}

TEST(Icc_lut_check, ProfilesThatHoldTheirTablesPass)
{
    const std::vector<std::pair<const char*, Bytes>> profiles = {
        {"sRGB", fixture_srgb()},
        {"sRGB v2", fixture_srgb(2.1)},
        {"gray", fixture_gray()},
        {"lut16", fixture_cmyk_lut16()},
        {"six inks", fixture_six_channel()},
        {"CMYK model", fixture_cmyk_model()},
        {"device link", fixture_rgb_link()},
        {"15 inks", fixture_ncolor(15, 2)},
    };
    for (const auto& [what, image] : profiles) {
        EXPECT_TRUE(icc_lut_tags_fit(image)) << what;
    }
    // Three inputs of 2 points give 2 * 2 * 2 = 8 nodes, each with 3 outputs, so 24 floats fill
    // the grid exactly.
    EXPECT_TRUE(icc_lut_tag_fits(mpet_clut(3, 3, 2, 8 * 3)));
    EXPECT_TRUE(icc_lut_tag_fits(curve(256, 256)));
}

// Each fault declares a table that is not there (or a count no interpreter takes); before the check
// such a profile of a few hundred bytes made Little CMS allocate hundreds of megabytes.
TEST(Icc_lut_check, TablesDeclaredButNotThereAreRefused)
{
    const Bytes lut16 = fixture_cmyk_lut16();
    const std::size_t a2b0 = tag_offset(lut16, icc_sig_a2b0);
    const Bytes six = fixture_six_channel();
    const std::size_t six_a2b0 = tag_offset(six, icc_sig_a2b0);
    // In an 'mAB ' tag the words at 24 and 28 hold the CLUT and A-curve offsets, counted from the
    // start of the tag and not of the image.
    const std::size_t six_clut = six_a2b0 + get_be32(six, six_a2b0 + 24);
    const std::size_t six_a_curves = six_a2b0 + get_be32(six, six_a2b0 + 28);

    struct Case {
        const char* what;
        const Bytes& base;
        std::function<void(Bytes&)> patch;
    };
    // Most patches change one count and leave the tag's length alone. A curve of 0x80000000
    // two-byte entries needs 2^32 bytes, a product that would come to 0 in 32 bits.
    const Case cases[] = {
        {"lut16 with 255 grid points", lut16, [&](Bytes& b) { b[a2b0 + 10] = 255; }},
        {"lut16 with 15 outputs", lut16, [&](Bytes& b) { b[a2b0 + 9] = 15; }},
        {"lut16 without inputs", lut16, [&](Bytes& b) { b[a2b0 + 8] = 0; }},
        {"lut16 with 16 inputs", lut16, [&](Bytes& b) { b[a2b0 + 8] = 16; }},
        {"lut16 with 4097 curve entries", lut16, [&](Bytes& b) { put_be16(b, a2b0 + 48, 4097); }},
        {"lut16 with one curve entry", lut16, [&](Bytes& b) { put_be16(b, a2b0 + 50, 1); }},
        {"lut16 one byte short", lut16,
         [&](Bytes& b) {
             for (std::uint32_t k = 0; k < get_be32(b, 128); ++k) {
                 if (get_be32(b, 132 + 12 * k) == icc_sig_a2b0)
                     put_be32(b, 132 + 12 * k + 8, get_be32(b, 140 + 12 * k) - 1);
             }
         }},
        {"mAB with a larger grid", six, [&](Bytes& b) { b[six_clut + 2] = 200; }},
        {"mAB with 3-byte entries", six, [&](Bytes& b) { b[six_clut + 16] = 3; }},
        {"mAB with its CLUT past the tag", six, [&](Bytes& b) { put_be32(b, six_a2b0 + 24, 0x7FFFFFF0); }},
        {"mAB with a curve of 2^31 entries", six, [&](Bytes& b) { put_be32(b, six_a_curves + 8, 0x80000000); }},
    };
    for (const Case& c : cases) {
        // Each case patches its own copy, so faults do not add up and the base stays intact for
        // the next one.
        Bytes image = c.base;
        c.patch(image);
        EXPECT_FALSE(icc_lut_tags_fit(image)) << c.what;
    }

    const std::vector<std::pair<const char*, Bytes>> tags = {
        {"a curve of a million entries in 16 bytes", curve(1000000, 2)},
        {"a parametric curve of function 9", join({be32(icc_signature("para")), be32(0), be32(0x00090000)})},
        {"mpet with a 255-point grid", mpet_clut(3, 3, 255, 8 * 3)},
        {"mpet with 16 inputs", mpet_clut(16, 3, 2, 1)},
        {"mpet element past the tag",
         [] {
             Bytes tag = mpet_clut(3, 3, 2, 8 * 3);
             // Byte 20 is the size word of the only element entry.
             put_be32(tag, 20, 0xFFFFFF00);
             return tag;
         }()},
    };
    for (const auto& [what, tag] : tags) {
        EXPECT_FALSE(icc_lut_tag_fits(tag)) << what;
        // The same tag must also be refused when it is reached through a profile's directory.
        EXPECT_FALSE(icc_lut_tags_fit(raw_profile({{icc_sig_a2b0, tag}}))) << what;
    }
}

}  // namespace
