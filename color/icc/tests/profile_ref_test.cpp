// Profile references: named and in-memory references, what counts as the same profile, summaries and
// display texts.
#include <gtest/gtest.h>

#include <string>

#include "color/icc/icc_read.h"
#include "color/icc/profile_ref.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"
#include "rtl/text/message_lookup.h"

namespace {

// The String_desc is a local that dies on return, so the reference must not depend on its address:
// the tests read the name afterwards.
Profile_ref named(const char16_t* name)
{
    const String_desc d = wide(name);
    return Profile_ref(&d);
}

Profile_ref in_memory(const Profile_block_ptr& block)
{
    Profile_ref ref;
    ref.set_block(block);
    return ref;
}

Profile_block_ptr block_from_memory(const Bytes& image)
{
    return Profile_block::from_memory(image, nullptr);
}

using ProfileRefs = Icc_file_test;

// A named reference reads its profile afresh for each get_block and keeps no result, so the same
// object fails before the file is written and succeeds after it.
TEST_F(ProfileRefs, NamedReferencesLoadOnEveryRequest)
{
    Profile_ref ref = named(u"T:\\gray.icc");
    EXPECT_FALSE(ref.is_empty());
    // A missing file leaves the reference usable: the next request tries again.
    EXPECT_FALSE(ref.get_block());
    put("gray.icc", fixture_gray());
    const Profile_block_ptr first = ref.get_block();
    ASSERT_TRUE(first);
    // Two requests give two different blocks. The second is a temporary that is gone when the
    // statement ends, which leaves first as the sole owner for the count of 1 below.
    EXPECT_NE(ref.get_block(), first);
    EXPECT_FALSE(ref.block());
    EXPECT_EQ(first->reference_count(), 1);

    std::uint32_t space = 0;
    String_desc description = wide(u"untouched");
    EXPECT_TRUE(ref.get_info(&description, nullptr, &space, nullptr));
    EXPECT_EQ(space, icc_signature("GRAY"));
    EXPECT_FALSE(text_of(description).empty());
    // Outputs the caller does not want are passed as null; a file that cannot be loaded makes the
    // call return false.
    EXPECT_FALSE(named(u"T:\\none.icc").get_info(nullptr, nullptr, &space, nullptr));
}

TEST(ProfileRef, BlocksNamesAndCopies)
{
    Profile_ref empty;
    EXPECT_TRUE(empty.is_empty());
    EXPECT_FALSE(empty.get_block());
    EXPECT_TRUE(named(u"").is_empty());
    EXPECT_TRUE(Profile_ref(nullptr).is_empty());

    const Profile_block_ptr block = block_from_memory(fixture_srgb());
    Profile_ref ref = named(u"C:\\x.icc");
    // Giving the reference a block discards its name, and the count rises to 2, for block and ref.
    ref.set_block(block);
    EXPECT_TRUE(dsc_is_empty_w(&ref.name()));
    EXPECT_EQ(ref.get_block(), block);
    EXPECT_EQ(block->reference_count(), 2);

    Profile_ref copy;
    copy.assign(ref);
    // Assigning a reference to itself must neither release its block nor count it twice: block,
    // ref and copy make 3.
    copy.assign(copy);
    EXPECT_EQ(copy.block(), block);
    EXPECT_EQ(block->reference_count(), 3);
    Profile_ref named_copy(named(u"D:\\y.icc"));
    // Taking over a named reference releases the block that copy held, so the count falls from 3
    // to 2; init_empty below brings it to 1.
    copy = named_copy;
    EXPECT_EQ(text_of(copy.name()), u"D:\\y.icc");
    EXPECT_FALSE(copy.block());
    EXPECT_EQ(block->reference_count(), 2);
    ref.init_empty();
    EXPECT_TRUE(ref.is_empty());
    EXPECT_EQ(block->reference_count(), 1);
}

// Names match without regard to case. Two blocks match when they are one object, or copies with
// equal bytes and a description; a shared description is not enough, and without one even equal
// copies differ. A name does not match a block, whatever its file may hold.
TEST(ProfileRef, SameProfile)
{
    const Bytes srgb = fixture_srgb();
    const Profile_block_ptr a = block_from_memory(srgb);
    const Profile_block_ptr a_copy = block_from_memory(srgb);
    // Same description, other bytes: another rendering intent, another version.
    const Profile_block_ptr a_other_intent = a->clone_with_intent(2);
    const Profile_block_ptr a_v2 = block_from_memory(fixture_srgb(2.1));
    const Profile_block_ptr undescribed = block_from_memory(raw_profile({}));
    const Profile_block_ptr undescribed_copy = block_from_memory(raw_profile({}));
    const Profile_block_ptr gray = block_from_memory(fixture_gray());
    struct Case {
        const char* what;
        Profile_ref first;
        Profile_ref second;
        bool same;
    };
    const Case cases[] = {
        {"names differing in case", named(u"C:\\Profiles\\sRGB.icc"), named(u"c:\\profiles\\SRGB.ICC"), true},
        {"different names", named(u"C:\\a.icc"), named(u"C:\\b.icc"), false},
        {"two empty references", Profile_ref(), Profile_ref(), true},
        {"name against block", named(u"C:\\a.icc"), in_memory(a), false},
        {"block against name", in_memory(a), named(u"C:\\a.icc"), false},
        {"one block", in_memory(a), in_memory(a), true},
        {"equal copies", in_memory(a), in_memory(a_copy), true},
        {"same description, other intent", in_memory(a), in_memory(a_other_intent), false},
        {"same description, other version", in_memory(a), in_memory(a_v2), false},
        {"different descriptions", in_memory(a), in_memory(gray), false},
        {"one description missing", in_memory(a), in_memory(undescribed), false},
        {"no descriptions, equal copies", in_memory(undescribed), in_memory(undescribed_copy), false},
        {"no descriptions, one block", in_memory(undescribed), in_memory(undescribed), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.first.same_profile(c.second), c.same);
    }
}

// Supplies one message: its 13 characters, clipped to the capacity, with the count in length and
// no terminator written. The description later takes the place of !AS. Other values get 0 and
// leave the outputs untouched.
Cond_value message_hook(Cond_value value, std::uint16_t* length, char16_t* buffer, std::int32_t capacity)
{
    if (value != zazo_iccprofdesc) {
        return 0;
    }
    const std::u16string text = u"Profile \"!AS\"";
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity));
    text.copy(buffer, n);
    *length = static_cast<std::uint16_t>(n);
    return 1;
}

TEST(ProfileRef, DisplayText)
{
    EXPECT_EQ(text_of(named(u"C:\\Profiles\\x.icc").display_text()), u"C:\\Profiles\\x.icc");
    EXPECT_EQ(text_of(Profile_ref().display_text()), u"");

    const Profile_ref ref = in_memory(block_from_memory(fixture_cmyk_lut16()));
    // Without message files the message is its number.
    EXPECT_EQ(text_of(ref.display_text()), u"Message number 08018123");
    // The number form above has to be checked before the hook goes in. The hook outlives the test
    // unless it is taken out again, as the last line does.
    msg_set_lookup_hook(message_hook);
    EXPECT_EQ(text_of(ref.display_text()), u"Profile \"Synthetic CMYK\"");
    EXPECT_EQ(text_of(in_memory(block_from_memory(raw_profile({}))).display_text()), u"Profile \"\"");
    msg_set_lookup_hook(nullptr);
}

}  // namespace
