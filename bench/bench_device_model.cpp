// Single colours through the built-in device models: CMYK to RGB by the trilinear model (type 0) and
// by the measured-table model of the built-in content (type 5), RGB to CMYK by the integer table
// conversion; beside Little CMS converting the same colours between a CMYK press profile (Debian's
// ghostscript default CMYK profile) and sRGB, one call per colour on both sides, as colour values are
// converted one at a time.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/builtin_color_models.h"
#include "color/convdata/dat_record.h"
#include "color/convdata/device_model.h"

namespace {

constexpr const char* press_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr std::size_t colours = 4096;

// Percent Y, M, C, K (the colour values' order).
const std::vector<std::array<float, 4>>& cmyk_colours()
{
    static const std::vector<std::array<float, 4>> data = [] {
        std::mt19937 random(colours);
        std::uniform_real_distribution<float> percent(0.0F, 100.0F);
        std::vector<std::array<float, 4>> v(colours);
        for (auto& c : v) {
            c = {percent(random), percent(random), percent(random), percent(random)};
        }
        return v;
    }();
    return data;
}

const std::vector<std::array<std::uint16_t, 3>>& rgb_colours()
{
    static const std::vector<std::array<std::uint16_t, 3>> data = [] {
        std::mt19937 random(colours + 1);
        std::uniform_int_distribution<int> word(0, 65535);
        std::vector<std::array<std::uint16_t, 3>> v(colours);
        for (auto& c : v) {
            c = {static_cast<std::uint16_t>(word(random)), static_cast<std::uint16_t>(word(random)),
                 static_cast<std::uint16_t>(word(random))};
        }
        return v;
    }();
    return data;
}

// A trilinear model over plausible printed corners, with identity matrices and no curves.
bool load_trilinear(Device_model* model)
{
    Dat_record record;
    record.model_type = 0;
    // Corners CMY, CM, CY, C, MY, M, Y, paper (R, G, B 0..1).
    const std::array<float, 24> corners = {0.10F, 0.10F, 0.12F, 0.18F, 0.16F, 0.42F, 0.00F, 0.62F,
                                           0.30F, 0.00F, 0.68F, 0.94F, 0.90F, 0.12F, 0.10F, 0.92F,
                                           0.05F, 0.55F, 1.00F, 0.93F, 0.05F, 1.00F, 1.00F, 1.00F};
    std::copy(corners.begin(), corners.end(), record.rgb_colors.begin());
    record.xyz_to_rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    record.rgb_to_xyz = record.xyz_to_rgb;
    return model->load_record(record);
}

void run_model(benchmark::State& state, const Device_model& model)
{
    const auto& in = cmyk_colours();
    std::vector<std::array<float, 3>> out(colours);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < colours; ++i) {
            model.cmyk_to_rgb(in[i], out[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colours));
}

void BM_device_model_type0_cmyk_to_rgb(benchmark::State& state)
{
    Device_model model;
    if (!load_trilinear(&model)) {
        state.SkipWithError("the trilinear record does not load");
        return;
    }
    run_model(state, model);
}
BENCHMARK(BM_device_model_type0_cmyk_to_rgb);

void BM_device_model_type5_cmyk_to_rgb(benchmark::State& state)
{
    Device_model model;
    if (model.load_internal() != 1 || model.type() != 5) {
        state.SkipWithError("the built-in content is not a measured-table model");
        return;
    }
    run_model(state, model);
}
BENCHMARK(BM_device_model_type5_cmyk_to_rgb);

void BM_builtin_rgb_to_cmyk16(benchmark::State& state)
{
    const auto& in = rgb_colours();
    std::vector<std::array<std::uint16_t, 4>> out(colours);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < colours; ++i) {
            static_cast<void>(cc_builtin_rgb_to_cmyk16(in[i], out[i]));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colours));
}
BENCHMARK(BM_builtin_rgb_to_cmyk16);

// ---- Little CMS between the press profile and sRGB.

struct Profile_closer {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
struct Transform_closer {
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, Transform_closer>;

Transform press_transform(bool to_rgb, cmsUInt32Number in_format, cmsUInt32Number out_format)
{
    const std::unique_ptr<void, Profile_closer> srgb(cmsCreate_sRGBProfile());
    const std::unique_ptr<void, Profile_closer> press(cmsOpenProfileFromFile(press_profile, "r"));
    if (!srgb || !press) {
        return nullptr;
    }
    void* from = to_rgb ? press.get() : srgb.get();
    void* to = to_rgb ? srgb.get() : press.get();
    return Transform(cmsCreateTransform(from, in_format, to, out_format, INTENT_RELATIVE_COLORIMETRIC, 0));
}

void BM_little_cms_cmyk_to_srgb(benchmark::State& state)
{
    const Transform transform = press_transform(true, TYPE_CMYK_FLT, TYPE_RGB_FLT);
    if (!transform) {
        state.SkipWithError("no press profile (package libgs-common)");
        return;
    }
    // Little CMS reads float CMYK as percent, in the order C, M, Y, K.
    std::vector<std::array<float, 4>> in(colours);
    const auto& ymck = cmyk_colours();
    for (std::size_t i = 0; i < colours; ++i) {
        in[i] = {ymck[i][2], ymck[i][1], ymck[i][0], ymck[i][3]};
    }
    std::vector<std::array<float, 3>> out(colours);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < colours; ++i) {
            cmsDoTransform(transform.get(), in[i].data(), out[i].data(), 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colours));
}
BENCHMARK(BM_little_cms_cmyk_to_srgb);

void BM_little_cms_srgb_to_cmyk16(benchmark::State& state)
{
    const Transform transform = press_transform(false, TYPE_RGB_16, TYPE_CMYK_16);
    if (!transform) {
        state.SkipWithError("no press profile (package libgs-common)");
        return;
    }
    const auto& in = rgb_colours();
    std::vector<std::array<std::uint16_t, 4>> out(colours);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < colours; ++i) {
            cmsDoTransform(transform.get(), in[i].data(), out[i].data(), 1);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(colours));
}
BENCHMARK(BM_little_cms_srgb_to_cmyk16);

}  // namespace
