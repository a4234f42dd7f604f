// File stand-ins: path mapping, CreateFileW dispositions and their last errors, handle I/O,
// listings, attributes, copy/move/delete, folders and paths. Each test works in a fresh temporary
// folder mapped as drive T:.
#include "win/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// The working directory belongs to the whole process, and some tests move it into the mapped
// folder. SetUp notes it and TearDown puts it back. TearDown runs before the members are
// destroyed, so the process has already left the folder when drive_ goes.
class Files_test : public ::testing::Test {
protected:
    void SetUp() override { old_cwd_ = fs::current_path(); }
    void TearDown() override { fs::current_path(old_cwd_); }

    // symlink_status does not follow links, so a link counts as present even when its target is
    // gone. The name is compared by the host's own rules, not by the drive mapping, which lets
    // tests check the stored spelling.
    bool exists_posix(const std::string& relative) { return fs::exists(fs::symlink_status(drive_ / relative)); }

    Temp_drive drive_{'T', "lumora_files"};
    // Initialised from drive_, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    const std::string& root_ = drive_.path();
    fs::path old_cwd_;
};

// Collects bytes from the current file position to the end. The 7-byte block makes longer contents
// take several reads: "content" fills one block exactly, and a second read returning 0 bytes ends
// the loop. A failed read ends it too, so the caller sees a short string and not an error.
std::string read_all(HANDLE file)
{
    std::string result;
    char block[7];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
        result.append(block, got);
    }
    return result;
}

TEST_F(Files_test, DispositionsSetTheLastErrorsWindowsSets)
{
    struct Case {
        DWORD disposition;
        bool exists_before;
        bool opens;
        DWORD last_error;
    };
    // An existing file makes CREATE_NEW fail, but for CREATE_ALWAYS and OPEN_ALWAYS it is only
    // news: the open succeeds and the last error still says ERROR_ALREADY_EXISTS. The rows with 0
    // require a successful call to clear the old value.
    const Case cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
        {CREATE_NEW, false, true, 0},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
        {CREATE_ALWAYS, false, true, 0},
        {OPEN_EXISTING, true, true, 0},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
        {OPEN_ALWAYS, false, true, 0},
        {TRUNCATE_EXISTING, true, true, 0},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Each case starts without the file, whatever the case before left behind. Removing a file
        // that is not there is no error for fs::remove.
        fs::remove(drive_ / "f.bin");
        if (c.exists_before) {
            drive_.write("f.bin", "old");
        }
        // A value that no row expects, so a call that leaves the last error alone fails the rows
        // with 0 as well as the others.
        SetLastError(12345);
        HANDLE file = CreateFileW(u"T:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists_before;
        EXPECT_EQ(GetLastError(), c.last_error) << c.disposition << " " << c.exists_before;
        if (file != INVALID_HANDLE_VALUE) {
            // Only the two OPEN_ dispositions in the table keep old contents. OPEN_ALWAYS over
            // "old" must still read "old", CREATE_ALWAYS and TRUNCATE_EXISTING must leave it
            // empty, and a file that was just created is empty in any case.
            const bool keeps = c.disposition == OPEN_EXISTING || c.disposition == OPEN_ALWAYS;
            EXPECT_EQ(drive_.read("f.bin"), c.exists_before && keeps ? "old" : "");
            EXPECT_TRUE(CloseHandle(file));
        }
    }
}

TEST_F(Files_test, OpenRefusalsNameTheirCause)
{
    // This comes first because mkfifo needs the folder dir to exist.
    drive_.write("dir/ro.txt", "x");
    // A FIFO would hold an open for reading until a writer comes: it is refused at once.
    ASSERT_EQ(::mkfifo((drive_ / "dir/fifo").c_str(), 0644), 0);
    fs::permissions(drive_ / "dir/ro.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    struct Case {
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, while a missing last name in an
    // existing folder gives ERROR_FILE_NOT_FOUND. The ro.txt row with CREATE_ALWAYS asks just for
    // read access and is still denied, because that disposition would empty the file. The fifo is
    // denied for reading and for writing alike.
    const Case cases[] = {
        {u"T:\\missing\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"T:\\missing\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"T:\\dir\\nothing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"T:\\dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"T:\\dir\\fifo", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"T:\\dir\\fifo", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {u"T:\\dir\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"T:\\dir\\ro.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {u"T:\\dir\\a<b.txt", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
        {u"T:\\dir\\a:b.txt", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
        {u"Q:\\anything.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"\\\\server\\share\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_NETPATH},
        {u"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HANDLE file = CreateFileW(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The read-only file may still be read.
    HANDLE file = CreateFileW(u"T:\\dir\\ro.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST_F(Files_test, PathsAcceptBothSeparatorsAndAnyCase)
{
    drive_.write("Data/Sub/File.TXT", "content");
    // The third spelling passes through a folder x that does not exist. It opens only if the dots
    // are resolved as text before the disk is searched: T:\DATA\.\x\..\SUB\file.Txt becomes
    // T:\DATA\SUB\file.Txt, which then matches Data/Sub/File.TXT without regard to case.
    const char16_t* spellings[] = {u"T:\\Data\\Sub\\File.TXT", u"t:/data/sub/file.txt",
                                   u"T:\\DATA\\.\\x\\..\\SUB\\file.Txt"};
    for (const char16_t* path : spellings) {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(read_all(file), "content");
        CloseHandle(file);
    }
    // A new file in a folder found by another spelling lands in the stored folder.
    HANDLE file = CreateFileW(u"T:/DATA/sub/new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Checked under the exact host spelling, so a second folder named DATA or sub made beside the
    // stored ones would not satisfy it on a case-sensitive disk.
    EXPECT_TRUE(exists_posix("Data/Sub/new.txt"));

    // Relative paths and "X:name" start from the current folder on that drive.
    fs::current_path(drive_ / "Data");
    file = CreateFileW(u"sub\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // With no separator after the colon the path is relative. Taken from the root it would mean
    // T:\Sub\File.txt, which does not exist; from the current folder it is Data/Sub/File.TXT.
    file = CreateFileW(u"T:Sub\\File.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST_F(Files_test, HandleReadWriteSeekSizeAndEnd)
{
    HANDLE file = CreateFileW(u"T:\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    // The file is cut at the current position, so the seek to 4 must come first. It leaves "0123";
    // two back from the new end is position 2, and reading on from there gives "23".
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 4u);
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 2u);
    EXPECT_EQ(read_all(file), "23");
    // At the end a read succeeds with nothing.
    char byte = 0;
    EXPECT_TRUE(ReadFile(file, &byte, 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // The position is 4 after reading to the end, so moving back 10 would land at -6. The returned
    // value could also be the low half of a large valid position, so the last error is what
    // confirms the failure.
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    LARGE_INTEGER far{};
    // 4 GiB plus 3 does not fit in 32 bits, so an offset cut to its low half would come back as 3.
    // The target lies far beyond the 4-byte file: seeking past the end is allowed.
    far.QuadPart = 0x100000000LL + 3;
    LARGE_INTEGER now{};
    EXPECT_TRUE(SetFilePointerEx(file, far, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, far.QuadPart);
    EXPECT_TRUE(CloseHandle(file));
    // A closed handle must be recognised as closed, so the second call reports an error instead of
    // succeeding again.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Access is what was asked for.
    file = CreateFileW(u"T:\\io.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The file itself may be written; it is the access requested at opening that makes this handle
    // refuse.
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(file);
    file = CreateFileW(u"T:\\io.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(ReadFile(file, &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(file);
}

TEST_F(Files_test, ReadOnlyMappingsOfWholeFiles)
{
    drive_.write("m.bin", "mapped bytes");
    drive_.write("empty.bin", "");
    HANDLE file = CreateFileW(u"T:\\m.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A maximum size of 0 in both halves means the size of the file, and a length of 0 in
    // MapViewOfFile means up to the end of the mapping.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    CloseHandle(mapping);  // the view outlives the mapping handle
    CloseHandle(file);
    // Read after both handles are closed. The length 12 is given because mapped bytes carry no
    // terminating zero.
    EXPECT_EQ(std::string(static_cast<const char*>(view), 12), "mapped bytes");
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The first call ended the view, so the same address no longer names one.
    EXPECT_FALSE(UnmapViewOfFile(view));

    file = CreateFileW(u"T:\\empty.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // With a size of 0 the mapping takes the file's length, and a mapping of no bytes is refused.
    // Failure here is a null handle, unlike CreateFileW, which returns INVALID_HANDLE_VALUE.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(file);
}

// Returns the names in the order the search delivers them, which the ordering test relies on. When
// the search cannot start, the result is empty and the cause goes to error if the caller gave one;
// otherwise error is left untouched.
std::vector<std::u16string> list(const char16_t* pattern, DWORD* error = nullptr)
{
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = GetLastError();
        }
        return names;
    }
    do {
        names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    // The loop also stops on a failure, so this tells a finished listing from a broken one. It has
    // to be read before FindClose, which may set the last error itself.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST_F(Files_test, ListingsPutDotsFirstThenOrdinalUpperCaseOrder)
{
    // Made out of order, so a listing in order of creation would fail. Each file holds its own
    // name as contents, which fixes its size.
    for (const char* name : {"b.txt", "A.txt", "c.dat", "B2.TXT"}) {
        drive_.write(std::string("d/") + name, name);
    }
    fs::create_directory(drive_ / "d/sub");
    // The host accepts a colon in a name, but the listings must leave this entry out: the full
    // listing has 7 names, counting the two dot entries, and not 8.
    drive_.write("d/bad:name", "Windows cannot name this");
    using V = std::vector<std::u16string>;
    // Names are compared as if in upper case, character by character. B.TXT comes before B2.TXT
    // because the full stop has a lower code than the digit 2; comparing the stored spelling would
    // put B2.TXT ahead of b.txt.
    EXPECT_EQ(list(u"T:\\d\\*"), (V{u".", u"..", u"A.txt", u"b.txt", u"B2.TXT", u"c.dat", u"sub"}));
    // The pattern *.* also takes names without a dot, so sub is among the 7.
    EXPECT_EQ(list(u"T:/D/*.*").size(), 7u);
    EXPECT_EQ(list(u"T:\\d\\*.txt"), (V{u"A.txt", u"b.txt", u"B2.TXT"}));
    // The question mark stands for one character here, so B2.TXT is left out.
    EXPECT_EQ(list(u"T:\\d\\?.TXT"), (V{u"A.txt", u"b.txt"}));
    // A pattern without wildcards finds the single entry and gives back its stored spelling, not
    // the one asked for.
    EXPECT_EQ(list(u"T:\\d\\SUB"), (V{u"sub"}));

    DWORD error = 0;
    EXPECT_TRUE(list(u"T:\\d\\*.none", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(list(u"T:\\nowhere\\*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);

    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(u"T:\\d\\c.dat", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The length of the text "c.dat", which is also what the file contains.
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    FindClose(find);

    WIN32_FIND_DATAA narrow{};
    find = FindFirstFileA("T:\\d\\a.TXT", &narrow);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(narrow.cFileName, "A.txt");
    FindClose(find);
}

TEST_F(Files_test, ReadOnlyIsTheOwnersWriteBit)
{
    drive_.write("r.txt", "x");
    EXPECT_EQ(GetFileAttributesW(u"T:\\r.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SetFileAttributesW(u"T:\\r.txt", FILE_ATTRIBUTE_READONLY));
    // Looks at the host's permission bits directly, so the attribute must really be stored on disk
    // and not just remembered.
    EXPECT_EQ(fs::status(drive_ / "r.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(GetFileAttributesW(u"T:\\r.txt"), FILE_ATTRIBUTE_READONLY);
    // On a POSIX host, deleting a file depends on the folder's permissions and not on the file's
    // own write bit. The refusal therefore has to come from an explicit check of the attribute.
    EXPECT_FALSE(DeleteFileW(u"T:\\r.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Setting the normal attribute gives the write bit back, and that is what lets the following
    // delete succeed.
    EXPECT_TRUE(SetFileAttributesW(u"T:\\r.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"T:\\r.txt"));
    EXPECT_EQ(GetFileAttributesW(u"T:\\r.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"T:\\"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Files_test, CopyAndMoveRefuseWhereWindowsRefuses)
{
    drive_.write("a.txt", "A");
    drive_.write("b.txt", "B");
    // TRUE means fail if the target exists. CopyFileW reports this as ERROR_FILE_EXISTS, while
    // MoveFileW below reports the same situation as ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CopyFileW(u"T:\\a.txt", u"T:\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileW(u"T:\\a.txt", u"T:\\b.txt", FALSE));
    EXPECT_EQ(drive_.read("b.txt"), "A");
    EXPECT_FALSE(CopyFileW(u"T:\\none.txt", u"T:\\c.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The copy above left "A" in b.txt. Putting "B" back makes the later check for "A" prove that
    // the move replaced the file.
    drive_.write("b.txt", "B");
    EXPECT_FALSE(MoveFileW(u"T:\\a.txt", u"T:\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(u"T:\\a.txt", u"T:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(drive_.read("b.txt"), "A");
    EXPECT_FALSE(exists_posix("a.txt"));
    // A rename that only changes the case.
    EXPECT_TRUE(MoveFileW(u"T:\\b.txt", u"T:\\B.TXT"));
    // Looking up B.TXT without regard to case finds b.txt, the source itself. The move must not
    // take that for an occupied target, and the stored name must really change.
    EXPECT_TRUE(exists_posix("B.TXT"));
    EXPECT_FALSE(exists_posix("b.txt"));
    fs::create_directory(drive_ / "folder");
    // The replace flag covers files only; an existing folder as the target is still refused.
    EXPECT_FALSE(MoveFileExW(u"T:\\B.TXT", u"T:\\folder", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files_test, FoldersAndLinks)
{
    EXPECT_TRUE(CreateDirectoryW(u"T:\\one", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"T:\\ONE", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CreateDirectoryW makes one level only, so a missing parent is an error. SHCreateDirectoryExW
    // below makes the whole chain.
    EXPECT_FALSE(CreateDirectoryW(u"T:\\two\\three", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    drive_.write("one/x.txt", "x");
    EXPECT_FALSE(RemoveDirectoryW(u"T:\\one"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(u"T:\\one\\x.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

    // The result is an error code and not a BOOL, so 0 means success here and failures are
    // compared with the code itself, not with GetLastError.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"T:\\deep\\er\\est", nullptr), 0);
    EXPECT_TRUE(fs::is_directory(drive_ / "deep/er/est"));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"T:\\deep\\er", nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\x", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));

    // Links are removed as themselves; what they lead to stays.
    fs::create_directory_symlink(drive_ / "one", drive_ / "dirlink");
    fs::create_symlink(drive_ / "one/x.txt", drive_ / "filelink");
    // A link to a folder carries the directory flag beside the link flag; a link to a file carries
    // the link flag alone.
    EXPECT_EQ(GetFileAttributesW(u"T:\\dirlink"), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"T:\\filelink"), FILE_ATTRIBUTE_REPARSE_POINT);
    // The folder behind the link still holds x.txt. Following the link would fail with
    // ERROR_DIR_NOT_EMPTY, so success shows that the link itself was removed.
    EXPECT_TRUE(RemoveDirectoryW(u"T:\\dirlink"));
    EXPECT_TRUE(DeleteFileW(u"T:\\filelink"));
    EXPECT_FALSE(exists_posix("dirlink"));
    EXPECT_FALSE(exists_posix("filelink"));
    EXPECT_EQ(drive_.read("one/x.txt"), "x");
}

TEST_F(Files_test, FinalPathsTellWhetherANameLeadsOutOfAFolderWhicheverPartIsALink)
{
    drive_.write("one/x.txt", "x");
    drive_.write("two/y.txt", "y");
    // Its name is the beginning of "one", so comparing paths by prefix without minding the
    // separator would put one/x.txt inside it.
    fs::create_directory(drive_ / "on");
    fs::create_directory_symlink(drive_ / "two", drive_ / "one/linked");
    fs::create_directory_symlink(drive_ / "one", drive_ / "alias");
    fs::create_symlink(drive_ / "two/y.txt", drive_ / "one/out");
    // A relative target is resolved from the folder that holds the link, so this one stays inside
    // "one".
    fs::create_symlink("x.txt", drive_ / "one/in");
    fs::create_symlink(drive_ / "gone.txt", drive_ / "one/dangling");
    // The target does not exist yet, which symlinks allow. The next line closes the circle, and
    // neither name ever resolves to a file.
    fs::create_symlink(drive_ / "one/loop_b", drive_ / "one/loop_a");
    fs::create_symlink(drive_ / "one/loop_a", drive_ / "one/loop_b");
    struct Case {
        const char16_t* path;
        const char16_t* folder;
        BOOL answered;
        BOOL inside;  // when answered
        DWORD error;  // when not
    };
    // Both names are followed through their links before they are compared. T:\alias\x.txt ends at
    // one/x.txt and so lies in T:\one, while T:\one\linked\y.txt ends at two/y.txt and does not. A
    // folder is not inside itself. When either name cannot be resolved there is no answer, just an
    // error.
    const Case cases[] = {
        {u"T:\\one\\X.TXT", u"T:\\one", TRUE, TRUE, 0},
        {u"T:\\one\\x.txt", u"T:\\one\\", TRUE, TRUE, 0},
        {u"T:\\one\\in", u"T:\\one", TRUE, TRUE, 0},
        {u"T:\\alias\\x.txt", u"T:\\one", TRUE, TRUE, 0},  // the folder named through a link
        {u"T:\\one\\x.txt", u"T:\\alias", TRUE, TRUE, 0},
        {u"T:\\one\\out", u"T:\\one", TRUE, FALSE, 0},            // the file is a link out
        {u"T:\\one\\linked\\y.txt", u"T:\\one", TRUE, FALSE, 0},  // a folder on the way is one
        {u"T:\\one", u"T:\\one", TRUE, FALSE, 0},
        {u"T:\\one\\x.txt", u"T:\\on", TRUE, FALSE, 0},  // a name that merely begins alike
        {u"T:\\one\\none.txt", u"T:\\one", FALSE, FALSE, ERROR_FILE_NOT_FOUND},
        {u"T:\\one\\dangling", u"T:\\one", FALSE, FALSE, ERROR_FILE_NOT_FOUND},
        {u"T:\\one\\loop_a", u"T:\\one", FALSE, FALSE, ERROR_CANT_RESOLVE_FILENAME},
        {u"T:\\one\\x.txt", u"T:\\none", FALSE, FALSE, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text_test::narrow(c.path) + " in " + text_test::narrow(c.folder));
        // Neither TRUE nor FALSE, so the check at the end can show that a call without an answer
        // left the output alone.
        BOOL inside = 7;
        EXPECT_EQ(final_path_within(c.path, c.folder, &inside), c.answered);
        if (c.answered) {
            EXPECT_EQ(inside, c.inside);
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(inside, 7);
        }
    }
}

TEST_F(Files_test, FullPathsAreMadeAsText)
{
    fs::create_directories(drive_ / "cwd");
    fs::current_path(drive_ / "cwd");
    struct Case {
        const char16_t* path;
        const char16_t* full;
    };
    // The folders a and b do not exist, and that does not matter. Surplus parent steps stop at the
    // root: from T:\cwd, three steps up and y give T:\y. A trailing separator is kept, a network
    // path keeps its server and share, and D:z on a drive without a mapping starts from that
    // drive's root.
    const Case cases[] = {
        {u"T:\\a\\..\\b", u"T:\\b"},
        {u"T:/a/./b/", u"T:\\a\\b\\"},
        {u"x.txt", u"T:\\cwd\\x.txt"},
        {u"..\\..\\..\\y", u"T:\\y"},
        {u"T:z", u"T:\\cwd\\z"},
        {u"D:z", u"D:\\z"},
        {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
    };
    for (const Case& c : cases) {
        char16_t buffer[MAX_PATH];
        char16_t* name = nullptr;
        // On success the length leaves out the terminating zero, so it can serve directly as the
        // string length.
        const DWORD length = GetFullPathNameW(c.path, MAX_PATH, buffer, &name);
        EXPECT_EQ(std::u16string(buffer, length), std::u16string(c.full));
    }
    char16_t small[4];
    // When the buffer is too small the result is the size needed, this time with the terminating
    // zero: 12 characters for T:\cwd\x.txt plus 1 makes 13.
    const DWORD needed = GetFullPathNameW(u"x.txt", 4, small, nullptr);
    EXPECT_EQ(needed, std::u16string(u"T:\\cwd\\x.txt").size() + 1);
    char16_t buffer[MAX_PATH];
    char16_t* name = nullptr;
    // The last argument receives a pointer to the final name within the buffer, so it is valid
    // only as long as the buffer is.
    GetFullPathNameW(u"T:\\dir\\file.ext", MAX_PATH, buffer, &name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"file.ext");

    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 6u);
    EXPECT_EQ(std::u16string(buffer), u"T:\\cwd");
    EXPECT_TRUE(SetCurrentDirectoryW(u"T:\\"));
    // The call must change the real working directory of the process, not just a remembered
    // Windows path.
    EXPECT_EQ(fs::current_path(), fs::path(root_));

    EXPECT_EQ(GetDriveTypeW(u"T:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);
}

TEST_F(Files_test, TempPathComesFromTheSettingWithATrailingSeparator)
{
    // The setting holds a host path, which must come back as a path on the mapped drive.
    Scoped_env temp("LUMORA_TEMP", (root_ + "/tmp/").c_str());
    char16_t buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    EXPECT_EQ(std::u16string(buffer, length), u"T:\\tmp\\");
    EXPECT_EQ(GetTempPathW(3, buffer), length + 1);
}

TEST_F(Files_test, FileTimesByHandleAndListing)
{
    drive_.write("t.txt", "x");
    HANDLE file = CreateFileW(u"T:\\t.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // 2019-01-01 08:05:03 UTC.
    const std::uint64_t ticks = 131908035030000000ULL;
    // A FILETIME keeps the 64-bit count of 100-nanosecond steps in two 32-bit halves, the low one
    // masked out and the high one shifted down.
    const FILETIME wanted{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &wanted));
    FILETIME written{};
    EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    EXPECT_EQ(written.dwLowDateTime, wanted.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, wanted.dwHighDateTime);
    struct stat info {};
    ASSERT_EQ(stat((root_ + "/t.txt").c_str(), &info), 0);
    // The same moment in Unix time: 131908035030000000 steps are 13190803503 seconds since 1601,
    // and taking off the 11644473600 seconds from 1601 to 1970 leaves 1546329903.
    EXPECT_EQ(info.st_mtime, 1546329903);
    WIN32_FIND_DATAW data{};
    // The search fills data with its first entry at once, so the handle can be closed before data
    // is read.
    FindClose(FindFirstFileW(u"T:\\t.txt", &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, wanted.dwLowDateTime);
}

TEST(Files_errno, ErrnoValuesBecomeTheWindowsErrorsOfTheSameFailure)
{
    // Several causes may share one Windows error: EACCES, EPERM and EISDIR all become
    // ERROR_ACCESS_DENIED. EEXIST gives ERROR_ALREADY_EXISTS, not the ERROR_FILE_EXISTS expected
    // from CREATE_NEW. The last row is a number without a mapping of its own, which must fall back
    // to ERROR_GEN_FAILURE.
    const std::pair<int, DWORD> cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EBADF, ERROR_INVALID_HANDLE},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {12345, ERROR_GEN_FAILURE},
    };
    for (const auto& [error, expected] : cases) {
        EXPECT_EQ(win32_error_from_errno(error), expected) << error;
    }
}

TEST_F(Files_test, CrtOpenMapsPathsAndSetsErrno)
{
    drive_.write("Text.txt", "line");
    std::FILE* file = _wfopen(u"T:\\TEXT.TXT", u"rb");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // Eight bytes are asked for and the file has four. With an element size of 1, fread returns
    // the number of bytes read.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 4u);
    std::fclose(file);
    // Cleared first, so that ENOENT can come only from the call below.
    errno = 0;
    EXPECT_EQ(_wfopen(u"T:\\none.txt", u"r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    fs::permissions(drive_ / "Text.txt", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(_wfopen(u"T:\\Text.txt", u"a"), nullptr);
    // errno still held ENOENT from the earlier failure, so EACCES shows that this call set it
    // anew.
    EXPECT_EQ(errno, EACCES);
}

}  // namespace
