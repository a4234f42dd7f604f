// Screen previews of printed CMYK: a 4096 x 4096 CMYK8 image to RGB8 through Cmyk_to_rgb_cc with the
// preview table of the built-in device model, beside the same model evaluated per pixel
// (Device_model::cmyk_to_rgb) and a Little CMS transform from a CMYK press profile (Debian's
// ghostscript default CMYK profile) to sRGB, 8 bits both sides; and the n-colorant preview of one
// pixel for 5 to 8 colorants.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/convdata/default_conversions.h"
#include "color/convdata/ncolor_preview.h"
#include "color/convdata/preview_table.h"
#include "color/pipeline/device_actions.h"
#include "color/values/static_colors.h"

namespace {

// Compares the cost of turning ink values into RGB by different routes. Three benchmarks read one
// shared CMYK buffer and write packed RGB into an output vector of their own, so their pixel rates
// can be compared directly; a fourth evaluates small batches of random n-colorant pixels. Each
// does its set-up first, leaves with an error if a table, profile or transform cannot be had, and
// only then creates the page fault counter and enters the timed loop.
constexpr const char* press_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr std::size_t side = 4096;
constexpr std::size_t pixels = side * side;

// C, M, Y, K bytes, pixel after pixel.
const std::vector<std::uint8_t>& cmyk_image()
{
    // Built on the first call and shared by later ones. Callers fetch it before their timed loop,
    // so filling these 64 MiB is never measured.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> v(4 * pixels);
        std::mt19937 random(4096);
        std::uniform_int_distribution<int> byte(0, 255);
        // Smooth gradients with a little noise, as photographs are rather than white noise.
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                std::uint8_t* p = &v[4 * (y * side + x)];
                // Side 4096 shifted by 4 spans exactly 0 to 255. The XOR touches only the two
                // lowest bits, so noise cannot leave the byte: x = 100 gives 6, and noise 3 turns
                // it into 5.
                p[0] = static_cast<std::uint8_t>((x >> 4) ^ (byte(random) & 3));
                p[1] = static_cast<std::uint8_t>(y >> 4);
                p[2] = static_cast<std::uint8_t>((x + y) >> 5);
                // The largest product, 4095 * 4095, shifts down to 255, so black rises from 0
                // along the top and left edges to full in the far corner.
                p[3] = static_cast<std::uint8_t>(((x * y) >> 16) & 0xFF);
            }
        }
        return v;
    }();
    return image;
}

void finish(benchmark::State& state)
{
    // Counts pixels, not bytes or images, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_preview_table_cmyk8_to_rgb8(benchmark::State& state)
{
    std::unique_ptr<Preview_table> table;
    if (preview_table_build(cc_default_preview_model(), &table, nullptr, false) != 1) {
        state.SkipWithError("no preview table");
        return;
    }
    Cmyk_to_rgb_cc action;
    // The action gets a bare pointer while `table` keeps ownership; declared earlier, the table is
    // destroyed after the action.
    action.set_converter(table.get());
    const auto& in = cmyk_image();
    std::vector<std::uint8_t> out(3 * pixels);
    // Created once `out` has been zero-filled, so the first touch of its pages comes before the
    // counter.
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            action.convert8(&in[4 * i], &out[3 * i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    finish(state);
}
BENCHMARK(BM_preview_table_cmyk8_to_rgb8)->Unit(benchmark::kMillisecond);

void BM_device_model_cmyk8_to_rgb8(benchmark::State& state)
{
    const Device_model& model = cc_default_preview_model();
    const auto& in = cmyk_image();
    std::vector<std::uint8_t> out(3 * pixels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = &in[4 * i];
            // The model takes percentages in the order Y, M, C, K, so bytes 2 and 0 swap places;
            // byte 51 becomes 20 and 255 becomes 100.
            const std::array<float, 4> ymck{p[2] / 2.55F, p[1] / 2.55F, p[0] / 2.55F, p[3] / 2.55F};
            std::array<float, 3> rgb{};
            model.cmyk_to_rgb(ymck, rgb);
            for (std::size_t c = 0; c < 3; ++c) {
                // Adding a half before truncation rounds to nearest: 127.6 becomes 128. This
                // relies on channels from 0 to below 255.5.
                out[3 * i + c] = static_cast<std::uint8_t>(rgb[c] + 0.5F);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    finish(state);
}
BENCHMARK(BM_device_model_cmyk8_to_rgb8)->Unit(benchmark::kMillisecond);

// Little CMS handles are plain void pointers, hence the custom deleters; unique_ptr skips them for
// null, so a failed open closes nothing.
struct Profile_closer {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
struct Transform_closer {
    void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};

void BM_little_cms_cmyk8_to_srgb8(benchmark::State& state)
{
    const std::unique_ptr<void, Profile_closer> srgb(cmsCreate_sRGBProfile());
    const std::unique_ptr<void, Profile_closer> press(cmsOpenProfileFromFile(press_profile, "r"));
    if (!srgb || !press) {
        state.SkipWithError("no press profile (libgs-common)");
        return;
    }
    const std::unique_ptr<void, Transform_closer> transform(
        cmsCreateTransform(press.get(), TYPE_CMYK_8, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform) {
        state.SkipWithError("no transform");
        return;
    }
    const auto& in = cmyk_image();
    std::vector<std::uint8_t> out(3 * pixels);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        // The size is in pixels, not bytes; one call converts the whole image.
        cmsDoTransform(transform.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
        benchmark::DoNotOptimize(out.data());
    }
    finish(state);
}
BENCHMARK(BM_little_cms_cmyk8_to_srgb8)->Unit(benchmark::kMillisecond);

// One pixel of n colorants: the process inks, then Orange, Green, Violet and a spot as needed.
void BM_ncolor_preview_evaluate(benchmark::State& state)
{
    static_cast<void>(cc_default_preview_model());
    const auto n = static_cast<std::size_t>(state.range(0));
    const Cval_static_colors& s = cval_static_colors();
    const std::array<const Color_value*, 7> inks{&s.cyan,   &s.magenta, &s.yellow, &s.black,
                                                 &s.orange, &s.green,   &s.violet};
    Colorant_list list;
    for (std::size_t i = 0; i < n; ++i) {
        // With n = 8 the seven listed inks run out and index 7 becomes "Spot 7"; smaller n never
        // gets here.
        if (i < inks.size()) {
            static_cast<void>(list.add(inks[i]));
        } else {
            Color_value spot;
            cval_set_named_cmyk(&spot, "Spot " + std::to_string(i), 100.0F, Cval_four{10, 80, 20, 0});
            static_cast<void>(list.add(&spot));
        }
    }
    Ncolor_preview preview;
    if (preview.build(list) != 1) {
        state.SkipWithError("no n-colorant table");
        return;
    }
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> values(n * 1024);
    for (auto& v : values) {
        v = static_cast<std::uint8_t>(byte(random));
    }
    // Summing the results keeps the evaluations from being optimised away; unsigned overflow
    // merely wraps.
    std::uint32_t sum = 0;
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        for (std::size_t p = 0; p < 1024; ++p) {
            sum += preview.evaluate(std::span<const std::uint8_t>(&values[p * n], n));
        }
    }
    benchmark::DoNotOptimize(sum);
    // One iteration covers 1024 pixels, so the printed time is per batch and the rate per pixel.
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_ncolor_preview_evaluate)->DenseRange(5, 8);

}  // namespace
