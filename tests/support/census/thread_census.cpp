// The thread census of a test program: which of its tests start a thread. Linked into every test
// program that links lumora_test_support, so that no program is left out.
//
// The program's own pthread_create stands before the C library's (and the sanitizers') for every
// caller in the process, std::thread, the libraries and the stand-ins alike: it counts the call and
// passes it on to the next definition, the one the program would have called. A listener notes the count around each test. When
// LUMORA_THREAD_CENSUS names a folder, the program writes there, as it ends, a file of its own
// ("<program>.<pid>.census") naming each test during which a thread was started, and the name it was
// started by, which its XML results are named after; threads started in a suite's set-up or
// tear-down count for every test of the suite that ran. scripts/threaded_tests.py reads these files:
// a test that starts a thread must run under ThreadSanitizer (scripts/tsan.sh).
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace thread_census {

std::atomic<unsigned long> threads_started{0};

using Create_thread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

class Census_listener : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override
    {
        suite_threaded_ = false;
        suite_tests_.clear();
        mark_ = threads_started.load();
    }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        suite_threaded_ = suite_threaded_ || threads_started.load() != mark_;
        mark_ = threads_started.load();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        suite_tests_.push_back(name);
        if (threads_started.load() != mark_) {
            threaded_.insert(name);
        }
        mark_ = threads_started.load();
    }

    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        if (suite_threaded_ || threads_started.load() != mark_) {
            threaded_.insert(suite_tests_.begin(), suite_tests_.end());
        }
        mark_ = threads_started.load();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        const char* folder = std::getenv("LUMORA_THREAD_CENSUS");
        if (folder == nullptr || *folder == '\0') {
            return;
        }
        // The program's file, not the name it was started by: a test may start it again through
        // /proc/self/exe.
        std::error_code error;
        const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        std::ofstream out(std::string(folder) + "/" + program + "." + std::to_string(getpid()) + ".census");
        out << "# the tests of " << program << " that started a thread\n";
        // The name its XML results take after, when it was started by another (/proc/self/exe).
        out << "# started as " << program_invocation_short_name << '\n';
        for (const std::string& name : threaded_) {
            out << name << '\n';
        }
    }

private:
    unsigned long mark_ = 0;
    bool suite_threaded_ = false;
    std::vector<std::string> suite_tests_;
    std::set<std::string> threaded_;
};

// Registered as the program starts; GoogleTest owns the listener from then on.
const bool census_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Census_listener);
    return true;
}();

}  // namespace thread_census

// The program's pthread_create: the link of each test program names this routine so
// (--defsym, tests/support/CMakeLists.txt), so that no library of the tree defines pthread_create itself
// and the link check sees no call into the test helpers where a module starts a thread.
extern "C" int lumora_census_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                                            void* argument)
{
    static const auto next = reinterpret_cast<thread_census::Create_thread>(dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) {
        return EAGAIN;
    }
    thread_census::threads_started.fetch_add(1);
    return next(thread, attributes, start, argument);
}
