// Tints filled from device values through a real Little CMS transform, as the swatch-exchange reader
// fills them.
#include "color/spotlib/spot_tint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/icc/transform_handle.h"
#include "color/measure/cie_icc_services.h"

// Little CMS defines TRUE and FALSE as macros: its header comes after those that declare them.
#include <lcms2.h>

namespace {

// The printer the profiles describe: Lab linear in every ink (fractions 0..1), so the profile's grid
// reproduces it exactly between its nodes. Inks: C, M, Y, K, then orange and green.
std::array<double, 3> model_lab(const double* inks, int count)
{
    const double weights[6][3] = {{-20, -30, -35}, {-20, 40, 5},  {-10, -5, 60},
                                  {-35, 0, 0},     {-5, 20, 30},  {-5, -25, 10}};
    std::array<double, 3> lab = {95.0, 0.0, 0.0};
    for (int ink = 0; ink < count; ++ink) {
        for (int k = 0; k < 3; ++k) {
            lab[static_cast<std::size_t>(k)] += weights[ink][k] * inks[ink];
        }
    }
    return lab;
}

int sample_model(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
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
std::vector<std::uint8_t> printer_profile(int inks)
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
    bool built = described && forward != nullptr && grid != nullptr &&
                 cmsStageSampleCLut16bit(grid, sample_model, &cargo, 0);
    for (cmsStage* stage : {cmsStageAllocToneCurves(nullptr, in, nullptr), grid,
                            cmsStageAllocToneCurves(nullptr, 3, nullptr)}) {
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

class SpotTintDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        cie_register_services();
        ASSERT_TRUE(cond_ok(cmm_init_default()));
    }
    void TearDown() override { icc_clear_transform_cache(); }
};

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

}  // namespace

// The reader hands 32 values; the transform's input channel count decides how many become channels.
// Anything the record held before (tint, white, silver, RGB, name) is reset.
TEST_F(SpotTintDevice, TransformFillsLabAndTheDeviceChannels)
{
    struct Case {
        int inks;
        std::array<float, 8> device;    // the first eight of the reader's 32 values
        std::array<float, 8> expected;  // C, M, Y, K, orange, green, violet, eighth colour
    };
    const Case cases[] = {
        // Values beyond the colour's own channels are not taken, whatever they hold.
        {4, {10, 20, 30, 40, 77, 77, 77, 77}, {10, 20, 30, 40, 0, 0, 0, 0}},
        {6, {0, 100, 25, 50, 75, 60, 77, 77}, {0, 100, 25, 50, 75, 60, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inks);
        const Device_transform transform(printer_profile(c.inks));
        ASSERT_NE(transform.get(), nullptr);
        ASSERT_EQ(transform.get()->input_channels(), c.inks);

        std::array<float, 32> device{};
        std::copy(c.device.begin(), c.device.end(), device.begin());
        CSpotTint tint(40.0F);
        tint.SetChannel(slib_cmyk_wt, 5.0F);
        tint.SetChannel(slib_cmyk_si, 6.0F);
        tint.SetChannel(slib_rgb_r, 128.0F);
        String_desc old_name;
        dsc_assign_cstr_n(&old_name, "Old");
        tint.SetName(&old_name);

        EXPECT_EQ(slib_tint_from_device_color(&tint, transform.get(), device), slib_device_color_stored);

        double fractions[6] = {};
        for (int i = 0; i < c.inks; ++i) {
            fractions[i] = c.device[static_cast<std::size_t>(i)] / 100.0;
        }
        const std::array<double, 3> want = model_lab(fractions, c.inks);
        std::array<float, 3> lab{};
        tint.GetLab(lab);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(lab[k], want[k], 0.05) << k;
        }
        std::array<float, 8> channels{};
        tint.GetChannels(channels.data(), 8);
        EXPECT_EQ(channels, c.expected);
        EXPECT_EQ(tint.GetTint(), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_cmyk_wt), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_cmyk_si), 0.0F);
        EXPECT_EQ(tint.GetChannel(slib_rgb_r), -1.0F);
        const String_desc name = tint.GetName();
        EXPECT_EQ(dsc_length_n(&name), 0U);
        EXPECT_EQ(tint.InkMask(), c.inks == 6 ? slib_ink_orange | slib_ink_green : 0);
    }
}
