// Filling a chart with 5,000, 10,000 and 20,000 patches, so that the growth with the count shows:
// Meas_chart::append_patch on an empty chart (growing as it goes and numbering each patch after the
// largest id), the same on a chart reserved beforehand, Meas_file::add_patch (which grows by a tenth
// and numbers patches by index; warm, and as the first fill of a fresh process, ..._first_touch), and,
// as the baseline, a std::vector of plain records that names each patch as the chart does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_file.h"

namespace {

constexpr std::int32_t row_length = 40;

std::array<float, 4> values_of(std::int32_t i)
{
    return {static_cast<float>(i % 101), static_cast<float>((i / 101) % 101), 0.0F, 0.0F};
}

void BM_append_patch_growing(benchmark::State& state)
{
    const auto patches = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Meas_chart chart;
        chart.row_length = row_length;
        for (std::int32_t i = 0; i < patches; ++i) {
            benchmark::DoNotOptimize(chart.append_patch(nullptr, nullptr, 0.0F, values_of(i)));
        }
        benchmark::DoNotOptimize(chart.patch_count());
    }
    state.SetItemsProcessed(state.iterations() * patches);
}
BENCHMARK(BM_append_patch_growing)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_append_patch_reserved(benchmark::State& state)
{
    const auto patches = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Meas_chart chart;
        chart.row_length = row_length;
        benchmark::DoNotOptimize(chart.reserve_patches(patches));
        for (std::int32_t i = 0; i < patches; ++i) {
            benchmark::DoNotOptimize(chart.append_patch(nullptr, nullptr, 0.0F, values_of(i)));
        }
        benchmark::DoNotOptimize(chart.patch_count());
    }
    state.SetItemsProcessed(state.iterations() * patches);
}
BENCHMARK(BM_append_patch_reserved)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void meas_file_add_patch(benchmark::State& state)
{
    const auto patches = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Meas_file file;
        for (std::int32_t i = 0; i < patches; ++i) {
            const Float3 lab{50.0F, 0.0F, 0.0F};
            benchmark::DoNotOptimize(file.add_patch(values_of(i), &lab, nullptr, 0, nullptr, -1, nullptr));
        }
        benchmark::DoNotOptimize(file.chart->patch_count());
    }
    state.SetItemsProcessed(state.iterations() * patches);
}
void BM_meas_file_add_patch(benchmark::State& state)
{
    meas_file_add_patch(state);
}
// One fill after the memory the process holds went back to the kernel: what a reader filling its
// first measurement file in a fresh process pays.
void BM_meas_file_add_patch_first_touch(benchmark::State& state)
{
    bench_memory::give_back_held_memory();
    meas_file_add_patch(state);
}
BENCHMARK(BM_meas_file_add_patch)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_meas_file_add_patch_first_touch)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Baseline: the standard vector's doubling growth of plain records with the same label text.
struct Plain_patch {
    std::int32_t id = 0;
    std::string name;
    std::int16_t row = 1;
    std::int16_t position = 1;
    std::array<float, 32> values{};
};

void BM_plain_vector(benchmark::State& state)
{
    const auto patches = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::vector<Plain_patch> chart;
        for (std::int32_t i = 0; i < patches; ++i) {
            Plain_patch patch;
            patch.id = i + 1;
            patch.row = static_cast<std::int16_t>(i / row_length + 1);
            patch.position = static_cast<std::int16_t>(i % row_length + 1);
            const auto values = values_of(i);
            std::copy(values.begin(), values.end(), patch.values.begin());
            String_desc label;
            chart_patch_label(patch.position, patch.row, &label);
            patch.name.assign(label.text_n(), dsc_length_n(&label));
            chart.push_back(std::move(patch));
        }
        benchmark::DoNotOptimize(chart.data());
    }
    state.SetItemsProcessed(state.iterations() * patches);
}
BENCHMARK(BM_plain_vector)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
