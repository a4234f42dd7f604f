// Parsing a large generated document into the XML model against a bare Expat pass over the same
// bytes with handlers that do nothing but count: the difference is what building the tree costs
// (decoding names, attributes and texts to 16-bit descriptors, allocating elements). Writing the
// tree back is measured beside it.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <string>

#include "bench/bench_memory.h"
#include "bench/bench_xml_support.h"
#include "rtl/system/xml/xml_element.h"

namespace {

// A measurement-like document: `patches` patch elements with attributes, a spectrum of 36 numbers
// and a few short fields, indented as the writer indents.
std::string generated_document(std::int64_t patches)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Chart Name=\"bench\" Version=\"1.0\">\r\n";
    for (std::int64_t i = 0; i < patches; ++i) {
        const std::string id = std::to_string(i);
        xml += "\t<Patch Id=\"" + id + "\" Name=\"P" + id + "\" Row=\"" + std::to_string(i / 24) + "\">\r\n";
        xml += "\t\t<Spectrum First=\"380\" Step=\"10\">";
        for (int s = 0; s < 36; ++s) {
            xml += std::to_string(0.01 * static_cast<double>((i + s) % 100)).substr(0, 4) + " ";
        }
        xml += "</Spectrum>\r\n\t\t<Lab>52.5 -3.25 17.75</Lab>\r\n\t\t<Comment>caf\xC3\xA9 &amp; more</Comment>\r\n";
        xml += "\t</Patch>\r\n";
    }
    xml += "</Chart>\r\n";
    return xml;
}

void expat_only_lower_bound(benchmark::State& state)
{
    const std::string xml = generated_document(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        bench_xml::Expat_counts counts;
        if (!bench_xml::expat_count(xml.data(), xml.size(), counts)) {
            state.SkipWithError("bare Expat pass failed");
        }
        benchmark::DoNotOptimize(counts.elements);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void model_parse(benchmark::State& state)
{
    const std::string xml = generated_document(state.range(0));
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, xml.data(), xml.size());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Xml_document doc;
        if (doc.parse_utf8(&bytes, nullptr) != 1) {
            state.SkipWithError("model parse failed");
        }
        benchmark::DoNotOptimize(doc.element_count);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void model_write(benchmark::State& state)
{
    const std::string xml = generated_document(state.range(0));
    String_desc bytes(dsc_type_n);
    dsc_view_buf_n(&bytes, xml.data(), xml.size());
    Xml_document doc;
    if (doc.parse_utf8(&bytes, nullptr) != 1) {
        state.SkipWithError("model parse failed");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        String_desc text(dsc_type_w);
        if (doc.root.to_text(&text, false, false) != 1) {
            state.SkipWithError("write failed");
        }
        benchmark::DoNotOptimize(text.pointer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

}  // namespace

// 200 patches is a small chart (about 60 KB); 20000 a large measurement file (about 6 MB).
BENCHMARK(expat_only_lower_bound)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(model_parse)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(model_write)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);
