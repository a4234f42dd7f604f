// Displays, monitor profiles and gamma ramps over the display stand-ins, with User32.dll and mscms.dll
// bound from the system folder.
#include "color/icc/display_profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "color/icc/display_internal.h"
#include "color/icc/tests/icc_test_support.h"
#include "tests/support/scoped_env.h"
#include "rtl/text/cond_value.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

// Two displays side by side and an adapter that is not attached, listed first.
constexpr const char* two_displays = R"(adapter \\.\DISPLAY3
flags 0
adapter \\.\DISPLAY1
flags 5
rect 0 0 1920 1080
work 0 40 1920 1080
monitor \\.\DISPLAY1\Monitor0
id MONITOR\AAA0001\0000
adapter \\.\DISPLAY2
flags 1
rect 1920 0 3200 1024
work 1920 0 3200 1000
monitor \\.\DISPLAY2\Monitor0
id MONITOR\BBB0002\0000
)";

class Display_profile_test : public Icc_file_test {
protected:
    void SetUp() override
    {
        Icc_file_test::SetUp();
        display_ = std::make_unique<Scoped_env>("LUMORA_DISPLAY_DIR", (root_ + "/display").c_str());
        disp_reset_bindings_for_tests();
    }
    void TearDown() override
    {
        disp_reset_bindings_for_tests();
        display_.reset();
        Icc_file_test::TearDown();
    }
    void use_settings(const std::string& text) const
    {
        fs::create_directories(fs::path(root_) / "display");
        std::ofstream(fs::path(root_) / "display" / "displays.txt") << text;
    }
    // The profile the display uses, or "" when none.
    static std::u16string profile_of(const char16_t* display)
    {
        String_desc out = wide(u"unchanged");
        const String_desc name = wide(display);
        return disp_get_monitor_profile(&out, &name) ? text_of(out) : std::u16string();
    }
    std::u16string colour_folder() const
    {
        String_desc folder{dsc_type_w};
        disp_color_directory(&folder);
        return text_of(folder);
    }

    std::unique_ptr<Scoped_env> display_;
    Scoped_env run_profile_{"LUMORA_DISPLAY_PROFILE", nullptr};
    Scoped_env system_{"LUMORA_SYSTEM_DIR", nullptr};
};

TEST_F(Display_profile_test, BindingFailuresShowTheirMessageAndAreTriedAgain)
{
    // System folders that lack a module, or hold the other module under its name.
    const fs::path modules = LUMORA_TEST_SYSTEM_DIR;
    struct Case {
        const char* folder;
        const char* user32;  // what "User32.dll" is, or null
        const char* mscms;
        const char* message;
    };
    const Case cases[] = {
        {"none", nullptr, nullptr, "Failed to load User32.dll.\n"},
        {"swapped_user32", "mscms.dll", "mscms.dll", "Failed to retrieve User32.dll entry points. \n"},
        {"no_mscms", "User32.dll", nullptr, "Failed to load mscms.dll - no ICC\n"},
        {"swapped_mscms", "User32.dll", "User32.dll", "Failed to retrieve mscms.dll entry points - no ICC\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(root_) / c.folder;
        fs::create_directories(folder);
        if (c.user32 != nullptr) {
            fs::create_symlink(modules / c.user32, folder / "User32.dll");
        }
        if (c.mscms != nullptr) {
            fs::create_symlink(modules / c.mscms, folder / "mscms.dll");
        }
        Scoped_env system("LUMORA_SYSTEM_DIR", folder.c_str());
        const String_desc profile = wide(u"T:\\any.icc");
        testing::internal::CaptureStderr();
        // Each operation fails with its own failure result, and every attempt shows the message.
        EXPECT_FALSE(cond_ok(disp_associate_profile(nullptr, &profile)));
        EXPECT_FALSE(cond_ok(disp_associate_profile(nullptr, &profile)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.message) + c.message);
    }
    // The right folder again: bound at the next call.
    EXPECT_EQ(disp_bind_user32(), cond_normal);
    EXPECT_EQ(disp_bind_mscms(), cond_normal);
    EXPECT_EQ(disp_count_attached_displays(), 1);
}

TEST_F(Display_profile_test, AttachedDisplaysAreCountedAndNamed)
{
    use_settings(two_displays);
    EXPECT_EQ(disp_count_attached_displays(), 2);

    String_desc name = wide(u"old");
    EXPECT_NE(disp_device_name(&name, 0), 0);  // the inactive first adapter is passed over
    EXPECT_EQ(text_of(name), u"\\\\.\\DISPLAY1");
    EXPECT_NE(disp_device_name(&name, 2), 0);
    EXPECT_EQ(text_of(name), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(disp_device_name(&name, 3), 0);
    EXPECT_EQ(text_of(name), u"");

    String_desc label{dsc_type_w};
    const String_desc device = wide(u"\\\\.\\DISPLAY2");
    disp_monitor_label(&label, &device);
    EXPECT_EQ(text_of(label), u"Message number 0806800B 2");
}

TEST_F(Display_profile_test, MonitorFromRectGivesNameAndWorkArea)
{
    use_settings(two_displays);
    String_desc name{dsc_type_w};
    Disp_work_area work;
    EXPECT_EQ(disp_monitor_from_rect(&name, 2000, 10, 100, 100, &work), cond_normal);
    EXPECT_EQ(text_of(name), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(work.left, 1920);
    EXPECT_EQ(work.right, 3200);
    EXPECT_EQ(work.top, 0);
    EXPECT_EQ(work.bottom, 1000);

    // Far outside the desktop, with sizes that would carry past the 32-bit range: the nearest.
    EXPECT_EQ(disp_monitor_from_rect(&name, INT_MAX - 10, 0, INT_MAX, 5, nullptr), cond_normal);
    EXPECT_EQ(text_of(name), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(disp_monitor_from_rect(&name, INT_MIN, INT_MIN, 1, 1, &work), cond_normal);
    EXPECT_EQ(text_of(name), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(work.top, 40);
}

TEST_F(Display_profile_test, MonitorRectByDeviceName)
{
    use_settings(two_displays);
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t width = -1;
    std::int32_t height = -1;
    const String_desc second = wide(u"\\\\.\\DISPLAY2");
    ASSERT_TRUE(disp_monitor_rect(&second, &x, &y, &width, &height));
    EXPECT_EQ(x, 1920);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);

    // Names compare exactly, on their first 31 characters.
    const String_desc lower = wide(u"\\\\.\\display2");
    const String_desc inactive = wide(u"\\\\.\\DISPLAY3");
    EXPECT_FALSE(disp_monitor_rect(&lower, &x, &y, &width, &height));
    EXPECT_FALSE(disp_monitor_rect(&inactive, &x, &y, &width, &height));
    EXPECT_EQ(x, 1920);
    use_settings("adapter ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\nflags 5\nrect 0 0 640 480\n");
    const String_desc longer = wide(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    ASSERT_TRUE(disp_monitor_rect(&longer, &x, &y, &width, &height));
    EXPECT_EQ(width, 640);
}

TEST_F(Display_profile_test, MonitorProfileOfThePrimaryDisplay)
{
    use_settings(two_displays);
    // Nothing associated: false, and the output as it was.
    String_desc out = wide(u"unchanged");
    EXPECT_FALSE(disp_get_monitor_profile(&out, nullptr));
    EXPECT_EQ(text_of(out), u"unchanged");
    EXPECT_FALSE(disp_has_icm_profiles(nullptr));

    {
        Scoped_env run("LUMORA_DISPLAY_PROFILE", "T:\\run.icc");
        EXPECT_TRUE(disp_get_monitor_profile(&out, nullptr));
        EXPECT_EQ(text_of(out), u"T:\\run.icc");
        EXPECT_TRUE(disp_has_icm_profiles(nullptr));
        EXPECT_EQ(profile_of(u"\\\\.\\DISPLAY2"), u"");
    }
    // A display that is not on the desktop has no context.
    const String_desc inactive = wide(u"\\\\.\\DISPLAY3");
    EXPECT_EQ(profile_of(u"\\\\.\\DISPLAY3"), u"");
    EXPECT_FALSE(disp_has_icm_profiles(&inactive));
}

TEST_F(Display_profile_test, InstalledProfileIsAssociatedUnderItsNameInTheColourFolder)
{
    use_settings(two_displays);
    put("Proof Monitor.icc", fixture_srgb());
    const std::u16string folder = colour_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'\\');

    const String_desc source = wide(u"T:\\Proof Monitor.icc");
    const String_desc second = wide(u"\\\\.\\DISPLAY2");
    EXPECT_EQ(disp_install_profile(&source, true, &second), cond_normal);
    EXPECT_EQ(profile_of(u"\\\\.\\DISPLAY2"), folder + u"Proof Monitor.icc");
    EXPECT_EQ(profile_of(u"DISPLAY"), u"");

    // Without a name: the first display device, which here has no monitor.
    EXPECT_EQ(disp_install_profile(&source, true, nullptr), tqm_no_standard_profile);
    // Installed only.
    EXPECT_EQ(disp_install_profile(&source, false, nullptr), cond_normal);

    put("broken.icc", Bytes(64, 0));
    const String_desc broken = wide(u"T:\\broken.icc");
    EXPECT_EQ(disp_install_profile(&broken, true, &second), tqm_failed_install_profile);
}

TEST_F(Display_profile_test, AssociationNeedsAnAdapterWithAMonitor)
{
    use_settings(two_displays);
    put("p.icc", fixture_srgb());
    const String_desc source = wide(u"T:\\p.icc");
    ASSERT_EQ(disp_install_profile(&source, false, nullptr), cond_normal);
    const String_desc installed = wide((colour_folder() + u"p.icc").c_str());

    const String_desc first = wide(u"\\\\.\\DISPLAY1");
    const String_desc unknown = wide(u"\\\\.\\DISPLAY7");
    const String_desc too_long = wide(u"\\\\.\\DISPLAY1-but-far-too-long-a-name");
    const String_desc empty = wide(u"");
    EXPECT_EQ(disp_associate_profile(&first, &installed), cond_normal);
    EXPECT_EQ(profile_of(u"DISPLAY"), text_of(installed));
    EXPECT_EQ(disp_associate_profile(&unknown, &installed), tqm_no_standard_profile);
    EXPECT_EQ(disp_associate_profile(&too_long, &installed), 0U);
    // No profile: only the adapter and monitor are looked for.
    EXPECT_EQ(disp_associate_profile(&first, &empty), cond_normal);
    // The path the profile was installed from is not an installed profile.
    EXPECT_EQ(disp_associate_profile(&first, &source), tqm_no_standard_profile);
}

TEST_F(Display_profile_test, GammaRampsSaveAndRestore)
{
    use_settings(two_displays);
    const String_desc second = wide(u"\\\\.\\DISPLAY2");
    ASSERT_EQ(disp_reset_gamma_ramp(&second), cond_normal);
    Gamma_ramp ramp;
    ASSERT_TRUE(disp_get_gamma_ramp(&second, &ramp));
    EXPECT_EQ(ramp.values[0], 0);
    EXPECT_EQ(ramp.values[1], 257);
    EXPECT_EQ(ramp.values[255], 65535);

    Saved_gamma_slot slot;
    ASSERT_EQ(disp_save_gamma_ramp(slot, &second), cond_normal);
    ASSERT_NE(slot, nullptr);
    Gamma_ramp dark = ramp;
    for (auto& value : dark.values) {
        value = static_cast<std::uint16_t>(value / 2);
    }
    ASSERT_TRUE(disp_set_gamma_ramp(&dark, &second));
    ASSERT_TRUE(disp_get_gamma_ramp(&second, &ramp));
    EXPECT_EQ(ramp.values[255], 32767);

    EXPECT_EQ(disp_restore_gamma_ramp(slot), cond_normal);
    EXPECT_EQ(slot, nullptr);
    ASSERT_TRUE(disp_get_gamma_ramp(&second, &ramp));
    EXPECT_EQ(ramp.values[255], 65535);
    EXPECT_EQ(disp_restore_gamma_ramp(slot), cond_normal);  // empty: nothing to do
}

TEST_F(Display_profile_test, GammaRampOfTheFirstDisplayRoundTripsWithoutAName)
{
    // The first display device is the primary one here; a ramp saved without a name is set back on it.
    Saved_gamma_slot slot;
    ASSERT_EQ(disp_save_gamma_ramp(slot, nullptr), cond_normal);
    EXPECT_TRUE(dsc_is_empty_w(&slot->device));
    Gamma_ramp flat;
    ASSERT_TRUE(disp_set_gamma_ramp(&flat, nullptr));
    EXPECT_EQ(disp_restore_gamma_ramp(slot), cond_normal);
    Gamma_ramp ramp;
    ASSERT_TRUE(disp_get_gamma_ramp(nullptr, &ramp));
    EXPECT_EQ(ramp.values[128], 128 * 257);

    // Names of 32 characters or more are refused; a display without a context has no ramp to save.
    const String_desc too_long = wide(u"\\\\.\\DISPLAY1-but-far-too-long-a-name");
    const String_desc unknown = wide(u"\\\\.\\DISPLAY7");
    EXPECT_FALSE(disp_get_gamma_ramp(&too_long, &ramp));
    EXPECT_FALSE(disp_set_gamma_ramp(&ramp, &too_long));
    EXPECT_EQ(disp_save_gamma_ramp(slot, &unknown), 0U);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
