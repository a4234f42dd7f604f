// The kept passes of the trial load: a pass counts only for the very file it was kept for, a record
// that is damaged or open to others counts as none, and a file that passed is not tried again while
// it stays the same.
#include "plugin_probe_kept.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "libraries_loaded_first.h"
#include "tests/support/other_user.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using host::Plugin_file_identity;

const std::string first_line = "lumora-host plug-in trials passed, version 5\n";

const Plugin_file_identity sample{2049, 1234567, 901232, 1767000000, 123456789, 1767000100, 987654321};
const std::string sample_line = "PlugInMain 2049 1234567 901232 1767000000 123456789 1767000100 987654321 0\n";
// Well after the sample's change time.
const std::timespec later{1767000200, 0};

std::size_t count_lines(const std::string& text)
{
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

// Loads the files a trial's load brought in on their own, as a start with a pass loads them, and lets
// them go again; whether every one loaded.
bool loads_first(const std::vector<host::Loaded_file>& libraries)
{
    return host::Libraries_loaded_first(libraries).loaded();
}

// The record written by hand, as the user's own file with the given mode.
std::string write_record(const Temp_folder& folder, const std::string& text, mode_t mode = 0600)
{
    folder.write("passed.txt", text);
    const std::string path = (folder / "passed.txt").string();
    ::chmod(path.c_str(), mode);
    return path;
}

TEST(Plugin_probe_kept, APassCountsOnlyForTheFileAndTheEntryItWasKeptFor)
{
    const Temp_folder folder{"probe_kept"};
    // The record's folder is made when missing.
    const std::string passes = (folder / "trial" / "passed.txt").string();
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {}, later));
    EXPECT_EQ(folder.read("trial/passed.txt"), first_line + sample_line);
    EXPECT_TRUE(host::probe_passed_before(passes, sample, "PlugInMain"));

    struct Case {
        const char* changed;
        void (*change)(Plugin_file_identity&);
    };
    const Case cases[] = {
        {"device", [](Plugin_file_identity& f) { ++f.device; }},
        {"inode", [](Plugin_file_identity& f) { ++f.inode; }},
        {"size", [](Plugin_file_identity& f) { --f.size; }},
        {"modification seconds", [](Plugin_file_identity& f) { ++f.modified_seconds; }},
        {"modification nanoseconds", [](Plugin_file_identity& f) { ++f.modified_nanoseconds; }},
        {"change seconds", [](Plugin_file_identity& f) { ++f.changed_seconds; }},
        {"change nanoseconds", [](Plugin_file_identity& f) { ++f.changed_nanoseconds; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        Plugin_file_identity other = sample;
        c.change(other);
        EXPECT_FALSE(host::probe_passed_before(passes, other, "PlugInMain"));
    }
    EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugInMainX"));
    EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugIn"));
}

// Whatever the record holds, a pass counts only when its line is exactly the line kept for the file,
// in a record that is the user's own regular file that nobody else may write.
TEST(Plugin_probe_kept, ARecordDamagedOrOpenToOthersHoldsNoPass)
{
    const Temp_folder folder{"probe_kept"};
    const std::string line = sample_line;
    const std::string cut = line.substr(0, line.size() - 1);
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        bool passes;
    };
    const Case cases[] = {
        {"the line as kept", first_line + line, 0600, true},
        {"among others", first_line + "PlugInMain 1 2 3 4 5 6 7 0\n" + line + "junk\n", 0600, true},
        {"counting a library it lacks",
         first_line + "PlugInMain 2049 1234567 901232 1767000000 123456789 1767000100 987654321 1\n", 0600, false},
        {"without its count", first_line + "PlugInMain 2049 1234567 901232 1767000000 123456789 1767000100 987654321\n",
         0600, false},
        {"read-only", first_line + line, 0400, true},
        {"no first line", line, 0600, false},
        {"another layout's first line", "lumora-host plug-in trials passed, version 2\n" + line, 0600, false},
        {"cut short", first_line + cut, 0600, false},
        {"carriage return", first_line + cut + "\r\n", 0600, false},
        {"a blank more", first_line + cut + " \n", 0600, false},
        {"a leading zero", first_line + "PlugInMain 2049 01234567 901232 1767000000 123456789 1767000100 987654321 0\n",
         0600, false},
        {"a sign", first_line + "PlugInMain 2049 +1234567 901232 1767000000 123456789 1767000100 987654321 0\n", 0600,
         false},
        {"a count with a leading zero",
         first_line + "PlugInMain 2049 1234567 901232 1767000000 123456789 1767000100 987654321 00\n", 0600, false},
        // The inode plus 2^64: a reader that let the number wrap would take it for the file's.
        {"a number past its range",
         first_line + "PlugInMain 2049 18446744073710786183 901232 1767000000 123456789 1767000100 987654321 0\n", 0600,
         false},
        {"larger than a record may be", first_line + line + std::string(host::probe_passes_max_bytes, '#') + "\n", 0600,
         false},
        {"writable by its group", first_line + line, 0620, false},
        {"writable by others", first_line + line, 0602, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string passes = write_record(folder, c.text, c.mode);
        EXPECT_EQ(host::probe_passed_before(passes, sample, "PlugInMain").has_value(), c.passes);
        ::unlink(passes.c_str());
    }

    // Another user's record (the superuser can make one), and what is no file.
    if (::geteuid() == 0) {
        const std::string passes = write_record(folder, first_line + line);
        ASSERT_EQ(::chown(passes.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugInMain"));
        ::unlink(passes.c_str());
    }
    const std::string pipe = (folder / "pipe.txt").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(host::probe_passed_before(pipe, sample, "PlugInMain"));  // without waiting for a writer
    EXPECT_FALSE(host::probe_passed_before(folder.path(), sample, "PlugInMain"));
    EXPECT_FALSE(host::probe_passed_before((folder / "missing.txt").string(), sample, "PlugInMain"));
}

TEST(Plugin_probe_kept, KeepsTheNewestPassesForTheUserAloneAndNoneOfAFileJustChanged)
{
    const Temp_folder folder{"probe_kept"};
    const std::string passes = (folder / "passed.txt").string();
    // A file changed less than the settling time before it was tried may change again unseen.
    std::timespec soon = later;
    soon.tv_sec = sample.changed_seconds + host::probe_pass_settle.count() - 1;
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "PlugInMain", {}, soon));
    EXPECT_FALSE(std::filesystem::exists(passes));
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "Plug In Main", {}, later));
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "", {}, later));
    std::timespec settled{static_cast<std::time_t>(sample.changed_seconds + host::probe_pass_settle.count()),
                          static_cast<long>(sample.changed_nanoseconds)};
    {
        // The user's alone, whatever the umask.
        const mode_t umask_before = ::umask(0);
        EXPECT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {}, settled));
        ::umask(umask_before);
        struct stat info {};
        ASSERT_EQ(::stat(passes.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }

    // One more file than the record keeps: the oldest is tried again; a file kept again comes first
    // and is not kept twice.
    Plugin_file_identity file = sample;
    for (std::size_t n = 0; n < host::probe_passes_kept; ++n) {
        ++file.inode;
        ASSERT_TRUE(host::keep_probe_pass(passes, file, "PlugInMain", {}, later));
    }
    EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugInMain"));
    Plugin_file_identity oldest_left = sample;
    ++oldest_left.inode;
    EXPECT_TRUE(host::probe_passed_before(passes, oldest_left, "PlugInMain"));
    EXPECT_TRUE(host::keep_probe_pass(passes, oldest_left, "PlugInMain", {}, later));
    const std::string text = folder.read("passed.txt");
    EXPECT_EQ(count_lines(text), 1 + host::probe_passes_kept);
    EXPECT_EQ(text.find("PlugInMain 2049 1234568 "), first_line.size());

    // A damaged record is written anew, with the one pass.
    write_record(folder, "damaged\n" + sample_line);
    EXPECT_TRUE(host::keep_probe_pass(passes, file, "PlugInMain", {}, later));
    EXPECT_EQ(count_lines(folder.read("passed.txt")), 2U);
}

// Waits until the file's last change lies the settling time back, so that a pass of it may be kept
// (only just after a build does this wait).
void wait_until_settled(const std::string& path)
{
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_ctim.tv_sec) + std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
    std::this_thread::sleep_until(changed + host::probe_pass_settle + std::chrono::milliseconds(100));
}

// A pass stands for the plug-in file with the files its load brought in, each as it was then: one of
// them changed, replaced or gone means a new trial.
TEST(Plugin_probe_kept, APassCoversTheFilesItsLoadBroughtIn)
{
    const Temp_folder folder{"probe_kept"};
    const std::string passes = (folder / "passed.txt").string();
    folder.write("libone.so", "one");
    folder.write("libtwo.so", "two");
    const std::string one = (folder / "libone.so").string();
    const std::string two = (folder / "libtwo.so").string();
    const auto loaded = [](const std::string& path) {
        return host::Loaded_file{path, *host::plugin_file_identity(path)};
    };
    // A time the files have settled by, as if their trial began then.
    const auto settled_by = [] {
        std::timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec += host::probe_pass_settle.count() + 1;
        return now;
    };
    std::timespec now = settled_by();
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {loaded(one), loaded(two)}, now));
    EXPECT_EQ(count_lines(folder.read("passed.txt")), 4U);
    EXPECT_TRUE(host::probe_passed_before(passes, sample, "PlugInMain"));
    // Kept again with other files, the pass is replaced, not added.
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {loaded(one)}, now));
    EXPECT_EQ(count_lines(folder.read("passed.txt")), 3U);
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {loaded(one), loaded(two)}, now));

    // Nothing is kept for a file brought in that changed just before the trial, nor for one without
    // an absolute name.
    std::timespec soon = now;
    soon.tv_sec -= host::probe_pass_settle.count();
    Plugin_file_identity other = sample;
    ++other.inode;
    EXPECT_FALSE(host::keep_probe_pass(passes, other, "PlugInMain", {loaded(one)}, soon));
    EXPECT_FALSE(host::keep_probe_pass(passes, other, "PlugInMain", {{"libone.so", loaded(one).identity}}, now));
    EXPECT_FALSE(host::probe_passed_before(passes, other, "PlugInMain"));

    struct Case {
        const char* what;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"rewritten", [](const std::string& path) { std::ofstream(path) << "TWO"; }},
        {"replaced",
         [](const std::string& path) {
             std::ofstream(path + ".new") << "two";
             std::filesystem::rename(path + ".new", path);
         }},
        {"its mode changed", [](const std::string& path) { ::chmod(path.c_str(), 0600); }},
        {"gone", [](const std::string& path) { std::filesystem::remove(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("libtwo.so", "two");
        ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {loaded(one), loaded(two)}, settled_by()));
        ASSERT_TRUE(host::probe_passed_before(passes, sample, "PlugInMain"));
        c.change(two);
        EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugInMain"));
    }
}

// The record's folder: LUMORA_TRIAL_DIR, else "lumora/trial" in XDG_CONFIG_HOME, else in the home
// folder's ".config". A relative XDG_CONFIG_HOME or HOME counts as unset (the user's entry then gives
// the home folder): it would put the record below whatever folder the viewer was started in.
TEST(Plugin_probe_kept, TheRecordsFolderIsTheSettingsElseTheUsersConfigurationFolder)
{
    const passwd* user = ::getpwuid(::geteuid());
    const std::string users_home = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
    struct Case {
        const char* trial_dir;
        const char* config_home;
        const char* home;
        std::string record;
    };
    const Case cases[] = {
        {"/srv/trial", "/srv/config", "/home/ana", "/srv/trial/passed.txt"},
        {nullptr, "/srv/config", "/home/ana", "/srv/config/lumora/trial/passed.txt"},
        {"", "/srv/config", "/home/ana", "/srv/config/lumora/trial/passed.txt"},
        {nullptr, "config", "/home/ana", "/home/ana/.config/lumora/trial/passed.txt"},
        {nullptr, nullptr, "/home/ana", "/home/ana/.config/lumora/trial/passed.txt"},
        {nullptr, nullptr, "ana", users_home + "/.config/lumora/trial/passed.txt"},
        {nullptr, nullptr, "", users_home + "/.config/lumora/trial/passed.txt"},
        {nullptr, nullptr, nullptr, users_home + "/.config/lumora/trial/passed.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config_home ? c.config_home : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const Scoped_env trial_dir("LUMORA_TRIAL_DIR", c.trial_dir);
        const Scoped_env config_home("XDG_CONFIG_HOME", c.config_home);
        const Scoped_env home("HOME", c.home);
        const auto record = host::probe_passes_path();
        if (users_home.empty() && c.record.front() != '/') {
            EXPECT_FALSE(record.has_value());
            continue;
        }
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(*record, c.record);
    }
}

// A user with no home folder (no HOME, no entry in the user database) keeps no pass, and the start
// goes on with a trial as without a record. Run as the superuser only, in a child that becomes a user
// without an entry. The build tree may lie below a folder closed to others: that user tries a copy of
// the test plug-in in a folder of the temporary one, which it is handed so that it may remove it (the
// death test's child runs the test from its start again, so the folder is made there).
TEST(Plugin_probe_kept, WithoutAHomeFolderThePlugInIsTriedEveryTime)
{
    if (::geteuid() != 0) GTEST_SKIP() << "becoming a user without an entry needs the superuser";
    const std::string closed = test_support::closed_to_others(std::filesystem::temp_directory_path());
    if (!closed.empty()) GTEST_SKIP() << "a user without an entry could reach no copy of the plug-in: " << closed;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("LUMORA_TRIAL_DIR");
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("HOME");
            constexpr uid_t nobody_listed = 54321;
            bool ok = false;
            {
                const test_support::Folder_for_others folder{"probe_kept_no_home"};
                const std::string plugin = folder.copy_in(LUMORA_TRIAL_PLUGIN_PATH);
                folder.hand_to(nobody_listed);
                ok = ::getpwuid(nobody_listed) == nullptr &&
                     ::setresgid(nobody_listed, nobody_listed, nobody_listed) == 0 &&
                     ::setresuid(nobody_listed, nobody_listed, nobody_listed) == 0 && !host::probe_passes_path() &&
                     host::plugin_probe_unless_passed(plugin, "PlugInMain", loads_first).verdict ==
                         host::Probe_verdict::loads;
            }
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Plugin_probe_kept, AFileThatPassedIsNotTriedAgainWhileItStaysTheSame)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env record_folder("LUMORA_TRIAL_DIR", (folder / "state").c_str());
    const std::string count = "count " + (folder / "loads.txt").string();
    const Scoped_env does("LUMORA_TRIAL_PLUGIN", count.c_str());
    const auto tried = [&] { return count_lines(folder.read("loads.txt")); };
    const auto verdict = [](const std::string& path) {
        return host::plugin_probe_unless_passed(path, "PlugInMain", loads_first).verdict;
    };
    const auto loads = host::Probe_verdict::loads;

    const std::string built = LUMORA_TRIAL_PLUGIN_PATH;
    wait_until_settled(built);
    EXPECT_EQ(verdict(built), loads);
    EXPECT_EQ(tried(), 1U);
    EXPECT_EQ(verdict(built), loads);
    EXPECT_EQ(tried(), 1U) << "tried again, unchanged";

    // A copy is another file, and one just made is tried until it has settled.
    const std::string copy = (folder / "Copy.api").string();
    std::filesystem::copy_file(built, copy);
    EXPECT_EQ(verdict(copy), loads);
    EXPECT_EQ(verdict(copy), loads);
    EXPECT_EQ(tried(), 3U);

    // A failed trial keeps nothing; the pass that follows is kept.
    wait_until_settled(copy);
    ::setenv("LUMORA_TRIAL_PLUGIN", "exit 0", 1);
    EXPECT_EQ(verdict(copy), host::Probe_verdict::fails);
    ::setenv("LUMORA_TRIAL_PLUGIN", count.c_str(), 1);
    EXPECT_EQ(verdict(copy), loads);
    EXPECT_EQ(verdict(copy), loads);
    EXPECT_EQ(tried(), 4U);

    // Changed in place, its size and modification time put back: its change time still tells.
    struct stat before {};
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    std::FILE* file = std::fopen(copy.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputc(0, file);
    std::fclose(file);
    ASSERT_EQ(::truncate(copy.c_str(), before.st_size), 0);
    const std::timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    EXPECT_EQ(verdict(copy), loads);
    EXPECT_EQ(tried(), 5U);

    // Where no record may be kept (a folder others may write), every start tries the file, and the
    // start goes on.
    const std::string open_folder = (folder / "open").string();
    std::filesystem::create_directories(open_folder);
    ::chmod(open_folder.c_str(), 0777);
    ::setenv("LUMORA_TRIAL_DIR", open_folder.c_str(), 1);
    EXPECT_EQ(verdict(built), loads);
    EXPECT_EQ(verdict(built), loads);
    EXPECT_EQ(tried(), 7U);
    EXPECT_FALSE(std::filesystem::exists(open_folder + "/passed.txt"));
}

// A file tried afresh (its start's load of the passed files failed) gets a trial whatever its pass,
// and the trial is the newer record: one that fails for the plug-in's own reason takes the file's
// pass out of the record, the passes of other files left; one that ran short of storage says nothing
// of the plug-in and leaves the pass; one that passes keeps it.
TEST(Plugin_probe_kept, AFileTriedAfreshKeepsItsPassOnlyWhereTheNewTrialDoes)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env record_folder("LUMORA_TRIAL_DIR", (folder / "state").c_str());
    const std::string built = LUMORA_TRIAL_PLUGIN_PATH;
    const std::string other = (folder / "Other.api").string();
    std::filesystem::copy_file(built, other);
    wait_until_settled(built);
    wait_until_settled(other);
    const auto passed = [](const std::string& path) {
        return host::probe_passed_before(*host::probe_passes_path(), *host::plugin_file_identity(path), "PlugInMain")
            .has_value();
    };
    struct Case {
        const char* does;  // LUMORA_TRIAL_PLUGIN in the trial tried afresh
        host::Probe_verdict verdict;
        bool kept;
    };
    const Case cases[] = {
        {"exit 0", host::Probe_verdict::fails, false},
        {"signal", host::Probe_verdict::fails, false},
        {"throw-storage", host::Probe_verdict::fails, true},
        {nullptr, host::Probe_verdict::loads, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.does != nullptr ? c.does : "(nothing)");
        const Scoped_env none("LUMORA_TRIAL_PLUGIN", nullptr);
        for (const std::string& path : {built, other}) {
            ASSERT_EQ(host::plugin_probe_unless_passed(path, "PlugInMain", loads_first).verdict,
                      host::Probe_verdict::loads);
            ASSERT_TRUE(passed(path));
        }
        const Scoped_env does("LUMORA_TRIAL_PLUGIN", c.does);
        const host::Probe_result again =
            host::plugin_probe_unless_passed(built, "PlugInMain", loads_first, host::Kept_pass_use::tried_afresh);
        EXPECT_FALSE(again.passed_before);
        EXPECT_EQ(again.verdict, c.verdict) << again.reason;
        EXPECT_EQ(passed(built), c.kept);
        EXPECT_TRUE(passed(other));
    }
}

// A plug-in that needs a library beside it: its pass names that library, and the library replaced by
// one whose constructor aborts means a new trial, in which the child dies instead of the viewer.
TEST(Plugin_probe_kept, ALibraryReplacedAfterThePassIsTriedAgain)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env record_folder("LUMORA_TRIAL_DIR", (folder / "state").c_str());
    const Scoped_env does("LUMORA_TRIAL_PLUGIN", nullptr);
    const std::string plugin = (folder / "Needs.api").string();
    const std::string library = (folder / std::filesystem::path(LUMORA_TRIAL_LIBRARY_PATH).filename()).string();
    std::filesystem::copy_file(LUMORA_TRIAL_NEEDS_PLUGIN_PATH, plugin);
    std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_PATH, library);
    wait_until_settled(plugin);
    wait_until_settled(library);

    const host::Probe_result first = host::plugin_probe_unless_passed(plugin, "PlugInMain", loads_first);
    ASSERT_EQ(first.verdict, host::Probe_verdict::loads) << first.reason;
    ASSERT_TRUE(first.brought_in.has_value());
    const auto identity = host::plugin_file_identity(library);
    EXPECT_TRUE(std::any_of(first.brought_in->begin(), first.brought_in->end(), [&](const host::Loaded_file& file) {
        return file.path == library && file.identity == identity;
    }));
    const auto passed = [&] {
        return host::probe_passed_before(*host::probe_passes_path(), *host::plugin_file_identity(plugin), "PlugInMain");
    };
    EXPECT_TRUE(passed());

    std::filesystem::copy_file(LUMORA_TRIAL_LIBRARY_ABORTING_PATH, library + ".new");
    std::filesystem::rename(library + ".new", library);
    EXPECT_FALSE(passed());
    const host::Probe_result again = host::plugin_probe_unless_passed(plugin, "PlugInMain", loads_first);
    EXPECT_EQ(again.verdict, host::Probe_verdict::fails);
    EXPECT_EQ(again.reason.rfind("loading it killed the dynamic loader with signal 6", 0), 0U) << again.reason;
}

// A trial that passed keeps its pass only once the files its load brought in have loaded on their
// own, in the pass's order, as a start with the pass loads them: a plug-in whose library takes a
// symbol from the plug-in itself keeps none (loaded first, that library would fail every start), and
// each start tries it.
TEST(Plugin_probe_kept, APassIsKeptOnlyWhereTheFilesBroughtInLoadOnTheirOwn)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env record_folder("LUMORA_TRIAL_DIR", (folder / "state").c_str());
    const Scoped_env does("LUMORA_TRIAL_PLUGIN", nullptr);
    struct Case {
        const char* plugin;
        const char* library;
        const char* library_folder;  // below the plug-in's, where its run path finds the library
        bool kept;
    };
    const Case cases[] = {
        {LUMORA_TRIAL_NEEDS_PLUGIN_PATH, LUMORA_TRIAL_LIBRARY_PATH, "", true},
        {LUMORA_TRIAL_NAMED_DEFINED_PLUGIN_PATH, LUMORA_TRIAL_NAMED_LIBRARY_PATH, "system", false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path place = folder / std::filesystem::path(c.plugin).stem();
        std::filesystem::create_directories(place / c.library_folder);
        std::filesystem::copy_file(c.plugin, place / std::filesystem::path(c.plugin).filename());
        std::filesystem::copy_file(c.library, place / c.library_folder / std::filesystem::path(c.library).filename());
    }
    std::this_thread::sleep_for(host::probe_pass_settle + std::chrono::milliseconds(100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string plugin =
            (folder / std::filesystem::path(c.plugin).stem() / std::filesystem::path(c.plugin).filename()).string();
        for (int start = 0; start < 2; ++start) {
            int asked = 0;
            const host::Probe_result result = host::plugin_probe_unless_passed(
                plugin, "PlugInMain", [&](const std::vector<host::Loaded_file>& files) {
                    ++asked;
                    return loads_first(files);
                });
            EXPECT_EQ(result.verdict, host::Probe_verdict::loads) << result.reason;
            // A start with the pass loads its files itself; one without tries the plug-in and has them
            // loaded first.
            EXPECT_EQ(result.passed_before, c.kept && start == 1);
            EXPECT_EQ(asked, result.passed_before ? 0 : 1);
        }
        EXPECT_EQ(
            host::probe_passed_before(*host::probe_passes_path(), *host::plugin_file_identity(plugin), "PlugInMain")
                .has_value(),
            c.kept);
    }
}

// The loader's search path from the environment is part of what a pass stands for: a pass kept under
// one counts under that one alone, a value naming no folder is none at all, and one naming a folder
// relative to the working folder keeps no pass.
TEST(Plugin_probe_kept, APassCountsOnlyUnderTheSearchPathItWasKeptUnder)
{
    const Temp_folder folder{"probe_kept"};
    const std::string passes = (folder / "passed.txt").string();
    struct Case {
        const char* kept_under;  // LD_LIBRARY_PATH when the pass was kept (nullptr: unset)
        const char* looked_under;
        bool kept;
        bool counts;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, true},
        {nullptr, "", true, true},
        {"/opt/a", "/opt/a", true, true},
        {"/opt/a:/opt/b", "/opt/a:/opt/b", true, true},
        {nullptr, "/opt/a", true, false},
        {"/opt/a", nullptr, true, false},
        {"/opt/a", "/opt/b:/opt/a", true, false},
        {"/opt/a:/opt/b", "/opt/a;/opt/b", true, false},
        // The working folder: an empty entry, a relative one.
        {"/opt/a:", "/opt/a:", false, false},
        {":/opt/a", ":/opt/a", false, false},
        {"/opt/a::/opt/b", "/opt/a::/opt/b", false, false},
        {"lib", "lib", false, false},
        {"/opt/a;lib", "/opt/a;lib", false, false},
        {"$ORIGIN/lib", "$ORIGIN/lib", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kept_under ? c.kept_under : "(unset)") + " then " +
                     (c.looked_under ? c.looked_under : "(unset)"));
        ::unlink(passes.c_str());
        {
            const Scoped_env search("LD_LIBRARY_PATH", c.kept_under);
            EXPECT_EQ(host::keep_probe_pass(passes, sample, "PlugInMain", {}, later), c.kept);
        }
        const Scoped_env search("LD_LIBRARY_PATH", c.looked_under);
        EXPECT_EQ(host::probe_passed_before(passes, sample, "PlugInMain").has_value(), c.counts);
    }

    // Kept under two search paths, the file has a pass under each.
    ::unlink(passes.c_str());
    for (const char* search : {"/opt/a", "/opt/b"}) {
        const Scoped_env set("LD_LIBRARY_PATH", search);
        ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {}, later));
    }
    for (const char* search : {"/opt/a", "/opt/b"}) {
        const Scoped_env set("LD_LIBRARY_PATH", search);
        EXPECT_TRUE(host::probe_passed_before(passes, sample, "PlugInMain")) << search;
    }
    EXPECT_EQ(folder.read("passed.txt"),
              first_line + sample_line + "search /opt/b\n" + sample_line + "search /opt/a\n");
}

// A library line names its file by the bytes up to its line end: one with a NUL inside names no file,
// though the file system would find the file its name names up to the NUL.
TEST(Plugin_probe_kept, ALibraryLineWithANulInsideItsNameHoldsNoPass)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env search("LD_LIBRARY_PATH", nullptr);
    folder.write("libone.so", "one");
    const std::string one = (folder / "libone.so").string();
    const host::Loaded_file library{one, *host::plugin_file_identity(one)};
    const std::string passes = (folder / "passed.txt").string();
    const std::timespec settled{library.identity.changed_seconds + host::probe_pass_settle.count() + 1, 0};
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {library}, settled));
    const std::string kept = folder.read("passed.txt");
    ASSERT_TRUE(host::probe_passed_before(passes, sample, "PlugInMain"));
    std::string damaged = kept;
    damaged.insert(damaged.rfind('\n'), std::string("\0.old", 5));
    write_record(folder, damaged);
    EXPECT_FALSE(host::probe_passed_before(passes, sample, "PlugInMain"));
    // Nor is a pass kept for such a name.
    const host::Loaded_file with_nul{one + std::string("\0.old", 5), library.identity};
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "PlugInMain", {with_nul}, settled));
}

// A pass names the libraries the load took from objects loaded before it (the C library's, say): it
// holds only while an object loaded now answers to each, since the loader would otherwise search its
// folders for it. A name with a line end keeps no pass, nor do more names than a pass keeps.
TEST(Plugin_probe_kept, APassHoldsOnlyWhileTheNamesTakenFromObjectsLoadedBeforeAreLoaded)
{
    const Temp_folder folder{"probe_kept"};
    const Scoped_env search("LD_LIBRARY_PATH", nullptr);
    folder.write("lib/libone.so", "one");
    const std::string one = (folder / "lib" / "libone.so").string();
    const host::Loaded_file library{one, *host::plugin_file_identity(one)};
    const std::string passes = (folder / "passed.txt").string();
    const std::timespec settled{library.identity.changed_seconds + host::probe_pass_settle.count() + 1, 0};
    ASSERT_TRUE(host::keep_probe_pass(passes, sample, "PlugInMain", {library}, settled, {"libc.so.6"}));
    const std::string record = folder.read("passed.txt");
    EXPECT_EQ(record, first_line + "PlugInMain 2049 1234567 901232 1767000000 123456789 1767000100 987654321 1\n" +
                          "loaded libc.so.6\nlibrary " + std::to_string(library.identity.device) + ' ' +
                          std::to_string(library.identity.inode) + " 3 " +
                          std::to_string(library.identity.modified_seconds) + ' ' +
                          std::to_string(library.identity.modified_nanoseconds) + ' ' +
                          std::to_string(library.identity.changed_seconds) + ' ' +
                          std::to_string(library.identity.changed_nanoseconds) + ' ' + one + "\n");
    const auto held = host::probe_passed_before(passes, sample, "PlugInMain");
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*held, std::vector<host::Loaded_file>{library});

    struct Case {
        const char* what;
        std::string lines;  // put before the library line
        bool holds;
    };
    std::string many;
    for (std::size_t n = 0; n <= host::probe_pass_loaded_max; ++n) many += "loaded libc.so.6\n";
    const Case cases[] = {
        {"a name no object answers to", "loaded libnone-loaded.so.9\n", false},
        {"the program's own library by its own name", "loaded liblumora_win.so\n", true},
        {"an empty name", "loaded \n", false},
        {"more names than a pass keeps", many, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = record;
        changed.insert(changed.find("library "), c.lines);
        write_record(folder, changed);
        EXPECT_EQ(host::probe_passed_before(passes, sample, "PlugInMain").has_value(), c.holds);
    }
    ::unlink(passes.c_str());
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "PlugInMain", {library}, settled, {"lib\nc.so.6"}));
    EXPECT_FALSE(host::keep_probe_pass(passes, sample, "PlugInMain", {library}, settled,
                                       std::vector<std::string>(host::probe_pass_loaded_max + 1, "libc.so.6")));
}

}  // namespace
