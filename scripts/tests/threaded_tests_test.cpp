// The threaded-test list and its checks (scripts/threaded_tests.py) on real runs of this program's own
// subject tests: a listed test must run and pass (a skip is no run), and a test the thread census
// (tests/support/census) sees starting a thread must be listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scripts/tests/planted_project.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"

namespace {

// The subjects: disabled, so that they run only when a case below starts this program for them.
TEST(DISABLED_Census_subject, StartsAThread)
{
    std::thread([] {}).join();
}

TEST(DISABLED_Census_subject, StartsNone)
{
    SUCCEED();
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

TEST(ThreadedTests, AListedTestMustRunAndPassAndATestWithThreadsMustBeListed)
{
    struct Case {
        const char* what;
        const char* subjects;           // the filter of the run
        std::vector<const char*> list;  // the tests listed, of this program
        bool census;                    // whether the census folder is given
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"a listed test that ran and passed, nothing else threaded",
         "DISABLED_Census_subject.StartsAThread:DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsAThread"},
         true,
         0,
         "the 1 listed threaded tests ran and passed"},
        {"a listed test that was skipped",
         "DISABLED_Census_subject.IsSkipped",
         {"DISABLED_Census_subject.IsSkipped"},
         false,
         1,
         "it was skipped"},
        {"a listed test that was renamed",
         "DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsNone", "DISABLED_Census_subject.Renamed"},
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
         "DISABLED_Census_subject.StartsAThread:DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsNone"},
         true,
         1,
         "add these lines to threaded.txt:\n  lumora_script_tests DISABLED_Census_subject.StartsAThread\n"},
        {"a thread started in a suite's set-up",
         "DISABLED_Census_suite_subject.*:DISABLED_Census_subject.StartsNone",
         {"DISABLED_Census_subject.StartsNone"},
         true,
         1,
         "  lumora_script_tests DISABLED_Census_suite_subject.StartsNoneItself\n"},
    };
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << error.message();
    for (const Case& c : cases) {
        const Temp_folder folder{"lumora_threaded_tests"};
        std::string list = "# planted\n";
        for (const char* test : c.list) {
            list += std::string(program) + " " + test + "\n";
        }
        folder.write("threaded.txt", list);
        std::filesystem::create_directories(folder / "census/results");
        {
            const std::string census_folder = folder.path() + "/census";
            const Scoped_env census("LUMORA_THREAD_CENSUS", census_folder.c_str());
            run_program({self, "--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + c.subjects,
                         "--gtest_output=xml:" + folder.path() + "/census/results/"});
        }
        std::vector<std::string> check{"python3", test_support::source_path("scripts/threaded_tests.py").string(),
                                       "check", "threaded.txt", "census/results"};
        if (c.census) {
            check.push_back("census");
        }
        const Check_run run = run_program(check, folder.path());
        EXPECT_EQ(run.status, c.status) << c.what << ":\n" << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.what << ":\n" << run.said;
    }
}

// A test program that ran in the census run without taking a census hides its threads.
TEST(ThreadedTests, AProgramThatTookNoCensusIsNamed)
{
    const Temp_folder folder{"lumora_threaded_tests"};
    folder.write("threaded.txt", std::string(program) + " DISABLED_Census_subject.StartsNone\n");
    folder.write("census/results/lumora_script_tests.xml",
                 "<testsuites><testsuite name=\"DISABLED_Census_subject\"><testcase name=\"StartsNone\" "
                 "status=\"run\" result=\"completed\" classname=\"DISABLED_Census_subject\"/></testsuite>"
                 "</testsuites>\n");
    folder.write("census/results/other_tests.xml", "<testsuites/>\n");
    folder.write("census/lumora_script_tests.1.census", "# none\n");
    const Check_run run = run_program({"python3", test_support::source_path("scripts/threaded_tests.py").string(),
                                       "check", "threaded.txt", "census/results", "census"},
                                      folder.path());
    EXPECT_EQ(run.status, 1) << run.said;
    EXPECT_NE(run.said.find("other_tests ran tests but took no thread census"), std::string::npos) << run.said;
}

}  // namespace
