// File streams: the open file behind every read and write of the library. A stream is a text stream
// of the run-time (lines, byte-order marks), a Win32 handle in byte mode (raw bytes or
// length-prefixed records, optionally through a write buffer), or a stream served by an installed
// File_system_hook.
//
// Paths are 16-bit descriptors, parsed and joined again before any open (a bad path gives rms_syn).
// Every operation that can fail returns a Cond_value (odd = success).
#ifndef LUMORA_RTL_SYSTEM_FILE_STREAM_H
#define LUMORA_RTL_SYSTEM_FILE_STREAM_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"
#include "win/files.h"

// Open flags, given to every open and kept in the stream.
inline constexpr std::uint32_t file_flag_create = 0x4000;             // byte-mode writers: CREATE_ALWAYS
inline constexpr std::uint32_t file_flag_write_only = 0x40000;        // byte-mode writers: GENERIC_WRITE only
inline constexpr std::uint32_t file_flag_read = 0x80000;              // file_open: for reading
inline constexpr std::uint32_t file_flag_share_read = 0x100000;       // byte-mode writers: FILE_SHARE_READ
inline constexpr std::uint32_t file_flag_text_append = 0x200000;      // text writers append
inline constexpr std::uint32_t file_flag_share_write = 0x400000;      // FILE_SHARE_WRITE
inline constexpr std::uint32_t file_flag_utf8_default = 0x800000;     // text readers: no mark means UTF-8
inline constexpr std::uint32_t file_flag_raw = 0x1000000;             // records without length words
inline constexpr std::uint32_t file_flag_offer_hook = 0x2000000;      // readers offer unclaimed paths to the hook
inline constexpr std::uint32_t file_flag_make_folders = 0x4000000;    // writers create missing folders
inline constexpr std::uint32_t file_flag_byte_mode = 0x8000000;       // Win32 handle instead of a text stream
inline constexpr std::uint32_t file_flag_buffered = 0x10000000;       // 4096-byte write buffer
inline constexpr std::uint32_t file_flag_read_write = 0x20000000;     // byte-mode readers may also write
inline constexpr std::uint32_t file_flag_keep_contents = 0x40000000;  // byte-mode writers start at the end

// Statuses of the streams besides the rms_* ones.
inline constexpr Cond_value file_created = 1561;  // success: the file did not exist and was made

// Text encodings of a text reader.
enum Text_encoding : int { text_ansi = 0, text_utf16le = 1, text_utf16be = 2, text_utf8 = 3 };

// A stream served by a File_system_hook. close() closes and releases it: the stream must not be
// used afterwards.
class File_hook_stream {
public:
    virtual ~File_hook_stream() = default;
    // Non-zero on success.
    virtual int read_at(std::uint32_t offset_low, std::uint32_t offset_high, void* buffer, std::uint32_t count,
                        std::uint32_t* read) = 0;
    virtual Cond_value read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    // Non-zero on success.
    virtual int write_at(std::uint32_t offset_low, std::uint32_t offset_high, const void* buffer,
                         std::uint32_t count) = 0;
    virtual Cond_value write(const void* buffer, std::uint32_t count) = 0;
    virtual std::int64_t size() = 0;
    virtual Cond_value truncate(std::int64_t size) = 0;
    virtual void close() = 0;
};

// An installable file system (at most one per process). The streams it hands out are its own.
class File_system_hook {
public:
    virtual ~File_system_hook() = default;
    virtual Cond_value open_text_for_reading(const String_desc* path, File_hook_stream** stream) = 0;
    virtual Cond_value open_for_writing(const String_desc* path, File_hook_stream** stream) = 0;
    virtual Cond_value open_bytes_for_reading(const String_desc* path, File_hook_stream** stream) = 0;
    // 1 when the file exists, else a failure such as rms_fnf.
    virtual Cond_value exists(const String_desc* path) = 0;
    // True when the hook serves this path.
    virtual bool claims(const String_desc* path, std::uint32_t flags) = 0;
};

// 1, or 0 when a hook is installed already (it stays).
int file_set_system_hook(File_system_hook* hook);
// 1 and no hook, or 0 when the given hook is not the installed one.
int file_clear_system_hook(File_system_hook* hook);
// The installed hook, or null.
File_system_hook* file_system_hook();

// One open file. Made by the open routines, freed by file_stream_close (or file_close of the
// File_handle that owns it).
struct File_stream {
    static constexpr std::size_t buffer_size = 4096;

    std::FILE* file = nullptr;                       // text stream of the run-time
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;  // byte-mode handle
    File_hook_stream* hook = nullptr;                // stream served by the hook
    std::unique_ptr<std::uint8_t[]> hook_buffer;     // text reads from a hook stream
    std::size_t hook_cursor = 0;
    std::size_t hook_left = 0;
    std::uint32_t hook_refills = 0;
    std::uint32_t needed_length = 0;  // of the last record too long for its buffer
    std::uint32_t flags = 0;
    int writer = 0;
    int standard_input = 0;
    Text_encoding encoding = text_ansi;
    int pending_unit = -1;                // returned first by next_unit
    std::unique_ptr<char[]> line_buffer;  // ANSI lines read as 16-bit text
    std::size_t line_capacity = 0;
    std::unique_ptr<std::uint8_t[]> read_buffer;  // byte-mode record reads
    std::size_t read_cursor = 0;
    std::size_t read_left = 0;
    std::unique_ptr<std::uint8_t[]> write_buffer;  // buffered byte-mode writers
    std::size_t write_pending = 0;
    std::uint64_t write_position = 0;  // file offset of the pending bytes

    File_stream() = default;
    File_stream(const File_stream&) = delete;
    File_stream& operator=(const File_stream&) = delete;
    ~File_stream();

    // Closes whatever is open; the record stays, and a second close does nothing and returns 1.
    // A buffered writer is flushed first: its failure is the result, and the handle is closed anyway.
    Cond_value close();

    bool is_buffered_writer() const { return (flags & file_flag_buffered) != 0 && handle != win::INVALID_HANDLE_VALUE; }

    // The next 16-bit unit of a text reader in its encoding; -1 at the end.
    int next_unit();
    // Buffered byte-mode writing: bytes collect in the 4096-byte buffer, large writes go out directly
    // in whole blocks. 1 or the mapped Win32 failure.
    Cond_value write_buffered(const void* data, std::size_t count);
    // Writes out the pending bytes.
    Cond_value flush();
    // Moves the write position; nothing is written out when it is already there. 0 when the file
    // pointer could not be moved (the write position is taken anyway).
    int seek_buffered(std::uint64_t position);
    // Reads through the read buffer; false with the last error set when a read failed.
    bool read_buffered(void* data, std::size_t count, std::size_t* read);

    // One byte of a text reader (run-time or hook stream); -1 at the end.
    int next_byte();
    // Puts back the byte just read by next_byte.
    void unread_byte(int byte);
};

[[nodiscard]] Cond_value file_stream_open_read(File_stream** out, const String_desc* path, std::uint32_t flags);
[[nodiscard]] Cond_value file_stream_open_write(File_stream** out, const String_desc* path, std::uint32_t flags);
// 1: a text stream over the process's standard input (closing it leaves standard input open).
Cond_value file_stream_open_stdin(File_stream** out);

// One record into the buffer. Text streams: one line (LF, CR LF or a lone CR ends it) of at most
// capacity - 1 bytes, NUL-terminated, the length without the line end; a longer line comes in
// pieces; rms_eof at the end; rms_rtb when the capacity is below 2. Standard input keeps the line
// end in the length. Byte mode: a length-prefixed record; rms_rtb (needed_length set, data left
// unread) when it is longer than the capacity, rms_rsz when the file ends inside it. `length` may
// be null.
[[nodiscard]] Cond_value file_stream_read_record(File_stream* stream, std::size_t capacity, char* buffer,
                                                 std::size_t* length);
// One line as 16-bit text, decoded by the stream's encoding (capacity in units). A byte-mode stream
// reads a record with the capacity taken as bytes.
[[nodiscard]] Cond_value file_stream_read_line_wide(File_stream* stream, std::size_t capacity, char16_t* buffer,
                                                    std::size_t* length);
// One record. Text streams: the data and a CR LF (a hook stream: LF). Byte mode: the data alone with
// the raw flag, else a 16-bit little-endian length, the data and a zero byte after an odd length; a
// record over 65535 bytes cannot be described by its length word and is refused with rms_rtb.
[[nodiscard]] Cond_value file_stream_write_record(File_stream* stream, std::size_t length, const void* data);
// 1, or 0 when the stream cannot be moved (hook streams).
int file_stream_rewind(File_stream* stream);
// Closes and frees the stream; the close status (1 for null).
Cond_value file_stream_close(File_stream* stream);

// 1 with a read-only view of the whole byte-mode file, else 0 and a null view.
int file_map_view(File_stream* stream, const void** view);
void file_unmap_view(File_stream* stream, const void* view);

#endif  // LUMORA_RTL_SYSTEM_FILE_STREAM_H
