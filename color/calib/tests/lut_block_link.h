// Shared by the interpolation tests and benchmark: blocks of n⁴ nodes built from a function, and a
// Little CMS device link sampled from the same nodes, so both engines interpolate one grid.
#ifndef LUMORA_COLOR_CALIB_TESTS_LUT_BLOCK_LINK_H
#define LUMORA_COLOR_CALIB_TESTS_LUT_BLOCK_LINK_H

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "color/calib/cmyk_lut_block.h"

namespace lut_test {

// Node (a, b, c, d) of a block gets fn's four bytes for the positions (a, b, c, d)/(n - 1); the
// curves are the identity.
inline bool fill_block(Cmyk_lut_block& block, std::int32_t n,
                       const std::function<void(const double* x, std::uint8_t* node)>& fn)
{
    if (!block.set_points(n)) {
        return false;
    }
    for (std::int32_t k = 0; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            block.input_curve(k)[v] = static_cast<std::uint8_t>(v);
            block.output_curve(k)[v] = static_cast<std::uint8_t>(v);
        }
    }
    const double last = n - 1;
    for (std::int32_t a = 0; a < n; ++a) {
        for (std::int32_t b = 0; b < n; ++b) {
            for (std::int32_t c = 0; c < n; ++c) {
                for (std::int32_t d = 0; d < n; ++d) {
                    const double x[4] = {a / last, b / last, c / last, d / last};
                    fn(x, block.node(a, b, c, d));
                }
            }
        }
    }
    return true;
}

// A smooth, non-linear CMYK correction in record order (Y, M, C, K), as calibrations look.
inline void smooth_correction(const double* x, std::uint8_t* node)
{
    const double y = std::pow(x[0], 1.3) * (1.0 - 0.1 * x[3]);
    const double m = 0.9 * x[1] + 0.1 * x[1] * x[2];
    const double c = std::sqrt(x[2]) * 0.8 + 0.2 * x[2] * x[0];
    const double k = 0.85 * x[3] + 0.15 * x[3] * x[3];
    const double v[4] = {y, m, c, k};
    for (int i = 0; i < 4; ++i) {
        node[i] = static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v[i], 0.0), 1.0) * 255.0));
    }
}

struct Profile_closer {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
struct Transform_closer {
    void operator()(void* p) const noexcept { cmsDeleteTransform(p); }
};
using Profile_owner = std::unique_ptr<void, Profile_closer>;
using Transform_owner = std::unique_ptr<void, Transform_closer>;

struct Sample_context {
    const Cmyk_lut_block* block;
    std::int32_t n;
};

// The Little CMS grid takes C, M, Y, K in pixel order with the first input slowest; the block's node
// for it is (Y, M, C, K) and its bytes are in record order.
inline int sample_block(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto& context = *static_cast<const Sample_context*>(cargo);
    auto index = [&](cmsUInt16Number v) {
        return static_cast<std::int32_t>(std::lround(v * (context.n - 1) / 65535.0));
    };
    auto* block = const_cast<Cmyk_lut_block*>(context.block);
    const std::uint8_t* node = block->node(index(in[2]), index(in[1]), index(in[0]), index(in[3]));
    out[0] = static_cast<cmsUInt16Number>(node[2] * 257);
    out[1] = static_cast<cmsUInt16Number>(node[1] * 257);
    out[2] = static_cast<cmsUInt16Number>(node[0] * 257);
    out[3] = static_cast<cmsUInt16Number>(node[3] * 257);
    return 1;
}

// A CMYK-to-CMYK device link holding only the block's grid (identity curves), and a 16-bit transform
// through it without optimisation; null when Little CMS refuses.
inline Transform_owner device_link_transform(const Cmyk_lut_block& block, cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE)
{
    const std::int32_t n = block.points();
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 4);
    if (pipeline == nullptr) {
        return nullptr;
    }
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(n), 4, 4, nullptr);
    Sample_context context{&block, n};
    if (clut == nullptr || !cmsStageSampleCLut16bit(clut, sample_block, &context, 0) ||
        !cmsPipelineInsertStage(pipeline, cmsAT_END, clut)) {
        if (clut != nullptr) {
            cmsStageFree(clut);
        }
        cmsPipelineFree(pipeline);
        return nullptr;
    }
    Profile_owner link(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(link.get(), 4.3);
    cmsSetDeviceClass(link.get(), cmsSigLinkClass);
    cmsSetColorSpace(link.get(), cmsSigCmykData);
    cmsSetPCS(link.get(), cmsSigCmykData);
    const bool written = cmsWriteTag(link.get(), cmsSigAToB0Tag, pipeline) != 0;
    cmsPipelineFree(pipeline);
    if (!written) {
        return nullptr;
    }
    return Transform_owner(
        cmsCreateTransform(link.get(), TYPE_CMYK_16, nullptr, TYPE_CMYK_16, INTENT_PERCEPTUAL, flags));
}

}  // namespace lut_test

#endif  // LUMORA_COLOR_CALIB_TESTS_LUT_BLOCK_LINK_H
