// CxF documents into spot-colour libraries, at three sizes each so that the growth shows. Live
// colours: the objects of a read document imported into a fresh library (each object's ink found by
// its name ignoring case), beside reading the same document alone, which is the baseline every import
// starts from. Ink characterisations: a shared document of so many inks loaded into a fresh library
// (each ink found by the library's best-match lookup), beside reading the file alone. The build of a
// library from 20 single-ink CxF3 streams (read, entry import, ramps, ORDER from the colour names)
// beside reading the 20 streams alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_library_support.h"
#include "bench/bench_memory.h"
#include "bench/bench_xml_support.h"
#include "color/cxf/cxf3_writer.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_reading.h"
#include "color/cxf/cxf_spot_ink.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr std::int32_t stream_count = 20;

String_desc utf8_of(const std::string& text)
{
    String_desc view(dsc_type_n);
    dsc_view_buf_n(&view, text.data(), text.size());
    String_desc out(dsc_type_n);
    dsc_assign_n(&out, &view);
    return out;
}

void read_only(benchmark::State& state)
{
    const String_desc xml = utf8_of(bench_xml::cxf3_document_of(static_cast<std::size_t>(state.range(0))));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Cxf_document document;
        if (cxf_document_read_buffer(document, &xml) != 1) {
            state.SkipWithError("reading failed");
        }
        benchmark::DoNotOptimize(document.objects.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void import_live_colors(benchmark::State& state)
{
    const String_desc xml = utf8_of(bench_xml::cxf3_document_of(static_cast<std::size_t>(state.range(0))));
    Cxf_document document;
    if (cxf_document_read_buffer(document, &xml) != 1) {
        state.SkipWithError("reading failed");
        return;
    }
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        static_cast<void>(library.ImportLiveColors(document, "bench"));
        benchmark::DoNotOptimize(library.spots.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// A spectrum of 31 values from 400 nm by 10 nm, falling with the tint level of the slot.
Spectral_table slot_spectrum(std::int32_t slot)
{
    Spectral_table spectrum;
    if (spectrum.init(31, 400.0F, 10.0F, 1) == 1) {
        for (std::int32_t j = 0; j < 31; ++j) {
            spectrum.set_value(0, j, 0.9F - 0.06F * static_cast<float>(slot) * static_cast<float>(j % 7) / 6.0F);
        }
    }
    return spectrum;
}

// A shared document of `count` inks of book names, each measured at its solid on the substrate,
// written once per process per count.
const String_desc& inks_file(std::int64_t count)
{
    return bench_library::file_once(count, [count] {
        Cxf_job job;
        constexpr std::int32_t solid = cxf_slot_count - 1;
        const Spectral_table spectrum = slot_spectrum(solid);
        // The list sized once: appended one by one, its records would be moved again and again.
        job.inks.set_size(static_cast<std::int32_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            Cxf_spot_ink ink;
            const std::u16string name = text_test::widen("PANTONE " + std::to_string(1000 + i) + " C");
            dsc_assign_buf_w(name.data(), name.size(), &ink.name);
            dsc_assign_w(&ink.document_name, &ink.name);
            dsc_assign_cstr_w(&ink.illuminant, u"D50");
            dsc_assign_cstr_w(&ink.observer, u"2_Degree");
            ink.set_on_substrate(solid, true);
            static_cast<void>(ink.set_spectrum_substrate(solid, spectrum));
            cxf_job_set_ink(job.inks, static_cast<std::int32_t>(i), ink);
        }
        String_desc path =
            bench_library::wide_path(bench_library::scratch_file("inks_" + std::to_string(count) + ".cxf"));
        if (cxf_write_job(job, &path, true) != 1) {
            std::abort();
        }
        return path;
    });
}

void read_inks_file(benchmark::State& state)
{
    const String_desc& path = inks_file(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Cxf_document document;
        if (cxf_document_read_file(document, &path) != 1) {
            state.SkipWithError("reading failed");
        }
        benchmark::DoNotOptimize(document.ink_entries.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void load_inks_file(benchmark::State& state)
{
    const String_desc& path = inks_file(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (!library.LoadCxfFile(&path, false) || library.spots.size() != state.range(0)) {
            state.SkipWithError("load failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// A spot ink measured at every slot on the substrate and at paper and solid over black, its
// reflectance falling with the tint, written as a CxF3 document of its own.
String_desc ink_stream(std::int32_t index)
{
    Cxf_spot_ink ink;
    const std::u16string name = u"Ink " + std::u16string(1, static_cast<char16_t>(u'A' + index));
    dsc_assign_buf_w(name.data(), name.size(), &ink.name);
    dsc_assign_w(&ink.document_name, &ink.name);
    dsc_assign_cstr_w(&ink.illuminant, u"D50");
    dsc_assign_cstr_w(&ink.observer, u"2_Degree");
    for (std::int32_t slot = 0; slot < cxf_slot_count; ++slot) {
        const Spectral_table spectrum = slot_spectrum(slot);
        ink.set_on_substrate(slot, true);
        static_cast<void>(ink.set_spectrum_substrate(slot, spectrum));
        if (slot == 0 || slot == cxf_slot_count - 1) {
            ink.set_over_black(slot, true);
            static_cast<void>(ink.set_spectrum_black(slot, spectrum));
        }
    }
    String_desc utf8(dsc_type_n);
    static_cast<void>(cxf_write_spot_ink_utf8(ink, &utf8, true));
    return utf8;
}

struct Streams {
    std::vector<String_desc> buffers;
    std::vector<String_desc> colour_names;
    Streams()
    {
        for (const char* process : {"Cyan", "Magenta", "Yellow", "Black"}) {
            colour_names.push_back(utf8_of(process));
        }
        for (std::int32_t i = 0; i < stream_count; ++i) {
            buffers.push_back(ink_stream(i));
            colour_names.push_back(utf8_of("Ink " + std::string(1, static_cast<char>('A' + i))));
        }
    }
};

const Streams& streams()
{
    static const Streams shared;
    return shared;
}

void read_streams(benchmark::State& state)
{
    const Streams& s = streams();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (const String_desc& buffer : s.buffers) {
            Cxf_document document;
            if (cxf_document_read_buffer(document, &buffer) != 1) {
                state.SkipWithError("reading failed");
            }
            benchmark::DoNotOptimize(document.ink_entries.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * stream_count);
}

void build_from_streams(benchmark::State& state)
{
    const Streams& s = streams();
    String_desc key(dsc_type_w);
    dsc_assign_cstr_w(&key, u"bench");
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (library.BuildFromCxf(&key, {}, s.buffers, s.colour_names) != 1 || library.spots.size() != stream_count) {
            state.SkipWithError("build failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * stream_count);
}

}  // namespace

namespace {

// Objects or inks of a document: N, 4N and 16N.
void document_sizes(benchmark::internal::Benchmark* bench)
{
    bench->Arg(2'500)->Arg(10'000)->Arg(40'000);
}

}  // namespace

BENCHMARK(read_only)->Apply(document_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(import_live_colors)->Apply(document_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(read_inks_file)->Apply(document_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(load_inks_file)->Apply(document_sizes)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(read_streams)->Unit(benchmark::kMillisecond);
BENCHMARK(build_from_streams)->Unit(benchmark::kMillisecond);
