// "mscms.dll": profile handles, and the colour folder entries of the display stand-ins exported under
// their Windows names.
#include <cstring>
#include <string>
#include <type_traits>

#include "mscms_internal.h"
#include "win/files.h"

namespace mscms {

namespace {

constexpr std::size_t header_bytes = 128;

std::uint32_t be32(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    return (std::uint32_t{image[offset]} << 24) | (std::uint32_t{image[offset + 1]} << 16) |
           (std::uint32_t{image[offset + 2]} << 8) | std::uint32_t{image[offset + 3]};
}

bool has_profile_header(const std::vector<std::uint8_t>& image)
{
    return image.size() >= header_bytes && std::memcmp(image.data() + 36, "acsp", 4) == 0;
}

// The path of a PROFILE_FILENAME profile: its 16-bit units as counted (a terminator inside ends it),
// a bare name taken from the colour folder as Windows does.
bool profile_path(const win::PROFILE& profile, std::u16string& out)
{
    if (profile.pProfileData == nullptr || profile.cbDataSize < sizeof(char16_t)) {
        return false;
    }
    std::u16string path(profile.cbDataSize / sizeof(char16_t), u'\0');
    std::memcpy(path.data(), profile.pProfileData, path.size() * sizeof(char16_t));
    path.resize(std::char_traits<char16_t>::length(path.c_str()));
    if (path.empty()) {
        return false;
    }
    if (path.find_first_of(u"\\/:") == std::u16string::npos) {
        char16_t folder[win::MAX_PATH];
        win::DWORD size = sizeof folder;
        if (!win::GetColorDirectoryW(nullptr, folder, &size)) {
            return false;
        }
        path = std::u16string(folder) + u"\\" + path;
    }
    out = std::move(path);
    return true;
}

}  // namespace

Lcms_profile open_lcms_profile(const std::vector<std::uint8_t>& image)
{
    return stand_in::lcms_made_whole<Lcms_profile>([&](cmsContext context) {
        return cmsOpenProfileFromMemTHR(context, image.data(), static_cast<cmsUInt32Number>(image.size()));
    });
}

stand_in::Handle_table<Profile, win::HPROFILE>& profiles()
{
    static stand_in::Handle_table<Profile, win::HPROFILE> table;
    return table;
}

}  // namespace mscms

using namespace win;

MSCMS_EXPORT BOOL GetColorDirectoryW(const char16_t* machine, char16_t* buffer, DWORD* size)
{
    return win::GetColorDirectoryW(machine, buffer, size);
}

MSCMS_EXPORT BOOL InstallColorProfileW(const char16_t* machine, const char16_t* profile)
{
    return win::InstallColorProfileW(machine, profile);
}

MSCMS_EXPORT BOOL AssociateColorProfileWithDeviceW(const char16_t* machine, const char16_t* profile,
                                                   const char16_t* device_id)
{
    return win::AssociateColorProfileWithDeviceW(machine, profile, device_id);
}

MSCMS_EXPORT HPROFILE OpenColorProfileW(const PROFILE* profile, DWORD access, DWORD /*sharing*/, DWORD creation)
{
    if (profile == nullptr || access != PROFILE_READ || creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<mscms::Profile>();
    if (profile->dwType == PROFILE_MEMBUFFER) {
        if (profile->pProfileData == nullptr || profile->cbDataSize > stand_in::max_profile_file_bytes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(profile->pProfileData);
        object->image.assign(bytes, bytes + profile->cbDataSize);
    } else if (profile->dwType == PROFILE_FILENAME) {
        std::u16string path;
        if (!mscms::profile_path(*profile, path)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (!stand_in::read_profile_file(path, object->image)) {
            if (win::GetLastError() == ERROR_FILE_INVALID) {
                SetLastError(ERROR_INVALID_PROFILE);  // too large to be one
            }
            return nullptr;  // the file services' error
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!mscms::has_profile_header(object->image)) {
        SetLastError(ERROR_INVALID_PROFILE);
        return nullptr;
    }
    object->handle = mscms::open_lcms_profile(object->image);
    if (!object->handle) {
        SetLastError(ERROR_INVALID_PROFILE);
        return nullptr;
    }
    return mscms::profiles().add(std::move(object));
}

MSCMS_EXPORT BOOL IsColorProfileValid(HPROFILE profile, BOOL* valid)
{
    const auto* object = mscms::profiles().find(profile);
    if (object == nullptr || valid == nullptr) {
        SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto size = mscms::be32(object->image, 0);
    cmsHPROFILE handle = object->handle.get();
    // A profile is of use when some intent can be taken through it in one direction or the other. Little
    // CMS reads the tags for it; an answer it gave without the storage it asked for is no answer.
    const lcms_storage::Watch storage;
    const bool usable = cmsIsMatrixShaper(handle) || cmsIsCLUT(handle, 0, LCMS_USED_AS_INPUT) ||
                        cmsIsCLUT(handle, 0, LCMS_USED_AS_OUTPUT) || cmsGetColorSpace(handle) == cmsSigGrayData;
    if (storage.refused()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *valid = size >= mscms::header_bytes && size <= object->image.size() && usable ? TRUE : FALSE;
    return TRUE;
}

MSCMS_EXPORT BOOL GetColorProfileHeader(HPROFILE profile, PROFILEHEADER* header)
{
    const auto* object = mscms::profiles().find(profile);
    if (object == nullptr || header == nullptr) {
        SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& image = object->image;
    PROFILEHEADER out{};
    DWORD* const words[] = {&out.phSize,           &out.phCMMType,         &out.phVersion,       &out.phClass,
                            &out.phDataColorSpace, &out.phConnectionSpace, &out.phDateTime[0],   &out.phDateTime[1],
                            &out.phDateTime[2],    &out.phSignature,       &out.phPlatform,      &out.phProfileFlags,
                            &out.phManufacturer,   &out.phModel,           &out.phAttributes[0], &out.phAttributes[1],
                            &out.phRenderingIntent};
    std::size_t offset = 0;
    for (DWORD* word : words) {
        *word = mscms::be32(image, offset);
        offset += 4;
    }
    for (LONG& value : out.phIlluminant) {
        value = static_cast<LONG>(mscms::be32(image, offset));
        offset += 4;
    }
    out.phCreator = mscms::be32(image, offset);
    offset += 4;
    std::memcpy(out.phReserved, image.data() + offset, sizeof out.phReserved);
    *header = out;
    return TRUE;
}

MSCMS_EXPORT BOOL CloseColorProfile(HPROFILE profile)
{
    if (!mscms::profiles().remove(profile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Callers bind the entries with the types of win/mscms.h: the exports must have exactly those.
static_assert(std::is_same_v<decltype(&::GetColorDirectoryW), GetColorDirectoryW_proc>);
static_assert(std::is_same_v<decltype(&::InstallColorProfileW), InstallColorProfileW_proc>);
static_assert(std::is_same_v<decltype(&::AssociateColorProfileWithDeviceW), AssociateColorProfileWithDeviceW_proc>);
static_assert(std::is_same_v<decltype(&::OpenColorProfileW), OpenColorProfileW_proc>);
static_assert(std::is_same_v<decltype(&::IsColorProfileValid), IsColorProfileValid_proc>);
static_assert(std::is_same_v<decltype(&::GetColorProfileHeader), GetColorProfileHeader_proc>);
static_assert(std::is_same_v<decltype(&::CloseColorProfile), CloseColorProfile_proc>);
