// The thread census of a program: the threads it starts, and during which of its tests. The count
// (thread_census.cpp) is linked into every program ctest runs, GoogleTest or not; the test side
// (test_census.cpp), linked into the GoogleTest programs with the test helpers, tells it which test
// or suite is running. When LUMORA_THREAD_CENSUS names a folder as the program starts, the program
// keeps its record there, one file a process ("<program>.<pid>.census"), written as the facts come so
// that a process ending by _exit or a signal leaves them too; one fact a line, its fields separated
// by a tab:
//   program  <its file, links followed>      invoked  <the name it was started by>
//   test     <Suite.Test, during which a thread was started>
//   outside  1   (a thread started while no test or test suite ran)
// A child forked without a new program adds its facts to its parent's record. scripts/threaded_tests.py
// reads the records of a run.
#ifndef LUMORA_TESTS_SUPPORT_CENSUS_THREAD_CENSUS_H
#define LUMORA_TESTS_SUPPORT_CENSUS_THREAD_CENSUS_H

#include <string>

namespace thread_census {

// Finds the test that runs now and gives its full name ("Suite.Test"); false when none does.
using Running_test = bool (*)(std::string& name);

// The test side's finder; null (the start, and once GoogleTest is gone) when there is none.
void set_running_test(Running_test finder);

// Whether a test suite is running, so that a thread started while none of its tests runs (its set-up
// or tear-down) is counted for the suite, not as outside every test.
void set_in_suite(bool running);

// The threads started so far while a suite ran but none of its tests.
unsigned long suite_threads();

// A test during which a thread was started, by its full name.
void note_threaded_test(const std::string& name);

}  // namespace thread_census

#endif  // LUMORA_TESTS_SUPPORT_CENSUS_THREAD_CENSUS_H
