// The catalogue of named colours: book_lookup in catalogues of 1,000, 10,000 and 100,000 colours (an
// exact hit and miss, a colour-book hit and miss, a miss of a name without a book, and a cached lookup)
// beside a plain case-folded hash lookup of the same names; and the first lookup's load of 50 colour
// tables beside reading the same files line by line with the text stream alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "bench/bench_memory.h"
#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/color_catalogue_internal.h"
#include "rtl/system/data_folders.h"
#include "rtl/system/file_stream.h"

namespace {

// A data root of its own, seen by the file stand-ins as drive K:, removed when the program ends.
class Bench_root {
public:
    Bench_root()
        : path_(std::filesystem::temp_directory_path() / ("lumora_bench_catalogue_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "CC");
        ::setenv("LUMORA_DRIVE_K", path_.c_str(), 1);
        String_desc root_w(dsc_type_w);
        dsc_assign_cstr_w(&root_w, u"K:\\");
        dir_set_data_root(&root_w);
    }
    ~Bench_root()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Bench_root(const Bench_root&) = delete;
    Bench_root& operator=(const Bench_root&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& data_root()
{
    static const Bench_root root;
    return root.path();
}

std::string colour_name(std::int64_t i)
{
    return "PANTONE " + std::to_string(1000 + i) + " C";
}

// Writes `files` colour tables of `rows` colours each into the colour-data folder, replacing any.
void write_tables(std::int64_t files, std::int64_t rows)
{
    const std::filesystem::path cc = data_root() / "CC";
    std::filesystem::remove_all(cc);
    std::filesystem::create_directories(cc);
    for (std::int64_t f = 0; f < files; ++f) {
        std::ofstream out(cc / ("book" + std::to_string(f) + ".vkr"), std::ios::binary);
        out << "Book " << f
            << "\r\nCopyright: Kelm\r\nBEGIN_DATA_FORMAT\r\nSample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\r\n"
            << "END_DATA_FORMAT\r\nBEGIN_DATA\r\n";
        for (std::int64_t r = 0; r < rows; ++r) {
            out << colour_name(f * rows + r) << "\t:\t" << r % 100 << "\t50\t25,5\t0\r\n";
        }
        out << "END_DATA\r\n";
    }
}

// A fresh catalogue of n colours, loaded by a first lookup.
void load_catalogue(std::int64_t n)
{
    write_tables(1, n);
    spotlib_detail::catalogue_reset_for_tests();
    Color_value out;
    (void)book_lookup("load", &out, true, false);
}

std::string fold(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

enum Query { exact_hit, exact_miss, fuzzy_hit, fuzzy_miss, miss, cached };

// The names asked: the last colour in another case (found by the exact pass at the end of the list),
// an unknown name asked for its exact entry only, the last colour with another suffix (found by the
// colour-book pass), a colour-book name of no known number, and an unknown name without a book (both
// passes find nothing).
std::string query_name(Query q, std::int64_t n)
{
    switch (q) {
    case exact_hit:
    case cached:
        return fold(colour_name(n - 1));
    case fuzzy_hit:
        return "Pantone " + std::to_string(1000 + n - 1) + "U";
    case fuzzy_miss:
        return "PANTONE 99 C";
    case exact_miss:
    case miss:
        return "No Such Colour";
    }
    return {};
}

void catalogue_lookup(benchmark::State& state, Query q)
{
    const std::int64_t n = state.range(0);
    load_catalogue(n);
    const std::string name = query_name(q, n);
    Color_value out;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(book_lookup(name, &out, q == exact_miss, q == cached));
    }
    spotlib_detail::catalogue_reset_for_tests();
}

// The baseline: a hash map from case-folded names to colours, asked with the same name folded.
void plain_lookup(benchmark::State& state, Query q)
{
    const std::int64_t n = state.range(0);
    std::unordered_map<std::string, Cval_four> map;
    for (std::int64_t i = 0; i < n; ++i) {
        map.emplace(fold(colour_name(i)), Cval_four{25.5F, 50, static_cast<float>(i % 100), 0});
    }
    const std::string name = query_name(q, n);
    Cval_four out{};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        const auto found = map.find(fold(name));
        if (found != map.end()) {
            out = found->second;
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_catalogue_exact_hit(benchmark::State& s)
{
    catalogue_lookup(s, exact_hit);
}
void BM_catalogue_exact_miss(benchmark::State& s)
{
    catalogue_lookup(s, exact_miss);
}
void BM_catalogue_fuzzy_hit(benchmark::State& s)
{
    catalogue_lookup(s, fuzzy_hit);
}
void BM_catalogue_fuzzy_miss(benchmark::State& s)
{
    catalogue_lookup(s, fuzzy_miss);
}
void BM_catalogue_miss(benchmark::State& s)
{
    catalogue_lookup(s, miss);
}
void BM_catalogue_cached(benchmark::State& s)
{
    catalogue_lookup(s, cached);
}
void BM_plain_exact_hit(benchmark::State& s)
{
    plain_lookup(s, exact_hit);
}
void BM_plain_miss(benchmark::State& s)
{
    plain_lookup(s, miss);
}

// Lookups should cost the same at every size; a scan grows with it.
void catalogue_sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_catalogue_exact_hit)->Apply(catalogue_sizes);
BENCHMARK(BM_catalogue_exact_miss)->Apply(catalogue_sizes);
BENCHMARK(BM_catalogue_fuzzy_hit)->Apply(catalogue_sizes);
BENCHMARK(BM_catalogue_fuzzy_miss)->Apply(catalogue_sizes);
BENCHMARK(BM_catalogue_miss)->Apply(catalogue_sizes);
BENCHMARK(BM_catalogue_cached)->Apply(catalogue_sizes);
BENCHMARK(BM_plain_exact_hit)->Apply(catalogue_sizes);
BENCHMARK(BM_plain_miss)->Apply(catalogue_sizes);

constexpr std::int64_t load_files = 50;
constexpr std::int64_t load_rows = 100;

// The first lookup: listing the folder and reading 50 tables of 100 colours into the catalogue.
void BM_catalogue_first_load(benchmark::State& state)
{
    write_tables(load_files, load_rows);
    Color_value out;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        spotlib_detail::catalogue_reset_for_tests();
        benchmark::DoNotOptimize(book_lookup("load", &out, true, false));
    }
    spotlib_detail::catalogue_reset_for_tests();
}

// Lower bound: the same files, each read line by line through the text stream and nothing more.
void BM_text_stream_lines_lower_bound(benchmark::State& state)
{
    write_tables(load_files, load_rows);
    std::vector<String_desc> paths;
    for (std::int64_t f = 0; f < load_files; ++f) {
        const std::string p = "K:\\CC\\book" + std::to_string(f) + ".vkr";
        const std::u16string w(p.begin(), p.end());
        String_desc d(dsc_type_w);
        dsc_assign_cstr_w(&d, w.c_str());
        paths.push_back(d);
    }
    std::vector<char> buffer(4096);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const String_desc& path : paths) {
            File_stream* stream = nullptr;
            if (!cond_ok(file_stream_open_read(&stream, &path, 0))) {
                state.SkipWithError("cannot open a table");
                return;
            }
            std::size_t length = 0;
            while (cond_ok(file_stream_read_record(stream, buffer.size(), buffer.data(), &length))) {
                ++lines;
            }
            (void)file_stream_close(stream);
        }
        benchmark::DoNotOptimize(lines);
    }
}

BENCHMARK(BM_catalogue_first_load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_text_stream_lines_lower_bound)->Unit(benchmark::kMillisecond);

}  // namespace
