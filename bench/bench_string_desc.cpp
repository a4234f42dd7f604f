// String descriptors against std::string doing the same work: appending pieces one at a time,
// concatenating two texts into a third, and assigning one text to another. Every descriptor result
// is built in a fresh buffer of exactly the new length, so appending costs a copy of the whole text
// each time where std::string grows geometrically; the numbers show what that costs.
#include "rtl/text/string_desc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_memory.h"

namespace {

const std::string piece = "0123456789abcdef";
const std::u16string wide_piece = u"0123456789abcdef";
const std::string left_text(64, 'L');
const std::string right_text(64, 'R');

// Both twins append a view of a 16-unit piece; the baseline appends the same piece to a string.
template <typename Unit>
void desc_append(benchmark::State& state, const std::basic_string<Unit>* piece_text, std::uint8_t type,
                 String_desc* (*view_cstr)(String_desc*, const Unit*), int (*append)(String_desc*, const String_desc*))
{
    const auto pieces = state.range(0);
    String_desc view(type);
    view_cstr(&view, piece_text->c_str());
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        String_desc text(type);
        for (std::int64_t i = 0; i < pieces; ++i) {
            append(&text, &view);
        }
        benchmark::DoNotOptimize(text.pointer);
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}

template <typename Unit>
void string_append(benchmark::State& state, const std::basic_string<Unit>* piece_text)
{
    const auto pieces = state.range(0);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        std::basic_string<Unit> text;
        for (std::int64_t i = 0; i < pieces; ++i) {
            text += *piece_text;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}

void desc_concat(benchmark::State& state)
{
    String_desc left;
    String_desc right;
    dsc_view_cstr_n(&left, left_text.c_str());
    dsc_view_cstr_n(&right, right_text.c_str());
    String_desc target;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        dsc_concat_n(&target, &left, &right);
        benchmark::DoNotOptimize(target.pointer);
    }
}

void string_concat(benchmark::State& state)
{
    std::string target;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        target = left_text + right_text;
        benchmark::DoNotOptimize(target.data());
    }
}

// Assigning alternately from two owned texts, so every assignment copies.
void desc_assign(benchmark::State& state)
{
    String_desc sources[2];
    dsc_assign_cstr_n(&sources[0], left_text.c_str());
    dsc_assign_cstr_n(&sources[1], right_text.c_str());
    String_desc target;
    std::size_t i = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        dsc_assign_n(&target, &sources[i++ & 1]);
        benchmark::DoNotOptimize(target.pointer);
    }
}

void string_assign(benchmark::State& state)
{
    const std::string sources[2] = {left_text, right_text};
    std::string target;
    std::size_t i = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        target = sources[i++ & 1];
        benchmark::DoNotOptimize(target.data());
    }
}

// A view of the target's own text is recognised and costs no copy.
void desc_assign_own_view(benchmark::State& state)
{
    String_desc target;
    dsc_assign_cstr_n(&target, left_text.c_str());
    String_desc view;
    dsc_view_buf_n(&view, target.text_n(), dsc_length_n(&target));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        dsc_assign_n(&target, &view);
        benchmark::DoNotOptimize(target.pointer);
    }
}

}  // namespace

BENCHMARK_CAPTURE(desc_append, narrow, &piece, dsc_type_n, &dsc_view_cstr_n, &dsc_append_n)->Arg(16)->Arg(256);
BENCHMARK_CAPTURE(string_append, narrow, &piece)->Arg(16)->Arg(256);
BENCHMARK_CAPTURE(desc_append, wide, &wide_piece, dsc_type_w, &dsc_view_cstr_w, &dsc_append_w)->Arg(16)->Arg(256);
BENCHMARK_CAPTURE(string_append, wide, &wide_piece)->Arg(16)->Arg(256);
BENCHMARK(desc_concat);
BENCHMARK(string_concat);
BENCHMARK(desc_assign);
BENCHMARK(string_assign);
BENCHMARK(desc_assign_own_view);
