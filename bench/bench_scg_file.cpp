// The line-oriented library files at three sizes each, so that their growth shows: reading .scg
// libraries of many short ramps (ten tints an ink) and of one long ramp, writing one, reading .lab
// rows and .lcp colour lists (a Lab colour and a CMYK colour of the same book name each, the CMYK one
// found through the library's lookup), warm and as the first load of a fresh process
// (..._first_touch). Beside them, the floor any line reader stands on: each file's records through
// the text stream alone, nothing done with them, a lower bound rather than the same job (the
// short-ramp and the long-ramp .scg files each get their own). Files are written once per process
// into its own scratch folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench/bench_library_support.h"
#include "bench/bench_memory.h"
#include "color/spotlib/spot_library.h"
#include "rtl/system/file_stream.h"

namespace {

constexpr std::int64_t short_ramp = 10;

using bench_library::file_once;
using bench_library::scratch_file;
using bench_library::wide_path;

// The kinds of file, each written once per size.
enum class Kind { scg_short_ramps, scg_long_ramp, lab, lcp };

// A .scg library of `rows` tint entries: inks of ten tints, or one ink holding them all.
String_desc write_scg(const std::filesystem::path& file, std::int64_t rows, std::int64_t tints_per_ink)
{
    CSpotcolorGradFileBase library;
    bench_library::add_ramps(library, "Ink ", rows, tints_per_ink, false);
    const String_desc path = wide_path(file);
    if (!library.WriteScg(&path)) {
        std::abort();
    }
    return path;
}

std::string book_name(std::int64_t i)
{
    return "PANTONE " + std::to_string(1000 + i) + " C";
}

String_desc write_text(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
    return wide_path(file);
}

// A .lab file of `rows` rows: inks of ten tints.
String_desc write_lab(const std::filesystem::path& file, std::int64_t rows)
{
    std::string text =
        "Bench\r\nCopyright: bench\r\nBEGIN_DATA_FORMAT\r\nSample_ID : LAB_L LAB_A LAB_B\r\n"
        "END_DATA_FORMAT\r\nBEGIN_DATA\r\n";
    for (std::int64_t r = 0; r < rows; ++r) {
        text += "Ink " + std::to_string(r / short_ramp) + "_" + std::to_string(10 * (r % short_ramp + 1)) +
                " : 50.5 -3.25 17.75\r\n";
    }
    return write_text(file, text + "END_DATA\r\n");
}

// A .lcp list of `colours` Lab colours and as many CMYK colours of the same names.
String_desc write_lcp(const std::filesystem::path& file, std::int64_t colours)
{
    std::string text = "DeviceProfile = \"none.icc\"\r\nCIEColors = {\r\nDataType = 1281450528\r\nColors = {\r\n";
    for (std::int64_t i = 0; i < colours; ++i) {
        text += "\"" + book_name(i) + "\" = 50.5 -3.25 17.75\r\n";
    }
    text += "}\r\n}\r\nDevColors = {\r\nDataType = 1129142603\r\nColors = {\r\n";
    for (std::int64_t i = 0; i < colours; ++i) {
        text += "\"" + book_name(i) + "\" = 10 20 30 40\r\n";
    }
    return write_text(file, text + "}\r\n}\r\n");
}

const String_desc& file_of(Kind kind, std::int64_t size)
{
    return file_once(std::make_pair(kind, size), [kind, size] {
        const std::string count = std::to_string(size);
        switch (kind) {
        case Kind::scg_short_ramps:
            return write_scg(scratch_file("short_" + count + ".scg"), size, short_ramp);
        case Kind::scg_long_ramp:
            return write_scg(scratch_file("long_" + count + ".scg"), size, size);
        case Kind::lab:
            return write_lab(scratch_file("rows_" + count + ".lab"), size);
        case Kind::lcp:
            break;
        }
        return write_lcp(scratch_file("colours_" + count + ".lcp"), size);
    });
}

// Each reading starts from an empty library and counts what it reads.
template <bool (CSpotcolorGradFileBase::*Read)(const String_desc*)>
void read_file(benchmark::State& state, Kind kind)
{
    const String_desc& path = file_of(kind, state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (!(library.*Read)(&path)) {
            state.SkipWithError("reading failed");
            return;
        }
        benchmark::DoNotOptimize(library.spots.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void read_scg_short_ramps(benchmark::State& state)
{
    read_file<&CSpotcolorGradFileBase::ReadScg>(state, Kind::scg_short_ramps);
}
// One load after the memory the process holds went back to the kernel (the file already written):
// what the first library read in a fresh process pays.
void read_scg_short_ramps_first_touch(benchmark::State& state)
{
    static_cast<void>(file_of(Kind::scg_short_ramps, state.range(0)));
    bench_memory::give_back_held_memory();
    read_file<&CSpotcolorGradFileBase::ReadScg>(state, Kind::scg_short_ramps);
}
void read_scg_long_ramp(benchmark::State& state)
{
    read_file<&CSpotcolorGradFileBase::ReadScg>(state, Kind::scg_long_ramp);
}
void read_lab(benchmark::State& state)
{
    read_file<&CSpotcolorGradFileBase::ReadLab>(state, Kind::lab);
}
void read_lcp(benchmark::State& state)
{
    read_file<&CSpotcolorGradFileBase::ReadLcp>(state, Kind::lcp);
}

void write_scg_short_ramps(benchmark::State& state)
{
    CSpotcolorGradFileBase library;
    if (!library.ReadScg(&file_of(Kind::scg_short_ramps, state.range(0)))) {
        state.SkipWithError("cannot read the library");
        return;
    }
    const String_desc out = wide_path(scratch_file("written.scg"));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.WriteScg(&out));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: the same file's records through the text stream, nothing done with them.
void read_lines_only(benchmark::State& state, Kind kind)
{
    const String_desc& path = file_of(kind, state.range(0));
    char buffer[1024];
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        File_stream* stream = nullptr;
        if (!cond_ok(file_stream_open_read(&stream, &path, 0))) {
            state.SkipWithError("cannot open the file");
            return;
        }
        std::size_t length = 0;
        std::size_t total = 0;
        while (cond_ok(file_stream_read_record(stream, sizeof buffer, buffer, &length))) {
            total += length;
        }
        (void)file_stream_close(stream);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void lines_of_scg_short_ramps_lower_bound(benchmark::State& state)
{
    read_lines_only(state, Kind::scg_short_ramps);
}
void lines_of_scg_long_ramp_lower_bound(benchmark::State& state)
{
    read_lines_only(state, Kind::scg_long_ramp);
}
void lines_of_lcp_lower_bound(benchmark::State& state)
{
    read_lines_only(state, Kind::lcp);
}

// Rows (tint entries) of the .scg and .lab files: N, 4N and 16N.
void row_counts(benchmark::internal::Benchmark* bench)
{
    bench->Arg(6'250)->Arg(25'000)->Arg(100'000);
}
// Colours of the .lcp lists.
void colour_counts(benchmark::internal::Benchmark* bench)
{
    bench->Arg(2'500)->Arg(10'000)->Arg(40'000);
}

}  // namespace

BENCHMARK(read_scg_short_ramps)->Apply(row_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(read_scg_short_ramps_first_touch)->Apply(row_counts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(read_scg_long_ramp)->Apply(row_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_scg_short_ramps_lower_bound)->Apply(row_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_scg_long_ramp_lower_bound)->Apply(row_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(write_scg_short_ramps)->Arg(25'000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_lab)->Apply(row_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(read_lcp)->Apply(colour_counts)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(lines_of_lcp_lower_bound)->Apply(colour_counts)->Complexity()->Unit(benchmark::kMillisecond);
