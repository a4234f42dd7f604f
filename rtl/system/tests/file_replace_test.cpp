// Whole-file saves through a sibling: the old file survives every failure, and targets that are not
// plain files are written as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "tests/support/desc_literals.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using text_test::W;

// The names in the folder, so that a sibling left behind shows.
std::string listing(const Temp_folder& folder)
{
    std::string names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        names += entry.path().filename().string() + "|";
    }
    return names;
}

class File_replace : public ::testing::Test {
protected:
    Temp_drive drive_{'T', "lumora_file_replace"};
};

TEST_F(File_replace, ReplacesTheWholeContentAndLeavesNoSibling)
{
    struct Case {
        const char* what;
        bool existed;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"a new file", false, "", "new"},
        {"a longer file is cut to the new content", true, std::string(10000, 'o'), "short"},
        {"a shorter file grows", true, "x", std::string(70000, 'n')},
        {"empty content empties the file", true, "old", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(drive_ / "doc.bin");
        if (c.existed) {
            drive_.write("doc.bin", c.before);
        }
        EXPECT_EQ(file_replace_contents(&W(u"T:\\doc.bin"), c.after.data(), c.after.size()), cond_normal);
        EXPECT_EQ(drive_.read("doc.bin"), c.after);
        EXPECT_EQ(listing(drive_), "doc.bin|");
    }
    // A file only its owner may read stays so: the new file takes the old one's permissions.
    fs::permissions(drive_ / "doc.bin", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file_replace_contents(&W(u"T:\\doc.bin"), "private", 7), cond_normal);
    EXPECT_EQ(fs::status(drive_ / "doc.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(File_replace, AFailedOrAbandonedSaveKeepsTheOldFile)
{
    drive_.write("doc.bin", "the old content");
    {
        // A disk that fills half-way through the save.
        const File_size_limit limit(4096);
        const std::string big(64 * 1024, 'n');
        EXPECT_FALSE(cond_ok(file_replace_contents(&W(u"T:\\doc.bin"), big.data(), big.size())));
    }
    EXPECT_EQ(drive_.read("doc.bin"), "the old content");
    EXPECT_EQ(listing(drive_), "doc.bin|");

    {
        File_replacement replacement;
        ASSERT_EQ(replacement.prepare(&W(u"T:\\doc.bin"), file_flag_create | file_flag_byte_mode), cond_normal);
        EXPECT_FALSE(replacement.in_place());
        File_handle* handle = nullptr;
        ASSERT_TRUE(cond_ok(file_open(&handle, replacement.write_path(), file_flag_create)));
        EXPECT_EQ(file_write_at(handle, 0, "half", 4), cond_normal);
        EXPECT_EQ(file_close(handle), cond_normal);
        EXPECT_EQ(drive_.read("doc.bin"), "the old content");
    }
    EXPECT_EQ(drive_.read("doc.bin"), "the old content");
    EXPECT_EQ(listing(drive_), "doc.bin|");
}

// The statuses an in-place open and write give today.
Cond_value written_in_place(const char16_t* path, const std::string& bytes)
{
    File_handle* handle = nullptr;
    Cond_value status = file_open(&handle, &W(path), file_flag_create);
    if (!cond_ok(status)) {
        return status;
    }
    status = file_write_at(handle, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const Cond_value closed = file_close(handle);
    return cond_ok(status) ? (cond_ok(closed) ? cond_normal : closed) : status;
}

TEST_F(File_replace, TargetsThatAreNotPlainFilesAreWrittenAsBefore)
{
    // A device fails exactly as the in-place write does.
    const Cond_value device = written_in_place(u"/dev/full", "x");
    EXPECT_FALSE(cond_ok(device));
    EXPECT_EQ(file_replace_contents(&W(u"/dev/full"), "x", 1), device);

    // A link is written through and stays a link.
    drive_.write("real.bin", "old");
    fs::create_symlink(drive_ / "real.bin", drive_ / "link.bin");
    EXPECT_EQ(file_replace_contents(&W(u"T:\\link.bin"), "through", 7), cond_normal);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(drive_ / "link.bin")));
    EXPECT_EQ(drive_.read("real.bin"), "through");

    // A read-only file is refused as before, not swapped for a writable one.
    drive_.write("locked.bin", "kept");
    fs::permissions(drive_ / "locked.bin", fs::perms::owner_read);
    const Cond_value refused = written_in_place(u"T:\\locked.bin", "x");
    EXPECT_FALSE(cond_ok(refused));
    EXPECT_EQ(file_replace_contents(&W(u"T:\\locked.bin"), "x", 1), refused);
    EXPECT_EQ(drive_.read("locked.bin"), "kept");
    EXPECT_EQ(listing(drive_).find('~'), std::string::npos) << listing(drive_);
}

}  // namespace
