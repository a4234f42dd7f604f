// The installation key, logical names and maker values, over a fresh registry per test.
#include "rtl/system/install_key.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "registry_fixture.h"
#include "rtl/system/os_services.h"

namespace {

using namespace reg_test;

// Adds nothing to the registry fixture; it gives these tests a suite name of their own.
class Install_key_test : public Registry_fixture {};

// A name is found with or without its closing colon and in either case. Only a non-empty REG_SZ
// value within the length limit counts; for anything else the result is 0 and the output stays as
// it was.
TEST_F(Install_key_test, TranslationsCountOnlyShortNonEmptyTexts)
{
    // The lookup uses only the first 127 units of a name, so the longer name in the table below
    // must find this value.
    const std::u16string long_name = std::u16string(127, u'n');
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_ICC", u"D:\\icc\\");
    // A text of 255 units is still accepted, and the one of 300 in the next line is not.
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"Max", std::u16string(255, u'm'));
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"Long", std::u16string(300, u'l'));
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"Empty", u"");
    set_text(win::HKEY_LOCAL_MACHINE, install_path, long_name.c_str(), u"long name");
    set_value(win::HKEY_LOCAL_MACHINE, install_path, u"Expand", win::REG_EXPAND_SZ, sz_bytes(u"%TEMP%"));
    set_value(win::HKEY_LOCAL_MACHINE, install_path, u"Number", win::REG_DWORD, {1, 0, 0, 0});
    set_value(win::HKEY_LOCAL_MACHINE, install_path, u"No bytes", win::REG_SZ, {});
    // Registry strings need not end in a terminator. These six bytes are read as "abc" by their
    // size alone.
    set_value(win::HKEY_LOCAL_MACHINE, install_path, u"Unterminated", win::REG_SZ, {'a', 0, 'b', 0, 'c', 0});
    // Three bytes hold one whole unit and half of another; the half is dropped and "a" remains.
    set_value(win::HKEY_LOCAL_MACHINE, install_path, u"Odd", win::REG_SZ, {'a', 0, 'b'});

    struct Case {
        std::u16string name;
        int found;
        std::u16string text;
    };
    const Case cases[] = {
        {u"QVN_ICC:", 1, u"D:\\icc\\"},
        {u"QVN_ICC", 1, u"D:\\icc\\"},
        {u"qvn_icc:", 1, u"D:\\icc\\"},
        {long_name + u"ignored past 127 units........................................................", 1,
         u"long name"},
        {u"Max", 1, std::u16string(255, u'm')},
        {u"Unterminated", 1, u"abc"},
        {u"Odd", 1, u"a"},
        {u"Long", 0, u""},
        {u"Empty", 0, u""},
        {u"Expand", 0, u""},
        {u"Number", 0, u""},
        {u"No bytes", 0, u""},
        {u"Missing", 0, u""},
        {u"", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        // The marker lets the check below tell an untouched output from one that was cleared.
        W out(u"unchanged");
        EXPECT_EQ(os_get_install_value(&W(c.name), &out), c.found);
        EXPECT_EQ(text_of(out.d), c.found != 0 ? c.text : u"unchanged");
    }

    // 8-bit: the name read as ANSI, the translation written back as ANSI.
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_CC", u"D:\\f\u00e4rben\\");
    N ansi("keep");
    EXPECT_EQ(os_get_install_value_n(&N("QVN_CC:"), &ansi), 1);
    // The stored "ä" comes back as the single ANSI byte E4, and a name that is not found leaves
    // this text in place.
    EXPECT_EQ(bytes_of(ansi.d), "D:\\f\xE4rben\\");
    EXPECT_EQ(os_get_install_value_n(&N("QVN_NONE:"), &ansi), 0);
    EXPECT_EQ(bytes_of(ansi.d), "D:\\f\xE4rben\\");
}

// Only the exact text "1" turns the switch on, and a trailing blank already turns it off. The
// results change with the value, so it is read again at each call.
TEST_F(Install_key_test, TheFixedDateSwitchIsOnOnlyForOne)
{
    for (const auto& [text, on] : {std::pair<std::u16string, int>{u"1", 1}, {u"0", 0}, {u"1 ", 0}, {u"yes", 0}}) {
        set_text(win::HKEY_LOCAL_MACHINE, install_path, os_name_automatic_test, text);
        EXPECT_EQ(os_is_automatic_test(), on);
    }
}

// The key is opened once per process, so the open itself is watched in a process of its own.
TEST_F(Install_key_test, TheKeyFallsBackAndIsOpenedOnceFound)
{
    // The threadsafe style starts the test program anew for the child, so the key has not been
    // opened there by earlier tests. A plain fork would inherit the parent's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code reaches the parent, so the conditions are gathered in one flag. _exit
    // skips the destructors and with them the fixture's clean-up, which is why the block removes
    // its folder by hand.
    EXPECT_EXIT(
        {
            bool ok = os_open_install_key() == nullptr && os_get_install_value(&W(u"QVN_ICC:"), &W()) == 0;
            // The first key missing, the second one is taken; a failed open is tried again.
            set_text(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk\\Halvedon", u"QVN_ICC", u"from fallback");
            W out;
            ok = ok && os_get_install_value(&W(u"QVN_ICC:"), &out) == 1 && text_of(out.d) == u"from fallback";
            const win::HKEY key = os_open_install_key();
            ok = ok && key != nullptr && os_open_install_key() == key;
            // Once open it stays the key, even when the preferred one appears later.
            set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_ICC", u"preferred");
            ok = ok && os_get_install_value(&W(u"QVN_ICC:"), &out) == 1 && text_of(out.d) == u"from fallback";
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Install_key_test, MakerValuesAreStringsUnderTheMakersKey)
{
    W error(u"none");
    // Without the maker's key the call fails and does not create it; the error output receives the
    // system's text for a missing file.
    EXPECT_EQ(reg_set_maker_value(&W(u"Name"), &W(u"Value"), &error), 0);
    W expected;
    os_format_system_message(win::ERROR_FILE_NOT_FOUND, &expected);
    // Without this check, two empty texts would pass the comparison that follows.
    EXPECT_FALSE(text_of(expected.d).empty());
    EXPECT_EQ(text_of(error.d), text_of(expected.d));

    make_key(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk");
    // The value and the error output may both be null, and the call still succeeds.
    EXPECT_EQ(reg_set_maker_value(&W(u"Name"), nullptr, nullptr), 1);
    EXPECT_EQ(reg_set_maker_value(&W(u"Name"), &W(u"Value"), nullptr), 1);
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    ASSERT_TRUE(get_value(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk", u"Name", type, bytes));
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(bytes, sz_bytes(u"Value"));

    W out(u"old");
    // The value was stored as "Name", so this read shows that value names ignore case.
    EXPECT_EQ(reg_get_maker_value(&W(u"name"), &out, nullptr), 1);
    EXPECT_EQ(text_of(out.d), u"Value");

    // Missing: cleared, with the system's text. Empty or not a string: cleared, no text.
    error = W(u"none");
    EXPECT_EQ(reg_get_maker_value(&W(u"Missing"), &out, &error), 0);
    EXPECT_EQ(text_of(out.d), u"");
    EXPECT_EQ(text_of(error.d), text_of(expected.d));
    set_text(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk", u"Empty", u"");
    // Read as UTF-16 these four bytes would be the text "AB", so it has to be the value's type
    // that rejects them.
    set_value(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk", u"Number", win::REG_DWORD, {0x41, 0, 0x42, 0});
    for (const char16_t* name : {u"Empty", u"Number"}) {
        // Both outputs are refilled for each name, so that the cleared text and the untouched
        // error belong to this call.
        out = W(u"old");
        error = W(u"none");
        EXPECT_EQ(reg_get_maker_value(&W(name), &out, &error), 0);
        EXPECT_EQ(text_of(out.d), u"");
        EXPECT_EQ(text_of(error.d), u"none");
    }
}

}  // namespace
