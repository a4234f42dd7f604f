// A tile's download as the tile worker makes it (tile_download: the Internet services over libcurl,
// then the tile's own buffer), at 8, 16, 32 and 64 MiB served from 127.0.0.1, beside a plain libcurl
// transfer of the same answer into a string, the floor any download stands on. Both are timed from
// the request to the last byte held, the server's sending included, so their growth with the size
// can be read side by side (scripts/bench_growth.sh).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_memory.h"
#include "plugin/tile_worker.h"
#include "rtl/text/string_desc.h"
#include "tests/support/http_test_server.h"

namespace {

constexpr std::int64_t mebibyte = 1024 * 1024;

// One server for the program's run, answering "/tile/<bytes>" with a body of that many bytes.
lumora_test::Http_test_server& tile_server()
{
    // The server's thread makes each body afresh. In an arena of its own, glibc maps a block past the
    // arena's 64 MiB on its own whatever the program's settings (bench_memory.h) and unmaps it when
    // freed, so the 64 MiB body would cost its page faults anew each time, in both benchmarks alike;
    // with one arena for all threads it comes from the heap the program holds.
    (void)mallopt(M_ARENA_MAX, 1);
    static lumora_test::Http_test_server server([](const lumora_test::Http_request& request) {
        lumora_test::Http_reply reply;
        reply.body.assign(std::stoull(request.target.substr(request.target.rfind('/') + 1)), '\x5A');
        return reply;
    });
    return server;
}

void BM_tile_download(benchmark::State& state)
{
    const std::int64_t bytes = state.range(0) * mebibyte;
    const std::u16string address = tile_server().url16("/tile/" + std::to_string(bytes));
    String_desc url(dsc_type_w);
    dsc_view_buf_w(&url, address.data(), address.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        auto request = std::make_unique<Tile_request>();
        if (!tile_download(&url, request.get()) || request->size != static_cast<std::uint64_t>(bytes)) {
            state.SkipWithError("the tile did not arrive whole");
            break;
        }
        benchmark::DoNotOptimize(request->data.get());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_tile_download)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t keep_in_string(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void BM_plain_curl_download(benchmark::State& state)
{
    const std::int64_t bytes = state.range(0) * mebibyte;
    const std::string url = tile_server().url("/tile/" + std::to_string(bytes));
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("no libcurl handle");
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::string body;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_in_string);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl.get()) != CURLE_OK || body.size() != static_cast<std::uint64_t>(bytes)) {
            state.SkipWithError("the answer did not arrive whole");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_plain_curl_download)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
