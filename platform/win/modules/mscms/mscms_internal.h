// Private to the "mscms.dll" stand-in: its profile and transform objects and their handle tables.
#ifndef LUMORA_PLATFORM_WIN_MODULES_MSCMS_MSCMS_INTERNAL_H
#define LUMORA_PLATFORM_WIN_MODULES_MSCMS_MSCMS_INTERNAL_H

#include "win/mscms.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/common/lcms_stand_in.h"

#define MSCMS_EXPORT extern "C" __attribute__((visibility("default")))

namespace mscms {

using stand_in::lcms_context;
using stand_in::Lcms_profile;
using stand_in::Lcms_transform;

struct Profile {
    std::vector<std::uint8_t> image;
    Lcms_profile handle;
};

// A chain of profiles with the intents of its steps (stand_in::lcms_stages). Little CMS fixes the
// pixel layouts when a transform is made, while TranslateColors learns them per call; so the transform
// keeps its profiles and makes one Little CMS transform per layout pair (16-bit words or bytes on each
// side) when first asked.
struct Transform {
    std::vector<Lcms_profile> chain;
    std::vector<cmsUInt32Number> intents;
    cmsColorSpaceSignature input_space{};
    cmsColorSpaceSignature output_space{};
    std::array<Lcms_transform, 4> by_layout;
};

stand_in::Handle_table<Profile, win::HPROFILE>& profiles();
stand_in::Handle_table<Transform, win::HTRANSFORM>& transforms();

// Opens a Little CMS handle over a copy of the image, in the module's context.
Lcms_profile open_lcms_profile(const std::vector<std::uint8_t>& image);

}  // namespace mscms

#endif  // LUMORA_PLATFORM_WIN_MODULES_MSCMS_MSCMS_INTERNAL_H
