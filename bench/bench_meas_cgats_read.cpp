// Reading a CGATS measurement file of 5,000 patches with CMYK, L*a*b* and 36 spectral samples each:
// Meas_file::read_text in measurement mode (which also normalises the spectra and computes XYZ and
// Lab from them), beside Little CMS's IT8 reader loading the same file and fetching every value as a
// number, which is the least a caller of it does to get the same data. Then 30 MB of `id L a b` rows,
// once with "NUMBER_OF_SETS" and once without: a file that does not announce its rows should cost
// about what one that does costs; at 30,000 rows, Little CMS's reader loads the announced one beside
// them (it takes no larger table). Last, a caller's text of 10 rows added to a record of those 1.2
// million records, beside a fresh read of them; and 100 such texts added one after another in a fresh
// process, beside that process's read of the records.
//
// Run as a child: bench_meas_cgats_read --child-texts FILE N reads FILE into a new record, adds N
// texts of 10 rows to it one after another and prints "READ TEXTS LONGEST FAULTS": the seconds of the
// read, of all the texts and of the longest one, and the page faults of the texts.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_process.h"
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
// it, with room for its rows only, or with room for `spare` more records made beforehand. The first
// addition to the read's table grows it by half, outside the timing when warm, so the timed additions
// find room; `first_touch` times that one addition alone, from memory handed back to the kernel as in
// a new process. Beside it, in the same process, fresh reads of the file (`first_touch` likewise); the
// counters give that read's time (`fresh_read_ms`) and the time of one addition over it
// (`fresh_read_ratio`). BM_meas_add_texts_one_by_one gives the cost of a run of texts, growths and all.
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

// The additions of this case, and the one before its timing, stay within the room made beforehand.
constexpr std::int32_t additions_within_room = 1000;

void BM_meas_add_text_to_lab_rows_with_room(benchmark::State& state)
{
    add_text_to_lab_rows(state, 10 * (additions_within_room + 1), false);
}
BENCHMARK(BM_meas_add_text_to_lab_rows_with_room)->Iterations(additions_within_room)->Unit(benchmark::kMillisecond);

void BM_meas_add_text_to_lab_rows_first_touch(benchmark::State& state)
{
    add_text_to_lab_rows(state, 0, true);
}
BENCHMARK(BM_meas_add_text_to_lab_rows_first_touch)->Iterations(1)->Unit(benchmark::kMillisecond);

// Texts a caller adds one after another in the fresh process of BM_meas_add_texts_one_by_one.
constexpr int texts_one_by_one = 100;

long process_page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The child of BM_meas_add_texts_one_by_one, in a fresh process with the allocator's own settings, as
// a caller's process is: the read of the file, then `texts` additions to the record it filled.
int child_texts(const char* file_path, int texts)
{
    String_desc path(dsc_type_w);
    dsc_decode_ansi_cstr_w(&path, file_path);
    Meas_file file;
    dsc_assign_w(&file.value_file_name, &path);
    auto start = std::chrono::steady_clock::now();
    if (file.read_text(1, nullptr, nullptr, nullptr, 1) != 1 || file.values->count() != lab_rows) {
        return 1;
    }
    const double read = seconds_since(start);
    const std::string text = ten_lab_rows();
    double total = 0.0;
    double longest = 0.0;
    const long faults = process_page_faults();
    for (int i = 0; i < texts; ++i) {
        start = std::chrono::steady_clock::now();
        if (file.read_text(1, text.c_str(), nullptr, nullptr, 0) != 1) {
            return 1;
        }
        const double seconds = seconds_since(start);
        total += seconds;
        longest = std::max(longest, seconds);
    }
    if (file.values->count() != lab_rows + 10 * texts) {
        return 1;
    }
    std::printf("%.9f %.9f %.9f %ld\n", read, total, longest, process_page_faults() - faults);
    std::fflush(stdout);
    // Leave at once: the record is not taken apart, as a process that is done would not.
    _exit(0);
}

std::string self_path;

// 100 texts of 10 rows added one after another to a record of the 1.2 million records of the
// announced Lab file, in a fresh process each iteration (this program as a child), beside the read of
// those records in the same process. A caller that feeds a record text by text must pay for the rows
// it adds, not for the records they extend: the mean text over the read (`fresh_read_ratio`, the
// median over the processes) has the goal at most 0.1. The reported time is the mean text's; the
// counters give the read's time, the longest text's, the page faults per text and the process's peak
// memory.
void BM_meas_add_texts_one_by_one(benchmark::State& state)
{
    const std::string& file = lab_rows_file(lab_rows, true);
    std::vector<double> reads;
    std::vector<double> means;
    std::vector<double> ratios;
    double longest = 0.0;
    double faults = 0.0;
    long peak_kb = 0;
    for (auto _ : state) {
        const Child_run run = bench_run_child({self_path, "--child-texts", file, std::to_string(texts_one_by_one)});
        double read = 0.0;
        double total = 0.0;
        double slowest = 0.0;
        long text_faults = 0;
        if (run.exit_code != 0 ||
            std::sscanf(run.output.c_str(), "%lf %lf %lf %ld", &read, &total, &slowest, &text_faults) != 4 ||
            read <= 0.0) {
            state.SkipWithError("the child did not read the file and the texts");
            return;
        }
        const double mean = total / texts_one_by_one;
        state.SetIterationTime(mean);
        reads.push_back(read);
        means.push_back(mean);
        ratios.push_back(mean / read);
        longest = std::max(longest, slowest);
        faults += static_cast<double>(text_faults) / texts_one_by_one;
        peak_kb = std::max(peak_kb, run.peak_kb);
    }
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fresh_read_ms"] = bench_median(reads) * 1000.0;
    state.counters["text_ms"] = bench_median(means) * 1000.0;
    state.counters["longest_text_ms"] = longest * 1000.0;
    state.counters["fresh_read_ratio"] = bench_median(ratios);
    state.counters["page_faults_per_text"] = faults / runs;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_meas_add_texts_one_by_one)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child-texts") == 0) {
        return child_texts(argv[2], std::atoi(argv[3]));
    }
    self_path = std::filesystem::read_symlink("/proc/self/exe").string();
    // The children read as a fresh process would, with the allocator's own settings; the parent holds
    // its memory as every benchmark program does.
    return bench_memory::run_benchmarks(argc, argv);
}
