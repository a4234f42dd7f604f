// Device contexts of displays: the profiles a display uses and its gamma ramp.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display_internal.h"
#include "files_internal.h"
#include "win/display.h"

namespace win {

namespace {

using detail::Display_adapter;
using detail::Display_settings;

struct Context {
    // Kept as a name and not as a pointer, since each call reads the settings afresh and looks the
    // adapter up again.
    std::u16string adapter;  // the name of the display's adapter
    // Also set when the primary adapter was asked for by its own name. It decides whether the
    // run's profile applies.
    bool primary = false;    // made for "DISPLAY"
};

// The contexts CreateDCW gave out; a handle is accepted only while it is listed here.
struct Context_table {
    // Guards live and is held for each lookup, insertion and removal.
    std::mutex lock;
    // The table owns the contexts. Each is allocated on its own, so the address that serves as its
    // key stays the same.
    std::map<HDC, std::unique_ptr<Context>> live;
};

Context_table& contexts()
{
    static Context_table table;
    return table;
}

// A copy of the context, so that no lock is held while the settings are read.
bool find_context(HDC handle, Context& out)
{
    auto& table = contexts();
    std::lock_guard guard(table.lock);
    const auto found = table.live.find(handle);
    if (found == table.live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Copied while the lock is held: once it is released, DeleteDC on another thread may destroy
    // the original.
    out = *found->second;
    return true;
}

// The profile the hosting program gave for the run; empty: none.
struct Run_profile {
    std::mutex lock;
    std::string path;
};

Run_profile& run_profile_setting()
{
    static Run_profile setting;
    return setting;
}

// The run's profile: the one the hosting program gave, else LUMORA_DISPLAY_PROFILE; empty: none.
std::string run_profile()
{
    auto& setting = run_profile_setting();
    {
        // Returning a copy from inside this scope keeps the text valid if set_run_display_profile
        // changes it afterwards.
        std::lock_guard guard(setting.lock);
        if (!setting.path.empty()) {
            return setting.path;
        }
    }
    const char* variable = std::getenv("LUMORA_DISPLAY_PROFILE");
    return variable != nullptr ? std::string(variable) : std::string();
}

// The full paths of the profiles the context's display uses, in the order they were associated.
bool display_profiles(HDC handle, std::vector<std::u16string>& out)
{
    Context context;
    Display_settings settings;
    if (!find_context(handle, context) || detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return false;
    }
    out.clear();
    // On the primary display the run's profile replaces the associated ones completely and becomes
    // the only entry. Contexts of other displays ignore it.
    if (const std::string run = run_profile(); context.primary && !run.empty()) {
        std::u16string path;
        // A leading slash marks a POSIX path, which is converted; any other text is passed on as
        // it stands, only changed to UTF-16.
        if (run[0] == '/') {
            path = detail::windows_from_posix(run);
        } else if (!detail::utf8_to_utf16(run, path)) {
            return true;  // a setting that names nothing
        }
        out.push_back(std::move(path));
        return true;
    }
    const auto* adapter = detail::find_adapter(settings, context.adapter);
    const auto folder = detail::display_folder();
    // Having no profiles is a success with an empty list; false is kept for a bad handle or
    // unreadable settings. The callers turn the empty list into their own failure.
    if (adapter == nullptr || adapter->monitors.empty() || !folder) {
        return true;
    }
    const std::u16string colour_folder = detail::windows_from_posix(detail::colour_folder(*folder)) + u"\\";
    // Only the adapter's first monitor counts; profiles of further monitors are not listed.
    for (const auto& name : adapter->monitors.front().profiles) {
        out.push_back(colour_folder + name);
    }
    return true;
}

}  // namespace

// An empty path withdraws the setting, after which LUMORA_DISPLAY_PROFILE applies again. Contexts
// that already exist follow the change, since the profile is looked up at each query.
void set_run_display_profile(const std::string& path)
{
    auto& setting = run_profile_setting();
    std::lock_guard guard(setting.lock);
    setting.path = path;
}

HDC CreateDCW(const char16_t* driver)
{
    Display_settings settings;
    if (driver == nullptr || detail::read_display_settings(settings) != ERROR_SUCCESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto context = std::make_unique<Context>();
    const Display_adapter* adapter = nullptr;
    if (detail::display_names_equal(driver, u"DISPLAY")) {
        adapter = detail::primary_display(settings);
        context->primary = true;
    } else {
        adapter = detail::find_adapter(settings, driver);
        // The null test is needed because a desktop without a primary display would otherwise
        // compare equal to an adapter that was not found.
        context->primary = adapter != nullptr && adapter == detail::primary_display(settings);
    }
    // An adapter that is known but not part of the desktop gets no context.
    if (adapter == nullptr || !detail::is_desktop_monitor(*adapter)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    context->adapter = adapter->name;
    // The handle is the context's own address: unique while it lives, and never null.
    const auto handle = reinterpret_cast<HDC>(context.get());
    auto& table = contexts();
    std::lock_guard guard(table.lock);
    // Moving the pointer hands ownership to the table but leaves the object where it is, so the
    // handle taken before still matches.
    table.live.emplace(handle, std::move(context));
    return handle;
}

BOOL DeleteDC(HDC context)
{
    auto& table = contexts();
    std::lock_guard guard(table.lock);
    // Erasing the entry also frees the context. A second call with the same handle finds nothing
    // and fails, and a call already under way goes on with its own copy.
    if (table.live.erase(context) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetICMProfileW(HDC context, DWORD* size, char16_t* file_name)
{
    std::vector<std::u16string> profiles;
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!display_profiles(context, profiles)) {
        return FALSE;
    }
    if (profiles.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The profile associated last is the one in force.
    const std::u16string& path = profiles.back();
    // Counted in UTF-16 units with the terminator, not in bytes as in GetColorDirectoryW: a path
    // of 8 units needs 9.
    const DWORD needed = static_cast<DWORD>(path.size() + 1);
    // A null buffer asks for the size; the call fails but leaves the units needed in *size.
    if (file_name == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(path.begin(), path.end(), file_name);
    file_name[path.size()] = u'\0';
    *size = needed;
    return TRUE;
}

int EnumICMProfilesW(HDC context, ICMENUMPROCW callback, LPARAM data)
{
    std::vector<std::u16string> profiles;
    // -1 means the callback was never called: there was none, the profiles could not be read, or
    // the list is empty.
    if (callback == nullptr || !display_profiles(context, profiles) || profiles.empty()) {
        return -1;
    }
    int answer = -1;
    for (auto& path : profiles) {
        // The text belongs to this call's list, so a callback that wants to keep the path must
        // copy it.
        answer = callback(path.data(), data);
        // An answer of 0 ends the enumeration and is returned; otherwise the result is the last
        // callback's answer.
        if (answer == 0) {
            break;
        }
    }
    return answer;
}

BOOL GetDeviceGammaRamp(HDC context, WORD* ramp)
{
    Context found;
    Display_settings settings;
    if (ramp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find_context(context, found) || detail::read_display_settings(settings) != ERROR_SUCCESS) {
        return FALSE;
    }
    const auto* adapter = detail::find_adapter(settings, found.adapter);
    // The linear ramp stands in both when no ramp is stored and when the adapter has left the
    // settings; SetDeviceGammaRamp fails in the second case. The caller's buffer must hold
    // gamma_ramp_words entries.
    const auto words = adapter != nullptr && adapter->gamma ? *adapter->gamma : detail::linear_gamma();
    std::copy(words.begin(), words.end(), ramp);
    return TRUE;
}

BOOL SetDeviceGammaRamp(HDC context, const WORD* ramp)
{
    Context found;
    if (ramp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find_context(context, found)) {
        return FALSE;
    }
    detail::Gamma_words words{};
    // Reads gamma_ramp_words entries from the caller, before the settings are locked.
    std::copy_n(ramp, words.size(), words.begin());
    const DWORD result = detail::change_display_settings([&](Display_settings& settings) -> DWORD {
        auto* adapter = detail::find_adapter(settings, found.adapter);
        if (adapter == nullptr) {
            return ERROR_INVALID_HANDLE;  // the display went away since the context was made
        }
        // The ramp is stored in the display settings and not in the context, so it outlives
        // DeleteDC and other contexts of the same adapter read it back.
        adapter->gamma = words;
        return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
