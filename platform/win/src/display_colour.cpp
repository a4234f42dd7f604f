// The colour folder: installing profiles into it and associating them with monitors.
#include <climits>
#include <cstdlib>
#include <string>

#include "display_internal.h"
#include "files_internal.h"
#include "last_error_internal.h"
#include "state_files.h"
#include "win/mscms.h"

namespace win {

namespace {

// Larger profiles exist only in theory; a file past this is not installed.
constexpr std::size_t install_max_profile_bytes = std::size_t{256} << 20;
// The fixed size of the header that starts an ICC profile.
constexpr std::size_t icc_header_bytes = 128;

// Tests the length and the "acsp" signature that ICC puts at offset 36. The length comes first
// because compare throws when its start lies past the end of the string.
bool is_profile_image(const std::string& bytes)
{
    return bytes.size() >= icc_header_bytes && bytes.compare(36, 4, "acsp") == 0;
}

// "/a/b.icc" gives "b.icc"; a text without a slash is returned whole.
std::string file_name_of(const std::string& posix)
{
    const std::size_t slash = posix.rfind('/');
    return slash == std::string::npos ? posix : posix.substr(slash + 1);
}

// "/a/b.icc" gives "/a". A file directly under the root gives "/", since cutting at slash 0 would
// leave an empty text.
std::string folder_of(const std::string& posix)
{
    const std::size_t slash = posix.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : posix.substr(0, slash);
}

// The same folder however it is spelt (links, "." and ".."); false when either does not exist.
bool same_folder(const std::string& a, const std::string& b)
{
    // With a null buffer realpath allocates its result, which must be freed below; it is null on
    // failure, and free accepts that.
    char* real_a = realpath(a.c_str(), nullptr);
    char* real_b = realpath(b.c_str(), nullptr);
    const bool same = real_a != nullptr && real_b != nullptr && std::string(real_a) == real_b;
    std::free(real_a);
    std::free(real_b);
    return same;
}

// The name in the colour folder of an installed profile given by name or by a path into the folder.
DWORD installed_name(const char16_t* profile, std::u16string& out)
{
    const auto folder = detail::display_folder();
    if (!folder) {
        return ERROR_PATH_NOT_FOUND;
    }
    const std::string colour = detail::colour_folder(*folder);
    std::u16string path(profile);
    // A bare name is looked up in the colour folder; anything with a separator or a colon is
    // resolved as the path it is.
    if (path.find_first_of(u"\\/:") == std::u16string::npos) {
        path = detail::windows_from_posix(colour) + u"\\" + path;
    }
    detail::Resolved_path resolved;
    if (!detail::resolve_path(path.c_str(), resolved)) {
        return GetLastError();
    }
    // A file that exists outside the colour folder is reported as not found too, because it is not
    // installed.
    if (!resolved.exists || !same_folder(folder_of(resolved.posix), colour)) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The name comes from the resolved path, not from the caller's spelling, so what gets stored
    // is the resolved file's name.
    return detail::utf8_to_utf16(file_name_of(resolved.posix), out) ? ERROR_SUCCESS : ERROR_INVALID_NAME;
}

}  // namespace

BOOL GetColorDirectoryW(const char16_t* machine, char16_t* buffer, DWORD* size)
{
    if (machine != nullptr) {
        return detail::fail_with(ERROR_NOT_SUPPORTED);
    }
    const auto folder = detail::display_folder();
    if (size == nullptr || !folder) {
        return detail::fail_with(size == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    }
    const std::u16string path = detail::windows_from_posix(detail::colour_folder(*folder));
    // The size is in bytes and includes the terminator: a path of 20 units needs 42.
    const DWORD needed = static_cast<DWORD>((path.size() + 1) * sizeof(char16_t));
    // A null buffer is the way to ask for the size: the call fails, but the bytes needed are left
    // in *size for a second call.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return detail::fail_with(ERROR_INSUFFICIENT_BUFFER);
    }
    // copy writes no terminator, so it is added by hand.
    path.copy(buffer, path.size());
    buffer[path.size()] = u'\0';
    *size = needed;
    return TRUE;
}

// Copies the file into the colour folder and does not tie it to a monitor; that is a separate call
// to AssociateColorProfileWithDeviceW, which needs the profile to be installed first.
BOOL InstallColorProfileW(const char16_t* machine, const char16_t* profile)
{
    if (machine != nullptr) {
        return detail::fail_with(ERROR_NOT_SUPPORTED);
    }
    detail::Resolved_path source;
    if (profile == nullptr || !detail::resolve_path(profile, source)) {
        return detail::fail_with(profile == nullptr ? ERROR_INVALID_PARAMETER : GetLastError());
    }
    if (!source.exists) {
        return detail::fail_with(detail::missing_error(source));
    }
    std::string bytes;
    const DWORD read = detail::read_state_file(source.posix, install_max_profile_bytes, bytes);
    // Content that is no profile and ERROR_INVALID_DATA from the read both become
    // ERROR_INVALID_PROFILE; other read errors pass through unchanged.
    if (read != ERROR_SUCCESS || !is_profile_image(bytes)) {
        return detail::fail_with(read == ERROR_SUCCESS || read == ERROR_INVALID_DATA ? ERROR_INVALID_PROFILE : read);
    }
    const auto folder = detail::display_folder();
    if (!folder) {
        return detail::fail_with(ERROR_PATH_NOT_FOUND);
    }
    const std::string colour = detail::colour_folder(*folder);
    // The folders come first, and nothing is written when they cannot be made.
    DWORD result = detail::make_folders(colour);
    if (result == ERROR_SUCCESS) {
        // Only the file name is kept, so /a/x.icc and /b/x.icc share one place in the folder.
        result = detail::replace_state_file(colour + "/" + file_name_of(source.posix), bytes);
    }
    return result == ERROR_SUCCESS ? TRUE : detail::fail_with(result);
}

BOOL AssociateColorProfileWithDeviceW(const char16_t* machine, const char16_t* profile, const char16_t* device_id)
{
    if (machine != nullptr) {
        return detail::fail_with(ERROR_NOT_SUPPORTED);
    }
    // An empty name is refused here, because installed_name would turn it into the path of the
    // colour folder itself.
    if (profile == nullptr || device_id == nullptr || profile[0] == u'\0') {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    std::u16string name;
    if (const DWORD found = installed_name(profile, name); found != ERROR_SUCCESS) {
        return detail::fail_with(found);
    }
    const DWORD result = detail::change_display_settings([&](detail::Display_settings& settings) -> DWORD {
        for (auto& adapter : settings.adapters) {
            for (auto& monitor : adapter.monitors) {
                // A monitor without an ID never matches, not even an empty device_id.
                if (monitor.id.empty() || !detail::display_names_equal(monitor.id, device_id)) {
                    continue;
                }
                auto& list = monitor.profiles;
                // Removing the name before adding it keeps the list free of duplicates and moves
                // the profile to the end: associating a again in "a, b" gives "b, a". The end
                // matters, since GetICMProfileW reports the last entry.
                std::erase_if(list,
                              [&](const std::u16string& held) { return detail::display_names_equal(held, name); });
                list.push_back(name);
                return ERROR_SUCCESS;
            }
        }
        // No monitor has this ID; an answer other than ERROR_SUCCESS keeps the settings from being
        // written.
        return ERROR_INVALID_PARAMETER;
    });
    return result == ERROR_SUCCESS ? TRUE : detail::fail_with(result);
}

}  // namespace win
