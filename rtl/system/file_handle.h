// File handles: random access to one byte-mode file at 64-bit offsets, with its recorded size.
#ifndef LUMORA_RTL_SYSTEM_FILE_HANDLE_H
#define LUMORA_RTL_SYSTEM_FILE_HANDLE_H

#include <cstdint>

#include "rtl/system/file_stream.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// One open file; made by file_open, freed by file_close. Owns its stream.
struct File_handle {
    std::uint32_t header = 0x010F0014;  // the layout of a descriptor header: 20, kind 0x0F, class 1
    File_stream* stream = nullptr;
    std::uint64_t size = 0;         // recorded at open, kept by file_write_at and file_truncate
    std::uint32_t base_offset = 0;  // file_read_at counts offsets from here
};

// Reading (file_flag_read) opens a byte-mode reader; writing a byte-mode writer that keeps the
// contents unless file_flag_create is given (file_created when the file was made). The handle's
// stream keeps the caller's flags.
[[nodiscard]] Cond_value file_open(File_handle** out, const String_desc* path, std::uint32_t flags);
// 1 for null, else the stream's close status (0 without a stream); the handle is freed.
Cond_value file_close(File_handle* handle);

// 1 when all bytes were read, rms_eof when none were (count above 0), rms_rer when fewer were, or
// the mapped Win32 failure.
[[nodiscard]] Cond_value file_read(File_handle* handle, void* buffer, std::uint32_t count);
// As file_read at base offset + offset; rms_isi without a stream; rms_eof when the position cannot
// be taken.
[[nodiscard]] Cond_value file_read_at(File_handle* handle, std::uint64_t offset, void* buffer, std::uint32_t count);
// Bytes read or written; 0 on failure.
std::uint32_t file_read_bytes(File_handle* handle, void* buffer, std::uint32_t count);
std::uint32_t file_write_bytes(File_handle* handle, const void* buffer, std::uint32_t count);
// 1, rms_isi without a stream, or the mapped failure (default zazo_errwrifil). Raises the recorded
// size when the write ends past it.
[[nodiscard]] Cond_value file_write_at(File_handle* handle, std::uint64_t offset, const void* buffer,
                                       std::uint32_t count);
// method 0 from the start, 1 from the current position, 2 from the end.
[[nodiscard]] Cond_value file_seek(File_handle* handle, std::int64_t offset, int method);
int file_rewind(File_handle* handle);
std::uint64_t file_tell(File_handle* handle);
// The live size; -1 without a handle or stream, or when it cannot be read.
std::int64_t file_get_size(File_handle* handle);
// 1 or ss_endoffile; the recorded size is read back.
[[nodiscard]] Cond_value file_truncate(File_handle* handle, std::int32_t size);
// The stream's Win32 handle (null without one), moved to offset 0 first when asked.
win::HANDLE file_get_win32_handle(File_handle* handle, bool rewind);

#endif  // LUMORA_RTL_SYSTEM_FILE_HANDLE_H
