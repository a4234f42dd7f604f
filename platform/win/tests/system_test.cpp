// System information, UUIDs and shell stand-ins: settings, buffer sizes and the forms callers parse.
#include "win/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/text_shape.h"
#include "tests/support/wide_text.h"
#include "win/rpc.h"
#include "win/security.h"
#include "win/shell.h"
#include "win/wininet.h"

namespace {

using namespace win;
using text_test::narrow;

TEST(System, UserNameFromTheSettingWithWindowsSizes)
{
    // The name has 6 UTF-16 units but 7 bytes in UTF-8. With the terminator that makes 7 units,
    // where counting bytes would give 8.
    Scoped_env user("LUMORA_USER_NAME",
                    "pr\xC3\xBC"
                    "fer");  // UTF-8 in the environment
    DWORD size = 0;
    SetLastError(0);
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 7U);  // terminator included

    char16_t buffer[7];
    // One unit short: there is room for the letters but not for the terminator, so the call fails
    // and reports the full size again.
    size = 6;
    EXPECT_FALSE(GetUserNameW(buffer, &size));
    EXPECT_EQ(size, 7U);
    // The size is both input and output. The failed call left 7 in it, which is the capacity of
    // the buffer, so it can be passed on unchanged.
    EXPECT_TRUE(GetUserNameW(buffer, &size));
    EXPECT_EQ(size, 7U);  // on success too the count holds the terminator
    EXPECT_EQ(std::u16string(buffer), u"pr\u00FCfer");
    EXPECT_FALSE(GetUserNameW(buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(System, UserNameWithoutSettingIsTheProcessUser)
{
    Scoped_env user("LUMORA_USER_NAME", nullptr);
    char16_t buffer[260];
    DWORD size = 260;
    ASSERT_TRUE(GetUserNameW(buffer, &size));
    // The count includes the terminator, so more than 1 means a name that is not empty.
    EXPECT_GT(size, 1U);
}

TEST(System, VersionWordFromTheSetting)
{
    const struct {
        const char* setting;
        // Low byte major, next byte minor, upper 16 bits build. 5.1.2600 gives 0x05, 0x01 and
        // 0x0A28, together 0x0A280105. A setting without a build, such as 10.0, leaves the upper
        // half 0.
        DWORD version;
    } cases[] = {
        {nullptr, 0x0A280105},     // 5.1, build 2600
        {"5.0.2195", 0x08930005},  // Windows 2000
        {"6.1.7601", 0x1DB10106},   {"10.0", 0x0000000A},
        {"5.1.2600.1", 0x0A280105},  // four parts: not understood, the default stays
        {"5", 0x0A280105},          {"5.x", 0x0A280105},
        {"256.0", 0x0A280105},      // major beyond a byte
        {"6.2.40000", 0x0A280105},  // build beyond 15 bits
        {"", 0x0A280105},
    };
    for (const auto& c : cases) {
        // Lives for one round, so each case is tested with its own setting.
        Scoped_env version("LUMORA_WINDOWS_VERSION", c.setting);
        EXPECT_EQ(GetVersion(), c.version) << (c.setting != nullptr ? c.setting : "(unset)");
    }
}

TEST(System, ProcessorInformation)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // Compared with what the C library reports, so the test holds on machines of different size.
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
#if defined(__x86_64__)
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    // Every x86-64 processor has MMX and SSE2.
    EXPECT_TRUE(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE));
    EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
#endif
    // A feature number that is not known answers FALSE.
    EXPECT_FALSE(IsProcessorFeaturePresent(0xFFFF));
}

TEST(System, SystemMessagesAreAllocatedAndEndWithCrLf)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call gets the address of this pointer and stores a
    // new buffer in it. The caller has to give the buffer back with LocalFree.
    char16_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       ERROR_FILE_NOT_FOUND, LANG_USER_DEFAULT, &text);
    ASSERT_NE(text, nullptr);
    const std::u16string message(text, length);
    EXPECT_EQ(message, u"The system cannot find the file specified.\r\n");
    // The length leaves out the terminator, which stands right behind the text.
    EXPECT_EQ(text[length], u'\0');
    // LocalFree answers null on success. The variable text itself keeps the old address.
    EXPECT_EQ(LocalFree(text), nullptr);

    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, 0xDEAD, 0, &text), 0U);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    // The pointer still held the freed address before the failed call, so the call itself must
    // have cleared it. A caller that frees it without looking at the result then passes null.
    EXPECT_EQ(text, nullptr);
    // Without the allocate flag these arguments are refused.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, ERROR_FILE_NOT_FOUND, 0, &text), 0U);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// What FormatMessageW gives, without its CR LF; empty when it gives nothing.
std::u16string system_text(DWORD code, DWORD language)
{
    char16_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, code, language, &text);
    // Also guards the subtraction below: the length is unsigned, and a length of 0 minus 2 would
    // wrap to a huge count.
    if (length < 2 || text == nullptr) return {};
    // Copied before LocalFree, since the buffer is gone afterwards.
    std::u16string message(text, length - 2);
    LocalFree(text);
    return message;
}

// Every error the Internet services can set has a text in both languages, as the system has; the
// user's language picks one unless the caller names another.
TEST(System, InternetErrorsHaveTextsInEnglishAndGerman)
{
    const DWORD codes[] = {ERROR_INTERNET_TIMEOUT,
                           ERROR_INTERNET_INTERNAL_ERROR,
                           ERROR_INTERNET_INVALID_URL,
                           ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                           ERROR_INTERNET_NAME_NOT_RESOLVED,
                           ERROR_INTERNET_INVALID_OPTION,
                           ERROR_INTERNET_OPERATION_CANCELLED,
                           ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                           ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                           ERROR_INTERNET_CANNOT_CONNECT,
                           ERROR_INTERNET_CONNECTION_ABORTED,
                           ERROR_INTERNET_CONNECTION_RESET,
                           ERROR_INTERNET_SEC_CERT_DATE_INVALID,
                           ERROR_INTERNET_SEC_CERT_CN_INVALID,
                           ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR,
                           ERROR_INTERNET_INVALID_CA,
                           ERROR_HTTP_HEADER_NOT_FOUND,
                           ERROR_HTTP_DOWNLEVEL_SERVER,
                           ERROR_HTTP_INVALID_SERVER_RESPONSE,
                           ERROR_HTTP_INVALID_HEADER,
                           ERROR_HTTP_REDIRECT_FAILED,
                           ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
                           ERROR_HTTP_ANSWER_CUT_OFF,
                           ERROR_HTTP_ANSWER_TOO_LARGE,
                           ERROR_NOT_ENOUGH_MEMORY,
                           ERROR_INVALID_HANDLE,
                           ERROR_INVALID_PARAMETER};
    constexpr DWORD english = 0x0409;
    constexpr DWORD german = 0x0407;
    for (DWORD code : codes) {
        // Adds the code to each failure message of this round, which otherwise would not tell the
        // codes apart.
        SCOPED_TRACE(code);
        const std::u16string en = system_text(code, english);
        const std::u16string de = system_text(code, german);
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(de.empty());
        // Equal texts would mean that one language merely falls back to the other.
        EXPECT_NE(en, de);
    }
    EXPECT_EQ(system_text(ERROR_INTERNET_CANNOT_CONNECT, english),
              u"A connection with the server could not be established.");
    EXPECT_EQ(system_text(ERROR_INTERNET_CANNOT_CONNECT, german),
              u"Es konnte keine Verbindung mit dem Server hergestellt werden.");

    // 2055 is 0x0807. Its low ten bits, 0x07, name the language and are the same as in 0x0407; the
    // rest names the country. German is therefore found by language, not by an exact match.
    const Scoped_env swiss("LUMORA_LCID", "2055");  // de-CH: German
    EXPECT_EQ(system_text(ERROR_INTERNET_TIMEOUT, LANG_USER_DEFAULT), system_text(ERROR_INTERNET_TIMEOUT, german));
    EXPECT_EQ(system_text(ERROR_INTERNET_TIMEOUT, LANG_NEUTRAL), system_text(ERROR_INTERNET_TIMEOUT, german));
    // A language named by the caller wins over the German user setting that is still in force
    // here.
    EXPECT_EQ(system_text(ERROR_INTERNET_TIMEOUT, english), u"The operation timed out.");
    // Set on top of the Swiss setting. The two objects are destroyed in reverse order at the end
    // of the test.
    const Scoped_env french("LUMORA_LCID", "1036");  // no French texts: English
    EXPECT_EQ(system_text(ERROR_INTERNET_TIMEOUT, LANG_USER_DEFAULT), u"The operation timed out.");
}

TEST(System, UuidsAreRandomVersion4InTheStandardForm)
{
    std::string previous;
    for (int i = 0; i < 8; ++i) {
        UUID uuid{};
        ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
        char16_t* text = nullptr;
        ASSERT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
        const std::string ascii = narrow(text);
        EXPECT_TRUE(test_support::is_random_uuid(ascii));
        // Compares neighbours only, which is enough to catch a generator that repeats itself. The
        // first round compares with an empty string.
        EXPECT_NE(ascii, previous);
        previous = ascii;
        // Takes the address of the pointer, frees the string and sets the pointer to null.
        EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
        EXPECT_EQ(text, nullptr);
    }
    // The first three fields are printed as numbers. The eight bytes that follow are printed in
    // order, two in the fourth group and six in the last. The hex digits come out in lower case.
    const UUID known{0x01234567, 0x89AB, 0x4CDE, {0x8F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};
    char16_t* text = nullptr;
    ASSERT_EQ(UuidToStringW(&known, &text), RPC_S_OK);
    EXPECT_EQ(std::u16string(text), u"01234567-89ab-4cde-8f01-020304050607");
    RpcStringFreeW(&text);
}

TEST(Shell, FoldersComeFromTheirSettings)
{
    const struct {
        const char* setting;
        // An unset or empty setting is a failure. There is no built-in folder to fall back on.
        HRESULT result;
        std::u16string folder;
    } cases[] = {
        {nullptr, E_FAIL, u""},
        {"", E_FAIL, u""},
        {"/srv/windows/", S_OK, u"C:\\srv\\windows"},  // a POSIX folder, shown in Windows form
        {"D:\\Windows\\", S_OK, u"D:\\Windows"},       // a Windows path, taken as it is
        {"E:\\", S_OK, u"E:\\"},                       // a root keeps its separator
    };
    for (const auto& c : cases) {
        Scoped_env folder("LUMORA_WINDOWS_FOLDER", c.setting);
        // Zeroed, so that it reads as an empty string if a failing call writes nothing. For
        // /srv/windows/ the call puts C: in front, turns the slashes round and drops the last one.
        char16_t path[MAX_PATH] = {};
        EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, path), c.result);
        EXPECT_EQ(std::u16string(path), c.folder);
    }
    Scoped_env common("LUMORA_COMMON_APPDATA", "/var/lib/shared");
    char16_t path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
    EXPECT_EQ(std::u16string(path), u"C:\\var\\lib\\shared");
    // This folder number is not supported and gives E_INVALIDARG, which keeps it apart from a
    // supported folder without a usable setting, where the answer is E_FAIL.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);

    // 261 characters even before the drive is added, so the path cannot fit into MAX_PATH units
    // with its terminator. It has to be refused, not cut short.
    const std::string too_long = "/" + std::string(MAX_PATH, 'x');
    Scoped_env long_folder("LUMORA_WINDOWS_FOLDER", too_long.c_str());
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, path), E_FAIL);
}

TEST(Shell, OpeningADocumentAnswersSuccess)
{
    const HINSTANCE result = ShellExecuteW(nullptr, u"open", u"C:\\missing.pdf", nullptr, nullptr, SW_SHOWNORMAL);
    // The returned HINSTANCE is really a number: values above 32 mean success, smaller ones are
    // error codes. Success is expected here whether or not the document exists.
    EXPECT_GT(reinterpret_cast<std::intptr_t>(result), 32);
}

}  // namespace
