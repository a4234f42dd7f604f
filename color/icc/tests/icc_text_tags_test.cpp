// Decoding the three text tag types (well-formed and hostile) and making 'mluc' and 'desc' tags that
// Little CMS reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "color/icc/icc_read.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/profile_block.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"

namespace {

// A tag and what decoding it must give.
struct Decode_case {
    const char* what;
    Bytes tag;
    std::u16string text;
    std::uint64_t consumed;
};

void expect_decodes(std::span<const Decode_case> cases)
{
    for (const Decode_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t consumed = 12345;
        EXPECT_EQ(text_of(icc_tag_text(c.tag, &consumed)), c.text);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(IccTextTags, DecodesEachType)
{
    // The second record points back into the first one's text: consumed is the largest record end
    // (the first's), not the last record's nor the tag's size.
    Bytes shared_text = mluc_tag({{"deDE", u"Ausgabe"}, {"enUS", u"Output"}});
    put_be32(shared_text, 28 + 8, 40);

    Bytes desc_no_count = desc_tag("");
    put_be32(desc_no_count, 8, 0);
    Bytes text_latin1 = text_tag(
        "Gr\xFC\xDF"
        "e");

    const Decode_case cases[] = {
        // 'mluc': the first record whatever its language.
        {"mluc two records", mluc_tag({{"deDE", u"Ausgabe"}, {"enUS", u"Output"}}), u"Ausgabe", 16 + 24 + 14 + 12},
        {"mluc shared text", shared_text, u"Ausgabe", 16 + 24 + 14},
        {"mluc no records", mluc_tag({}), u"", 0},
        {"mluc surrogate pair", mluc_tag({{"enUS", u"\U0001F600"}}), u"\U0001F600", 32},
        // 'text': up to the terminator, or size - 9 bytes without one; ANSI is Windows-1252.
        {"text", text_tag("Copyright"), u"Copyright", 18},
        {"text unterminated", text_tag("Copyright", false), u"Copyrigh", 17},
        {"text of 8 bytes", text_tag("", false), u"", 9},
        {"text of 9 bytes", text_tag(""), u"", 9},
        {"text windows-1252", text_latin1,
         u"Gr\u00FC\u00DF"
         "e",
         14},
        {"text euro sign", text_tag("\x80"), u"\u20AC", 10},
        // 'desc': the ASCII part; consumed from the counts.
        {"desc", desc_tag("sRGB"), u"sRGB", 5 + 92},
        {"desc with unicode", desc_tag("sRGB", 5), u"sRGB", 5 + 90 + 10},
        {"desc ascii count 0", desc_no_count, u"", 0 + 92},
        // Anything else.
        {"other type", {'c', 'u', 'r', 'v', 0, 0, 0, 0}, u"", 0},
        {"shorter than a type", {'t', 'e', 'x'}, u"", 0},
        {"empty", {}, u"", 0},
    };
    expect_decodes(cases);
    // The consumed size is optional.
    EXPECT_EQ(text_of(icc_tag_text(text_tag("x"))), u"x");
}

// Counts and offsets that point outside the tag give an empty text and no size, never a read past it.
TEST(IccTextTags, HostileCountsAndOffsets)
{
    const Bytes mluc = mluc_tag({{"enUS", u"Output"}, {"deDE", u"Ausgabe"}});
    const Bytes desc = desc_tag("Display");
    const auto with = [](Bytes tag, std::size_t offset, std::uint32_t value) {
        put_be32(tag, offset, value);
        return tag;
    };
    const Decode_case cases[] = {
        {"mluc_huge_count", with(mluc, 8, 0x7FFFFFFF), u"", 0},
        {"mluc_negative_count", with(mluc, 8, 0xFFFFFFFF), u"", 0},
        {"mluc_count_one_past_table", with(mluc, 8, 5), u"", 0},
        {"mluc_first_offset_past_tag", with(mluc, 16 + 8, static_cast<std::uint32_t>(mluc.size())), u"", 0},
        {"mluc_first_length_past_tag", with(mluc, 16 + 4, 0x100), u"", 0},
        {"mluc_second_record_past_tag", with(mluc, 28 + 4, 0xFFFFFFF0), u"", 0},
        {"mluc_offset_plus_length_wraps", with(with(mluc, 16 + 8, 0xFFFFFFF0), 16 + 4, 0x20), u"", 0},
        {"mluc_cut_in_table", Bytes(mluc.begin(), mluc.begin() + 30), u"", 0},
        {"mluc_cut_before_count", Bytes(mluc.begin(), mluc.begin() + 10), u"", 0},
        // An odd byte length reads the whole units only.
        {"mluc_odd_length", with(mluc, 16 + 4, 3), u"O", 16 + 24 + 12 + 14},
        {"desc_ascii_count_huge", with(desc, 8, 0xFFFFFFFF), u"", 0},
        {"desc_ascii_past_tag", with(desc, 8, static_cast<std::uint32_t>(desc.size()) - 10), u"", 0},
        {"desc_cut_before_unicode", Bytes(desc.begin(), desc.begin() + 24), u"Display", 0},
        {"desc_cut_before_count", Bytes(desc.begin(), desc.begin() + 10), u"", 0},
    };
    expect_decodes(cases);
}

// A tag made here, put into a profile, read by Little CMS in the version it was made for.
std::u16string lcms_reads_description(const Bytes& tag, double version)
{
    Bytes image = raw_profile({{icc_sig_desc, tag}});
    put_be32(image, 8, version >= 4 ? 0x04300000 : 0x02100000);
    return lcms_description(image);
}

TEST(IccTextTags, MadeTagsHaveTheirSizesAndReadBack)
{
    struct Case {
        const char16_t* text;
        std::uint32_t version;
        std::size_t size;
        std::u16string read_back;  // by this module, and by Little CMS when the text is ASCII
    };
    const Case cases[] = {
        {u"abc", 0x02100000, 96, u"abc"},  // 3 + 91 = 94, padded
        {u"ab", 0x02100000, 96, u"ab"},    // 93, padded
        {u"a", 0x02100000, 92, u"a"},      // exactly a multiple of 4
        {u"", 0x02100000, 92, u""},
        {u"Gr\u00FC\u00DFe \u20AC", 0x03FFFFFF, 100, u"Gr\u00FC\u00DFe \u20AC"},
        {u"\u0410\u0411", 0x02400000, 96, u"??"},  // Windows-1252 cannot hold Cyrillic
        {u"abc", 0x04000000, 36, u"abc"},          // 'mluc': 28 + 6 + a zero unit
        {u"abcd", 0x04300000, 36, u"abcd"},
        {u"\u0410\u0411", 0x04200000, 32, u"\u0410\u0411"},
        {u"", 0x04000000, 28, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.size));
        String_desc text{dsc_type_w};
        dsc_assign_cstr_w(&text, c.text);
        const Bytes tag = icc_make_desc(&text, c.version);
        ASSERT_EQ(tag.size(), c.size);
        EXPECT_EQ(get_be32(tag, 0), c.version > 0x03FFFFFF ? icc_type_mluc : icc_type_desc);
        EXPECT_EQ(text_of(icc_tag_text(tag)), c.read_back);
        const bool ascii = std::all_of(c.read_back.begin(), c.read_back.end(), [](char16_t u) { return u < 0x80; });
        if (ascii || c.version > 0x03FFFFFF) {
            EXPECT_EQ(lcms_reads_description(tag, c.version > 0x03FFFFFF ? 4.3 : 2.1), c.read_back);
        }
    }
    // The 'mluc' record is English for the United States, 12 bytes, text at 28.
    String_desc text{dsc_type_w};
    dsc_assign_cstr_w(&text, u"abc");
    const Bytes mluc = icc_make_mluc(&text);
    EXPECT_EQ(get_be32(mluc, 8), 1U);
    EXPECT_EQ(get_be32(mluc, 12), 12U);
    EXPECT_EQ(std::string(mluc.begin() + 16, mluc.begin() + 20), "enUS");
    EXPECT_EQ(get_be32(mluc, 20), 6U);
    EXPECT_EQ(get_be32(mluc, 24), 28U);
    // A null text makes the empty tag.
    EXPECT_EQ(icc_make_mluc(nullptr).size(), 28U);
    EXPECT_EQ(icc_make_desc(nullptr, 0x02000000).size(), 92U);
}

TEST(IccTextTags, ProfileDescriptionAndCopyright)
{
    const Profile_block_ptr cmyk = Profile_block::from_memory(fixture_cmyk_lut16(), nullptr);
    String_desc text{dsc_type_w};
    ASSERT_TRUE(cmyk->description(&text));
    EXPECT_EQ(text_of(text), u"Synthetic CMYK");
    ASSERT_TRUE(cmyk->copyright(&text));
    EXPECT_EQ(text_of(text), u"Kelm test data");

    // Without the tag the output stays as it was; a malformed tag still counts as present.
    const Profile_block_ptr bare = Profile_block::from_memory(raw_profile({{icc_sig_cprt, {1, 2}}}), nullptr);
    dsc_assign_cstr_w(&text, u"unchanged");
    EXPECT_FALSE(bare->description(&text));
    EXPECT_EQ(text_of(text), u"unchanged");
    EXPECT_TRUE(bare->copyright(&text));
    EXPECT_EQ(text_of(text), u"");
}

}  // namespace
