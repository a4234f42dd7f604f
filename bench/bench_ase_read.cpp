// Reading swatch exchange files of 2,500, 10,000 and 40,000 Lab swatches into a library (a best-match
// ink lookup per swatch), so that the growth shows, beside a bare walk over the same blocks that only
// decodes each swatch's values and stores nothing: the floor any reader of the format stands on, a
// lower bound rather than the same job. The files are written once per process into its own scratch
// folder.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_library_support.h"
#include "bench/bench_memory.h"
#include "color/spotlib/spot_library.h"

namespace {

std::filesystem::path file_path(std::int64_t swatches)
{
    return bench_library::scratch_file("swatches_" + std::to_string(swatches) + ".ase");
}

// The file of so many swatches, written once per process by the library's own writer.
const String_desc& swatch_file(std::int64_t swatches)
{
    return bench_library::file_once(swatches, [swatches] {
        String_desc made = bench_library::wide_path(file_path(swatches));
        CSpotcolorGradFileBase library;
        for (std::int64_t i = 0; i < swatches; ++i) {
            const std::string name = "Swatch " + std::to_string(i);
            library.AppendSpotWithTint(name.c_str(), 100.0F, nullptr)
                ->SetLab(std::array<float, 3>{static_cast<float>(i % 100), static_cast<float>(i % 50), -5.0F});
        }
        if (!library.WriteAse(&made)) {
            std::abort();
        }
        return made;
    });
}

void read_ase(benchmark::State& state)
{
    const String_desc& path = swatch_file(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        benchmark::DoNotOptimize(library.ReadAse(&path));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void swatch_counts(benchmark::internal::Benchmark* bench)
{
    bench->Arg(2'500)->Arg(10'000)->Arg(40'000);
}
BENCHMARK(read_ase)->Apply(swatch_counts)->Complexity()->Unit(benchmark::kMillisecond);

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Lower bound: the file read with the standard library and its blocks walked, each swatch's three
// values decoded, nothing stored (no names, no inks, no lookups).
void walk_blocks_only_lower_bound(benchmark::State& state)
{
    static_cast<void>(swatch_file(state.range(0)));
    const std::string path = file_path(state.range(0)).string();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        float sum = 0.0F;
        const std::uint32_t count = word(bytes, 8);
        std::size_t at = 12;
        for (std::uint32_t i = 0; i < count && at + 6 <= bytes.size(); ++i) {
            const std::uint32_t length = word(bytes, at + 2);
            const std::size_t data = at + 6;
            const std::size_t units = (std::size_t{bytes[data]} << 8) | bytes[data + 1];
            const std::size_t values = data + 2 + 2 * units + 4;
            for (std::size_t v = 0; v < 3; ++v) {
                sum += std::bit_cast<float>(word(bytes, values + 4 * v));
            }
            at = data + length;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(walk_blocks_only_lower_bound)->Apply(swatch_counts)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
