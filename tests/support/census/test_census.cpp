// Which test of a GoogleTest program started a thread, for its thread census (thread_census.h). The
// census asks GoogleTest for the test that runs as a thread starts; this also holds in the child of a
// death test, where GoogleTest silences every listener. A listener tells it when a suite runs, and
// counts a thread started in a suite's set-up or tear-down for every test of the suite that ran. A
// thread started while no suite runs (a global set-up, a static object, main) is outside every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/census/thread_census.h"

namespace thread_census {

namespace {

bool test_running_now(std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        return false;
    }
    name = std::string(test->test_suite_name()) + "." + test->name();
    return true;
}

class Census_listener : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override
    {
        suite_tests_.clear();
        mark_ = suite_threads();
        set_in_suite(true);
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        suite_tests_.push_back(std::string(test.test_suite_name()) + "." + test.name());
    }

    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        set_in_suite(false);
        if (suite_threads() != mark_) {
            for (const std::string& name : suite_tests_) {
                note_threaded_test(name);
            }
        }
    }

private:
    unsigned long mark_ = 0;
    std::vector<std::string> suite_tests_;
};

// Registered as the program starts; GoogleTest owns the listener from then on. Its instance goes as
// the program ends, after the handler registered here, which stops the census from asking it.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Census_listener);
    set_running_test(test_running_now);
    return std::atexit([] { set_running_test(nullptr); }) == 0;
}();

}  // namespace

}  // namespace thread_census
