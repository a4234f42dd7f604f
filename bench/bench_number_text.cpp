// Number text against the standard library doing the same work: integers against std::to_chars and
// snprintf, reals against snprintf with the same format, the real parser against strtod.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "rtl/text/number_text.h"

namespace {

// Sample vectors drawn from fixed seeds feed every case, so the two sides of a comparison convert
// the same values. The formatting cases hand their vector and a small lambda to run(), which owns
// the output buffer and the timed loop; the parsing cases first turn the reals into text and time
// their own loops. One iteration is a whole pass over the 1024 samples, so the reported time is
// per pass and the items per second give the rate of single conversions.
constexpr std::size_t sample_count = 1024;

// The default-constructed distribution spans 0 to the largest int32, so no negative number, and
// hence no minus sign, is ever timed here.
std::vector<std::int32_t> integers()
{
    std::mt19937 random(1);
    std::uniform_int_distribution<std::int32_t> any;
    std::vector<std::int32_t> values(sample_count);
    for (auto& value : values) {
        value = any(random);
    }
    return values;
}

// With magnitudes up to 100000 and three decimals a text takes at most 11 characters
// ("-100000.000"), which fits the field width of 12 in the fixed cases.
std::vector<float> reals()
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> any(-100000.0F, 100000.0F);
    std::vector<float> values(sample_count);
    for (auto& value : values) {
        value = any(random);
    }
    return values;
}

// Runs one conversion over the sample values per iteration.
template <typename Value, typename Convert>
void run(benchmark::State& state, const std::vector<Value>& values, Convert convert)
{
    // Each conversion overwrites the same buffer. Its 128 characters are also the limit the
    // lambdas pass to std::to_chars and snprintf, so the two must change together.
    std::array<char, 128> buffer{};
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (Value value : values) {
            // Every lambda returns the end of the text it wrote; the snprintf ones get it by
            // adding the returned length to the buffer start.
            char* end = convert(value, buffer.data());
            benchmark::DoNotOptimize(end);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(values.size()));
}

void BM_int_num(benchmark::State& state)
{
    run(state, integers(), [](std::int32_t v, char* b) { return num_int_to_chars(v, b); });
}

void BM_int_to_chars(benchmark::State& state)
{
    run(state, integers(), [](std::int32_t v, char* b) { return std::to_chars(b, b + 128, v).ptr; });
}

void BM_int_snprintf(benchmark::State& state)
{
    run(state, integers(), [](std::int32_t v, char* b) { return b + std::snprintf(b, 128, "%d", v); });
}

void BM_hex_num(benchmark::State& state)
{
    run(state, integers(),
        [](std::int32_t v, char* b) { return num_uint_to_chars(static_cast<std::uint32_t>(v), b, 16); });
}

void BM_hex_snprintf(benchmark::State& state)
{
    // %X takes an unsigned argument, hence the cast.
    run(state, integers(),
        [](std::int32_t v, char* b) { return b + std::snprintf(b, 128, "%X", static_cast<unsigned>(v)); });
}

void BM_real_num(benchmark::State& state)
{
    run(state, reals(), [](float v, char* b) { return num_float_to_chars(v, b, 3); });
}

void BM_real_snprintf(benchmark::State& state)
{
    run(state, reals(), [](float v, char* b) { return b + std::snprintf(b, 128, "%.3f", static_cast<double>(v)); });
}

void BM_real_fixed_num(benchmark::State& state)
{
    run(state, reals(), [](float v, char* b) { return num_float_to_fixed_chars(v, b, 3, 12); });
}

void BM_real_fixed_snprintf(benchmark::State& state)
{
    // The width counts sign and point: -1234.5 becomes "-0001234.500", 12 characters.
    run(state, reals(), [](float v, char* b) { return b + std::snprintf(b, 128, "%012.3f", static_cast<double>(v)); });
}

void BM_real_compact_num(benchmark::State& state)
{
    run(state, reals(), [](float v, char* b) { return num_float_to_compact_chars(b, v); });
}

void BM_real_compact_snprintf(benchmark::State& state)
{
    // Seven significant digits, not decimals: 1234.5 gives "1234.5", without trailing zeros.
    run(state, reals(), [](float v, char* b) { return b + std::snprintf(b, 128, "%.7g", static_cast<double>(v)); });
}

std::vector<std::string> real_texts()
{
    std::vector<std::string> texts;
    std::array<char, 64> buffer{};
    for (float v : reals()) {
        // Builds the string from the range between the buffer start and the returned end, so no
        // terminator is needed.
        texts.emplace_back(buffer.data(), num_float_to_chars(v, buffer.data(), 3));
    }
    return texts;
}

void BM_parse_real_num(benchmark::State& state)
{
    const std::vector<std::string> texts = real_texts();
    // The descriptors are set up before the timed loop, so only parsing is measured. They are
    // given pointers into texts, which therefore has to stay unchanged while they are in use.
    std::vector<String_desc> descs(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        dsc_view_buf_n(&descs[i], texts[i].data(), texts[i].size());
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const String_desc& desc : descs) {
            std::size_t used = 0;
            benchmark::DoNotOptimize(num_parse_double(&desc, &used));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(texts.size()));
}

void BM_parse_real_strtod(benchmark::State& state)
{
    const std::vector<std::string> texts = real_texts();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            char* end = nullptr;
            // strtod takes no length and relies on the terminator c_str() supplies.
            benchmark::DoNotOptimize(std::strtod(text.c_str(), &end));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(texts.size()));
}

}  // namespace

BENCHMARK(BM_int_num);
BENCHMARK(BM_int_to_chars);
BENCHMARK(BM_int_snprintf);
BENCHMARK(BM_hex_num);
BENCHMARK(BM_hex_snprintf);
BENCHMARK(BM_real_num);
BENCHMARK(BM_real_snprintf);
BENCHMARK(BM_real_fixed_num);
BENCHMARK(BM_real_fixed_snprintf);
BENCHMARK(BM_real_compact_num);
BENCHMARK(BM_real_compact_snprintf);
BENCHMARK(BM_parse_real_num);
BENCHMARK(BM_parse_real_strtod);
