// Helpers of the conversion-context tests: profile references over Little CMS or fixture images,
// 16-bit names, colorant lists, conversion data files and calibrations written to a folder.
#ifndef LUMORA_COLOR_CONTEXT_TESTS_CONTEXT_TEST_SUPPORT_H
#define LUMORA_COLOR_CONTEXT_TESTS_CONTEXT_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "color/convdata/colorant_list.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/values/color_value.h"
#include "rtl/text/string_desc.h"
#include "tests/support/wide_text.h"

// Little CMS defines TRUE and FALSE as macros: its header comes last.
#include <lcms2.h>

namespace context_test {

using Lcms_profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

inline Lcms_profile srgb()
{
    return {cmsCreate_sRGBProfile(), &cmsCloseProfile};
}

inline Lcms_profile gray()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    Lcms_profile made{cmsCreateGrayProfile(cmsD50_xyY(), curve), &cmsCloseProfile};
    cmsFreeToneCurve(curve);
    return made;
}

inline Lcms_profile open_image(const std::vector<std::uint8_t>& image)
{
    return {cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size())), &cmsCloseProfile};
}

inline Profile_ref ref_of_image(const std::vector<std::uint8_t>& image)
{
    Profile_ref ref;
    ref.set_block(Profile_block::from_memory(std::span(image.data(), image.size()), nullptr));
    return ref;
}

inline Profile_ref ref_of(void* profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> image(size);
    cmsSaveProfileToMem(profile, image.data(), &size);
    return ref_of_image(image);
}

inline String_desc wide(const std::string& text)
{
    const std::u16string units = text_test::widen(text);
    String_desc d(dsc_type_w);
    dsc_assign_buf_w(units.data(), units.size(), &d);
    return d;
}

// CMYK and `extra` spot colours.
inline Colorant_list cmyk_plus(int extra)
{
    Colorant_list list;
    list.set_cmyk();
    list.unlimited = 1;
    for (int i = 0; i < extra; ++i) {
        Color_value colour;
        cval_set_named_cmyk(&colour, "Spot " + std::to_string(i), 100.0F, Cval_four{10.0F, 20.0F, 30.0F, 0.0F});
        static_cast<void>(list.add(&colour));
    }
    return list;
}

// One pixel through Little CMS directly.
template <class In, class Out>
void lcms_pixel(void* from, cmsUInt32Number in_format, void* to, cmsUInt32Number out_format, int intent, const In* in,
                Out* out)
{
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, in_format, to, out_format, static_cast<cmsUInt32Number>(intent), 0);
    if (transform != nullptr) {
        cmsDoTransform(transform, in, out, 1);
        cmsDeleteTransform(transform);
    }
}

}  // namespace context_test

#endif  // LUMORA_COLOR_CONTEXT_TESTS_CONTEXT_TEST_SUPPORT_H
