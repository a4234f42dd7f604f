// The proof evaluation's measuring work: the signature's checksums over the information values and
// the print profile, and the gamut walk with its three transforms, against a plain Little CMS
// program that makes the same three transforms and walks the same grid.
//
// Profiles: the print profile is a real CMYK printer profile when the system has one
// (/usr/share/color/icc/ghostscript/default_cmyk.icc), else the fixture builder's CMYK printer with 17
// grid points; the display is sRGB (/usr/share/color/icc/colord/sRGB.icc, else Little CMS's own).
//
//   BM_walk_*   the grid walk alone, transforms made once outside the timing;
//   BM_total_*  the whole measurement per iteration: checksums, profiles opened, three transforms
//               made, the walk, everything released.
//
// Before timing, both sides walk once and must agree exactly on the gamut ratio and the largest
// difference (the plain side runs after the library has registered its interpolation with Little
// CMS, so both interpolate alike); a disagreement ends the program. The counters report the grid,
// the points walked, the gamut match and the largest difference.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "color/icc/cmm_dispatch.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/lcms_backend_internal.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "plugin/proof_gamut.h"
#include "plugin/proof_values.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/wide_path.h"

// After the library's headers: Little CMS defines TRUE and FALSE as macros.
#include <lcms2.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : Bytes();
}

struct Inputs {
    Bytes print;
    Bytes display;
    std::string display_path;
    std::vector<std::string> values;  // the nine checksummed values
};

const Inputs& inputs()
{
    static const Inputs made = [] {
        Inputs in;
        in.print = read_file("/usr/share/color/icc/ghostscript/default_cmyk.icc");
        if (in.print.empty()) {
            in.print = proof_fixture::cmyk_profile(17);
        }
        in.display_path = "/usr/share/color/icc/colord/sRGB.icc";
        in.display = read_file(in.display_path.c_str());
        if (in.display.empty()) {
            in.display = proof_fixture::display_profile();
            in.display_path = "/tmp/lumora_bench_display_" + std::to_string(::getpid()) + ".icc";
            std::ofstream(in.display_path, std::ios::binary)
                .write(reinterpret_cast<const char*>(in.display.data()),
                       static_cast<std::streamsize>(in.display.size()));
        }
        in.values = {"brochure.pdf", "Spring brochure",    "Layout 7", "A. Designer",           "D:20260301120000",
                     "Printer.icc",  "brochure_hires.pdf", "Printer",  "\\\\server\\hot\\print"};
        return in;
    }();
    return made;
}

struct Result {
    double ratio = 0.0;
    float largest = 0.0F;
    int grid = 0;
    std::uint32_t points = 0;
};

// ---- Ours.

String_desc display_name()
{
    String_desc name(dsc_type_w);
    const std::string& path = inputs().display_path;
    const std::u16string wide = text_test::wide_path(path);
    dsc_assign_buf_w(wide.data(), wide.size(), &name);
    return name;
}

std::uint32_t our_checksums()
{
    Proof_checksums sums;
    for (const std::string& value : inputs().values) {
        String_desc units(dsc_type_w);
        proof_decode_text_string(value, &units);
        proof_add_text16(&sums, &units);
        proof_add_text8(&sums, value);
    }
    proof_add_profile(&sums, inputs().print);
    return sums.text16 ^ sums.text8 ^ sums.profile;
}

Result our_measurement()
{
    Result result;
    const String_desc monitor = display_name();
    if (!cond_ok(proof_match_profiles(inputs().print, &monitor, &result.ratio, proof_match_bound, &result.grid,
                                      proof_match_intent, &result.largest))) {
        std::fprintf(stderr, "bench_proof_eval: the library could not measure the profiles\n");
        std::exit(1);
    }
    return result;
}

struct Our_transforms {
    H_icc_s* to_lab = nullptr;
    H_icc_s* from_lab = nullptr;
    H_icc_s* back = nullptr;
    int grid = 0;
    int channels = 0;
    ~Our_transforms()
    {
        icc_release_transform(to_lab);
        icc_release_transform(from_lab);
        icc_release_transform(back);
    }
};

// ---- Plain Little CMS.

struct Lcms_profile {
    cmsHPROFILE handle;
    explicit Lcms_profile(const Bytes& bytes)
        : handle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~Lcms_profile() { cmsCloseProfile(handle); }
};

struct Lcms_transforms {
    cmsHTRANSFORM to_lab = nullptr;
    cmsHTRANSFORM from_lab = nullptr;
    cmsHTRANSFORM back = nullptr;
    int channels = 0;
    int monitor_channels = 0;
    ~Lcms_transforms()
    {
        for (cmsHTRANSFORM t : {to_lab, from_lab, back}) {
            if (t != nullptr) {
                cmsDeleteTransform(t);
            }
        }
    }
};

// The same chains as the library's back end: the built-in Lab profile on the Lab side, 16-bit
// samples, the absolute intent, no transform cache.
void make_lcms(const Lcms_profile& print, const Lcms_profile& monitor, Lcms_transforms* out)
{
    const std::span<const std::uint8_t> image = lcms_lab_profile_image();
    cmsHPROFILE lab = cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size()));
    const auto print_space = static_cast<std::uint32_t>(cmsGetColorSpace(print.handle));
    const auto monitor_space = static_cast<std::uint32_t>(cmsGetColorSpace(monitor.handle));
    const std::uint32_t lab_format = lcms_pixel_format(cmm_space_lab, true, false);
    const std::uint32_t print_format = lcms_pixel_format(print_space, true, false);
    const std::uint32_t monitor_format = lcms_pixel_format(monitor_space, true, false);
    const cmsUInt32Number intent = INTENT_ABSOLUTE_COLORIMETRIC;
    out->to_lab = cmsCreateTransform(print.handle, print_format, lab, lab_format, intent, cmsFLAGS_NOCACHE);
    out->from_lab = cmsCreateTransform(lab, lab_format, monitor.handle, monitor_format, intent, cmsFLAGS_NOCACHE);
    out->back = cmsCreateTransform(monitor.handle, monitor_format, lab, lab_format, intent, cmsFLAGS_NOCACHE);
    out->channels = static_cast<int>(T_CHANNELS(print_format));
    out->monitor_channels = static_cast<int>(T_CHANNELS(monitor_format));
    cmsCloseProfile(lab);
    if (out->to_lab == nullptr || out->from_lab == nullptr || out->back == nullptr) {
        std::fprintf(stderr, "bench_proof_eval: Little CMS could not make the transforms\n");
        std::exit(1);
    }
}

// The walk as a plain program writes it: an odometer over g^n points, first channel fastest.
Result lcms_walk(const Lcms_transforms& t, int g)
{
    std::array<int, 17> counters{};
    std::array<std::uint16_t, 16> device{};
    std::array<std::uint16_t, 16> monitor{};
    std::array<std::uint16_t, 3> lab1{};
    std::array<std::uint16_t, 3> lab2{};
    const float step = 65535.0F / static_cast<float>(g - 1);
    std::uint32_t count = 0;
    std::uint32_t points = 0;
    float largest_squared = 0.0F;
    while (counters[static_cast<std::size_t>(t.channels)] == 0) {
        ++points;
        cmsDoTransform(t.to_lab, device.data(), lab1.data(), 1);
        cmsDoTransform(t.from_lab, lab1.data(), monitor.data(), 1);
        cmsDoTransform(t.back, monitor.data(), lab2.data(), 1);
        std::array<float, 3> a{};
        std::array<float, 3> b{};
        icc_lab16_to_lab(lab1, a);
        icc_lab16_to_lab(lab2, b);
        const float dl = a[0] - b[0];
        const float da = a[1] - b[1];
        const float db = a[2] - b[2];
        const float squared = dl * dl + da * da + db * db;
        count += squared < 1.0F ? 1U : 0U;
        largest_squared = std::max(largest_squared, squared);
        for (std::size_t k = 0; k < counters.size(); ++k) {
            const bool carry = ++counters[k] >= g;
            if (carry) {
                counters[k] = 0;
            }
            if (k < device.size()) {
                device[k] = static_cast<std::uint16_t>(std::min(static_cast<float>(counters[k]) * step, 65535.0F));
            }
            if (!carry) {
                break;
            }
        }
    }
    return Result{static_cast<double>(count) / points, std::sqrt(largest_squared), g, points};
}

std::uint32_t lcms_checksums()
{
    uLong text16 = adler32(0, nullptr, 0);
    uLong text8 = text16;
    for (const std::string& value : inputs().values) {
        std::string pairs;
        for (char c : value) {
            pairs.push_back(c);  // the values are ASCII: each unit is the byte and a zero
            pairs.push_back('\0');
        }
        text16 = adler32(text16, reinterpret_cast<const Bytef*>(pairs.data()), static_cast<uInt>(pairs.size()));
        text8 = adler32(text8, reinterpret_cast<const Bytef*>(value.data()), static_cast<uInt>(value.size()));
    }
    const uLong profile =
        adler32(adler32(0, nullptr, 0), inputs().print.data(), static_cast<uInt>(inputs().print.size()));
    return static_cast<std::uint32_t>(text16 ^ text8 ^ profile);
}

Result lcms_measurement(int grid)
{
    const Lcms_profile print(inputs().print);
    const Bytes display = read_file(inputs().display_path.c_str());  // as the library opens it by name
    const Lcms_profile monitor(display);
    Lcms_transforms t;
    make_lcms(print, monitor, &t);
    return lcms_walk(t, grid);
}

// Both sides measure once and must agree; the grid the library chose is the plain side's grid too.
const Result& agreed()
{
    static const Result result = [] {
        const Result ours = our_measurement();
        const Result plain = lcms_measurement(ours.grid);
        if (ours.ratio != plain.ratio || ours.largest != plain.largest || our_checksums() != lcms_checksums()) {
            std::fprintf(stderr, "bench_proof_eval: the two sides disagree: ratio %.9f / %.9f, largest %.6f / %.6f\n",
                         ours.ratio, plain.ratio, static_cast<double>(ours.largest),
                         static_cast<double>(plain.largest));
            std::exit(1);
        }
        Result shown = ours;
        shown.points = plain.points;
        return shown;
    }();
    return result;
}

void report(benchmark::State& state)
{
    const Result& r = agreed();
    state.counters["grid"] = r.grid;
    state.counters["points"] = r.points;
    state.counters["gamut_pct"] = std::trunc(r.ratio * 100.0);
    state.counters["largest_dE"] = static_cast<double>(r.largest);
}

void BM_walk_library(benchmark::State& state)
{
    const Result& r = agreed();
    Profile_ref print;
    print.set_block(Profile_block::from_memory(inputs().print, nullptr));
    Profile_ref monitor;
    monitor.set_block(Profile_block::from_memory(inputs().display, nullptr));
    Our_transforms t;
    t.to_lab = icc_get_transform(&print, nullptr, 3, nullptr, 3, 1, 2, nullptr, nullptr);
    t.from_lab = icc_get_transform(nullptr, &monitor, 3, nullptr, 3, 1, 2, nullptr, nullptr);
    t.back = icc_get_transform(&monitor, nullptr, 3, nullptr, 3, 1, 2, nullptr, nullptr);
    const int channels = print.block()->channel_count();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        double ratio = 0.0;
        float largest = 0.0F;
        benchmark::DoNotOptimize(proof_gamut_match_ratio(t.to_lab, t.from_lab, t.back, proof_match_bound, r.grid,
                                                         channels, &ratio, &largest));
        benchmark::DoNotOptimize(ratio);
        benchmark::DoNotOptimize(largest);
    }
    report(state);
}
BENCHMARK(BM_walk_library)->Unit(benchmark::kMillisecond);

void BM_walk_lcms(benchmark::State& state)
{
    const Result& r = agreed();
    const Lcms_profile print(inputs().print);
    const Lcms_profile monitor(inputs().display);
    Lcms_transforms t;
    make_lcms(print, monitor, &t);
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lcms_walk(t, r.grid));
    }
    report(state);
}
BENCHMARK(BM_walk_lcms)->Unit(benchmark::kMillisecond);

void BM_total_library(benchmark::State& state)
{
    agreed();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(our_checksums());
        benchmark::DoNotOptimize(our_measurement());
    }
    report(state);
}
BENCHMARK(BM_total_library)->Unit(benchmark::kMillisecond);

void BM_total_lcms(benchmark::State& state)
{
    const Result& r = agreed();
    const bench_memory::Page_fault_counter faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lcms_checksums());
        benchmark::DoNotOptimize(lcms_measurement(r.grid));
    }
    report(state);
}
BENCHMARK(BM_total_lcms)->Unit(benchmark::kMillisecond);

}  // namespace
