// Loading profile files (the 128-byte prefix rule, hostile size words), the profile cache switched
// off and on, profile summaries and saving, in a fresh temporary folder mapped as drive T:.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "color/icc/icc_read.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_cache.h"
#include "color/icc/profile_load.h"
#include "color/icc/tests/icc_fixtures.h"
#include "color/icc/tests/icc_test_support.h"
#include "tests/support/file_size_limit.h"

namespace {

Bytes bytes_of(const Profile_block_ptr& block)
{
    return {block->bytes().begin(), block->bytes().end()};
}

class ProfileFiles : public Icc_file_test {
protected:
    static Profile_block_ptr load(const char16_t* name)
    {
        const String_desc path = wide(name);
        return prof_load_by_name(&path);
    }
};

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ProfileFiles, LoadsProfilesWithAndWithoutAForeignPrefix)
{
    const Bytes srgb = fixture_srgb();
    Bytes junk(128, 'x');
    put("plain.icc", srgb);
    put("prefixed.icc", concat(junk, srgb));
    // The size word decides how much is read: trailing bytes are not part of the profile.
    put("trailing.icc", concat(srgb, junk));

    for (const char16_t* name : {u"T:\\plain.icc", u"T:\\prefixed.icc", u"T:\\trailing.icc", u"t:/PLAIN.ICC"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const Profile_block_ptr block = load(name);
        ASSERT_TRUE(block);
        EXPECT_EQ(bytes_of(block), srgb);
        // The file name stays with the reference and the cache, not the block.
        EXPECT_TRUE(dsc_is_empty_w(&block->name()));
    }
}

TEST_F(ProfileFiles, RefusesWhatIsNotAProfile)
{
    const Bytes srgb = fixture_srgb();
    const auto with_size = [&srgb](std::uint32_t size) {
        Bytes image = srgb;
        put_be32(image, 0, size);
        return image;
    };
    Bytes no_magic_anywhere(512, 'x');
    Bytes reversed_magic = srgb;  // blocks accept "psca", files only "acsp"
    std::memcpy(reversed_magic.data() + 36, "psca", 4);
    const std::pair<const char*, Bytes> files[] = {
        {"no_magic_anywhere.icc", no_magic_anywhere},
        {"shorter_than_header.icc", Bytes(srgb.begin(), srgb.begin() + 100)},
        {"prefix_then_short_header.icc", concat(Bytes(128, 'x'), Bytes(srgb.begin(), srgb.begin() + 100))},
        {"size_word_past_file_end.icc", with_size(static_cast<std::uint32_t>(srgb.size() + 1))},
        {"size_word_huge.icc", with_size(0x7FFFFFF0)},
        {"size_word_negative.icc", with_size(0x80000000)},
        {"size_word_zero.icc", with_size(0)},
        {"size_word_below_header.icc", with_size(127)},
        {"reversed_magic.icc", reversed_magic},
        {"empty.icc", {}},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        put(name, bytes);
        const std::u16string path = u"T:\\" + std::u16string(name, name + std::strlen(name));
        EXPECT_FALSE(load(path.c_str()));
    }
    EXPECT_FALSE(load(u"T:\\missing.icc"));
    EXPECT_FALSE(load(u""));
    EXPECT_FALSE(prof_load_by_name(nullptr));
}

TEST_F(ProfileFiles, WithoutTheCacheEveryLoadReadsTheFile)
{
    put("p.icc", fixture_srgb());
    const Profile_block_ptr first = load(u"T:\\p.icc");
    const Profile_block_ptr second = load(u"T:\\p.icc");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    put("p.icc", fixture_gray());
    EXPECT_EQ(bytes_of(load(u"T:\\p.icc")), fixture_gray());
    EXPECT_EQ(prof_profile_cache().count(), 0);
}

TEST_F(ProfileFiles, WithTheCacheANameLoadsOnce)
{
    prof_enable_cache();
    put("p.icc", fixture_srgb());
    const Profile_block_ptr first = load(u"T:\\p.icc");
    ASSERT_TRUE(first);
    EXPECT_EQ(load(u"T:\\p.icc"), first);
    // The cache keeps its own count of the block.
    EXPECT_EQ(first->reference_count(), 2);

    // Names are keys exactly as passed: another spelling of the same file is another entry.
    const Profile_block_ptr other_case = load(u"T:\\P.ICC");
    ASSERT_TRUE(other_case);
    EXPECT_NE(other_case, first);
    EXPECT_EQ(prof_profile_cache().count(), 2);

    // The file changing does not change what the name gives.
    put("p.icc", fixture_gray());
    EXPECT_EQ(bytes_of(load(u"T:\\p.icc")), fixture_srgb());

    // A file that could not be read is not remembered; one whose image was refused is, as null.
    EXPECT_FALSE(load(u"T:\\later.icc"));
    put("later.icc", fixture_gray());
    EXPECT_TRUE(load(u"T:\\later.icc"));
    Bytes small = fixture_gray();
    put_be32(small, 0, 127);
    put("small.icc", small);
    EXPECT_FALSE(load(u"T:\\small.icc"));
    put("small.icc", fixture_gray());
    EXPECT_FALSE(load(u"T:\\small.icc"));
}

TEST_F(ProfileFiles, CachedBlocksServeWhileTheCacheIsOff)
{
    // The cache is searched on every load; only filling it needs the switch.
    put("p.icc", fixture_srgb());
    const String_desc name = wide(u"T:\\p.icc");
    const Profile_block_ptr seeded = Profile_block::from_memory(fixture_gray(), nullptr);
    prof_profile_cache().insert(&name, seeded);
    EXPECT_EQ(load(u"T:\\p.icc"), seeded);
}

TEST_F(ProfileFiles, InfoOfAProfileFile)
{
    put("cmyk.icc", fixture_cmyk_lut16());
    const String_desc name = wide(u"T:\\cmyk.icc");
    String_desc description{dsc_type_w};
    String_desc copyright{dsc_type_w};
    std::uint32_t space = 0;
    std::uint32_t pcs = 0;
    std::uint32_t device_class = 0;
    int major = -1;
    int minor = -1;
    int patch = -1;
    int kinds = -1;
    ASSERT_TRUE(
        prof_get_info(&name, &description, &copyright, &space, &pcs, &device_class, &major, &minor, &patch, &kinds));
    EXPECT_EQ(text_of(description), u"Synthetic CMYK");
    EXPECT_EQ(text_of(copyright), u"Kelm test data");
    EXPECT_EQ(space, icc_signature("CMYK"));
    EXPECT_EQ(pcs, icc_signature("Lab "));
    EXPECT_EQ(device_class, icc_signature("prtr"));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(patch, 0);
    EXPECT_EQ(kinds, icc_tables_a2b | icc_tables_b2a);
    // Every output is optional.
    EXPECT_TRUE(prof_get_info(&name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    // Texts whose tags are missing keep what they held; a missing file answers false and fills nothing.
    put("bare.icc", raw_profile({}));
    const String_desc bare = wide(u"T:\\bare.icc");
    ASSERT_TRUE(
        prof_get_info(&bare, &description, &copyright, &space, nullptr, nullptr, nullptr, nullptr, nullptr, &kinds));
    EXPECT_EQ(text_of(description), u"Synthetic CMYK");
    EXPECT_EQ(space, icc_signature("RGB "));
    EXPECT_EQ(kinds, 0);
    const String_desc missing = wide(u"T:\\missing.icc");
    EXPECT_FALSE(
        prof_get_info(&missing, nullptr, nullptr, &space, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(space, icc_signature("RGB "));
}

TEST_F(ProfileFiles, SaveWritesTheWholeImage)
{
    put("old.icc", Bytes(100000, 'o'));
    const Profile_block_ptr block = Profile_block::from_memory(fixture_six_channel(), nullptr);
    const String_desc name = wide(u"T:\\old.icc");
    EXPECT_TRUE(cond_ok(block->save_to_file(&name)));
    EXPECT_EQ(get("old.icc"), fixture_six_channel());
    EXPECT_EQ(bytes_of(prof_load_by_name(&name)), fixture_six_channel());

    const String_desc bad = wide(u"T:\\no such folder\\x.icc");
    EXPECT_FALSE(cond_ok(block->save_to_file(&bad)));
}

// A profile saved through a link replaces what the link leads to and keeps the link; a save that
// fails (a full disk) keeps the old profile whole.
TEST_F(ProfileFiles, SavesThroughALinkKeepTheLinkAndTheOldProfileOnFailure)
{
    namespace fs = std::filesystem;
    fs::create_directory(fs::path(root_) / "profiles");
    put("profiles/display.icc", fixture_srgb());
    fs::create_symlink("profiles/display.icc", fs::path(root_) / "current.icc");
    const Profile_block_ptr block = Profile_block::from_memory(fixture_six_channel(), nullptr);
    ASSERT_GT(block->bytes().size(), 4096U);
    const String_desc name = wide(u"T:\\current.icc");
    {
        const File_size_limit limit(4096);
        EXPECT_FALSE(cond_ok(block->save_to_file(&name)));
    }
    EXPECT_EQ(get("profiles/display.icc"), fixture_srgb());
    EXPECT_TRUE(fs::is_symlink(fs::path(root_) / "current.icc"));

    EXPECT_TRUE(cond_ok(block->save_to_file(&name)));
    EXPECT_EQ(get("profiles/display.icc"), fixture_six_channel());
    EXPECT_EQ(fs::read_symlink(fs::path(root_) / "current.icc"), "profiles/display.icc");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(root_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 3U) << "a sibling was left behind";
}

TEST(ProfileCache, EntriesBucketsAndClearing)
{
    Profile_cache cache(3);
    EXPECT_FALSE(cache.has_bucket_array());
    const String_desc a = wide(u"a.icc");
    const String_desc b = wide(u"b.icc");
    Profile_block_ptr out;
    EXPECT_EQ(cache.lookup(&a, out), 0);

    // One bucket chains everything; entries come from blocks of three.
    ASSERT_TRUE(cache.init_buckets(1, false));
    const Profile_block_ptr block = Profile_block::from_memory(fixture_gray(), nullptr);
    cache.insert(&a, block);
    EXPECT_TRUE(cache.has_bucket_array());
    EXPECT_FALSE(cache.slot(&b));
    std::uint32_t bucket = 99;
    std::uint32_t hash = 0;
    const Profile_cache::Entry* entry = cache.find(&b, &bucket, &hash);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(bucket, 0U);
    EXPECT_EQ(hash, entry->hash);
    for (int i = 0; i < 10; ++i) {
        const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        const String_desc key = wide(name.c_str());
        cache.insert(&key, block);
    }
    EXPECT_EQ(cache.count(), 12);
    EXPECT_EQ(cache.lookup(&a, out), 1);
    EXPECT_EQ(out, block);
    EXPECT_EQ(cache.lookup(&b, out), 1);
    EXPECT_FALSE(out);
    EXPECT_EQ(block->reference_count(), 12);

    // Rebucketing would lose the entries, and zero buckets has nowhere to hash to.
    EXPECT_FALSE(cache.init_buckets(17, true));
    EXPECT_EQ(cache.bucket_count(), 1U);
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(block->reference_count(), 1);
    EXPECT_FALSE(cache.init_buckets(0, true));
    EXPECT_TRUE(cache.init_buckets(17, true));
    EXPECT_TRUE(cache.has_bucket_array());
    EXPECT_EQ(cache.find(&a), nullptr);
    // Usable again after clearing.
    cache.insert(&a, block);
    EXPECT_EQ(cache.lookup(&a, out), 1);
    EXPECT_EQ(out, block);
}

}  // namespace
