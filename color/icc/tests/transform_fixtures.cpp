/*
 * Builds complete ICC profiles in memory whose tables follow simple formulas, so that tests know
 * which colours to expect. Each builder fills in a header, samples a formula into a grid with
 * sampled_pipeline, writes that as a tag and returns the serialized bytes. The CMYK model has a
 * forward formula and its inverse; the n-ink formula is also open to tests directly through
 * fixture_ncolor_lab. A step that fails is reported through fixture_check under a short name.
 */
#include "color/icc/tests/transform_fixtures.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "color/icc/tests/lcms_fixture_support.h"

namespace {

// Has to agree with cmsD50_XYZ, which the Lab conversions below take as white: only then does bare
// paper encode as L = 100, a = b = 0.
constexpr std::array<double, 3> d50_white = {0.9642, 1.0, 0.8249};

Fixture_profile new_output_profile(cmsColorSpaceSignature space, const char* description, std::uint32_t intent)
{
    Fixture_profile profile(cmsCreateProfilePlaceholder(nullptr));
    fixture_check(profile != nullptr, "placeholder");
    cmsHPROFILE p = profile.get();
    // The version must be set before the tags are written, because Little CMS chooses each tag's
    // stored type by it.
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, space);
    cmsSetPCS(p, cmsSigLabData);
    cmsSetHeaderRenderingIntent(p, intent);
    // cmsWriteTag keeps its own copy, so the text may be freed on return.
    const std::unique_ptr<cmsMLU, Fixture_mlu_freer> mlu(cmsMLUalloc(nullptr, 1));
    fixture_check(mlu && cmsMLUsetASCII(mlu.get(), "en", "US", description), "mlu");
    fixture_check(cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu.get()) != 0, "desc");
    fixture_check(cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0, "white");
    return profile;
}

// Relative XYZ (white = 1 on Y) to 16-bit Lab as Little CMS encodes it (version 4).
void encode_lab(const std::array<double, 3>& xyz_relative, cmsUInt16Number out[3])
{
    const cmsCIEXYZ xyz{xyz_relative[0], xyz_relative[1], xyz_relative[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    cmsFloat2LabEncoded(out, &lab);
}

std::array<double, 3> decode_lab(const cmsUInt16Number in[3])
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    return {xyz.X, xyz.Y, xyz.Z};
}

// Computes one grid node. With half cyan and nothing else, X is 0.03 + 0.97 x 0.5 = 0.515 of the
// white and Y and Z stay full; with K full all three fall to 0.03.
int cmyk_forward(const cmsUInt16Number in[], cmsUInt16Number out[], void* /*cargo*/)
{
    const double k = in[3] / 65535.0;
    std::array<double, 3> xyz{};
    for (std::size_t i = 0; i < 3; ++i) {
        const double ink = in[i] / 65535.0;
        const double reflectance =
            fixture_black_reflectance + (1.0 - fixture_black_reflectance) * (1.0 - ink) * (1.0 - k);
        xyz[i] = d50_white[i] * reflectance;
    }
    encode_lab(xyz, out);
    // A sampler that returns 0 stops the sampling and makes it fail.
    return 1;
}

int cmyk_backward(const cmsUInt16Number in[], cmsUInt16Number out[], void* /*cargo*/)
{
    const std::array<double, 3> xyz = decode_lab(in);
    std::array<double, 3> ink{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The Lab grid also has nodes for colours the printer cannot reach; clamping them to its
        // range keeps each ink between 0 and 1.
        const double reflectance = std::clamp(xyz[i] / d50_white[i], fixture_black_reflectance, 1.0);
        ink[i] = 1.0 - (reflectance - fixture_black_reflectance) / (1.0 - fixture_black_reflectance);
    }
    // The ink shared by all three moves into K, and the rest is what K leaves to do. Inks 0.8,
    // 0.5, 0.5 give K 0.5 and C 1 - 0.2 / 0.5 = 0.6, with M and Y 0; forward again, 0.4 x 0.5 =
    // 0.2 matches. With K at 1 the division would be by zero, so the rest is 0.
    const double k = std::min({ink[0], ink[1], ink[2]});
    for (std::size_t i = 0; i < 3; ++i) {
        const double rest = k < 1.0 ? 1.0 - (1.0 - ink[i]) / (1.0 - k) : 0.0;
        out[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(rest, 0.0, 1.0) * 65535.0));
    }
    out[3] = static_cast<cmsUInt16Number>(std::lround(k * 65535.0));
    return 1;
}

// The sampler receives bare pointers without a length, so the ink count travels in the cargo and
// must equal the pipeline's inputs.
struct Ncolor_cargo {
    int inks;
};

// Each ink takes away from X, Y and Z with weights of its own, smoothly (a power law), so that the
// grid is not linear and interpolation methods differ inside a cell.
std::array<double, 3> ncolor_xyz(std::span<const std::uint16_t> inks)
{
    std::array<double, 3> xyz = d50_white;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const double ink = std::pow(inks[i] / 65535.0, 1.3);
        for (std::size_t c = 0; c < 3; ++c) {
            const double weight =
                0.25 + 0.7 * std::fabs(std::sin(1.7 * static_cast<double>(i + 1) + 2.1 * static_cast<double>(c)));
            // The weight lies between 0.25 and 0.95, so one ink leaves at least 1 - 0.95 x 0.9 =
            // 0.145 and X, Y and Z stay above zero.
            xyz[c] *= 1.0 - weight * ink * 0.9;
        }
    }
    return xyz;
}

int ncolor_forward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const auto inks = static_cast<std::size_t>(static_cast<const Ncolor_cargo*>(cargo)->inks);
    encode_lab(ncolor_xyz(std::span(in, inks)), out);
    return 1;
}

Fixture_pipeline sampled_pipeline(cmsUInt32Number inputs, cmsUInt32Number outputs, cmsUInt32Number points,
                                  cmsSAMPLER16 sampler, void* cargo)
{
    Fixture_pipeline pipeline(cmsPipelineAlloc(nullptr, inputs, outputs));
    fixture_check(pipeline != nullptr, "pipeline");
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, points, inputs, outputs, nullptr);
    fixture_check(clut != nullptr && cmsStageSampleCLut16bit(clut, sampler, cargo, 0), "clut");
    // Curves, grid, curves is a stage order that Little CMS can store as a version 4 table. The
    // curves made from null are identities and do not alter the samples.
    cmsStage* const stages[] = {
        cmsStageAllocToneCurves(nullptr, inputs, nullptr),
        clut,
        cmsStageAllocToneCurves(nullptr, outputs, nullptr),
    };
    for (cmsStage* stage : stages) {
        // Once inserted, a stage belongs to the pipeline and is freed with it.
        fixture_check(stage != nullptr && cmsPipelineInsertStage(pipeline.get(), cmsAT_END, stage), "stage");
    }
    return pipeline;
}

Bytes cmyk_model(std::uint32_t header_intent, const cmsCIEXYZ& media_white)
{
    const Fixture_profile profile = new_output_profile(cmsSigCmykData, "Model CMYK", header_intent);
    // Replaces the D50 white from new_output_profile. The tables do not depend on it, so only
    // renderings that use the media white change.
    fixture_check(cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, &media_white) != 0, "white");
    // Grids grow by the power of their inputs: 9 points on 4 inputs are 6561 nodes, 17 points on 3
    // are 4913.
    const Fixture_pipeline forward = sampled_pipeline(4, 3, 9, cmyk_forward, nullptr);
    const Fixture_pipeline backward = sampled_pipeline(3, 4, 17, cmyk_backward, nullptr);
    fixture_check(cmsWriteTag(profile.get(), cmsSigAToB0Tag, forward.get()) != 0, "A2B0");
    fixture_check(cmsWriteTag(profile.get(), cmsSigBToA0Tag, backward.get()) != 0, "B2A0");
    return fixture_profile_bytes(profile.get());
}

}  // namespace

Bytes fixture_cmyk_model(std::uint32_t header_intent)
{
    return cmyk_model(header_intent, *cmsD50_XYZ());
}

Bytes fixture_cmyk_on_paper()
{
    return cmyk_model(0, cmsCIEXYZ{0.78, 0.81, 0.56});
}

Bytes fixture_ncolor(int inks, int points)
{
    fixture_check(inks >= 2 && inks <= 15, "ink count");
    // The ink count is one hexadecimal digit at the front of the signature: 6 gives '6CLR', 10
    // gives 'ACLR', 15 gives 'FCLR'. The check above keeps it to a single digit.
    const char digit = inks < 10 ? static_cast<char>('0' + inks) : static_cast<char>('A' + inks - 10);
    const auto space = static_cast<cmsColorSpaceSignature>((static_cast<std::uint32_t>(digit) << 24) | 0x00434C52U);
    // A local is enough, since the sampler runs only while sampled_pipeline builds the grid.
    Ncolor_cargo cargo{inks};
    const Fixture_profile profile = new_output_profile(space, ("Model " + std::to_string(inks) + " inks").c_str(), 0);
    const Fixture_pipeline forward = sampled_pipeline(static_cast<cmsUInt32Number>(inks), 3,
                                                      static_cast<cmsUInt32Number>(points), ncolor_forward, &cargo);
    fixture_check(cmsWriteTag(profile.get(), cmsSigAToB0Tag, forward.get()) != 0, "A2B0");
    return fixture_profile_bytes(profile.get());
}

// Evaluates the formula without grid or 16-bit rounding, so between nodes a conversion through the
// profile also carries interpolation error.
std::array<double, 3> fixture_ncolor_lab(std::span<const std::uint16_t> inks)
{
    const std::array<double, 3> xyz = ncolor_xyz(inks);
    const cmsCIEXYZ value{xyz[0], xyz[1], xyz[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &value);
    return {lab.L, lab.a, lab.b};
}

Bytes fixture_rgb_link()
{
    const Fixture_profile srgb(cmsCreate_sRGBProfile());
    fixture_check(srgb != nullptr, "sRGB");
    // Built as a sampled link: every node of the RGB grid holds the channels rotated.
    const Fixture_profile link(cmsCreateProfilePlaceholder(nullptr));
    cmsHPROFILE p = link.get();
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigLinkClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigRgbData);
    // The input (200, 30, 90) becomes (30, 90, 200). A swap of channels is linear, so 9 points per
    // axis reproduce it between nodes too.
    const auto rotate = [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> int {
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[0];
        return 1;
    };
    const Fixture_pipeline pipeline = sampled_pipeline(3, 3, 9, rotate, nullptr);
    fixture_check(cmsWriteTag(p, cmsSigAToB0Tag, pipeline.get()) != 0, "link");
    return fixture_profile_bytes(p);
}
