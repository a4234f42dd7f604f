// Printer profiles made with Little CMS for the tests that turn device values into Lab: a printer whose
// Lab is linear in every ink, and a device-to-Lab transform handle over such a profile.
#ifndef LUMORA_COLOR_SPOTLIB_TESTS_DEVICE_PROFILE_SUPPORT_H
#define LUMORA_COLOR_SPOTLIB_TESTS_DEVICE_PROFILE_SUPPORT_H

#include <array>
#include <cstdint>
#include <vector>

#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "win/types.h"

// Little CMS defines TRUE and FALSE as macros: its header comes after those that declare them.
#include <lcms2.h>

namespace device_profile_test {

// The printer the profiles describe: Lab linear in every ink (fractions 0..1), so the profile's grid
// reproduces it exactly between its nodes. Inks: C, M, Y, K, then orange and green.
inline std::array<double, 3> model_lab(const double* inks, int count)
{
    const double weights[6][3] = {{-20, -30, -35}, {-20, 40, 5}, {-10, -5, 60},
                                  {-35, 0, 0},     {-5, 20, 30}, {-5, -25, 10}};
    std::array<double, 3> lab = {95.0, 0.0, 0.0};
    for (int ink = 0; ink < count; ++ink) {
        for (int k = 0; k < 3; ++k) {
            lab[static_cast<std::size_t>(k)] += weights[ink][k] * inks[ink];
        }
    }
    return lab;
}

inline int sample_model(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const int count = *static_cast<const int*>(cargo);
    double inks[6] = {};
    for (int i = 0; i < count; ++i) {
        inks[i] = in[i] / 65535.0;
    }
    const std::array<double, 3> lab = model_lab(inks, count);
    const cmsCIELab value{lab[0], lab[1], lab[2]};
    cmsFloat2LabEncoded(out, &value);
    return 1;
}

// A version 4 output profile of `inks` inks (4: CMYK, 6: six-colour) with only an A2B0 grid to Lab.
inline std::vector<std::uint8_t> printer_profile(int inks)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, inks == 4 ? cmsSigCmykData : cmsSig6colorData);
    cmsSetPCS(profile, cmsSigLabData);
    // Described, and with a media white point, as printer profiles are.
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    const bool described = description != nullptr && cmsMLUsetASCII(description, "en", "US", "Model printer") &&
                           cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    if (description != nullptr) {
        cmsMLUfree(description);
    }
    // An A2B0 of identity curves, the grid, identity curves: what lutAtoBType can hold.
    const auto in = static_cast<cmsUInt32Number>(inks);
    cmsPipeline* forward = cmsPipelineAlloc(nullptr, in, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 3, in, 3, nullptr);
    int cargo = inks;
    bool built =
        described && forward != nullptr && grid != nullptr && cmsStageSampleCLut16bit(grid, sample_model, &cargo, 0);
    for (cmsStage* stage :
         {cmsStageAllocToneCurves(nullptr, in, nullptr), grid, cmsStageAllocToneCurves(nullptr, 3, nullptr)}) {
        // The pipeline owns each stage it takes; the others are freed here.
        if (built && stage != nullptr && cmsPipelineInsertStage(forward, cmsAT_END, stage)) {
            continue;
        }
        built = false;
        if (stage != nullptr) {
            cmsStageFree(stage);
        }
    }
    std::vector<std::uint8_t> image;
    cmsUInt32Number size = 0;
    if (built && cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
        cmsWriteTag(profile, cmsSigAToB0Tag, forward) && cmsSaveProfileToMem(profile, nullptr, &size)) {
        image.resize(size);
        if (!cmsSaveProfileToMem(profile, image.data(), &size)) {
            image.clear();
        }
    }
    if (forward != nullptr) {
        cmsPipelineFree(forward);
    }
    cmsCloseProfile(profile);
    return image;
}

// A device-to-Lab handle released with the test.
class Device_transform {
public:
    explicit Device_transform(const std::vector<std::uint8_t>& image)
    {
        Profile_ref source;
        source.set_block(Profile_block::from_memory(image, nullptr));
        handle_ = icc_get_transform(&source, nullptr, 1, nullptr, -1, 0, 2, nullptr, nullptr);
    }
    Device_transform(const Device_transform&) = delete;
    Device_transform& operator=(const Device_transform&) = delete;
    ~Device_transform() { icc_release_transform(handle_); }
    H_icc_s* get() const noexcept { return handle_; }

private:
    H_icc_s* handle_ = nullptr;
};

}  // namespace device_profile_test

#endif  // LUMORA_COLOR_SPOTLIB_TESTS_DEVICE_PROFILE_SUPPORT_H
