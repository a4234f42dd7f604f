// The directive formatter against snprintf formatting the same numbers into the same kind of line:
// a report line with an unsigned count, a hexadecimal word, a zero-filled field and a real. The
// engine writes into a caller's buffer like snprintf; the front end also hands back a descriptor,
// compared with snprintf into a std::string.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "rtl/text/fao_engine.h"
#include "rtl/text/fao_format.h"

namespace {

// One set of arguments for the line; the fields stand in the order in which both format strings
// take them.
struct Sample {
    std::uint32_t count;
    std::uint32_t word;
    std::uint32_t field;
    float real;
};

// The fixed seed gives every benchmark here the same 1024 samples, so their times compare like
// with like.
std::vector<Sample> samples()
{
    std::mt19937 random(3);
    // Without bounds the distribution covers the whole 32-bit range, so counts run up to ten
    // digits.
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_real_distribution<float> real(-1000.0F, 1000.0F);
    std::vector<Sample> values(1024);
    for (auto& v : values) {
        // The remainder keeps field within 0..9999, so %04u prints exactly four digits: 42 becomes
        // 0042.
        v = {any(random), any(random), any(random) % 10000, real(random)};
    }
    return values;
}

// Both format strings take the same four values in the same order; a change to one needs the same
// change in the other.
constexpr const char* fao_line = "!UL items, id !XL, page !4ZL, delta !.2F!/";
constexpr const char* printf_line = "%u items, id %08X, page %04u, delta %.2f\r\n";

// Calls format once per sample, 1024 lines to an iteration, so the item rate reads as lines per
// second. The samples are made before the timed loop.
template <class Format>
void run(benchmark::State& state, Format format)
{
    const std::vector<Sample> values = samples();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const Sample& v : values) {
            format(v);
        }
        // Makes the compiler treat the buffer as read, so the formatted characters can't be
        // dropped as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(values.size()));
}

void BM_engine_fao(benchmark::State& state)
{
    String_desc format;
    // The format's descriptor is made once, outside the timed loop.
    dsc_view_cstr_n(&format, fao_line);
    std::array<char, 256> buffer{};
    run(state, [&](const Sample& v) {
        std::uint16_t length = 0;
        const auto args = fao_slots(v.count, v.word, v.field, v.real);
        const auto capacity = static_cast<std::int32_t>(buffer.size());
        benchmark::DoNotOptimize(fao_engine_va(&format, &length, buffer.data(), capacity, args));
        benchmark::DoNotOptimize(length);
    });
}
BENCHMARK(BM_engine_fao);

void BM_engine_snprintf(benchmark::State& state)
{
    std::array<char, 256> buffer{};
    run(state, [&](const Sample& v) {
        benchmark::DoNotOptimize(std::snprintf(buffer.data(), buffer.size(), printf_line, v.count, v.word, v.field,
                                               static_cast<double>(v.real)));
    });
}
BENCHMARK(BM_engine_snprintf);

void BM_front_end_fao(benchmark::State& state)
{
    String_desc out;
    run(state, [&](const Sample& v) {
        fao_format(&out, fao_line, v.count, v.word, v.field, v.real);
        benchmark::DoNotOptimize(out.pointer);
    });
}
BENCHMARK(BM_front_end_fao);

void BM_front_end_snprintf(benchmark::State& state)
{
    std::string out;
    run(state, [&](const Sample& v) {
        std::array<char, 256> buffer{};
        const int n = std::snprintf(buffer.data(), buffer.size(), printf_line, v.count, v.word, v.field,
                                    static_cast<double>(v.real));
        // The longest line is 58 characters (ten-digit count, -1000.00), so n is the length really
        // written, not a truncated one's. The string keeps its capacity from line to line.
        out.assign(buffer.data(), static_cast<std::size_t>(n));
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_front_end_snprintf);

}  // namespace
