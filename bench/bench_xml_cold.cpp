// Parsing a CxF-like document into the XML model from a cold start, against bare Expat: each parse
// runs in a fresh process, so neither side finds a heap that an earlier iteration warmed up.
//
//   BM_xml_cold/MB   a generated document of MB megabytes; each iteration starts this program twice
//                    as a child (the model, bare Expat, in alternating order), which reads the file
//                    and times the parse alone. The reported time is the model's; the counters give
//                    both throughputs in MB/s, their ratio (model / Expat) and the page faults per
//                    megabyte of input that each parse took.
//
// Bare Expat runs with handlers that only count, as in bench_xml_parse: the difference is what
// building the tree costs. The tree is not freed inside the timing (the process ends).
//
// Run as a child: bench_xml_cold --child model|expat FILE prints "SECONDS FAULTS USER SYSTEM" (the
// wall time, page faults and processor times of the parse).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_process.h"
#include "bench/bench_xml_support.h"
#include "rtl/system/xml/xml_element.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        bytes.resize(static_cast<std::size_t>(fs::file_size(path)));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return bytes;
}

struct Usage {
    long faults = 0;
    double user = 0.0;
    double system = 0.0;
};

Usage usage_now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return {usage.ru_minflt + usage.ru_majflt, seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// One timed parse in this (fresh) process.
int child(const char* kind, const char* path)
{
    const std::string xml = read_all(path);
    if (xml.empty()) {
        return 1;
    }
    // The model takes its input as a descriptor, which for more than 65535 bytes owns a copy: made
    // before the timing, as a caller reading a file makes it while reading.
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, xml.data(), xml.size());
    bool ok = false;
    const Usage before = usage_now();
    const auto start = std::chrono::steady_clock::now();
    if (std::strcmp(kind, "model") == 0) {
        // Left to the process's end: the timing is the building of the tree.
        auto* doc = new Xml_document;
        ok = doc->parse_utf8(&bytes, nullptr) == 1;
    } else {
        bench_xml::Expat_counts counts;
        ok = bench_xml::expat_count(xml.data(), xml.size(), counts);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = usage_now();
    std::printf("%.9f %ld %.3f %.3f\n", seconds, after.faults - before.faults, after.user - before.user,
                after.system - before.system);
    std::fflush(stdout);
    // Leave at once: the model's tree is not taken apart, as a process that is done would not.
    _exit(ok ? 0 : 1);
}

std::string self_path;

// The documents, written once per size into a temporary folder removed at exit.
struct Documents {
    fs::path folder;
    std::map<std::int64_t, fs::path> files;
    ~Documents()
    {
        std::error_code ignored;
        if (!folder.empty()) {
            fs::remove_all(folder, ignored);
        }
    }
    const fs::path& file(std::int64_t megabytes)
    {
        if (folder.empty()) {
            char name[] = "/tmp/lumora_bench_xml_XXXXXX";
            folder = mkdtemp(name) != nullptr ? fs::path(name) : fs::temp_directory_path();
        }
        auto found = files.find(megabytes);
        if (found == files.end()) {
            const fs::path path = folder / ("cxf_" + std::to_string(megabytes) + "MB.xml");
            const std::string xml = bench_xml::cxf3_document_sized(static_cast<std::size_t>(megabytes) << 20);
            std::ofstream(path, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
            found = files.emplace(megabytes, path).first;
        }
        return found->second;
    }
};

Documents& documents()
{
    static Documents made;
    return made;
}

struct Parse_run {
    double seconds = 0.0;
    double faults = 0.0;
};

Parse_run run_parse(const char* kind, const fs::path& file)
{
    const Child_run run = bench_run_child({self_path, "--child", kind, file.string()});
    Parse_run parsed;
    if (run.exit_code != 0 || std::sscanf(run.output.c_str(), "%lf %lf", &parsed.seconds, &parsed.faults) != 2) {
        std::fprintf(stderr, "bench_xml_cold: the %s parse of %s failed\n", kind, file.c_str());
        std::exit(1);
    }
    return parsed;
}

void BM_xml_cold(benchmark::State& state)
{
    const std::int64_t megabytes = state.range(0);
    const fs::path& file = documents().file(megabytes);
    const double mb = static_cast<double>(fs::file_size(file)) / 1048576.0;
    std::vector<double> model_seconds;
    std::vector<double> expat_seconds;
    double model_faults = 0.0;
    double expat_faults = 0.0;
    bool expat_first = false;
    for (auto _ : state) {
        Parse_run model;
        Parse_run expat;
        if (expat_first) {
            expat = run_parse("expat", file);
            model = run_parse("model", file);
        } else {
            model = run_parse("model", file);
            expat = run_parse("expat", file);
        }
        expat_first = !expat_first;
        state.SetIterationTime(model.seconds);
        model_seconds.push_back(model.seconds);
        expat_seconds.push_back(expat.seconds);
        model_faults = model.faults;
        expat_faults = expat.faults;
    }
    const double model_median = bench_median(model_seconds);
    const double expat_median = bench_median(expat_seconds);
    state.counters["model_MBps"] = mb / model_median;
    state.counters["expat_MBps"] = mb / expat_median;
    state.counters["ratio"] = expat_median / model_median;
    state.counters["model_faults_per_MB"] = model_faults / mb;
    state.counters["expat_faults_per_MB"] = expat_faults / mb;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_xml_cold)->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return child(argv[2], argv[3]);
    }
    self_path = fs::read_symlink("/proc/self/exe").string();
    // The children parse as a fresh process would, with the allocator's own settings; the parent,
    // which only times them, holds its memory as every benchmark program does.
    return bench_memory::run_benchmarks(argc, argv);
}
