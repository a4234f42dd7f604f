// Random-access file handles over byte-mode streams.
#include "rtl/system/file_handle.h"

#include <memory>

#include "rtl/system/fs_errors.h"

namespace {

// The functions below that need the stream call this first. A null handle and a handle without a
// stream count alike, and each caller turns false into its own failure value.
bool has_stream(const File_handle* handle)
{
    return handle != nullptr && handle->stream != nullptr;
}

// Equality is tested first, so asking for 0 bytes and getting 0 is a success, not the end of the
// file. With 100 wanted, 100 gives cond_normal, 0 gives rms_eof and 40 gives rms_rer.
Cond_value classify_read(std::uint32_t wanted, std::uint32_t got)
{
    if (got == wanted) {
        return cond_normal;
    }
    return got == 0 ? rms_eof : rms_rer;
}

bool move_to(win::HANDLE file, std::int64_t offset, win::DWORD method, std::int64_t* position = nullptr)
{
    win::LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    win::LARGE_INTEGER now{};
    const bool ok = win::SetFilePointerEx(file, distance, &now, method) != 0;
    // The position is stored on success alone; after a failed move the caller's variable keeps its
    // value.
    if (ok && position != nullptr) {
        *position = now.QuadPart;
    }
    return ok;
}

// Reads from a handle or hook stream; false with a status when the read failed.
bool read_some(File_stream& stream, void* buffer, std::uint32_t count, std::uint32_t* got, Cond_value* failure)
{
    *got = 0;
    if (stream.hook != nullptr) {
        const Cond_value status = stream.hook->read(buffer, count, got);
        *failure = status;
        return cond_ok(status);
    }
    win::DWORD done = 0;
    if (!win::ReadFile(stream.handle, buffer, count, &done, nullptr)) {
        *failure = file_status_from_win32(win::GetLastError(), rms_rer);
        return false;
    }
    *got = done;
    // ReadFile succeeds with 0 bytes at the end of a file, so the end arrives as true with a count
    // of 0, which classify_read turns into rms_eof.
    return true;
}

}  // namespace

Cond_value file_open(File_handle** out, const String_desc* path, std::uint32_t flags)
{
    // The handle comes first: once the file is open nothing may fail for want of storage, which
    // would leave the file open and its stream lost.
    auto handle = std::make_unique<File_handle>();
    File_stream* stream = nullptr;
    const bool reading = (flags & file_flag_read) != 0;
    Cond_value status = cond_normal;
    if (reading) {
        status = file_stream_open_read(&stream, path, flags | file_flag_byte_mode);
    } else {
        std::uint32_t writer_flags = flags | file_flag_byte_mode;
        // When not creating, file_stream_open_write cuts an existing file to nothing unless
        // file_flag_keep_contents is set; with it, writing starts at the old end.
        if ((flags & file_flag_create) == 0) {
            writer_flags |= file_flag_keep_contents;
        }
        status = file_stream_open_write(&stream, path, writer_flags);
    }
    if (!cond_ok(status)) {
        return status;
    }
    // Replaces the flags stored by the open, which carry the bits added above, so later tests of
    // the stream's flags see what the caller passed.
    stream->flags = flags;
    handle->stream = stream;
    if (stream->hook != nullptr) {
        const std::int64_t size = stream->hook->size();
        // A negative size from the hook is recorded as 0; cast to unsigned it would become a huge
        // one.
        handle->size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    } else {
        win::LARGE_INTEGER size{};
        // If the size cannot be read the open still succeeds and the recorded size stays 0.
        if (win::GetFileSizeEx(stream->handle, &size)) {
            handle->size = static_cast<std::uint64_t>(size.QuadPart);
        }
    }
    *out = handle.release();
    // The open's own status is passed on, so a caller can tell file_created from a plain success.
    return status;
}

Cond_value file_close(File_handle* handle)
{
    if (handle == nullptr) {
        return cond_normal;
    }
    // file_stream_close also deletes the stream, so the handle must go right after it and not be
    // used again.
    const Cond_value status = handle->stream != nullptr ? file_stream_close(handle->stream) : 0;
    delete handle;
    return status;
}

Cond_value file_read(File_handle* handle, void* buffer, std::uint32_t count)
{
    if (!has_stream(handle)) {
        return rms_isi;
    }
    std::uint32_t got = 0;
    Cond_value failure = 0;
    if (!read_some(*handle->stream, buffer, count, &got, &failure)) {
        return failure;
    }
    return classify_read(count, got);
}

Cond_value file_read_at(File_handle* handle, std::uint64_t offset, void* buffer, std::uint32_t count)
{
    if (!has_stream(handle)) {
        return rms_isi;
    }
    // Written as a subtraction so the test itself cannot wrap: base_offset has 32 bits and is far
    // below INT64_MAX. The sum below then fits the signed offset that move_to takes.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - handle->base_offset) {
        return rms_eof;  // no file reaches that far
    }
    const std::uint64_t position = offset + handle->base_offset;
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        std::uint32_t got = 0;
        // The hook takes the position as low and high halves: 0x100000010 is passed as 0x10 and 1.
        // A result of 0 means failure.
        if (stream.hook->read_at(static_cast<std::uint32_t>(position & 0xFFFFFFFFu),
                                 static_cast<std::uint32_t>(position >> 32), buffer, count, &got) == 0) {
            return rms_rer;
        }
        return classify_read(count, got);
    }
    if (!move_to(stream.handle, static_cast<std::int64_t>(position), win::FILE_BEGIN)) {
        return rms_eof;
    }
    // The move changed the stream's one file pointer, so a later file_read goes on after these
    // bytes.
    return file_read(handle, buffer, count);
}

std::uint32_t file_read_bytes(File_handle* handle, void* buffer, std::uint32_t count)
{
    if (!has_stream(handle)) {
        return 0;
    }
    std::uint32_t got = 0;
    Cond_value failure = 0;
    // A short read is no failure here, unlike in file_read: 40 bytes got of 100 returns 40.
    return read_some(*handle->stream, buffer, count, &got, &failure) ? got : 0;
}

std::uint32_t file_write_bytes(File_handle* handle, const void* buffer, std::uint32_t count)
{
    if (!has_stream(handle)) {
        return 0;
    }
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        return cond_ok(stream.hook->write(buffer, count)) ? count : 0;
    }
    if (stream.is_buffered_writer()) {
        // Success means the bytes were accepted; they may sit in the buffer until a flush, a seek
        // or the close, where a disk error can still appear.
        return cond_ok(stream.write_buffered(buffer, count)) ? count : 0;
    }
    win::DWORD written = 0;
    return win::WriteFile(stream.handle, buffer, count, &written, nullptr) ? written : 0;
}

Cond_value file_write_at(File_handle* handle, std::uint64_t offset, const void* buffer, std::uint32_t count)
{
    if (!has_stream(handle)) {
        return rms_isi;
    }
    // Keeps offset + count within INT64_MAX, so neither the sum below nor the cast for the file
    // pointer can overflow.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - count) {
        return zazo_errwrifil;
    }
    // With 100 recorded, 20 bytes at offset 90 raise the size to 110; a write that ends inside the
    // file leaves it alone.
    if (offset + count > handle->size) {
        handle->size = offset + count;
    }
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        return stream.hook->write_at(static_cast<std::uint32_t>(offset & 0xFFFFFFFFu),
                                     static_cast<std::uint32_t>(offset >> 32), buffer, count) != 0
                   ? cond_normal
                   : zazo_errwrifil;
    }
    if (stream.is_buffered_writer()) {
        // A seek to where the next byte would go anyway returns without flushing, so calls with
        // adjoining offsets keep filling one buffer.
        if (stream.seek_buffered(offset) == 0) {
            return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
        }
        return stream.write_buffered(buffer, count);
    }
    if (!move_to(stream.handle, static_cast<std::int64_t>(offset), win::FILE_BEGIN)) {
        return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
    }
    win::DWORD written = 0;
    if (!win::WriteFile(stream.handle, buffer, count, &written, nullptr)) {
        return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
    }
    return cond_normal;
}

Cond_value file_seek(File_handle* handle, std::int64_t offset, int method)
{
    if (!has_stream(handle)) {
        return rms_isi;
    }
    File_stream& stream = *handle->stream;
    if (stream.is_buffered_writer()) {
        if (method == 0) {
            // Refused before the cast, which would turn a negative offset into a huge position.
            if (offset < 0) {
                return rms_rer;
            }
            return stream.seek_buffered(static_cast<std::uint64_t>(offset)) != 0
                       ? cond_normal
                       : file_status_from_win32(win::GetLastError(), rms_rer);
        }
        // Moves from the current position or the end go by the system's pointer, which lags behind
        // by the pending bytes. With 1000 written and 50 pending, a move of 10 from the current
        // position must reach 1060; unflushed it would reach 1010.
        const Cond_value flushed = stream.flush();
        if (!cond_ok(flushed)) {
            return flushed;
        }
    }
    std::int64_t position = 0;
    if (!move_to(stream.handle, offset, static_cast<win::DWORD>(method), &position)) {
        return file_status_from_win32(win::GetLastError(), rms_rer);
    }
    // The system pointer was moved behind the buffer's back; seek_buffered and file_tell both
    // reckon from write_position, so it has to follow.
    if (stream.is_buffered_writer()) {
        stream.write_position = static_cast<std::uint64_t>(position);
    }
    return cond_normal;
}

int file_rewind(File_handle* handle)
{
    return cond_ok(file_seek(handle, 0, 0)) ? 1 : 0;
}

std::uint64_t file_tell(File_handle* handle)
{
    if (!has_stream(handle)) {
        return 0;
    }
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        const std::int64_t size = stream.hook->size();
        return size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    if (stream.is_buffered_writer()) {
        // The logical position: 1000 bytes written and 24 pending give 1024, though the system's
        // pointer is still at 1000.
        return stream.write_position + stream.write_pending;
    }
    std::int64_t position = 0;
    return move_to(stream.handle, 0, win::FILE_CURRENT, &position) ? static_cast<std::uint64_t>(position) : 0;
}

std::int64_t file_get_size(File_handle* handle)
{
    if (!has_stream(handle)) {
        return -1;
    }
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        return stream.hook->size();
    }
    if (stream.file != nullptr) {
        // A C stream is measured by seeking to its end, so the old position is kept and restored
        // afterwards.
        const long here = std::ftell(stream.file);
        if (here < 0 || std::fseek(stream.file, 0, SEEK_END) != 0) {
            return -1;
        }
        const long end = std::ftell(stream.file);
        std::fseek(stream.file, here, SEEK_SET);
        return end;
    }
    win::LARGE_INTEGER size{};
    return win::GetFileSizeEx(stream.handle, &size) ? size.QuadPart : -1;
}

Cond_value file_truncate(File_handle* handle, std::int32_t size)
{
    if (!has_stream(handle)) {
        return ss_endoffile;
    }
    File_stream& stream = *handle->stream;
    if (stream.hook != nullptr) {
        const Cond_value status = stream.hook->truncate(size);
        const std::int64_t now = stream.hook->size();
        handle->size = now > 0 ? static_cast<std::uint64_t>(now) : 0;
        return status;
    }
    if (size < 0) {
        return ss_endoffile;
    }
    bool positioned = false;
    if (stream.is_buffered_writer()) {
        // The flush must come first: seek_buffered returns early when the target is already the
        // logical position. With 1000 written, 24 pending and a size of 1024, the pointer would
        // stay at 1000 and SetEndOfFile would cut there.
        positioned = cond_ok(stream.flush()) && stream.seek_buffered(static_cast<std::uint64_t>(size)) != 0;
    } else {
        positioned = move_to(stream.handle, size, win::FILE_BEGIN);
    }
    // SetEndOfFile cuts or extends at the current pointer, which is why the move has to succeed
    // first.
    if (!positioned || !win::SetEndOfFile(stream.handle)) {
        return ss_endoffile;
    }
    win::LARGE_INTEGER now{};
    if (win::GetFileSizeEx(stream.handle, &now)) {
        handle->size = static_cast<std::uint64_t>(now.QuadPart);
    }
    return cond_normal;
}

win::HANDLE file_get_win32_handle(File_handle* handle, bool rewind)
{
    if (!has_stream(handle)) {
        return nullptr;
    }
    // The stream still owns this handle and closes it in File_stream::close, so the caller must
    // neither close it nor keep it past file_close.
    win::HANDLE file = handle->stream->handle;
    if (rewind && file != win::INVALID_HANDLE_VALUE) {
        move_to(file, 0, win::FILE_BEGIN);
    }
    return file;
}
