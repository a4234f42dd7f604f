// Registry stand-in: keys and their paths, values kept byte for byte through the hive file, the buffer
// conventions, enumeration order, deletion rules, access rights, damaged hive files, and writers in two
// processes. Each test points the registry at a fresh temporary folder.
#include "win/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace win;
using Bytes = std::vector<BYTE>;

// Lays the text out as little-endian UTF-16, low byte first, whatever the byte order of the host:
// u"abc" gives 61 00 62 00 63 00, then 00 00 for the terminator. With `terminated` false the last
// pair is left off, which makes text that a caller stored without its NUL.
Bytes sz_bytes(std::u16string_view text, bool terminated = true)
{
    Bytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    if (terminated) {
        bytes.insert(bytes.end(), {0, 0});
    }
    return bytes;
}

// Gives each test a folder of its own and keeps `folder_` in step with the environment setting
// that names the registry folder, so the file helpers look at the same files as the registry
// calls. A test changes folder through use_folder, never by setting one of the two alone.
class Registry_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to the literal, because mkdtemp writes the chosen name over
        // the X characters.
        char pattern[] = "/tmp/lumora_registry_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The folder is named but not made, so a test starts with no hive files; write_file makes
        // it when a test needs a file before the first registry change.
        use_folder(root_ + "/reg");
    }
    void TearDown() override
    {
        // The setting goes before the folder it points to is deleted.
        folder_env_.reset();
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, so clean-up cannot
        // fail a test.
        fs::remove_all(root_, ignored);
    }

    void use_folder(const std::string& folder)
    {
        // The old object has to be gone before the next one is built. The assignment alone would
        // build the new one first and destroy the old one after it, so the old destructor would
        // have the last word on the variable.
        folder_env_.reset();
        folder_env_ = std::make_unique<Scoped_env>("LUMORA_REGISTRY_DIR", folder.c_str());
        folder_ = folder;
    }
    // The hive as another process would find it: the files copied into a folder this process has not
    // read yet.
    void reread_from_copy()
    {
        // The name grows from the current folder, so a test may reread more than once; the
        // registry and the file helpers both use the copy from here on.
        const std::string copy = folder_ + "_copy";
        fs::copy(folder_, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        use_folder(copy);
    }
    std::string file_text(const char* name)
    {
        // Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty
        // string, so a search expecting text to be absent also passes when there is no file.
        std::ifstream in(fs::path(folder_) / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write_file(const char* name, const std::string& text)
    {
        fs::create_directories(folder_);
        // The stream is a temporary, so the text is flushed and the file closed by the end of this
        // statement, before the test's next registry call.
        std::ofstream(fs::path(folder_) / name, std::ios::binary) << text;
    }

    // Opens the key when it exists already and makes it otherwise. A failure is recorded but does
    // not stop the test, which goes on with whatever handle came back.
    HKEY create(HKEY parent, const char16_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, REG_OPTION_NON_VOLATILE, access, &key, nullptr), ERROR_SUCCESS);
        return key;
    }
    // Asks twice, as callers do: first with no buffer to learn the size, then with a buffer of
    // just that size. When the first call fails, its status is returned and `data` is left as it
    // was.
    static LONG query(HKEY key, const char16_t* name, DWORD& type, Bytes& data)
    {
        DWORD size = 0;
        LONG status = RegQueryValueExW(key, name, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The filler shows up in the comparison if the second call reports bytes that it did not
        // write.
        data.assign(size, 0xCC);
        status = RegQueryValueExW(key, name, &type, data.data(), &size);
        data.resize(size);
        return status;
    }

    std::string root_;
    std::string folder_;
    std::unique_ptr<Scoped_env> folder_env_;
};

TEST_F(Registry_test, KeysAreFoundWithoutRegardToCaseAndKeepTheirSpelling)
{
    DWORD disposition = 0;
    HKEY key = nullptr;
    // The first call makes the whole path, and its spelling is the one that must last. The second
    // differs in case and ends in one backslash, yet has to open the same key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk\\K.E.L.M.", REG_OPTION_NON_VOLATILE, KEY_READ, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\VRK\\k.e.l.m.\\", REG_OPTION_NON_VOLATILE, KEY_READ, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle that has been closed is refused, not closed again.
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\vrk", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The name K.E.L.M. has 8 characters, so 9 units are needed with the terminator. The size
    // counts the terminator on the way in and leaves it out on the way back, which is why it is
    // set again before each call.
    char16_t name[9];
    DWORD size = 8;  // no room for the terminator
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &size), static_cast<LONG>(ERROR_MORE_DATA));
    size = 9;
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, size), u"K.E.L.M.");
    size = 9;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &size), static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    RegCloseKey(key);

    // Both hives begin with their software key, and each is a file of its own.
    HKEY user = nullptr;
    // Nothing has been created under this root, yet its software key opens.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &user), ERROR_SUCCESS);
    RegCloseKey(user);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vrk", 0, KEY_READ, &user),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // `user` still held the closed handle from above, so this shows that a failed open clears the
    // caller's variable.
    EXPECT_EQ(user, nullptr);
    // The file has the spelling of the first creation, not that of the later opens in other case.
    EXPECT_NE(file_text("HKLM.reg").find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vrk\\K.E.L.M.]\n"), std::string::npos);
    // Opening keys must not write a hive: only the root in which a key was created has a file.
    EXPECT_FALSE(fs::exists(fs::path(folder_) / "HKCU.reg"));
}

TEST_F(Registry_test, SubkeyPathsAreChecked)
{
    // One character over the longest name accepted: 256 is refused here, and the 255 left by
    // substr(1) below is taken.
    const std::u16string long_name(256, u'x');
    struct Case {
        std::u16string path;
        LONG status;
    };
    // A single backslash at the end is allowed, as the test above shows, but a leading one or an
    // empty part between two is a bad path. A line break would split the key's line in the file,
    // and a lone surrogate has no UTF-8 form to be written in.
    const Case cases[] = {
        {u"\\Lead", static_cast<LONG>(ERROR_BAD_PATHNAME)},
        {u"A\\\\B", static_cast<LONG>(ERROR_BAD_PATHNAME)},
        {u"A\\\\", static_cast<LONG>(ERROR_BAD_PATHNAME)},
        {long_name, static_cast<LONG>(ERROR_INVALID_PARAMETER)},
        {u"Line\nbreak", static_cast<LONG>(ERROR_INVALID_PARAMETER)},
        {u"Lone\xD800", static_cast<LONG>(ERROR_INVALID_PARAMETER)},
        {long_name.substr(1), ERROR_SUCCESS},
        {u"Bracket]\\Sp ace", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), REG_OPTION_NON_VOLATILE, KEY_READ, &key, nullptr),
                  c.status);
        // For the refused paths the key is null, so the result of the close is not checked.
        RegCloseKey(key);
    }
    reread_from_copy();
    HKEY key = nullptr;
    // The closing bracket inside the name must come back from the file: a reader that ended the
    // path at the first one would find a key called Bracket.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"bracket]\\SP ACE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The address of a local variable stands for a handle that the registry never gave out.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(&key), nullptr, 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry_test, ValuesKeepTypeAndBytesThroughTheFile)
{
    struct Case {
        std::u16string name;
        DWORD type;
        Bytes data;
    };
    // The cases probe the choice between readable and hex forms. Text with an odd byte count, no
    // terminator or a NUL inside cannot be rebuilt from a quoted string, and a REG_DWORD of three
    // bytes is no whole number. The empty name is the key's default value, which must stay apart
    // from a value really named "@". The explicit length 3 keeps the literal from ending at its
    // inner NUL.
    const Case cases[] = {
        {u"Text", REG_SZ, sz_bytes(u"D:\\data\\ \"quoted\" \u00e4\u20ac\U0001F600")},
        {u"Unterminated", REG_SZ, sz_bytes(u"abc", false)},
        {u"Odd size", REG_SZ, {0x41, 0x00, 0x42}},
        {u"Line break", REG_SZ, sz_bytes(u"one\r\ntwo")},
        {u"Inner NUL", REG_SZ, sz_bytes(std::u16string(u"a\0b", 3))},
        {u"Empty text", REG_SZ, sz_bytes(u"")},
        {u"No bytes", REG_SZ, {}},
        {u"Expandable", REG_EXPAND_SZ, sz_bytes(u"%TEMP%\\x")},
        {u"Number", REG_DWORD, {0x2A, 0x00, 0x00, 0x80}},
        {u"Short number", REG_DWORD, {0x01, 0x02, 0x03}},
        {u"Binary", REG_BINARY, {0x00, 0xFF, 0x10}},
        {u"Empty binary", REG_BINARY, {}},
        {u"Quad", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"", REG_SZ, sz_bytes(u"default")},
        {u"@", REG_SZ, sz_bytes(u"at sign")},
        {u"=\"\\", REG_DWORD, {1, 0, 0, 0}},
    };
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Values");
    for (const Case& c : cases) {
        // An empty vector may hand over a null pointer here; with a size of 0 that is accepted,
        // whereas null data with a size of 4 is refused in the size test below.
        EXPECT_EQ(RegSetValueExW(key, c.name.c_str(), c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
    // Without the new folder the values could be answered from what this process already holds,
    // and the file's reader would not be tried.
    reread_from_copy();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Values", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        DWORD type = 0;
        Bytes data;
        ASSERT_EQ(query(key, c.name.c_str(), type, data), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    RegCloseKey(key);
    // Readable forms where the bytes allow them, hex where they do not.
    const std::string text = file_text("HKCU.reg");
    // rfind with position 0 can match at the start only, so this checks that the file begins with
    // the header and a blank line.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0U);
    // Backslashes and quotes are escaped, and the other characters are stored as UTF-8: C3 A4, E2
    // 82 AC and F0 9F 98 80 are the three non-ASCII characters set above.
    EXPECT_NE(text.find("\"Text\"=\"D:\\\\data\\\\ \\\"quoted\\\" \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"\n"),
              std::string::npos);
    // Written as "abc" it would read back with a terminator, 8 bytes in place of 6, so the type
    // and bytes are spelled out.
    EXPECT_NE(text.find("\"Unterminated\"=hex(1):61,00,62,00,63,00\n"), std::string::npos);
    // The bytes 2A 00 00 80 are the little-endian form of 8000002a.
    EXPECT_NE(text.find("\"Number\"=dword:8000002a\n"), std::string::npos);
    EXPECT_NE(text.find("\"Short number\"=hex(4):01,02,03\n"), std::string::npos);
    EXPECT_NE(text.find("\"Empty binary\"=hex:\n"), std::string::npos);
    // A type without a readable form is written by its number in hex, so type 11 becomes b.
    EXPECT_NE(text.find("\"Quad\"=hex(b):01,02,03,04,05,06,07,08\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\n\"@\"=\"at sign\"\n"), std::string::npos);
}

TEST_F(Registry_test, QueryAsksForTheSizeAndRefusesASmallBuffer)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Sizes");
    const Bytes text = sz_bytes(u"twelve");
    ASSERT_EQ(RegSetValueExW(key, u"Name", REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"NAME", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Six characters and a terminator are 7 units of 2 bytes, 14 in all.
    EXPECT_EQ(size, 14U);
    // One byte short. The call must report the 14 it needs and leave the buffer untouched, not
    // fill it with a cut-off value.
    Bytes small(13, 0xCC);
    size = 13;
    EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, small.data(), &size), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 14U);
    EXPECT_EQ(small, Bytes(13, 0xCC));
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, small.data(), nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A null name asks for the default value, which this key does not have.
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegSetValueExW(key, u"Null data", REG_BINARY, nullptr, 4), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // One byte more than 1 MiB, which is too large for a value.
    const Bytes huge((std::size_t{1} << 20) + 1, 0);
    EXPECT_EQ(RegSetValueExW(key, u"Huge", REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    RegCloseKey(key);
}

TEST_F(Registry_test, ValuesEnumerateInCreationOrder)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\List");
    const DWORD one = 1;
    // Neither sorted nor in numeric order, so that an enumeration which sorts the names would be
    // caught.
    for (const char16_t* name : {u"3", u"1", u"2"}) {
        ASSERT_EQ(RegSetValueExW(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    }
    const DWORD seven = 7;
    // Setting an existing value again changes its data but not its place; it still comes first
    // below.
    ASSERT_EQ(RegSetValueExW(key, u"3", REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"1"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegSetValueExW(key, u"Longer name", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    reread_from_copy();
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\List", 0, KEY_READ, &key), ERROR_SUCCESS);

    std::vector<std::u16string> names;
    std::vector<DWORD> values;
    // The sizes are both input and output, so they are set afresh in each round. A name that does
    // not fit gives ERROR_MORE_DATA and the loop goes on to the next index; only
    // ERROR_NO_MORE_ITEMS ends it.
    for (DWORD index = 0;; ++index) {
        char16_t name[4];
        DWORD name_size = 4;
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = 4;
        const LONG status = RegEnumValueW(key, index, name, &name_size, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (status == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) {
            break;
        }
        if (status == static_cast<LONG>(ERROR_MORE_DATA)) {
            names.push_back(u"(long)");
            continue;
        }
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        names.emplace_back(name, name_size);
        values.push_back(value);
    }
    // From 3, 1, 2 the value 1 was deleted and the long name added at the end. Its 11 characters
    // do not fit the 4 units, so it adds a marker here but no number to `values`.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"3", u"2", u"(long)"}));
    EXPECT_EQ(values, (std::vector<DWORD>{7, 1}));

    // A data buffer too small still names the value and says what it needs.
    char16_t name[16];
    DWORD name_size = 16;
    BYTE byte = 0;
    DWORD size = 1;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &name_size, nullptr, &byte, &size), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(std::u16string(name, name_size), u"3");
    EXPECT_EQ(size, 4U);
    RegCloseKey(key);
}

TEST_F(Registry_test, DeletingRefusesKeysWithSubkeys)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Parent\\Child");
    HKEY parent = create(HKEY_CURRENT_USER, u"Software\\Parent");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Parent"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    // Refused for the same reason as the line before: Software still holds Parent.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(parent, u"Missing"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The path is taken relative to the open handle, and its case does not matter.
    ASSERT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);

    // The handle outlives its key.
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, u"x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              static_cast<LONG>(ERROR_KEY_DELETED));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, &size), static_cast<LONG>(ERROR_KEY_DELETED));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // With its only subkey gone the key can be deleted, even while `parent` is still open on it.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Parent"), ERROR_SUCCESS);
    RegCloseKey(parent);
    EXPECT_EQ(file_text("HKCU.reg").find("Parent"), std::string::npos);
}

TEST_F(Registry_test, HandlesMayDoOnlyWhatTheyWereOpenedFor)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Rights", KEY_READ);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, u"x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    // The value was never stored, so ERROR_ACCESS_DENIED in place of ERROR_FILE_NOT_FOUND shows
    // that the right is checked before the value is looked up.
    EXPECT_EQ(RegDeleteValueW(key, u"x"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    RegCloseKey(key);
    // The same key opened with the opposite rights: setting works now, while querying and
    // enumerating are denied. The view flag beside the right must not get in the way.
    key = create(HKEY_CURRENT_USER, u"Software\\Rights", KEY_SET_VALUE | KEY_WOW64_32KEY);
    EXPECT_EQ(RegSetValueExW(key, u"x", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, &size), static_cast<LONG>(ERROR_ACCESS_DENIED));
    char16_t name[4];
    DWORD name_size = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &name_size), static_cast<LONG>(ERROR_ACCESS_DENIED));
    RegCloseKey(key);
}

TEST_F(Registry_test, HandWrittenFilesAreRead)
{
    // Holds forms that an editor or a person may leave: a byte order mark, CRLF line ends, a
    // comment, blanks after the closing bracket, hex bytes continued over indented lines by a
    // trailing backslash, and upper-case digits in a dword.
    write_file("HKLM.reg",
               "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
               "\r\n"
               "; written by hand\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vrk\\K.E.L.M.]  \r\n"
               "\"QVN_ICC:\"=\"D:\\\\icc\\\\\"\r\n"
               "\"Blob\"=hex:01,02,\\\r\n"
               "  03,04,\\\r\n"
               "  05\r\n"
               "\"Flag\"=dword:0000000A\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk\\K.E.L.M.", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(query(key, u"qvn_icc:", type, data), ERROR_SUCCESS);
    // The doubled backslashes in the file stand for single ones, and the last of them must not be
    // taken as escaping the closing quote.
    EXPECT_EQ(data, sz_bytes(u"D:\\icc\\"));
    ASSERT_EQ(query(key, u"Blob", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{1, 2, 3, 4, 5}));
    ASSERT_EQ(query(key, u"Flag", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (Bytes{10, 0, 0, 0}));
    RegCloseKey(key);
}

TEST_F(Registry_test, ADamagedHiveIsRefusedAndKeptAsItIs)
{
    // Each text breaks one rule: another header, a value before any key, a dword without its eight
    // digits, a hex byte of one digit, a comma with nothing after it, an unknown escape, an
    // unclosed string, a value deletion, the other hive's root, an empty path part, a key
    // deletion, and bytes that are not UTF-8.
    const char* damaged[] = {
        "REGEDIT4\n",
        "Windows Registry Editor Version 5.00\n\"a\"=dword:00000001\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:1\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=hex:1,2\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=hex:01,\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"x\\y\"\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"open\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"a\"=-\n",
        "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\Software]\n",
        "Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\Software]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Soft\xFFware]\n",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        write_file("HKCU.reg", text);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), static_cast<LONG>(ERROR_BADDB));
        // Creating must fail as well: a change that took the damaged hive for an empty one would
        // write over what the user could still repair.
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_ALL_ACCESS, &key, nullptr),
                  static_cast<LONG>(ERROR_BADDB));
        EXPECT_EQ(file_text("HKCU.reg"), text);
    }
    // A FIFO in the hive's place is refused without waiting for a writer.
    fs::remove(fs::path(folder_) / "HKCU.reg");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain
    // open would hang the test here.
    ASSERT_EQ(::mkfifo((fs::path(folder_) / "HKCU.reg").c_str(), 0644), 0);
    HKEY fifo_key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &fifo_key), static_cast<LONG>(ERROR_BADDB));
    fs::remove(fs::path(folder_) / "HKCU.reg");
    // The other hive is not touched by the damage.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry_test, TheFolderDefaultsToTheUsersConfigurationFolder)
{
    // Takes away the folder that the fixture set, so the registry has to work it out from
    // XDG_CONFIG_HOME. Both locals end with the test body, before TearDown drops the fixture's own
    // setting.
    Scoped_env no_setting("LUMORA_REGISTRY_DIR", nullptr);
    Scoped_env config("XDG_CONFIG_HOME", (root_ + "/config").c_str());
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Default folder");
    RegCloseKey(key);
    EXPECT_TRUE(fs::exists(fs::path(root_) / "config/lumora/registry/HKCU.reg"));
}

TEST_F(Registry_test, AFolderThatCannotBeMadeFailsTheChange)
{
    // An ordinary file takes the place where the registry folder would have to be made.
    write_file("not a folder", "");
    use_folder(folder_ + "/not a folder");
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk", 0, KEY_ALL_ACCESS, &key, nullptr),
              static_cast<LONG>(ERROR_PATH_NOT_FOUND));
    // The key must not seem to exist after the failed change: reading finds no hive there and
    // answers that the key is missing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vrk", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

// Two processes adding values to one key at once: each change reads the hive under the lock, so none
// is lost.
TEST_F(Registry_test, WritersInTwoProcessesKeepEachOthersValues)
{
    constexpr int per_process = 30;
    HKEY key = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
    // Closed before the children start; each of them opens a handle of its own.
    RegCloseKey(key);
    EXPECT_TRUE(all_children_succeed(2, [](int process) {
        HKEY own = nullptr;
        bool written = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_SET_VALUE, &own) == 0;
        for (int i = 0; i < per_process; ++i) {
            // The process number keeps the names apart, p0_0 to p0_29 and p1_0 to p1_29, so a
            // missing value can only mean a lost change.
            const std::string text = "p" + std::to_string(process) + "_" + std::to_string(i);
            const std::u16string name(text.begin(), text.end());
            const DWORD value = static_cast<DWORD>(i);
            // The call stands before `&& written`, so it runs even after an earlier failure. The
            // other way round, the first failure would skip all later writes.
            written = RegSetValueExW(own, name.c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
                          ERROR_SUCCESS &&
                      written;
        }
        return written;
    }));
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    for (;; ++count) {
        char16_t name[16];
        DWORD name_size = 16;
        // The longest name has 5 characters, so 16 units are enough and the loop ends when the
        // values run out. The data is not asked for.
        if (RegEnumValueW(key, count, name, &name_size, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
    }
    // Two processes with 30 values each make 60.
    EXPECT_EQ(count, 2U * per_process);
    RegCloseKey(key);
    // No temporary file of a save may be left beside the hive.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    }
}

// A set saves the hive through the one whole-file save: the file keeps its mode and owner, a symbolic
// link stays a link to the file it leads to, and a second name sees the change.
TEST_F(Registry_test, ASetKeepsTheHivesModeOwnerAndNames)
{
    struct Case {
        const char* what;
        const char* reached_through;  // the name the registry folder holds; the hive file itself when empty
        bool second_name;
        mode_t mode;
        bool other_owner;  // the hive is another user's, which takes the superuser to set up; else the running user's
    };
    constexpr uid_t other_user = 65534;
    const Case cases[] = {
        {"a hive only its user may read", "", false, 0600, false},
        {"a hive of another owner", "", false, 0640, true},
        {"a hive reached through a symbolic link", "../elsewhere/HKCU.reg", false, 0600, false},
        {"a hive with a second name", "", true, 0600, false},
    };
    std::string not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a file to another user needs the superuser, so the case is noted for the skip
        // message and the others still run.
        if (c.other_owner && geteuid() != 0) {
            not_run += std::string(" \"") + c.what + "\"";
            continue;
        }
        // Each case starts from nothing, so no link or mode of the case before remains. The folder
        // is made again under the same path, and the registry setting stays valid.
        fs::remove_all(root_);
        fs::create_directories(folder_);
        fs::create_directories(root_ + "/elsewhere");
        // `hive` is the real file in every case. With a link it lies outside the registry folder,
        // and the folder holds only the link.
        const fs::path hive =
            *c.reached_through != 0 ? fs::path(root_) / "elsewhere" / "HKCU.reg" : fs::path(folder_) / "HKCU.reg";
        std::ofstream(hive, std::ios::binary) << "Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Kept]\n\"Old\"=dword:00000001\n";
        // Set after the file is written, because the mode a new file gets depends on the umask.
        ASSERT_EQ(chmod(hive.c_str(), c.mode), 0);
        if (c.other_owner) {
            ASSERT_EQ(chown(hive.c_str(), other_user, other_user), 0);
        }
        const uid_t owner = c.other_owner ? other_user : geteuid();
        if (*c.reached_through != 0) {
            // A relative target is resolved from the folder that holds the link, so it leads from
            // root_/reg to root_/elsewhere.
            fs::create_symlink(c.reached_through, fs::path(folder_) / "HKCU.reg");
        }
        const fs::path second = fs::path(root_) / "second.reg";
        if (c.second_name) {
            fs::create_hard_link(hive, second);
        }

        // The key is in the file already, so this opens it; the value set next is what makes the
        // registry save the hive.
        HKEY key = create(HKEY_CURRENT_USER, u"Software\\Kept");
        const DWORD value = 2;
        ASSERT_EQ(RegSetValueExW(key, u"New", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
        RegCloseKey(key);

        struct stat info {};
        ASSERT_EQ(stat(hive.c_str(), &info), 0);
        // The mask leaves out the bits for the file type and keeps the permissions.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, owner);
        if (*c.reached_through != 0) {
            // A save that renamed a new file over the link would leave a plain file here and the
            // old text in elsewhere.
            EXPECT_TRUE(fs::is_symlink(fs::path(folder_) / "HKCU.reg"));
        }
        // Read through the second name where there is one: had the save put a new file in the
        // hive's place, this name would still show the old text.
        std::ifstream in(c.second_name ? second : hive, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find("\"New\"=dword:00000002"), std::string::npos) << text;
        // The value that was there before must survive the save beside the new one.
        EXPECT_NE(text.find("\"Old\"=dword:00000001"), std::string::npos) << text;
    }
    // Reached after the other cases have run, so the skip only tells which case is missing;
    // failures recorded above still count.
    if (!not_run.empty()) {
        GTEST_SKIP() << "not run:" << not_run << ": only the superuser can hand a file to another user";
    }
}

}  // namespace
