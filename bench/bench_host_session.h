// lumora-host sessions for the benchmarks that time them as processes: a temporary folder for the
// viewer's settings (its registry, its displays, the plug-in's kept trial pass), the environment every
// run shares (English texts, a pinned time zone), and the checked runs.
#ifndef LUMORA_BENCH_BENCH_HOST_SESSION_H
#define LUMORA_BENCH_BENCH_HOST_SESSION_H

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_process.h"

struct Host_session_folder {
    std::filesystem::path folder;
    std::filesystem::path trial_record;  // where lumora-host keeps the plug-in's pass
    std::filesystem::path empty_script;
    std::string problem;  // why the folder could not be made; empty when it was

    Host_session_folder() = default;
    // The folder goes with the move: only the last holder removes it.
    Host_session_folder(Host_session_folder&& other) noexcept;
    Host_session_folder& operator=(Host_session_folder&&) = delete;
    // Removes the folder, unless LUMORA_BENCH_KEEP is set (for running the same sessions under a
    // profiler: the folder is named on standard error as it is made).
    ~Host_session_folder();
};

// Makes the folder (/tmp/<prefix>_XXXXXX, an empty script in it) and points the viewer's settings at
// it through the environment its runs inherit.
void bench_host_session_setup(Host_session_folder& s, const char* prefix);

// Runs the program as bench_run_child does; a run that does not exit 0 ends the benchmark program,
// saying which.
Child_run bench_run_checked(const std::vector<std::string>& argv);

// Runs lumora-host on the empty script once, so that the plug-in's pass is kept before the timed runs;
// a plug-in built moments ago is tried until it has settled, and the benchmark says so.
void bench_keep_plugin_pass(const Host_session_folder& s, const char* host);

#endif  // LUMORA_BENCH_BENCH_HOST_SESSION_H
