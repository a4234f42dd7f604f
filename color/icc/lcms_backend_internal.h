// Internals of the Little CMS back end shared by its sources and tests: its context, the transform
// record, the format words, the choice of pixel routine and the interpolation plug-in. Not for use
// outside color/icc.
#ifndef LUMORA_COLOR_ICC_LCMS_BACKEND_INTERNAL_H
#define LUMORA_COLOR_ICC_LCMS_BACKEND_INTERNAL_H

// Little CMS defines TRUE and FALSE as macros, which would break the Windows stand-ins' constants of
// those names: the stand-ins' types come first, whatever the including file includes later.
#include "win/types.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <array>
#include <cstdint>

// The back end's own Little CMS context, in which every profile and transform of the back end is made:
// its storage and mutexes come from platform/common/lcms_storage.h, and the interpolation plug-in and
// the error handler are registered in it (Little CMS's global context is left as it is). Made on the
// first call and kept for the rest of the process, since what was made in it may outlive any binding;
// null while it cannot be made (each call tries again). Any thread.
cmsContext lcms_backend_context() noexcept;

enum class Lcms_pixel_routine : std::uint8_t {
    none,           // the pair is not supported
    plain,          // the samples go to Little CMS as they are
    gray_inverted,  // gray input is ink coverage: inverted before Little CMS sees it
};

// One transform of the module; made by cmm_lcms_create_transform, freed by cmm_lcms_delete_transform.
struct Lcms_transform {
    cmsHTRANSFORM transform = nullptr;
    // The profiles opened for the transform in chain order (the built-in Lab profile included).
    std::array<cmsHPROFILE, 3> profiles{};
    std::uint32_t source_space = 0;
    std::uint32_t destination_space = 0;
    std::int32_t sample_bytes = 0;
    std::int32_t in_extra_bytes = 0;  // extra channels per input pixel, in bytes
    std::int32_t out_extra_bytes = 0;
    Lcms_pixel_routine pixel_routine = Lcms_pixel_routine::none;
    // Whole pixels, extra channels included, as the formats lay them out.
    std::int32_t in_pixel_bytes = 0;
    std::int32_t out_pixel_bytes = 0;
};

// Little CMS counts channels in four bits of its format word.
inline constexpr std::uint32_t lcms_max_format_channels = 15;

// The Little CMS format word of a colour space without depth and extra channels: 'CMYK', 'CMY ',
// 'RGB ', 'Lab ', 'GRAY' with their colour-space fields, 'nCLR' as n channels without one. 0 for a
// space Little CMS cannot be given (XYZ, 'GCLR' and every other signature).
std::uint32_t lcms_space_format(std::uint32_t space) noexcept;

// The full format word of one side: the space's word, the depth (1 or 2 bytes), and one extra
// channel when asked for or when the space is 'CMY ' (Little CMS keeps a fourth sample there). 0 when
// the space has no word.
std::uint32_t lcms_pixel_format(std::uint32_t space, bool sixteen_bit, bool extra_channel) noexcept;

// The intent of profile i of a list: its own entry, else (-1) its predecessor's, else the one before
// that, else the profile's header intent.
cmsUInt32Number lcms_profile_intent(const std::int16_t* intents, std::int32_t i,
                                    cmsUInt32Number header_intent) noexcept;

// The routine for a pair of colour spaces at a depth.
Lcms_pixel_routine lcms_choose_routine(std::uint32_t source, std::uint32_t destination, bool sixteen_bit) noexcept;

// ---- The interpolation plug-in.

// The largest grids the plug-in's working store holds.
inline constexpr std::uint32_t icc_interp_max_inputs = MAX_INPUT_DIMENSIONS;
inline constexpr std::uint32_t icc_interp_max_outputs = 8;

// The plug-in record handed to cmsPlugin.
extern cmsPluginInterpolation icc_interp_plugin;

// The factory Little CMS asks: the 16-bit or float simplex routine, or none (declined).
cmsInterpFunction icc_interp_factory(cmsUInt32Number inputs, cmsUInt32Number outputs, cmsUInt32Number flags);

// Simplex interpolation over Little CMS's interpolation parameters. Both keep no state: Little CMS
// copies the routine pointer when it optimises a pipeline, so every call must stand on its own.
void icc_interp_simplex16(const cmsUInt16Number input[], cmsUInt16Number output[], const cmsInterpParams* params);
void icc_interp_simplex_float(const cmsFloat32Number input[], cmsFloat32Number output[], const cmsInterpParams* params);

#endif  // LUMORA_COLOR_ICC_LCMS_BACKEND_INTERNAL_H
