// The threaded-test list and its checks (scripts/threaded_tests.py) on real runs of this program's own
// subject tests: a listed test must run, pass and start a thread under ThreadSanitizer and in the
// census of the sanitizer run; a test the thread census (tests/support/census) sees starting a thread
// must be listed; every program ctest runs must take the census, and start its threads in tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scripts/tests/planted_project.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"

namespace {

// A thread the program starts before any test runs, when a case asks for one.
const bool started_before_the_tests = [] {
    if (std::getenv("LUMORA_CENSUS_SUBJECT_THREAD_AT_START") != nullptr) {
        std::thread([] {}).join();
    }
    return true;
}();

// The subjects: disabled, so that they run only when a case below starts this program for them.
TEST(DISABLED_Census_subject, StartsAThread)
{
    std::thread([] {}).join();
}

TEST(DISABLED_Census_subject, StartsNone)
{
    SUCCEED();
}

// scripts/tsan.sh sets TSAN_OPTIONS, so this one starts its thread everywhere but under ThreadSanitizer.
TEST(DISABLED_Census_subject, StartsAThreadOutsideThreadSanitizer)
{
    if (std::getenv("TSAN_OPTIONS") != nullptr) {
        return;
    }
    std::thread([] {}).join();
}

TEST(DISABLED_Census_subject, IsSkipped)
{
    GTEST_SKIP() << "planted skip";
}

TEST(DISABLED_Census_subject, Fails)
{
    FAIL() << "planted failure";
}

class DISABLED_Census_suite_subject : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::thread([] {}).join();
    }
};

TEST_F(DISABLED_Census_suite_subject, StartsNoneItself)
{
    SUCCEED();
}

constexpr char program[] = "lumora_script_tests";

std::string self()
{
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    EXPECT_FALSE(error) << error.message();
    return path;
}

// Runs the subjects as a run of scripts/test.sh or scripts/tsan.sh would: this program, taking its
// census into the folder and writing its XML results into the folder's results/.
void run_subjects(const std::string& folder, const std::string& subjects, bool under_tsan, bool thread_at_start)
{
    std::filesystem::create_directories(folder + "/results");
    const Scoped_env census("LUMORA_THREAD_CENSUS", folder.c_str());
    const Scoped_env tsan("TSAN_OPTIONS", under_tsan ? "halt_on_error=1" : nullptr);
    const Scoped_env at_start("LUMORA_CENSUS_SUBJECT_THREAD_AT_START", thread_at_start ? "1" : nullptr);
    run_program({self(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + subjects,
                 "--gtest_output=xml:" + folder + "/results/"});
}

// ctest's list of the census run's tests: this program, and any other the case names.
void write_ctest_list(const Temp_folder& folder, const std::vector<std::string>& others)
{
    std::string tests = "{\"tests\": [{\"name\": \"" + std::string(program) + "\", \"command\": [\"" + self() +
                        "\", \"--gtest_brief=1\"]}";
    for (const std::string& other : others) {
        tests += ", {\"name\": \"" + other + "\", \"command\": [\"/bin/true\"]}";
    }
    folder.write("census/tests.json", tests + "]}\n");
}

Check_run check(const Temp_folder& folder, bool census)
{
    std::vector<std::string> argv{"python3", test_support::source_path("scripts/threaded_tests.py").string(), "check",
                                  "threaded.txt", "run"};
    if (census) {
        argv.push_back("census");
    }
    return run_program(argv, folder.path());
}

TEST(ThreadedTests, AListedTestMustRunPassAndStartAThreadAndATestWithThreadsMustBeListed)
{
    struct Case {
        const char* what;
        const char* subjects;           // the filter of both runs
        std::vector<const char*> list;  // the tests listed, of this program
        bool census;                    // whether the census of the sanitizer run is given
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"a listed test that ran, passed and started a thread, nothing else threaded",
         "DISABLED_Census_subject.StartsAThread:DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsAThread"},
         true,
         0,
         "the 1 listed threaded tests ran, passed and started threads"},
        {"a listed test that was skipped",
         "DISABLED_Census_subject.IsSkipped",
         {"DISABLED_Census_subject.IsSkipped"},
         false,
         1,
         "it was skipped"},
        {"a listed test that was renamed",
         "DISABLED_Census_subject.StartsAThread",
         {"DISABLED_Census_subject.StartsAThread", "DISABLED_Census_subject.Renamed"},
         false,
         1,
         "DISABLED_Census_subject.Renamed: listed in threaded.txt, but did not run and pass: no such test ran"},
        {"a listed test that failed",
         "DISABLED_Census_subject.Fails",
         {"DISABLED_Census_subject.Fails"},
         false,
         1,
         "it failed"},
        {"a test that starts a thread on no list",
         "DISABLED_Census_suite_subject.*:DISABLED_Census_subject.StartsAThread",
         {"DISABLED_Census_suite_subject.StartsNoneItself"},
         true,
         1,
         "add these lines to threaded.txt:\n  lumora_script_tests DISABLED_Census_subject.StartsAThread\n"},
        {"a thread started in a suite's set-up",
         "DISABLED_Census_suite_subject.*:DISABLED_Census_subject.StartsAThread",
         {"DISABLED_Census_subject.StartsAThread"},
         true,
         1,
         "  lumora_script_tests DISABLED_Census_suite_subject.StartsNoneItself\n"},
        {"a listed test that starts no thread, under ThreadSanitizer",
         "DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsNone"},
         false,
         1,
         "ran and passed under ThreadSanitizer, but the census saw it start no thread there"},
        {"a listed test that starts no thread, in the sanitizer run's census",
         "DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsNone"},
         true,
         1,
         "but the census of the sanitizer run saw it start no thread"},
        {"a listed test that starts its thread only outside ThreadSanitizer",
         "DISABLED_Census_subject.StartsAThreadOutsideThreadSanitizer",
         {"DISABLED_Census_subject.StartsAThreadOutsideThreadSanitizer"},
         true,
         1,
         "DISABLED_Census_subject.StartsAThreadOutsideThreadSanitizer: listed in threaded.txt, ran and passed under "
         "ThreadSanitizer, but the census saw it start no thread there"},
    };
    for (const Case& c : cases) {
        const Temp_folder folder{"lumora_threaded_tests"};
        std::string list = "# planted\n";
        for (const char* test : c.list) {
            list += std::string(program) + " " + test + "\n";
        }
        folder.write("threaded.txt", list);
        if (c.census) {
            run_subjects(folder.path() + "/census", c.subjects, false, false);
            write_ctest_list(folder, {});
        }
        run_subjects(folder.path() + "/run", c.subjects, true, false);
        const Check_run run = check(folder, c.census);
        EXPECT_EQ(run.status, c.status) << c.what << ":\n" << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.what << ":\n" << run.said;
    }
}

// Every program ctest runs takes the census, and starts its threads in tests, where a line of the
// list can name them: a program that wrote no census record hides its threads whatever results it
// writes, and so does a thread started before the tests.
TEST(ThreadedTests, EveryProgramCtestRunsTakesTheCensusAndStartsItsThreadsInTests)
{
    struct Case {
        const char* what;
        std::vector<std::string> other_tests;  // ctest tests whose program (/bin/true) takes no census
        bool results_without_census;           // XML results of a program that took no census
        bool thread_at_start;
        const char* says;
    };
    const Case cases[] = {
        {"a program of ctest's that took no census",
         {"plain_threads"},
         false,
         false,
         "ctest test plain_threads (/bin/true): its program wrote no thread census record"},
        {"results of a program that took no census",
         {},
         true,
         false,
         "other_tests ran tests but took no thread census"},
        {"a thread started before the tests",
         {},
         false,
         true,
         "lumora_script_tests started 1 thread(s) outside every test"},
    };
    const std::string listed = "DISABLED_Census_subject.StartsAThread";
    for (const Case& c : cases) {
        const Temp_folder folder{"lumora_threaded_tests"};
        folder.write("threaded.txt", std::string(program) + " " + listed + "\n");
        run_subjects(folder.path() + "/census", listed, false, c.thread_at_start);
        run_subjects(folder.path() + "/run", listed, true, false);
        write_ctest_list(folder, c.other_tests);
        if (c.results_without_census) {
            folder.write("census/results/other_tests.xml", "<testsuites/>\n");
        }
        const Check_run run = check(folder, true);
        EXPECT_EQ(run.status, 1) << c.what << ":\n" << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.what << ":\n" << run.said;
    }
}

}  // namespace
