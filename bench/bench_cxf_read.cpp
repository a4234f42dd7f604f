// Reading CxF3 documents from disk through the reading driver against a bare Expat pass over the
// same files with handlers that only count: the difference is what the XML model, the dispatcher
// with its 169 registrations, the element handlers and the completion (one ink entry per object)
// cost. Beside them, many small documents read with a dispatcher built for each and with one kept
// in the caller's slot, which shows what the registrations cost a document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bench/bench_memory.h"
#include "bench/bench_xml_support.h"
#include "color/cxf/cxf_reading.h"
#include "rtl/system/xml/xml_dispatcher.h"

namespace {

// The generated document of that size as a file in the temporary folder, written once per run.
class Bench_file {
public:
    explicit Bench_file(std::int64_t objects)
        : path_(std::filesystem::temp_directory_path() /
                ("lumora_bench_cxf_" + std::to_string(objects) + "_" + std::to_string(::getpid()) + ".cxf"))
    {
        std::ofstream out(path_, std::ios::binary);
        const std::string xml = bench_xml::cxf3_document_of(static_cast<std::size_t>(objects));
        out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        size_ = static_cast<std::int64_t>(xml.size());
    }
    ~Bench_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    Bench_file(const Bench_file&) = delete;
    Bench_file& operator=(const Bench_file&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::int64_t size() const { return size_; }

private:
    std::filesystem::path path_;
    std::int64_t size_ = 0;
};

// Lower bound: the file read whole and passed to Expat with counting handlers, nothing built.
void expat_file_lower_bound(benchmark::State& state)
{
    const Bench_file file(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<char> bytes(static_cast<std::size_t>(file.size()));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bench_xml::Expat_counts counts;
        if (!bench_xml::expat_count(bytes.data(), bytes.size(), counts)) {
            state.SkipWithError("bare Expat pass failed");
        }
        benchmark::DoNotOptimize(counts.elements);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

// The same file through the file entry: loaded, parsed into the model, walked and completed.
void cxf_read_file(benchmark::State& state)
{
    const Bench_file file(state.range(0));
    const std::u16string wide(file.path().u16string());
    String_desc path(dsc_type_w);
    dsc_view_buf_w(&path, wide.data(), wide.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Cxf_document document;
        if (cxf_document_read_file(document, &path) != 1 || document.objects.count() != state.range(0)) {
            state.SkipWithError("reading failed");
        }
        benchmark::DoNotOptimize(document.ink_entries.size());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}

// Many small documents from memory: a dispatcher built and registered for each, or one kept.
constexpr int small_documents = 1000;

void small_documents_read(benchmark::State& state, bool keep_dispatcher)
{
    const std::string xml = bench_xml::cxf3_document_of(3);
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, xml.data(), xml.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::unique_ptr<Xml_dispatcher> slot;
        Cxf_read_options options;
        options.dispatcher_slot = keep_dispatcher ? &slot : nullptr;
        for (int i = 0; i < small_documents; ++i) {
            Cxf_document document;
            if (cxf_document_read_buffer(document, &bytes, options) != 1) {
                state.SkipWithError("reading failed");
            }
            benchmark::DoNotOptimize(document.objects.count());
        }
    }
    state.SetItemsProcessed(state.iterations() * small_documents);
}

void small_documents_fresh_dispatcher(benchmark::State& state)
{
    small_documents_read(state, false);
}

void small_documents_kept_dispatcher(benchmark::State& state)
{
    small_documents_read(state, true);
}

}  // namespace

BENCHMARK(expat_file_lower_bound)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(cxf_read_file)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(small_documents_fresh_dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(small_documents_kept_dispatcher)->Unit(benchmark::kMillisecond);
