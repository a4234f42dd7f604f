// CxF documents into spot-colour libraries. Live colours: the objects of a read document imported
// into a fresh library (each object's ink found by a linear search of the names, ignoring case),
// beside reading the same document alone, which is the baseline every import starts from. The build
// of a library from 20 single-ink CxF3 streams (read, entry import, ramps, ORDER from the colour
// names) beside reading the 20 streams alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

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
    for (auto _ : state) {
        Cxf_document document;
        if (cxf_document_read_buffer(document, &xml) != 1) {
            state.SkipWithError("reading failed");
        }
        benchmark::DoNotOptimize(document.objects.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void import_live_colors(benchmark::State& state)
{
    const String_desc xml = utf8_of(bench_xml::cxf3_document_of(static_cast<std::size_t>(state.range(0))));
    Cxf_document document;
    if (cxf_document_read_buffer(document, &xml) != 1) {
        state.SkipWithError("reading failed");
        return;
    }
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        static_cast<void>(library.ImportLiveColors(document, "bench"));
        benchmark::DoNotOptimize(library.spots.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
        Spectral_table spectrum;
        if (spectrum.init(31, 400.0F, 10.0F, 1) == 1) {
            for (std::int32_t j = 0; j < 31; ++j) {
                spectrum.set_value(0, j, 0.9F - 0.06F * static_cast<float>(slot) * static_cast<float>(j % 7) / 6.0F);
            }
        }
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
    for (auto _ : state) {
        CSpotcolorGradFileBase library;
        if (library.BuildFromCxf(&key, {}, s.buffers, s.colour_names) != 1 || library.spots.size() != stream_count) {
            state.SkipWithError("build failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * stream_count);
}

}  // namespace

BENCHMARK(read_only)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(import_live_colors)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_streams)->Unit(benchmark::kMillisecond);
BENCHMARK(build_from_streams)->Unit(benchmark::kMillisecond);
