// The user's own record files: written and read only as the user's own regular file, in folders
// nobody else may write; whatever else has the record's name or holds its folder is left as it is.
// The cases that need another user's files, a device or file systems of their own run as the
// superuser only (files are given to the unused uid 65534), and are skipped otherwise.
#include "own_record_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tests/support/child_processes.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t another_user = 65534;

bool superuser()
{
    return ::geteuid() == 0;
}

std::string record_text(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    return text;
}

// What the record at `path` reads as, or "(none)".
std::string read_record(const std::string& path)
{
    const host::Owned_fd file = host::open_own_record(path);
    return file.get() < 0 ? "(none)" : record_text(file.get());
}

// The files a write left beside the record.
int new_files_left(const std::string& folder)
{
    int left = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        left += entry.path().filename().string().rfind("~", 0) == 0 ? 1 : 0;
    }
    return left;
}

struct stat status_of(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

void make_socket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(Own_record_file, IsWrittenAndReadOnlyAsTheUsersOwnFileInAFolderNobodyElseMayWrite)
{
    const Temp_folder folder{"own_record"};
    // What a link or another user might have the record lead to.
    folder.write("mine.txt", "the user's own file\n");
    const std::string mine = (folder / "mine.txt").string();
    ::chmod(mine.c_str(), 0644);
    const std::string device = (folder / "null-copy").string();
    if (superuser()) {
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        ASSERT_EQ(::chmod(device.c_str(), 0666), 0);  // whatever the umask
    }

    // What a case puts at the record's name.
    using Put = std::function<void(const std::string& record)>;
    const auto file_with = [](const char* text, mode_t mode, uid_t owner = ::geteuid()) -> Put {
        return [=](const std::string& record) {
            std::FILE* file = std::fopen(record.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fputs(text, file);
            std::fclose(file);
            ::chmod(record.c_str(), mode);
            ASSERT_EQ(::chown(record.c_str(), owner, owner), 0);
        };
    };
    const auto link_to = [](const std::string& target, uid_t owner = ::geteuid()) -> Put {
        return [=](const std::string& record) {
            ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
            ASSERT_EQ(::lchown(record.c_str(), owner, owner), 0);
        };
    };
    const uid_t user = ::geteuid();
    struct Case {
        const char* record;
        bool needs_superuser;
        mode_t folder_mode;  // 0: no folder yet
        uid_t folder_owner;
        Put put;  // none: nothing at the record's name
        bool written;
        const char* reads = "(none)";  // when not written
    };
    const Case cases[] = {
        {"missing, its folder too", false, 0, user, {}, true},
        {"the user's own, replaced", false, 0700, user, file_with("old\n", 0600), true},
        {"the user's own sticky folder others may write", false, 01777, user, {}, true},
        {"the user's own link to the user's own file", false, 0700, user, link_to(mine), false},
        {"a pipe", false, 0700, user, [](const std::string& record) { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); },
         false},
        {"a socket", false, 0700, user, make_socket, false},
        {"a folder", false, 0700, user, [](const std::string& record) { fs::create_directories(record); }, false},
        {"read-only, the user's own", false, 0700, user, file_with("kept as it is\n", 0400), false, "kept as it is\n"},
        {"in the user's own folder others may write", false, 0777, user, {}, false},
        {"in the user's own folder its group may write", false, 0770, user, {}, false},
        {"below a folder others may write", false, 0700, user,
         [](const std::string& record) { ::chmod(fs::path(record).parent_path().parent_path().c_str(), 0777); }, false},
        {"another user's link, in a folder that user may write", true, 0777, another_user, link_to(mine, another_user),
         false},
        {"a link to a device", true, 0700, user, link_to(device), false},
        {"a device", true, 0700, user,
         [](const std::string& record) { ASSERT_EQ(::mknod(record.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); },
         false},
        {"another user's file", true, 0700, user, file_with("theirs\n", 0644, another_user), false},
        {"in another user's folder", true, 0755, another_user, {}, false},
        {"in another user's sticky folder", true, 01777, another_user, {}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        if (c.needs_superuser && !superuser()) continue;
        const std::string at = (folder / ("case" + std::to_string(++n)) / "state").string();
        const std::string record = at + "/passed.txt";
        if (c.folder_mode != 0) {
            fs::create_directories(at);
            ::chmod(at.c_str(), c.folder_mode);
            ASSERT_EQ(::chown(at.c_str(), c.folder_owner, c.folder_owner), 0);
        }
        if (c.put) c.put(record);
        if (testing::Test::HasFatalFailure()) return;
        const struct stat before = status_of(record);
        const std::string mine_before = folder.read("mine.txt");
        EXPECT_EQ(host::replace_own_record(record, "new\n"), c.written);
        EXPECT_EQ(read_record(record), c.written ? "new\n" : c.reads);
        EXPECT_EQ(new_files_left(at), 0);
        if (c.written) {
            EXPECT_EQ(status_of(record).st_mode & 07777, 0600U);
            continue;
        }
        // Whatever had the name is as it was, and so is what it leads to.
        const struct stat after = status_of(record);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(folder.read("mine.txt"), mine_before);
        EXPECT_EQ(status_of(mine).st_mode & 07777, 0644U);
        if (superuser()) {
            EXPECT_EQ(status_of(device).st_mode & 07777, 0666U);
        }
    }
}

// Every entry below `root` with what tells it apart from another or from itself changed: its path,
// inode, owner, mode and change time.
std::set<std::string> entries_below(const fs::path& root)
{
    std::set<std::string> entries;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const struct stat info = status_of(it->path().string());
        entries.insert(fs::relative(it->path(), root).string() + " " + std::to_string(info.st_ino) + " " +
                       std::to_string(info.st_uid) + " " + std::to_string(info.st_mode) + " " +
                       std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec));
    }
    return entries;
}

// Another user who watches `folder` and, as soon as a new file of the writer's appears there, puts
// a file of their own at `name`, as one could in a folder all may write. A child process that becomes
// that user; it needs nothing but the folder, which it must be able to reach.
class Intruder {
public:
    Intruder(const std::string& folder, const std::string& name)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::_exit(intrude(folder, name, ready[1]));
        }
        ::close(ready[1]);
        char said = 0;
        watching_ = pid_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'W';
        ::close(ready[0]);
    }
    ~Intruder() { ended(); }
    Intruder(const Intruder&) = delete;
    Intruder& operator=(const Intruder&) = delete;

    // Whether the other user watches the folder (false: it cannot reach it).
    bool watching() const { return watching_; }
    // Waits for the other user: true when their file was put at the name.
    bool ended()
    {
        if (pid_ <= 0) return put_;
        int status = 0;
        put_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return put_;
    }

private:
    // 0: their file was put at the name; 1: the name was taken first; 2: the folder is out of reach.
    static int intrude(const std::string& folder, const std::string& name, int ready)
    {
        ::alarm(30);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(another_user, another_user, another_user) != 0 ||
            ::setresuid(another_user, another_user, another_user) != 0) {
            return 2;
        }
        const int events = ::inotify_init1(IN_CLOEXEC);
        if (events < 0 || ::inotify_add_watch(events, folder.c_str(), IN_CREATE) < 0) return 2;
        if (::write(ready, "W", 1) != 1) return 2;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(events, buffer, sizeof buffer);
            if (count <= 0) return 2;
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && event->name[0] == '~') {
                    const int file =
                        ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    return file >= 0 && ::write(file, "theirs\n", 7) == 7 ? 0 : 1;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    pid_t pid_ = -1;
    bool watching_ = false;
    bool put_ = false;
};

// The places a record may be asked for where nothing of the user's may be made: another user's home
// (the superuser run with that user's HOME), another user's folder all may write, and a folder of the
// user's own that its group may write. The folders missing on the way are judged before anything is
// made, and nothing appears in those folders. In the user's own sticky folder that all may write,
// another user who puts a file at the record's name while the record is written keeps it: the record
// takes a free name only while it is free.
TEST(Own_record_file, MakesNothingInAnotherUsersFolderAndReplacesNothingOfTheirs)
{
    const Temp_folder folder{"own_record"};
    // The other user reaches the folders through this one.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const uid_t user = ::geteuid();
    struct Case {
        const char* place;
        bool needs_superuser;
        mode_t mode;  // of the folder the record is asked for in, and of the folders already in it
        uid_t owner;
        const char* there;   // a folder already in it; empty: none
        const char* record;  // the record's path in it
        bool written;
        bool intruder = false;  // another user puts a file at the record's name while it is written
    };
    const Case cases[] = {
        {"another user's home, as the superuser", true, 0755, another_user, ".config",
         ".config/lumora/trial/passed.txt", false},
        {"another user's folder all may write", true, 0777, another_user, "", "lumora/trial/passed.txt", false},
        {"another user's sticky folder", true, 01777, another_user, "", "lumora/trial/passed.txt", false},
        {"the user's own folder its group may write", false, 0770, user, "", "lumora/trial/passed.txt", false},
        {"the user's own folder", false, 0700, user, "", "lumora/trial/passed.txt", true},
        {"the user's own sticky folder, another user's file appearing", true, 01777, user, "", "passed.txt", false,
         true},
    };
    std::string not_run;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        if (c.needs_superuser && !superuser()) {
            not_run += std::string(" \"") + c.place + "\"";
            continue;
        }
        const fs::path place = folder / ("place" + std::to_string(++n));
        for (const fs::path& made : {place, c.there[0] != '\0' ? place / c.there : place}) {
            fs::create_directories(made);
            ASSERT_EQ(::chmod(made.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(made.c_str(), c.owner, c.owner), 0);
        }
        const std::string record = (place / c.record).string();
        const std::set<std::string> before = entries_below(place);
        if (c.intruder) {
            // A record whose write takes a while, so that the other user's file comes before its end;
            // when the writer was first all the same, its record is there and nothing of theirs.
            const std::string large(std::size_t{8} << 20, 'n');
            bool in_time = false;
            for (int attempt = 0; attempt < 5 && !in_time; ++attempt) {
                ::unlink(record.c_str());
                Intruder intruder(place.string(), "passed.txt");
                if (!intruder.watching()) {
                    GTEST_SKIP() << "the other user (uid " << another_user << ") cannot reach " << place
                                 << ", so cannot act there";
                }
                const bool written = host::replace_own_record(record, large);
                in_time = intruder.ended();
                if (!in_time) continue;
                EXPECT_FALSE(written);
                EXPECT_EQ(status_of(record).st_uid, another_user);
                const host::Owned_fd their_file(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
                EXPECT_EQ(record_text(their_file.get()), "theirs\n");
                EXPECT_EQ(new_files_left(place.string()), 0);
            }
            EXPECT_TRUE(in_time) << "the other user's file never came while the record was written";
            continue;
        }
        EXPECT_EQ(host::replace_own_record(record, "new\n"), c.written);
        if (!c.written) {
            EXPECT_EQ(entries_below(place), before);
            continue;
        }
        EXPECT_EQ(read_record(record), "new\n");
        // What was missing is made for the user alone.
        for (const fs::path& made : {place / "lumora", place / "lumora/trial"}) {
            EXPECT_EQ(status_of(made.string()).st_mode & 07777, 0700U) << made;
        }
    }
    if (!not_run.empty()) {
        GTEST_SKIP() << "not run:" << not_run << ": another user's folders and files need the superuser to make them, "
                     << "and to act as that user";
    }
}

// Two viewers writing one record at once, while another start removes what writers left: each write
// is whole and takes, so a reader sees one of them whole, and nothing is left beside the record.
TEST(Own_record_file, TwoWritersAtOnceLeaveOneWholeRecord)
{
    const Temp_folder folder{"own_record"};
    const std::string record = (folder / "state" / "passed.txt").string();
    const auto text_of = [](int writer) { return std::string(20000, static_cast<char>('a' + writer)) + "\n"; };
    EXPECT_TRUE(all_children_succeed(4, [&](int process) {
        bool whole = true;
        for (int round = 0; round < 40; ++round) {
            if (process < 2) {
                // Each writer writes its own text, again and again, and every write takes; the reader
                // reads meanwhile, and a start removes what writers left (none that runs).
                whole = host::replace_own_record(record, text_of(process)) && whole;
                continue;
            }
            if (process == 3) {
                host::remove_left_new_files(record);
                continue;
            }
            const std::string read = read_record(record);
            whole = whole && (read == "(none)" || read == text_of(0) || read == text_of(1));
        }
        return whole;
    }));
    const std::string last = read_record(record);
    EXPECT_TRUE(last == text_of(0) || last == text_of(1));
    EXPECT_EQ(new_files_left((folder / "state").string()), 0);
}

// What writers that no longer run left beside the record (new files of its name's pattern that
// nobody holds) a later start removes, and nothing else: not a file a writer holds, not another name,
// not what is no regular file of the user's own at such a name, not anything in a folder others may
// write.
TEST(Own_record_file, AStartRemovesWhatWritersThatNoLongerRunLeftAndNothingElse)
{
    const Temp_folder folder{"own_record"};
    const std::string record = (folder / "state" / "passed.txt").string();
    ASSERT_TRUE(host::replace_own_record(record, "kept\n"));
    const auto in_state = [&](const std::string& name) { return (folder / "state" / name).string(); };
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        bool removed;
    };
    const auto plain = [](const std::string& path) {
        std::FILE* made = std::fopen(path.c_str(), "w");
        std::fclose(made);
    };
    const Case cases[] = {
        {"~passed.txt.123.0.tmp", plain, true},
        {"~passed.txt.4194304.99.tmp", plain, true},
        {"~passed.txt.123.0.tmp.kept", plain, false},
        {"~passed.txt.x.0.tmp", plain, false},
        {"~passed.txt..0.tmp", plain, false},
        {"~other.txt.123.0.tmp", plain, false},
        {"passed.txt.123.0.tmp", plain, false},
        {"~passed.txt.124.0.tmp", [](const std::string& path) { fs::create_directory(path); }, false},
        {"~passed.txt.125.0.tmp",
         [](const std::string& path) {
             std::FILE* made = std::fopen((path + ".target").c_str(), "w");
             std::fclose(made);
             fs::create_symlink(path + ".target", path);
         },
         false},
    };
    for (const Case& c : cases) c.make(in_state(c.name));
    // A writer that still runs holds its file.
    const std::string held = in_state("~passed.txt.126.0.tmp");
    plain(held);
    const host::Owned_fd holder(::open(held.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    // Another user's file, where the superuser can make one.
    const std::string theirs = in_state("~passed.txt.127.0.tmp");
    if (superuser()) {
        plain(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), another_user, another_user), 0);
    }

    host::remove_left_new_files(record);
    for (const Case& c : cases)
        EXPECT_EQ(fs::symlink_status(in_state(c.name)).type() == fs::file_type::not_found, c.removed) << c.name;
    EXPECT_TRUE(fs::exists(in_state("~passed.txt.125.0.tmp.target")));
    EXPECT_TRUE(fs::exists(held));
    if (superuser()) {
        EXPECT_TRUE(fs::exists(theirs));
    }
    EXPECT_EQ(read_record(record), "kept\n");

    // In a folder others may write, nothing counts as a record's, and nothing is removed.
    const std::string left = in_state("~passed.txt.123.0.tmp");
    plain(left);
    ASSERT_EQ(::chmod((folder / "state").c_str(), 0777), 0);
    host::remove_left_new_files(record);
    EXPECT_TRUE(fs::exists(left));
}

// Runs `work` in a child process with mounts of its own: true when it returned true. Skips (nothing)
// where the process may not have mounts of its own.
std::optional<bool> with_own_mounts(const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool own =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(!own ? 2 : work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

// A file system that takes nothing (read-only, or full): the record is not written, the old one stays
// whole, and nothing is left beside it.
TEST(Own_record_file, AFileSystemThatTakesNothingLeavesTheOldRecord)
{
    if (!superuser()) GTEST_SKIP() << "file systems of its own need the superuser";
    const Temp_folder folder{"own_record"};
    const std::string at = (folder / "mounted").string();
    fs::create_directories(at);
    const std::string record = at + "/state/passed.txt";
    const auto mount_with_old_record = [&](const char* size) {
        const std::string options = std::string("size=") + size + ",mode=0700";
        return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0 &&
               host::replace_own_record(record, "old\n");
    };
    const auto old_record_stays = [&] {
        return !host::replace_own_record(record, std::string(8192, 'n')) && read_record(record) == "old\n" &&
               new_files_left(at + "/state") == 0;
    };
    const auto read_only = with_own_mounts([&] {
        return mount_with_old_record("64k") &&
               ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 && old_record_stays();
    });
    const auto full = with_own_mounts([&] {
        if (!mount_with_old_record("64k")) return false;
        std::FILE* filler = std::fopen((at + "/filler").c_str(), "w");
        while (filler != nullptr && std::fputc('x', filler) != EOF && std::fflush(filler) == 0) {
        }
        if (filler != nullptr) std::fclose(filler);
        return old_record_stays();
    });
    if (!read_only || !full) GTEST_SKIP() << "no mounts of its own here";
    EXPECT_TRUE(*read_only);
    EXPECT_TRUE(*full);
}

}  // namespace
