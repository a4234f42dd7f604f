// Private to the "LOGOSYNC.DLL" stand-in: profile chains, links and match transforms on Little CMS.
#ifndef LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_INTERNAL_H
#define LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_INTERNAL_H

#include <array>
#include <cstdint>
#include <vector>

#include "platform/common/lcms_stand_in.h"
#include "platform/logosync/logosync_stand_in.h"

#define LOGOSYNC_EXPORT extern "C" __attribute__((visibility("default")))

namespace lgo {

using stand_in::lcms_context;
using stand_in::Lcms_profile;
using stand_in::Lcms_transform;

// Little CMS counts channels in four bits of its format word.
inline constexpr int max_format_channels = 15;

// The profiles of a call, a Lab profile on each Lab side, and the stages Little CMS goes through with
// their intents (stand_in::lcms_stages: a device profile between the ends is soft-proofed).
struct Chain {
    std::vector<Lcms_profile> owned;
    std::vector<cmsHPROFILE> stages;  // borrowed from `owned`
    std::vector<cmsUInt32Number> intents;
    cmsColorSpaceSignature input_space{};
    cmsColorSpaceSignature output_space{};
};

struct Link {
    Lcms_transform transform;
};

// The chain waits for the pixel layout, which only the conversion call gives: one Little CMS
// transform per depth and extra-channel choice, made on first use.
struct Match {
    Chain chain;
    bool filled = false;
    std::array<Lcms_transform, 4> by_layout;
};

void make_mem_file(char* place, const void* image, std::uint32_t size);
// The chain of a call: lgo_answer_ok, lgo_answer_refused, or lgo_answer_load_profiles + i for a file
// name in place i that cannot be read.
std::uint16_t build_chain(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count, const char* places,
                          const std::int16_t* intents, Chain& out);
// The format word of a side, 0 for a space Little CMS cannot be given.
cmsUInt32Number pixel_format(cmsColorSpaceSignature space, bool sixteen_bit, bool extra_channel);
// The format word of the input side: gray input is ink coverage (0 white), unlike gray output.
cmsUInt32Number input_pixel_format(cmsColorSpaceSignature space, bool sixteen_bit);
// Null when a format is 0 or Little CMS refuses the chain.
Lcms_transform make_transform(Chain& chain, cmsUInt32Number input_format, cmsUInt32Number output_format,
                              cmsUInt32Number flags);
// Converts packed pixels or pixels with gaps; lgo_answer_refused for a null transform, a negative
// count or gap.
std::uint16_t convert(cmsHTRANSFORM transform, std::int32_t count, const void* input, void* output,
                      std::int16_t input_gap, std::int16_t output_gap);

}  // namespace lgo

#endif  // LUMORA_PLATFORM_LOGOSYNC_LOGOSYNC_INTERNAL_H
