// Making blocks, counting pointers, copies with another intent, equality and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"

namespace {

TEST(ProfileBlock, FactoriesTestTheImage)
{
    const Bytes srgb = fixture_srgb();
    Bytes reversed = srgb;
    // The magic word sits at byte 36 of the header. Its reversed spelling is accepted too, but
    // letter case matters.
    std::memcpy(reversed.data() + 36, "psca", 4);
    Bytes wrong_magic = srgb;
    std::memcpy(wrong_magic.data() + 36, "ACSP", 4);
    struct Case {
        const char* what;
        Bytes image;
        bool valid;
    };
    // 128 bytes, the header alone, are enough for a block, and one byte fewer is not. The tags
    // that the header promises are not looked for at this stage.
    const Case cases[] = {
        {"profile", srgb, true},
        {"header of 128 bytes", Bytes(srgb.begin(), srgb.begin() + 128), true},
        {"127 bytes", Bytes(srgb.begin(), srgb.begin() + 127), false},
        {"reversed magic", reversed, true},
        {"magic in capitals", wrong_magic, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Profile_block::is_valid_image(c.image), c.valid);
        const Profile_block_ptr copy = Profile_block::from_memory(c.image, nullptr);
        EXPECT_EQ(static_cast<bool>(copy), c.valid);

        // The spare byte gives even the empty image a buffer with room in it, while the size
        // handed over stays 0.
        std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[c.image.size() + 1]);
        std::copy(c.image.begin(), c.image.end(), owned.get());
        // Noted before the call, because a successful adopt empties the caller's pointer. The
        // address then shows whether the very same buffer was taken over or left behind.
        const std::uint8_t* address = owned.get();
        const Profile_block_ptr adopted =
            Profile_block::adopt(owned, static_cast<std::uint32_t>(c.image.size()), nullptr);
        EXPECT_EQ(static_cast<bool>(adopted), c.valid);
        if (c.valid) {
            // Taken over without a copy; the copy from memory is a copy.
            EXPECT_EQ(owned, nullptr);
            EXPECT_EQ(adopted->data(), address);
            EXPECT_NE(copy->data(), c.image.data());
            EXPECT_EQ(copy->size(), c.image.size());
            EXPECT_EQ(adopted->reference_count(), 1);
        } else {
            // Refused: the image is still the caller's.
            EXPECT_EQ(owned.get(), address);
        }
    }
    // A null pointer is refused even with a size that would be large enough.
    std::unique_ptr<std::uint8_t[]> none;
    EXPECT_FALSE(Profile_block::adopt(none, 4096, nullptr));
}

TEST(ProfileBlock, PointersCountAndTheLastReleaseFrees)
{
    const String_desc name = wide(u"Block");
    Profile_block_ptr first = Profile_block::from_memory(fixture_gray(), &name);
    ASSERT_TRUE(first);
    // A plain pointer does not count, so it can watch the number without changing it. It may be
    // used just as long as some counting pointer still holds the block.
    Profile_block* block = first.get();
    EXPECT_EQ(text_of(block->name()), u"Block");
    {
        Profile_block_ptr second(first);
        Profile_block_ptr third;
        third = second;
        EXPECT_EQ(block->reference_count(), 3);
        const Profile_block_ptr& same = third;
        third = same;  // onto its own block: counted up before the release, so it survives
        EXPECT_EQ(block->reference_count(), 3);
        // A move hands the reference over: the count stays at 3 and the source is left empty.
        Profile_block_ptr moved(std::move(second));
        EXPECT_FALSE(second);
        EXPECT_EQ(block->reference_count(), 3);
        third.reset();
        EXPECT_FALSE(third);
        EXPECT_EQ(block->reference_count(), 2);
    }
    // The moved pointer ended with the scope, which leaves the first one alone.
    EXPECT_EQ(block->reference_count(), 1);
    Profile_block_ptr other = Profile_block::from_memory(fixture_srgb(), nullptr);
    other = first;  // the sRGB block is freed (the sanitizer would report a leak otherwise)
    EXPECT_EQ(block->reference_count(), 2);
    first.reset();
    // This drops the last reference and frees the block, so the plain pointer must not be read
    // after it.
    other.reset();
}

TEST(ProfileBlock, CloneWithIntent)
{
    const String_desc name = wide(u"Named");
    const Bytes image = fixture_cmyk_lut16();
    const Profile_block_ptr source = Profile_block::from_memory(image, &name);
    // 0 to 3 are the intents a clone writes. For 4, 7 and -1 a clone is still made, but it keeps
    // the image's own intent, which is 0 in this fixture.
    for (std::int32_t intent : {0, 1, 2, 3, 4, 7, -1}) {
        SCOPED_TRACE(intent);
        const Profile_block_ptr copy = source->clone_with_intent(intent);
        ASSERT_TRUE(copy);
        // The source has a name, but the clone starts without one.
        EXPECT_TRUE(dsc_is_empty_w(&copy->name()));
        EXPECT_EQ(copy->rendering_intent(), intent >= 0 && intent <= 3 ? static_cast<std::uint32_t>(intent) : 0U);
        Bytes expected = image;
        if (intent >= 0 && intent <= 3) {
            // The intent is a big-endian word at byte 64. Comparing whole images proves that
            // nothing else in the copy changed.
            put_be32(expected, 64, static_cast<std::uint32_t>(intent));
        }
        EXPECT_EQ(Bytes(copy->bytes().begin(), copy->bytes().end()), expected);
    }
}

TEST(ProfileBlock, EqualsNeedsSizeNameAndBytes)
{
    const Bytes image = fixture_srgb();
    Bytes changed = image;
    // Flipping one bit of the last byte leaves size and header alike, so the blocks differ in
    // nothing but a late byte, and the comparison has to reach the end.
    changed.back() ^= 1;
    const String_desc name = wide(u"sRGB");
    // Names are compared with letter case, and a block without a name differs from a named one
    // even when the bytes agree.
    const String_desc other_case = wide(u"SRGB");
    const Profile_block_ptr a = Profile_block::from_memory(image, &name);
    EXPECT_TRUE(a->equals(*Profile_block::from_memory(image, &name)));
    EXPECT_FALSE(a->equals(*Profile_block::from_memory(image, &other_case)));
    EXPECT_FALSE(a->equals(*Profile_block::from_memory(image, nullptr)));
    EXPECT_FALSE(a->equals(*Profile_block::from_memory(changed, &name)));
    EXPECT_FALSE(a->equals(*Profile_block::from_memory(fixture_srgb(2.1), &name)));
}

TEST(ProfileBlock, NameFromDescription)
{
    // Created without a name, so the text checked below can come from nowhere but the profile's
    // description.
    const Profile_block_ptr described = Profile_block::from_memory(fixture_six_channel(), nullptr);
    EXPECT_TRUE(described->set_name_from_description());
    EXPECT_EQ(text_of(described->name()), u"Six inks");

    const String_desc name = wide(u"kept");
    // A profile without tags has no description to offer. The call then answers false and leaves
    // the earlier name alone instead of clearing it.
    const Profile_block_ptr bare = Profile_block::from_memory(raw_profile({}), &name);
    EXPECT_FALSE(bare->set_name_from_description());
    EXPECT_EQ(text_of(bare->name()), u"kept");
}

}  // namespace
