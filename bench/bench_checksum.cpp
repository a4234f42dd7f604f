// Adler-32 over buffers of the sizes the proof checksum and the file checksum see: a few metadata
// values, an embedded output-intent profile, a large file. Baselines: zlib's adler32 (when the build
// found zlib) and the checksum by its definition, reducing after every byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_memory.h"
#include "rtl/text/checksum.h"

#ifdef LUMORA_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

std::vector<std::uint8_t> sample(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

void set_bytes(benchmark::State& state, std::size_t size)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_util_adler32(benchmark::State& state)
{
    const auto bytes = sample(static_cast<std::size_t>(state.range(0)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(util_adler32_checksum(util_adler32_start, bytes.data(), bytes.size()));
    }
    set_bytes(state, bytes.size());
}

void BM_adler32_by_definition(benchmark::State& state)
{
    const auto bytes = sample(static_cast<std::size_t>(state.range(0)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::uint32_t s1 = 1;
        std::uint32_t s2 = 0;
        for (const std::uint8_t b : bytes) {
            s1 = (s1 + b) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        benchmark::DoNotOptimize((s2 << 16) | s1);
    }
    set_bytes(state, bytes.size());
}

#ifdef LUMORA_HAVE_ZLIB
void BM_zlib_adler32(benchmark::State& state)
{
    const auto bytes = sample(static_cast<std::size_t>(state.range(0)));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(adler32(1L, bytes.data(), static_cast<uInt>(bytes.size())));
    }
    set_bytes(state, bytes.size());
}
BENCHMARK(BM_zlib_adler32)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif

BENCHMARK(BM_util_adler32)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_adler32_by_definition)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
