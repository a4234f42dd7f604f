// The process-wide library cache: shared references per key, exact keys, failures not remembered,
// replacement under a key and the release of everything at the end. The cache lives for the whole
// test program, so each test uses keys of its own.
#include <gtest/gtest.h>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_library_cache.h"
#include "color/spotlib/spot_library_text.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::W;

Spot_library_ptr library_named(const char16_t* name)
{
    Spot_library_ptr library(new CSpotcolorGradFileBase());
    library->name = text_test::owned_w(name);
    return library;
}

TEST(SpotLibraryCache, CopiesOncePerKeyAndSharesTheCopy)
{
    const Spot_library_ptr source = library_named(u"Source");
    const W key(u"cache-test/copy");
    const std::int32_t before = Spot_library_cache::instance().count();

    Spot_library_ptr first = slib_cache_get_or_copy(&key, *source);
    Spot_library_ptr second = slib_cache_get_or_copy(&key, *source);
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), source.get());
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->RefCount(), 3);  // two holders and the cache
    EXPECT_EQ(Spot_library_cache::instance().count(), before + 1);

    // Keys compare exactly: another case is another entry.
    Spot_library_ptr other_case = slib_cache_get_or_copy(&W(u"CACHE-TEST/COPY"), *source);
    EXPECT_NE(other_case.get(), first.get());
    EXPECT_EQ(Spot_library_cache::instance().count(), before + 2);

    // A library the cache holds outlives its last other holder.
    CSpotcolorGradFileBase* cached = first.get();
    first.reset();
    second.reset();
    EXPECT_EQ(cached->RefCount(), 1);
    EXPECT_EQ(slib_cache_get_or_copy(&key, *source).get(), cached);
}

TEST(SpotLibraryCache, EmptyKeyCopiesEveryTimeAndKeepsTheNewest)
{
    const Spot_library_ptr source = library_named(u"Source");
    const W empty;
    Spot_library_ptr first = slib_cache_get_or_copy(&empty, *source);
    EXPECT_EQ(first->RefCount(), 2);
    Spot_library_ptr second = slib_cache_get_or_copy(&empty, *source);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->RefCount(), 1);  // replaced under the empty key: only this holder is left
    EXPECT_EQ(Spot_library_cache::instance().lookup(&empty).get(), second.get());
}

TEST(SpotLibraryCache, FailedLoadsAreNotCachedAndAreTriedAgain)
{
    const W missing(u"/no/such/folder/inks.scg");
    const std::int32_t before = Spot_library_cache::instance().count();
    EXPECT_FALSE(slib_cache_open(&missing));
    EXPECT_FALSE(slib_cache_open(&missing));
    EXPECT_FALSE(Spot_library_cache::instance().lookup(&missing));
    EXPECT_EQ(Spot_library_cache::instance().count(), before);
}

TEST(SpotLibraryCache, OpensEachPathOnceWhateverItsFileKind)
{
    Temp_folder folder("slib_cache_open");
    folder.write("inks.lab",
                 "Warm inks\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                 "BEGIN_DATA\nWarm Red : 50 60 40\nEND_DATA\n");
    const W path(text_test::wide_path(folder / "inks.lab"));
    Spot_library_ptr first = slib_cache_open(&path);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->spots.size(), 1);
    EXPECT_EQ(slib_view(first->file_path), slib_view(path.d));
    Spot_library_ptr second = slib_cache_open(&path);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(first->RefCount(), 3);

    // File names ignore case, cache keys do not: the same file under another spelling is read again
    // into a second entry.
    const W other_case(text_test::wide_path(folder / "INKS.LAB"));
    Spot_library_ptr third = slib_cache_open(&other_case);
    ASSERT_TRUE(third);
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(third->spots.size(), 1);
}

TEST(SpotLibraryCache, SetReplacesAndRemoveAllReleases)
{
    Spot_library_cache cache;  // a private cache, emptied by this test
    const Spot_library_ptr a = library_named(u"A");
    const Spot_library_ptr b = library_named(u"B");
    const W key(u"key");

    cache.set(&key, a.get());
    EXPECT_EQ(a->RefCount(), 2);
    cache.set(&key, a.get());  // storing what the slot holds keeps it alive
    EXPECT_EQ(a->RefCount(), 2);
    cache.set(&key, b.get());
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 2);
    EXPECT_EQ(cache.lookup(&key).get(), b.get());
    cache.set(&W(u"other"), a.get());
    EXPECT_EQ(cache.count(), 2);

    cache.remove_all();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_FALSE(cache.lookup(&key));
}

}  // namespace
