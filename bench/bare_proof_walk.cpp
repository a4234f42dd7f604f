// The proof check's measuring work written as a plain Little CMS program, the baseline that
// bench_proof_check runs beside the whole `lumora-host status`:
//
//   bare_proof_walk PRINT.icc MONITOR.icc GRID
//
// Opens both profile files, makes the three transforms the gamut match makes (print profile to Lab,
// Lab to monitor, monitor to Lab; 16-bit samples, the absolute intent, the library's Lab profile),
// walks GRID points per device channel of the print profile, first channel fastest, and prints
// "gamut P dE D" (P the truncated percentage, D the largest difference with two decimals), the two
// values the status report shows. Exit 1 when a profile or a transform cannot be had.
//
// The library's simplex interpolation is registered with Little CMS first, as the library's back end
// does, so that both sides interpolate alike and agree to the last bit. Nothing else of the library
// is linked: the program links Little CMS and that one routine.
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// The two things taken from the library, declared here rather than through its headers, which bring
// the platform layer's types along: the interpolation plug-in (color/icc/lcms_backend_internal.h)
// and the Lab profile its back end converts through (color/icc/lcms_backend.h).
extern cmsPluginInterpolation icc_interp_plugin;
std::span<const std::uint8_t> lcms_lab_profile_image() noexcept;

namespace {

std::uint32_t format_of(cmsHPROFILE profile)
{
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const int channels = cmsChannelsOf(space);
    return static_cast<std::uint32_t>(COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(channels) | BYTES_SH(2));
}

void lab16_to_lab(const std::array<std::uint16_t, 3>& in, std::array<float, 3>& out)
{
    out[0] = static_cast<float>(in[0]) / 655.35F;
    out[1] = static_cast<float>(in[1]) / 257.0F - 128.0F;
    out[2] = static_cast<float>(in[2]) / 257.0F - 128.0F;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_proof_walk PRINT.icc MONITOR.icc GRID\n");
        return 2;
    }
    const int g = std::atoi(argv[3]);
    if (g < 2 || g > 255) {
        return 2;
    }
    cmsPlugin(&icc_interp_plugin);
    cmsHPROFILE print = cmsOpenProfileFromFile(argv[1], "r");
    cmsHPROFILE monitor = cmsOpenProfileFromFile(argv[2], "r");
    const std::span<const std::uint8_t> image = lcms_lab_profile_image();
    cmsHPROFILE lab = cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size()));
    if (print == nullptr || monitor == nullptr || lab == nullptr) {
        return 1;
    }
    const std::uint32_t lab_format = TYPE_Lab_16;
    const std::uint32_t print_format = format_of(print);
    const std::uint32_t monitor_format = format_of(monitor);
    const cmsUInt32Number intent = INTENT_ABSOLUTE_COLORIMETRIC;
    cmsHTRANSFORM to_lab = cmsCreateTransform(print, print_format, lab, lab_format, intent, cmsFLAGS_NOCACHE);
    cmsHTRANSFORM from_lab = cmsCreateTransform(lab, lab_format, monitor, monitor_format, intent, cmsFLAGS_NOCACHE);
    cmsHTRANSFORM back = cmsCreateTransform(monitor, monitor_format, lab, lab_format, intent, cmsFLAGS_NOCACHE);
    if (to_lab == nullptr || from_lab == nullptr || back == nullptr) {
        return 1;
    }
    const auto n = static_cast<std::size_t>(T_CHANNELS(print_format));

    std::array<int, 17> counters{};
    std::array<std::uint16_t, 16> device{};
    std::array<std::uint16_t, 16> monitor_values{};
    std::array<std::uint16_t, 3> lab1{};
    std::array<std::uint16_t, 3> lab2{};
    const float step = 65535.0F / static_cast<float>(g - 1);
    std::uint32_t count = 0;
    std::uint32_t points = 0;
    float largest_squared = 0.0F;
    while (counters[n] == 0) {
        ++points;
        cmsDoTransform(to_lab, device.data(), lab1.data(), 1);
        cmsDoTransform(from_lab, lab1.data(), monitor_values.data(), 1);
        cmsDoTransform(back, monitor_values.data(), lab2.data(), 1);
        std::array<float, 3> a{};
        std::array<float, 3> b{};
        lab16_to_lab(lab1, a);
        lab16_to_lab(lab2, b);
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
    const double ratio = static_cast<double>(count) / static_cast<double>(points);
    std::printf("gamut %d dE %.2f\n", static_cast<int>(static_cast<float>(ratio * 100.0)),
                static_cast<double>(std::sqrt(largest_squared)));
    cmsDeleteTransform(to_lab);
    cmsDeleteTransform(from_lab);
    cmsDeleteTransform(back);
    cmsCloseProfile(lab);
    cmsCloseProfile(monitor);
    cmsCloseProfile(print);
    return 0;
}
