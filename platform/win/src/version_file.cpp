// The version block of a module file, read from the file's version section, and a loaded module's
// link time.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "elf_sections.h"
#include "files_internal.h"
#include "modules_internal.h"
#include "win/nls.h"
#include "win/resource_directory.h"
#include "win/version.h"

namespace win {

namespace {

// A block's length is a 16-bit field.
constexpr std::size_t max_version_block = 0xFFFF;
// Three 16-bit fields open a node: length, value length and type. A shorter block cannot hold even
// these.
constexpr std::size_t min_version_block = 6;

// The file's block, exactly as many bytes as its root says; false with the last error set.
bool read_block(const char16_t* file, std::vector<std::uint8_t>& out)
{
    if (file == nullptr || file[0] == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    detail::Resolved_path path;
    // No error is set here; the promise above relies on resolve_path having set one.
    if (!detail::resolve_path(file, path)) {
        return false;
    }
    if (!path.exists) {
        SetLastError(detail::missing_error(path));
        return false;
    }
    std::vector<std::uint8_t> section;
    // The reader returns its error code, so it is passed on to SetLastError below.
    const DWORD error = detail::elf_read_section(path.posix, version_section_name, max_version_block, section);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    // Must come before the length is read, which needs the first two bytes.
    if (section.size() < min_version_block) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    // Little-endian: bytes 0x5C 0x03 give 0x035C, which is 860.
    const std::size_t length = static_cast<std::size_t>(section[0] | (section[1] << 8));
    // A section may be longer than its block but not shorter. With length 860, a section of 864
    // bytes loses its last 4 in the resize, while one of 800 is refused. VerQueryValueW takes this
    // same field as the number of bytes it may read, so the copy handed out must hold them all.
    if (length < min_version_block || length > section.size()) {
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }
    section.resize(length);
    out = std::move(section);
    return true;
}

bool widen(const char* file, std::u16string& out)
{
    if (file == nullptr) {
        return false;
    }
    // A source length of -1 counts the terminator too, so "a.so" needs 5 units and an empty name
    // needs 1. The empty name therefore passes here and is refused later by read_block.
    const int needed = MultiByteToWideChar(CP_ACP, 0, file, -1, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_ACP, 0, file, -1, out.data(), needed) == needed;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const char16_t* file, DWORD* handle)
{
    // Cleared before the file is read, so the caller sees 0 on failure as well.
    if (handle != nullptr) {
        *handle = 0;
    }
    std::vector<std::uint8_t> block;
    if (!read_block(file, block)) {
        return 0;
    }
    // At least 6 on success, so 0 can only mean failure.
    return static_cast<DWORD>(block.size());
}

DWORD GetFileVersionInfoSizeA(const char* file, DWORD* handle)
{
    std::u16string wide;
    if (!widen(file, wide)) {
        // This return never reaches the wide version, which would have cleared the handle.
        if (handle != nullptr) {
            *handle = 0;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return GetFileVersionInfoSizeW(wide.c_str(), handle);
}

BOOL GetFileVersionInfoW(const char16_t* file, DWORD /*handle*/, DWORD size, void* data)
{
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::uint8_t> block;
    if (!read_block(file, block)) {
        return FALSE;
    }
    // The file is read afresh on each call, so the size is checked against the block as it is now.
    // A buffer that is too small receives nothing.
    if (size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL GetFileVersionInfoA(const char* file, DWORD handle, DWORD size, void* data)
{
    std::u16string wide;
    if (!widen(file, wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetFileVersionInfoW(wide.c_str(), handle, size, data);
}

DWORD GetTimestampForLoadedLibrary(HMODULE module)
{
    std::string path;
    if (!detail::module_posix_path(module, path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // Tests pin the link time; a build has no other record of it than the file's own time.
    if (const char* setting = std::getenv("LUMORA_LINK_TIME"); setting != nullptr && setting[0] != '\0') {
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(setting, &end, 10);
        // The number must run to the end of the text and fit a DWORD; "12x" stops at the x. A
        // leading minus is refused because strtoull accepts it and wraps the result. A refused
        // setting falls through to the file's time.
        if (errno == 0 && end != nullptr && *end == '\0' && value <= std::numeric_limits<DWORD>::max() &&
            setting[0] != '-') {
            return static_cast<DWORD>(value);
        }
    }
    struct stat info {};
    // A time before 1970 is refused, since the unsigned cast below would make it huge.
    if (stat(path.c_str(), &info) != 0 || info.st_mtime < 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const auto seconds = static_cast<unsigned long long>(info.st_mtime);
    // Times past 4,294,967,295 stay at that maximum instead of wrapping to a small value.
    return static_cast<DWORD>(std::min<unsigned long long>(seconds, std::numeric_limits<DWORD>::max()));
}

}  // namespace win
