// Module stand-ins: handles agree however they are found, file names come back in Windows form,
// LoadLibraryW refuses anything but an absolute path, GetProcAddress looks in the module alone, and
// FreeLibrary really unloads what LoadLibraryW alone loaded.
#include "win/modules.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"
#include "win/security.h"

namespace {

using namespace win;

// The returned length leaves out the terminator, and a failed call returns 0, which gives an empty
// string. A path that does not fit would come back cut, so the buffer is far larger than the paths
// expected here.
std::u16string module_file_name(HMODULE module)
{
    char16_t buffer[1024] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, 1024);
    return std::u16string(buffer, length);
}

// Keeps the trailing backslash, so that a file name can be appended directly. Without a backslash
// in the path, find_last_of gives npos, adding 1 wraps to 0, and the result is empty.
std::u16string folder_of(const std::u16string& path)
{
    return path.substr(0, path.find_last_of(u'\\') + 1);
}

// Asks for the size first and then fills a list of that size. The size is in bytes, so 24 bytes
// with handles of 8 bytes make three entries. No module may be loaded or unloaded between the two
// calls, or the list would not match.
std::vector<HMODULE> modules_of_process()
{
    DWORD needed = 0;
    EXPECT_TRUE(EnumProcessModules(GetCurrentProcess(), nullptr, 0, &needed));
    std::vector<HMODULE> list(needed / sizeof(HMODULE));
    EXPECT_TRUE(EnumProcessModules(GetCurrentProcess(), list.data(), needed, &needed));
    return list;
}

// Finds the C library through the address of one of its functions, so no path has to be assumed.
// The reference count is left unchanged, so callers owe no FreeLibrary and the test that counts
// loads starts from none of its own.
HMODULE libc_module()
{
    HMODULE module = nullptr;
    EXPECT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&gnu_get_libc_version), &module));
    return module;
}

// Exists only for its address, which lies in the test program's own code.
void function_of_the_program() {}

TEST(Modules, TheProgramIsFoundByEveryRoute)
{
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    HMODULE by_address = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&function_of_the_program), &by_address));
    EXPECT_EQ(by_address, program);
    const auto list = modules_of_process();
    ASSERT_FALSE(list.empty());
    // The program has to come first in the list, as callers that ask for a single module rely on.
    EXPECT_EQ(list.front(), program);

    // The executable's own path, in Windows form, naming a file the file services find.
    const std::u16string path = module_file_name(nullptr);
    EXPECT_EQ(module_file_name(program), path);
    // Tied to the name of the test executable: renaming that target means changing this text.
    EXPECT_TRUE(path.ends_with(u"\\lumora_win_tests")) << std::string(path.begin(), path.end());
    // Skips the drive letter itself, so that any letter is accepted.
    EXPECT_EQ(path.substr(1, 2), u":\\");
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Modules, SharedObjectHandlesAgree)
{
    const HMODULE libc = libc_module();
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(libc, GetModuleHandleW(nullptr));
    const std::u16string path = module_file_name(libc);
    EXPECT_TRUE(path.ends_with(u"\\libc.so.6"));
    EXPECT_EQ(GetModuleHandleW(u"LIBC.SO.6"), libc);  // name and type, without regard to case
    EXPECT_EQ(GetModuleHandleW(path.c_str()), libc);  // the whole path
    const auto list = modules_of_process();
    EXPECT_NE(std::find(list.begin(), list.end(), libc), list.end());

    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"no-such-module.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, LoadLibraryCountsAndExportsComeFromTheModuleItself)
{
    const HMODULE libc = libc_module();
    const std::u16string path = module_file_name(libc);
    // The C library is already mapped, so loading it must hand back the same handle and only add a
    // count. With the second load below, two counts are owed, and the end of the test gives back
    // exactly two.
    const HMODULE loaded = LoadLibraryW(path.c_str());
    ASSERT_EQ(loaded, libc);
    EXPECT_EQ(LoadLibraryW(path.c_str()), libc);

    // Both sides are cast to void* because the generic function pointer and the real one have
    // different types and could not be compared directly.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(libc, "gnu_get_libc_version")),
              reinterpret_cast<void*>(&gnu_get_libc_version));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(libc, "no_such_export_anywhere"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    // Our own library depends on the C library, but its exports are not ours.
    HMODULE own = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&LoadLibraryW), &own));
    EXPECT_NE(own, libc);
    // The system's dlsym also searches the libraries a module depends on and would find this
    // function; GetProcAddress must not pass on such a result.
    EXPECT_EQ(GetProcAddress(own, "gnu_get_libc_version"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_TRUE(FreeLibrary(loaded));
    SetLastError(0);
    // The library is still mapped, because the program itself depends on it, but the counts taken
    // here are used up, so a third release is refused.
    EXPECT_FALSE(FreeLibrary(loaded));  // no counts left from LoadLibraryW
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The program was never loaded through LoadLibraryW, so there is no count to give back.
    EXPECT_FALSE(FreeLibrary(GetModuleHandleW(nullptr)));
}

TEST(Modules, FreeLibraryUnloadsWhatOnlyItLoaded)
{
    // A small library of the C library's package that nothing in the tests links.
    const std::u16string folder = folder_of(module_file_name(libc_module()));
    const std::u16string path = folder + u"libBrokenLocale.so.1";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "libBrokenLocale.so.1 is not installed";
    }
    // The rest of the test depends on this: if something else already held the library,
    // FreeLibrary could not unmap it and the checks after it would fail.
    ASSERT_EQ(GetModuleHandleW(u"libBrokenLocale.so.1"), nullptr);
    const HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"LIBBROKENLOCALE.SO.1"), module);
    EXPECT_EQ(module_file_name(module), path);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"libBrokenLocale.so.1"), nullptr);
    const auto list = modules_of_process();
    // The handle is stale by now and serves only as a value to search for; it must not be passed
    // on as a module.
    EXPECT_EQ(std::find(list.begin(), list.end(), module), list.end());
}

TEST(Modules, LoadLibraryRefusesWhatItMustNotLoad)
{
    const Temp_folder folder("lumora_modules");
    folder.write("not-a-library.so", "plain text, not an object file");
    // The row for the plain text file shows that this path really leads to the folder: if it did
    // not, the error would be ERROR_MOD_NOT_FOUND instead of ERROR_BAD_EXE_FORMAT.
    const std::u16string windows_folder = u"C:" + text_test::wide_path(folder.path());

    // Each row pairs a path with its own error, so a caller can tell a path that is not absolute
    // or names no file from a file that is no library and from a network path.
    const struct {
        std::u16string path;
        DWORD error;
    } cases[] = {
        {u"libc.so.6", ERROR_MOD_NOT_FOUND},       // bare name: never searched
        {u"lib\\libc.so.6", ERROR_MOD_NOT_FOUND},  // relative
        {u"C:libc.so.6", ERROR_MOD_NOT_FOUND},     // relative to a drive's folder
        {windows_folder + u"\\missing.so", ERROR_MOD_NOT_FOUND},
        {windows_folder + u"\\not-a-library.so", ERROR_BAD_EXE_FORMAT},
        {u"\\\\server\\share\\x.so", ERROR_BAD_NETPATH},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.path.c_str()), nullptr) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(GetLastError(), c.error) << std::string(c.path.begin(), c.path.end());
    }
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

TEST(Modules, FileNameIntoShortBuffersAndUnknownHandles)
{
    const std::u16string path = module_file_name(nullptr);
    char16_t small[6];
    SetLastError(0);
    // A path that is cut returns the full buffer size, 6, and not the five units copied; the sixth
    // holds the terminator. The comparison below reads up to that terminator, so it checks that it
    // was written.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 6), 6U);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), path.substr(0, 5));

    char ansi[1024];
    const DWORD length = GetModuleFileNameA(nullptr, ansi, sizeof ansi);
    // The wide path is narrowed unit by unit, which matches the ANSI form as long as each
    // character of the path is plain ASCII.
    EXPECT_EQ(std::string(ansi, length), std::string(path.begin(), path.end()));

    // A variable on the stack lies in no module, so its address makes a handle that is not null
    // yet unknown.
    int not_a_module_base = 0;
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module_base), small, 6), 0U);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&not_a_module_base), "x"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, EnumerationReportsTheSizeItNeeds)
{
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), nullptr, 0, &needed));
    // At least the program and the C library are loaded, so the buffer for one handle below is
    // certain to be too small.
    ASSERT_GE(needed, 2 * sizeof(HMODULE));
    HMODULE first = nullptr;
    DWORD again = 0;
    // A short buffer is no failure: the call fills what fits, starting with the program, and still
    // reports the full size.
    EXPECT_TRUE(EnumProcessModules(GetCurrentProcess(), &first, sizeof first, &again));
    EXPECT_EQ(again, needed);
    EXPECT_EQ(first, GetModuleHandleW(nullptr));
    SetLastError(0);
    // A number that is not the current process's handle is refused.
    EXPECT_FALSE(EnumProcessModules(reinterpret_cast<HANDLE>(1234), &first, sizeof first, &again));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
