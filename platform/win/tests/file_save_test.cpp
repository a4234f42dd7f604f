// Whole-file saves stopped by a kill at every change they make to the disk: the file, under every
// name it has, holds the old or the new contents whole, or a copy of the old contents beside it (or in
// the temporary folder) does. A save that runs to its end keeps the file's owner, mode, access list,
// attributes and names, and what killed saves left behind stands in no later save's way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "file_save_support.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

using file_save_test::access_list_for;
using file_save_test::attributes_of;
using file_save_test::bytes_of;
using file_save_test::left_by_save;
using file_save_test::numbered_text;
using file_save_test::save_whole;
using file_save_test::unprivileged_user;

// Runs the save in a child, as `unprivileged_user` when asked, stopped before its `stop`-th change (0: never).
// The child's pid, and whether the kill stopped it (else it ran to its end, and `saved` says how).
struct Child_run {
    pid_t pid = 0;
    bool killed = false;
    bool saved = false;
};

Child_run save_in_child(const std::string& path, const std::string& bytes, unsigned stop, bool unprivileged)
{
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && !test_support::become_user(unprivileged_user)) {
            _exit(90);
        }
        win::File_save::stop_before_change(stop);
        _exit(save_whole(path, bytes) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Child_run run;
    run.pid = child;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(run.killed || (WIFEXITED(status) && WEXITSTATUS(status) <= 1)) << "child status " << status;
    return run;
}

struct stat save_status_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Where the file lives and how it is reached.
enum class Family { plain_file, symbolic_link, second_name, read_only_folder, other_owner, access_list };

class File_save_kill : public ::testing::Test {
protected:
    // Larger than a copy block, so that a copy over the file's own bytes takes several writes.
    const std::string old_ = numbered_text("old ", 2 * 1024 * 1024 + 5000);
    const std::string new_ = numbered_text("NEW ", 3 * 1024 * 1024 - 7);

    Temp_folder top_{"lumora_file_save"};
    Temp_folder temp_{"lumora_file_save_temp"};
    Scoped_env temp_setting_{"LUMORA_TEMP", temp_.path().c_str()};
};

TEST_F(File_save_kill, EveryKillLeavesTheOldOrTheNewContentsWhole)
{
    struct Case {
        const char* what;
        Family family;
    };
    const Case cases[] = {
        {"a plain file", Family::plain_file},
        {"a symbolic link", Family::symbolic_link},
        {"a file with a second name", Family::second_name},
        {"a file in a read-only folder", Family::read_only_folder},
        {"a file whose owner the saver cannot give a new file", Family::other_owner},
        {"a file with an access list and an attribute of its own", Family::access_list},
    };
    // The unprivileged saver reaches the folders and makes its scratch files in the temporary one.
    fs::permissions(top_.path(), fs::perms::all);
    fs::permissions(temp_.path(), fs::perms::all);
    const std::string closed =
        test_support::closed_to_others(top_.path()) + test_support::closed_to_others(temp_.path());
    std::string not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool unprivileged = c.family == Family::read_only_folder || c.family == Family::other_owner;
        if (unprivileged && (geteuid() != 0 || !closed.empty())) {
            not_run += std::string(" \"") + c.what + "\"";
            continue;
        }
        const fs::path folder = top_ / c.what;
        const fs::path file = folder / "doc.scg";
        fs::path saved_through = file;
        std::vector<fs::path> names = {file};
        unsigned stop = 1;
        for (;; ++stop) {
            ASSERT_LT(stop, 100U) << "the save never ran to its end";
            SCOPED_TRACE("stopped before change " + std::to_string(stop));
            fs::remove_all(folder);
            fs::create_directories(folder);
            {
                const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
                ASSERT_EQ(::write(made, old_.data(), old_.size()), static_cast<ssize_t>(old_.size()));
                ::close(made);
            }
            switch (c.family) {
            case Family::plain_file:
                break;
            case Family::symbolic_link:
                fs::create_directories(folder / "links");
                fs::create_symlink("../doc.scg", folder / "links" / "link.scg");
                saved_through = folder / "links" / "link.scg";
                names = {saved_through, file};
                break;
            case Family::second_name:
                fs::create_hard_link(file, folder / "second.scg");
                names = {file, folder / "second.scg"};
                break;
            case Family::read_only_folder:
                ASSERT_EQ(::chown(file.c_str(), unprivileged_user, unprivileged_user), 0);
                fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
                break;
            case Family::other_owner:
                // The saver may write the file through its group, and may make files in the folder, but
                // cannot give a new file the owner root.
                ASSERT_EQ(::chown(file.c_str(), 0, unprivileged_user), 0);
                ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
                fs::permissions(folder, fs::perms::all);
                break;
            case Family::access_list: {
                const std::string list = access_list_for(unprivileged_user);
                ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
                ASSERT_EQ(::setxattr(file.c_str(), "user.reviewer", "Ana", 3, 0), 0);
                break;
            }
            }
            const struct stat before = save_status_of(file);
            const auto attributes = attributes_of(file);

            const Child_run run = save_in_child(saved_through.string(), new_, stop, unprivileged);
            const std::vector<fs::path> left = left_by_save(run.pid, {folder, fs::path(temp_.path())});
            const std::string now = bytes_of(saved_through);
            for (const fs::path& name : names) {
                EXPECT_EQ(bytes_of(name) == now, true) << name << " differs from " << saved_through;
            }
            if (c.family == Family::symbolic_link) {
                EXPECT_TRUE(fs::is_symlink(saved_through));
            }
            const struct stat after = save_status_of(file);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(attributes_of(file), attributes) << "the access list and attributes go with the file";
            if (c.family != Family::plain_file && c.family != Family::symbolic_link &&
                c.family != Family::access_list) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself is written over";
            }
            if (!run.killed) {
                EXPECT_TRUE(run.saved);
                EXPECT_TRUE(now == new_) << "a save run to its end leaves the new contents";
                EXPECT_TRUE(left.empty()) << "nothing of the save is left behind";
                break;
            }
            bool old_kept = false;
            for (const fs::path& path : left) {
                old_kept = old_kept || (path.extension() == ".old" && bytes_of(path) == old_);
            }
            EXPECT_TRUE(now == old_ || now == new_ || old_kept)
                << "neither whole nor kept: " << now.size() << " bytes, " << left.size() << " files left";
        }
        EXPECT_GT(stop, 2U) << "the save was stopped at no change at all";
    }
    // What the killed saves left in the temporary folder stood in the way of none of the later ones.
    EXPECT_FALSE(fs::is_empty(temp_.path()));
    if (!not_run.empty()) {
        GTEST_SKIP() << "not run:" << not_run << ": "
                     << (geteuid() != 0 ? "only the superuser can hand a file to another user" : closed);
    }
}

// What is no plain file is written as a plain open would write it, never replaced: a device takes the
// bytes and stays a device, and a pipe that nobody reads refuses the save instead of holding it.
TEST(File_save_devices, DevicesAreWrittenInPlaceAndAnUnreadPipeIsRefused)
{
    EXPECT_TRUE(save_whole("/dev/null", "gone"));
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    const Temp_folder folder{"lumora_file_save_pipe"};
    const std::string pipe = folder.path() + "/doc.pdf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    win::File_save save;
    ASSERT_TRUE(save.prepare_posix(pipe));
    EXPECT_EQ(save.way(), win::File_save::Way::in_place);
    EXPECT_EQ(save.open_for_writing(), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A reader of a file's old bytes asks a save for the copy of them it keeps: a copy over the file's own
// bytes hands it over, open and nameless once the save is done; a save that renames a new file over
// the old one, whose bytes no save then changes, has none to give, and neither has one not asked.
TEST(File_save_old_contents, ACopyOverTheFileHandsOverTheOldBytesWhenAsked)
{
    struct Case {
        const char* what;
        bool second_name;
        bool asked;
    };
    const Case cases[] = {
        {"copied over its bytes", true, true},
        {"copied over its bytes, not asked", true, false},
        {"renamed over", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Temp_folder folder{"lumora_file_save_old_contents"};
        const Scoped_env temp("LUMORA_TEMP", folder.path().c_str());
        folder.write("doc.pdf", "the old contents");
        const std::string path = folder.path() + "/doc.pdf";
        if (c.second_name) {
            fs::create_hard_link(path, folder / "second.pdf");
        }
        win::File_save save;
        ASSERT_TRUE(save.prepare_posix(path));
        EXPECT_EQ(save.way(), c.second_name ? win::File_save::Way::copy_in : win::File_save::Way::sibling);
        if (c.asked) {
            save.hand_over_old_contents();
        }
        const int file = save.open_for_writing();
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "the new contents, longer", 24), 24);
        ASSERT_EQ(::close(file), 0);
        ASSERT_TRUE(save.commit());
        const int old_contents = save.take_old_contents();
        if (c.second_name && c.asked) {
            ASSERT_GE(old_contents, 0);
            char bytes[64] = {};
            EXPECT_EQ(::pread(old_contents, bytes, sizeof bytes, 0), 16);
            EXPECT_EQ(std::string(bytes), "the old contents");
            EXPECT_EQ(::fcntl(old_contents, F_GETFL) & O_ACCMODE, O_RDONLY);
            EXPECT_EQ(save.take_old_contents(), -1) << "handed over once";
            ::close(old_contents);
        } else {
            EXPECT_EQ(old_contents, -1);
        }
        EXPECT_EQ(folder.read("doc.pdf"), "the new contents, longer");
        EXPECT_TRUE(left_by_save(::getpid(), {folder.path()}).empty());
    }
}

// What a save asks of the disk, as strace records it: run by the test below in a child of its own.
TEST(File_save_sync, DISABLED_SaveUnderTrace)
{
    const char* path = std::getenv("LUMORA_SAVE_UNDER_TRACE");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(save_whole(path, "the new contents"));
}

// A save reaches the disk before it replaces the old file: the new file is synced before the rename,
// and the folder after it, so that a power cut leaves the old or the new file, never an empty one.
TEST(File_save_sync, TheNewFileIsSyncedBeforeTheRenameAndTheFolderAfter)
{
    // A machine without strace, or one whose sandbox forbids tracing, cannot watch the save.
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    const Temp_folder folder{"lumora_file_save_sync"};
    folder.write("doc.cal", "the old contents");
    const std::string log = folder.path() + "/trace.log";
    // The leak checker of a sanitizer build cannot run under a tracer.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 LUMORA_SAVE_UNDER_TRACE='" + folder.path() +
                                "/doc.cal' strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                                log + "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_also_run_disabled_tests"
                                " --gtest_filter=File_save_sync.DISABLED_SaveUnderTrace >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(folder.read("doc.cal"), "the new contents");
    // The calls in order, each shortened to its name.
    std::string calls;
    std::istringstream lines(folder.read("trace.log"));
    for (std::string line; std::getline(lines, line);) {
        for (const char* call : {"fsync(", "fdatasync(", "rename("}) {
            if (line.find(call) != std::string::npos && line.find("= 0") != std::string::npos) {
                calls += std::string(call, std::string_view(call).size() - 1) + " ";
            }
        }
        if (line.find("renameat") != std::string::npos && line.find("= 0") != std::string::npos) {
            calls += "rename ";
        }
    }
    EXPECT_NE(calls.find("sync rename fsync"), std::string::npos) << calls;
}

}  // namespace
