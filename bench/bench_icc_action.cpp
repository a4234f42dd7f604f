// The conversion context's ICC actions on a buffer of pixels (Debian's ghostscript RGB and CMYK
// profiles), beside Little CMS converting the same buffer in one cmsDoTransform call with the very
// transform the action holds:
//   - the action driven pixel by pixel (one virtual call and one back-end call per pixel);
//   - the action's row entry (one back-end call per row);
//   - cmsDoTransform on the whole buffer.
// And the context's cached ICC action asked for again and again with one intent, and with requests
// alternating between two intents (as pages whose objects carry different intents ask).
// Argument 0 is the buffer length in pixels.
#include <benchmark/benchmark.h>

#include "bench/bench_memory.h"
#include "win/types.h"  // before Little CMS, whose TRUE and FALSE macros would shadow the stand-ins'

#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "color/context/cc_context.h"
#include "color/context/icc_pixel_action.h"
#include "color/icc/cmm_dispatch.h"
#include "color/icc/lcms_backend_internal.h"
#include "color/icc/transform_handle.h"

namespace {

const char* const rgb_profile_path = "/usr/share/color/icc/ghostscript/default_rgb.icc";
const char* const cmyk_profile_path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::vector<std::uint8_t> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Profiles {
    std::vector<std::uint8_t> rgb_bytes = read_file(rgb_profile_path);
    std::vector<std::uint8_t> cmyk_bytes = read_file(cmyk_profile_path);
    Profile_ref rgb;
    Profile_ref cmyk;

    Profiles()
    {
        static_cast<void>(cmm_select(cmm_module_lcms));
        if (!rgb_bytes.empty() && !cmyk_bytes.empty()) {
            rgb.set_block(Profile_block::from_memory(rgb_bytes, nullptr));
            cmyk.set_block(Profile_block::from_memory(cmyk_bytes, nullptr));
        }
    }
    bool usable() const { return !rgb_bytes.empty() && !cmyk_bytes.empty(); }
};

const Profiles& profiles()
{
    static const Profiles shared;
    return shared;
}

template <class T>
std::vector<T> random_row(std::int64_t pixels, std::size_t channels)
{
    std::vector<T> samples(static_cast<std::size_t>(pixels) * channels);
    std::uint32_t seed = 7;
    for (T& v : samples) {
        seed = seed * 1103515245U + 12345U;
        v = static_cast<T>(seed >> 9);
    }
    return samples;
}

cmsHTRANSFORM lcms_of(const Icc_pixel_action_base& action)
{
    return static_cast<const Lcms_transform*>(action.transform()->cmm_transform)->transform;
}

enum class Drive { pixels, row, little_cms };

// RGB to CMYK through a new action of the sample type's width.
template <class T>
void run_action(benchmark::State& state, Drive drive)
{
    if (!profiles().usable()) {
        state.SkipWithError("Debian's ghostscript profiles (libgs-common) are missing");
        return;
    }
    Cc_context context;
    const std::uint32_t options = cc_option_new | (sizeof(T) == 2 ? cc_option_16bit : 0U);
    std::unique_ptr<Pixel_action> action(
        context.icc_action(cc_source_rgb, cc_model_cmyk, 1, &profiles().rgb, &profiles().cmyk, 0, options));
    const auto* icc = dynamic_cast<const Icc_pixel_action_base*>(action.get());
    if (icc == nullptr || icc->transform() == nullptr) {
        state.SkipWithError("no transform");
        return;
    }
    const std::vector<T> in = random_row<T>(state.range(0), 3);
    std::vector<T> out(static_cast<std::size_t>(state.range(0)) * 4);
    const auto count = static_cast<std::int32_t>(state.range(0));
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        switch (drive) {
        case Drive::pixels:
            for (std::size_t p = 0; p < static_cast<std::size_t>(count); ++p) {
                if constexpr (sizeof(T) == 2) {
                    action->convert16(&in[3 * p], &out[4 * p]);
                } else {
                    action->convert8(&in[3 * p], &out[4 * p]);
                }
            }
            break;
        case Drive::row:
            if constexpr (sizeof(T) == 2) {
                action->convert_row16(in.data(), 3, out.data(), 4, count);
            } else {
                action->convert_row8(in.data(), 3, out.data(), 4, count);
            }
            break;
        case Drive::little_cms:
            cmsDoTransform(lcms_of(*icc), in.data(), out.data(), static_cast<cmsUInt32Number>(count));
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_icc_action8_pixel_calls(benchmark::State& state)
{
    run_action<std::uint8_t>(state, Drive::pixels);
}
void BM_icc_action8_row(benchmark::State& state)
{
    run_action<std::uint8_t>(state, Drive::row);
}
void BM_lcms8_whole_buffer(benchmark::State& state)
{
    run_action<std::uint8_t>(state, Drive::little_cms);
}
void BM_icc_action16_pixel_calls(benchmark::State& state)
{
    run_action<std::uint16_t>(state, Drive::pixels);
}
void BM_icc_action16_row(benchmark::State& state)
{
    run_action<std::uint16_t>(state, Drive::row);
}
void BM_lcms16_whole_buffer(benchmark::State& state)
{
    run_action<std::uint16_t>(state, Drive::little_cms);
}

// The cached action asked for with the intents given in turn (one call per iteration).
void run_requests(benchmark::State& state, std::int32_t first_intent, std::int32_t second_intent)
{
    if (!profiles().usable()) {
        state.SkipWithError("Debian's ghostscript profiles (libgs-common) are missing");
        return;
    }
    Cc_context context;
    const std::int32_t intents[2] = {first_intent, second_intent};
    std::size_t turn = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        Pixel_action* action =
            context.icc_action(cc_source_rgb, cc_model_cmyk, 1, &profiles().rgb, &profiles().cmyk, intents[turn], 0);
        turn ^= 1U;
        benchmark::DoNotOptimize(action);
    }
}

void BM_context_icc_action_same_intent(benchmark::State& state)
{
    run_requests(state, 0, 0);
}
void BM_context_icc_action_alternating_intents(benchmark::State& state)
{
    run_requests(state, 0, 1);
}

}  // namespace

BENCHMARK(BM_icc_action8_pixel_calls)->Arg(64)->Arg(4096);
BENCHMARK(BM_icc_action8_row)->Arg(64)->Arg(4096);
BENCHMARK(BM_lcms8_whole_buffer)->Arg(64)->Arg(4096);
BENCHMARK(BM_icc_action16_pixel_calls)->Arg(64)->Arg(4096);
BENCHMARK(BM_icc_action16_row)->Arg(64)->Arg(4096);
BENCHMARK(BM_lcms16_whole_buffer)->Arg(64)->Arg(4096);
BENCHMARK(BM_context_icc_action_same_intent);
BENCHMARK(BM_context_icc_action_alternating_intents);
