// Reading a swatch exchange file of 10,000 Lab swatches into a library (a best-match ink lookup per
// swatch), beside a bare walk over the same blocks that only decodes each swatch's values (the floor
// any reader of the format stands on).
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

#include "color/spotlib/spot_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace {

constexpr int swatches = 10'000;

String_desc wide_path(const std::filesystem::path& path)
{
    return text_test::owned_w(text_test::widen(path.string()));
}

std::filesystem::path file_path() { return std::filesystem::temp_directory_path() / "lumora_bench_swatches.ase"; }

// The file, written once per process by the library's own writer.
const String_desc& swatch_file()
{
    static const String_desc path = [] {
        const String_desc made = wide_path(file_path());
        CSpotcolorGradFileBase library;
        for (int i = 0; i < swatches; ++i) {
            const std::string name = "Swatch " + std::to_string(i);
            library.AppendSpotWithTint(name.c_str(), 100.0F, nullptr)
                ->SetLab(std::array<float, 3>{static_cast<float>(i % 100), static_cast<float>(i % 50), -5.0F});
        }
        if (!library.WriteAse(&made)) {
            std::abort();
        }
        return made;
    }();
    return path;
}

void read_ase(benchmark::State& state)
{
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        benchmark::DoNotOptimize(library.ReadAse(&swatch_file()));
    }
    state.SetItemsProcessed(state.iterations() * swatches);
}
BENCHMARK(read_ase)->Unit(benchmark::kMillisecond);

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// Baseline: the file read with the standard library and its blocks walked, each swatch's three
// values decoded, nothing stored.
void walk_blocks_only(benchmark::State& state)
{
    static_cast<void>(swatch_file());
    const std::string path = file_path().string();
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
    state.SetItemsProcessed(state.iterations() * swatches);
}
BENCHMARK(walk_blocks_only)->Unit(benchmark::kMillisecond);

}  // namespace
