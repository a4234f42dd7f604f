// Header fields, the tag directory, channel counts, creation dates and LUT queries, on profiles made
// by Little CMS (whose own reading is the reference) and on hand-made malformed images.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <string>

#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"
#include "tests/support/scoped_env.h"

namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is recorded here
// and the null pointer still goes back to the caller. Tests pass temporary images and use the
// block after they are gone, so the block has to keep the bytes itself.
Profile_block_ptr block_of(const Bytes& image)
{
    Profile_block_ptr block = Profile_block::from_memory(image, nullptr);
    EXPECT_TRUE(block);
    return block;
}

// The optional keeps "no readable description" apart from an empty one, which the malformed
// directories below depend on.
std::optional<std::u16string> description_of(const Profile_block& block)
{
    String_desc text{dsc_type_w};
    if (!block.description(&text)) {
        return std::nullopt;
    }
    return text_of(text);
}

TEST(IccHeader, FieldsMatchLittleCms)
{
    struct Case {
        const char* name;
        Bytes image;
        int channels;
        int nclr;
    };
    // Named spaces such as CMYK report 0 from nclr_count even though they have channels; only the
    // 6CLR profile reports its number there.
    const Case cases[] = {
        {"srgb v4", fixture_srgb(4.3), 3, 0},
        {"srgb v2", fixture_srgb(2.1), 3, 0},
        {"gray", fixture_gray(), 1, 0},
        {"cmyk lut16", fixture_cmyk_lut16(), 4, 0},
        {"six channels", fixture_six_channel(), 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile_block_ptr block = block_of(c.image);
        cmsHPROFILE reference = cmsOpenProfileFromMem(c.image.data(), static_cast<cmsUInt32Number>(c.image.size()));
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(block->color_space(), static_cast<std::uint32_t>(cmsGetColorSpace(reference)));
        EXPECT_EQ(block->pcs(), static_cast<std::uint32_t>(cmsGetPCS(reference)));
        EXPECT_EQ(block->device_class(), static_cast<std::uint32_t>(cmsGetDeviceClass(reference)));
        EXPECT_EQ(block->rendering_intent(), cmsGetHeaderRenderingIntent(reference));
        const double version = cmsGetProfileVersion(reference);
        EXPECT_EQ(block->version_major(), static_cast<int>(version));
        // The version arrives as a double, so it is rounded before the digit is taken: 4.3 becomes
        // 43.5, then 43, then 3. Without the added half, a product just under 43 would give 2.
        EXPECT_EQ(block->version_minor(), static_cast<int>(version * 10 + 0.5) % 10);
        EXPECT_EQ(block->version_patch(), 0);
        EXPECT_EQ(block->channel_count(), c.channels);
        EXPECT_EQ(block->nclr_count(), c.nclr);
        // Comparing an optional with a string fails when the optional is empty, so a missing
        // description cannot match an empty reference text.
        EXPECT_EQ(description_of(*block), lcms_description(c.image));
        cmsCloseProfile(reference);
    }
    // The magic as it stands in memory, not swapped.
    const Bytes srgb = fixture_srgb();
    // The bytes of "acsp" are 61 63 73 70; loaded as a word on a little-endian machine they read
    // 0x70736361.
    EXPECT_EQ(icc_header_magic(srgb), 0x70736361U);
    // The magic takes bytes 36 to 39, so a header of 39 bytes is one short and yields 0.
    EXPECT_EQ(icc_header_magic(std::span(srgb).first(39)), 0U);
}

TEST(IccHeader, ChannelCountsBySignature)
{
    // In the nCLR names the first character counts from 1 to 9 and on from A = 10 to G = 16, so
    // 0CLR and HCLR fall just outside. Lower case and the MCH6 form are unknown and give 0
    // channels.
    const std::pair<const char*, int> cases[] = {
        {"XYZ ", 3},  {"Lab ", 3},  {"Luv ", 3},  {"YCbr", 3}, {"Yxy ", 3}, {"RGB ", 3}, {"HSV ", 3},
        {"HLS ", 3},  {"CMY ", 3},  {"CMYK", 4},  {"GRAY", 1}, {"1CLR", 1}, {"6CLR", 6}, {"9CLR", 9},
        {"ACLR", 10}, {"FCLR", 15}, {"GCLR", 16}, {"HCLR", 0}, {"0CLR", 0}, {"MCH6", 0}, {"rgb ", 0},
    };
    for (const auto& [name, channels] : cases) {
        SCOPED_TRACE(name);
        // The casts to unsigned char stop a negative char from spreading into the higher bits.
        // "6CLR" becomes 0x36434C52.
        const std::uint32_t signature = (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
                                        (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
                                        (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
                                        std::uint32_t{static_cast<unsigned char>(name[3])};
        EXPECT_EQ(icc_space_channels(signature), channels);
        // Characters two and three tell the nCLR names from the rest, so RGB and CMYK must answer
        // 0 here whatever their channel count.
        EXPECT_EQ(icc_nclr_channels(signature), name[1] == 'C' && name[2] == 'L' ? channels : 0);
    }
}

TEST(IccHeader, CreationDateIsLocalStandardTimeNormalised)
{
    // The zone must have summer time for the July case. Berlin's starts on the last Sunday of
    // March, so 14 March is still standard time.
    const Scoped_time_zone tz("Europe/Berlin");  // the date is read as local time
    struct Case {
        std::uint16_t field[6];
        int year, month, day, hour, minute, second, week_day, year_day;
    };
    // The expected values follow std::tm: years from 1900, months and days of the year from 0,
    // Sunday as day 0. For 14 March the day of the year is 31 + 28 + 13 = 72.
    const Case cases[] = {
        // Winter: read as it stands; the week and year days are filled.
        {{2009, 3, 14, 15, 9, 26}, 109, 2, 14, 15, 9, 26, 6, 72},
        // Summer: the fields are taken as standard time, so local time shows an hour more.
        {{2009, 7, 1, 12, 0, 0}, 109, 6, 1, 13, 0, 0, 3, 181},
        // Out-of-range fields carry over: month 13 is January of the next year, second 60 a minute.
        {{2009, 13, 1, 0, 0, 60}, 110, 0, 1, 0, 1, 0, 5, 0},
    };
    for (const Case& c : cases) {
        Bytes image = fixture_gray();
        for (std::size_t i = 0; i < 6; ++i) {
            // The date is six big-endian 16-bit numbers starting at header byte 24, in the order
            // year, month, day, hours, minutes, seconds.
            put_be16(image, 24 + 2 * i, c.field[i]);
        }
        const auto block = block_of(image);
        // The stored numbers come back as they are, out-of-range ones included.
        const Icc_date_time stored = block->creation_date_time();
        const std::array<std::uint16_t, 6> numbers{stored.year,  stored.month,   stored.day,
                                                   stored.hours, stored.minutes, stored.seconds};
        EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), std::begin(c.field)));
        const std::tm t = block->creation_date();
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        EXPECT_EQ(t.tm_wday, c.week_day);
        EXPECT_EQ(t.tm_yday, c.year_day);
    }
}

TEST(IccTags, LookupFirstEntryWinsAndTagAtFollowsTheTable)
{
    const Bytes image = raw_profile({{icc_sig_cprt, text_tag("first")},
                                     {icc_sig_desc, text_tag("description")},
                                     {icc_sig_cprt, text_tag("second")}});
    const Profile_block_ptr block = block_of(image);
    const Icc_tag found = icc_find_tag(*block, icc_sig_cprt);
    ASSERT_TRUE(found.found());
    EXPECT_EQ(found.index, 0);
    EXPECT_EQ(found.signature, icc_sig_cprt);
    // Signature, reserved word, five letters and a terminator make 4 + 4 + 5 + 1 = 14 bytes. The
    // padding that brings the data to 16 in the image is not part of the tag.
    EXPECT_EQ(found.data.size(), 14U);
    EXPECT_FALSE(icc_find_tag(*block, icc_sig_a2b0).found());

    const Icc_tag third = block->tag_at(2);
    ASSERT_TRUE(third.found());
    EXPECT_EQ(third.signature, icc_sig_cprt);
    // Entry 2 starts 24 bytes into the table and its offset word follows the signature, so this
    // reads byte 160. The tag has to point into the block's own bytes and not into a copy.
    EXPECT_EQ(third.data.data(), block->data() + get_be32(image, 132 + 24 + 4));
    EXPECT_FALSE(block->tag_at(3).found());
    EXPECT_FALSE(block->tag_at(-1).found());
}

TEST(IccTags, ReversedMagicReadsTheCountLittleEndian)
{
    Bytes image = raw_profile({{icc_sig_desc, text_tag("reversed")}});
    // "psca" is "acsp" back to front, the sign that makes the lookup read the count in the other
    // byte order.
    image[36] = 'p';
    image[37] = 's';
    image[38] = 'c';
    image[39] = 'a';
    // The count in the opposite order; the entries stay big-endian.
    put_be32(image, 128, 0x01000000);
    const Profile_block_ptr block = block_of(image);
    EXPECT_EQ(description_of(*block), u"reversed");
    // tag_at reads the count big-endian: 0x01000000 entries cannot fit, so there are none.
    EXPECT_FALSE(block->tag_at(0).found());
}

// Directories that would send a reader outside the image. Each must answer from inside it.
TEST(IccTags, MalformedDirectoriesNeverReachOutside)
{
    const Bytes good = raw_profile({{icc_sig_cprt, text_tag("(c) Kelm")}, {icc_sig_desc, text_tag("Good")}});
    struct Case {
        const char* defect;
        Bytes image;
        std::optional<std::u16string> description;
        bool copyright_found;
    };
    // Each case changes its own copy of the good image, so the defects stay apart.
    const auto with = [&good](auto change) {
        Bytes image = good;
        change(image);
        return image;
    };
    const std::size_t desc_entry = 132 + 12;
    // The good image is 132 + 24 + 20 + 16 = 192 bytes. One entry too many is (192 - 132) / 12 + 1
    // = 6, whose table of 72 bytes overruns the 60 that remain. The count 0x80000002 times 12
    // would shrink to 24 in 32 bits, just the size of the real table, so the size test must not
    // lose the high bits.
    const Case cases[] = {
        {"intact", good, u"Good", true},
        {"count_past_end", with([](Bytes& b) { put_be32(b, 128, 0x00010000); }), std::nullopt, false},
        {"count_top_bit", with([](Bytes& b) { put_be32(b, 128, 0x80000002); }), std::nullopt, false},
        {"count_one_too_many",
         with([](Bytes& b) { put_be32(b, 128, static_cast<std::uint32_t>((b.size() - 132) / 12 + 1)); }), std::nullopt,
         false},
        {"offset_past_end",
         with([&](Bytes& b) { put_be32(b, desc_entry + 4, static_cast<std::uint32_t>(b.size() + 4)); }), std::nullopt,
         true},
        {"size_past_end", with([&](Bytes& b) { put_be32(b, desc_entry + 8, static_cast<std::uint32_t>(b.size())); }),
         std::nullopt, true},
        {"offset_plus_size_wraps", with([&](Bytes& b) {
             // The offset and size add up to 0x100000100, which 32 bits would cut to 0x100.
             put_be32(b, desc_entry + 4, 0xFFFFFF00);
             put_be32(b, desc_entry + 8, 0x00000200);
         }),
         std::nullopt, true},
        {"tag_ending_at_image_end", with([&](Bytes& b) {
             const std::uint32_t offset = get_be32(b, desc_entry + 4);
             // The description is the last tag, so its size grows from 13 to 16 bytes and takes in
             // the padding. Ending exactly at the end of the image is allowed, and the text still
             // stops at its terminator.
             put_be32(b, desc_entry + 8, static_cast<std::uint32_t>(b.size() - offset));
         }),
         u"Good", true},
        {"overlapping_tags", with([&](Bytes& b) {
             put_be32(b, desc_entry + 4, get_be32(b, 132 + 4));
             put_be32(b, desc_entry + 8, get_be32(b, 132 + 8));
         }),
         u"(c) Kelm", true},
        {"table_cut_short", with([](Bytes& b) { b.resize(150); }), std::nullopt, false},
        {"header_only", with([](Bytes& b) { b.resize(128); }), std::nullopt, false},
        {"count_cut_short", with([](Bytes& b) { b.resize(130); }), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defect);
        const Profile_block_ptr block = block_of(c.image);
        ASSERT_TRUE(block);
        EXPECT_EQ(description_of(*block), c.description);
        EXPECT_EQ(icc_find_tag(*block, icc_sig_cprt).found(), c.copyright_found);
        // Going up to index 3 also asks past the two entries of the good image, and the defects
        // with larger counts are asked by index too.
        for (std::int32_t i = 0; i < 4; ++i) {
            const Icc_tag tag = block->tag_at(i);
            if (tag.found()) {
                // The end of the data may equal the end of the block but not pass it.
                EXPECT_LE(tag.data.data() + tag.data.size(), block->data() + block->size());
            }
        }
    }
}

TEST(IccTags, TableKinds)
{
    EXPECT_EQ(block_of(fixture_srgb())->table_kinds(), icc_tables_trc);
    EXPECT_EQ(block_of(fixture_gray())->table_kinds(), icc_tables_trc);
    EXPECT_EQ(block_of(fixture_cmyk_lut16())->table_kinds(), icc_tables_a2b | icc_tables_b2a);
    EXPECT_EQ(block_of(fixture_six_channel())->table_kinds(), icc_tables_a2b);
    // The numbered variants count as well as the first ones, and the kind goes by signature alone:
    // these tags hold plain text and still set both bits.
    EXPECT_EQ(block_of(raw_profile({{icc_sig_a2b3, text_tag("x")}, {icc_sig_b2a2, text_tag("y")}}))->table_kinds(),
              icc_tables_a2b | icc_tables_b2a);
    EXPECT_EQ(block_of(raw_profile({}))->table_kinds(), 0);
}

TEST(IccTags, LutGridPoints)
{
    // The value -1 is a marker that no grid can have, so an output that was left alone can be told
    // from one that was written.
    int points = -1;
    EXPECT_TRUE(block_of(fixture_cmyk_lut16())->lut_grid_points(icc_sig_a2b0, &points));
    EXPECT_EQ(points, 9);
    points = -1;
    EXPECT_TRUE(block_of(fixture_six_channel())->lut_grid_points(icc_sig_a2b0, &points));
    EXPECT_EQ(points, 5);

    // A tag of another type, a missing tag, and the hostile LUT tags leave the output alone.
    Bytes lut8(48, 0);
    put_be32(lut8, 0, icc_signature("mft1"));
    // In the 'mft1' and 'mft2' types the grid size is the byte at 10.
    lut8[10] = 17;
    // The word at 24 is the CLUT offset, and 0 there means that the tag has no CLUT.
    Bytes mab_without_clut(32, 0);
    put_be32(mab_without_clut, 0, icc_type_lut_atob);
    Bytes mab_clut_past_tag = mab_without_clut;
    // The tag is 32 bytes long, so offset 32 is the first byte past it.
    put_be32(mab_clut_past_tag, 24, 32);
    Bytes mab_clut_at_end = mab_without_clut;
    put_be32(mab_clut_at_end, 24, 31);
    // Offset 31 is the last byte of the tag, and it holds the first grid size. That single byte is
    // enough for the query, so 33 is expected.
    mab_clut_at_end[31] = 33;
    // Ten bytes end just before the grid byte at index 10, so the type matches but there is
    // nothing to read.
    const Bytes lut16_cut_before_grid_byte = {'m', 'f', 't', '2', 0, 0, 0, 0, 3, 3};
    const Profile_block_ptr block = block_of(raw_profile({{icc_sig_a2b0, lut8},
                                                          {icc_sig_a2b1, mab_without_clut},
                                                          {icc_sig_a2b2, mab_clut_past_tag},
                                                          {icc_sig_b2a0, lut16_cut_before_grid_byte},
                                                          {icc_sig_b2a1, text_tag("not a table")},
                                                          {icc_sig_b2a2, mab_clut_at_end}}));
    // An expected -1 means that the call returns false and leaves the output as it was. The
    // signature icc_sig_a2b3 is not in the profile and covers the missing tag.
    const std::pair<std::uint32_t, int> cases[] = {
        {icc_sig_a2b0, 17}, {icc_sig_a2b1, -1}, {icc_sig_a2b2, -1}, {icc_sig_a2b3, -1},
        {icc_sig_b2a0, -1}, {icc_sig_b2a1, -1}, {icc_sig_b2a2, 33},
    };
    for (const auto& [signature, expected] : cases) {
        // The marker is set again for each signature, so a result from an earlier one cannot pass
        // for this one's.
        points = -1;
        EXPECT_EQ(block->lut_grid_points(signature, &points), expected >= 0);
        EXPECT_EQ(points, expected);
    }
}

}  // namespace
