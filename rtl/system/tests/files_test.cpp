// Paths, error tables, file streams and handles, file-system operations and the folder grant, in a
// fresh temporary folder mapped as drive T:.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_stream.h"
#include "rtl/system/fs_errors.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/security_desc.h"
#include "tests/support/desc_literals.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "win/netapi.h"

namespace {

namespace fs = std::filesystem;

using text_test::str_w;
using text_test::W;

// A good path splits so that device, directory, name and type put together give it back, with
// forward slashes turned into backslashes. A path that mixes both slashes or has a colon past the
// drive position gives rms_syn and leaves all four parts empty.
TEST(Path_parts, ParseTable)
{
    struct Case {
        const char16_t* path;
        Cond_value status;
        const char16_t* device;
        const char16_t* directory;
        const char16_t* name;
        const char16_t* type;
    };
    // The type starts at the last dot after the last separator. So "a.b.c" gives name "a.b" and
    // type ".c", while the dot in "a.b\c" belongs to the directory and leaves the type empty.
    const Case cases[] = {
        {u"C:\\data\\icc\\x.icc", 1, u"C:", u"\\data\\icc\\", u"x", u".icc"},
        {u"C:/data/icc/x.icc", 1, u"C:", u"\\data\\icc\\", u"x", u".icc"},
        {u"a.b\\c", 1, u"", u"a.b\\", u"c", u""},
        {u"a.b.c", 1, u"", u"", u"a.b", u".c"},
        {u"\\\\server\\share\\file", 1, u"", u"\\\\server\\share\\", u"file", u""},
        {u"", 1, u"", u"", u"", u""},
        {u"C:\\data/x", rms_syn, u"", u"", u"", u""},
        {u"C:\\x:y", rms_syn, u"", u"", u"", u""},
        {u"a.b:c", rms_syn, u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        // The object must be new for each row, because a part that is already set survives the
        // parse, as the end of this test shows.
        Path_parts parts;
        EXPECT_EQ(parts.parse(&W(c.path)), c.status);
        EXPECT_EQ(str_w(parts.device), c.device);
        EXPECT_EQ(str_w(parts.directory), c.directory);
        EXPECT_EQ(str_w(parts.name), c.name);
        EXPECT_EQ(str_w(parts.type), c.type);
    }
    // Parts set first are defaults the path cannot override.
    Path_parts parts;
    // With ".icm" set beforehand, parsing "D:\p\name.icc" still succeeds but keeps ".icm", so the
    // join gives "D:\p\name.icm".
    dsc_assign_cstr_w(&parts.type, u".icm");
    ASSERT_EQ(parts.parse(&W(u"D:\\p\\name.icc")), cond_normal);
    W joined;
    parts.join(&joined);
    EXPECT_EQ(str_w(joined.d), u"D:\\p\\name.icm");
}

TEST(Path_parts, JoinsAndNameChecks)
{
    // A separator is put in only where one is needed: not after a bare "C:", not when either side
    // already has one, and not after an empty first part.
    const std::pair<std::pair<const char16_t*, const char16_t*>, const char16_t*> joins[] = {
        {{u"C:", u"x"}, u"C:x"},
        {{u"C:\\data", u"\\x"}, u"C:\\data\\x"},
        {{u"C:\\data", u"x"}, u"C:\\data\\x"},
        {{u"C:\\data\\", u"x"}, u"C:\\data\\x"},
        {{u"", u"x"}, u"x"},
    };
    for (const auto& [in, expected] : joins) {
        W out;
        path_join(&out, &W(in.first), &W(in.second));
        EXPECT_EQ(str_w(out.d), expected);
    }
    W dir;
    // The folder form of the join also ends its result with a separator, so a file name can be
    // appended directly.
    path_join_dir(&dir, &W(u"C:\\a"), &W(u"b"));
    EXPECT_EQ(str_w(dir.d), u"C:\\a\\b\\");

    // Device names are matched in either case, and "com" or "lpt" with a single digit counts as
    // one. Separators, wildcards, the empty name and ".." are refused as well.
    for (const char16_t* bad : {u"com1", u"LPT9", u"nul", u"CLOCK$", u"a:b", u"", u"..", u"a*b"}) {
        EXPECT_EQ(path_is_valid_file_name(&W(bad), false), 0);
    }
    // Only the whole name makes a device: "com10" has two digits, "con.txt" has a type and "nulx"
    // merely starts like one.
    for (const char16_t* good : {u"com10", u"con.txt", u"nulx", u"x.icc"}) {
        EXPECT_EQ(path_is_valid_file_name(&W(good), false), 1);
    }
    // The second argument lets wildcards through; the same "a*b" is refused above with false.
    EXPECT_EQ(path_is_valid_file_name(&W(u"a*b"), true), 1);
    W legal;
    // Each illegal character becomes one underscore, so the text keeps its length and the dot
    // before the type stays.
    path_replace_illegal_chars(&W(u"a*b?.txt"), &legal);
    EXPECT_EQ(str_w(legal.d), u"a_b_.txt");
}

// A local path becomes a UNC name through the share whose folder contains it, and a path on a
// mapped drive through the remote name of that drive.
TEST(Path_parts, UncNamesFromSharesAndUses)
{
    // The computer name becomes the server part of names built from local shares, so it is fixed
    // here to make the expected texts exact.
    Scoped_env computer("LUMORA_COMPUTER_NAME", "PROOFPC");
    win::Standin_network tables;
    tables.shares.push_back({u"jobs", u"D:\\jobs", win::STYPE_DISKTREE});
    // This share is marked special. It is considered only when the caller passes true, as the
    // "D:\other\y" row does.
    tables.shares.push_back({u"D$", u"D:\\", win::STYPE_SPECIAL});
    tables.uses.push_back({u"Z:", u"\\\\server\\share"});
    win::standin_set_network(tables);
    struct Case {
        const char16_t* path;
        bool special;
        int result;
        const char16_t* unc;
    };
    // A share folder matches without regard to case but only up to a separator, so "D:\jobsx" is
    // not inside "D:\jobs". Relative paths and paths ending in a device name such as CON come back
    // as they are, with result 1.
    const Case cases[] = {
        {u"D:\\jobs\\in\\x.pdf", false, 1, u"\\\\PROOFPC\\jobs\\in\\x.pdf"},
        {u"D:\\jobs", false, 1, u"\\\\PROOFPC\\jobs"},
        {u"d:\\JOBS\\y", false, 1, u"\\\\PROOFPC\\jobs\\y"},
        {u"D:\\jobsx\\y", false, 0, u"unchanged"},
        {u"D:\\other\\y", true, 1, u"\\\\PROOFPC\\D$\\other\\y"},
        {u"Z:\\in\\a.pdf", false, 1, u"\\\\server\\share\\in\\a.pdf"},
        {u"relative\\x", false, 1, u"relative\\x"},
        {u"D:\\dir\\CON", false, 1, u"D:\\dir\\CON"},
    };
    for (const Case& c : cases) {
        // The marker text shows that a path without a share, result 0, leaves the output
        // untouched.
        W out(u"unchanged");
        EXPECT_EQ(path_to_unc(&W(c.path), &out, c.special), c.result);
        EXPECT_EQ(str_w(out.d), c.unc);
    }
    // The network tables outlive the local variable, so an empty set is put back for whatever test
    // runs next.
    win::standin_set_network({});
}

TEST(Fs_errors, TablesWithTheirDefaults)
{
    // The code 9999 stands for an error without a row of its own, which gets the default status.
    // Error 0 maps to 1, the success value.
    const std::pair<unsigned long, Cond_value> win32[] = {
        {0, 1},        {2, rms_fnf},         {3, rms_dnf},   {5, rms_prv},   {18, rms_nmf}, {32, rms_flk},
        {38, rms_eof}, {29, zazo_errwrifil}, {123, rms_syn}, {112, rms_ful}, {6, rms_isi},  {9999, 0x080180FA},
    };
    for (const auto& [error, status] : win32) {
        EXPECT_EQ(file_status_from_win32(error, zazo_unknformpic), status) << error;
    }
    // ENOSYS has no row here either, so it returns the caller's second argument, 4242. Several
    // codes share a status: EAGAIN and ENOENT both give rms_fnf.
    const std::pair<int, Cond_value> posix[] = {
        {EFAULT, 12},      {EAGAIN, rms_fnf},           {ENOENT, rms_fnf},
        {EACCES, rms_flk}, {EISDIR, zazo_error_is_dir}, {ENAMETOOLONG, rms_syn},
        {ENOSPC, rms_ful}, {ESPIPE, rms_dpe},           {ENOSYS, 4242},
        {EROFS, rms_prv},
    };
    for (const auto& [error, status] : posix) {
        EXPECT_EQ(file_status_from_errno(error, 4242), status) << error;
    }
}

// GoogleTest builds a new fixture object for each TEST_F, so a test has to write the files it
// needs itself and may not count on those of another.
class Files : public ::testing::Test {
protected:
    // Tests reach the same files two ways: through this object with POSIX paths relative to the
    // folder, and through the tested functions with "T:\" names.
    Temp_drive drive_{'T', "lumora_rtlfiles"};
};

// Reads a whole file through the wide line reader and returns its pieces. The capacity counts
// 16-bit units, and a line that does not fit arrives as several entries. The checks here are
// EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::u16string> wide_lines(const char16_t* path, std::uint32_t flags, std::size_t capacity = 64)
{
    File_stream* stream = nullptr;
    std::vector<std::u16string> lines;
    EXPECT_EQ(file_stream_open_read(&stream, &W(path), flags), cond_normal);
    // A failed open leaves the pointer null, and the read loop below must not run on it.
    if (stream == nullptr) {
        return lines;
    }
    std::vector<char16_t> buffer(capacity);
    std::size_t length = 0;
    Cond_value status = 0;
    // The loop stops at the first status other than success, so a read error ends it too; the
    // check after it accepts only the end of the file.
    while ((status = file_stream_read_line_wide(stream, capacity, buffer.data(), &length)) == cond_normal) {
        // The text is taken by its returned length, not up to a terminator.
        lines.emplace_back(buffer.data(), length);
    }
    EXPECT_EQ(status, rms_eof);
    EXPECT_EQ(file_stream_close(stream), cond_normal);
    return lines;
}

TEST_F(Files, TextReadersHonourByteOrderMarksAndEveryLineEnd)
{
    using V = std::vector<std::u16string>;
    drive_.write("utf8bom.txt", "\xEF\xBB\xBF\xC3\xA4\r\nb\rc\nlast");
    // The UTF-8 mark selects the encoding without any flag and does not show up in the first line.
    // CR LF, a lone CR and a lone LF each end a line, and the last line needs no end.
    EXPECT_EQ(wide_lines(u"T:\\utf8bom.txt", 0), (V{u"\u00E4", u"b", u"c", u"last"}));
    drive_.write("plain.txt", "\xC3\xA4\r");
    // Without a mark or flag the bytes C3 A4 are two ANSI characters; with the flag in the next
    // check they are one. The closing CR does not produce an extra empty line.
    EXPECT_EQ(wide_lines(u"T:\\plain.txt", 0), (V{u"\u00C3\u00A4"}));
    EXPECT_EQ(wide_lines(u"T:\\plain.txt", file_flag_utf8_default), (V{u"\u00E4"}));
    // ANSI lines are 8-bit records: a lone CR ends one and the byte after it starts the next.
    drive_.write("cr.txt", "a\rb\r\nc\r");
    EXPECT_EQ(wide_lines(u"T:\\cr.txt", 0), (V{u"a", u"b", u"c"}));
    drive_.write("ff.txt", "\xFFx");
    // FF counts as the start of a mark only when FE follows, so here it is ordinary text.
    EXPECT_EQ(wide_lines(u"T:\\ff.txt", 0), (V{u"\u00FFx"}));
    // The length is given because the text contains NUL bytes. The literal is split after FE,
    // since a following "a" would otherwise be read as another digit of the hex escape.
    drive_.write("le.txt", std::string("\xFF\xFE"
                                       "a\0\r\0\n\0b\0",
                                       10));
    EXPECT_EQ(wide_lines(u"T:\\le.txt", 0), (V{u"a", u"b"}));
    drive_.write("be.txt", std::string("\xFE\xFF\0a\0\r\0b", 8));
    // In big-endian text, too, a lone CR ends the line, and the unit after it is not lost.
    EXPECT_EQ(wide_lines(u"T:\\be.txt", 0), (V{u"a", u"b"}));
    drive_.write("emoji.txt", "\xF0\x9F\x98\x80");
    // The four bytes encode U+1F600, which needs the surrogate pair D83D DE00, so one character
    // fills two units of the buffer.
    EXPECT_EQ(wide_lines(u"T:\\emoji.txt", file_flag_utf8_default), (V{u"\xD83D\xDE00"}));
    // A sequence the file cuts short, and one past the last code point, give the replacement.
    drive_.write("cut.txt", "\xE2\x82");
    // E2 announces three bytes but only two exist. Both together give a single replacement
    // character, not one for each byte.
    EXPECT_EQ(wide_lines(u"T:\\cut.txt", file_flag_utf8_default), (V{u"\uFFFD"}));
    drive_.write("big.txt", "\xF7\xBF\xBF\xBF");
    // The bytes decode to 0x1FFFFF, above the Unicode limit of 0x10FFFF, and the whole sequence
    // gives one replacement.
    EXPECT_EQ(wide_lines(u"T:\\big.txt", file_flag_utf8_default), (V{u"\uFFFD"}));
    // A long line comes in pieces.
    drive_.write("long.txt", "abcdefg\n");
    // A capacity of 4 holds three characters and the terminator, so seven characters come as 3, 3
    // and 1. The line end closes the last piece and adds no empty one.
    EXPECT_EQ(wide_lines(u"T:\\long.txt", 0, 4), (V{u"abc", u"def", u"g"}));
}

TEST_F(Files, TextRecordsAndTheirLimits)
{
    File_stream* stream = nullptr;
    // The folder "sub" does not exist yet; the make-folders flag has it created. The status is
    // plain success even for a new file, unlike an open with the create flag.
    ASSERT_EQ(file_stream_open_write(&stream, &W(u"T:\\sub\\w.txt"), file_flag_make_folders), cond_normal);
    EXPECT_EQ(file_stream_write_record(stream, 3, "one"), cond_normal);
    // A text record is its bytes followed by CR LF, so an empty record still writes a line end.
    EXPECT_EQ(file_stream_write_record(stream, 0, ""), cond_normal);
    EXPECT_EQ(file_stream_close(stream), cond_normal);
    EXPECT_EQ(drive_.read("sub/w.txt"), "one\r\n\r\n");

    // The explicit length of 4 keeps the NUL byte and what follows it in the test file.
    drive_.write("nul.txt", std::string("a\0b\n", 4));
    ASSERT_EQ(file_stream_open_read(&stream, &W(u"T:\\nul.txt"), 0), cond_normal);
    char buffer[16];
    std::size_t length = 0;
    // One byte is too little for even a piece of the line. The refused read consumes nothing,
    // since the next one still returns all three bytes.
    EXPECT_EQ(file_stream_read_record(stream, 1, buffer, &length), rms_rtb);
    ASSERT_EQ(file_stream_read_record(stream, sizeof buffer, buffer, &length), cond_normal);
    EXPECT_EQ(length, 3u);  // the NUL byte does not cut the line short
    // After the rewind the single line is read a second time before the end is reported, which
    // shows that the position went back to the start.
    EXPECT_EQ(file_stream_rewind(stream), 1);
    EXPECT_EQ(file_stream_read_record(stream, sizeof buffer, buffer, &length), cond_normal);
    EXPECT_EQ(file_stream_read_record(stream, sizeof buffer, buffer, &length), rms_eof);
    file_stream_close(stream);

    EXPECT_EQ(file_stream_open_read(&stream, &W(u"T:\\none.txt"), 0), rms_fnf);
    // Mixed separators are refused as bad syntax, the same status the path parser gives, and not
    // reported as a missing file.
    EXPECT_EQ(file_stream_open_read(&stream, &W(u"T:\\a/b.txt"), 0), rms_syn);
}

// In byte mode each record is stored behind a two-byte count, low byte first, and a record of odd
// length is followed by a zero byte that the count does not include.
TEST_F(Files, LengthPrefixedRecords)
{
    File_stream* stream = nullptr;
    ASSERT_EQ(
        file_stream_open_write(&stream, &W(u"T:\\r.bin"), file_flag_byte_mode | file_flag_create | file_flag_buffered),
        file_created);
    EXPECT_EQ(file_stream_write_record(stream, 5, "hello"), cond_normal);
    EXPECT_EQ(file_stream_write_record(stream, 4, "four"), cond_normal);
    std::string big(70000, 'x');
    // A 16-bit count reaches 65535, so 70000 bytes cannot be described. The record is refused as a
    // whole and leaves no trace in the file.
    EXPECT_EQ(file_stream_write_record(stream, big.size(), big.data()), rms_rtb);
    EXPECT_EQ(file_stream_close(stream), cond_normal);
    // The 14 bytes are 2 for the count, 5 for "hello", 1 to reach an even length, then 2 and 4 for
    // "four".
    EXPECT_EQ(drive_.read("r.bin"), std::string("\5\0hello\0\4\0four", 14));

    ASSERT_EQ(file_stream_open_read(&stream, &W(u"T:\\r.bin"), file_flag_byte_mode), cond_normal);
    char buffer[8];
    std::size_t length = 0;
    // The buffer is too small for the record, and the stream reports in needed_length how much
    // room a second try needs.
    EXPECT_EQ(file_stream_read_record(stream, 4, buffer, &length), rms_rtb);
    EXPECT_EQ(stream->needed_length, 5u);
    // The test goes back to the start before it reads the record again with enough room.
    EXPECT_EQ(file_stream_rewind(stream), 1);
    EXPECT_EQ(file_stream_read_record(stream, 8, buffer, &length), cond_normal);
    EXPECT_EQ(std::string(buffer, length), "hello");
    // This read finds "four" only if the filler byte after "hello" was skipped.
    EXPECT_EQ(file_stream_read_record(stream, 8, buffer, &length), cond_normal);
    EXPECT_EQ(std::string(buffer, length), "four");
    EXPECT_EQ(file_stream_read_record(stream, 8, buffer, &length), rms_eof);
    const void* view = nullptr;
    ASSERT_EQ(file_map_view(stream, &view), 1);
    // The view shows the raw file from its first byte whatever the read position: bytes 0 and 1
    // are the count, so the text begins at 2.
    EXPECT_EQ(static_cast<const char*>(view)[2], 'h');
    // The view is given back while its stream is still open.
    file_unmap_view(stream, view);
    file_stream_close(stream);

    drive_.write("short.bin", std::string("\6\0abc", 5));
    ASSERT_EQ(file_stream_open_read(&stream, &W(u"T:\\short.bin"), file_flag_byte_mode), cond_normal);
    // The count promises 6 bytes but only 3 follow. That is a damaged record with its own status,
    // not an ordinary end of file.
    EXPECT_EQ(file_stream_read_record(stream, 8, buffer, &length), rms_rsz);
    file_stream_close(stream);
}

TEST_F(Files, HandlesAppendCreateAndTrackTheirSize)
{
    drive_.write("h.bin", "abc");
    File_handle* handle = nullptr;
    // Without flags an existing file is opened for writing at its end, so the "de" written below
    // follows "abc".
    ASSERT_EQ(file_open(&handle, &W(u"T:\\h.bin"), 0), cond_normal);
    EXPECT_EQ(handle->size, 3u);
    EXPECT_EQ(file_write_bytes(handle, "de", 2), 2u);
    // Writing past the end extends the file: offset 10 plus one byte makes 11. The write at offset
    // 0 further down stays inside and leaves the size alone.
    EXPECT_EQ(file_write_at(handle, 10, "z", 1), cond_normal);
    EXPECT_EQ(handle->size, 11u);
    EXPECT_EQ(file_write_at(handle, 0, "A", 1), cond_normal);
    EXPECT_EQ(handle->size, 11u);
    EXPECT_EQ(file_truncate(handle, 4), cond_normal);
    EXPECT_EQ(handle->size, 4u);
    EXPECT_EQ(file_close(handle), cond_normal);
    // The five bytes "abcde" had their first letter overwritten and were then cut to four, which
    // gives "Abcd".
    EXPECT_EQ(drive_.read("h.bin"), "Abcd");

    // The create flag reports file_created for a new file but plain success for an existing one,
    // which it empties.
    ASSERT_EQ(file_open(&handle, &W(u"T:\\new.bin"), file_flag_create), file_created);
    file_close(handle);
    ASSERT_EQ(file_open(&handle, &W(u"T:\\h.bin"), file_flag_create), cond_normal);
    EXPECT_EQ(handle->size, 0u);
    file_close(handle);

    drive_.write("h.bin", "0123456789");
    ASSERT_EQ(file_open(&handle, &W(u"T:\\h.bin"), file_flag_read), cond_normal);
    char buffer[8] = {};
    EXPECT_EQ(file_read_at(handle, 8, buffer, 2), cond_normal);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // Two of the four bytes exist at offset 8, which is a read error. At offset 10 there is
    // nothing left at all, and that is the end of the file.
    EXPECT_EQ(file_read_at(handle, 8, buffer, 4), rms_rer);
    EXPECT_EQ(file_read_at(handle, 10, buffer, 4), rms_eof);
    EXPECT_EQ(file_get_size(handle), 10);
    file_close(handle);
    EXPECT_EQ(file_close(nullptr), cond_normal);

    // A buffered writer seeking to where it is writes nothing out.
    ASSERT_EQ(file_open(&handle, &W(u"T:\\buf.bin"), file_flag_create | file_flag_buffered), file_created);
    EXPECT_EQ(file_write_at(handle, 0, "abc", 3), cond_normal);
    EXPECT_EQ(file_seek(handle, 3, 0), cond_normal);
    // The three bytes are still in the handle's buffer, so the file on disk is empty, while
    // file_tell already counts them. Closing writes them out.
    EXPECT_EQ(drive_.read("buf.bin"), "");
    EXPECT_EQ(file_tell(handle), 3u);
    file_close(handle);
    EXPECT_EQ(drive_.read("buf.bin"), "abc");
}

TEST_F(Files, OperationsByPath)
{
    drive_.write("a/x.txt", "x");
    // The file is stored as "x.txt" and still found, because the lookup ignores case even on a
    // host file system that does not.
    EXPECT_EQ(file_exists(&W(u"T:\\a\\X.TXT")), cond_normal);
    EXPECT_EQ(file_exists(&W(u"T:\\a\\*.txt")), rms_syn);
    EXPECT_EQ(file_exists(&W(u"T:\\a\\none")), rms_fnf);
    // A folder passes the general check but not the one that asks for a file.
    EXPECT_EQ(file_exists_as_file(&W(u"T:\\a")), rms_fnf);
    EXPECT_EQ(file_exists(&W(u"T:")), cond_normal);
    W folder;
    // The folder is returned with its closing separator, and the output may be left out, as the
    // empty path below does.
    EXPECT_EQ(dir_exists(&W(u"T:\\a\\"), &folder), cond_normal);
    EXPECT_EQ(str_w(folder.d), u"T:\\a\\");
    EXPECT_EQ(dir_exists(&W(u""), nullptr), 0u);

    // Numbered variants.
    drive_.write("a/x_2.txt", "");
    drive_.write("a/x_7.txt", "");
    drive_.write("a/x_old.txt", "");
    W unique(u"T:\\a\\x.txt");
    EXPECT_EQ(file_unique_name(&unique), cond_normal);
    // The new number is one above the highest in use, 7, and does not fill the gap from 3 to 6.
    // "x_old" has no number and is ignored.
    EXPECT_EQ(str_w(unique.d), u"T:\\a\\x_8.txt");
    drive_.write("b/y.txt", "");
    W fresh(u"T:\\b\\y.txt");
    EXPECT_EQ(file_unique_name(&fresh), cond_normal);
    // With no numbered variant present, counting starts at 2.
    EXPECT_EQ(str_w(fresh.d), u"T:\\b\\y_2.txt");

    // Temporary files differ in their counter.
    W first;
    W second;
    ASSERT_EQ(file_make_temp(&W(u"T:\\b"), nullptr, nullptr, &first), cond_normal);
    ASSERT_EQ(file_make_temp(&W(u"T:\\b"), nullptr, nullptr, &second), cond_normal);
    EXPECT_EQ(str_w(first.d).size(), str_w(second.d).size());
    EXPECT_NE(str_w(first.d), str_w(second.d));
    EXPECT_EQ(file_make_temp(&W(u"T:\\nowhere"), nullptr, nullptr, &first), zazo_nonexdir);

    // Listings skip the dots; an empty folder has nothing.
    fs::create_directory(drive_ / "empty");
    File_find* find = nullptr;
    EXPECT_EQ(file_find_first(&W(u"T:\\empty\\*"), &find, nullptr), rms_fnf);
    // The three descriptors receive the folder, the name and the type of each match, in that
    // order.
    String_desc names[3] = {String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    ASSERT_EQ(file_find_first(&W(u"T:\\a\\*.txt"), &find, names), cond_normal);
    EXPECT_EQ(str_w(names[0]), u"T:\\a\\");
    EXPECT_EQ(str_w(names[1]), u"x");
    EXPECT_EQ(str_w(names[2]), u".txt");
    // The first match has already been delivered, so counting starts at 1. Four files match: x,
    // x_2, x_7 and x_old. No x_8 is among them, so finding a unique name did not create the file.
    int count = 1;
    while (file_find_next(find, names) == cond_normal) {
        ++count;
    }
    EXPECT_EQ(count, 4);

    std::uint32_t sum = 0;
    drive_.write("empty.bin", "");
    EXPECT_EQ(file_adler32(&W(u"T:\\empty.bin"), &sum), 1);
    EXPECT_EQ(sum, 1u);
    EXPECT_EQ(file_adler32(&W(u"T:\\a\\x.txt"), &sum), 1);
    // Adler-32 starts with the sums 1 and 0. The byte "x" is 0x78, so both become 0x79, the second
    // sum in the high half. An empty file keeps the start value 1.
    EXPECT_EQ(sum, 0x00790079u);

    EXPECT_EQ(file_write_text_utf8(&W(u"T:\\u.txt"), &W(u"\u00E4")), cond_normal);
    // The two bytes are the whole file, so no byte order mark is written.
    EXPECT_EQ(drive_.read("u.txt"), "\xC3\xA4");
    // A character beyond the 16-bit range is one 4-byte sequence, as other readers require.
    EXPECT_EQ(file_write_text_utf8(&W(u"T:\\u.txt"), &W(u"a\xD83D\xDE00")), cond_normal);
    EXPECT_EQ(drive_.read("u.txt"), "a\xF0\x9F\x98\x80");

    W companion;
    drive_.write("c/report.pdf", "");
    drive_.write("c/report.icc", "");
    // Folder and name come from the PDF path and the type from "x.icc"; the name "x" itself plays
    // no part.
    EXPECT_EQ(file_find_companion(&companion, &W(u"x.icc"), &W(u"T:\\c\\report.pdf")), cond_normal);
    EXPECT_EQ(str_w(companion.d), u"T:\\c\\report.icc");

    EXPECT_EQ(file_copy(&W(u"T:\\a\\x.txt"), &W(u"T:\\b\\copy.txt")), cond_normal);
    // The plain move refuses an existing target and leaves the source in place, so that file_move
    // can then replace the target with it.
    EXPECT_EQ(file_move_plain(&W(u"T:\\b\\copy.txt"), &W(u"T:\\b\\y.txt")), 0x080180FAu);
    EXPECT_EQ(file_move(&W(u"T:\\b\\copy.txt"), &W(u"T:\\b\\y.txt")), cond_normal);
    EXPECT_EQ(file_delete(&W(u"T:\\b\\none.txt")), rms_fnf);
}

TEST_F(Files, TreeDeletionNeverFollowsALinkOutOfTheTree)
{
    drive_.write("outside/keep.txt", "keep");
    drive_.write("tree/sub/file.txt", "x");
    // A link inside the tree points to a folder beside it. Deleting the tree has to remove the
    // link itself and leave its target alone.
    fs::create_directory_symlink(drive_ / "outside", drive_ / "tree/sub/link");
    fs::permissions(drive_ / "tree/sub/file.txt", fs::perms::owner_write, fs::perm_options::remove);
    // The last argument decides about read-only files: with false they stay and so does their
    // folder, with true they are deleted too.
    EXPECT_EQ(file_delete_tree(&W(u"T:\\tree"), true, false), 0x080180FAu);  // the folder kept a file
    EXPECT_TRUE(fs::exists(drive_ / "tree/sub/file.txt"));                   // read-only stayed
    EXPECT_EQ(file_delete_tree(&W(u"T:\\tree"), true, true), cond_normal);
    EXPECT_FALSE(fs::exists(drive_ / "tree"));
    EXPECT_EQ(drive_.read("outside/keep.txt"), "keep");
    // A tree that no longer exists gives 0, neither success nor one of the error statuses.
    EXPECT_EQ(file_delete_tree(&W(u"T:\\tree"), true, true), 0u);
}

TEST_F(Files, FolderCreationAndTheModifyGrant)
{
    // The path names a file, and the folders leading to it are what gets created.
    EXPECT_EQ(dir_create_tree(u"T:\\one\\two\\file.txt"), cond_normal);
    EXPECT_TRUE(fs::is_directory(drive_ / "one/two"));
    drive_.write("plain", "");
    // "plain" is a file, so no folder can be made below it and the result is 0.
    EXPECT_EQ(dir_create_tree(u"T:\\plain\\x\\file.txt"), 0u);

    // With true the new folder also receives the Modify grant, which the next check confirms
    // through the path of a file inside it.
    EXPECT_EQ(dir_create_path(&W(u"T:\\shared\\data\\"), true), cond_normal);
    EXPECT_EQ(sec_grant_folder_modify(&W(u"T:\\shared\\data\\file.icc"), true), cond_normal);
    EXPECT_EQ(dir_create_path(&W(u"T:\\shared\\data\\"), false), cond_normal);

    fs::create_directory(drive_ / "closed");
    fs::permissions(drive_ / "closed", fs::perms(0755));
    // With true the function only asks whether the grant is there. With false it sets it, as the
    // sequence further down shows: refused, granted, then confirmed.
    EXPECT_EQ(sec_grant_folder_modify(&W(u"T:\\closed\\"), true), rms_prv);

    // A deny entry naming the Modify rights is no grant, and survives the grant.
    win::DWORD error = 0;
    win::PSID everyone = sec_get_well_known_sid(&error, sec_sid_everyone);
    ASSERT_NE(everyone, nullptr);
    // An array of DWORDs gives the ACL the alignment it needs, with 64 bytes of room.
    std::vector<win::DWORD> storage(16);
    auto* acl = reinterpret_cast<win::ACL*>(storage.data());
    // An ACL header takes 8 bytes and the entry's header and mask another 8, so 16 plus the SID
    // length is the exact size for one entry.
    ASSERT_TRUE(win::InitializeAcl(acl, 16 + win::GetLengthSid(everyone), win::ACL_REVISION));
    ASSERT_TRUE(win::AddAccessDeniedAceEx(acl, win::ACL_REVISION, 0, sec_modify_rights, everyone));
    ASSERT_EQ(win::SetNamedSecurityInfoW(u"T:\\closed", win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, acl, nullptr),
              win::ERROR_SUCCESS);
    // The entry holds its own copy of the SID, so this one can be released now.
    win::FreeSid(everyone);
    EXPECT_EQ(sec_grant_folder_modify(&W(u"T:\\closed\\"), true), rms_prv);
    EXPECT_EQ(sec_grant_folder_modify(&W(u"T:\\closed\\"), false), cond_normal);
    EXPECT_EQ(sec_grant_folder_modify(&W(u"T:\\closed\\"), true), cond_normal);
    win::ACL* dacl = nullptr;
    void* descriptor = nullptr;
    ASSERT_EQ(win::GetNamedSecurityInfoW(u"T:\\closed", win::SE_FILE_OBJECT, win::DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, &dacl, nullptr, &descriptor),
              win::ERROR_SUCCESS);
    // The grant added its entry beside the existing one instead of replacing the list.
    ASSERT_EQ(dacl->AceCount, 2);
    void* entry = nullptr;
    ASSERT_TRUE(win::GetAce(dacl, 0, &entry));
    // The deny entry must come first, because Windows evaluates entries in order and an earlier
    // allow entry would win.
    EXPECT_EQ(static_cast<win::ACE_HEADER*>(entry)->AceType, win::ACCESS_DENIED_ACE_TYPE);
    // The DACL pointer leads into the descriptor, so the descriptor is the one thing to free, and
    // only after the entries were read.
    win::LocalFree(descriptor);
}

}  // namespace
