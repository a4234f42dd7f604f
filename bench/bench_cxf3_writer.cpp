// Writing a shared CxF3 document of 1,000 spot inks (each measured at eleven tints on the substrate
// and over black and compared with a reference in job mode: 33 objects an ink) into text, beside
// turning the same element tree, built beforehand, into text with the XML model alone: the difference
// is the writer's own cost (ids, number texts, colour differences, building the tree).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_memory.h"
#include "color/cxf/cxf3_writer.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/fao_format.h"

namespace {

constexpr std::int32_t ink_count = 1000;

Spectral_table reflectance(float depth)
{
    Spectral_table table;
    if (table.init(31, 400.0F, 10.0F, 1) == 1) {
        for (std::int32_t j = 0; j < 31; ++j) {
            const float middle = 1.0F - static_cast<float>((j - 15) * (j - 15)) / 225.0F;
            table.set_value(0, j, 0.9F - 0.8F * depth * middle);
        }
    }
    return table;
}

Cxf_job bench_job()
{
    Cxf_job job;
    for (std::int32_t i = 0; i < ink_count; ++i) {
        Cxf_spot_ink ink;
        String_desc name(dsc_type_w);
        fao_format_w(&name, u"Ink !UL", static_cast<std::uint32_t>(i));
        dsc_assign_w(&ink.name, &name);
        dsc_assign_w(&ink.document_name, &name);
        dsc_assign_cstr_w(&ink.illuminant, u"D50");
        dsc_assign_cstr_w(&ink.observer, u"2_Degree");
        dsc_assign_cstr_w(&ink.geometry, u"45.0/0.0");
        dsc_assign_cstr_w(&ink.measurement_date, u"2024-03-01T10:00:00Z");
        ink.tolerance = 2.0F;
        for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
            const float depth = static_cast<float>(j) / 10.0F;
            ink.set_on_substrate(j, true);
            ink.set_over_black(j, true);
            (void)ink.set_spectrum_substrate(j, reflectance(depth));
            (void)ink.set_spectrum_black(j, reflectance(0.9F + depth / 20.0F));
            ink.set_lab_substrate(j, 90.0F - 4.0F * static_cast<float>(j), 6.0F * static_cast<float>(j), -1.0F);
        }
        Cxf_spot_ink reference = ink;
        cxf_spot_ink_push_reference(ink, reference);
        cxf_job_append_ink(job.inks, ink);
    }
    return job;
}

const Cxf_job& shared_job()
{
    static const Cxf_job job = bench_job();
    return job;
}

// One shared document in job mode, as text declared UTF-8.
Cxf_write_request text_request(String_desc* text)
{
    Cxf_write_request request;
    request.shared = true;
    request.job_mode = true;
    request.out_text = text;
    request.utf8 = true;  // the declaration must name what the baseline's parse reads
    return request;
}

void BM_WriteSharedDocument(benchmark::State& state)
{
    const Cxf_job& job = shared_job();
    String_desc text(dsc_type_w);
    const Cxf_write_request request = text_request(&text);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (cxf_write(job, request) != 1) {
            state.SkipWithError("write failed");
            break;
        }
        benchmark::DoNotOptimize(text.pointer);
    }
}
BENCHMARK(BM_WriteSharedDocument)->Unit(benchmark::kMillisecond);

// Baseline: the same document's tree, built once, written as text by the XML model.
void BM_SaveBuiltTree(benchmark::State& state)
{
    const Cxf_job& job = shared_job();
    String_desc text(dsc_type_w);
    const Cxf_write_request request = text_request(&text);
    Xml_document tree;
    if (cxf_write(job, request) != 1 || tree.parse_text(&text, nullptr) != 1) {
        state.SkipWithError("no document to save");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        if (tree.root.to_text(&text, false, false) != 1) {
            state.SkipWithError("to_text failed");
            break;
        }
        benchmark::DoNotOptimize(text.pointer);
    }
}
BENCHMARK(BM_SaveBuiltTree)->Unit(benchmark::kMillisecond);

}  // namespace
