// POSIX paths handed to the library as the program hands them. A path's bytes are in the system's
// encoding, UTF-8, as the file stand-ins keep names on disk (win/files.h); the viewer gives the plug-in
// a document's path decoded from it by MultiByteToWideChar with CP_UTF8 (win/nls.h), and the stand-ins
// map a 16-bit path back to those bytes. text_test::widen, which makes each byte a unit of its own,
// gives other letters for any byte above ASCII: a checkout or temporary folder whose path holds "ü"
// would not be found. The A forms of the services take 8-bit text in Windows-1252 instead (ansi_path).
// Header only: it adds the platform library to a test program only where used.
#ifndef LUMORA_TESTS_SUPPORT_WIDE_PATH_H
#define LUMORA_TESTS_SUPPORT_WIDE_PATH_H

#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "win/nls.h"

namespace text_test {

// The path in 16-bit units, decoded by the platform's own conversion. A path that is no UTF-8, or too
// long for the conversion, throws std::invalid_argument, which fails the test that asked for it.
inline std::u16string wide_path(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::invalid_argument("a path too long to convert");
    }
    const int size = static_cast<int>(bytes.size());
    const int units = win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0) throw std::invalid_argument("a path that is no UTF-8: " + bytes);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), units);
    return wide;
}

// The path as the A forms of the services take it: 8-bit text in the ANSI code page, Windows-1252
// (win/nls.h), made from wide_path as a caller of those forms makes it (the viewer's path_to_system
// does the same). Nothing when 1252 cannot hold one of its characters.
inline std::optional<std::string> ansi_path(const std::filesystem::path& path)
{
    const std::u16string wide = wide_path(path);
    if (wide.empty()) return std::string();
    const int units = static_cast<int>(wide.size());
    win::BOOL replaced = 0;  // not FALSE, which Little CMS defines as a macro
    const int size = win::WideCharToMultiByte(win::CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, &replaced);
    if (size <= 0 || replaced != 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    win::WideCharToMultiByte(win::CP_ACP, 0, wide.data(), units, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace text_test

#endif  // LUMORA_TESTS_SUPPORT_WIDE_PATH_H
