// Reading and writing a .scg spot-colour library of 10,000 rows, beside reading the same file's lines
// with the text stream alone (the floor any line reader stands on).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "color/spotlib/spot_library.h"
#include "rtl/system/file_stream.h"
#include "tests/support/desc_literals.h"
#include "tests/support/wide_text.h"

namespace {

constexpr int inks = 1000;
constexpr int tints_per_ink = 10;

String_desc wide_path(const std::filesystem::path& path)
{
    return text_test::owned_w(text_test::widen(path.string()));
}

// A library of 10,000 tint entries written once per process.
const String_desc& library_file()
{
    static const String_desc path = [] {
        const String_desc made = wide_path(std::filesystem::temp_directory_path() / "lumora_bench_library.scg");
        CSpotcolorGradFileBase library;
        for (int i = 0; i < inks; ++i) {
            const std::string name = "Ink " + std::to_string(i);
            CSpotInk* ink = nullptr;
            library.AppendSpotWithTint(name.c_str(), 100.0F, &ink)->SetChannel(slib_lab_l, 50.0F);
            for (int t = 1; t < tints_per_ink; ++t) {
                CSpotTint* entry = ink->NewTint(static_cast<float>(t * 10));
                entry->SetChannel(slib_lab_l, 100.0F - static_cast<float>(t) * 5.0F);
                entry->SetChannel(slib_cmyk_c, static_cast<float>(t) * 9.5F);
            }
        }
        if (!library.WriteScg(&made)) {
            std::abort();
        }
        return made;
    }();
    return path;
}

void read_scg(benchmark::State& state)
{
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        benchmark::DoNotOptimize(library.ReadScg(&library_file()));
    }
}
BENCHMARK(read_scg)->Unit(benchmark::kMillisecond);

void write_scg(benchmark::State& state)
{
    CSpotcolorGradFileBase library;
    if (!library.ReadScg(&library_file())) {
        state.SkipWithError("cannot read the library");
        return;
    }
    const String_desc out = wide_path(std::filesystem::temp_directory_path() / "lumora_bench_library_out.scg");
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.WriteScg(&out));
    }
}
BENCHMARK(write_scg)->Unit(benchmark::kMillisecond);

// Baseline: the same file's records through the text stream, nothing done with them.
void read_lines_only(benchmark::State& state)
{
    char buffer[1024];
    for (auto _ : state) {
        File_stream* stream = nullptr;
        if (!cond_ok(file_stream_open_read(&stream, &library_file(), 0))) {
            state.SkipWithError("cannot open the library");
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
}
BENCHMARK(read_lines_only)->Unit(benchmark::kMillisecond);

}  // namespace
