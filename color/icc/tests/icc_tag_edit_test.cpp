// Removing and inserting tags: the laid-out image, its order and padding, replacement of an existing
// signature, refusals, and images that Little CMS still reads.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "color/icc/icc_read.h"
#include "color/icc/icc_tag_edit.h"
#include "color/icc/icc_text_tags.h"
#include "color/icc/profile_block.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"

namespace {

// The directory as (signature, text of the tag) pairs.
std::vector<std::pair<std::uint32_t, std::u16string>> directory(const Profile_block& block)
{
    std::vector<std::pair<std::uint32_t, std::u16string>> entries;
    // The loop needs no count: the first index past the directory gives a tag that is not found,
    // and that ends it. A tag that is not a text type would be listed with an empty text.
    for (std::int32_t i = 0;; ++i) {
        const Icc_tag tag = block.tag_at(i);
        if (!tag.found()) {
            return entries;
        }
        entries.emplace_back(tag.signature, text_of(icc_tag_text(tag.data)));
    }
}

// Every tag's offset is a multiple of 4, the data lie behind the table in entry order, and the size
// word is the block's size.
void expect_laid_out(const Profile_block& block)
{
    const Bytes image(block.bytes().begin(), block.bytes().end());
    // The tag count is the word at 128. The table starts at 132 with 12 bytes an entry: signature,
    // offset, size.
    const std::uint32_t count = get_be32(image, 128);
    // The sum is kept in 64 bits so that a wrong count or size cannot wrap around to a matching
    // value.
    std::uint64_t cursor = 132 + 12 * std::uint64_t{count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t offset = get_be32(image, 132 + 12 * i + 4);
        const std::uint32_t size = get_be32(image, 132 + 12 * i + 8);
        // Equality with the running cursor rules out gaps, overlaps and shared data at once. The
        // cursor starts at a multiple of 4 and grows by padded sizes, so it also proves the
        // alignment.
        EXPECT_EQ(offset, cursor);
        cursor += size + icc_pad4(size);
    }
    // The cursor already includes the last tag's padding, so the block must end on a multiple of 4
    // too.
    EXPECT_EQ(cursor, block.size());
    EXPECT_EQ(get_be32(image, 0), block.size());
    EXPECT_EQ(block.layout_size(), block.size());
    EXPECT_TRUE(dsc_is_empty_w(&block.name()));
}

const std::uint32_t tag_a = icc_signature("aaaa");
const std::uint32_t tag_b = icc_signature("bbbb");
const std::uint32_t tag_c = icc_signature("cccc");

Profile_block_ptr abc()
{
    return Profile_block::from_memory(
        raw_profile({{tag_a, text_tag("A")}, {tag_b, text_tag("Bb")}, {tag_c, text_tag("Ccc")}}), nullptr);
}

TEST(IccTagEdit, SizesAndPadding)
{
    const Profile_block_ptr block = abc();
    // 10, 11 and 12 bytes of data, padded to 12 each.
    EXPECT_EQ(block->tag_data_size(), 36U);
    // Header and count word take 132 bytes, three table entries 36 and the padded data 36, which
    // makes 204.
    EXPECT_EQ(block->layout_size(), 132U + 36 + 36);
    EXPECT_EQ(icc_pad4(0), 0U);
    EXPECT_EQ(icc_pad4(5), 3U);
    EXPECT_EQ(icc_pad4(7), 1U);
    EXPECT_EQ(Profile_block::from_memory(raw_profile({}), nullptr)->tag_data_size(), 0U);
    Bytes top_bit = raw_profile({{tag_a, text_tag("A")}});
    // A count with its top bit set gives a data size of 0, although the one entry behind it is
    // sound.
    put_be32(top_bit, 128, 0x80000001);
    EXPECT_EQ(Profile_block::from_memory(top_bit, nullptr)->tag_data_size(), 0U);
}

TEST(IccTagEdit, RemoveKeepsTheOrderOfTheRest)
{
    const Profile_block_ptr block = abc();
    struct Case {
        std::int32_t index;
        std::vector<std::pair<std::uint32_t, std::u16string>> left;
    };
    const Case cases[] = {
        {0, {{tag_b, u"Bb"}, {tag_c, u"Ccc"}}},
        {1, {{tag_a, u"A"}, {tag_c, u"Ccc"}}},
        {2, {{tag_a, u"A"}, {tag_b, u"Bb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The edit returns a new block and leaves its source as it was, which is why all the cases
        // can start from the same one.
        const Profile_block_ptr edited = block->remove_tag_at(c.index);
        ASSERT_TRUE(edited);
        EXPECT_EQ(directory(*edited), c.left);
        expect_laid_out(*edited);
        // The header apart from the size word is the source's.
        EXPECT_TRUE(std::equal(edited->data() + 4, edited->data() + 128, block->data() + 4));
    }
    // Removal refuses an index equal to the count as well as a negative one, whereas insertion
    // takes both to mean the end.
    EXPECT_FALSE(block->remove_tag_at(3));
    EXPECT_FALSE(block->remove_tag_at(-1));
    const Profile_block_ptr single = Profile_block::from_memory(raw_profile({{tag_a, text_tag("A")}}), nullptr);
    const Profile_block_ptr none = single->remove_tag_at(0);
    ASSERT_TRUE(none);
    // Removing the last tag is allowed and leaves the 128-byte header and a zero count word.
    EXPECT_EQ(none->size(), 132U);
}

TEST(IccTagEdit, InsertPlacesReplacesAndAppends)
{
    const Profile_block_ptr block = abc();
    const Bytes x = text_tag("New");
    using Dir = std::vector<std::pair<std::uint32_t, std::u16string>>;
    const std::uint32_t tag_x = icc_signature("xxxx");
    struct Case {
        const char* what;
        std::uint32_t signature;
        std::int32_t index;
        Dir expected;
    };
    // The index counts in the source's directory, before a replaced entry is taken out. With a, b,
    // c and tag_a at index 2, the new entry goes in front of c and gives b, a, c; counted after
    // the removal, index 2 would have put it last.
    const Case cases[] = {
        {"front", tag_x, 0, {{tag_x, u"New"}, {tag_a, u"A"}, {tag_b, u"Bb"}, {tag_c, u"Ccc"}}},
        {"middle", tag_x, 2, {{tag_a, u"A"}, {tag_b, u"Bb"}, {tag_x, u"New"}, {tag_c, u"Ccc"}}},
        {"at the count", tag_x, 3, {{tag_a, u"A"}, {tag_b, u"Bb"}, {tag_c, u"Ccc"}, {tag_x, u"New"}}},
        {"negative", tag_x, -1, {{tag_a, u"A"}, {tag_b, u"Bb"}, {tag_c, u"Ccc"}, {tag_x, u"New"}}},
        // An existing signature: its entry goes, and the count stays.
        {"replace in place", tag_b, 1, {{tag_a, u"A"}, {tag_b, u"New"}, {tag_c, u"Ccc"}}},
        {"replace, index behind it", tag_a, 2, {{tag_b, u"Bb"}, {tag_a, u"New"}, {tag_c, u"Ccc"}}},
        {"replace, index before it", tag_c, 0, {{tag_c, u"New"}, {tag_a, u"A"}, {tag_b, u"Bb"}}},
        {"replace, appended", tag_a, -1, {{tag_b, u"Bb"}, {tag_c, u"Ccc"}, {tag_a, u"New"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Profile_block_ptr edited = block->insert_tag(c.signature, x, c.index);
        ASSERT_TRUE(edited);
        EXPECT_EQ(directory(*edited), c.expected);
        expect_laid_out(*edited);
    }
    // An empty tag is a valid entry.
    const Profile_block_ptr empty_tag = block->insert_tag(tag_x, {}, 0);
    ASSERT_TRUE(empty_tag);
    EXPECT_EQ(empty_tag->tag_at(0).data.size(), 0U);
    expect_laid_out(*empty_tag);
}

TEST(IccTagEdit, SharedDataIsCopiedPerEntry)
{
    // The fixture writes separate data for its tags, so the sharing is made by hand: the second
    // entry gets the offset and size of the first.
    Bytes image = raw_profile({{tag_a, text_tag("Shared")}, {tag_b, text_tag("Other")}});
    // Both entries point at the first tag's data.
    put_be32(image, 132 + 12 + 4, get_be32(image, 132 + 4));
    put_be32(image, 132 + 12 + 8, get_be32(image, 132 + 8));
    const Profile_block_ptr edited = Profile_block::from_memory(image, nullptr)->insert_tag(tag_c, text_tag("C"), -1);
    ASSERT_TRUE(edited);
    EXPECT_EQ(directory(*edited), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                      {tag_a, u"Shared"}, {tag_b, u"Shared"}, {tag_c, u"C"}}));
    // Equal texts at different addresses show that the sharing is given up: each entry gets its
    // own copy, as the gapless layout requires.
    EXPECT_NE(edited->tag_at(0).data.data(), edited->tag_at(1).data.data());
    expect_laid_out(*edited);
}

// Editing checks every entry before it copies anything: a malformed directory gives no new block.
TEST(IccTagEdit, MalformedDirectoriesAreRefused)
{
    const Bytes good = raw_profile({{tag_a, text_tag("A")}, {tag_b, text_tag("B")}});
    // The lambda patches a fresh copy of the good image, so each case carries a single defect.
    const auto with = [&good](std::size_t offset, std::uint32_t value) {
        Bytes image = good;
        put_be32(image, offset, value);
        return image;
    };
    // In the last case the offset 0xFFFFFFFC plus the tag's 10 bytes would come to 6 in 32-bit
    // arithmetic and look as if it fitted, so the bounds check must not wrap.
    const std::pair<const char*, Bytes> cases[] = {
        {"count_past_end", with(128, 1000)},
        {"offset_past_end", with(132 + 12 + 4, static_cast<std::uint32_t>(good.size() + 1))},
        {"size_past_end", with(132 + 12 + 8, static_cast<std::uint32_t>(good.size()))},
        {"offset_plus_size_wraps", with(132 + 4, 0xFFFFFFFC)},
    };
    for (const auto& [defect, image] : cases) {
        SCOPED_TRACE(defect);
        const Profile_block_ptr block = Profile_block::from_memory(image, nullptr);
        // Loading accepts these images; the refusal comes from the edit. A caller must therefore
        // be ready for a null result even from a block that was made without trouble.
        ASSERT_TRUE(block);
        EXPECT_FALSE(block->remove_tag_at(0));
        EXPECT_FALSE(block->insert_tag(tag_c, text_tag("C"), 0));
        // In the wrapping case the bad entry is the very one being removed or replaced, and the
        // edit is still refused.
        EXPECT_FALSE(block->insert_tag(tag_a, text_tag("C"), 0));
    }
}

TEST(IccTagEdit, PutTagChecksItsRoom)
{
    // The 0xEE filling tells bytes that were written, padding zeros included, from bytes left
    // alone.
    Bytes image(32, 0xEE);
    const Bytes data = {1, 2, 3, 4, 5};
    std::uint64_t cursor = 12;
    // The entry goes to 0 and the data to the cursor at 12. Five bytes and three of padding move
    // the cursor to 20.
    ASSERT_TRUE(icc_put_tag(image, 0, cursor, tag_a, data));
    EXPECT_EQ(cursor, 20U);
    EXPECT_EQ(get_be32(image, 0), tag_a);
    EXPECT_EQ(get_be32(image, 4), 12U);
    EXPECT_EQ(get_be32(image, 8), 5U);
    EXPECT_EQ(Bytes(image.begin() + 12, image.begin() + 20), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(image[20], 0xEE);

    const Bytes before = image;
    // The data would end at 31 but the padding at 34, past the 32 bytes of the image.
    cursor = 26;  // 5 bytes fit, their padding does not
    EXPECT_FALSE(icc_put_tag(image, 0, cursor, tag_b, data));
    cursor = 12;
    // Here the data would fit at 12 to 20, but a 12-byte entry at 24 would end at 36.
    EXPECT_FALSE(icc_put_tag(image, 24, cursor, tag_b, data));  // the entry would pass the end
    EXPECT_EQ(cursor, 12U);
    // A refusal writes nothing at all, neither the entry nor part of the data, so the room must be
    // checked before the first write.
    EXPECT_EQ(image, before);
}

TEST(IccTagEdit, LittleCmsReadsEditedProfiles)
{
    const Profile_block_ptr cmyk = Profile_block::from_memory(fixture_cmyk_lut16(), nullptr);
    String_desc text{dsc_type_w};
    dsc_assign_cstr_w(&text, u"Edited description");
    // A version 2 number makes a 'desc' tag rather than 'mluc'.
    const Bytes desc = icc_make_desc(&text, 0x02100000);
    // The fixture already has a description, so this replaces it and moves it to the front.
    const Profile_block_ptr edited = cmyk->insert_tag(icc_sig_desc, desc, 0);
    ASSERT_TRUE(edited);
    // The index is looked up in the edited block because the insertion may have shifted the
    // entries.
    const Icc_tag removed_copyright = icc_find_tag(*edited, icc_sig_cprt);
    ASSERT_TRUE(removed_copyright.found());
    const Profile_block_ptr final_block = edited->remove_tag_at(removed_copyright.index);
    ASSERT_TRUE(final_block);

    cmsHPROFILE profile = cmsOpenProfileFromMem(final_block->data(), final_block->size());
    ASSERT_NE(profile, nullptr);
    char buffer[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Edited description");
    EXPECT_FALSE(cmsIsTag(profile, cmsSigCopyrightTag));
    EXPECT_TRUE(cmsIsTag(profile, cmsSigAToB0Tag));
    // The LUT still reads: a transform can be built from it.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_CMYK_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    // An EXPECT and not an ASSERT, so that a failed creation still reaches the calls below that
    // close both profiles.
    EXPECT_NE(transform, nullptr);
    if (transform != nullptr) {
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
}

}  // namespace
