// The count of the thread census (thread_census.h) and the record it keeps.
//
// The program's own pthread_create stands before the C library's (and the sanitizers') for every call
// that is bound through the symbol tables: the program's code, std::thread, the stand-ins and the
// libraries it loads (libcurl). It notes the call and passes it on to the next definition, the one the
// program would have called. The C library's calls to its own routine are bound inside it and do not
// come here: a thread it starts for itself (POSIX aio_*, a timer or notification delivered by
// SIGEV_THREAD) is not counted, nor is a thread made by clone() directly.
#include "tests/support/census/thread_census.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

namespace thread_census {

namespace {

using Create_thread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<Running_test> running_test{nullptr};
std::atomic<bool> in_suite{false};
std::atomic<unsigned long> threads_of_suites{0};

// The record of this process: its file (empty when it keeps none) and the tests already in it.
struct Record {
    std::string path;
    std::mutex lock;
    std::set<std::string> tests;
};

// Adds the lines to the file in one write, which O_APPEND keeps whole beside other writers'.
bool append(const std::string& path, const std::string& lines)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        return false;
    }
    const bool written = ::write(file, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    return ::close(file) == 0 && written;
}

// Started with the program, in the folder LUMORA_THREAD_CENSUS named then. Never destroyed: a thread
// left running as the program ends may still start another.
Record& record()
{
    static Record* const kept = [] {
        auto* started = new Record;
        const char* folder = std::getenv("LUMORA_THREAD_CENSUS");
        if (folder == nullptr || *folder == '\0') {
            return started;
        }
        // The program's file, not the name it was started by: a test may start it again through
        // /proc/self/exe, and ctest names it by its path. The name it was started by is the one its
        // XML results are named after.
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        started->path =
            std::string(folder) + "/" + program.filename().string() + "." + std::to_string(getpid()) + ".census";
        if (!append(started->path, "program\t" + program.string() + "\ninvoked\t" +
                                       std::string(program_invocation_short_name) + "\n")) {
            // The run's check then finds no record of this program and names it.
            std::fprintf(stderr, "thread census: cannot write %s\n", started->path.c_str());
            started->path.clear();
        }
        return started;
    }();
    return *kept;
}

const bool record_started = [] { return !record().path.empty(); }();

}  // namespace

void set_running_test(Running_test finder)
{
    running_test.store(finder);
}

void set_in_suite(bool running)
{
    in_suite.store(running);
}

unsigned long suite_threads()
{
    return threads_of_suites.load();
}

void note_threaded_test(const std::string& name)
{
    Record& kept = record();
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (!kept.path.empty() && kept.tests.insert(name).second) {
        append(kept.path, "test\t" + name + "\n");
    }
}

}  // namespace thread_census

// The program's pthread_create: the link of each program that takes a census names this routine so
// (--defsym, tests/support/CMakeLists.txt), so that no library of the tree defines pthread_create itself
// and the link check sees no call into the test helpers where a module starts a thread. A thread is
// noted for the test that runs as it starts, found by the test side; one started while a suite runs
// but none of its tests is left to the test side to count for the suite; any other is outside.
extern "C" int lumora_census_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                                            void* argument)
{
    static const auto next = reinterpret_cast<thread_census::Create_thread>(dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) {
        return EAGAIN;
    }
    std::string test;
    const thread_census::Running_test finder = thread_census::running_test.load();
    if (finder != nullptr && finder(test)) {
        thread_census::note_threaded_test(test);
    } else if (thread_census::in_suite.load()) {
        thread_census::threads_of_suites.fetch_add(1);
    } else {
        thread_census::Record& kept = thread_census::record();
        if (!kept.path.empty()) {
            thread_census::append(kept.path, "outside\t1\n");
        }
    }
    return next(thread, attributes, start, argument);
}
