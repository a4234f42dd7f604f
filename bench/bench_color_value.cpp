// The colour-name pool and the colour text against plain standard baselines doing comparable work.
//
// Interning: 100k distinct names through cval_pool_intern against a std::unordered_set<std::string>,
// once as new names and then, both filled, as names already held: the steady state of a pool that
// colour values intern into over and over.
//
// Text: a mix of colour texts read (cval_parse8) and written (cval_format8) once each, against reading
// the numbers of the same texts with std::strtof, the least any reader of them must do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_memory.h"
#include "color/values/color_name_pool.h"
#include "color/values/color_value_format.h"
#include "color/values/color_value_parse.h"

namespace {

constexpr int name_count = 100000;

std::vector<std::string> make_names(const std::string& prefix)
{
    std::vector<std::string> v;
    for (int i = 0; i < name_count; ++i) {
        v.push_back(prefix + std::to_string(100 + i) + " C");
    }
    return v;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = make_names("Book ");
    return all;
}

// Names the pool has not seen. The pool cannot be emptied while the process runs, so every
// iteration (of every repetition) interns names of a prefix no earlier one used, made outside the
// timing.
void BM_pool_intern_new(benchmark::State& state)
{
    static int generation = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> fresh = make_names("Fresh " + std::to_string(generation++) + " ");
        state.ResumeTiming();
        for (const std::string& n : fresh) {
            benchmark::DoNotOptimize(cval_pool_intern(n));
        }
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_unordered_set_insert_new(benchmark::State& state)
{
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string& n : names()) {
            benchmark::DoNotOptimize(&*set.insert(n).first);
        }
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_pool_intern(benchmark::State& state)
{
    for (const std::string& n : names()) {
        benchmark::DoNotOptimize(cval_pool_intern(n));
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string& n : names()) {
            benchmark::DoNotOptimize(cval_pool_intern(n));
        }
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}

void BM_unordered_set_insert(benchmark::State& state)
{
    std::unordered_set<std::string> set(names().begin(), names().end());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string& n : names()) {
            benchmark::DoNotOptimize(&*set.insert(n).first);
        }
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}

const std::vector<std::string>& texts()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 1000; ++i) {
            const std::string n = std::to_string(i % 256);
            v.push_back("C" + n + "M" + std::to_string((i * 7) % 256) + "Y12K" + n);
            v.push_back("\"(Spot " + n + "), %" + std::to_string(i % 101) + "., M51Y102\"");
            v.push_back("L" + std::to_string(i % 100) + ".5A-20.25B" + n + ".");
            v.push_back("C" + n + "+\"(Gold), %50., Y255\"+\"(Silver), %T, K51\"");
        }
        return v;
    }();
    return all;
}

void BM_parse_and_format(benchmark::State& state)
{
    std::vector<String_desc> views(texts().size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        dsc_view_buf_n(&views[i], texts()[i].data(), texts()[i].size());
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const String_desc& text : views) {
            Color_value v;
            benchmark::DoNotOptimize(cval_parse8(&v, &text));
            String_desc out(dsc_type_n);
            cval_format8(&v, &out);
            benchmark::DoNotOptimize(out.pointer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(views.size()));
}

void BM_strtof_numbers(benchmark::State& state)
{
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string& text : texts()) {
            float sum = 0.0F;
            const char* p = text.c_str();
            while (*p != '\0') {
                if ((*p >= '0' && *p <= '9') || *p == '-') {
                    char* end = nullptr;
                    sum += std::strtof(p, &end);
                    p = end != p ? end : p + 1;
                } else {
                    ++p;
                }
            }
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts().size()));
}

}  // namespace

// A fixed count of iterations keeps the pool's growth (100k names an iteration) the same from run to run.
BENCHMARK(BM_pool_intern_new)->Iterations(10);
BENCHMARK(BM_unordered_set_insert_new)->Iterations(10);
BENCHMARK(BM_pool_intern);
BENCHMARK(BM_unordered_set_insert);
BENCHMARK(BM_parse_and_format);
BENCHMARK(BM_strtof_numbers);
