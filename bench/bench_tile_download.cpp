// A high-resolution tile's whole path as a reviewer zooming in pays it, from the server's answer to
// the document's stream: lumora-host showing a tiled proof at zoom 2.5, whose plug-in fetches one
// tile of N MiB from 127.0.0.1 (the Internet services take the answer, the worker reads it into the
// tile's buffer and checks it, the viewer makes an image of it and writes it into the page), less the
// same session without the draw, beside plain libcurl fetching the same answer into a file on a memory
// file system (bare_fetch), the floor any download of it stands on.
//
//   BM_tile_into_document/N  per iteration, as fresh processes in turn: the session without the draw,
//        the draw session whose server answers 404 for every tile (it draws and fetches, and places
//        nothing), the session that draws the tile, and bare_fetch. The time is the tile's own
//        processor time (the draw session's less the drawless one's); the counters give the medians of
//        that (tile_cpu_ms), of bare_fetch's (fetch_cpu_ms) and their ratio (cpu_ratio); the largest
//        resident size of the session without the draw (drawless_MB) and how far the draw session's
//        went above it, in MiB (extra_MB) and in tiles (extra_tiles); and the largest resident size of
//        the session whose tiles are all missing (missing_MB), which holds what any fetch costs
//        (libcurl and the TLS library mapped and set up, the tile worker's thread) and no tile, and how
//        far the draw session's went above that (over_missing_MB, over_missing_tiles): the tile's own
//        storage. Before the timed runs, one draw session saves the proof, and the benchmark stops
//        unless the saved page holds the tile's bytes whole.
//   BM_plain_fetch/N  bare_fetch alone, its processor time: the baseline's growth with the size.
//
// Both sessions wait the same 3 s for the tile (the viewer's loop sleeps while it waits). With
// LUMORA_BENCH_HOST set to another build's lumora-host (its plug-in beside it), the sessions are that
// build's, for a figure before and after a change, and wait 10 s. With LUMORA_BENCH_KEEP set, the temporary folder
// with the proofs, the scripts and the settings is kept (and named on standard error), for running
// the same sessions under a profiler while the program's server lives.
#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_host_session.h"
#include "bench/bench_process.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/http_test_server.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t mebibyte = 1024 * 1024;

// The server answers "/<bytes>/t_t_<column>_<row>.jpg", a tile's address under the proof's tile
// location, with a whole JPEG header padded to that many bytes, for the first tile asked for after
// it was armed (the draw asks for the largest visible share first), and 404 for the others; and
// "/<bytes>/plain" always with the tile.
struct Tile_server {
    std::atomic<bool> armed{false};
    lumora_test::Http_test_server server{[this](const lumora_test::Http_request& request) {
        lumora_test::Http_reply reply;
        const std::size_t slash = request.target.find('/', 1);
        const bool plain = request.target.ends_with("/plain");
        if (slash == std::string::npos || (!plain && !armed.exchange(false))) {
            reply.status = 404;
            reply.reason = "Not Found";
            return reply;
        }
        const auto head = proof_fixture::jpeg_head(1024, 1024);
        reply.body.assign(head.begin(), head.end());
        reply.body.resize(std::stoull(request.target.substr(1, slash - 1)), '\0');
        return reply;
    }};
};

// The lumora-host whose sessions are timed.
const char* host_program()
{
    const char* other = std::getenv("LUMORA_BENCH_HOST");
    return other != nullptr && *other != '\0' ? other : LUMORA_HOST_PATH;
}

// How long both sessions wait for the tile: a 64 MiB tile arrives in well under a second; another
// build's may take seconds.
int wait_ms()
{
    return std::getenv("LUMORA_BENCH_HOST") != nullptr ? 10000 : 3000;
}

Tile_server& tile_server()
{
    static Tile_server server;
    return server;
}

struct Setup {
    Host_session_folder host;
    fs::path display;
    std::map<std::int64_t, fs::path> proofs;  // by tile size in bytes
};

void write_text(const fs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string session_script(const fs::path& proof, bool draw, const std::string& save = {})
{
    std::string script = "open \"" + proof.string() + "\"\nzoom 2.5\n";
    if (draw) script += "draw\n";
    script += "pump " + std::to_string(wait_ms()) + "\n";
    if (!save.empty()) script += "save \"" + save + "\"\n";
    return script + "quit\n";
}

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        bench_host_session_setup(made.host, "lumora_bench_tile");
        if (made.host.problem.empty()) {
            made.display = made.host.folder / "display.icc";
            const proof_fixture::Bytes profile = proof_fixture::display_profile();
            write_text(made.display, std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
        }
        return made;
    }();
    return s;
}

// The tiled proof whose tiles are `bytes` long, made once; its draw is checked once: the saved page
// must hold an image of exactly the tile's bytes.
const fs::path& tiled_proof(Setup& s, std::int64_t bytes)
{
    if (auto found = s.proofs.find(bytes); found != s.proofs.end()) return found->second;
    const fs::path path = s.host.folder / ("proof_" + std::to_string(bytes) + ".pdf");
    proof_fixture::Proof proof = proof_fixture::standard_proof(proof_fixture::cmyk_profile(9));
    // Tiles of 1024 pixels at 300 dpi on a proof of 144 dpi: zoom 2.5 shows four cells.
    proof_fixture::set_entry(&proof, "Vrk_Lumora_ResolutionDpi", "144");
    proof_fixture::set_entry(&proof, "Vrk_Lumora_TileLocationURL",
                             tile_server().server.url("/" + std::to_string(bytes) + "/t"));
    proof_fixture::write_proof(proof, path.string());

    const fs::path script = s.host.folder / "check.txt";
    const fs::path saved = s.host.folder / "checked.pdf";
    write_text(script, session_script(path, true, saved.string()));
    tile_server().armed = true;
    bench_run_checked({host_program(), "--display-profile", s.display.string(), "run", script.string()});
    QPDF pdf;
    pdf.processFile(saved.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle xobjects = pages.at(0).getObjectHandle().getKey("/Resources").getKey("/XObject");
    bool placed = false;
    for (const std::string& key : xobjects.isDictionary() ? xobjects.getKeys() : std::set<std::string>{}) {
        QPDFObjectHandle image = xobjects.getKey(key);
        placed = placed || (key.starts_with("/LumoraTile") && image.isStream() &&
                            image.getRawStreamData()->getSize() == static_cast<std::size_t>(bytes));
    }
    if (!placed) {
        std::fprintf(stderr, "bench_tile_download: the tile of %lld bytes did not reach the document\n",
                     static_cast<long long>(bytes));
        std::exit(1);
    }
    fs::remove(saved);
    return s.proofs[bytes] = path;
}

// The tile sizes in MiB, each run in a few iterations of fresh processes.
void tile_sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

// bare_fetch of the tile of that many bytes.
std::vector<std::string> plain_fetch(std::int64_t bytes)
{
    return {LUMORA_BARE_FETCH_PATH, tile_server().server.url("/" + std::to_string(bytes) + "/plain")};
}

void BM_tile_into_document(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.host.problem.empty()) {
        state.SkipWithError(s.host.problem.c_str());
        return;
    }
    bench_keep_plugin_pass(s.host, host_program());
    const std::int64_t bytes = state.range(0) * mebibyte;
    const fs::path& proof = tiled_proof(s, bytes);
    const fs::path draw = s.host.folder / ("draw_" + std::to_string(bytes) + ".txt");
    const fs::path drawless = s.host.folder / ("drawless_" + std::to_string(bytes) + ".txt");
    write_text(draw, session_script(proof, true));
    write_text(drawless, session_script(proof, false));
    const auto session = [&](const fs::path& script) {
        return std::vector<std::string>{host_program(), "--display-profile", s.display.string(), "run",
                                        script.string()};
    };
    const std::vector<std::string> fetch = plain_fetch(bytes);
    std::vector<double> tile_cpu;
    std::vector<double> fetch_cpu;
    long drawless_kb = 0;
    long extra_kb = 0;
    long missing_kb = 0;
    long over_missing_kb = 0;
    for (auto _ : state) {
        const Child_run without = bench_run_checked(session(drawless));
        tile_server().armed = false;  // every tile missing
        const Child_run missing = bench_run_checked(session(draw));
        tile_server().armed = true;
        const Child_run with = bench_run_checked(session(draw));
        const Child_run plain = bench_run_checked(fetch);
        tile_cpu.push_back(with.cpu_seconds - without.cpu_seconds);
        fetch_cpu.push_back(plain.cpu_seconds);
        drawless_kb = std::max(drawless_kb, without.peak_kb);
        extra_kb = std::max(extra_kb, with.peak_kb - without.peak_kb);
        missing_kb = std::max(missing_kb, missing.peak_kb);
        over_missing_kb = std::max(over_missing_kb, with.peak_kb - missing.peak_kb);
        state.SetIterationTime(std::max(tile_cpu.back(), 0.0));
    }
    const double tile = bench_median(tile_cpu);
    const double plain = bench_median(fetch_cpu);
    state.counters["tile_cpu_ms"] = tile * 1e3;
    state.counters["fetch_cpu_ms"] = plain * 1e3;
    state.counters["cpu_ratio"] = plain > 0.0 ? tile / plain : 0.0;
    state.counters["drawless_MB"] = static_cast<double>(drawless_kb) / 1024.0;
    state.counters["extra_MB"] = static_cast<double>(extra_kb) / 1024.0;
    state.counters["extra_tiles"] = static_cast<double>(extra_kb) * 1024.0 / static_cast<double>(bytes);
    state.counters["missing_MB"] = static_cast<double>(missing_kb) / 1024.0;
    state.counters["over_missing_MB"] = static_cast<double>(over_missing_kb) / 1024.0;
    state.counters["over_missing_tiles"] = static_cast<double>(over_missing_kb) * 1024.0 / static_cast<double>(bytes);
}
BENCHMARK(BM_tile_into_document)->Apply(tile_sizes);

void BM_plain_fetch(benchmark::State& state)
{
    const std::vector<std::string> fetch = plain_fetch(state.range(0) * mebibyte);
    for (auto _ : state) state.SetIterationTime(bench_run_checked(fetch).cpu_seconds);
}
BENCHMARK(BM_plain_fetch)->Apply(tile_sizes);

}  // namespace
