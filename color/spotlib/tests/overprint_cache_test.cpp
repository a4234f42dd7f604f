// The overprint ring: newest-first lookups across the wrap, the 64-bit add count, and the two dump
// files with their names.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "color/spotlib/overprint_cache.h"
#include "tests/support/desc_literals.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

struct Overprint_cache_test_access {
    static void set_add_count(Overprint_cache& cache, std::uint32_t high, std::uint32_t low)
    {
        cache.add_count_high_ = high;
        cache.add_count_low_ = low;
    }
};

namespace {

Overprint_entry entry(const char16_t* spot, std::uint16_t tint, float cyan, float result)
{
    Overprint_entry e;
    e.spot_name = text_test::owned_w(spot);
    e.tint = tint;
    e.background_cmyk = {0.0F, 0.0F, cyan, 0.0F};  // yellow, magenta, cyan, black
    e.background_xyz = {cyan, 1.0F, 2.0F};
    e.spot_xyz = {static_cast<float>(tint), 3.0F, 4.0F};
    e.spot_lab = {result, 0.5F, 0.25F};
    e.overprint_xyz = {result, result, result};
    e.overprint_lab = {result, -1.0F, 2.0F};
    e.overprint_cmyk = {result, 0.0F, 0.0F, 0.0F};
    return e;
}

Overprint_entry query(const char16_t* spot, std::uint16_t tint, float cyan)
{
    Overprint_entry q;
    q.spot_name = text_test::owned_w(spot);
    q.tint = tint;
    q.background_cmyk = {0.0F, 0.0F, cyan, 0.0F};
    return q;
}

// The file's text with the text stream's CR LF line ends read as LF.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text;
    for (const char c : bytes.str()) {
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

// Runs the dump with the temporary folder as the working folder, so that the default names land there.
class Working_folder {
public:
    explicit Working_folder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~Working_folder() { std::filesystem::current_path(previous_); }
    Working_folder(const Working_folder&) = delete;
    Working_folder& operator=(const Working_folder&) = delete;

private:
    std::filesystem::path previous_;
};

TEST(OverprintCache, RingWrapsAtTheLimitAndLooksUpNewestFirst)
{
    Overprint_cache cache;
    Overprint_entry miss = query(u"Orange", 100, 10.0F);
    EXPECT_FALSE(cache.lookup(miss));

    // Entry i: background cyan i, result i. Key (Orange, tint 100, cyan 7) is added twice.
    for (int i = 0; i < Overprint_cache::ring_limit; ++i) {
        ASSERT_TRUE(cache.add(entry(u"Orange", 100, static_cast<float>(i), static_cast<float>(i))));
        EXPECT_EQ(cache.position(), i);
    }
    ASSERT_TRUE(cache.add(entry(u"Orange", 100, 7.0F, 500.0F)));  // the 201st overwrites index 0
    EXPECT_EQ(cache.count(), Overprint_cache::ring_limit);
    EXPECT_EQ(cache.position(), 0);
    EXPECT_EQ(cache.at(0).background_cmyk[2], 7.0F);

    Overprint_entry newest = query(u"Orange", 100, 7.0F);
    ASSERT_TRUE(cache.lookup(newest));
    EXPECT_EQ(newest.overprint_lab[0], 500.0F);
    EXPECT_EQ(newest.overprint_cmyk[0], 500.0F);
    EXPECT_EQ(newest.background_xyz[0], 7.0F);

    // Older entries are still found behind the wrap; the overwritten one (cyan 0) is gone.
    Overprint_entry older = query(u"Orange", 100, 150.0F);
    ASSERT_TRUE(cache.lookup(older));
    EXPECT_EQ(older.spot_lab[0], 150.0F);
    Overprint_entry gone = query(u"Orange", 100, 0.0F);
    EXPECT_FALSE(cache.lookup(gone));

    // Every part of the key counts: name (case included) and tint.
    Overprint_entry other_name = query(u"orange", 100, 7.0F);
    Overprint_entry other_tint = query(u"Orange", 99, 7.0F);
    EXPECT_FALSE(cache.lookup(other_name));
    EXPECT_FALSE(cache.lookup(other_tint));

    Overprint_entry by_xyz;
    by_xyz.spot_xyz = {100.0F, 3.0F, 4.0F};
    by_xyz.background_xyz = {7.0F, 1.0F, 2.0F};
    ASSERT_TRUE(cache.lookup_by_xyz(by_xyz));
    EXPECT_EQ(by_xyz.overprint_lab[0], 500.0F);
}

TEST(OverprintCache, AddCountCarriesIntoTheHighWord)
{
    Overprint_cache cache;
    Overprint_cache_test_access::set_add_count(cache, 0, std::numeric_limits<std::uint32_t>::max());
    ASSERT_TRUE(cache.add(entry(u"Green", 1, 0.0F, 0.0F)));
    EXPECT_EQ(cache.add_count_high(), 1U);
    EXPECT_EQ(cache.add_count_low(), 0U);
}

TEST(OverprintCache, DumpWritesTwoFilesNamedAfterTheSpot)
{
    Temp_folder folder("overprint_dump");
    Working_folder here(folder.path());
    Overprint_cache cache;
    EXPECT_EQ(cache.dump(nullptr), 0U);  // nothing to write

    ASSERT_TRUE(cache.add(entry(u"Warm Red 1/2", 32768, 25.0F, 40.5F)));
    ASSERT_TRUE(cache.add(entry(u"Blue", 65535, 0.0F, 12.0F)));
    EXPECT_TRUE(cond_ok(cache.dump(nullptr)));

    // Blanks and the folder separator become "_", so the files stay in the working folder.
    const std::string first = read_file(folder / "Warm_Red_1_2_OverprintCache.txt");
    const std::string second = read_file(folder / "Warm_Red_1_2_OverprintCache.txt_2");
    EXPECT_EQ(first.substr(0, first.find('\n')),
              "Spotcolor Overprint Cache: Warm_Red_1_2_OverprintCache.txt, 2 entries, Add count: 0/2");
    // Background and overprint CMYK are stored yellow first and written cyan first; the formatter
    // drops trailing zeros of its fixed-point numbers.
    EXPECT_NE(first.find("\nWarm Red 1/2\t50\tXYZ\t32768\t3\t4\tLab\t40.5\t0.5\t0.25\t"
                         "Background CMYK\t25\t0\t0\t0\tLab\t0\t0\t0\tXYZ\t25\t1\t2\t"
                         "Overprint XYZ\t40.5\t40.5\t40.5\tLab\t40.5\t-1\t2\tCMYK\t0\t0\t40.5\t0\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\nBlue\t100\t"), std::string::npos);
    EXPECT_EQ(second,
              "Spotcolor Overprint Cache: Warm_Red_1_2_OverprintCache.txt_2, 2 entries, Add count: 0/2\n"
              "Warm Red 1/2\t50\tOverprint Lab\t40.5\t-1\t2\n"
              "Blue\t100\tOverprint Lab\t12\t-1\t2\n");

    // A given path is used as it stands; the second file adds "_2" to it.
    const std::string given = (folder / "cache.txt").string();
    EXPECT_TRUE(cond_ok(cache.dump(&text_test::W(text_test::wide_path(given)))));
    EXPECT_TRUE(std::filesystem::exists(folder / "cache.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "cache.txt_2"));
}

TEST(OverprintCache, AFailedDumpKeepsThePreviousFiles)
{
    Temp_folder folder("overprint_dump");
    Overprint_cache cache;
    ASSERT_TRUE(cache.add(entry(u"Warm Red", 32768, 25.0F, 40.5F)));
    const std::string given = (folder / "cache.txt").string();
    const String_desc path = text_test::owned_w(text_test::wide_path(given));
    ASSERT_TRUE(cond_ok(cache.dump(&path)));
    const std::string first = read_file(folder / "cache.txt");
    const std::string second = read_file(folder / "cache.txt_2");

    // A full ring does not fit under the limit: neither file is left cut short.
    for (int i = 0; i < Overprint_cache::ring_limit; ++i) {
        ASSERT_TRUE(cache.add(entry(u"A spot with a long name", static_cast<std::uint16_t>(i), 1.0F, 2.0F)));
    }
    Cond_value status = 1;
    {
        const File_size_limit limit(1024);
        status = cache.dump(&path);
    }
    EXPECT_FALSE(cond_ok(status));
    EXPECT_NE(status, 0U) << "a failed dump names its reason";
    EXPECT_EQ(read_file(folder / "cache.txt"), first);
    EXPECT_EQ(read_file(folder / "cache.txt_2"), second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "a sibling was left";
}

TEST(OverprintCache, DumpNameOfADottedSpotStaysInTheFolder)
{
    Temp_folder folder("overprint_dots");
    Working_folder here(folder.path());
    Overprint_cache cache;
    ASSERT_TRUE(cache.add(entry(u"../C:x", 1, 0.0F, 0.0F)));
    EXPECT_TRUE(cond_ok(cache.dump(nullptr)));
    EXPECT_TRUE(std::filesystem::exists(folder / "___C_x_OverprintCache.txt"));
}

}  // namespace
