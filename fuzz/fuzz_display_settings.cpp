// Feeds outside bytes to the reader of the display settings file (win/display.h). What reads is
// written again and read back: the writer promises that its text reads as the same settings, so the
// second text must equal the first. The primary display is looked up on the way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../platform/win/src/display_internal.h"

namespace {

// Files past this add nothing the reader does not already see in smaller ones.
constexpr std::size_t max_input = 1 << 16;

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "display settings invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > max_input) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    win::detail::Display_settings settings;
    if (!win::detail::parse_display_settings(text, settings)) {
        return 0;
    }
    if (const auto* primary = win::detail::primary_display(settings)) {
        require(win::detail::is_desktop_monitor(*primary), "the primary display is on the desktop");
    }
    const std::string written = win::detail::format_display_settings(settings);
    win::detail::Display_settings again;
    require(win::detail::parse_display_settings(written, again), "written settings read back");
    require(win::detail::format_display_settings(again) == written, "written settings read back the same");
    return 0;
}
