// The file layer through an installed file-system hook: an in-memory file system serving drive M:,
// which hands out its bytes in reads of a chosen size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/file_stream.h"
#include "rtl/system/fs_errors.h"
#include "rtl/system/fs_ops.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"

namespace {

using text_test::W;

// Declared ahead because the two classes need each other: a stream keeps a reference to the file
// system that made it, and the file system makes the streams. The stream's methods are defined
// after both classes, where the members of the file system are known.
class Memory_files;

// One open file of the memory file system. Sequential reads start at 0, writes append.
class Memory_stream : public File_hook_stream {
public:
    Memory_stream(Memory_files& files, std::u16string name) : files_(files), name_(std::move(name)) {}

    int read_at(std::uint32_t offset_low, std::uint32_t offset_high, void* buffer, std::uint32_t count,
                std::uint32_t* read) override;
    Cond_value read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    int write_at(std::uint32_t offset_low, std::uint32_t offset_high, const void* buffer, std::uint32_t count) override;
    Cond_value write(const void* buffer, std::uint32_t count) override;
    std::int64_t size() override;
    Cond_value truncate(std::int64_t size) override;
    void close() override;

private:
    std::string& bytes();

    // The file system must outlive the stream, since close() still counts down in it.
    Memory_files& files_;
    std::u16string name_;
    // Moved by read() alone; the calls that take an offset neither use nor change it, and write()
    // goes to the end regardless.
    std::size_t position_ = 0;
};

class Memory_files : public File_system_hook {
public:
    Cond_value open_text_for_reading(const String_desc* path, File_hook_stream** stream) override
    {
        return open_existing(path, stream, "text");
    }
    // Differs from the text open only in the word it records, which lets a test see which of the
    // two was asked for.
    Cond_value open_bytes_for_reading(const String_desc* path, File_hook_stream** stream) override
    {
        return open_existing(path, stream, "bytes");
    }
    // Writers keep what the file holds and add to its end.
    Cond_value open_for_writing(const String_desc* path, File_hook_stream** stream) override
    {
        const std::u16string name = text_test::str_w(*path);
        calls.push_back("write");
        // Leaves an existing entry alone and makes an empty one for a new name, so a writer that
        // writes nothing still leaves a file.
        files.try_emplace(name);
        *stream = new Memory_stream(*this, name);
        // Balanced by the stream's close(); the fixture expects the count to be back at 0 after
        // each test.
        ++open;
        return cond_normal;
    }
    Cond_value exists(const String_desc* path) override
    {
        calls.push_back("exists");
        return files.count(text_test::str_w(*path)) != 0 ? cond_normal : rms_fnf;
    }
    // Not recorded in calls, so that list holds opens and existence questions only.
    bool claims(const String_desc* path, std::uint32_t /*flags*/) override
    {
        return text_test::str_w(*path).starts_with(u"M:");
    }

    std::map<std::u16string, std::string> files;
    // Limits read() but not read_at(). At 1, a byte order mark, a CR LF pair or a two-byte
    // character arrives split over several reads.
    std::size_t chunk = 4096;  // the most one read hands out
    std::vector<std::string> calls;
    int open = 0;  // streams not yet closed

private:
    Cond_value open_existing(const String_desc* path, File_hook_stream** stream, const char* kind)
    {
        const std::u16string name = text_test::str_w(*path);
        // Recorded before the lookup, so an open that ends in rms_fnf shows too.
        calls.push_back(kind);
        if (files.count(name) == 0) {
            return rms_fnf;
        }
        *stream = new Memory_stream(*this, name);
        ++open;
        return cond_normal;
    }
};

// Looks the content up by name on each call, so streams on one name share the same bytes and see
// each other's writes. A name that is no longer in the map comes back as an empty file.
std::string& Memory_stream::bytes()
{
    return files_.files[name_];
}

int Memory_stream::read_at(std::uint32_t offset_low, std::uint32_t offset_high, void* buffer, std::uint32_t count,
                           std::uint32_t* read)
{
    const std::uint64_t offset = (std::uint64_t{offset_high} << 32) | offset_low;
    const std::string& data = bytes();
    // An offset past the end is pulled back to the size, which keeps the subtraction below from
    // wrapping. With 10 bytes, 4 asked for at offset 8 give 2, and at offset 12 give 0; both still
    // return 1, and the short count is what tells the caller.
    const std::size_t start = std::min<std::uint64_t>(offset, data.size());
    const std::size_t got = std::min<std::size_t>(count, data.size() - start);
    std::memcpy(buffer, data.data() + start, got);
    *read = static_cast<std::uint32_t>(got);
    return 1;
}

Cond_value Memory_stream::read(void* buffer, std::uint32_t count, std::uint32_t* read)
{
    const std::string& data = bytes();
    position_ = std::min(position_, data.size());  // the file may have been cut since
    // At the end of the data this is 0 and the status stays cond_normal, so the end shows as an
    // empty read and not as an error.
    const std::size_t got = std::min({std::size_t{count}, files_.chunk, data.size() - position_});
    std::memcpy(buffer, data.data() + position_, got);
    position_ += got;
    *read = static_cast<std::uint32_t>(got);
    return cond_normal;
}

int Memory_stream::write_at(std::uint32_t offset_low, std::uint32_t offset_high, const void* buffer,
                            std::uint32_t count)
{
    const std::uint64_t offset = (std::uint64_t{offset_high} << 32) | offset_low;
    std::string& data = bytes();
    // Grows the file when the write reaches past its end, and the gap is filled with zero bytes: 2
    // bytes written at 12 into a file of 10 make it 14, with bytes 10 and 11 zero. A write inside
    // the file never shortens it.
    if (data.size() < offset + count) {
        data.resize(offset + count);
    }
    std::memcpy(data.data() + offset, buffer, count);
    return 1;
}

Cond_value Memory_stream::write(const void* buffer, std::uint32_t count)
{
    bytes().append(static_cast<const char*>(buffer), count);
    return cond_normal;
}

std::int64_t Memory_stream::size()
{
    return static_cast<std::int64_t>(bytes().size());
}

Cond_value Memory_stream::truncate(std::int64_t size)
{
    // A negative size would turn into a huge unsigned one in the cast below.
    if (size < 0) {
        return ss_endoffile;
    }
    bytes().resize(static_cast<std::size_t>(size));
    return cond_normal;
}

void Memory_stream::close()
{
    // Counted before the delete, because files_ is a member of the object that goes away. The
    // stream must come from new and may not be touched after this call.
    --files_.open;
    delete this;
}

// The lines of a text reader, joined by '|' (units outside ASCII as \uXXXX), then the status that
// ended them.
std::string text_lines(const char16_t* path, std::uint32_t flags)
{
    File_stream* stream = nullptr;
    const Cond_value opened = file_stream_open_read(&stream, &W(path), flags);
    if (!cond_ok(opened)) {
        return "open " + std::to_string(opened);
    }
    std::string lines;
    char16_t buffer[64];
    std::size_t length = 0;
    Cond_value status = 0;
    while ((status = file_stream_read_line_wide(stream, 64, buffer, &length)) == cond_normal) {
        for (std::size_t i = 0; i < length; ++i) {
            // Room for the backslash, the u, four hex digits and the terminator; a 16-bit unit
            // never needs more digits.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(buffer[i]));
            lines += buffer[i] < 0x80 ? std::string(1, static_cast<char>(buffer[i])) : std::string(code);
        }
        lines += '|';
    }
    lines += std::to_string(status);
    EXPECT_EQ(file_stream_close(stream), cond_normal);
    return lines;
}

// Records written through a writer opened with the flags.
Cond_value write_records(const char16_t* path, std::uint32_t flags, const std::vector<std::string>& records)
{
    File_stream* stream = nullptr;
    Cond_value status = file_stream_open_write(&stream, &W(path), flags);
    for (const auto& record : records) {
        // After the first failure the remaining records are skipped and that status is kept.
        if (cond_ok(status)) {
            status = file_stream_write_record(stream, record.size(), record.data());
        }
    }
    // Closes the stream even when a record failed, so that none stays open; the earlier failure is
    // reported ahead of the status of the close.
    const Cond_value closed = stream != nullptr ? file_stream_close(stream) : cond_normal;
    return cond_ok(status) ? closed : status;
}

class File_hook : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(file_set_system_hook(&memory_), 1); }
    void TearDown() override
    {
        // The hook is taken out while memory_ still exists, as the fixture's members are destroyed
        // only after TearDown.
        EXPECT_EQ(file_clear_system_hook(&memory_), 1);
        EXPECT_EQ(memory_.open, 0) << "a stream was left open";
    }

    Memory_files memory_;
    Temp_drive drive_{'T', "lumora_file_hook"};
};

TEST_F(File_hook, ClaimedPathsGoThroughTheHook)
{
    const std::string eof = std::to_string(rms_eof);
    const std::string missing = "open " + std::to_string(rms_fnf);
    struct Case {
        const char* what;
        std::function<std::string(Memory_files&)> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every line end, a lone CR too",
         [](Memory_files& m) {
             // The CR LF pair must count as one line end even when its halves come in separate
             // reads; otherwise an empty line would appear between b and c.
             m.files[u"M:\\a.txt"] = "a\rb\r\nc\nd\r";
             return text_lines(u"M:\\a.txt", 0);
         },
         "a|b|c|d|" + eof},
        {"a UTF-8 mark is read and dropped",
         [](Memory_files& m) {
             m.files[u"M:\\bom.txt"] = "\xEF\xBB\xBF\xC3\xA4\n";
             return text_lines(u"M:\\bom.txt", 0);
         },
         "\\u00E4|" + eof},
        {"FF without FE is text from the first byte",
         [](Memory_files& m) {
             m.files[u"M:\\ff.txt"] = "\xFFx\xFEy";
             return text_lines(u"M:\\ff.txt", 0);
         },
         "\\u00FFx\\u00FEy|" + eof},
        {"UTF-16 big-endian after its mark",
         [](Memory_files& m) {
             // The length is given because the text holds zero bytes: 2 for the mark and 2 each
             // for a, CR and b. The last line has no line end and is still returned.
             m.files[u"M:\\be.txt"] = std::string("\xFE\xFF\0a\0\r\0b", 8);
             return text_lines(u"M:\\be.txt", 0);
         },
         "a|b|" + eof},
        {"folders are joined with backslashes before the hook sees the path",
         [](Memory_files& m) {
             m.files[u"M:\\sub\\x.txt"] = "x";
             return text_lines(u"M:/sub/x.txt", 0);
         },
         "x|" + eof},
        {"a claimed file the hook does not have is not found",
         [](Memory_files&) { return text_lines(u"M:\\none.txt", 0); }, missing},
        {"text records end in LF alone",
         [](Memory_files& m) {
             const Cond_value status = write_records(u"M:\\w.txt", 0, {"one", ""});
             return std::to_string(status) + " " + m.files[u"M:\\w.txt"];
         },
         "1 one\n\n"},
        {"byte-mode records keep their length words",
         [](Memory_files& m) {
             // Each length is two bytes, low byte first. The 3 bytes of "abc" are followed by a
             // zero byte, so the next length starts at an even offset; "de" needs none. With "1 "
             // in front that makes 12 bytes.
             const Cond_value status = write_records(u"M:\\r.bin", file_flag_byte_mode, {"abc", "de"});
             return std::to_string(status) + " " + m.files[u"M:\\r.bin"];
         },
         std::string("1 \x03\0abc\0\x02\0de", 12)},
        {"handles read, write and cut through the hook",
         [](Memory_files& m) {
             m.files[u"M:\\h.bin"] = "0123456789";
             File_handle* handle = nullptr;
             if (file_open(&handle, &W(u"M:\\h.bin"), file_flag_read) != cond_normal) {
                 return std::string("open failed");
             }
             char four[4] = {};
             std::string seen = std::to_string(handle->size) + " ";
             seen += std::to_string(file_read_at(handle, 6, four, 4));
             seen += ":" + std::string(four, 4) + " ";
             // Only 2 of the 4 bytes exist from offset 8 on, and a short read is expected to be
             // rms_rer.
             seen += std::to_string(file_read_at(handle, 8, four, 4)) + " ";
             seen += std::to_string(file_write_at(handle, 12, "AB", 2)) + " ";
             // The handle's own size must follow the write to 14, and the cut to 5 further down,
             // without a new open.
             seen += std::to_string(handle->size) + " ";
             seen += std::to_string(file_truncate(handle, 5)) + " ";
             seen += std::to_string(handle->size) + " " + std::to_string(file_get_size(handle)) + " ";
             seen += std::to_string(file_close(handle));
             return seen + " " + m.files[u"M:\\h.bin"];
         },
         "10 1:6789 " + std::to_string(rms_rer) + " 1 14 1 5 5 1 01234"},
        {"existence is the hook's answer",
         [](Memory_files& m) {
             // An empty file exists all the same; only the name without an entry is not found.
             m.files[u"M:\\e.txt"] = "";
             std::string seen = std::to_string(file_exists(&W(u"M:\\e.txt")));
             seen += " " + std::to_string(file_exists(&W(u"M:\\f.txt")));
             return seen + " " + std::to_string(m.calls.size());
         },
         "1 " + std::to_string(rms_fnf) + " 2"},
    };
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            // Each run starts from nothing, since writers add to what a file holds and the
            // existence case counts the calls.
            memory_.files.clear();
            memory_.calls.clear();
            memory_.chunk = chunk;
            EXPECT_EQ(c.run(memory_), c.expected);
        }
    }
}

// A whole-file save of a claimed path is the hook's to make: no sibling on disk, no move.
TEST_F(File_hook, WholeFileSavesOfClaimedPathsGoToTheHook)
{
    EXPECT_EQ(file_replace_contents(&W(u"M:\\saved.bin"), "abc", 3), cond_normal);
    EXPECT_EQ(memory_.files[u"M:\\saved.bin"], "abc");
    // A single open for writing, with no existence question or read before it.
    EXPECT_EQ(memory_.calls, std::vector<std::string>{"write"});
}

TEST_F(File_hook, UnclaimedPathsAreOfferedOnlyWhenAsked)
{
    drive_.write("d.txt", "disk\n");
    // Not offered: the hook never hears of it.
    EXPECT_EQ(text_lines(u"T:\\d.txt", 0), "disk|" + std::to_string(rms_eof));
    EXPECT_TRUE(memory_.calls.empty());
    // Offered, but the hook has no stream for it: the file system serves it.
    EXPECT_EQ(text_lines(u"T:\\d.txt", file_flag_offer_hook), "disk|" + std::to_string(rms_eof));
    // One entry for two reads: the first left none, and this one was recorded although the hook
    // answered rms_fnf.
    EXPECT_EQ(memory_.calls, std::vector<std::string>{"text"});
    // Offered and served: the hook's file wins.
    memory_.files[u"T:\\d.txt"] = "memory";
    EXPECT_EQ(text_lines(u"T:\\d.txt", file_flag_offer_hook), "memory|" + std::to_string(rms_eof));
    // Writers are never offered an unclaimed path.
    EXPECT_EQ(write_records(u"T:\\d.txt", 0, {"x"}), cond_normal);
    // The CR LF shows that the disk writer made the record, as text records through the hook end
    // in LF alone.
    EXPECT_EQ(drive_.read("d.txt"), "x\r\n");
    EXPECT_EQ(memory_.files[u"T:\\d.txt"], "memory");
}

// Stands outside the fixture, whose SetUp would already have installed a hook.
TEST(File_hook_installation, OneHookAtATime)
{
    Memory_files first;
    Memory_files second;
    EXPECT_EQ(file_system_hook(), nullptr);
    EXPECT_EQ(file_set_system_hook(&first), 1);
    // A second hook is refused with 0 and the first stays in place.
    EXPECT_EQ(file_set_system_hook(&second), 0);
    EXPECT_EQ(file_system_hook(), &first);
    // Only the installed hook can be cleared; naming another changes nothing.
    EXPECT_EQ(file_clear_system_hook(&second), 0);
    EXPECT_EQ(file_system_hook(), &first);
    // Needed before the two locals go away, and it leaves no hook behind for later tests.
    EXPECT_EQ(file_clear_system_hook(&first), 1);
    EXPECT_EQ(file_system_hook(), nullptr);
}

}  // namespace
