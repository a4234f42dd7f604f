// Loading and saving a spot-colour library in its XML form with a full overprint table (about 15 MB
// of number text) beside a bare Expat pass over the same file's bytes: the difference is what the
// tree and the reading of 1,562,500 numbers cost. Then loads at three sizes each, so that their
// growth shows: libraries of many inks of ten tints, and of one ink of a long ramp. Files are written
// once per process into its own scratch folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "bench/bench_library_support.h"
#include "bench/bench_memory.h"
#include "bench/bench_xml_support.h"
#include "color/spotlib/spot_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

// The benchmark's file, written once per process.
const std::string& library_file()
{
    static const std::string path = [] {
        const std::string file = bench_library::scratch_file("library.scgx").string();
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
        const std::u16string wide = text_test::wide_path(file);
        String_desc target(dsc_type_w);
        dsc_view_buf_w(&target, wide.data(), wide.size());
        (void)library.WriteScgx(&target);
        return file;
    }();
    return path;
}

String_desc owned_path(const std::string& path)
{
    return text_test::owned_w(text_test::wide_path(path));
}

std::int64_t file_bytes()
{
    return static_cast<std::int64_t>(std::filesystem::file_size(library_file()));
}

void expat_only_lower_bound(benchmark::State& state)
{
    const std::string& path = library_file();
    const bench_memory::Page_fault_counter faults(state);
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
    const bench_memory::Page_fault_counter faults(state);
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
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (!library.WriteScgx(&copy)) {
            state.SkipWithError("save failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * file_bytes());
}

// A library of `tints` tint entries with their second-ramp twins: inks of ten tints, or one ink
// holding them all.
const String_desc& ramps_file(std::int64_t tints, std::int64_t tints_per_ink)
{
    return bench_library::file_once(std::make_pair(tints, tints_per_ink), [tints, tints_per_ink] {
        CSpotcolorGradFileBase library;
        bench_library::add_ramps(library, "Spot ", tints, tints_per_ink, true);
        const String_desc path = bench_library::wide_path(bench_library::scratch_file(
            "ramps_" + std::to_string(tints) + "_" + std::to_string(tints_per_ink) + ".scgx"));
        if (!library.WriteScgx(&path)) {
            std::abort();
        }
        return path;
    });
}

void load_ramps(benchmark::State& state, std::int64_t tints_per_ink)
{
    const String_desc& path = ramps_file(state.range(0), tints_per_ink);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (!library.ReadScgx(&path)) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(library.spots.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void scgx_load_short_ramps(benchmark::State& state)
{
    load_ramps(state, 10);
}
void scgx_load_long_ramp(benchmark::State& state)
{
    load_ramps(state, state.range(0));
}

// Tint entries of the libraries: N, 4N and 16N.
void tint_counts(benchmark::internal::Benchmark* bench)
{
    bench->Arg(6'250)->Arg(25'000)->Arg(100'000);
}

}  // namespace

BENCHMARK(scgx_load_short_ramps)->Apply(tint_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(scgx_load_long_ramp)->Apply(tint_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(expat_only_lower_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(scgx_load)->Unit(benchmark::kMillisecond);
BENCHMARK(scgx_save)->Unit(benchmark::kMillisecond);
