// Version stand-ins: the version block read from a module file by name (the test program's own, a
// module without one, files that are no ELF objects or are damaged), VerQueryValueW over good and
// malformed blocks, and the link time.
#include "win/version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"
#include "win/modules.h"

namespace {

using namespace win;
using Bytes = std::vector<std::uint8_t>;

// Blocks reach the checks from two sources: module files, sized with GetFileVersionInfoSizeW and
// then read with GetFileVersionInfoW, and byte images assembled by node and sample_block. Both end
// up in a Block, whose words must stay alive while the pointers VerQueryValueW returns into them
// are in use. Refused files are judged by the last error, malformed blocks by outputs left
// untouched. The link-time test stands apart and needs no block.
std::u16string program_path()
{
    char16_t buffer[1024];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 1024);
    return {buffer, length};
}

std::string program_posix_path()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

Bytes read_file(const std::string& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes the bytes to a file of the folder; the file's path.
std::string write_file(const Temp_folder& folder, const std::string& name, const Bytes& bytes)
{
    folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return (folder / name).string();
}

// A block in aligned storage, as GetFileVersionInfoW fills a caller's buffer.
struct Block {
    std::vector<std::uint32_t> words;
    const void* data() const { return words.data(); }
};

Block read_block(const std::u16string& file)
{
    // Starts at a nonzero value so that the check for 0 proves the size call wrote the handle.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    EXPECT_EQ(handle, 0U);
    Block block;
    // Rounds up to whole words, so a size of 10 bytes gets 3 words; the read below is still told
    // the exact byte size.
    block.words.resize((size + 3) / 4);
    EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.words.data()));
    return block;
}

std::u16string query_text(const void* block, const char16_t* path)
{
    const void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block, path, &value, &length)) {
        return u"<none>";
    }
    // Reads up to the terminator and ignores the length, so callers may only pass paths that lead
    // to text values.
    return std::u16string(static_cast<const char16_t*>(value));
}

TEST(FileVersionInfo, ReadsTheProgramsBlockByItsFileName)
{
    const Block block = read_block(program_path());
    EXPECT_EQ(query_text(block.data(), u"\\StringFileInfo\\040904B0\\ProductName"), u"Stand-in tests");
    // Key matching ignores case, and a trailing backslash does not change the result.
    EXPECT_EQ(query_text(block.data(), u"\\stringfileinfo\\040904b0\\productname\\"), u"Stand-in tests");

    const void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each half packs two 16-bit numbers, high word first: 0x00010002 is 1.2 and 0x00030004 is
    // 3.4, together version 1.2.3.4.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002U);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004U);
    EXPECT_EQ(fixed->dwFileType, 1U);

    // The A forms read the same file, named in Windows-1252 (where that can name it).
    const DWORD size = GetFileVersionInfoSizeW(program_path().c_str(), nullptr);
    std::vector<std::uint32_t> copy((size + 3) / 4);
    if (const auto narrow = text_test::ansi_path(program_posix_path())) {
        EXPECT_EQ(GetFileVersionInfoSizeA(narrow->c_str(), nullptr), size);
        ASSERT_TRUE(GetFileVersionInfoA(narrow->c_str(), 0, size, copy.data()));
        // Whole words can be compared because both vectors start zeroed, so padding bytes after
        // the block match too.
        EXPECT_EQ(copy, block.words);
    }

    // A buffer smaller than the block is refused whole.
    EXPECT_FALSE(GetFileVersionInfoW(program_path().c_str(), 0, size - 1, copy.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(FileVersionInfo, FilesWithoutAUsableBlock)
{
    // Damaged copies of a small module that has a block.
    const Temp_folder folder("lumora_version");
    const Bytes program = read_file(LUMORA_GERMAN_MODULE);
    // Guards the slices and header edits below, which index the bytes without checks of their own.
    ASSERT_GT(program.size(), 4096U);
    EXPECT_GT(GetFileVersionInfoSizeW(text_test::wide_path(write_file(folder, "intact", program)).c_str(), nullptr),
              0U);

    // The ELF header survives the cut, but the section table it points to lies beyond the 4096
    // bytes kept.
    Bytes table_past_end(program.begin(), program.begin() + 4096);
    Bytes huge_count = program;
    huge_count[0x3C] = 0;  // no count in the header: section 0 holds it, and says 2^32 - 1
    huge_count[0x3D] = 0;
    std::uint64_t table = 0;
    // The 64-bit ELF header keeps the section table's file offset at 0x28. Section 0 is the
    // table's first entry and has its size field at 0x20, which is where ELF puts a section count
    // that the header gives as 0.
    std::memcpy(&table, &huge_count[0x28], sizeof table);
    std::memset(&huge_count[table + 0x20], 0xFF, 4);
    Bytes bad_names = program;
    // Stored low byte first, the two bytes make index 0x7FFE, or 32766.
    bad_names[0x3E] = 0xFE;  // the name table's index past the sections
    bad_names[0x3F] = 0x7F;

    HMODULE library = nullptr;
    // The address of a function inside the library finds its module, and the unchanged reference
    // count means there is no handle to free afterwards.
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<const void*>(&VerQueryValueW), &library));
    char16_t library_path[1024];
    ASSERT_GT(GetModuleFileNameW(library, library_path, 1024), 0U);

    const struct {
        std::u16string file;
        DWORD error;
    } cases[] = {
        {text_test::wide_path(write_file(folder, "text.txt", Bytes{'h', 'e', 'l', 'l', 'o'})), ERROR_BAD_FORMAT},
        {text_test::wide_path(write_file(folder, "short", Bytes(program.begin(), program.begin() + 10))),
         ERROR_BAD_FORMAT},
        {text_test::wide_path(write_file(folder, "header_only", Bytes(program.begin(), program.begin() + 64))),
         ERROR_BAD_FORMAT},
        {text_test::wide_path(write_file(folder, "table_past_end", table_past_end)), ERROR_BAD_FORMAT},
        {text_test::wide_path(write_file(folder, "huge_count", huge_count)), ERROR_BAD_FORMAT},
        {text_test::wide_path(write_file(folder, "bad_names", bad_names)), ERROR_BAD_FORMAT},
        {library_path, ERROR_RESOURCE_TYPE_NOT_FOUND},  // an ELF object without a block
        {text_test::wide_path(write_file(folder, "missing_dir_sibling", {})) + u"-not-there", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Clears the code left by the previous case, so the error checked below must come from
        // this call.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), nullptr), 0U);
        EXPECT_EQ(GetLastError(), c.error);
        std::uint32_t buffer[16];
        EXPECT_FALSE(GetFileVersionInfoW(c.file.c_str(), 0, sizeof buffer, buffer));
    }
}

// A version node: length, value length, type, key, padding, value, padding, children.
Bytes node(const std::u16string& key, std::uint16_t type, const Bytes& value, std::uint16_t value_length,
           const std::vector<Bytes>& children = {})
{
    // The six header bytes are reserved now and filled in last, because the length covers the
    // children and is known only at the end.
    Bytes b(6, 0);
    for (const char16_t unit : key + u'\0') {
        b.push_back(static_cast<std::uint8_t>(unit));
        b.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // The value starts on a four-byte boundary: the root's key ends at 6 + 32 = 38 bytes, so two
    // bytes of padding bring it to 40.
    b.resize((b.size() + 3) & ~std::size_t{3});
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        b.resize((b.size() + 3) & ~std::size_t{3});
        b.insert(b.end(), child.begin(), child.end());
    }
    b[0] = static_cast<std::uint8_t>(b.size());
    b[1] = static_cast<std::uint8_t>(b.size() >> 8);
    // The value length is the caller's claim and is not derived from the value, which lets tests
    // build nodes that lie about it.
    b[2] = static_cast<std::uint8_t>(value_length);
    b[3] = static_cast<std::uint8_t>(value_length >> 8);
    b[4] = static_cast<std::uint8_t>(type);
    return b;
}

// The terminator is part of the value: "ok" becomes 6 bytes, and an honest node states its length
// as 3 units.
Bytes text_value(const std::u16string& text)
{
    Bytes b;
    for (const char16_t unit : text + u'\0') {
        b.push_back(static_cast<std::uint8_t>(unit));
        b.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return b;
}

Block aligned(const Bytes& bytes)
{
    Block block;
    block.words.resize((bytes.size() + 3) / 4);
    std::memcpy(block.words.data(), bytes.data(), bytes.size());
    return block;
}

// Built from the innermost node outwards, since a parent's length includes its children. The root
// carries 52 zero bytes, the size of VS_FIXEDFILEINFO. The string node ends up last in the block
// with no padding after it, and the malformed cases rely on that to find it.
Bytes sample_block(const Bytes& string_node)
{
    const Bytes table = node(u"000004B0", 1, {}, 0, {string_node});
    const Bytes strings = node(u"StringFileInfo", 1, {}, 0, {table});
    return node(u"VS_VERSION_INFO", 0, Bytes(52, 0), 52, {strings});
}

TEST(VerQueryValue, WalksKeysAndRefusesMalformedNodes)
{
    const Bytes good = sample_block(node(u"Name", 1, text_value(u"ok"), 3));
    EXPECT_EQ(query_text(aligned(good).data(), u"\\StringFileInfo\\000004b0\\NAME"), u"ok");

    const void* value = nullptr;
    UINT length = 99;
    const Block block = aligned(good);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"", &value, &length));
    EXPECT_EQ(length, 52U);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo", &value, &length));
    // A node without a value is still found; success with length 0 differs from a missing key.
    EXPECT_EQ(length, 0U);
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\000004B0\\Other", &value, &length));
    // A key is looked up only among the direct children of the node reached so far, not deeper in
    // the tree.
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\Name", &value, &length));

    Bytes no_terminator = sample_block(node(u"Name", 1, {'o', 0, 'k', 0}, 2));
    Bytes child_too_long = good;
    // Counting back the string node's 22 bytes from the end lands on the low byte of its length,
    // which now claims 240 bytes.
    child_too_long[child_too_long.size() - node(u"Name", 1, text_value(u"ok"), 3).size()] = 0xF0;
    // Claims 40 units, or 80 bytes, where only 6 bytes follow.
    Bytes value_past_end = sample_block(node(u"Name", 1, text_value(u"ok"), 40));
    Bytes root_too_short = good;
    root_too_short[0] = 4;
    root_too_short[1] = 0;
    Bytes key_unterminated = sample_block(node(u"Name", 1, text_value(u"ok"), 3));
    key_unterminated.resize(key_unterminated.size() - 10);  // the last node loses its end
    // The block shrinks from 174 to 164 bytes, so the low byte alone holds the root's new length.
    // The inner nodes keep their old lengths and now reach past the root's end.
    key_unterminated[0] = static_cast<std::uint8_t>(key_unterminated.size());
    const struct {
        const char* what;
        Bytes block;
    } malformed[] = {
        {"text without its terminator", no_terminator},
        {"child longer than its parent", child_too_long},
        {"value past the node's end", value_past_end},
        {"root shorter than a header", root_too_short},
        {"parent shorter than its last child", key_unterminated},
        // Callers read string values as texts of the stored length in units.
        {"binary value where a text belongs", sample_block(node(u"Name", 0, {'o', 'k', 'a', 'y'}, 4))},
    };
    for (const auto& m : malformed) {
        const Block b = aligned(m.block);
        // Both outputs start with recognisable values, so the checks below can show that a refused
        // query writes neither.
        const void* out = &length;
        UINT out_length = 77;
        EXPECT_FALSE(VerQueryValueW(b.data(), u"\\StringFileInfo\\000004B0\\Name", &out, &out_length)) << m.what;
        EXPECT_EQ(out, &length) << m.what;
        EXPECT_EQ(out_length, 77U) << m.what;
    }
}

TEST(LinkTime, SettingElseTheModuleFilesTime)
{
    {
        const Scoped_env pinned("LUMORA_LINK_TIME", "1234567890");
        EXPECT_EQ(GetTimestampForLoadedLibrary(nullptr), 1234567890U);
    }
    struct stat info {};
    ASSERT_EQ(stat(program_posix_path().c_str(), &info), 0);
    // None of these is a usable time; the last exceeds 4294967295, the most a DWORD can hold. Each
    // falls back to the file's modification time.
    for (const char* setting : {static_cast<const char*>(nullptr), "", "soon", "-5", "99999999999"}) {
        const Scoped_env ignored("LUMORA_LINK_TIME", setting);
        EXPECT_EQ(GetTimestampForLoadedLibrary(nullptr), static_cast<DWORD>(info.st_mtime));
    }
    SetLastError(0);
    EXPECT_EQ(GetTimestampForLoadedLibrary(reinterpret_cast<HMODULE>(16)), 0U);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
