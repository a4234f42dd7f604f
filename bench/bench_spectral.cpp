// XYZ and Lab of 10,000 spectra of 36 samples (380..730 nm in 10 nm steps, as measurement files keep
// them) under D50 and the 2-degree observer: through spec_to_xyz_and_lab, which brings the built-in
// illuminant and observer to the spectra's sampling on every call, beside a plain weighted-sum loop
// over an illuminant and observer resampled once beforehand. Then a table filled row after row by
// Spectral_table::set_value from no rows (as readers of spectral columns fill one) at 20,000, 40,000
// and 80,000 rows, so that the growth with the count shows (warm, and as the first fill of a fresh
// process, ..._first_touch), beside a std::vector of the same floats.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"

namespace {

constexpr std::int32_t rows = 10000;
constexpr std::int32_t samples = 36;

Spectral_table make_spectra()
{
    Spectral_table spectra;
    (void)spectra.init(samples, 380.0F, 10.0F, rows);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> reflectance(0.02F, 0.95F);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t j = 0; j < samples; ++j) {
            spectra.set_value(r, j, reflectance(random));
        }
    }
    return spectra;
}

void BM_spec_to_xyz_and_lab(benchmark::State& state)
{
    const Spectral_table spectra = make_spectra();
    std::vector<Float3> lab(rows);
    std::vector<Float3> xyz(rows);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(spec_to_xyz_and_lab(spectra, spec_illuminant_d50, spec_observer_2deg, lab, xyz));
        benchmark::DoNotOptimize(lab.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_spec_to_xyz_and_lab);

// Baseline: the weights illuminant x colour-matching function resampled once, then one weighted sum
// per row and channel.
void BM_plain_weighted_sum(benchmark::State& state)
{
    const Spectral_table spectra = make_spectra();
    Spectral_table illuminant;
    (void)illuminant.init_builtin(spec_builtin_illuminant_record(spec_illuminant_d50));
    (void)illuminant.resample_like(spectra);
    std::array<std::array<float, samples>, 3> weights{};
    std::array<float, 3> white_sums{};
    for (std::size_t k = 0; k < 3; ++k) {
        Spectral_table channel;
        (void)channel.init_builtin(spec_builtin_observer_record(spec_observer_2deg, static_cast<std::int32_t>(k)));
        (void)channel.resample_like(spectra);
        for (std::int32_t j = 0; j < samples; ++j) {
            weights[k][static_cast<std::size_t>(j)] = illuminant.value(0, j) * channel.value(0, j);
            white_sums[k] += weights[k][static_cast<std::size_t>(j)];
        }
    }
    const Float3 white{100.0F * white_sums[0] / white_sums[1], 100.0F, 100.0F * white_sums[2] / white_sums[1]};
    std::vector<Float3> lab(rows);
    std::vector<Float3> xyz(rows);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::int32_t r = 0; r < rows; ++r) {
            const float* const values = spectra.row_data(r);
            std::array<float, 3> sums{};
            for (std::size_t k = 0; k < 3; ++k) {
                for (std::int32_t j = 0; j < samples; ++j) {
                    sums[k] += values[j] * weights[k][static_cast<std::size_t>(j)];
                }
            }
            const auto at = static_cast<std::size_t>(r);
            xyz[at] = Float3{100.0F * sums[0] / white_sums[1], 100.0F * sums[1] / white_sums[1],
                             100.0F * sums[2] / white_sums[1]};
            cie_xyz_to_lab(xyz[at], &lab[at], white);
        }
        benchmark::DoNotOptimize(lab.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_plain_weighted_sum);

void set_value_growing(benchmark::State& state)
{
    const auto count = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Spectral_table table;
        (void)table.init(samples, 380.0F, 10.0F, 0);
        for (std::int32_t r = 0; r < count; ++r) {
            for (std::int32_t j = 0; j < samples; ++j) {
                table.set_value(r, j, 0.5F);
            }
        }
        benchmark::DoNotOptimize(table.rows());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
void BM_set_value_growing(benchmark::State& state)
{
    set_value_growing(state);
}
// One fill after the memory the process holds went back to the kernel: what a reader of spectral
// columns pays for its first table in a fresh process.
void BM_set_value_growing_first_touch(benchmark::State& state)
{
    bench_memory::give_back_held_memory();
    set_value_growing(state);
}
BENCHMARK(BM_set_value_growing)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_set_value_growing_first_touch)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Baseline: the standard vector's doubling growth of the same floats.
void BM_plain_vector_rows(benchmark::State& state)
{
    const auto count = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::vector<float> table;
        for (std::int32_t r = 0; r < count; ++r) {
            for (std::int32_t j = 0; j < samples; ++j) {
                table.push_back(0.5F);
            }
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_plain_vector_rows)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
