// The settings store: key paths, values read user-first with copy-up into the machine key, the 8-bit
// wrappers, and record lists, over a fresh registry per test.
#include "rtl/system/settings_store.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "rtl/system/version_info.h"
#include "tests/support/child_processes.h"

namespace {

using namespace reg_test;

// Checks the settings store through its own calls and, where the stored form matters, through
// direct registry access. Settings_test names a product with separate user and machine paths
// before each test; the tests then write by one route and read by another. Those paths are state
// the store keeps between calls, so they are set once the registry folder is in place and cleared
// before it goes. Record_list_test adds a list description on top and compares what the list calls
// report with a raw walk over the key's values. Returned path buffers are copied into strings, so
// that comparisons go by text and not by address.
std::u16string buffer_text(const char16_t* buffer)
{
    return buffer;
}

class Settings_test : public Registry_fixture {
protected:
    void SetUp() override
    {
        Registry_fixture::SetUp();
        ASSERT_EQ(reg_set_key_paths(&W(u"Lumora Test"), &W(u"User"), &W(u"Machine")), 1);
    }
    void TearDown() override
    {
        // Back to the state of a process that never named its product key.
        reg_set_key_paths(&W(), &W(), &W());
        Registry_fixture::TearDown();
    }
};

TEST_F(Settings_test, WithoutAProductKeyReadsGiveDefaultsAndWritesFail)
{
    // The fixture has already named a product, so it is cleared again here.
    reg_set_key_paths(&W(), &W(), &W());
    EXPECT_EQ(reg_get_dword(&W(u"Test"), &W(u"CxfDefaultU30Deg10"), 0), 0U);
    EXPECT_EQ(reg_get_dword(&W(u"Test"), &W(u"Other"), 17), 17U);
    EXPECT_EQ(reg_write_string(&W(u"User"), &W(u"Group"), &W(u"Name"), &W(u"Text"), false), 0);
    W out;
    // A result of 0 does not mean that out is untouched: the fallback is copied into it.
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"Name"), &W(u"fallback"), &out), 0);
    EXPECT_EQ(text_of(out.d), u"fallback");
    EXPECT_EQ(reg_open_product_key(win::KEY_ALL_ACCESS, &W(u"User"), false), nullptr);
}

TEST_F(Settings_test, KeyPathsFollowTheirRulesAndRefuseWhatDoesNotFit)
{
    struct Step {
        const char16_t* product;
        const char16_t* user;     // null: not given
        const char16_t* machine;  // null: not given
        const char16_t* expect_user;
        const char16_t* expect_machine;
    };
    // The rows build on each other, because the paths persist from one step to the next: the third
    // and fourth rows expect U2 and M2 only because the second row set them. The last row shows
    // that a user path given without a machine path sets both.
    const Step steps[] = {
        {u"P", u"U1", u"", u"U1", u"U1"},  // an empty machine path takes the user path
        {u"P", u"U2", u"M2", u"U2", u"M2"}, {u"P", nullptr, nullptr, u"U2", u"M2"},  // nothing given: both stay
        {u"P", nullptr, u"", u"U2", u"M2"}, {u"P", u"U3", nullptr, u"U3", u"U3"},
    };
    for (const Step& step : steps) {
        W product(step.product);
        W user(step.user != nullptr ? step.user : u"");
        W machine(step.machine != nullptr ? step.machine : u"");
        // A null pointer and an empty descriptor mean different things to this call, so the
        // placeholder built above for a null entry is not passed on.
        ASSERT_EQ(reg_set_key_paths(&product, step.user != nullptr ? &user : nullptr,
                                    step.machine != nullptr ? &machine : nullptr),
                  1);
        EXPECT_EQ(buffer_text(reg_get_user_path()), step.expect_user);
        EXPECT_EQ(buffer_text(reg_get_machine_path()), step.expect_machine);
    }

    // 259 units fit with their terminator; 260 are refused whole.
    const std::u16string longest(259, u'x');
    const std::u16string too_long(260, u'y');
    ASSERT_EQ(reg_set_key_paths(&W(longest), &W(longest), &W(u"M")), 1);
    // The saved set is two paths of 259 units and M; after all three are overwritten below, the
    // restore has to bring back each of them.
    reg_save_key_paths();
    // The product name would fit here and only the user path is too long. That the product key
    // still reads as the long name afterwards shows that nothing is stored when one part is
    // refused.
    EXPECT_EQ(reg_set_key_paths(&W(u"Other"), &W(too_long), nullptr), 0);
    EXPECT_EQ(reg_set_key_paths(&W(too_long), nullptr, nullptr), 0);
    EXPECT_EQ(buffer_text(reg_get_product_key()), longest);
    ASSERT_EQ(reg_set_key_paths(&W(u"Other"), &W(u"Other"), &W(u"Other")), 1);
    reg_restore_key_paths();
    EXPECT_EQ(buffer_text(reg_get_product_key()), longest);
    EXPECT_EQ(buffer_text(reg_get_user_path()), longest);
    EXPECT_EQ(buffer_text(reg_get_machine_path()), u"M");
}

TEST_F(Settings_test, StringsAreReadUserFirstAndCopiedUpForTheMachine)
{
    ASSERT_EQ(reg_user_set_string(&W(u"Group"), &W(u"Name"), &W(u"from user")), 1);
    W out;
    // Asked for as "name" though stored as "Name": the lookup ignores case.
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"name"), nullptr, &out), 1);
    EXPECT_EQ(text_of(out.d), u"from user");
    win::DWORD type = 0;
    std::vector<win::BYTE> bytes;
    // A plain read leaves the machine key alone; only the machine read below copies the value up.
    EXPECT_FALSE(get_value(win::HKEY_LOCAL_MACHINE, u"software\\Lumora Test\\Machine\\Group", u"Name", type, bytes));

    // The machine key has no such value yet, so the user's value is returned instead of the
    // default and is written below Machine as well.
    EXPECT_EQ(reg_machine_get_string(&W(u"Group"), &W(u"Name"), &W(u"default"), &out), 1);
    EXPECT_EQ(text_of(out.d), u"from user");
    ASSERT_TRUE(get_value(win::HKEY_LOCAL_MACHINE, u"software\\Lumora Test\\Machine\\Group", u"Name", type, bytes));
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(bytes, sz_bytes(u"from user"));

    // The machine's own value wins for the machine; the user's for everyone else.
    ASSERT_EQ(reg_machine_set_string(&W(u"Group"), &W(u"Name"), &W(u"from machine")), 1);
    EXPECT_EQ(reg_machine_get_string(&W(u"Group"), &W(u"Name"), nullptr, &out), 1);
    EXPECT_EQ(text_of(out.d), u"from machine");
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"Name"), nullptr, &out), 1);
    EXPECT_EQ(text_of(out.d), u"from user");

    EXPECT_EQ(reg_machine_get_string(&W(u"Group"), &W(u"Missing"), &W(u"default"), &out), 0);
    EXPECT_EQ(text_of(out.d), u"default");
    // out still holds "default" from the call before, so this also shows that a missing default
    // empties it.
    EXPECT_EQ(reg_machine_get_string(&W(u"Group"), &W(u"Missing"), nullptr, &out), 0);
    EXPECT_EQ(text_of(out.d), u"");

    // Other paths of either hive.
    ASSERT_EQ(reg_set_string_at(&W(u"Elsewhere"), &W(u"Group"), &W(u"Name"), &W(u"there")), 1);
    // The write at a free path went to the user hive: the user read finds it, while the machine
    // read of the same path gets its default.
    EXPECT_EQ(reg_user_get_string_at(&W(u"Elsewhere"), &W(u"Group"), &W(u"Name"), nullptr, &out), 1);
    EXPECT_EQ(text_of(out.d), u"there");
    EXPECT_EQ(reg_machine_get_string_at(&W(u"Elsewhere"), &W(u"Group"), &W(u"Name"), &W(u"none"), &out), 0);
    EXPECT_EQ(text_of(out.d), u"none");
}

TEST_F(Settings_test, OnlyStringsReadAsTextAndOnlyFourBytesAsNumbers)
{
    const std::u16string key = u"software\\Lumora Test\\User\\Group";
    // These four bytes would also pass as the text "AB" in 16-bit units, so the string read must
    // refuse them by type and not by content. Read as a number, low byte first, they are
    // 0x00420041.
    set_value(win::HKEY_CURRENT_USER, key.c_str(), u"Number", win::REG_DWORD, {0x41, 0, 0x42, 0});
    set_value(win::HKEY_CURRENT_USER, key.c_str(), u"Short", win::REG_BINARY, {7, 0});
    set_value(win::HKEY_CURRENT_USER, key.c_str(), u"Text", win::REG_SZ, sz_bytes(u"12"));
    set_value(win::HKEY_CURRENT_USER, key.c_str(), u"Expandable", win::REG_EXPAND_SZ, sz_bytes(u"%X%"));
    // No data at all, not even a terminator. It still counts as a present, empty string, so the
    // read below succeeds and does not fall back to the default.
    set_value(win::HKEY_CURRENT_USER, key.c_str(), u"Empty", win::REG_SZ, {});
    W out;
    EXPECT_EQ(reg_read_string(&W(u"User"), &W(u"Group"), &W(u"Number"), &W(u"default"), &out, false), 0);
    EXPECT_EQ(text_of(out.d), u"default");
    // The text comes back as stored; %X% is not expanded.
    EXPECT_EQ(reg_read_string(&W(u"User"), &W(u"Group"), &W(u"Expandable"), nullptr, &out, false), 1);
    EXPECT_EQ(text_of(out.d), u"%X%");
    EXPECT_EQ(reg_read_string(&W(u"User"), &W(u"Group"), &W(u"Empty"), &W(u"default"), &out, false), 1);
    EXPECT_EQ(text_of(out.d), u"");

    std::uint32_t value = 0;
    EXPECT_EQ(reg_read_dword(&W(u"User"), &W(u"Group"), &W(u"Number"), 9, &value, false), 1);
    EXPECT_EQ(value, 0x00420041U);
    // Two bytes are too few for a number, so value is set to the default 9, replacing the number
    // read just before.
    EXPECT_EQ(reg_read_dword(&W(u"User"), &W(u"Group"), &W(u"Short"), 9, &value, false), 0);
    EXPECT_EQ(value, 9U);
    EXPECT_EQ(reg_read_dword(&W(u"User"), &W(u"Group"), &W(u"Text"), 9, &value, false), 0);
    EXPECT_EQ(value, 9U);
}

TEST_F(Settings_test, NumbersAreReadUserFirstAndCopiedUpForTheMachine)
{
    EXPECT_EQ(reg_get_dword(&W(u"Group"), &W(u"Count"), 5), 5U);
    ASSERT_EQ(reg_user_set_dword(&W(u"Group"), &W(u"Count"), 42), 1);
    EXPECT_EQ(reg_get_dword(&W(u"Group"), &W(u"Count"), 5), 42U);
    // The _at form looks at the named path of its own hive without falling back to the user's
    // value, so it still gives 5. The same call gives 42 after the next line has copied the number
    // up.
    EXPECT_EQ(reg_machine_get_dword_at(&W(u"Machine"), &W(u"Group"), &W(u"Count"), 5), 5U);
    EXPECT_EQ(reg_machine_get_dword(&W(u"Group"), &W(u"Count"), 5), 42U);
    EXPECT_EQ(reg_machine_get_dword_at(&W(u"Machine"), &W(u"Group"), &W(u"Count"), 5), 42U);
    ASSERT_EQ(reg_machine_set_dword(&W(u"Group"), &W(u"Count"), 7), 1);
    EXPECT_EQ(reg_machine_get_dword(&W(u"Group"), &W(u"Count"), 5), 7U);
    // Setting the machine's number to 7 has not changed the user's 42.
    EXPECT_EQ(reg_user_get_dword_at(&W(u"User"), &W(u"Group"), &W(u"Count"), 5), 42U);
    EXPECT_EQ(reg_machine_get_dword(&W(u"Group"), &W(u"Missing"), 5), 5U);
}

TEST_F(Settings_test, DeletingValuesAndSubkeys)
{
    ASSERT_EQ(reg_user_set_string(&W(u"Group"), &W(u"Name"), &W(u"x")), 1);
    ASSERT_EQ(reg_user_set_string(&W(u"Group"), &W(u"Other"), &W(u"y")), 1);
    // A null text deletes the value; a null name as well, as further down, deletes the whole
    // subkey.
    EXPECT_EQ(reg_user_set_string(&W(u"Group"), &W(u"Name"), nullptr), 1);
    W out;
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"Name"), nullptr, &out), 0);
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"Other"), nullptr, &out), 1);
    // No subkey named: the path's own key is not deleted in its place.
    EXPECT_EQ(reg_user_set_string(&W(), nullptr, nullptr), 0);
    // Group still holds Other at this point, so a subkey is deleted together with its values.
    EXPECT_EQ(reg_user_set_string(&W(u"Group"), nullptr, nullptr), 1);
    EXPECT_EQ(reg_get_string(&W(u"Group"), &W(u"Other"), nullptr, &out), 0);
    // The User key itself must survive the deletion of the group below it.
    win::HKEY key = reg_open_product_key(win::KEY_READ, &W(u"User"), false);
    EXPECT_NE(key, nullptr);
    win::RegCloseKey(key);
}

TEST_F(Settings_test, EightBitWrappersUseAnsiText)
{
    // Byte 0x80 is the euro sign in the ANSI code page but U+0080 if a byte were merely widened,
    // so it tells a real conversion from a plain copy.
    ASSERT_EQ(reg_user_set_string_n(&N("Gr\xFCppe"), &N("N\xE4me"), &N("F\xE4rbe \x80")), 1);
    W wide;
    EXPECT_EQ(reg_get_string(&W(u"Gr\u00fcppe"), &W(u"N\u00e4me"), nullptr, &wide), 1);
    EXPECT_EQ(text_of(wide.d), u"F\u00e4rbe \u20ac");
    N narrow;
    EXPECT_EQ(reg_get_string_n(&N("Gr\xFCppe"), &N("N\xE4me"), nullptr, &narrow), 1);
    EXPECT_EQ(bytes_of(narrow.d), "F\xE4rbe \x80");
    // The literal is split after \xE9 because the f and a that follow are hex digits and would be
    // taken into the escape.
    EXPECT_EQ(reg_get_string_n(&N("Gr\xFCppe"), &N("None"),
                               &N("d\xE9"
                                  "faut"),
                               &narrow),
              0);
    EXPECT_EQ(bytes_of(narrow.d),
              "d\xE9"
              "faut");

    ASSERT_EQ(reg_user_set_dword_n(&N("Gr\xFCppe"), &N("Z\xE4hler"), 3), 1);
    EXPECT_EQ(reg_get_dword_n(&N("Gr\xFCppe"), &N("Z\xE4hler"), 0), 3U);
    EXPECT_EQ(reg_user_set_string_n(&N("Gr\xFCppe"), &N("N\xE4me"), nullptr), 1);
    EXPECT_EQ(reg_get_string_n(&N("Gr\xFCppe"), &N("N\xE4me"), nullptr, &narrow), 0);
}

TEST(Settings_label, ComputerLabels)
{
    // Zero has a label of its own and other numbers are written in decimal. The largest 32-bit
    // value would come out as -1 if it were treated as signed.
    for (const auto& [number, text] :
         {std::pair<std::uint32_t, std::u16string>{0, u"THIS_PC"}, {17, u"17"}, {4294967295U, u"4294967295"}}) {
        W out;
        reg_computer_label(number, &out);
        EXPECT_EQ(text_of(out.d), text);
    }
}

// ---- Record lists: two numbers a record, "!UL;!UL".

const std::u16string list_key = u"software\\Lumora Test\\User\\Lists\\Recent";

// Folder and name together lead to list_key, below the user path that the base fixture sets; each
// record is one value of that key.
class Record_list_test : public Settings_test {
protected:
    void SetUp() override
    {
        Settings_test::SetUp();
        dsc_assign_cstr_w(&list_.folder, u"Lists");
        dsc_assign_cstr_w(&list_.name, u"Recent");
        dsc_assign_cstr_w(&list_.format, u"!UL;!UL");
    }
    // Walks the key without the list functions, so it can check what they wrote, the default value
    // with its empty name included. A missing key gives an empty result.
    std::vector<std::pair<std::u16string, std::u16string>> values()
    {
        std::vector<std::pair<std::u16string, std::u16string>> result;
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, list_key.c_str(), 0, win::KEY_READ, &key) !=
            win::ERROR_SUCCESS) {
            return result;
        }
        // Any failure ends the walk, a value too large for the buffers as well as the end of the
        // list, so this suits only short names and data.
        for (win::DWORD index = 0;; ++index) {
            char16_t name[64];
            // Set anew on each turn, because the call overwrites it with the length of the name it
            // found.
            win::DWORD name_size = 64;
            std::array<win::BYTE, 256> data{};
            auto size = static_cast<win::DWORD>(data.size());
            if (win::RegEnumValueW(key, index, name, &name_size, nullptr, data.data(), &size) != win::ERROR_SUCCESS) {
                break;
            }
            std::u16string text;
            // Stops short of the terminator: "1;2" takes 8 bytes, so i runs over 0, 2 and 4 and
            // yields three units. Adding to i, not subtracting from the unsigned size, keeps empty
            // data from wrapping around.
            for (win::DWORD i = 0; i + 3 < size; i += 2) {
                text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
            }
            result.emplace_back(std::u16string(name, name_size), text);
        }
        win::RegCloseKey(key);
        return result;
    }
    // Saving a list also writes this text as the key's default value, which the save tests compare
    // against.
    std::u16string version_text()
    {
        W version;
        ver_get_host_file_version_text(&version);
        return text_of(version.d);
    }

    Reg_record_list list_;
};

TEST_F(Record_list_test, ReadingPassesOverWhatDoesNotScan)
{
    std::array<Fao_slot, 2> record{};
    // The key does not exist yet, which is reported as rms_fnf and not as the rms_eof that ends an
    // existing list.
    EXPECT_EQ(reg_list_next(&list_, record), rms_fnf);
    EXPECT_EQ(reg_list_get_default(&list_, &W()), rms_fnf);

    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"", u"7;8");  // the default value is no record
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"1", u"10;20");
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"2", u"not a record");
    // The bytes spell "1;" in 16-bit units, but the type is not a string.
    set_value(win::HKEY_CURRENT_USER, list_key.c_str(), u"3", win::REG_DWORD, {'1', 0, ';', 0});
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"4", u"30;40");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> read;
    Cond_value status = 0;
    while (cond_ok(status = reg_list_next(&list_, record))) {
        EXPECT_EQ(status, 5U);  // two values scanned
        EXPECT_NE(list_.flags & reg_list_enumerating, 0U);
        read.emplace_back(record[0].value(), record[1].value());
    }
    EXPECT_EQ(status, rms_eof);
    EXPECT_EQ(read, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{10, 20}, {30, 40}}));
    // Ending the enumeration clears the flag that the reads above had set.
    EXPECT_EQ(reg_list_end(&list_), 1U);
    EXPECT_EQ(list_.flags & reg_list_enumerating, 0U);

    W text;
    EXPECT_EQ(reg_list_get_default(&list_, &text), 1U);
    EXPECT_EQ(text_of(text.d), u"7;8");
}

TEST_F(Record_list_test, ALongValueGrowsTheBufferAndTheRecordPointsIntoIt)
{
    // !AS fills two slots, a length and then a pointer, so with the number before it a record
    // needs three: 5, 1000 and the text.
    dsc_assign_cstr_w(&list_.format, u"!UL;!AS");
    const std::u16string long_text = u"5;" + std::u16string(1000, u'x');
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"1", long_text);
    std::array<Fao_slot, 3> record{};
    ASSERT_TRUE(cond_ok(reg_list_next(&list_, record)));
    EXPECT_EQ(record[0].value(), 5U);
    ASSERT_EQ(record[1].value(), 1000U);
    // This has to stop the test, because the next line reads 1000 units through the pointer.
    ASSERT_NE(record[2].buffer_w(), nullptr);
    EXPECT_EQ(std::u16string(record[2].buffer_w(), 1000), std::u16string(1000, u'x'));
}

TEST_F(Record_list_test, SavingReplacesTheFirstRecordThatScansOrAddsOne)
{
    // None of 1, 2 and 5 scans: the record goes under 6.
    for (const char16_t* name : {u"1", u"2", u"5"}) {
        set_text(win::HKEY_CURRENT_USER, list_key.c_str(), name, u"junk");
    }
    const std::array<Fao_slot, 2> first{Fao_slot(1), Fao_slot(2)};
    ASSERT_EQ(reg_list_save(&list_, first), 1U);
    const std::u16string version = version_text();
    // The new number is one above the highest in use, not the first gap, which would be 3. The
    // host file's version is stored under the empty name.
    EXPECT_EQ(values(), (std::vector<std::pair<std::u16string, std::u16string>>{
                            {u"1", u"junk"}, {u"2", u"junk"}, {u"5", u"junk"}, {u"6", u"1;2"}, {u"", version}}));

    const std::array<Fao_slot, 2> second{Fao_slot(3), Fao_slot(4)};
    // A leftover position from earlier reading; the save must reset it to 0.
    list_.position = 3;
    ASSERT_EQ(reg_list_save(&list_, second), 1U);
    EXPECT_EQ(list_.position, 0U);
    // Index 3 is the value named 6. It scans now, so the second save overwrites it and adds no 7.
    EXPECT_EQ(values()[3], (std::pair<std::u16string, std::u16string>{u"6", u"3;4"}));

    W text;
    EXPECT_EQ(reg_list_get_default(&list_, &text), 1U);
    EXPECT_EQ(text_of(text.d), version);
}

// Fills one record per call and returns 1, then returns 0 to end the list. The count lives with
// the caller, so it carries over between calls: the first gives 1;10, the third 3;30.
Cond_value three_records(void* user_data, std::span<Fao_slot> record)
{
    auto* count = static_cast<std::uint32_t*>(user_data);
    if (*count == 3) {
        return 0;
    }
    ++*count;
    record[0] = Fao_slot(*count);
    record[1] = Fao_slot(*count * 10);
    return 1;
}

TEST_F(Record_list_test, RewritingTheWholeListTakesWhatTheProducerGives)
{
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"9", u"9;9");
    set_text(win::HKEY_CURRENT_USER, list_key.c_str(), u"Other", u"x");
    std::uint32_t count = 0;
    list_.producer = three_records;
    list_.user_data = &count;
    // With this flag the save drops the key's old values, even Other, which is no record, and
    // numbers the produced records from 1.
    list_.flags = reg_list_rewrite;
    // The call still takes a record, but a rewrite does not store it: no 0;0 appears in the
    // result.
    const std::array<Fao_slot, 2> unused{};
    ASSERT_EQ(reg_list_save(&list_, unused), 1U);
    EXPECT_EQ(values(), (std::vector<std::pair<std::u16string, std::u16string>>{
                            {u"1", u"1;10"}, {u"2", u"2;20"}, {u"3", u"3;30"}, {u"", version_text()}}));
}

TEST_F(Record_list_test, SubkeysAndDeletion)
{
    Reg_record_list folder_missing;
    dsc_assign_cstr_w(&folder_missing.folder, u"No such folder");
    dsc_assign_cstr_w(&folder_missing.name, u"Recent");
    EXPECT_EQ(reg_list_delete(&folder_missing), rms_fnf);
    W name;
    // The list's own key has not been created yet; making the subkeys below creates it too.
    EXPECT_EQ(reg_list_next_subkey(&list_, &name), rms_fnf);

    // Made as b and then A, yet listed as A and then b, so the order does not follow creation.
    make_key(win::HKEY_CURRENT_USER, (list_key + u"\\b").c_str());
    make_key(win::HKEY_CURRENT_USER, (list_key + u"\\A").c_str());
    EXPECT_EQ(reg_list_next_subkey(&list_, &name), 1U);
    EXPECT_EQ(text_of(name.d), u"A");
    EXPECT_EQ(reg_list_next_subkey(&list_, &name), 1U);
    EXPECT_EQ(text_of(name.d), u"b");
    EXPECT_EQ(reg_list_next_subkey(&list_, &name), rms_eof);

    EXPECT_EQ(reg_list_delete(&list_), rms_rer);  // it still has subkeys
    // The subkeys have to go first, since the list's key is not deleted while it has any.
    ASSERT_EQ(win::RegDeleteKeyW(win::HKEY_CURRENT_USER, (list_key + u"\\A").c_str()), win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegDeleteKeyW(win::HKEY_CURRENT_USER, (list_key + u"\\b").c_str()), win::ERROR_SUCCESS);
    EXPECT_EQ(reg_list_delete(&list_), 1U);
    std::array<Fao_slot, 2> record{};
    EXPECT_EQ(reg_list_next(&list_, record), rms_fnf);
}

// Two processes saving into one list at once: a list is changed one value at a time, so a record one
// of them adds may take the number the other just added, and one of the two is lost. What the hive
// lock promises holds all the same: every other value of the list stays, each record kept is whole,
// and the list reads to its end.
TEST_F(Record_list_test, TwoProcessesSavingAtOnceKeepTheRestOfTheList)
{
    constexpr int kept_values = 40;
    // Neither the names nor the text look like a record, so the saves must neither overwrite these
    // values nor count them in their numbering.
    for (int i = 0; i < kept_values; ++i) {
        const std::string number = std::to_string(i);
        const std::u16string name = u"Kept " + std::u16string(number.begin(), number.end());
        set_text(win::HKEY_CURRENT_USER, list_key.c_str(), name.c_str(), u"no record");
    }
    EXPECT_TRUE(all_children_succeed(2, [&](int process) {
        bool saved = true;
        for (std::uint32_t turn = 0; turn < 20; ++turn) {
            // The first number names the writer, 1 or 2, which the check on the stored text relies
            // on; the second is the turn.
            const std::array<Fao_slot, 2> record{Fao_slot(static_cast<std::uint32_t>(process) + 1), Fao_slot(turn)};
            // The save stands before the &&, so every turn still saves after an earlier one has
            // failed.
            saved = reg_list_save(&list_, record) == 1U && saved;
        }
        return saved;
    }));
    int kept = 0;
    int records = 0;
    for (const auto& [name, text] : values()) {
        if (name.starts_with(u"Kept ")) {
            EXPECT_EQ(text, u"no record");
            ++kept;
        } else if (!name.empty()) {
            EXPECT_TRUE(text.starts_with(u"1;") || text.starts_with(u"2;")) << text.size();
            ++records;
        }
    }
    EXPECT_EQ(kept, kept_values);
    // A process adds a record only when it finds none that scans and otherwise replaces one. Two
    // remain if both added under different numbers, one if they took the same number or the second
    // found the first's record.
    EXPECT_GE(records, 1);
    EXPECT_LE(records, 2);
    std::array<Fao_slot, 2> record{};
    Cond_value status = 0;
    int read = 0;
    // Reading through the list calls has to reach the end and scan as many records as the raw walk
    // counted, so a half-written record would show up as a difference.
    while (cond_ok(status = reg_list_next(&list_, record))) {
        ++read;
    }
    EXPECT_EQ(status, rms_eof);
    EXPECT_EQ(read, records);
}

}  // namespace
