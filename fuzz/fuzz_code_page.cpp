// Feeds outside bytes through the code-page conversions: as 8-bit text in 1252 or UTF-8 (lenient and
// strict) and, reinterpreted, as UTF-16 units. Checks the size query against the conversion, that
// 1252 round-trips exactly, and that UTF-8 decoding yields well-formed UTF-16 that survives a round
// trip through UTF-8.
#include "win/nls.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Keeps a run short; longer texts add nothing the conversions do not already see.
constexpr std::size_t kMaxBytes = 1 << 16;

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "code page invariant broken: %s\n", what);
        std::abort();
    }
}

std::u16string to_wide(win::UINT page, win::DWORD flags, const std::string& bytes)
{
    const int length = static_cast<int>(bytes.size());
    const int needed = win::MultiByteToWideChar(page, flags, bytes.data(), length, nullptr, 0);
    if (needed == 0) return {};
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    const int written = win::MultiByteToWideChar(page, flags, bytes.data(), length, out.data(), needed);
    require(written == needed, "MultiByteToWideChar wrote other than it asked for");
    return out;
}

std::string to_narrow(win::UINT page, const std::u16string& units)
{
    const int length = static_cast<int>(units.size());
    const int needed = win::WideCharToMultiByte(page, 0, units.data(), length, nullptr, 0, nullptr, nullptr);
    require(needed > 0, "WideCharToMultiByte failed on a non-empty text");
    std::string out(static_cast<std::size_t>(needed), '\0');
    const int written = win::WideCharToMultiByte(page, 0, units.data(), length, out.data(), needed, nullptr, nullptr);
    require(written == needed, "WideCharToMultiByte wrote other than it asked for");
    return out;
}

bool well_formed_utf16(const std::u16string& units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > kMaxBytes) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string ansi = to_wide(win::CP_ACP, 0, bytes);
    require(ansi.size() == bytes.size(), "1252 gives one unit per byte");
    require(to_narrow(win::CP_ACP, ansi) == bytes, "1252 round trip");

    const std::u16string utf16 = to_wide(win::CP_UTF8, 0, bytes);
    require(!utf16.empty(), "lenient UTF-8 decoding never fails");
    require(well_formed_utf16(utf16), "decoded UTF-8 is well-formed UTF-16");
    require(to_wide(win::CP_UTF8, 0, to_narrow(win::CP_UTF8, utf16)) == utf16, "UTF-8 round trip");
    const std::u16string strict = to_wide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, bytes);
    require(strict.empty() || strict == utf16, "strict decoding agrees where it succeeds");
    // Well-formed input, and only that, is reproduced by encoding its decoding.
    require(strict.empty() == (to_narrow(win::CP_UTF8, utf16) != bytes),
            "strict decoding fails exactly on ill-formed input");

    // The same bytes as UTF-16 units, with whatever surrogates they happen to hold.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    if (!units.empty()) {
        const std::string encoded = to_narrow(win::CP_UTF8, units);
        require(well_formed_utf16(to_wide(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, encoded)),
                "encoded UTF-8 is well-formed");
        require(!to_narrow(win::CP_ACP, units).empty(), "1252 encoding never fails");
    }
    return 0;
}
