// The message box as a line on standard error.
#include "win/window.h"

#include <cstdio>
#include <string>

#include "win/nls.h"

namespace win {

namespace {

// UTF-8 for the terminal; a unit that is not valid UTF-16 shows as U+FFFD rather than losing the line.
std::string utf8_of(const char16_t* text)
{
    if (text == nullptr || text[0] == u'\0') {
        return {};
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.pop_back();  // the terminator
    return out;
}

}  // namespace

int MessageBoxW(HWND /*owner*/, const char16_t* text, const char16_t* caption, UINT /*type*/)
{
    std::string line = utf8_of(caption);
    if (!line.empty()) {
        line += ": ";
    }
    line += utf8_of(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return IDOK;
}

}  // namespace win
