// Loading and saving a spot-colour library in its XML form with a full overprint table (about 15 MB
// of number text) beside a bare Expat pass over the same file's bytes: the difference is what the
// tree and the reading of 1,562,500 numbers cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "bench/bench_xml_support.h"
#include "color/spotlib/spot_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace {

// Removes the benchmark's files when the process ends.
struct File_cleanup {
    std::string path;
    ~File_cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path + ".copy", ignored);
    }
};

// The benchmark's file, written once per process.
const std::string& library_file()
{
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumora_bench_library.scgx").string();
        CSpotcolorGradFileBase library;
        for (int s = 0; s < 20; ++s) {
            CSpotInk* ink = nullptr;
            const std::string name = "Spot " + std::to_string(s);
            (void)library.AppendSpotWithTint(name.c_str(), 100.0F, &ink);
            for (int t = 10; t < 100; t += 10) {
                ink->NewTint(static_cast<float>(t))->SetCmyk(0.5F * static_cast<float>(t), 10.0F, 20.0F, 5.0F);
                ink->NewTintSecondRamp(static_cast<float>(t));
            }
            ink->NewTintSecondRamp(100.0F);
        }
        (void)library.AllocOverprintTable();
        float* table = library.OverprintTable();
        for (std::size_t i = 0; i < CSpotcolorGradFileBase::overprint_floats; ++i) {
            table[i] = static_cast<float>(i % 10007) * 0.009993F;
        }
        const std::u16string wide(file.begin(), file.end());
        String_desc target(dsc_type_w);
        dsc_view_buf_w(&target, wide.data(), wide.size());
        (void)library.WriteScgx(&target);
        static const File_cleanup cleanup{file};
        return file;
    }();
    return path;
}

String_desc owned_path(const std::string& path)
{
    return text_test::owned_w(text_test::widen(path));
}

std::int64_t file_bytes()
{
    return static_cast<std::int64_t>(std::filesystem::file_size(library_file()));
}

void expat_only(benchmark::State& state)
{
    const std::string& path = library_file();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bench_xml::Expat_counts counts;
        if (!bench_xml::expat_count(xml.data(), xml.size(), counts)) {
            state.SkipWithError("bare Expat pass failed");
        }
        benchmark::DoNotOptimize(counts.elements);
    }
    state.SetBytesProcessed(state.iterations() * file_bytes());
}

void scgx_load(benchmark::State& state)
{
    const String_desc path = owned_path(library_file());
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (!library.ReadScgx(&path) || !library.HasOverprintTable()) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(library.OverprintTable());
    }
    state.SetBytesProcessed(state.iterations() * file_bytes());
}

void scgx_save(benchmark::State& state)
{
    const String_desc path = owned_path(library_file());
    CSpotcolorGradFileBase library;
    if (!library.ReadScgx(&path)) {
        state.SkipWithError("load failed");
        return;
    }
    const String_desc copy = owned_path(library_file() + ".copy");
    for (auto _ : state) {
        if (!library.WriteScgx(&copy)) {
            state.SkipWithError("save failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * file_bytes());
}

}  // namespace

BENCHMARK(expat_only)->Unit(benchmark::kMillisecond);
BENCHMARK(scgx_load)->Unit(benchmark::kMillisecond);
BENCHMARK(scgx_save)->Unit(benchmark::kMillisecond);
