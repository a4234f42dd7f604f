// What a start with a kept trial pass spends on finding the pass: the record read, the plug-in's line
// and every library's looked at, and each folder the loader would look in first asked for a file of
// the library's name. Two libraries, as the plug-in brings in two (the colour engine and the XML
// parser), with 0, 2 and 8 folders each: 2 is what a start sees without LD_LIBRARY_PATH (the
// plug-in's run path and the program's), 8 a long LD_LIBRARY_PATH. Beside it, the floor: the same
// record read and the same stat calls made with nothing else done. A start of lumora-host with its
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

// A record holding one pass whose two libraries each name `folders` empty folders searched first.
const Pass_setup& pass_with(std::int64_t folders)
{
    static std::vector<Pass_setup> made(16);
    Pass_setup& setup = made[static_cast<std::size_t>(folders)];
    if (!setup.record.empty()) return setup;
    const std::filesystem::path place = bench_scratch::scratch_file("pass_" + std::to_string(folders));
    std::filesystem::create_directories(place / "lib");
    for (int n = 0; n < libraries; ++n) {
        const std::string path = (place / "lib" / ("libbench" + std::to_string(n) + ".so.1")).string();
        std::ofstream(path) << "library " << n;
        host::Loaded_file library{path, *host::plugin_file_identity(path), {}};
        for (std::int64_t f = 0; f < folders; ++f) {
            const std::filesystem::path folder = place / ("first" + std::to_string(f));
            std::filesystem::create_directories(folder);
            library.searched_before.push_back(folder.string());
        }
        setup.brought_in.push_back(library);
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
    if (!host::keep_probe_pass(setup.record, setup.plugin, "PlugInMain", setup.brought_in, later)) std::abort();
    return setup;
}

void BM_probe_passed_before(benchmark::State& state)
{
    const Pass_setup& setup = pass_with(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const bool passed = host::probe_passed_before(setup.record, setup.plugin, "PlugInMain");
        if (!passed) state.SkipWithError("the pass does not hold");
        benchmark::DoNotOptimize(passed);
    }
}
BENCHMARK(BM_probe_passed_before)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// The floor: the record opened and read, the plug-in and each library looked at, and a stat of each
// library's name in each folder searched first, which finds nothing.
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
            const std::string name = library.path.substr(library.path.rfind('/'));
            for (const std::string& folder : library.searched_before) {
                benchmark::DoNotOptimize(::stat((folder + name).c_str(), &info));
            }
        }
    }
}
BENCHMARK(BM_stat_floor)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
