/*
 * Gives child runs a private temporary folder and an environment pointing into it. Setup has to
 * come before the first run, since the children take their settings from the variables it sets.
 * When no folder can be made, it fills in problem and returns with the environment unchanged. The
 * warm-up run goes through the checked run, then looks for the pass file in the trial folder.
 */
#include "bench/bench_host_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

// A moved-from path has no guaranteed value; the exchange leaves it empty, which the destructor
// tests.
Host_session_folder::Host_session_folder(Host_session_folder&& other) noexcept
    : folder(std::exchange(other.folder, {})),
      trial_record(std::move(other.trial_record)),
      empty_script(std::move(other.empty_script)),
      problem(std::move(other.problem))
{
}

Host_session_folder::~Host_session_folder()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!folder.empty() && std::getenv("LUMORA_BENCH_KEEP") == nullptr) fs::remove_all(folder, ignored);
}

void bench_host_session_setup(Host_session_folder& s, const char* prefix)
{
    std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
    // mkdtemp replaces the six X's in place, so name then holds the real path.
    if (mkdtemp(name.data()) == nullptr) {
        s.problem = "no temporary folder";
        return;
    }
    s.folder = name;
    if (std::getenv("LUMORA_BENCH_KEEP") != nullptr) std::fprintf(stderr, "%s: working in %s\n", prefix, name.c_str());
    s.empty_script = s.folder / "empty.txt";
    std::ofstream(s.empty_script).flush();
    fs::create_directories(s.folder / "registry");
    fs::create_directories(s.folder / "display");
    // The host's settings live in the temporary folder; English texts, a pinned zone.
    setenv("LUMORA_REGISTRY_DIR", (s.folder / "registry").c_str(), 1);
    setenv("LUMORA_DISPLAY_DIR", (s.folder / "display").c_str(), 1);
    s.trial_record = s.folder / "trial";
    setenv("LUMORA_TRIAL_DIR", s.trial_record.c_str(), 1);
    setenv("TZ", "Europe/Berlin", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL would override the LANG set above.
    unsetenv("LC_ALL");
    unsetenv("LUMORA_LCID");
}

Child_run bench_run_checked(const std::vector<std::string>& argv)
{
    Child_run run = bench_run_child(argv);
    if (run.exit_code != 0) {
        std::fprintf(stderr, "benchmark: %s ended with %d\n", argv[0].c_str(), run.exit_code);
        std::exit(1);
    }
    return run;
}

void bench_keep_plugin_pass(const Host_session_folder& s, const char* host)
{
    // The static's initialiser runs once per process; later calls do nothing, even with another
    // session or host.
    [[maybe_unused]] static const bool kept = [&] {
        bench_run_checked({host, "run", s.empty_script.string()});
        const bool there = fs::exists(s.trial_record / "passed.txt");
        if (!there)
            std::fprintf(stderr, "benchmark: no pass was kept (a plug-in changed just now?): every run tries it\n");
        return there;
    }();
}
