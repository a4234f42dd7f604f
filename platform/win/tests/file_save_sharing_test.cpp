// What a whole-file save owes the others who share the file: a read-only file stays as it is for every
// user, a file another save is copying into or a reader is reading whole is left to them, and the
// access list and extended attributes of a file replaced by a new one go with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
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

class File_save_sharing : public ::testing::Test {
protected:
    Temp_folder top_{"lumora_file_save_sharing"};
    Temp_folder temp_{"lumora_file_save_sharing_temp"};
    Scoped_env temp_setting_{"LUMORA_TEMP", temp_.path().c_str()};
};

// A child's exit code for how its save ended.
constexpr int saved_code = 0;
constexpr int refused_code = 1;
constexpr int busy_code = 2;
constexpr int other_code = 3;

int exit_code_of(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The read-only attribute holds for the superuser as for anyone: the save is refused before anything
// is made, under every name and however the file is reached, and the file keeps every byte.
TEST_F(File_save_sharing, AReadOnlyFileIsRefusedForEveryUser)
{
    struct Case {
        const char* what;
        bool unprivileged;  // saved as another user, who owns the file
        bool second_name;
        bool through_link;
    };
    const Case cases[] = {
        {"the superuser's own file", false, false, false},
        {"a file with a second name", false, true, false},
        {"a file reached through a link", false, false, true},
        {"a user's own file", true, false, false},
    };
    fs::permissions(top_.path(), fs::perms::all);
    fs::permissions(temp_.path(), fs::perms::all);
    const std::string closed =
        test_support::closed_to_others(top_.path()) + test_support::closed_to_others(temp_.path());
    const std::string old_text = numbered_text("old ", 5000);
    std::string not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && (geteuid() != 0 || !closed.empty())) {
            not_run += std::string(" \"") + c.what + "\"";
            continue;
        }
        const fs::path folder = top_ / c.what;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        const fs::path file = folder / "doc.cal";
        top_.write((fs::path(c.what) / "doc.cal").string(), old_text);
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        if (c.unprivileged) {
            ASSERT_EQ(::chown(file.c_str(), unprivileged_user, unprivileged_user), 0);
        }
        if (c.second_name) {
            fs::create_hard_link(file, folder / "second.cal");
        }
        fs::path saved_through = file;
        if (c.through_link) {
            saved_through = folder / "link.cal";
            fs::create_symlink("doc.cal", saved_through);
        }
        const pid_t child = fork();
        if (child == 0) {
            if (c.unprivileged && !test_support::become_user(unprivileged_user)) {
                _exit(other_code);
            }
            win::File_save save;
            const BOOL prepared = save.prepare_posix(saved_through.string());
            const bool denied =
                !prepared && win::GetLastError() == win::ERROR_ACCESS_DENIED && save.failure_errno() == EACCES;
            _exit(denied ? refused_code : prepared ? saved_code : other_code);
        }
        EXPECT_EQ(exit_code_of(child), refused_code);
        EXPECT_TRUE(bytes_of(file) == old_text);
        EXPECT_TRUE(left_by_save(child, {folder, fs::path(temp_.path())}).empty());
    }
    if (!not_run.empty()) {
        GTEST_SKIP() << "not run:" << not_run << ": "
                     << (geteuid() != 0 ? "only the superuser can hand a file to another user" : closed);
    }
}

// A save copying into a file that another save is copying into (it holds the file's lock) is refused,
// saying so, and leaves the file and nothing else behind; once the other is done it goes through.
TEST_F(File_save_sharing, AFileAnotherSaveIsCopyingIntoIsLeftToThatSave)
{
    const std::string old_text = numbered_text("old ", 30000);
    const std::string new_text = numbered_text("NEW ", 20000);
    top_.write("doc.scg", old_text);
    const fs::path file = top_ / "doc.scg";
    fs::create_hard_link(file, top_ / "second.scg");  // so that the new contents are copied in
    const int other_save = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other_save, 0);
    ASSERT_EQ(::flock(other_save, LOCK_EX), 0);

    win::File_save save;
    EXPECT_FALSE(save_whole(save, file.string(), new_text));
    EXPECT_EQ(save.way(), win::File_save::Way::copy_in);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    EXPECT_EQ(save.failure_errno(), EBUSY);
    EXPECT_TRUE(save.kept_copy().empty());
    EXPECT_TRUE(bytes_of(file) == old_text);
    EXPECT_TRUE(left_by_save(::getpid(), {fs::path(top_.path()), fs::path(temp_.path())}).empty());

    ::close(other_save);
    EXPECT_TRUE(save_whole(file.string(), new_text));
    EXPECT_TRUE(bytes_of(top_ / "second.scg") == new_text);
}

// Two savers copying into the same file at once, over and over: the file ends as one of them whole,
// and a saver that lost the race says it found the file busy, never that it saved.
TEST_F(File_save_sharing, TwoSaversAtOnceLeaveOneWholeVersion)
{
    const std::string texts[] = {numbered_text("first ", 3 * 1024 * 1024 + 11),
                                 numbered_text("second ", 2 * 1024 * 1024)};
    const fs::path file = top_ / "doc.scg";
    top_.write("doc.scg", numbered_text("old ", 1024 * 1024));
    fs::create_hard_link(file, top_ / "second.scg");
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        pid_t children[2] = {};
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            if (children[i] == 0) {
                win::File_save save;
                if (save_whole(save, file.string(), texts[i])) {
                    _exit(saved_code);
                }
                _exit(win::GetLastError() == win::ERROR_SHARING_VIOLATION ? busy_code : other_code);
            }
        }
        const int codes[2] = {exit_code_of(children[0]), exit_code_of(children[1])};
        const std::string now = bytes_of(file);
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << "neither whole: " << now.size() << " bytes";
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(codes[i] == saved_code || codes[i] == busy_code) << i << ": " << codes[i];
            if (codes[i] == busy_code) {
                EXPECT_TRUE(now == texts[1 - i]) << "the file was left to the other saver";
            }
        }
        EXPECT_TRUE(bytes_of(top_ / "second.scg") == now);
    }
}

// A reader that must read one version of a file whole waits for a save under way (it holds the file's
// lock while it copies the new contents over the old or renames a new file over it) and then reads what
// that save left, whole; a save that finds a reader's lock held past the save's wait is refused, the
// file left as it is; and a reader gives up on a lock held past its wait.
TEST_F(File_save_sharing, AReaderWaitsForASaveUnderWayAndHoldsTheSavesOff)
{
    const std::string old_text = numbered_text("old ", 3 * 1024 * 1024 + 17);
    const std::string new_text = numbered_text("NEW ", 2 * 1024 * 1024);
    const fs::path file = top_ / "doc.scg";
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "the save renames a new file over it" : "the save copies over its bytes");
        top_.write("doc.scg", old_text);
        int ready[2] = {};
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t saver = fork();
        if (saver == 0) {
            // A save's steps, slowed: the lock, the old file's bytes cut short and the new ones written
            // bit by bit (or a new file made and renamed over it), the lock let go.
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) _exit(other_code);
            ::usleep(200000);
            const fs::path written = renamed ? top_ / "~doc.scg.new" : file;
            const int out = renamed ? ::open(written.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : fd;
            if (out < 0 || ::ftruncate(out, 0) != 0) _exit(other_code);
            constexpr std::size_t pieces = 4;
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                const std::size_t from = new_text.size() * piece / pieces;
                const std::size_t to = new_text.size() * (piece + 1) / pieces;
                if (::pwrite(out, new_text.data() + from, to - from, static_cast<off_t>(from)) !=
                    static_cast<ssize_t>(to - from)) {
                    _exit(other_code);
                }
                ::usleep(50000);
            }
            if (renamed && ::rename(written.c_str(), file.c_str()) != 0) _exit(other_code);
            _exit(saved_code);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        const int reader = win::open_between_saves(file.string(), std::chrono::seconds(20));
        ASSERT_GE(reader, 0) << std::strerror(errno);
        // Read at once, before the saver is waited for: what the reader reads is what the save left.
        std::string read(old_text.size() + 1, '\0');
        read.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(reader, read.data(), read.size(), 0))));
        EXPECT_TRUE(read == new_text) << "the reader read the file before the save was done";
        EXPECT_EQ(exit_code_of(saver), saved_code);

        // While the reader holds it past the save's wait, either way of saving is refused and changes
        // nothing.
        fs::remove(top_ / "second.scg");
        win::File_save::wait_for_readers_at_most(std::chrono::milliseconds(300));
        for (const bool second_name : {false, true}) {
            if (second_name) fs::create_hard_link(file, top_ / "second.scg");
            win::File_save save;
            const auto before = std::chrono::steady_clock::now();
            EXPECT_FALSE(save_whole(save, file.string(), old_text));
            EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
            EXPECT_EQ(save.way(), second_name ? win::File_save::Way::copy_in : win::File_save::Way::sibling);
            EXPECT_EQ(save.failure_errno(), ETIMEDOUT);
            EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
            EXPECT_TRUE(bytes_of(file) == new_text);
            EXPECT_TRUE(left_by_save(::getpid(), {fs::path(top_.path()), fs::path(temp_.path())}).empty());
        }
        win::File_save::wait_for_readers_at_most(std::chrono::seconds(30));
        // Another reader is not kept out.
        const int second_reader = win::open_between_saves(file.string(), std::chrono::milliseconds(0));
        EXPECT_GE(second_reader, 0) << std::strerror(errno);
        ::close(second_reader);
        ::close(reader);
        EXPECT_TRUE(save_whole(file.string(), old_text));
        EXPECT_TRUE(bytes_of(top_ / "second.scg") == old_text);
        fs::remove(top_ / "second.scg");
    }

    // A lock held past the wait (a save that stopped half-way): the reader gives up, saying so.
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(win::open_between_saves(file.string(), std::chrono::milliseconds(300)), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    ::close(held);
    EXPECT_EQ(win::open_between_saves((top_ / "missing.scg").string(), std::chrono::seconds(1)), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Readers that take the file one after another, each before the last has let it go, so that some reader
// holds it at every moment: a save waits for those that hold it, the readers that come meanwhile let
// it go first, and it goes through, whether it renames a new file over the file or copies over its
// bytes. No reader is refused meanwhile, and each reads one whole version.
TEST_F(File_save_sharing, ASaveWaitsForTheReadersAndGoesBeforeThoseThatComeAfterIt)
{
    const std::string texts[] = {numbered_text("old ", 1024 * 1024 + 7), numbered_text("NEW ", 512 * 1024),
                                 numbered_text("third ", 700 * 1024)};
    const fs::path file = top_ / "doc.scg";
    top_.write("doc.scg", texts[0]);
    constexpr int readers = 5;
    // How long each reader holds the file; the readers start this far apart, a fifth of it each.
    constexpr auto hold = std::chrono::milliseconds(150);
    int stop[2] = {};
    ASSERT_EQ(::pipe(stop), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < readers; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            ::close(stop[1]);
            ::usleep(static_cast<useconds_t>(std::chrono::microseconds(hold).count() * i / readers));
            for (;;) {
                const int reader = win::open_between_saves(file.string(), std::chrono::seconds(30));
                if (reader < 0) _exit(busy_code);
                std::string read(2 * 1024 * 1024, '\0');
                read.resize(
                    static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(reader, read.data(), read.size(), 0))));
                if (std::find(std::begin(texts), std::end(texts), read) == std::end(texts)) _exit(other_code);
                ::usleep(static_cast<useconds_t>(std::chrono::microseconds(hold).count()));
                ::close(reader);
                // Until the parent closes its end of the pipe.
                char byte = 0;
                const int flags = ::fcntl(stop[0], F_GETFL);
                ::fcntl(stop[0], F_SETFL, flags | O_NONBLOCK);
                if (::read(stop[0], &byte, 1) == 0) _exit(saved_code);
            }
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    ::close(stop[0]);
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(hold).count() * 2));
    for (const bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "copied over its bytes" : "renamed over it");
        if (second_name) fs::create_hard_link(file, top_ / "second.scg");
        const std::string& text = texts[second_name ? 2 : 1];
        win::File_save save;
        EXPECT_TRUE(save_whole(save, file.string(), text)) << std::strerror(save.failure_errno());
        EXPECT_EQ(save.way(), second_name ? win::File_save::Way::copy_in : win::File_save::Way::sibling);
        EXPECT_TRUE(bytes_of(file) == text);
    }
    ::close(stop[1]);
    for (const pid_t child : children) {
        EXPECT_EQ(exit_code_of(child), saved_code) << "a reader was refused or read a mix";
    }
}

// The caller's last check runs once the new contents are on disk, with the file locked against every
// other save (a lock on it by its name is refused), whether the new file is renamed over it or copied
// over its bytes. A check that answers false refuses the save and leaves the file and nothing else; one
// that answers true lets it through, and the save then says how it left the file, as the file still is.
TEST_F(File_save_sharing, TheLastCheckRunsUnderTheLockJustBeforeTheReplacement)
{
    const std::string old_text = numbered_text("old ", 3 * 1024 * 1024 + 17);
    const std::string new_text = numbered_text("NEW ", 2 * 1024 * 1024);
    for (const bool second_name : {false, true}) {
        for (const bool passes : {false, true}) {
            SCOPED_TRACE(std::string(second_name ? "copied over its bytes" : "renamed over it") +
                         (passes ? ", the check passes" : ", the check refuses"));
            const fs::path file = top_ / "doc.scg";
            fs::remove(top_ / "second.scg");
            top_.write("doc.scg", old_text);
            if (second_name) {
                fs::create_hard_link(file, top_ / "second.scg");
            }
            bool checked = false;
            int other_lock = 0;
            std::string seen_by_check;
            win::File_save save;
            const bool saved = save_whole(save, file.string(), new_text, [&] {
                checked = true;
                const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                other_lock = ::flock(other, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
                ::close(other);
                seen_by_check = bytes_of(file);
                return passes;
            });
            EXPECT_TRUE(checked);
            EXPECT_EQ(other_lock, EWOULDBLOCK) << "another save could have come between";
            EXPECT_TRUE(seen_by_check == old_text);
            EXPECT_EQ(save.way(), second_name ? win::File_save::Way::copy_in : win::File_save::Way::sibling);
            EXPECT_EQ(saved, passes);
            EXPECT_TRUE(left_by_save(::getpid(), {fs::path(top_.path()), fs::path(temp_.path())}).empty());
            if (passes) {
                EXPECT_TRUE(bytes_of(file) == new_text);
                struct stat now {};
                ASSERT_EQ(::stat(file.c_str(), &now), 0);
                ASSERT_NE(save.file_as_left(), nullptr);
                EXPECT_EQ(save.file_as_left()->st_ino, now.st_ino);
                EXPECT_EQ(save.file_as_left()->st_size, now.st_size);
                EXPECT_EQ(save.file_as_left()->st_ctim.tv_sec, now.st_ctim.tv_sec);
                EXPECT_EQ(save.file_as_left()->st_ctim.tv_nsec, now.st_ctim.tv_nsec);
            } else {
                EXPECT_EQ(save.failure_errno(), ECANCELED);
                EXPECT_EQ(win::GetLastError(), 1223U);  // ERROR_CANCELLED
                EXPECT_EQ(save.file_as_left(), nullptr);
                EXPECT_TRUE(bytes_of(file) == old_text);
            }
            if (second_name) {
                EXPECT_TRUE(bytes_of(top_ / "second.scg") == bytes_of(file));
            }
        }
    }
}

// The new file that replaces the old one takes its access list and attributes, and none that the
// folder's default list would have given it: the people the list lets in, and only they, may still
// open the file.
TEST_F(File_save_sharing, TheAccessListAndAttributesGoWithTheFile)
{
    const std::string list = access_list_for(unprivileged_user);
    struct Case {
        const char* what;
        bool file_list;    // the file has the list and an attribute of its own
        bool folder_list;  // the folder gives new files the list by default
    };
    const Case cases[] = {
        {"a file with a list", true, false},
        {"a file without a list in a folder that gives one", false, true},
        {"a file with a list in a folder that gives one", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = top_ / c.what;
        fs::create_directories(folder);
        const fs::path file = folder / "doc.scg";
        top_.write((fs::path(c.what) / "doc.scg").string(), "old");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        if (c.file_list) {
            ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
            ASSERT_EQ(::setxattr(file.c_str(), "user.reviewer", "Ana", 3, 0), 0);
        }
        if (c.folder_list) {
            const std::string default_list = access_list_for(unprivileged_user - 1);
            ASSERT_EQ(
                ::setxattr(folder.c_str(), "system.posix_acl_default", default_list.data(), default_list.size(), 0), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto attributes = attributes_of(file);
        EXPECT_EQ(attributes.count("system.posix_acl_access"), c.file_list ? 1U : 0U);

        win::File_save save;
        ASSERT_TRUE(save_whole(save, file.string(), "new"));
        EXPECT_EQ(save.way(), win::File_save::Way::sibling);
        EXPECT_EQ(bytes_of(file), "new");
        EXPECT_EQ(attributes_of(file), attributes);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_NE(after.st_ino, before.st_ino);
    }
}

}  // namespace
