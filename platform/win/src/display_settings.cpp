// The display settings file: its text form, the default desktop, and reading and changing it.
#include "display_internal.h"

#include <charconv>
#include <cstdio>

#include "files_internal.h"
#include "state_files.h"

namespace win::detail {

namespace {

// Turns a line-based text file into Display_settings and back, and edits that file under a lock.
// The parser goes line by line: a keyword, one blank, a value, with fields belonging to the
// adapter or monitor line read last. Reading falls back to the default desktop when there is no
// file; changing locks, loads, runs the caller's callback and then replaces the whole file. The
// value parsers write their output only on success, so a refused line leaves nothing half set. The
// lookups at the end work on settings already in memory.
constexpr const char* settings_file = "displays.txt";
constexpr const char* lock_file = "displays.lock";
// Four hex digits for each 16-bit word, so one length comparison refuses a short or long ramp
// before any digit is read.
constexpr std::size_t gamma_hex_digits = gamma_ramp_words * 4;

std::string_view trim_line_end(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// A text field of at most `units` - 1 characters.
bool parse_text(std::string_view value, std::size_t units, std::u16string& out)
{
    // The limit counts UTF-16 units after conversion, not bytes: with `units` 32, a text of 31
    // units passes and one of 32 is refused.
    std::u16string text;
    if (!utf8_to_utf16(value, text) || text.size() >= units) {
        return false;
    }
    out = std::move(text);
    return true;
}

// Decimal, or hexadecimal after 0x: "10" gives 10 and "0x10" gives 16. A bare "0x" is too short
// for the prefix test, so it is read as decimal, stops at the x and is refused.
bool parse_flags(std::string_view value, DWORD& out)
{
    int base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        value.remove_prefix(2);
        base = 16;
    }
    DWORD flags = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), flags, base);
    if (error != std::errc() || end != value.data() + value.size()) {
        return false;
    }
    out = flags;
    return true;
}

// Left, top, right, bottom with exactly one blank between them. A second blank fails because
// from_chars skips no white space; negative numbers are accepted.
bool parse_rect(std::string_view value, RECT& out)
{
    LONG numbers[4] = {};
    const char* at = value.data();
    const char* const end = value.data() + value.size();
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') {
                return false;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc()) {
            return false;
        }
        at = next;
    }
    // Equal edges pass, so an empty rectangle is legal; an inverted one or text after the fourth
    // number is not.
    if (at != end || numbers[2] < numbers[0] || numbers[3] < numbers[1]) {
        return false;
    }
    out = RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

bool parse_gamma(std::string_view value, Gamma_words& out)
{
    if (value.size() != gamma_hex_digits) {
        return false;
    }
    Gamma_words words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char* start = value.data() + i * 4;
        const auto [end, error] = std::from_chars(start, start + 4, words[i], 16);
        // from_chars reports success even when it stops early, so "12G4" is caught only by the end
        // check.
        if (error != std::errc() || end != start + 4) {
            return false;
        }
    }
    out = words;
    return true;
}

// A field that adapters and monitors share.
bool parse_device_field(std::string_view keyword, std::string_view value, Display_device& device)
{
    if (keyword == "string") {
        return parse_text(value, display_text_units, device.text);
    }
    if (keyword == "id") {
        return parse_text(value, display_text_units, device.id);
    }
    if (keyword == "key") {
        return parse_text(value, display_text_units, device.key);
    }
    // Last stop for a keyword nobody has claimed: the false makes the whole file invalid instead
    // of skipping the line.
    return keyword == "flags" && parse_flags(value, device.flags);
}

// Profiles add up in file order, one per line, while a repeated shared field overwrites the
// earlier value.
bool parse_monitor_field(std::string_view keyword, std::string_view value, Display_monitor& monitor)
{
    if (keyword != "profile") {
        return parse_device_field(keyword, value, monitor);
    }
    std::u16string name;
    if (!parse_text(value, MAX_PATH, name)) {
        return false;
    }
    monitor.profiles.push_back(std::move(name));
    return true;
}

bool parse_adapter_field(std::string_view keyword, std::string_view value, Display_adapter& adapter)
{
    RECT rect{};
    if (keyword == "rect" || keyword == "work") {
        if (!parse_rect(value, rect)) {
            return false;
        }
        (keyword == "rect" ? adapter.rect : adapter.work) = rect;
        return true;
    }
    if (keyword == "gamma") {
        Gamma_words gamma{};
        if (!parse_gamma(value, gamma)) {
            return false;
        }
        adapter.gamma = gamma;
        return true;
    }
    return parse_device_field(keyword, value, adapter);
}

void put_text(std::string& out, const char* keyword, const std::u16string& text)
{
    // The parser refuses a keyword without a value, so an empty text has to be left out for the
    // file to read back.
    if (text.empty()) {
        return;
    }
    std::string utf8;
    utf16_to_utf8(text, utf8);
    // The reader takes one CR before the line feed as part of the line end (files edited on Windows):
    // a text that ends in CR itself gets that CR line end, so that its own CR reads back.
    out.append(keyword).append(" ").append(utf8).append(utf8.back() == '\r' ? "\r\n" : "\n");
}

// The lines of the fields adapters and monitors share, after the one that starts the device.
void put_device(std::string& out, const char* keyword, const Display_device& device)
{
    put_text(out, keyword, device.name);
    put_text(out, "string", device.text);
    put_text(out, "id", device.id);
    put_text(out, "key", device.key);
    // Needs 18 bytes: 8 for "flags 0x", 8 digits, the line feed and the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "flags 0x%08X\n", static_cast<unsigned>(device.flags));
    out += buffer;
}

void put_rect(std::string& out, const char* keyword, const RECT& rect)
{
    out.append(keyword)
        .append(" ")
        .append(std::to_string(rect.left))
        .append(" ")
        .append(std::to_string(rect.top))
        .append(" ")
        .append(std::to_string(rect.right))
        .append(" ")
        .append(std::to_string(rect.bottom))
        .append("\n");
}

void put_gamma(std::string& out, const Gamma_words& gamma)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += "gamma ";
    for (const WORD word : gamma) {
        // Highest digit first with leading zeros kept: 0x0A1B is written as 0A1B. parse_gamma
        // relies on the fixed width, as nothing separates the words.
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += digits[(word >> shift) & 0xF];
        }
    }
    out += '\n';
}

std::string settings_path(const std::string& folder)
{
    return folder + "/" + settings_file;
}

// The file's settings; ERROR_FILE_NOT_FOUND when there is no file.
DWORD load_settings(const std::string& folder, Display_settings& out)
{
    std::string text;
    const DWORD read = read_state_file(settings_path(folder), display_max_file_bytes, text);
    if (read != ERROR_SUCCESS) {
        // A missing folder means the same as a missing file: nothing stored yet. Other errors pass
        // through, so an unreadable file is not taken for an absent one.
        return read == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : read;
    }
    return parse_display_settings(text, out) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

}  // namespace

Gamma_words linear_gamma()
{
    Gamma_words words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The ramp restarts every 256 words. Multiplying by 257 puts the same byte in both halves,
        // so 1 gives 0x0101 and 255 gives 0xFFFF, the full 16-bit range.
        words[i] = static_cast<WORD>((i % 256) * 257);
    }
    return words;
}

// Reading and changing both start from this when there is no file, so a first change edits the
// same desktop that readers were shown.
Display_settings default_display_settings()
{
    Display_adapter adapter;
    adapter.name = u"\\\\.\\DISPLAY1";
    adapter.text = u"Lumora Display Adapter";
    adapter.id = u"PCI\\VEN_0000&DEV_0000";
    adapter.flags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
    adapter.rect = RECT{0, 0, 1920, 1080};
    adapter.work = RECT{0, 0, 1920, 1040};
    Display_monitor monitor;
    monitor.name = u"\\\\.\\DISPLAY1\\Monitor0";
    monitor.text = u"Generic Monitor";
    monitor.id = u"MONITOR\\LUM0001\\0000";
    monitor.flags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    adapter.monitors.push_back(std::move(monitor));
    Display_settings settings;
    settings.adapters.push_back(std::move(adapter));
    return settings;
}

// Works on a local copy, so a bad line anywhere leaves `out` as it was. Empty text succeeds with
// no adapters; the default desktop is not put in its place.
bool parse_display_settings(std::string_view text, Display_settings& out)
{
    Display_settings settings;
    // The monitor that takes the next fields, or null while the adapter does. It points into a
    // vector that may move its elements when it grows, so it is set anew after each push_back of a
    // monitor and cleared for each new adapter.
    Display_monitor* monitor = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim_line_end(text.substr(0, end));
        // Without a final line feed `end` is npos, and end + 1 would wrap to 0 and repeat the same
        // line for ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t blank = line.find(' ');
        // Both "key" and "key " fail here. Only the first blank splits, so further blanks stay in
        // the value.
        if (blank == std::string_view::npos || blank + 1 == line.size()) {
            return false;
        }
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        if (keyword == "adapter") {
            Display_adapter adapter;
            // Names must differ by more than case, because find_adapter returns the first match
            // and would never reach a second one.
            if (!parse_text(value, display_name_units, adapter.name) ||
                find_adapter(settings, adapter.name) != nullptr) {
                return false;
            }
            settings.adapters.push_back(std::move(adapter));
            monitor = nullptr;
        } else if (settings.adapters.empty()) {
            return false;
        } else if (keyword == "monitor") {
            Display_monitor next;
            if (!parse_text(value, display_name_units, next.name)) {
                return false;
            }
            auto& monitors = settings.adapters.back().monitors;
            monitors.push_back(std::move(next));
            monitor = &monitors.back();
        } else if (monitor != nullptr ? !parse_monitor_field(keyword, value, *monitor)
                                      : !parse_adapter_field(keyword, value, settings.adapters.back())) {
            return false;
        }
    }
    out = std::move(settings);
    return true;
}

// An adapter's own fields must come before its first monitor: after a monitor line, a rect, work
// or gamma line would go to the monitor and be refused. Comments in an edited file do not survive
// the rewrite, since the parser drops them.
std::string format_display_settings(const Display_settings& settings)
{
    std::string out = "# Display settings of the Lumora stand-ins\n";
    for (const auto& adapter : settings.adapters) {
        out += '\n';
        put_device(out, "adapter", adapter);
        if (adapter.rect) {
            put_rect(out, "rect", *adapter.rect);
        }
        if (adapter.work) {
            put_rect(out, "work", *adapter.work);
        }
        // A linear ramp is not written, so it reads back as no gamma line at all.
        if (adapter.gamma && *adapter.gamma != linear_gamma()) {
            put_gamma(out, *adapter.gamma);
        }
        for (const auto& monitor : adapter.monitors) {
            put_device(out, "monitor", monitor);
            for (const auto& profile : monitor.profiles) {
                put_text(out, "profile", profile);
            }
        }
    }
    return out;
}

std::optional<std::string> display_folder()
{
    return user_state_folder("LUMORA_DISPLAY_DIR", "display");
}

std::string colour_folder(const std::string& display_folder)
{
    return display_folder + "/color";
}

// Only a missing file or folder gives the defaults. Any other failure leaves `out` unchanged and
// is both returned and set as the last error.
DWORD read_display_settings(Display_settings& out)
{
    const auto folder = display_folder();
    DWORD result = ERROR_FILE_NOT_FOUND;
    if (folder) {
        result = load_settings(*folder, out);
    }
    if (result == ERROR_FILE_NOT_FOUND) {
        out = default_display_settings();
        return ERROR_SUCCESS;
    }
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
    }
    return result;
}

// A callback result other than ERROR_SUCCESS is returned as it is and the file is not written.
// Having no folder is an error here, unlike in reading, because there is nowhere to store the
// result.
DWORD change_display_settings(const std::function<DWORD(Display_settings&)>& change)
{
    const auto folder = display_folder();
    if (!folder) {
        return ERROR_PATH_NOT_FOUND;
    }
    if (const DWORD made = make_folders(*folder); made != ERROR_SUCCESS) {
        return made;
    }
    // Held until return, over loading, callback and replacing, so that two changes cannot start
    // from the same old file and lose one of them. The folder is made first because the lock file
    // lives in it.
    const State_lock lock(*folder + "/" + lock_file);
    if (lock.error() != ERROR_SUCCESS) {
        return lock.error();
    }
    Display_settings settings;
    DWORD result = load_settings(*folder, settings);
    if (result == ERROR_FILE_NOT_FOUND) {
        settings = default_display_settings();
    } else if (result != ERROR_SUCCESS) {
        // A damaged file stops the change, so it is not overwritten with defaults.
        return result;
    }
    result = change(settings);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    return replace_state_file(settings_path(*folder), format_display_settings(settings));
}

bool display_names_equal(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && upper_case(a) == upper_case(b);
}

// The pointer leads into settings.adapters and holds only until an adapter is added or removed;
// null when no name matches.
Display_adapter* find_adapter(Display_settings& settings, std::u16string_view name)
{
    for (auto& adapter : settings.adapters) {
        if (display_names_equal(adapter.name, name)) {
            return &adapter;
        }
    }
    return nullptr;
}

// A true answer guarantees that adapter.rect has a value.
bool is_desktop_monitor(const Display_adapter& adapter)
{
    return (adapter.flags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0 &&
           (adapter.flags & DISPLAY_DEVICE_MIRRORING_DRIVER) == 0 && adapter.rect.has_value();
}

// The first desktop adapter flagged primary wins, else the first desktop adapter. A primary flag
// on a detached adapter does not count, and with no desktop adapter the answer is null.
const Display_adapter* primary_display(const Display_settings& settings)
{
    const Display_adapter* first = nullptr;
    for (const auto& adapter : settings.adapters) {
        if (!is_desktop_monitor(adapter)) {
            continue;
        }
        if ((adapter.flags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
            return &adapter;
        }
        if (first == nullptr) {
            first = &adapter;
        }
    }
    return first;
}

}  // namespace win::detail
