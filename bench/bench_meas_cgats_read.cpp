// Reading a CGATS measurement file of 5,000 patches with CMYK, L*a*b* and 36 spectral samples each:
// Meas_file::read_text in measurement mode (which also normalises the spectra and computes XYZ and
// Lab from them), beside Little CMS's IT8 reader loading the same file and fetching every value as a
// number, which is the least a caller of it does to get the same data. Then 30 MB of `id L a b` rows,
// once with "NUMBER_OF_SETS" and once without: a file that does not announce its rows should cost
// about what one that does costs.
#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_memory.h"
#include "color/measurement/meas_file.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::int32_t patches = 5000;
constexpr std::int32_t first_nm = 380;
constexpr std::int32_t samples = 36;

// Rows of the 30 MB file: "1234567 50.25 -3.5 12.75" and its line end are 25 bytes.
constexpr std::int32_t lab_rows = 1200000;

// A file, written once per process and removed at its end.
struct Bench_file {
    std::string path;
    ~Bench_file() { std::filesystem::remove(path); }
};

std::string bench_file_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("lumora_bench_" + name + "_" + std::to_string(::getpid()) + ".txt"))
        .string();
}

const std::string& cgats_file()
{
    static const Bench_file file{[] {
        const std::string p = bench_file_path("cgats");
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
    }()};
    return file.path;
}

// Meas_file::read_text of the file in measurement mode once per iteration, each into a new record
// that must come out with `rows` records.
void read_each_iteration(benchmark::State& state, const std::string& file_path, std::int32_t rows)
{
    String_desc path(dsc_type_w);
    dsc_decode_ansi_cstr_w(&path, file_path.c_str());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Meas_file file;
        dsc_assign_w(&file.value_file_name, &path);
        benchmark::DoNotOptimize(file.read_text(1, nullptr, nullptr, nullptr, 1));
        if (file.values == nullptr || file.values->count() != rows) {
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

// 30 MB of Lab rows, with or without the line announcing them.
const std::string& lab_rows_file(bool announced)
{
    auto write = [](bool with_count) {
        const std::string p = bench_file_path(with_count ? "lab_rows_counted" : "lab_rows");
        std::ofstream out(p, std::ios::binary);
        out << "CGATS.17\nORIGINATOR \"bench\"\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
               "END_DATA_FORMAT\n";
        if (with_count) {
            out << "NUMBER_OF_SETS " << lab_rows << '\n';
        }
        out << "BEGIN_DATA\n";
        for (std::int32_t i = 0; i < lab_rows; ++i) {
            out << i + 1 << " 50.25 -3.5 12.75\n";
        }
        out << "END_DATA\n";
        return p;
    };
    static const Bench_file counted{write(true)};
    static const Bench_file uncounted{write(false)};
    return announced ? counted.path : uncounted.path;
}

void BM_meas_read_lab_rows(benchmark::State& state)
{
    read_each_iteration(state, lab_rows_file(state.range(0) != 0), lab_rows);
}
BENCHMARK(BM_meas_read_lab_rows)->ArgName("announced")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_little_cms_it8_load(benchmark::State& state)
{
    const std::string& path = cgats_file();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, path.c_str());
        if (it8 == nullptr) {
            state.SkipWithError("the file did not load");
            break;
        }
        const int rows = static_cast<int>(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"));
        double sum = 0.0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 2; c < 9 + samples; ++c) {
                sum += cmsIT8GetDataRowColDbl(it8, r, c);
            }
        }
        benchmark::DoNotOptimize(sum);
        cmsIT8Free(it8);
    }
    state.SetItemsProcessed(state.iterations() * patches);
}
BENCHMARK(BM_little_cms_it8_load)->Unit(benchmark::kMillisecond);

}  // namespace
