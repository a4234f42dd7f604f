// Display devices, monitors, device contexts with their profiles and gamma ramps, the colour folder,
// the system folder and the message box.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../src/display_internal.h"
#include "../src/files_internal.h"
#include "tests/support/scoped_env.h"
#include "win/display.h"
#include "win/mscms.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

// Two displays on the desktop side by side, the second without a work area of its own, and an
// adapter that is not attached.
constexpr const char* two_displays = R"(# two displays
adapter \\.\DISPLAY1
string First Adapter
flags 0x5
rect 0 0 1920 1080
work 0 0 1920 1040
monitor \\.\DISPLAY1\Monitor0
id MONITOR\AAA0001\0000
flags 3

adapter \\.\DISPLAY2
flags 1
rect 1920 0 3200 1024
monitor \\.\DISPLAY2\Monitor0
id MONITOR\BBB0002\0000

adapter \\.\DISPLAY3
flags 0
)";

// Reads bytes untranslated, so that tests can compare a file exactly. A file that cannot be opened
// gives "", the same as an empty one; a test that must tell them apart asks fs::exists.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text)
{
    // Opening truncates, so the text replaces whatever the file held. The stream is a temporary:
    // it is flushed and closed at the end of this statement, and the library called next reads the
    // complete file.
    std::ofstream(path, std::ios::binary) << text;
}

// The profile image the colour system installs: a header with its signature, nothing more.
std::string profile_bytes(char fill)
{
    // The signature overwrites bytes 36 to 39 and the length stays 200. The fill byte shows up in
    // the rest, so a copy in the colour folder can be compared with its source byte for byte.
    std::string bytes(200, fill);
    bytes.replace(36, 4, "acsp");
    return bytes;
}

std::u16string windows_path(const fs::path& path)
{
    return win::detail::windows_from_posix(path.string());
}

// Gives each test an empty folder of its own and points LUMORA_DISPLAY_DIR at it. The settings
// (displays.txt) and the colour folder (color) both lie under it, so nothing a test changes there
// reaches the next one. A test that writes no settings sees the default desktop.
class Display_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal. If it fails, gtest skips the test body but still runs TearDown, which then
        // finds folder_ null and root_ empty and has nothing to undo.
        char pattern[] = "/tmp/lumora_display_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Held by pointer because the value is known only once the folder has been made;
        // run_profile_ below has a fixed value and can be a plain member.
        folder_ = std::make_unique<Scoped_env>("LUMORA_DISPLAY_DIR", root_.c_str());
    }
    void TearDown() override
    {
        // The variable goes back first, so that it does not name a folder already deleted.
        // Cleaning up with an error_code keeps a failed removal from throwing out of TearDown.
        folder_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    void use_settings(const std::string& text) const { write_text(fs::path(root_) / "displays.txt", text); }
    fs::path colour_folder() const { return fs::path(root_) / "color"; }

    // A profile installed into the colour folder from a file of that name elsewhere.
    void install(const std::string& name) const
    {
        // The source lies in root_, beside the colour folder and not in it, so the call has to
        // bring the file over. Installing a name that is already there must succeed as well: the
        // malformed settings test does so on each round. A failed ASSERT here leaves this helper
        // only; the calling test goes on.
        const fs::path source = fs::path(root_) / name;
        write_text(source, profile_bytes('p'));
        ASSERT_TRUE(win::InstallColorProfileW(nullptr, windows_path(source).c_str()));
    }

    std::string root_;
    std::unique_ptr<Scoped_env> folder_;
    // Set before SetUp runs. A value inherited from the developer's shell would otherwise take the
    // place of the primary display's associated profile and break the tests of associations.
    Scoped_env run_profile_{"LUMORA_DISPLAY_PROFILE", nullptr};
};

// cb must hold the record's size before the call, or EnumDisplayDevicesW refuses it. Tests take a
// fresh record for a new query, so that a name left from the previous answer cannot satisfy a
// check.
win::DISPLAY_DEVICEW device_record()
{
    win::DISPLAY_DEVICEW record{};
    record.cb = sizeof record;
    return record;
}

// The profile GetICMProfileW answers for the display, or "" with the error.
std::u16string icm_profile(const char16_t* display, win::DWORD* error = nullptr)
{
    // A display without a context gives a text of its own, so that a test expecting "" for "no
    // profile" does not pass because CreateDCW failed.
    const win::HDC context = win::CreateDCW(display);
    if (context == nullptr) {
        return u"<no context>";
    }
    char16_t name[1024] = {};
    win::DWORD size = 1024;
    const bool found = win::GetICMProfileW(context, &size, name) != 0;
    // Read before DeleteDC, which could change the last error. It is stored on success too, but
    // tells something only when the result is "".
    if (error != nullptr) {
        *error = win::GetLastError();
    }
    win::DeleteDC(context);
    return found ? std::u16string(name) : std::u16string();
}

TEST_F(Display_test, DefaultDesktopIsOnePrimaryDisplayWithOneMonitor)
{
    auto record = device_record();
    ASSERT_TRUE(win::EnumDisplayDevicesW(nullptr, 0, &record));
    EXPECT_EQ(std::u16string(record.DeviceName), u"\\\\.\\DISPLAY1");
    // These two flags together are the 5 that the settings in the other tests write as 0x5 or 5.
    EXPECT_EQ(record.StateFlags, win::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | win::DISPLAY_DEVICE_PRIMARY_DEVICE);
    record = device_record();
    EXPECT_FALSE(win::EnumDisplayDevicesW(nullptr, 1, &record));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);

    // Monitors by the adapter's name, in any case.
    record = device_record();
    ASSERT_TRUE(win::EnumDisplayDevicesW(u"\\\\.\\display1", 0, &record));
    EXPECT_EQ(std::u16string(record.DeviceName), u"\\\\.\\DISPLAY1\\Monitor0");
    EXPECT_EQ(std::u16string(record.DeviceID), u"MONITOR\\LUM0001\\0000");
    EXPECT_FALSE(win::EnumDisplayDevicesW(u"\\\\.\\DISPLAY1", 1, &record));

    // Nothing is written until something changes.
    EXPECT_FALSE(fs::exists(fs::path(root_) / "displays.txt"));
}

TEST_F(Display_test, EnumeratesAdaptersAndMonitorsOfTheSettings)
{
    use_settings(two_displays);
    std::vector<std::pair<std::u16string, win::DWORD>> adapters;
    auto record = device_record();
    // The enumeration has no count: the index rises until the call fails. With three adapters the
    // calls for 0, 1 and 2 succeed and the one for 3 ends the loop.
    for (win::DWORD i = 0; win::EnumDisplayDevicesW(nullptr, i, &record); ++i) {
        adapters.emplace_back(record.DeviceName, record.StateFlags);
        record = device_record();
    }
    // Adapters come in the order of the settings, the unattached third one included. Monitors and
    // contexts leave that one out, as the tests below check.
    const std::vector<std::pair<std::u16string, win::DWORD>> expected = {
        {u"\\\\.\\DISPLAY1", 5}, {u"\\\\.\\DISPLAY2", 1}, {u"\\\\.\\DISPLAY3", 0}};
    EXPECT_EQ(adapters, expected);

    record = device_record();
    ASSERT_TRUE(win::EnumDisplayDevicesW(u"\\\\.\\DISPLAY2", 0, &record));
    EXPECT_EQ(std::u16string(record.DeviceID), u"MONITOR\\BBB0002\\0000");
    EXPECT_FALSE(win::EnumDisplayDevicesW(u"\\\\.\\DISPLAY3", 0, &record));

    // One byte short of the real size. Index 0 exists, so the refusal can come only from cb.
    record.cb = sizeof record - 1;
    EXPECT_FALSE(win::EnumDisplayDevicesW(nullptr, 0, &record));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(Display_test, MalformedSettingsFailEveryCallAndAreNeverOverwritten)
{
    // Valid by itself, so in each text that starts with it the fault is the line added after it.
    // The calls below must then fail altogether: skipping the bad line and still listing DISPLAY1
    // would hide a damaged file.
    const std::string good_adapter = "adapter \\\\.\\DISPLAY1\nflags 5\nrect 0 0 10 10\n";
    const std::vector<std::string> bad = {
        "flags 5\n",                                              // a field before any adapter
        good_adapter + "colour red\n",                            // unknown keyword
        good_adapter + "flags\n",                                 // no value
        good_adapter + "flags five\n",                            // not a number
        good_adapter + "rect 10 0 0 10\n",                        // right left of left
        good_adapter + "rect 0 0 10\n",                           // three numbers
        good_adapter + "gamma 0000\n",                            // a ramp far too short
        good_adapter + "monitor M\nrect 0 0 1 1\n",               // a rectangle for a monitor
        good_adapter + "adapter \\\\.\\display1\n",               // the same adapter twice
        "adapter " + std::string(32, 'A') + "\n",                 // a name longer than 31 characters
        good_adapter + "string " + std::string(128, 'x') + "\n",  // a text longer than 127
        good_adapter + "id \xFF\xFE\n",                           // not UTF-8
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        use_settings(text);
        auto record = device_record();
        EXPECT_FALSE(win::EnumDisplayDevicesW(nullptr, 0, &record));
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_DATA);
        EXPECT_EQ(win::CreateDCW(u"DISPLAY"), nullptr);
        // Installing needs no readable settings and must succeed here. With the profile in place,
        // the association that follows cannot fail for want of the file, which leaves the settings
        // as the cause.
        install("any.icm");
        EXPECT_FALSE(win::AssociateColorProfileWithDeviceW(nullptr, u"any.icm", u"MONITOR\\LUM0001\\0000"));
        EXPECT_EQ(read_text(fs::path(root_) / "displays.txt"), text);
    }
}

TEST_F(Display_test, SettingsWrittenReadBackAsTheyWere)
{
    win::detail::Display_settings settings;
    ASSERT_TRUE(win::detail::parse_display_settings(two_displays, settings));
    settings.adapters[1].gamma = win::detail::linear_gamma();
    // One word off the straight line, where entry 5 would be 5 * 257 = 1285. If the ramp were
    // dropped and a linear one put in its place, the check of this entry would show it.
    settings.adapters[1].gamma->at(5) = 0xBEEF;
    settings.adapters[0].monitors[0].profiles = {u"one.icm", u"Zwei – Ü.icc"};
    // Texts that end in the CR a line end may carry, or hold one inside.
    settings.adapters[0].text = u"adapter\r";
    settings.adapters[0].monitors[0].text = u"\r";
    settings.adapters[1].text = u"a\rb";
    const std::string text = win::detail::format_display_settings(settings);

    win::detail::Display_settings again;
    ASSERT_TRUE(win::detail::parse_display_settings(text, again));
    // Comparing the two texts covers whatever the format writes, but a field lost in writing would
    // be missing from both. The checks that follow therefore look at the values themselves.
    EXPECT_EQ(win::detail::format_display_settings(again), text);
    EXPECT_EQ(again.adapters[1].gamma->at(5), 0xBEEF);
    EXPECT_EQ(again.adapters[0].monitors[0].profiles, settings.adapters[0].monitors[0].profiles);
    EXPECT_EQ(again.adapters[0].text, u"adapter\r");
    EXPECT_EQ(again.adapters[0].monitors[0].text, u"\r");
    EXPECT_EQ(again.adapters[1].text, u"a\rb");
    // An adapter without a rect line must come back without a rectangle, not with one of zeros.
    EXPECT_FALSE(again.adapters[2].rect.has_value());
}

TEST_F(Display_test, MonitorFromRectTakesTheLargestOverlapOrTheFlagsRule)
{
    use_settings(two_displays);
    struct Case {
        win::RECT rect;
        win::DWORD flags;
        const char16_t* expected;  // null: no monitor
    };
    // In the first case 120 x 10 pixels fall on the first display and 180 x 10 on the second; in
    // the next it is 120 against 30 columns. From x = 5000 the second display is 1800 away, the
    // first 3080. At the low end of the range the second display is 2147485567 away across and
    // 2147483647 down, and the sum of those squares no longer fits a signed 64-bit integer.
    const Case cases[] = {
        {{1800, 10, 2100, 20}, win::MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY2"},    // more on the second
        {{1800, 10, 1950, 20}, win::MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY1"},    // more on the first
        {{5000, 0, 5100, 10}, win::MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY2"},  // right of both
        {{-900, 0, -800, 10}, win::MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY1"},  // left of both
        {{5000, 0, 5100, 10}, win::MONITOR_DEFAULTTOPRIMARY, u"\\\\.\\DISPLAY1"},
        {{5000, 0, 5100, 10}, win::MONITOR_DEFAULTTONULL, nullptr},
        {{2500, 1030, 2600, 1050}, win::MONITOR_DEFAULTTONULL, nullptr},  // below the second, beside the first
        // At the ends of the coordinate range, where the distances pass any integer's square.
        {{INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1}, win::MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY1"},
        {{INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}, win::MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect.left);
        const win::HMONITOR monitor = win::MonitorFromRect(&c.rect, c.flags);
        if (c.expected == nullptr) {
            EXPECT_EQ(monitor, nullptr);
            continue;
        }
        // Handles are opaque, so the monitor is recognised by the adapter name, which only the
        // longer record carries. cbSize tells the call which of the two records it was given.
        win::MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(win::GetMonitorInfoW(monitor, &info));
        EXPECT_EQ(std::u16string(info.szDevice), c.expected);
    }
}

TEST_F(Display_test, MonitorInfoGivesRectanglesFlagsAndTheAdapterName)
{
    use_settings(two_displays);
    const win::RECT on_second{2000, 100, 2001, 101};
    const win::HMONITOR second = win::MonitorFromRect(&on_second, win::MONITOR_DEFAULTTONULL);
    win::MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(win::GetMonitorInfoW(second, &info));
    EXPECT_EQ(info.rcMonitor.left, 1920);
    EXPECT_EQ(info.rcMonitor.right, 3200);
    EXPECT_EQ(info.rcWork.bottom, 1024);  // no work area of its own: the whole rectangle
    EXPECT_EQ(info.dwFlags, 0U);

    // The short record has no name; any other size is refused, as is a handle of no monitor.
    win::MONITORINFO plain{};
    plain.cbSize = sizeof plain;
    const win::RECT on_first{0, 0, 1, 1};
    ASSERT_TRUE(win::GetMonitorInfoW(win::MonitorFromRect(&on_first, 0), &plain));
    EXPECT_EQ(plain.dwFlags, win::MONITORINFOF_PRIMARY);
    EXPECT_EQ(plain.rcWork.bottom, 1040);
    plain.cbSize = sizeof plain + 4;
    EXPECT_FALSE(win::GetMonitorInfoW(second, &plain));
    // A correct size again, so that the two refusals below are due to the handle: a made-up value,
    // then null.
    info.cbSize = sizeof info;
    EXPECT_FALSE(win::GetMonitorInfoW(reinterpret_cast<win::HMONITOR>(std::uintptr_t{3}), &info));
    EXPECT_FALSE(win::GetMonitorInfoW(nullptr, &info));
}

TEST_F(Display_test, EnumDisplayMonitorsVisitsTheDesktopUntilTold)
{
    use_settings(two_displays);
    std::vector<win::LONG> lefts;
    // The lambda captures nothing, because it has to convert to a plain function pointer; the
    // vector travels through the LPARAM instead.
    const auto collect = [](win::HMONITOR, win::HDC, win::RECT* rect, win::LPARAM data) -> win::BOOL {
        reinterpret_cast<std::vector<win::LONG>*>(data)->push_back(rect->left);
        return win::TRUE;
    };
    EXPECT_TRUE(win::EnumDisplayMonitors(collect, reinterpret_cast<win::LPARAM>(&lefts)));
    EXPECT_EQ(lefts, (std::vector<win::LONG>{0, 1920}));

    lefts.clear();
    const auto first_only = [](win::HMONITOR, win::HDC, win::RECT* rect, win::LPARAM data) -> win::BOOL {
        reinterpret_cast<std::vector<win::LONG>*>(data)->push_back(rect->left);
        return win::FALSE;
    };
    // A callback that answers FALSE stops the walk, and the enumeration itself then returns FALSE.
    // A caller cannot tell this from a failure by the result alone.
    EXPECT_FALSE(win::EnumDisplayMonitors(first_only, reinterpret_cast<win::LPARAM>(&lefts)));
    EXPECT_EQ(lefts.size(), 1U);
}

TEST_F(Display_test, ContextsExistForDesktopDisplaysOnly)
{
    use_settings(two_displays);
    const win::HDC primary = win::CreateDCW(u"display");
    const win::HDC second = win::CreateDCW(u"\\\\.\\DISPLAY2");
    EXPECT_NE(primary, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(win::CreateDCW(u"\\\\.\\DISPLAY3"), nullptr);  // not attached
    EXPECT_EQ(win::CreateDCW(u""), nullptr);
    EXPECT_EQ(win::CreateDCW(u"\\\\.\\DISPLAY9"), nullptr);
    EXPECT_TRUE(win::DeleteDC(primary));
    // The first call ended the handle, so a second one is an error and not a silent success. The
    // gamma call below must refuse the dead handle too, while the second display's context stays
    // usable.
    EXPECT_FALSE(win::DeleteDC(primary));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::WORD ramp[win::gamma_ramp_words];
    EXPECT_FALSE(win::GetDeviceGammaRamp(primary, ramp));
    EXPECT_TRUE(win::DeleteDC(second));
}

TEST_F(Display_test, ColourFolderInstallsProfilesAndRefusesOthers)
{
    char16_t folder[260] = {};
    // This size counts bytes, unlike the one GetICMProfileW takes. Four bytes hold two characters,
    // so the call fails and stores the room needed, terminator included: a path of 30 characters
    // gives 62. The next call passes that very number back and must succeed with it.
    win::DWORD size = 4;
    EXPECT_FALSE(win::GetColorDirectoryW(nullptr, folder, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    const std::u16string expected = windows_path(colour_folder());
    EXPECT_EQ(size, (expected.size() + 1) * 2);
    ASSERT_TRUE(win::GetColorDirectoryW(nullptr, folder, &size));
    EXPECT_EQ(std::u16string(folder), expected);
    EXPECT_FALSE(win::GetColorDirectoryW(u"\\\\server", folder, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_SUPPORTED);

    install("proof.icc");
    EXPECT_EQ(read_text(colour_folder() / "proof.icc"), profile_bytes('p'));

    // Each file breaks one condition: the first has the signature's letters but is only four bytes
    // long, the second is long enough but has no signature at byte 36.
    write_text(fs::path(root_) / "short.icc", "acsp");
    write_text(fs::path(root_) / "text.icc", std::string(200, 't'));
    EXPECT_FALSE(win::InstallColorProfileW(nullptr, windows_path(fs::path(root_) / "short.icc").c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PROFILE);
    EXPECT_FALSE(win::InstallColorProfileW(nullptr, windows_path(fs::path(root_) / "text.icc").c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PROFILE);
    EXPECT_FALSE(win::InstallColorProfileW(nullptr, windows_path(fs::path(root_) / "none.icc").c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(colour_folder() / "text.icc"));
}

TEST_F(Display_test, AssociatedProfilesAreWhatTheDisplayUses)
{
    use_settings(two_displays);
    win::DWORD error = 0;
    EXPECT_EQ(icm_profile(u"DISPLAY", &error), u"");
    EXPECT_EQ(error, win::ERROR_FILE_NOT_FOUND);

    install("first.icm");
    install("second.icc");
    const std::u16string colour = windows_path(colour_folder());
    // By name, by a path into the colour folder (any case), never from elsewhere.
    EXPECT_TRUE(win::AssociateColorProfileWithDeviceW(nullptr, u"first.icm", u"MONITOR\\AAA0001\\0000"));
    EXPECT_TRUE(
        win::AssociateColorProfileWithDeviceW(nullptr, (colour + u"\\SECOND.ICC").c_str(), u"monitor\\aaa0001\\0000"));
    // install() wrote its source at this very path, so the name is one the colour folder knows;
    // the path is refused for lying outside that folder.
    EXPECT_FALSE(win::AssociateColorProfileWithDeviceW(nullptr, windows_path(fs::path(root_) / "first.icm").c_str(),
                                                       u"MONITOR\\BBB0002\\0000"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(win::AssociateColorProfileWithDeviceW(nullptr, u"missing.icm", u"MONITOR\\BBB0002\\0000"));
    EXPECT_FALSE(win::AssociateColorProfileWithDeviceW(nullptr, u"first.icm", u"MONITOR\\NONE\\0000"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    // The profile associated last is the one in use. It was given as SECOND.ICC, yet the answer
    // has the spelling of the installed file.
    EXPECT_EQ(icm_profile(u"DISPLAY"), colour + u"\\second.icc");
    EXPECT_EQ(icm_profile(u"\\\\.\\DISPLAY2"), u"");
    // Associated again, the first is the one in use.
    EXPECT_TRUE(win::AssociateColorProfileWithDeviceW(nullptr, u"first.icm", u"MONITOR\\AAA0001\\0000"));
    EXPECT_EQ(icm_profile(u"\\\\.\\DISPLAY1"), colour + u"\\first.icm");

    const win::HDC context = win::CreateDCW(u"DISPLAY");
    std::vector<std::u16string> listed;
    const auto collect = [](char16_t* name, win::LPARAM data) -> int {
        reinterpret_cast<std::vector<std::u16string>*>(data)->emplace_back(name);
        return 7;
    };
    EXPECT_EQ(win::EnumICMProfilesW(context, collect, reinterpret_cast<win::LPARAM>(&listed)), 7);
    // Listed from oldest to newest association, the one in use last. Associating first.icm again
    // moved it to the end and did not add it twice. The 7 above is what the callback answered,
    // handed through.
    EXPECT_EQ(listed, (std::vector<std::u16string>{colour + u"\\second.icc", colour + u"\\first.icm"}));
    const auto stop = [](char16_t*, win::LPARAM data) -> int {
        ++*reinterpret_cast<int*>(data);
        return 0;
    };
    int calls = 0;
    EXPECT_EQ(win::EnumICMProfilesW(context, stop, reinterpret_cast<win::LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);

    // A buffer too small learns the room needed.
    char16_t small[4] = {};
    win::DWORD size = 4;
    EXPECT_FALSE(win::GetICMProfileW(context, &size, small));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    // Counted in characters with the terminator: sizeof the narrow literal is 10 characters plus
    // its null, 11, which is added to the length of the colour folder's path.
    EXPECT_EQ(size, colour.size() + sizeof("\\first.icm"));
    win::DeleteDC(context);

    const win::HDC second = win::CreateDCW(u"\\\\.\\DISPLAY2");
    // Without any associated profile the result is -1, distinct from the 0 of a callback that
    // stopped the walk.
    EXPECT_EQ(win::EnumICMProfilesW(second, collect, reinterpret_cast<win::LPARAM>(&listed)), -1);
    win::DeleteDC(second);
}

TEST_F(Display_test, RunProfileSettingServesThePrimaryDisplayOnly)
{
    use_settings(two_displays);
    install("kept.icm");
    ASSERT_TRUE(win::AssociateColorProfileWithDeviceW(nullptr, u"kept.icm", u"MONITOR\\AAA0001\\0000"));
    // Taken after the association, which itself writes the file, so that the comparison at the end
    // shows the effect of the run setting alone.
    const std::string settings = read_text(fs::path(root_) / "displays.txt");
    {
        Scoped_env profile("LUMORA_DISPLAY_PROFILE", "/srv/profiles/run.icc");
        EXPECT_EQ(icm_profile(u"DISPLAY"), windows_path("/srv/profiles/run.icc"));
        EXPECT_EQ(icm_profile(u"\\\\.\\DISPLAY1"), windows_path("/srv/profiles/run.icc"));
        EXPECT_EQ(icm_profile(u"\\\\.\\DISPLAY2"), u"");
    }
    {
        // A path already in Windows form is answered as it stands, while the POSIX path above is
        // converted.
        Scoped_env profile("LUMORA_DISPLAY_PROFILE", "D:\\Profiles\\run.icc");
        EXPECT_EQ(icm_profile(u"DISPLAY"), u"D:\\Profiles\\run.icc");
    }
    EXPECT_EQ(icm_profile(u"DISPLAY"), windows_path(colour_folder() / "kept.icm"));
    EXPECT_EQ(read_text(fs::path(root_) / "displays.txt"), settings);
}

TEST_F(Display_test, ProfileTheHostGivesComesBeforeTheSettingUntilTakenBack)
{
    use_settings(two_displays);
    Scoped_env variable("LUMORA_DISPLAY_PROFILE", "/srv/profiles/setting.icc");
    // The host's profile is state of the process and would outlive this test. The destructor takes
    // it back even if the body is left early, and runs before the variable declared above is
    // restored.
    struct Taken_back {
        ~Taken_back() { win::set_run_display_profile({}); }
    } taken_back;
    win::set_run_display_profile("/srv/profiles/viewer.icc");
    EXPECT_EQ(icm_profile(u"DISPLAY"), windows_path("/srv/profiles/viewer.icc"));
    EXPECT_EQ(icm_profile(u"\\\\.\\DISPLAY2"), u"");
    win::set_run_display_profile({});
    EXPECT_EQ(icm_profile(u"DISPLAY"), windows_path("/srv/profiles/setting.icc"));
}

TEST_F(Display_test, GammaRampsStartLinearAndKeepWhatIsSet)
{
    use_settings(two_displays);
    win::WORD ramp[win::gamma_ramp_words] = {};
    const win::HDC context = win::CreateDCW(u"\\\\.\\DISPLAY2");
    ASSERT_TRUE(win::GetDeviceGammaRamp(context, ramp));
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[1], 257);
    EXPECT_EQ(ramp[255], 65535);
    EXPECT_EQ(ramp[256], 0);  // green starts again
    EXPECT_EQ(ramp[767], 65535);

    // The largest value is 767 * 85 = 65195, which fits a 16-bit word, so no two entries are
    // equal. A swapped channel or a linear ramp returned by mistake would fail the comparison.
    for (std::size_t i = 0; i < win::gamma_ramp_words; ++i) {
        ramp[i] = static_cast<win::WORD>(i * 85);
    }
    ASSERT_TRUE(win::SetDeviceGammaRamp(context, ramp));
    win::DeleteDC(context);

    // Another context, as another process would make, reads it back; the first display is untouched.
    win::WORD again[win::gamma_ramp_words] = {};
    // The context that set the ramp is already deleted, so the ramp must belong to the display and
    // not to the context.
    const win::HDC later = win::CreateDCW(u"\\\\.\\display2");
    ASSERT_TRUE(win::GetDeviceGammaRamp(later, again));
    EXPECT_TRUE(std::equal(std::begin(ramp), std::end(ramp), std::begin(again)));
    EXPECT_FALSE(win::SetDeviceGammaRamp(later, nullptr));
    win::DeleteDC(later);
    const win::HDC first = win::CreateDCW(u"DISPLAY");
    ASSERT_TRUE(win::GetDeviceGammaRamp(first, again));
    EXPECT_EQ(again[1], 257);
    win::DeleteDC(first);
}

TEST(System_directory, SettingOrTheFolderOfTheStandIns)
{
    {
        Scoped_env setting("LUMORA_SYSTEM_DIR", "/opt/lumora/system/");
        char16_t folder[260] = {};
        // Asked without a buffer, the call answers the room needed, terminator included. Once the
        // text fits, it answers the length without the terminator. The slash at the end of the
        // setting is dropped in both.
        EXPECT_EQ(win::GetSystemDirectoryW(nullptr, 0),
                  win::detail::windows_from_posix("/opt/lumora/system").size() + 1);
        const win::UINT length = win::GetSystemDirectoryW(folder, 260);
        EXPECT_EQ(std::u16string(folder, length), win::detail::windows_from_posix("/opt/lumora/system"));
    }
    {
        Scoped_env setting("LUMORA_SYSTEM_DIR", "S:\\System32");
        char16_t folder[260] = {};
        // The path has 11 characters and needs 12 with its terminator. A buffer of 5 gets the 12
        // as answer, one of exactly 12 is enough and gets 11.
        EXPECT_EQ(win::GetSystemDirectoryW(folder, 5), 12U);  // too small: nothing written
        EXPECT_EQ(folder[0], u'\0');
        EXPECT_EQ(win::GetSystemDirectoryW(folder, 12), 11U);
        EXPECT_EQ(std::u16string(folder), u"S:\\System32");
    }
    Scoped_env unset("LUMORA_SYSTEM_DIR", nullptr);
    Dl_info info{};
    // dladdr finds the binary that holds the function's code; with no setting, the system folder
    // is the folder of that binary. The path is made canonical, so links in it are resolved before
    // the comparison.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&win::GetSystemDirectoryW), &info), 0);
    const auto own = fs::canonical(info.dli_fname).parent_path();
    char16_t folder[1024] = {};
    const win::UINT length = win::GetSystemDirectoryW(folder, 1024);
    EXPECT_EQ(std::u16string(folder, length), win::detail::windows_from_posix(own.string()));
}

TEST(Message_box, ShowsCaptionAndTextOnStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(win::MessageBoxW(nullptr, u"Failed to load User32.dll.", nullptr, win::MB_OK), win::IDOK);
    EXPECT_EQ(win::MessageBoxW(nullptr, u"Größe", u"Lumora", win::MB_OK | win::MB_ICONWARNING), win::IDOK);
    // Without a caption the text stands alone, with no colon before it. Each message ends its
    // line, the text is written as UTF-8, and the icon flag changes neither the output nor the
    // answer.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load User32.dll.\nLumora: Größe\n");
}

}  // namespace
