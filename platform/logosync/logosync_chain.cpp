// "LOGOSYNC.DLL" stand-in: profiles from places, chains with their Lab sides, and pixel formats.
#include "logosync_internal.h"

#include <cstring>
#include <string>

#include "win/files.h"
#include "win/nls.h"

namespace lgo {

namespace {

// Marks a place as a memory file. The first byte can start no file name, so a name never reads as one.
constexpr char mem_file_magic[8] = {'\x01', 'L', 'G', 'O', 'M', 'E', 'M', '\0'};
constexpr std::size_t mem_file_pointer_at = sizeof mem_file_magic;
constexpr std::size_t mem_file_size_at = mem_file_pointer_at + sizeof(void*);

bool read_file(const char* ansi_name, std::vector<std::uint8_t>& out)
{
    const int units = win::MultiByteToWideChar(win::CP_ACP, 0, ansi_name, -1, nullptr, 0);
    if (units <= 1) {
        return false;
    }
    std::u16string name(static_cast<std::size_t>(units), u'\0');
    win::MultiByteToWideChar(win::CP_ACP, 0, ansi_name, -1, name.data(), units);
    name.pop_back();  // the terminator
    return stand_in::read_profile_file(name, out);
}

Lcms_profile open_profile(const void* image, std::uint32_t size)
{
    return stand_in::lcms_made_whole<Lcms_profile>(
        [&](cmsContext context) { return cmsOpenProfileFromMemTHR(context, image, size); });
}

Lcms_profile lab_profile()
{
    return stand_in::lcms_made_whole<Lcms_profile>(
        [](cmsContext context) { return cmsCreateLab4ProfileTHR(context, nullptr); });
}

// The profile of a place, or the answer that refuses it.
std::uint16_t open_place(const char* place, std::int32_t index, Lcms_profile& out)
{
    if (std::memcmp(place, mem_file_magic, sizeof mem_file_magic) == 0) {
        const void* image = nullptr;
        std::uint32_t size = 0;
        std::memcpy(&image, place + mem_file_pointer_at, sizeof image);
        std::memcpy(&size, place + mem_file_size_at, sizeof size);
        if (image != nullptr) {
            out = open_profile(image, size);
        }
        return out ? lgo_answer_ok : lgo_answer_refused;
    }
    // A name must end inside its place.
    if (std::memchr(place, '\0', lgo_place_bytes) == nullptr) {
        return lgo_answer_refused;
    }
    std::vector<std::uint8_t> image;
    if (!read_file(place, image)) {
        return static_cast<std::uint16_t>(lgo_answer_load_profiles + index);
    }
    out = open_profile(image.data(), static_cast<std::uint32_t>(image.size()));
    return out ? lgo_answer_ok : lgo_answer_refused;
}

}  // namespace

void make_mem_file(char* place, const void* image, std::uint32_t size)
{
    std::memset(place, 0, lgo_place_bytes);
    std::memcpy(place, mem_file_magic, sizeof mem_file_magic);
    std::memcpy(place + mem_file_pointer_at, &image, sizeof image);
    std::memcpy(place + mem_file_size_at, &size, sizeof size);
}

std::uint16_t build_chain(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count, const char* places,
                          const std::int16_t* intents, Chain& out)
{
    if (count < 0 || count > lgo_max_places || (count > 0 && (places == nullptr || intents == nullptr))) {
        return lgo_answer_refused;
    }
    // The profiles in list order, a Lab profile on each Lab side, and the intents of the steps between
    // them: a place's intent is that of the step out of it, and the step in from a Lab input takes the
    // first place's.
    std::vector<Lcms_profile> owned;
    std::vector<cmsUInt32Number> profile_intents;
    std::int32_t last_intent = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        Lcms_profile profile;
        if (const auto answer = open_place(places + static_cast<std::size_t>(i) * lgo_place_bytes, i, profile);
            answer != lgo_answer_ok) {
            return answer;
        }
        // Without an intent of its own, a step takes the one before, else its profile's header's.
        std::int32_t intent = intents[i] >= 0 ? intents[i] : last_intent;
        if (intent < 0) {
            intent = static_cast<std::int32_t>(cmsGetHeaderRenderingIntent(profile.get()));
        }
        if (intent > 3) {
            return lgo_answer_refused;
        }
        last_intent = intent;
        owned.push_back(std::move(profile));
        profile_intents.push_back(static_cast<cmsUInt32Number>(intent));
    }
    const cmsUInt32Number first_intent = profile_intents.empty() ? 0 : profile_intents.front();
    if (input_space != 0) {
        owned.insert(owned.begin(), lab_profile());
        profile_intents.insert(profile_intents.begin(), first_intent);
    }
    if (output_space != 0) {
        // The step into it is the last place's, already listed.
        owned.push_back(lab_profile());
    }
    if (owned.empty()) {
        return lgo_answer_refused;
    }
    std::vector<cmsHPROFILE> handles;
    for (const auto& profile : owned) {
        if (!profile) {
            return lgo_answer_refused;
        }
        handles.push_back(profile.get());
    }
    Chain chain;
    auto stages = stand_in::lcms_stages(handles, profile_intents);
    chain.stages = std::move(stages.profiles);
    chain.intents = std::move(stages.intents);
    cmsHPROFILE first = chain.stages.front();
    cmsHPROFILE final_stage = chain.stages.back();
    chain.input_space = cmsGetColorSpace(first);
    chain.output_space =
        cmsGetDeviceClass(final_stage) == cmsSigLinkClass ? cmsGetPCS(final_stage) : cmsGetColorSpace(final_stage);
    chain.owned = std::move(owned);
    out = std::move(chain);
    return lgo_answer_ok;
}

cmsUInt32Number pixel_format(cmsColorSpaceSignature space, bool sixteen_bit, bool extra_channel)
{
    const int channels = cmsChannelsOfColorSpace(space);
    if (channels <= 0 || channels > max_format_channels) {
        return 0;
    }
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(_cmsLCMScolorSpace(space))) |
           CHANNELS_SH(static_cast<cmsUInt32Number>(channels)) | BYTES_SH(sixteen_bit ? 2U : 1U) |
           EXTRA_SH(extra_channel ? 1U : 0U);
}

cmsUInt32Number input_pixel_format(cmsColorSpaceSignature space, bool sixteen_bit)
{
    const cmsUInt32Number format = pixel_format(space, sixteen_bit, false);
    // Little CMS reverses a minimum-is-white gray sample as it reads it.
    return format != 0 && space == cmsSigGrayData ? format | FLAVOR_SH(1U) : format;
}

std::uint32_t pixel_bytes(cmsUInt32Number format)
{
    return (T_CHANNELS(format) + T_EXTRA(format)) * T_BYTES(format);
}

Lcms_transform make_transform(Chain& chain, cmsUInt32Number input_format, cmsUInt32Number output_format,
                              cmsUInt32Number flags)
{
    if (input_format == 0 || output_format == 0) {
        return nullptr;
    }
    auto& stages = chain.stages;
    std::vector<cmsBool> black_point(stages.size(), (flags & cmsFLAGS_BLACKPOINTCOMPENSATION) != 0 ? 1 : 0);
    std::vector<cmsFloat64Number> adaptation(stages.size(), 1.0);
    return stand_in::lcms_made_whole<Lcms_transform>([&](cmsContext context) {
        return cmsCreateExtendedTransform(context, static_cast<cmsUInt32Number>(stages.size()), stages.data(),
                                          black_point.data(), chain.intents.data(), adaptation.data(), nullptr, 0,
                                          input_format, output_format, flags);
    });
}

std::uint16_t convert(cmsHTRANSFORM transform, std::int32_t count, const void* input, void* output,
                      std::int16_t input_gap, std::int16_t output_gap)
{
    if (transform == nullptr || count < 0 || input_gap < 0 || output_gap < 0 ||
        (count > 0 && (input == nullptr || output == nullptr))) {
        return lgo_answer_refused;
    }
    const lcms_storage::Watch storage;
    if (input_gap == 0 && output_gap == 0) {
        cmsDoTransform(transform, input, output, static_cast<cmsUInt32Number>(count));
    } else {
        // Pixels with gaps after them: each pixel is a line of its own, the lines a pixel and its gap apart.
        const cmsUInt32Number in_format = cmsGetTransformInputFormat(transform);
        const cmsUInt32Number out_format = cmsGetTransformOutputFormat(transform);
        const cmsUInt32Number in_line = pixel_bytes(in_format) + static_cast<cmsUInt32Number>(input_gap);
        const cmsUInt32Number out_line = pixel_bytes(out_format) + static_cast<cmsUInt32Number>(output_gap);
        cmsDoTransformLineStride(transform, input, output, 1, static_cast<cmsUInt32Number>(count), in_line, out_line,
                                 in_line, out_line);
    }
    // Pixels converted while storage was refused are no result (lcms_storage.h).
    return storage.refused() ? lgo_answer_refused : lgo_answer_ok;
}

}  // namespace lgo
