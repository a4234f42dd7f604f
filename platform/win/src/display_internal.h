// Private to the display stand-ins: the display settings (see win/display.h) as the calls see them,
// and the folders they live in.
#ifndef LUMORA_PLATFORM_WIN_SRC_DISPLAY_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_DISPLAY_INTERNAL_H

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/display.h"

namespace win::detail {

// Units of the name, text, ID and key fields of DISPLAY_DEVICEW, terminator included.
inline constexpr std::size_t display_name_units = 32;
inline constexpr std::size_t display_text_units = 128;
// The settings file is small; anything past this is not one.
inline constexpr std::size_t display_max_file_bytes = std::size_t{1} << 20;

using Gamma_words = std::array<WORD, gamma_ramp_words>;

// What adapters and monitors both have: the fields of DISPLAY_DEVICEW.
struct Display_device {
    std::u16string name;
    std::u16string text;
    std::u16string id;
    std::u16string key;
    DWORD flags = 0;
};

struct Display_monitor : Display_device {
    std::vector<std::u16string> profiles;  // names in the colour folder, in the order associated
};

struct Display_adapter : Display_device {
    std::optional<RECT> rect;
    std::optional<RECT> work;
    std::optional<Gamma_words> gamma;  // none: linear
    std::vector<Display_monitor> monitors;
};

struct Display_settings {
    std::vector<Display_adapter> adapters;
};

// The settings when no file holds them: one primary display.
Display_settings default_display_settings();
// The text form and back. Parsing is false (out untouched) for text that is not the form.
bool parse_display_settings(std::string_view text, Display_settings& out);
std::string format_display_settings(const Display_settings& settings);

// The display folder (POSIX), or nothing when it cannot be found.
std::optional<std::string> display_folder();
// The colour folder in the display folder.
std::string colour_folder(const std::string& display_folder);

// The settings as they stand: the file, or the default desktop when there is none (or no folder).
// ERROR_SUCCESS, or ERROR_INVALID_DATA (and the last error set) when the file is not the form.
DWORD read_display_settings(Display_settings& out);
// Reads the settings under the folder's lock, applies the change and writes them when the change
// answers ERROR_SUCCESS. Its answer or the error of reading or writing.
DWORD change_display_settings(const std::function<DWORD(Display_settings&)>& change);

// Names compare without regard to case.
bool display_names_equal(std::u16string_view a, std::u16string_view b);
Display_adapter* find_adapter(Display_settings& settings, std::u16string_view name);
// An adapter that is a monitor of the desktop.
bool is_desktop_monitor(const Display_adapter& adapter);
// The adapter of the primary display, or null when the desktop has none.
const Display_adapter* primary_display(const Display_settings& settings);

// The linear ramp: entry i of each channel is i x 257.
Gamma_words linear_gamma();

}  // namespace win::detail

#endif  // LUMORA_PLATFORM_WIN_SRC_DISPLAY_INTERNAL_H
