// What a start with a kept trial pass spends on finding the pass: the record read, the plug-in's line
// and every library's looked at, and each name the load took from objects loaded before it looked for
// among the objects this process has loaded (their own names read from their dynamic sections). Two
// libraries, as the plug-in brings in two (the colour engine and the XML parser), with 0, 2 and 8
// names taken (the plug-in takes some 6: the C and C++ run-times, the maths library, the stand-ins'
// library). Beside it, the floor: the same record read and the same stat calls made with nothing else
// done. A start of lumora-host with its
// pass kept costs some 60 ms (BM_startup/1 of bench_proof_check); the figures are in
// docs/benchmarks.md.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_scratch.h"
#include "plugin_probe_kept.h"

namespace {

constexpr int libraries = 2;

struct Pass_setup {
    std::string record;
    host::Plugin_file_identity plugin;
    std::vector<host::Loaded_file> brought_in;
};

// A record holding one pass of two libraries that names `taken` names loaded before, each the C
// library's (the last object of the process's to answer to its name).
const Pass_setup& pass_with(std::int64_t taken)
{
    static std::vector<Pass_setup> made(16);
    Pass_setup& setup = made[static_cast<std::size_t>(taken)];
    if (!setup.record.empty()) return setup;
    const std::filesystem::path place = bench_scratch::scratch_file("pass_" + std::to_string(taken));
    std::filesystem::create_directories(place / "lib");
    for (int n = 0; n < libraries; ++n) {
        const std::string path = (place / "lib" / ("libbench" + std::to_string(n) + ".so.1")).string();
        std::ofstream(path) << "library " << n;
        setup.brought_in.push_back({path, *host::plugin_file_identity(path)});
    }
    const std::string plugin = (place / "Plugin.api").string();
    std::ofstream(plugin) << "plug-in";
    setup.plugin = *host::plugin_file_identity(plugin);
    setup.record = (place / "trial" / "passed.txt").string();
    // Well after every file changed.
    std::timespec later{};
    ::clock_gettime(CLOCK_REALTIME, &later);
    later.tv_sec += 10;
    ::unsetenv("LD_LIBRARY_PATH");
    if (!host::keep_probe_pass(setup.record, setup.plugin, "PlugInMain", setup.brought_in, later,
                               std::vector<std::string>(static_cast<std::size_t>(taken), "libc.so.6"))) {
        std::abort();
    }
    return setup;
}

void BM_probe_passed_before(benchmark::State& state)
{
    const Pass_setup& setup = pass_with(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const bool passed = host::probe_passed_before(setup.record, setup.plugin, "PlugInMain").has_value();
        if (!passed) state.SkipWithError("the pass does not hold");
        benchmark::DoNotOptimize(passed);
    }
}
BENCHMARK(BM_probe_passed_before)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// The floor: the record opened and read, the plug-in and each library looked at.
void BM_stat_floor(benchmark::State& state)
{
    const Pass_setup& setup = pass_with(state.range(0));
    const std::string plugin =
        (std::filesystem::path(setup.brought_in[0].path).parent_path().parent_path() / "Plugin.api").string();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        char text[4096];
        const int fd = ::open(setup.record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat info {};
        ::fstat(fd, &info);
        benchmark::DoNotOptimize(::read(fd, text, sizeof text));
        ::close(fd);
        benchmark::DoNotOptimize(::stat(plugin.c_str(), &info));
        for (const host::Loaded_file& library : setup.brought_in) {
            benchmark::DoNotOptimize(::stat(library.path.c_str(), &info));
        }
    }
}
BENCHMARK(BM_stat_floor)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
