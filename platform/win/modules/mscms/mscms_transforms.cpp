// "mscms.dll": colour transforms on Little CMS over arrays of COLOR records, and the CMM choice.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "mscms_internal.h"
#include "win/registry.h"

namespace mscms {

namespace {

// Records converted per Little CMS call; the buffers live on the stack.
constexpr std::size_t chunk_records = 256;
// record_layout refuses spaces with more channels. At the limit a record holds one byte per
// channel.
constexpr std::size_t max_record_channels = 8;

constexpr const char16_t* matchers_key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers";

// The CMM chosen by SelectCMM; transforms run on Little CMS whatever it is.
win::DWORD selected_cmm = win::CMM_SIGNATURE_WINDOWS;

// How the channels of one colour space sit in a record of one colour type.
struct Record_layout {
    std::size_t channels = 0;  // channels of the space, read from and written to the record
    std::size_t bytes = 2;     // 2: 16-bit words; 1: bytes
    bool lab = false;          // words in the ICC version 2 Lab encoding
};

// Matches the record type a caller names against the space at one end of the transform. Nothing
// comes back when they do not fit, which TranslateColors reports as ERROR_COLORSPACE_MISMATCH. For
// the three-channel types only the channel count is compared, not which space it is.
std::optional<Record_layout> record_layout(win::COLORTYPE type, cmsColorSpaceSignature space)
{
    const int count = cmsChannelsOfColorSpace(space);
    // Tested while still signed, since a negative count cast to size_t would become huge.
    if (count <= 0 || static_cast<std::size_t>(count) > max_record_channels) {
        return std::nullopt;
    }
    const auto channels = static_cast<std::size_t>(count);
    const bool lab = space == cmsSigLabData;
    switch (type) {
    case win::COLOR_GRAY:
        // A 2-channel space carries its second channel in the second word.
        return channels <= 2 && !lab ? std::optional(Record_layout{channels, 2, false}) : std::nullopt;
    case win::COLOR_RGB:
    case win::COLOR_3_CHANNEL:
        // Lab also has three channels, but its words need re-encoding, so it is accepted as
        // COLOR_Lab only.
        return channels == 3 && !lab ? std::optional(Record_layout{channels, 2, false}) : std::nullopt;
    case win::COLOR_Lab:
        return lab ? std::optional(Record_layout{3, 2, true}) : std::nullopt;
    case win::COLOR_CMYK:
        // A CMY space has three channels but travels in CMYK records: the fourth word is ignored
        // on input and written as 0 on output.
        return channels == 4 || space == cmsSigCmyData ? std::optional(Record_layout{channels, 2, false})
                                                       : std::nullopt;
    case win::COLOR_5_CHANNEL:
    case win::COLOR_6_CHANNEL:
    case win::COLOR_7_CHANNEL:
    case win::COLOR_8_CHANNEL:
        // Relies on the four types having consecutive values: COLOR_7_CHANNEL gives 2 + 5 = 7 and
        // so needs a space of seven channels. These records use one byte per channel, not a word.
        return channels == type - win::COLOR_5_CHANNEL + 5 ? std::optional(Record_layout{channels, 1, false})
                                                           : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The layout records of a space have when the caller has no say (checking a new chain).
Record_layout natural_layout(cmsColorSpaceSignature space)
{
    const int count = cmsChannelsOfColorSpace(space);
    // An unknown space gets 0 channels, which CreateMultiProfileTransform checks for before using
    // the layout.
    const auto channels = count > 0 ? static_cast<std::size_t>(count) : 0;
    return Record_layout{channels, channels <= 4 ? std::size_t{2} : std::size_t{1}, space == cmsSigLabData};
}

// Version 2 Lab words to the version 4 words Little CMS packs, and back, with its own rounding.
win::WORD lab_v2_to_v4(win::WORD v2)
{
    // Scales by 257/256, rounding with the added 128: 0x8000 becomes 0x8080 and 0xFF00 becomes
    // 0xFFFF. Words above 0xFF00 would overflow 16 bits, hence the clamp.
    return static_cast<win::WORD>(std::min<std::uint32_t>((std::uint32_t{v2} * 257 + 128) >> 8, 0xFFFF));
}

win::WORD lab_v4_to_v2(win::WORD v4)
{
    // The inverse scale: 0xFFFF becomes 0xFF00 and 0x8080 becomes 0x8000. No result exceeds
    // 0xFF00, so no clamp is needed.
    return static_cast<win::WORD>(((std::uint32_t{v4} << 8) + 128) / 257);
}

// The lab flag is not part of the format: Little CMS sees ordinary version 4 Lab words, and unpack
// and pack do the re-encoding on either side of it.
cmsUInt32Number lcms_format(cmsColorSpaceSignature space, const Record_layout& layout)
{
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(_cmsLCMScolorSpace(space))) |
           CHANNELS_SH(static_cast<cmsUInt32Number>(layout.channels)) |
           BYTES_SH(static_cast<cmsUInt32Number>(layout.bytes));
}

// The Little CMS transform for a pair of layouts, made on first use.
cmsHTRANSFORM lcms_transform(Transform& transform, const Record_layout& in, const Record_layout& out)
{
    // Bytes on input add 2 and bytes on output add 1, so words in and bytes out use slot 1. The
    // sample width is enough as a key because the transform's two spaces already fix the channel
    // counts and the Lab encoding.
    auto& slot = transform.by_layout.at((in.bytes == 1 ? 2U : 0U) + (out.bytes == 1 ? 1U : 0U));
    if (!slot) {
        std::vector<cmsHPROFILE> chain;
        for (const auto& profile : transform.chain) {
            // Borrowed handles; the transform's chain keeps owning them.
            chain.push_back(profile.get());
        }
        auto stages = stand_in::lcms_stages(chain, transform.intents);
        // Little CMS reads one entry per profile passed, so both arrays are sized by the stages
        // and not by the chain.
        std::vector<cmsBool> black_point(stages.profiles.size(), FALSE);
        std::vector<cmsFloat64Number> adaptation(stages.profiles.size(), 1.0);
        slot = stand_in::lcms_made_whole<Lcms_transform>([&](cmsContext context) {
            return cmsCreateExtendedTransform(context, static_cast<cmsUInt32Number>(stages.profiles.size()),
                                              stages.profiles.data(), black_point.data(), stages.intents.data(),
                                              adaptation.data(), nullptr, 0, lcms_format(transform.input_space, in),
                                              lcms_format(transform.output_space, out), cmsFLAGS_NOCACHE);
        });
    }
    // Null when creation failed. The slot then stays empty, and the next call tries again.
    return slot.get();
}

// Writes the channels tightly packed, with no gap for the record's unused ones. Words go through
// memcpy because the pixel buffer is a plain byte array.
void unpack(const win::COLOR& record, const Record_layout& layout, std::uint8_t* pixel)
{
    for (std::size_t c = 0; c < layout.channels; ++c) {
        if (layout.bytes == 1) {
            pixel[c] = record.bytes[c];
            continue;
        }
        const win::WORD word = layout.lab ? lab_v2_to_v4(record.words[c]) : record.words[c];
        std::memcpy(pixel + c * 2, &word, 2);
    }
}

void pack(const std::uint8_t* pixel, const Record_layout& layout, win::COLOR& record)
{
    record = win::COLOR{};  // unused channels, and the black of a 'CMY ' space, read 0
    for (std::size_t c = 0; c < layout.channels; ++c) {
        if (layout.bytes == 1) {
            record.bytes[c] = pixel[c];
            continue;
        }
        win::WORD word = 0;
        std::memcpy(&word, pixel + c * 2, 2);
        record.words[c] = layout.lab ? lab_v4_to_v2(word) : word;
    }
}

// The four characters of a signature as a registry value name.
std::u16string signature_name(win::DWORD signature)
{
    // Most significant byte first: 0x61626364 gives "abcd".
    std::u16string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        name.push_back(static_cast<char16_t>((signature >> shift) & 0xFF));
    }
    return name;
}

bool cmm_registered(win::DWORD signature)
{
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, matchers_key, 0, win::KEY_QUERY_VALUE, &key) !=
        win::ERROR_SUCCESS) {
        return false;
    }
    const std::u16string name = signature_name(signature);
    win::DWORD size = 0;
    // Only the existence of the value counts; its type and data are not looked at.
    const bool found = win::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, &size) == win::ERROR_SUCCESS;
    win::RegCloseKey(key);
    return found;
}

}  // namespace

// The one table behind all the exports that take or return a transform handle, built on the first
// call.
stand_in::Handle_table<Transform, win::HTRANSFORM>& transforms()
{
    static stand_in::Handle_table<Transform, win::HTRANSFORM> table;
    return table;
}

}  // namespace mscms

using namespace win;

MSCMS_EXPORT HTRANSFORM CreateMultiProfileTransform(const HPROFILE* profiles, DWORD count, const DWORD* intents,
                                                    DWORD intent_count, DWORD /*flags*/, DWORD /*cmm_index*/)
{
    // Either one intent serves the whole chain or each profile has its own.
    if (profiles == nullptr || intents == nullptr || count == 0 || count > 16 ||
        (intent_count != 1 && intent_count != count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto transform = std::make_unique<mscms::Transform>();
    for (DWORD i = 0; i < count; ++i) {
        const auto* profile = mscms::profiles().find(profiles[i]);
        const DWORD intent = intents[intent_count == 1 ? 0 : i];
        if (profile == nullptr || intent > INTENT_ABSOLUTE_COLORIMETRIC) {
            SetLastError(profile == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A handle of the transform's own: the caller may close its profiles at once.
        transform->chain.push_back(mscms::open_lcms_profile(profile->image));
        transform->intents.push_back(intent);
        // The failed entry is already in the chain, but returning destroys the transform with
        // everything opened so far.
        if (!transform->chain.back()) {
            SetLastError(ERROR_INVALID_PROFILE);
            return nullptr;
        }
    }
    cmsHPROFILE first = transform->chain.front().get();
    cmsHPROFILE last = transform->chain.back().get();
    // A single profile is a complete conversion only if it is a device link, which describes both
    // ends itself.
    if (count == 1 && cmsGetDeviceClass(first) != cmsSigLinkClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A device link names its input as colour space and its output as PCS. A chain ending in one
    // therefore delivers the PCS field, and a longer chain ending in another class delivers that
    // profile's colour space.
    transform->input_space = cmsGetColorSpace(first);
    transform->output_space =
        count == 1 || cmsGetDeviceClass(last) == cmsSigLinkClass ? cmsGetPCS(last) : cmsGetColorSpace(last);
    // The chain is tried at once with the spaces' own layouts, so that a refused one fails here.
    const auto in = mscms::natural_layout(transform->input_space);
    const auto out = mscms::natural_layout(transform->output_space);
    // The trial result stays in its slot, so a later TranslateColors call with the same sample
    // widths reuses it.
    if (in.channels == 0 || out.channels == 0 || mscms::lcms_transform(*transform, in, out) == nullptr) {
        SetLastError(ERROR_INVALID_TRANSFORM);
        return nullptr;
    }
    return mscms::transforms().add(std::move(transform));
}

MSCMS_EXPORT BOOL DeleteColorTransform(HTRANSFORM transform)
{
    if (!mscms::transforms().remove(transform)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Converts in chunks: records are unpacked to tight pixels, run through Little CMS and packed into
// the output records. The handle, pointers and types are checked even when count is 0, though null
// arrays are then allowed.
MSCMS_EXPORT BOOL TranslateColors(HTRANSFORM transform, const COLOR* input, DWORD count, COLORTYPE input_type,
                                  COLOR* output, COLORTYPE output_type)
{
    auto* object = mscms::transforms().find(transform);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (count > 0 && (input == nullptr || output == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto in = mscms::record_layout(input_type, object->input_space);
    const auto out = mscms::record_layout(output_type, object->output_space);
    if (!in || !out) {
        SetLastError(ERROR_COLORSPACE_MISMATCH);
        return FALSE;
    }
    cmsHTRANSFORM lcms = mscms::lcms_transform(*object, *in, *out);
    if (lcms == nullptr) {
        SetLastError(ERROR_INVALID_TRANSFORM);
        return FALSE;
    }
    std::uint8_t in_pixels[mscms::chunk_records * sizeof(COLOR)];
    std::uint8_t out_pixels[mscms::chunk_records * sizeof(COLOR)];
    // The stride of a packed pixel, which can be smaller than a record: three channels of words
    // take 6 bytes.
    const std::size_t in_bytes = in->channels * in->bytes;
    const std::size_t out_bytes = out->channels * out->bytes;
    // Must exist before the first conversion, because cmsDoTransform returns nothing and a failure
    // inside it shows only here.
    const lcms_storage::Watch storage;
    for (DWORD done = 0; done < count;) {
        // 600 records run as 256, 256 and 88.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, mscms::chunk_records));
        // The whole chunk is read before any of it is written, so input and output may be the same
        // array.
        for (DWORD i = 0; i < chunk; ++i) {
            mscms::unpack(input[done + i], *in, in_pixels + i * in_bytes);
        }
        cmsDoTransform(lcms, in_pixels, out_pixels, chunk);
        for (DWORD i = 0; i < chunk; ++i) {
            mscms::pack(out_pixels + i * out_bytes, *out, output[done + i]);
        }
        done += chunk;
    }
    // Colours converted while storage was refused are no result (lcms_storage.h).
    if (storage.refused()) {
        // The output array has already been written by now, so its contents mean nothing after
        // this failure.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

MSCMS_EXPORT BOOL SelectCMM(DWORD signature)
{
    if (signature == 0 || signature == CMM_SIGNATURE_WINDOWS) {
        mscms::selected_cmm = CMM_SIGNATURE_WINDOWS;
        return TRUE;
    }
    // An unregistered signature leaves the earlier choice in place.
    if (!mscms::cmm_registered(signature)) {
        SetLastError(ERROR_INVALID_CMM);
        return FALSE;
    }
    mscms::selected_cmm = signature;
    return TRUE;
}

// An unknown handle and an unknown info value both give 0, and neither sets the last error.
MSCMS_EXPORT DWORD GetCMMInfo(HTRANSFORM transform, DWORD info)
{
    if (mscms::transforms().find(transform) == nullptr) {
        return 0;
    }
    switch (info) {
    case CMM_IDENT:
        // The choice is module-wide: this reports the current one, not the one in force when the
        // transform was created.
        return mscms::selected_cmm;
    case CMM_WIN_VERSION:
        return 0x00050000;
    default:
        return 0;
    }
}

// An export whose signature drifts from its declared pointer type stops the build here, where a
// lookup by name would not notice.
static_assert(std::is_same_v<decltype(&::CreateMultiProfileTransform), CreateMultiProfileTransform_proc>);
static_assert(std::is_same_v<decltype(&::DeleteColorTransform), DeleteColorTransform_proc>);
static_assert(std::is_same_v<decltype(&::TranslateColors), TranslateColors_proc>);
static_assert(std::is_same_v<decltype(&::SelectCMM), SelectCMM_proc>);
static_assert(std::is_same_v<decltype(&::GetCMMInfo), GetCMMInfo_proc>);
