// Reading a CGATS measurement file of 5,000 patches with CMYK, L*a*b* and 36 spectral samples each:
// Meas_file::read_text in measurement mode (which also normalises the spectra and computes XYZ and
// Lab from them), beside Little CMS's IT8 reader loading the same file and fetching every value as a
// number, which is the least a caller of it does to get the same data. Then 30 MB of `id L a b` rows,
// once with "NUMBER_OF_SETS" and once without: a file that does not announce its rows should cost
// about what one that does costs; at 30,000 rows, Little CMS's reader loads the announced one beside
// them (it takes no larger table). Last, a caller's text of 10 rows added to a record of those 1.2
// million records, beside a fresh read of them.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/bench_memory.h"
#include "bench/bench_scratch.h"
#include "color/measurement/meas_file.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::int32_t patches = 5000;
constexpr std::int32_t first_nm = 380;
constexpr std::int32_t samples = 36;

// Rows of the 30 MB file: "1234567 50.25 -3.5 12.75" and its line end are 25 bytes.
constexpr std::int32_t lab_rows = 1200000;
// Rows of the smaller file that Little CMS's reader also takes (it refuses a table of more than
// 0x7FFE rows as "too much data").
constexpr std::int32_t lab_rows_little_cms = 30000;

const std::string& cgats_file()
{
    static const std::string file = [] {
        const std::string p = bench_scratch::scratch_file("cgats.txt").string();
        std::ofstream out(p, std::ios::binary);
        out << "CGATS.17\nORIGINATOR \"bench\"\nDESCRIPTOR \"synthetic\"\nNUMBER_OF_FIELDS " << 9 + samples
            << "\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B";
        for (std::int32_t s = 0; s < samples; ++s) {
            out << " NM_" << first_nm + 10 * s;
        }
        out << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " << patches << "\nBEGIN_DATA\n";
        char number[32];
        for (std::int32_t i = 0; i < patches; ++i) {
            out << i + 1 << " P" << i + 1 << ' ' << i % 101 << ' ' << (i / 101) % 101 << " 0 " << (i * 7) % 101
                << " 50.25 -3.5 12.75";
            for (std::int32_t s = 0; s < samples; ++s) {
                std::snprintf(number, sizeof number, " %.4f", 0.05 + 0.9 * ((i + s * 13) % 97) / 97.0);
                out << number;
            }
            out << '\n';
        }
        out << "END_DATA\n";
        return p;
    }();
    return file;
}

// Meas_file::read_text of the file in measurement mode into a new record; whether it came out with
// `rows` records.
bool read_once(const String_desc& path, std::int32_t rows)
{
    Meas_file file;
    dsc_assign_w(&file.value_file_name, &path);
    benchmark::DoNotOptimize(file.read_text(1, nullptr, nullptr, nullptr, 1));
    return file.values != nullptr && file.values->count() == rows;
}

// read_once per iteration, after one read outside the timing: a read of a large file takes about a
// second, so its first iteration, which would pay the faults of the memory it fills, is not the only
// one timed.
void read_each_iteration(benchmark::State& state, const std::string& file_path, std::int32_t rows)
{
    String_desc path(dsc_type_w);
    dsc_decode_ansi_cstr_w(&path, file_path.c_str());
    if (!read_once(path, rows)) {
        state.SkipWithError("the file did not read");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (!read_once(path, rows)) {
            state.SkipWithError("the file did not read");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_meas_file_read_text(benchmark::State& state)
{
    read_each_iteration(state, cgats_file(), patches);
}
BENCHMARK(BM_meas_file_read_text)->Unit(benchmark::kMillisecond);

// `rows` Lab rows, with or without the line announcing them; written once per process.
const std::string& lab_rows_file(std::int32_t rows, bool announced)
{
    auto write = [](std::int32_t count, bool with_count) {
        const std::string p =
            bench_scratch::scratch_file("lab_rows_" + std::to_string(count) + (with_count ? "_counted.txt" : ".txt"))
                .string();
        std::ofstream out(p, std::ios::binary);
        out << "CGATS.17\nORIGINATOR \"bench\"\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
               "END_DATA_FORMAT\n";
        if (with_count) {
            out << "NUMBER_OF_SETS " << count << '\n';
        }
        out << "BEGIN_DATA\n";
        for (std::int32_t i = 0; i < count; ++i) {
            out << i + 1 << " 50.25 -3.5 12.75\n";
        }
        out << "END_DATA\n";
        return p;
    };
    // Each file is written when a benchmark first asks for it.
    if (rows == lab_rows) {
        if (announced) {
            static const std::string counted = write(lab_rows, true);
            return counted;
        }
        static const std::string uncounted = write(lab_rows, false);
        return uncounted;
    }
    if (announced) {
        static const std::string counted = write(lab_rows_little_cms, true);
        return counted;
    }
    static const std::string uncounted = write(lab_rows_little_cms, false);
    return uncounted;
}

void BM_meas_read_lab_rows(benchmark::State& state)
{
    const auto rows = static_cast<std::int32_t>(state.range(0));
    read_each_iteration(state, lab_rows_file(rows, state.range(1) != 0), rows);
}
BENCHMARK(BM_meas_read_lab_rows)
    ->ArgNames({"rows", "announced"})
    ->Args({lab_rows, 1})
    ->Args({lab_rows, 0})
    ->Args({lab_rows_little_cms, 1})
    ->Args({lab_rows_little_cms, 0})
    ->Unit(benchmark::kMillisecond);

// Seconds since `start`.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A caller's text of 10 Lab rows (each a new sample id after those of the file).
std::string ten_lab_rows()
{
    std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (std::int32_t i = 0; i < 10; ++i) {
        text += std::to_string(lab_rows + i + 1) + " 60.5 1.25 -2.75\n";
    }
    return text + "END_DATA\n";
}

// Seconds one fresh read of the announced Lab file takes: the median of three, or, `first_touch`, of
// one that starts from memory handed back to the kernel, as in a new process. 0 when it did not read.
double fresh_read_seconds(const String_desc& path, bool first_touch)
{
    std::array<double, 3> seconds{};
    for (double& s : seconds) {
        if (first_touch) {
            bench_memory::give_back_held_memory();
        }
        const auto start = std::chrono::steady_clock::now();
        if (!read_once(path, lab_rows)) {
            return 0.0;
        }
        s = seconds_since(start);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[1];
}

// The text of 10 rows added to a record that holds the 1.2 million records of the announced Lab file,
// each iteration to the same record, which grows by 10 records each time: as the file's read leaves
// it, with room for its rows only, so that each addition grows the table, or with room for `spare`
// more records made beforehand. Beside it, in the same process, fresh reads of the file
// (`first_touch` as in a new process, and then one addition alone); the counters give that read's time
// (`fresh_read_ms`) and the time of one addition over it (`fresh_read_ratio`). Adding a few rows must
// cost nothing like reading again the records they extend: the goal is at most 0.1.
void add_text_to_lab_rows(benchmark::State& state, std::int32_t spare, bool first_touch)
{
    String_desc path(dsc_type_w);
    dsc_decode_ansi_cstr_w(&path, lab_rows_file(lab_rows, true).c_str());
    const double fresh = fresh_read_seconds(path, first_touch);
    Meas_file file;
    dsc_assign_w(&file.value_file_name, &path);
    if (fresh <= 0.0 || file.read_text(1, nullptr, nullptr, nullptr, 1) != 1 ||
        file.values->reserve(file.values->count() + spare) == 0) {
        state.SkipWithError("the file did not read");
        return;
    }
    const std::string text = ten_lab_rows();
    // Warm, one addition outside the timing first holds the memory the next ones take.
    if (first_touch) {
        bench_memory::give_back_held_memory();
    } else if (file.read_text(1, text.c_str(), nullptr, nullptr, 0) != 1) {
        state.SkipWithError("the text did not read");
        return;
    }
    double seconds = 0.0;
    {
        const bench_memory::Page_fault_counter faults(state);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (file.read_text(1, text.c_str(), nullptr, nullptr, 0) != 1) {
                state.SkipWithError("the text did not read");
                break;
            }
        }
        seconds = seconds_since(start);
    }
    const auto additions = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fresh_read_ms"] = fresh * 1000.0;
    state.counters["fresh_read_ratio"] = seconds / additions / fresh;
}

void BM_meas_add_text_to_lab_rows(benchmark::State& state)
{
    add_text_to_lab_rows(state, 0, false);
}
BENCHMARK(BM_meas_add_text_to_lab_rows)->Unit(benchmark::kMillisecond);

// The additions of this case stay within the room made beforehand.
constexpr std::int32_t additions_within_room = 1000;

void BM_meas_add_text_to_lab_rows_with_room(benchmark::State& state)
{
    add_text_to_lab_rows(state, 10 * additions_within_room, false);
}
BENCHMARK(BM_meas_add_text_to_lab_rows_with_room)->Iterations(additions_within_room)->Unit(benchmark::kMillisecond);

void BM_meas_add_text_to_lab_rows_first_touch(benchmark::State& state)
{
    add_text_to_lab_rows(state, 0, true);
}
BENCHMARK(BM_meas_add_text_to_lab_rows_first_touch)->Iterations(1)->Unit(benchmark::kMillisecond);

// Little CMS's IT8 reader loading the file once per iteration and fetching the values of columns
// `first_column` up to `end_column` of every row as numbers.
void little_cms_each_iteration(benchmark::State& state, const std::string& path, int rows, int first_column,
                               int end_column)
{
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, path.c_str());
        if (it8 == nullptr || static_cast<int>(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS")) != rows) {
            state.SkipWithError("the file did not load");
            if (it8 != nullptr) {
                cmsIT8Free(it8);
            }
            break;
        }
        double sum = 0.0;
        for (int r = 0; r < rows; ++r) {
            for (int c = first_column; c < end_column; ++c) {
                sum += cmsIT8GetDataRowColDbl(it8, r, c);
            }
        }
        benchmark::DoNotOptimize(sum);
        cmsIT8Free(it8);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_little_cms_it8_load(benchmark::State& state)
{
    little_cms_each_iteration(state, cgats_file(), patches, 2, 9 + samples);
}
BENCHMARK(BM_little_cms_it8_load)->Unit(benchmark::kMillisecond);

// The smaller Lab rows that announce their count (Little CMS's reader needs "NUMBER_OF_SETS").
void BM_little_cms_it8_load_lab_rows(benchmark::State& state)
{
    little_cms_each_iteration(state, lab_rows_file(lab_rows_little_cms, true), lab_rows_little_cms, 1, 4);
}
BENCHMARK(BM_little_cms_it8_load_lab_rows)->Unit(benchmark::kMillisecond);

}  // namespace
