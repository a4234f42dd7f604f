// Whole-file saves: the old file survives every failure, also through links, in folders that take no
// sibling and for files with further names; owner, mode and links stay as they were.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "tests/support/desc_literals.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using text_test::W;

// The names in the folder and the folders below it, so that a sibling or scratch file left behind
// shows.
std::string listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) {
        joined += name + "|";
    }
    return joined;
}

struct stat status_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

// A save of `bytes` through a File_replacement that writes everything and closes, then lowers the
// file-size limit to `limit` for the commit alone: the room for the new contents is all that can fail.
Cond_value save_with_limit_at_commit(const char16_t* path, const std::string& bytes, rlim_t limit)
{
    File_replacement replacement;
    Cond_value status = replacement.prepare(&W(path), file_flag_create | file_flag_byte_mode);
    if (!cond_ok(status)) {
        return status;
    }
    File_handle* handle = nullptr;
    status = file_open(&handle, replacement.write_path(), file_flag_create);
    if (!cond_ok(status)) {
        return status;
    }
    status = file_write_at(handle, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const Cond_value closed = file_close(handle);
    if (!cond_ok(status) || !cond_ok(closed)) {
        return cond_ok(status) ? closed : status;
    }
    const File_size_limit lowered(limit);
    return replacement.commit();
}

class File_replace : public ::testing::Test {
protected:
    // The new contents of a failing save: far past the file-size limit the failures run under.
    const std::string big_ = std::string(64 * 1024, 'n');
    static constexpr rlim_t limit_ = 4096;

    Temp_drive drive_{'T', "lumora_file_replace"};
    // Scratch files go here, so that one left behind shows.
    Temp_folder scratch_{"lumora_file_replace_scratch"};
    Scoped_env temp_{"LUMORA_TEMP", scratch_.path().c_str()};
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
        EXPECT_EQ(listing(drive_.path()), "doc.bin|");
    }
    // A file only its owner may read stays so: the new file takes the old one's permissions.
    fs::permissions(drive_ / "doc.bin", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file_replace_contents(&W(u"T:\\doc.bin"), "private", 7), cond_normal);
    EXPECT_EQ(fs::status(drive_ / "doc.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(listing(scratch_.path()), "");
}

TEST_F(File_replace, AFailedOrAbandonedSaveKeepsTheOldFile)
{
    drive_.write("doc.bin", "the old content");
    {
        // A disk that fills half-way through the save.
        const File_size_limit limit(limit_);
        EXPECT_FALSE(cond_ok(file_replace_contents(&W(u"T:\\doc.bin"), big_.data(), big_.size())));
    }
    EXPECT_EQ(drive_.read("doc.bin"), "the old content");
    EXPECT_EQ(listing(drive_.path()), "doc.bin|");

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
    EXPECT_EQ(listing(drive_.path()), "doc.bin|");
}

// A link is kept, and the file it finally leads to is replaced through a sibling in that file's
// folder, keeping its permissions; a dangling link gets the file it names. A save that fails leaves
// the file, the links and every folder as they were.
TEST_F(File_replace, LinksStayAndWhatTheyLeadToIsReplaced)
{
    struct Link {
        const char* name;      // in the folder "here"
        const char* leads_to;  // relative to "here"; empty for the absolute path of the file
    };
    struct Case {
        const char* what;
        std::vector<Link> links;  // the save goes through the first
        const char* file;         // what they finally lead to, relative to the case's folder
        bool exists;
    };
    const Case cases[] = {
        {"a link beside the file",
         {{"link.icc", "r\u00E9el \u00DCbersicht.icc"}},
         "here/r\u00E9el \u00DCbersicht.icc",
         true},
        {"a link into another folder", {{"link.icc", "../elsewhere/real.icc"}}, "elsewhere/real.icc", true},
        {"an absolute link", {{"link.icc", ""}}, "elsewhere/real.icc", true},
        {"a chain of links through a linked folder",
         {{"link.icc", "hop.icc"}, {"hop.icc", "linked/real.icc"}, {"linked", "../elsewhere"}},
         "elsewhere/real.icc",
         true},
        // ".." after a linked folder climbs from where the folder link leads, not back to "here".
        {"a link climbing out of a linked folder",
         {{"link.icc", "linked/../real.icc"}, {"linked", "../elsewhere"}},
         "real.icc",
         true},
        {"a dangling link", {{"link.icc", "../elsewhere/missing.icc"}}, "elsewhere/missing.icc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path top = drive_ / c.what;
        const fs::path file = top / c.file;
        fs::create_directories(top / "here");
        fs::create_directories(top / "elsewhere");
        if (c.exists) {
            drive_.write(fs::relative(file, drive_.path()).string(), "the old content");
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        for (const Link& link : c.links) {
            fs::create_symlink(*link.leads_to != 0 ? fs::path(link.leads_to) : file, top / "here" / link.name);
        }
        const std::string before = listing(top);
        const std::u16string path = u"T:\\" + fs::path(c.what).u16string() + u"\\here\\link.icc";
        const auto links_kept = [&] {
            for (const Link& link : c.links) {
                const fs::path made = top / "here" / link.name;
                EXPECT_TRUE(fs::is_symlink(made) &&
                            fs::read_symlink(made) == (*link.leads_to != 0 ? fs::path(link.leads_to) : file))
                    << link.name;
            }
        };

        {
            const File_size_limit limit(limit_);
            EXPECT_FALSE(cond_ok(file_replace_contents(&W(path.c_str()), big_.data(), big_.size())));
        }
        EXPECT_EQ(listing(top), before);
        links_kept();
        if (c.exists) {
            EXPECT_EQ(drive_.read(fs::relative(file, drive_.path()).string()), "the old content");
        }

        EXPECT_EQ(file_replace_contents(&W(path.c_str()), "the new content", 15), cond_normal);
        EXPECT_EQ(drive_.read(fs::relative(file, drive_.path()).string()), "the new content");
        links_kept();
        if (c.exists) {
            EXPECT_EQ(listing(top), before);
            EXPECT_EQ(status_of(file).st_mode & 07777, 0640U);
        }
    }

    // A loop is refused, as opening it is, and stays.
    fs::create_symlink("b.icc", drive_ / "a.icc");
    fs::create_symlink("a.icc", drive_ / "b.icc");
    EXPECT_FALSE(cond_ok(file_replace_contents(&W(u"T:\\a.icc"), "x", 1)));
    EXPECT_EQ(fs::read_symlink(drive_ / "a.icc"), "b.icc");
    EXPECT_EQ(listing(scratch_.path()), "");
}

// A file with further names is overwritten in place, so that every name sees the new contents. The
// room for them is taken before the first byte changes: without it the save is refused and the file
// is as it was, under every name.
TEST_F(File_replace, FilesWithFurtherNamesAreOverwrittenOnlyWithTheRoomSecured)
{
    drive_.write("doc.cal", "the old content");
    fs::create_hard_link(drive_ / "doc.cal", drive_ / "other name.cal");
    const ino_t inode = status_of(drive_ / "doc.cal").st_ino;

    {
        const File_size_limit limit(limit_);
        EXPECT_FALSE(cond_ok(file_replace_contents(&W(u"T:\\doc.cal"), big_.data(), big_.size())));
    }
    EXPECT_FALSE(cond_ok(save_with_limit_at_commit(u"T:\\doc.cal", big_, limit_)));
    EXPECT_EQ(drive_.read("doc.cal"), "the old content");
    EXPECT_EQ(drive_.read("other name.cal"), "the old content");

    const std::string longer(10000, 'l');
    EXPECT_EQ(file_replace_contents(&W(u"T:\\doc.cal"), longer.data(), longer.size()), cond_normal);
    EXPECT_TRUE(drive_.read("other name.cal") == longer);
    EXPECT_EQ(file_replace_contents(&W(u"T:\\other name.cal"), "short", 5), cond_normal);
    EXPECT_EQ(drive_.read("doc.cal"), "short");
    EXPECT_EQ(status_of(drive_ / "doc.cal").st_ino, inode);
    EXPECT_EQ(listing(drive_.path()), "doc.cal|other name.cal|");
    EXPECT_EQ(listing(scratch_.path()), "");
}

// The user "nobody", whom the superuser becomes in a child to meet a read-only folder or someone
// else's file as a user does.
constexpr uid_t nobody = 65534;

// Runs `save` in a child as a user without privileges (the superuser writes into read-only folders
// and into files of others). Its exit code; 77 when the folders of the test are closed to that user.
int in_unprivileged_child(const fs::path& folder, const std::function<bool()>& save)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            _exit(90);
        }
        if (access(folder.c_str(), X_OK) != 0) {
            _exit(77);
        }
        _exit(save() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens the test's folders to the unprivileged child: `folder` is its drive, `writable` whether the
// child may create files there.
void open_to_others(const Temp_folder& drive, const Temp_folder& scratch, bool writable)
{
    fs::permissions(drive.path(), writable ? fs::perms::all
                                           : fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write &
                                                 ~fs::perms::owner_write);
    fs::permissions(scratch.path(), fs::perms::all);
}

// In a folder that takes no sibling, a writable file is overwritten in place once the room for the
// new contents is secured, and keeps its owner, mode and every byte when it cannot be.
TEST_F(File_replace, ReadOnlyFoldersKeepTheFileWhenTheRoomCannotBeHad)
{
    drive_.write("doc.scg", "the old content");
    fs::permissions(drive_ / "doc.scg",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    const struct stat before = status_of(drive_ / "doc.scg");
    open_to_others(drive_, scratch_, false);

    const auto outcome = [&](const std::function<bool()>& save) {
        const int code = in_unprivileged_child(drive_.path(), save);
        if (code == 77) {
            return std::string("closed");
        }
        return code == 0 ? std::string("saved") : code == 1 ? std::string("refused") : "child " + std::to_string(code);
    };
    const std::string failed_write = outcome([&] {
        const File_size_limit limit(limit_);
        return cond_ok(file_replace_contents(&W(u"T:\\doc.scg"), big_.data(), big_.size()));
    });
    if (failed_write == "closed") {
        GTEST_SKIP() << "the temporary folder is closed to other users";
    }
    EXPECT_EQ(failed_write, "refused");
    EXPECT_EQ(outcome([&] { return cond_ok(save_with_limit_at_commit(u"T:\\doc.scg", big_, limit_)); }), "refused");
    EXPECT_EQ(drive_.read("doc.scg"), "the old content");
    EXPECT_EQ(status_of(drive_ / "doc.scg").st_size, before.st_size);

    EXPECT_EQ(outcome([&] { return cond_ok(file_replace_contents(&W(u"T:\\doc.scg"), big_.data(), big_.size())); }),
              "saved");
    EXPECT_TRUE(drive_.read("doc.scg") == big_);
    EXPECT_EQ(outcome([&] { return cond_ok(file_replace_contents(&W(u"T:\\doc.scg"), "short", 5)); }), "saved");
    EXPECT_EQ(drive_.read("doc.scg"), "short");
    const struct stat after = status_of(drive_ / "doc.scg");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(listing(drive_.path()), "doc.scg|");
    EXPECT_EQ(listing(scratch_.path()), "");
}

// A file of another user that the process may not write is refused in a folder the process could
// move a sibling into, as the plain open refuses it; a file of another user that it may write keeps
// that owner. Only the superuser can set this up.
TEST_F(File_replace, OwnersStayAndFilesOfOthersAreNotTakenOver)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files to another user takes the superuser";
    }
    drive_.write("theirs.cal", "their content");
    fs::permissions(drive_ / "theirs.cal", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    drive_.write("shared.cal", "shared content");
    ASSERT_EQ(chown((drive_ / "shared.cal").c_str(), 0, nobody), 0);
    fs::permissions(drive_ / "shared.cal",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
    open_to_others(drive_, scratch_, true);

    const int refused = in_unprivileged_child(
        drive_.path(), [] { return cond_ok(file_replace_contents(&W(u"T:\\theirs.cal"), "taken over", 10)); });
    if (refused == 77) {
        GTEST_SKIP() << "the temporary folder is closed to other users";
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(drive_.read("theirs.cal"), "their content");
    EXPECT_EQ(status_of(drive_ / "theirs.cal").st_uid, 0U);

    // The child is in the file's group, and may write it.
    EXPECT_EQ(
        in_unprivileged_child(drive_.path(),
                              [] { return cond_ok(file_replace_contents(&W(u"T:\\shared.cal"), "new shared", 10)); }),
        0);
    EXPECT_EQ(drive_.read("shared.cal"), "new shared");
    EXPECT_EQ(status_of(drive_ / "shared.cal").st_uid, 0U);
    EXPECT_EQ(status_of(drive_ / "shared.cal").st_gid, nobody);
    EXPECT_EQ(status_of(drive_ / "shared.cal").st_mode & 07777, 0660U);

    // As the superuser, the sibling is given the owner and group of the file it replaces.
    ASSERT_EQ(chown((drive_ / "theirs.cal").c_str(), nobody, nobody), 0);
    EXPECT_EQ(file_replace_contents(&W(u"T:\\theirs.cal"), "replaced", 8), cond_normal);
    EXPECT_EQ(drive_.read("theirs.cal"), "replaced");
    EXPECT_EQ(status_of(drive_ / "theirs.cal").st_uid, nobody);
    EXPECT_EQ(status_of(drive_ / "theirs.cal").st_gid, nobody);
    EXPECT_EQ(listing(drive_.path()), "shared.cal|theirs.cal|");
    EXPECT_EQ(listing(scratch_.path()), "");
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

TEST_F(File_replace, DevicesAndReadOnlyFilesFailAsBefore)
{
    // A device fails exactly as the in-place write does.
    const Cond_value device = written_in_place(u"/dev/full", "x");
    EXPECT_FALSE(cond_ok(device));
    EXPECT_EQ(file_replace_contents(&W(u"/dev/full"), "x", 1), device);

    // A read-only file is refused as before, not swapped for a writable one, also through a link.
    drive_.write("locked.bin", "kept");
    fs::permissions(drive_ / "locked.bin", fs::perms::owner_read);
    fs::create_symlink("locked.bin", drive_ / "link.bin");
    const Cond_value refused = written_in_place(u"T:\\locked.bin", "x");
    EXPECT_FALSE(cond_ok(refused));
    EXPECT_EQ(file_replace_contents(&W(u"T:\\locked.bin"), "x", 1), refused);
    EXPECT_EQ(file_replace_contents(&W(u"T:\\link.bin"), "x", 1), refused);
    EXPECT_EQ(drive_.read("locked.bin"), "kept");
    EXPECT_EQ(listing(drive_.path()), "link.bin|locked.bin|");
    EXPECT_EQ(listing(scratch_.path()), "");
}

}  // namespace
