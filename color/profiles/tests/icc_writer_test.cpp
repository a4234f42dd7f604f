/*
 * Builds ICC profiles in memory and checks them by three routes: raw big-endian words at fixed
 * offsets, the project's own readers, and Little CMS as an independent judge of the format. A
 * writer is first prepared by start_link, then given tags, and then either examined through its
 * recorded entries with entry_of or turned into a complete image by serialized. The tag makers
 * that need no writer are called directly on plain vectors or arrays. The tests share one piece of
 * process-wide state, the automatic-test switch set by the registry environment, and the date test
 * has to put it back after turning it off.
 */
#include "color/profiles/icc_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

// The Windows stand-in types come before Little CMS, which defines TRUE and FALSE as macros.
#include "win/registry.h"

#include "color/profiles/icc_colorants.h"
#include "color/profiles/tests/writer_fixtures.h"
#include "color/icc/icc_read.h"
#include "rtl/system/install_key.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desc_literals.h"
#include "rtl/system/tests/scratch_registry.h"

using namespace writer_test;

namespace {

// Registered during static initialization, so the switch is on before the first test runs.
// GoogleTest takes ownership of the environment and deletes it, so nothing here may free it.
[[maybe_unused]] const auto* const registry_environment = ::testing::AddGlobalTestEnvironment(
    new Scratch_registry_environment("lumora_writer_registry", Scratch_registry_environment::Automatic_test::on));

// EXPECT is used because the ASSERT macros return void and cannot appear in a function that
// returns a value. After a failure the returned pointer may therefore be null, and a caller that
// must stop there has to assert on it.
Profile_block_ptr serialized(Icc_writer& writer)
{
    Profile_block_ptr block;
    EXPECT_EQ(writer.serialize(&block), 1U);
    return block;
}

// A writer with a link header and nothing else.
void start_link(Icc_writer& writer, std::uint32_t version = 0)
{
    // Runs again when a writer is reused, as the date test does. Version 0 selects the default,
    // which the header test pins to 0x02100000.
    writer.init_lists();
    writer.init_header(icc_class_link, icc_space_cmyk, icc_space_cmyk, version);
}

// Returns null when the signature is absent. The result refers to an entry in the writer's own
// list, so look it up again after adding or replacing tags.
const Icc_tag_entry* entry_of(const Icc_writer& writer, std::uint32_t signature)
{
    for (const Icc_tag_entry& e : writer.tags()) {
        if (e.signature == signature) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

TEST(Icc_writer, HeaderReadsAsLittleCmsExpects)
{
    Icc_writer writer;
    start_link(writer);
    writer.set_rendering_intent(2);
    const Profile_block_ptr block = serialized(writer);
    ASSERT_TRUE(block);
    const auto bytes = block->bytes();
    // The default version word, since start_link passed 0.
    EXPECT_EQ(be32(bytes, 8), 0x02100000U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 80, 4), "Vrk ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 40, 4), "MSFT");
    // The illuminant as three s15Fixed16 numbers: 0xF6D5 / 65536 is about 0.9642, 0x10000 is
    // exactly 1, and 0xD32C / 65536 is about 0.8249, which is D50.
    EXPECT_EQ(be32(bytes, 68), 0x0000F6D5U);
    EXPECT_EQ(be32(bytes, 72), 0x00010000U);
    EXPECT_EQ(be32(bytes, 76), 0x0000D32CU);
    for (std::size_t i = 84; i < 128; ++i) {
        EXPECT_EQ(bytes[i], 0) << "profile ID and reserved byte " << i;
    }

    const Lcms_profile lcms = open_lcms(*block);
    ASSERT_TRUE(lcms);
    EXPECT_EQ(cmsGetDeviceClass(lcms.get()), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(lcms.get()), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(lcms.get()), cmsSigCmykData);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(lcms.get()), 2U);
    // The same four characters as at byte 80, read as one big-endian number: 0x56 'V', 0x72 'r',
    // 0x6B 'k', 0x20 space.
    EXPECT_EQ(cmsGetHeaderCreator(lcms.get()), 0x56726B20U);
    EXPECT_EQ(cmsGetEncodedICCversion(lcms.get()), 0x02100000U);

    Icc_writer v4;
    start_link(v4, 0x04300000);
    const Profile_block_ptr v4_block = serialized(v4);
    EXPECT_EQ(be32(v4_block->bytes(), 8), 0x04300000U);
}

TEST(Icc_writer, CreationDateIsFixedOnlyForAutomaticTests)
{
    Icc_writer writer;
    start_link(writer);
    Profile_block_ptr block = serialized(writer);
    const Icc_date_time fixed = block->creation_date_time();
    EXPECT_EQ(fixed.year, 1999);
    EXPECT_EQ(fixed.month, 12);
    EXPECT_EQ(fixed.day, 31);
    EXPECT_EQ(fixed.hours, 23);
    EXPECT_EQ(fixed.minutes, 59);
    EXPECT_EQ(fixed.seconds, 59);

    // With the switch off the date has to come from the clock. The header setup and the
    // serialization both lie between the two clock readings, so the check holds whichever of them
    // takes the time.
    set_automatic_test(false);
    const std::time_t before = std::time(nullptr);
    start_link(writer);
    block = serialized(writer);
    const std::time_t after = std::time(nullptr);
    // Restored before any check, because the switch outlives this test.
    set_automatic_test(true);
    const Icc_date_time now = block->creation_date_time();
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, while the profile stores both as written.
    // timegm reads the fields as UTC, so a date stamped in local time would fall outside the
    // bounds wherever the zone differs from UTC.
    utc.tm_year = now.year - 1900;
    utc.tm_mon = now.month - 1;
    utc.tm_mday = now.day;
    utc.tm_hour = now.hours;
    utc.tm_min = now.minutes;
    utc.tm_sec = now.seconds;
    const std::time_t written = timegm(&utc);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
}

TEST(Icc_writer, TagsReplaceByMovingToTheEnd)
{
    Icc_writer writer;
    start_link(writer);
    const String_desc first = wide("first");
    const String_desc second = wide("second");
    ASSERT_TRUE(writer.set_description(&first));
    // A null white point asks for the default, whose values are checked below.
    ASSERT_TRUE(writer.set_media_white(nullptr));
    ASSERT_TRUE(writer.set_description(&second));
    const Profile_block_ptr block = serialized(writer);
    // The description was set first and again last. Only one copy remains, and it stands after the
    // white point instead of in its old place.
    EXPECT_EQ(tag_order(*block), (std::vector<std::string>{"wtpt", "desc"}));
    String_desc text(dsc_type_w);
    ASSERT_TRUE(block->description(&text));
    EXPECT_EQ(std::u16string(text.text_w(), dsc_length_w(&text)), u"second");

    // The default white, as Little CMS reads it.
    const Lcms_profile lcms = open_lcms(*block);
    // Little CMS owns what cmsReadTag returns, so the pointer must not be freed and is good only
    // while the profile handle lives.
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(lcms.get(), cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    EXPECT_NEAR(white->X, 0.86, 1e-4);
    EXPECT_NEAR(white->Y, 0.90, 1e-4);
    EXPECT_NEAR(white->Z, 0.75, 1e-4);
}

TEST(Icc_writer, CopyrightSpellsTheSignInVersion2Only)
{
    // "Kelm © 203" : ten characters holding one copyright sign.
    const std::u16string text = u"Kelm \u00A9 203";
    String_desc copyright(dsc_type_w);
    dsc_assign_buf_w(text.data(), text.size(), &copyright);

    Icc_writer writer;
    start_link(writer);
    ASSERT_TRUE(writer.set_copyright(&copyright));
    const Icc_tag_entry* v2 = entry_of(writer, icc_sig_cprt);
    ASSERT_NE(v2, nullptr);
    // The sign becomes the three characters "(c)", so ten characters grow to twelve. With the
    // 8-byte tag header and the closing NUL that gives 8 + 12 + 1 = 21, recorded without padding.
    EXPECT_EQ(v2->size, 21U);
    // The explicit length 13 keeps the closing NUL in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2->data.data()) + 8, 13), std::string("Kelm (c) 203\0", 13));

    Icc_writer v4;
    start_link(v4, 0x04200000);
    ASSERT_TRUE(v4.set_copyright(&copyright));
    const Profile_block_ptr block = serialized(v4);
    String_desc back(dsc_type_w);
    ASSERT_TRUE(block->copyright(&back));
    EXPECT_EQ(std::u16string(back.text_w(), dsc_length_w(&back)), text);
    // Version 4 stores the text as Unicode, so the sign survives unchanged.
    EXPECT_EQ(be32(icc_find_tag(*block, icc_sig_cprt).data, 0), icc_type_mluc);
}

TEST(Icc_writer, NumberEncodingsOfTheTagMakers)
{
    struct Gamma_case {
        double gamma;
        std::uint16_t word;
    };
    // Gamma is stored as a u8Fixed8 word: 2.2 x 256 = 563.2 is cut to 563. Values outside the
    // range are clamped, so 300 x 256 = 76800 becomes 0xFFFF and -1 becomes 0.
    for (const Gamma_case c :
         {Gamma_case{2.2, 563}, Gamma_case{1.0, 256}, Gamma_case{300.0, 0xFFFF}, Gamma_case{-1.0, 0}}) {
        Icc_writer writer;
        start_link(writer);
        ASSERT_TRUE(writer.set_red_gamma(c.gamma));
        const Icc_tag_entry* curve = entry_of(writer, icc_sig_rtrc);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->size, 16U);
        EXPECT_EQ(be16(curve->data, 12), c.word) << c.gamma;
    }

    struct Curve_case {
        std::uint32_t count;
        std::uint32_t size;
    };
    // A curve needs 12 + 2n bytes, and padding is added even when that is already a multiple of 4.
    // So 255 points take 522 and grow to 524, 256 points take 524 and grow to 528, and an empty
    // curve takes 12 and grows to 16.
    for (const Curve_case c : {Curve_case{256, 528}, Curve_case{255, 524}, Curve_case{0, 16}}) {
        const std::vector<std::uint16_t> values(c.count, 0x1234);
        std::vector<std::uint8_t> tag;
        ASSERT_TRUE(icc_make_curv_tag(values.data(), c.count, &tag));
        EXPECT_EQ(tag.size(), c.size) << c.count;
        EXPECT_EQ(be32(tag, 8), c.count);
    }

    Icc_writer writer;
    start_link(writer);
    const double matrix[9] = {1.0479, 0.0229, -0.0502, 0.0296, 0.9904, -0.0171, -0.0092, 0.0151, 0.7519};
    ASSERT_TRUE(writer.set_adaptation(matrix));
    std::array<std::uint16_t, icc_vcgt_values> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Multiplying by 257 spreads 0..255 over the full 16-bit range, since 255 x 257 = 65535.
        // The ramp restarts every 256 values, once per channel.
        ramp[i] = static_cast<std::uint16_t>((i % 256) * 257);
    }
    ASSERT_TRUE(writer.set_video_gamma(ramp));
    const Icc_tag_entry* vcgt = entry_of(writer, icc_sig_vcgt);
    ASSERT_NE(vcgt, nullptr);
    EXPECT_EQ(vcgt->size, 1556U);
    // The last point of the first channel: the values start at byte 18 and take two bytes each.
    EXPECT_EQ(be16(vcgt->data, 18 + 2 * 255), 65535);
    const Profile_block_ptr block = serialized(writer);
    const Lcms_profile lcms = open_lcms(*block);
    const auto* chad = static_cast<const cmsFloat64Number*>(cmsReadTag(lcms.get(), cmsSigChromaticAdaptationTag));
    ASSERT_NE(chad, nullptr);
    for (std::size_t i = 0; i < 9; ++i) {
        // One unit of s15Fixed16 is allowed because the writer drops the fraction instead of
        // rounding.
        EXPECT_NEAR(chad[i], matrix[i], 1.0 / 65536);
    }
    // Negative entries go through s15Fixed16 as two's complement.
    EXPECT_EQ(be32(entry_of(writer, icc_sig_chad)->data, 8 + 4 * 2), static_cast<std::uint32_t>(-3289));
}

TEST(Icc_writer, EmptyDescriptionHasItsFixedLayout)
{
    std::array<std::uint8_t, icc_empty_desc_size> tag{};
    // A non-zero fill exposes bytes that the maker relies on the caller to clear.
    tag.fill(0xEE);
    icc_make_empty_desc_tag(tag);
    EXPECT_EQ(be32(tag, 0), icc_type_desc);
    EXPECT_EQ(be32(tag, 8), 1U);
    EXPECT_EQ(tag[12], 0);
    // The one-byte ASCII text ends at byte 12 and a 4-byte language code follows, so the Unicode
    // count lands on the unaligned offset 17. Its two units are the byte-order mark FEFF and a
    // terminator.
    EXPECT_EQ(be32(tag, 17), 2U);
    EXPECT_EQ(be32(tag, 21), 0xFEFF0000U);
    EXPECT_EQ(tag[27], 1);
    for (std::size_t i = 28; i < tag.size(); ++i) {
        EXPECT_EQ(tag[i], 0) << i;
    }
}

TEST(Icc_writer, ColorantTableGoesUnderClotForLinksAndClrtOtherwise)
{
    const std::string long_name(40, 'N');
    Icc_writer writer;
    start_link(writer);
    writer.add_colorant("Cyan", Float3{55.0F, -37.0F, -50.0F});
    writer.add_colorant(long_name.c_str(), Float3{50.0F, 0.0F, 0.0F});
    writer.add_colorant(nullptr, Float3{100.0F, 0.0F, 0.0F});
    EXPECT_TRUE(writer.colorant_table_is_out());
    Profile_block_ptr link = serialized(writer);
    EXPECT_EQ(tag_order(*link), (std::vector<std::string>{"clot"}));

    // The table reader of this library reads the names and Lab values back.
    Desc_array_n names;
    Float3_array lab;
    ASSERT_TRUE(colorant_names(*link, &names, &lab));
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(std::string(names[0].text_n(), dsc_length_n(&names[0])), "Cyan");
    // The name field keeps 31 characters and leaves room for a NUL, so the 40-character name is
    // cut. A null name reads back as empty.
    EXPECT_EQ(std::string(names[1].text_n(), dsc_length_n(&names[1])), long_name.substr(0, 31));
    EXPECT_EQ(dsc_length_n(&names[2]), 0U);
    EXPECT_NEAR(lab[0].x, 55.0F, 0.01F);
    EXPECT_NEAR(lab[0].y, -37.0F, 0.01F);
    EXPECT_NEAR(lab[0].z, -50.0F, 0.01F);

    std::vector<std::uint8_t> lut;
    const std::vector<std::uint8_t> tables(3 * 256), clut(2 * 2 * 2 * 3);
    ASSERT_TRUE(icc_make_lut8_tag(nullptr, 3, 2, 3, tables.data(), clut.data(), tables.data(), &lut));
    // Taken before the call, because argument evaluation order is unspecified and lut.size()
    // beside std::move(lut) could see an emptied vector.
    const auto size = static_cast<std::uint32_t>(lut.size());
    writer.add_tag(icc_sig_b2a0, std::move(lut), size);
    // The header still says link here. The added B2A0 tag alone changes where the colorant table
    // goes.
    EXPECT_FALSE(writer.colorant_table_is_out());
    const Profile_block_ptr output = serialized(writer);
    // The first serialization left its "clot" entry in the writer, so the second image carries
    // both tables, with the new one appended at the end.
    EXPECT_EQ(tag_order(*output), (std::vector<std::string>{"clot", "B2A0", "clrt"}));
}

TEST(Icc_writer, SequenceHoldsTheProfilesThatLoad)
{
    const Temp_folder folder("lumora_writer_sequence");
    const std::vector<std::uint8_t> rgb = lcms_rgb_profile();
    folder.write("rgb.icc", std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
    const String_desc loadable = text_test::path_w(folder / "rgb.icc");
    const String_desc missing = text_test::path_w(folder / "missing.icc");
    const String_desc empty(dsc_type_w);

    Icc_writer none;
    start_link(none);
    // With no profile to list, both tags are still written, each holding just its 12-byte head
    // with a count of zero.
    none.set_sequence(&empty, &empty, true);
    const Icc_tag_entry* pseq = entry_of(none, icc_sig_pseq);
    ASSERT_NE(pseq, nullptr);
    EXPECT_EQ(pseq->size, 12U);
    EXPECT_EQ(be32(pseq->data, 8), 0U);
    EXPECT_EQ(entry_of(none, icc_sig_psid)->size, 12U);

    Icc_writer one;
    start_link(one);
    // The missing file is skipped without an empty slot, so the count is 1 although two paths were
    // given.
    one.set_sequence(&missing, &loadable, true);
    const Profile_block_ptr block = serialized(one);
    EXPECT_EQ(tag_order(*block), (std::vector<std::string>{"pseq", "psid"}));
    const Lcms_profile lcms = open_lcms(*block);
    ASSERT_TRUE(lcms);
    const auto* sequence = static_cast<const cmsSEQ*>(cmsReadTag(lcms.get(), cmsSigProfileSequenceDescTag));
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->n, 1U);

    // psid: one position record, the element on a 4-byte boundary after it, its description the
    // source's own 'mluc' text.
    const auto psid = icc_find_tag(*block, icc_sig_psid).data;
    EXPECT_EQ(be32(psid, 8), 1U);
    const std::uint32_t offset = be32(psid, 12);
    const std::uint32_t size = be32(psid, 16);
    // The 12-byte head plus one 8-byte position record puts the first element at 20.
    EXPECT_EQ(offset, 20U);
    EXPECT_EQ(offset % 4, 0U);
    EXPECT_EQ(psid.size(), (offset + size + 3) / 4 * 4);
    // The element opens with the 16-byte profile ID, and its description follows.
    EXPECT_EQ(be32(psid, offset + 16), icc_type_mluc);
    const auto* ids = static_cast<const cmsSEQ*>(cmsReadTag(lcms.get(), cmsSigProfileSequenceIdTag));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->n, 1U);
    char description[64] = {};
    cmsMLUgetASCII(ids->seq[0].Description, "en", "US", description, sizeof description);
    const Lcms_profile source(cmsOpenProfileFromMem(rgb.data(), static_cast<cmsUInt32Number>(rgb.size())));
    char source_description[64] = {};
    cmsGetProfileInfoASCII(source.get(), cmsInfoDescription, "en", "US", source_description, sizeof source_description);
    EXPECT_STREQ(description, source_description);
}

TEST(Icc_writer, SerialisedImageIsAlignedAndSizedAsItsFile)
{
    Icc_writer writer;
    start_link(writer);
    const String_desc path = wide("C:\\profiles\\odd name.icc");
    writer.set_name_tags(&path, nullptr, nullptr);
    const std::uint16_t odd[3] = {1, 2, 3};
    std::vector<std::uint8_t> curve;
    ASSERT_TRUE(icc_make_curv_tag(odd, 3, &curve));
    // The maker's buffer for three points is 20 bytes, 18 padded to the next multiple of 4, so the
    // odd size 19 stays within it and tests the padding between record and image.
    writer.add_tag(icc_signature("kTRC"), std::move(curve), 19);  // recorded unrounded
    const Profile_block_ptr block = serialized(writer);

    const Temp_folder folder("lumora_writer_file");
    const String_desc file = text_test::path_w(folder / "out.icc");
    ASSERT_EQ(block->save_to_file(&file), 1U);
    EXPECT_EQ(std::filesystem::file_size(folder / "out.icc"), block->size());
    EXPECT_EQ(be32(block->bytes(), 0), block->size());
    for (std::int32_t i = 0; block->tag_at(i).found(); ++i) {
        // The tag table starts at byte 132 with 12 bytes per entry, and the offset is the second
        // word, so the first tag's offset is at 136.
        const std::uint32_t offset = be32(block->bytes(), 132 + 12 * static_cast<std::uint64_t>(i) + 4);
        EXPECT_EQ(offset % 4, 0U) << "tag " << i;
    }
    // The name tags take the first three places, so the curve is at index 3. Its recorded size
    // comes back unrounded even though its place in the file is aligned.
    EXPECT_EQ(block->tag_at(3).data.size(), 19U);
    String_desc description(dsc_type_w);
    ASSERT_TRUE(block->description(&description));
    // The description is the file name with its extension but without the folder.
    EXPECT_EQ(std::u16string(description.text_w(), dsc_length_w(&description)), u"odd name.icc");
    String_desc copyright(dsc_type_w);
    ASSERT_TRUE(block->copyright(&copyright));
    EXPECT_EQ(std::u16string(copyright.text_w(), dsc_length_w(&copyright)), u"Message number 08018049");

    // The byte-order conversion is its own inverse, and leaves the creator alone.
    std::vector<std::uint8_t> image(block->bytes().begin(), block->bytes().end());
    ASSERT_TRUE(icc_swap_profile(image));
    // The header's "acsp" word at byte 36 is reversed, so 'p' comes first, and the big-endian tag
    // count 4 at byte 128 now starts with its low byte.
    EXPECT_EQ(image[36], 'p');
    EXPECT_EQ(image[80], 'V');
    EXPECT_EQ(image[128], 4);
    ASSERT_TRUE(icc_swap_profile(image));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), block->bytes().begin()));
    std::vector<std::uint8_t> short_image(100);
    // 100 bytes cannot hold the 128-byte header, so the conversion refuses the image.
    EXPECT_FALSE(icc_swap_profile(short_image));
}

TEST(Icc_writer, TablesThatDoNotFitASizeWordAreRefused)
{
    Icc_writer writer;
    start_link(writer);
    // A single word stands in for every table, so the size check has to come before any table is
    // read, or the writer would run past it.
    const std::uint16_t word = 0;
    // 15 inputs of 255 points: g^n alone passes 32 bits many times over.
    EXPECT_FALSE(writer.add_lut16(15, 2, 255, 3, 2, nullptr, &word, &word, &word, icc_sig_a2b0));
    // 8 inputs of 16 points, 8 outputs: 2^32 x 8 x 2 bytes, which wraps a 32-bit size to a small one.
    EXPECT_FALSE(writer.add_lut16(8, 2, 16, 8, 2, nullptr, &word, &word, &word, icc_sig_a2b0));
    std::vector<std::uint8_t> lut;
    const std::uint8_t byte = 0;
    // 255^8 is about 1.8 x 10^19, just under 2^64, so the product fits 64 bits but not the 32-bit
    // size field.
    EXPECT_FALSE(icc_make_lut8_tag(nullptr, 8, 255, 1, &byte, &byte, &byte, &lut));
    // A refusal leaves no trace: neither the tag list nor the output vector is touched.
    EXPECT_TRUE(writer.tags().empty());
    EXPECT_TRUE(lut.empty());
}
