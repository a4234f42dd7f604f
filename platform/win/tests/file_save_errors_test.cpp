// Whole-file saves meeting a failing disk: strace makes the n-th call of a kind fail (once, or from
// then on, as a disk that has gone bad does), for every n a save makes. Whatever fails, the save says
// so, and the file under every name holds the old or the new contents whole, with its attributes;
// where it may hold neither, the save names the whole copy of the old contents that it left. A file
// the save could not delete is named too, and never taken for that copy.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_save_support.h"
#include "tests/support/temp_folder.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

using file_save_test::bytes_of;
using file_save_test::numbered_text;
using file_save_test::save_whole;

// Larger than a copy block, so that a copy over the file's own bytes takes more than one write.
std::string sweep_old_contents()
{
    return numbered_text("old ", 1024 * 1024 + 5000);
}
std::string sweep_new_contents()
{
    return numbered_text("NEW ", 2 * 1024 * 1024 - 7);
}

// One save, run by the test below under strace in a process of its own: the new contents saved to
// LUMORA_SAVE_SWEEP_FILE, and how it ended written to LUMORA_SAVE_SWEEP_REPORT: "saved" or "failed",
// the path of the copy of the old contents the save left (or an empty line), then the files it could
// not delete, a line each.
TEST(File_save_errors, DISABLED_SaveUnderFaults)
{
    const char* path = std::getenv("LUMORA_SAVE_SWEEP_FILE");
    const char* report = std::getenv("LUMORA_SAVE_SWEEP_REPORT");
    ASSERT_NE(path, nullptr);
    ASSERT_NE(report, nullptr);
    win::File_save save;
    const bool saved = save_whole(save, path, sweep_new_contents());
    std::ofstream said(report);
    said << (saved ? "saved" : "failed") << "\n" << save.kept_copy() << "\n";
    for (const win::File_save::Left_file& left : save.left_behind()) {
        said << left.path << "\n";
    }
}

TEST(File_save_errors, EveryFailedCallLeavesAWholeVersionOrNamesTheKeptCopy)
{
    // A machine without strace, or one whose sandbox forbids tracing, cannot inject the failures.
    if (std::system("strace -qq -o /dev/null -e inject=getpid:error=EIO true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    const Temp_folder top{"lumora_file_save_errors"};
    const Temp_folder temp{"lumora_file_save_errors_temp"};
    // The calls through which a save changes the disk or reads what it copies. The program's start-up
    // makes none of them, so the n-th is the save's own, except the reads, which the loader makes too:
    // they fail only on the file itself.
    struct Fault {
        const char* call;
        const char* error;
        bool from_then_on;
        bool on_the_file_only;
    };
    const Fault faults[] = {
        {"pwrite64", "EIO", true, false},   {"pwrite64", "ENOSPC", false, false},
        {"pread64", "EIO", true, true},     {"fsync", "EIO", false, false},
        {"ftruncate", "EIO", true, false},  {"fallocate", "ENOSPC", false, false},
        {"rename", "EIO", false, false},    {"flock", "ENOLCK", false, false},
        {"fchmod", "EIO", false, false},    {"fsetxattr", "EPERM", false, false},
        {"unlink", "EACCES", false, false},
    };
    const std::string old_contents = sweep_old_contents();
    const std::string new_contents = sweep_new_contents();
    for (const bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "copied over the file's own bytes" : "a new file renamed over the file");
        bool kept_copy_named = false;
        bool saved_with_a_file_left = false;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(fault.call) + " " + fault.error);
            for (int n = 1;; ++n) {
                ASSERT_LT(n, 50) << "the failure never stopped hitting the save";
                SCOPED_TRACE("call " + std::to_string(n));
                const fs::path folder = top / "files";
                fs::remove_all(folder);
                fs::remove_all(temp.path());
                fs::create_directories(folder);
                fs::create_directories(temp.path());
                const fs::path file = folder / "doc.scg";
                top.write("files/doc.scg", old_contents);
                // An attribute of its own, which a new file must take over or the save go in place.
                ASSERT_EQ(::setxattr(file.c_str(), "user.reviewer", "Ana", 3, 0), 0);
                const auto attributes = file_save_test::attributes_of(file);
                std::vector<fs::path> names = {file};
                if (second_name) {
                    fs::create_hard_link(file, folder / "second.scg");
                    names.push_back(folder / "second.scg");
                }
                const fs::path log = top / "trace.log";
                const fs::path report = top / "report.txt";
                const std::string command =
                    "ASAN_OPTIONS=detect_leaks=0 LUMORA_TEMP='" + temp.path() + "' LUMORA_SAVE_SWEEP_FILE='" +
                    file.string() + "' LUMORA_SAVE_SWEEP_REPORT='" + report.string() + "' strace -f -qq -o '" +
                    log.string() + "'" + (fault.on_the_file_only ? " -P '" + file.string() + "'" : std::string()) +
                    " -e trace=" + fault.call + " -e inject=" + fault.call + ":error=" + fault.error +
                    ":when=" + std::to_string(n) + (fault.from_then_on ? "+" : "") + " /proc/" +
                    std::to_string(::getpid()) +
                    "/exe --gtest_also_run_disabled_tests"
                    " --gtest_filter=File_save_errors.DISABLED_SaveUnderFaults >/dev/null 2>&1";
                ASSERT_EQ(std::system(command.c_str()), 0);
                const bool injected = bytes_of(log).find("INJECTED") != std::string::npos;
                std::istringstream said(bytes_of(report));
                std::string ending;
                std::string kept;
                std::getline(said, ending);
                std::getline(said, kept);
                std::vector<fs::path> named;
                for (std::string line; std::getline(said, line);) {
                    named.push_back(line);
                }
                const std::string now = bytes_of(file);
                EXPECT_EQ(file_save_test::attributes_of(file), attributes);
                for (const fs::path& name : names) {
                    EXPECT_TRUE(bytes_of(name) == now) << name << " differs";
                }
                // What the save left beside the file or in the temporary folder: the files it named as not
                // deleted, and the kept copy when it named one.
                std::vector<fs::path> left;
                for (const fs::path& place : {folder, fs::path(temp.path())}) {
                    for (const auto& entry : fs::directory_iterator(place)) {
                        if (entry.path().filename().string().front() == '~') {
                            left.push_back(entry.path());
                        }
                    }
                }
                std::vector<fs::path> expected_left = named;
                if (!kept.empty()) {
                    expected_left.push_back(kept);
                }
                std::sort(left.begin(), left.end());
                std::sort(expected_left.begin(), expected_left.end());
                EXPECT_EQ(left, expected_left);
                EXPECT_EQ(std::find(named.begin(), named.end(), fs::path(kept)), named.end())
                    << "the kept copy is not among the files merely left";
                if (ending == "saved") {
                    EXPECT_TRUE(now == new_contents) << "a save that says it saved leaves the new contents";
                    saved_with_a_file_left = saved_with_a_file_left || !named.empty();
                } else {
                    ASSERT_EQ(ending, "failed");
                    if (kept.empty()) {
                        EXPECT_TRUE(now == old_contents) << "neither the old contents nor a kept copy: " << now.size();
                    } else {
                        kept_copy_named = true;
                        EXPECT_TRUE(bytes_of(kept) == old_contents) << kept;
                    }
                }
                if (!injected) {
                    EXPECT_EQ(ending, "saved");
                    break;
                }
            }
        }
        // A disk that fails for good fails the copy back too: that copy is then the only whole one.
        EXPECT_EQ(kept_copy_named, second_name);
        // Only a copy over the file's bytes deletes anything once the new contents are in place.
        EXPECT_EQ(saved_with_a_file_left, second_name);
    }
}

}  // namespace
