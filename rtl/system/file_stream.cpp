// Opening, reading, writing and closing file streams.
#include "rtl/system/file_stream.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "rtl/system/fs_errors.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"
#include "win/nls.h"

namespace {

// One hook for the whole process, held but not owned: whoever installs it must keep it alive until
// file_clear_system_hook takes it out.
File_system_hook* installed_hook = nullptr;

constexpr std::size_t longest_record = 0xFFFF;  // what a 16-bit length word can describe

// Reads the thread's last error, so it has to be called straight after the failed write, before
// another system call can change it.
Cond_value write_failure()
{
    return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
}

// Writes all bytes to the handle; false with the last error set.
bool write_all(win::HANDLE handle, const void* data, std::size_t count, std::size_t* written)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        // The count passed to WriteFile is a 32-bit DWORD, so larger requests go out in pieces;
        // the loop also carries on after a write that took fewer bytes than asked.
        const auto chunk = static_cast<win::DWORD>(std::min<std::size_t>(count - done, 0x40000000));
        win::DWORD put = 0;
        if (!win::WriteFile(handle, bytes + done, chunk, &put, nullptr)) {
            *written = done + put;
            // The count includes what the failing call still wrote, so that callers can keep
            // write_position in step with the file pointer.
            return false;
        }
        done += put;
    }
    *written = done;
    return true;
}

// Parses the path and joins it again: the name every open works with.
Cond_value normalised_name(const String_desc* path, String_desc* name)
{
    Path_parts parts;
    const Cond_value status = parts.parse(path);
    // On a parse failure the name is left untouched and the caller returns the status without
    // opening anything.
    if (cond_ok(status)) {
        parts.join(name);
    }
    return status;
}

// Fills the hook read buffer up to `wanted` bytes, or as far as the stream goes: a hook may hand
// out fewer bytes a read than asked for, and the bytes probed for a byte-order mark must all still be
// in the buffer to be given back.
void prefetch_hook_bytes(File_stream& stream, std::size_t wanted)
{
    if (!stream.hook_buffer) {
        stream.hook_buffer.reset(new (std::nothrow) std::uint8_t[File_stream::buffer_size]);
        stream.hook_cursor = 0;
        stream.hook_left = 0;
        // Without a buffer nothing is prefetched; next_byte tries the allocation again and reports
        // the end if that fails too.
        if (!stream.hook_buffer) {
            return;
        }
    }
    std::uint8_t* buffer = stream.hook_buffer.get();
    // Moves the unread bytes to the front so that the free room is one stretch behind them. The
    // ranges can overlap, hence memmove.
    if (stream.hook_cursor > 0) {
        std::memmove(buffer, buffer + stream.hook_cursor, stream.hook_left);
        stream.hook_cursor = 0;
    }
    // A hook that hands out one byte a read is asked three times for a three-byte mark. A failed
    // or empty read ends the loop early, and the probe then works with what is there.
    while (stream.hook_left < wanted) {
        const std::size_t room = File_stream::buffer_size - stream.hook_left;
        std::uint32_t got = 0;
        if (!cond_ok(stream.hook->read(buffer + stream.hook_left, static_cast<std::uint32_t>(room), &got)) ||
            got == 0) {
            return;
        }
        // Capped at the room offered, so a hook reporting more than it was asked for cannot push
        // hook_left past the buffer.
        stream.hook_left += std::min<std::size_t>(got, room);
        ++stream.hook_refills;
    }
}

// Sets the encoding of a freshly opened text stream from its first bytes: FF FE, FE FF or EF BB
// BF. A recognised mark stays consumed, so it does not appear in the first line; otherwise the
// probed bytes are given back. Must run before anything else reads from the stream.
void read_byte_order_mark(File_stream& stream)
{
    constexpr std::size_t longest_mark = 3;
    if (stream.file == nullptr && stream.hook != nullptr) {
        prefetch_hook_bytes(stream, longest_mark);
    }
    // An empty stream gives -1 here, matches no mark and ends at the default encoding below.
    const int first = stream.next_byte();
    if (first == 0xFF || first == 0xFE) {
        const int second = stream.next_byte();
        if (first == 0xFF && second == 0xFE) {
            stream.encoding = text_utf16le;
            return;
        }
        if (first == 0xFE && second == 0xFF) {
            stream.encoding = text_utf16be;
            return;
        }
    } else if (first == 0xEF && stream.next_byte() == 0xBB && stream.next_byte() == 0xBF) {
        stream.encoding = text_utf8;
        return;
    }
    if (stream.file != nullptr) {
        // Back to the start, so that a file beginning EF BB 41 delivers all three bytes as text.
        std::rewind(stream.file);
    } else {
        // The probed bytes are still at the front of the buffer, so resetting the cursor gives
        // them back: with 2 of 3 bytes taken, hook_left goes from 1 to 3 and the cursor from 2 to
        // 0. A refill during the probe would have overwritten them, hence the prefetch.
        stream.hook_left += stream.hook_cursor;
        stream.hook_cursor = 0;
    }
    stream.encoding = (stream.flags & file_flag_utf8_default) != 0 ? text_utf8 : text_ansi;
}

}  // namespace

int file_set_system_hook(File_system_hook* hook)
{
    // The slot must be empty: a second hook is refused with 0 and the first one stays in force.
    if (installed_hook != nullptr) {
        return 0;
    }
    installed_hook = hook;
    return 1;
}

int file_clear_system_hook(File_system_hook* hook)
{
    // Only the hook that is installed can be taken out, so one owner cannot remove another's.
    if (hook != installed_hook) {
        return 0;
    }
    installed_hook = nullptr;
    return 1;
}

File_system_hook* file_system_hook()
{
    return installed_hook;
}

File_stream::~File_stream()
{
    (void)close();
}

// Releases whatever the stream holds and marks it as gone, so a second call finds nothing to do.
// That matters because file_stream_close calls this for the status and the destructor then calls
// it again.
Cond_value File_stream::close()
{
    Cond_value status = cond_normal;
    if (file != nullptr) {
        // Standard input belongs to the process, not to this record.
        if (standard_input == 0) {
            // Buffered bytes that the close could not write are a failed write: say why (a full disk,
            // a file too large), not a bare 0.
            status = std::fclose(file) == 0 ? cond_normal : file_status_from_errno(errno, zazo_errwrifil);
        }
        file = nullptr;
    }
    if (hook != nullptr) {
        hook->close();
        hook = nullptr;
    }
    if (handle != win::INVALID_HANDLE_VALUE) {
        Cond_value flushed = cond_normal;
        // Pending bytes must reach the file while the handle is still open.
        if (is_buffered_writer() && write_pending > 0) {
            flushed = flush();
        }
        const bool closed = win::CloseHandle(handle) != 0;
        handle = win::INVALID_HANDLE_VALUE;
        // A failed flush outranks the result of CloseHandle, since it means lost data; a failed
        // close alone gives 0.
        status = !cond_ok(flushed) ? flushed : (closed ? cond_normal : 0);
    }
    return status;
}

// The byte source of the text readers: 0 to 255, or -1 at the end, on a failed read or when no
// buffer can be had. It draws on the C file or the hook; a stream with just a Win32 handle gets -1
// and is read through read_buffered instead.
int File_stream::next_byte()
{
    if (file != nullptr) {
        const int byte = std::fgetc(file);
        return byte == EOF ? -1 : byte;
    }
    if (hook == nullptr) {
        return -1;
    }
    // The buffer is refilled when it is fully used up, so the bytes already handed out from it
    // stay in place until then and unread_byte can step back over them.
    if (hook_left == 0) {
        if (!hook_buffer) {
            hook_buffer.reset(new (std::nothrow) std::uint8_t[buffer_size]);
            if (!hook_buffer) {
                return -1;
            }
        }
        std::uint32_t got = 0;
        const Cond_value status = hook->read(hook_buffer.get(), buffer_size, &got);
        if (!cond_ok(status) || got == 0) {
            return -1;
        }
        hook_cursor = 0;
        // Capped for the same reason as in prefetch_hook_bytes: hook_left must not exceed the
        // buffer.
        hook_left = std::min<std::size_t>(got, buffer_size);
        ++hook_refills;
    }
    --hook_left;
    return hook_buffer[hook_cursor++];
}

void File_stream::unread_byte(int byte)
{
    // The end marker -1 may be passed in and is ignored, so callers need not test for it.
    if (byte < 0) {
        return;
    }
    if (file != nullptr) {
        // The C library guarantees a single byte of push-back, so at most one byte may be returned
        // between reads.
        std::ungetc(byte, file);
    } else if (hook_cursor > 0) {
        // The value itself is not stored: the byte is still in the buffer just before the cursor.
        // After a refill next_byte leaves the cursor at 1, so one step back is possible.
        --hook_cursor;
        ++hook_left;
    }
}

// Decodes one UTF-16 unit from the stream's encoding, or gives -1 at the end. A UTF-8 character
// beyond 0xFFFF needs two units, so its second half waits in pending_unit for the next call. In
// the ANSI case the plain byte is returned; file_stream_read_line_wide converts such lines itself.
int File_stream::next_unit()
{
    // A waiting unit goes out before another byte is read; otherwise the halves of a surrogate
    // pair would be separated.
    if (pending_unit >= 0) {
        const int unit = pending_unit;
        pending_unit = -1;
        return unit;
    }
    constexpr int replacement = 0xFFFD;
    switch (encoding) {
    case text_utf16le:
    case text_utf16be: {
        const int first = next_byte();
        const int second = first < 0 ? -1 : next_byte();
        if (second < 0) {
            return -1;  // a lone last byte is no unit
        }
        // The bytes 41 00 give 0x0041 in the little-endian case; 00 41 gives the same in the
        // big-endian one.
        return encoding == text_utf16le ? (first | (second << 8)) : ((first << 8) | second);
    }
    case text_utf8: {
        const int lead = next_byte();
        // Takes in three cases at once: plain ASCII, a stray continuation byte, which is returned
        // as its own value, and -1 for the end.
        if (lead < 0xC0) {
            return lead;
        }
        const int extra = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The lead byte's length bits are masked off and each further byte adds six bits. E2 82 AC
        // has two extra bytes: 0x2, then 0x82, then 0x20AC.
        std::uint32_t code = static_cast<std::uint32_t>(lead) & (extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u);
        for (int i = 0; i < extra; ++i) {
            const int next = next_byte();
            if (next < 0) {
                return replacement;  // the file ends inside the sequence
            }
            code = (code << 6) | (static_cast<std::uint32_t>(next) & 0x3Fu);
        }
        // One or two extra bytes give at most 0xFFFF, which fits a single unit.
        if (extra < 3) {
            return static_cast<int>(code);
        }
        // Only code points that a surrogate pair can carry; anything else would make broken pairs.
        if (code < 0x10000 || code > 0x10FFFF) {
            return replacement;
        }
        // For 0x1F600 the value less 0x10000 is 0xF600: its low ten bits, 0x200, give the second
        // half 0xDE00, and the bits above them, 0x3D, give the first half 0xD83D, which is
        // returned now.
        pending_unit = static_cast<int>(0xDC00 + ((code - 0x10000) & 0x3FF));
        return static_cast<int>(0xD800 + ((code - 0x10000) >> 10));
    }
    case text_ansi:
    default:
        return next_byte();
    }
}

// Empties the write buffer at the current file pointer, which has to equal write_position. The
// position advances by what was really written, and the pending count is cleared on failure too,
// so the same bytes are not sent a second time.
Cond_value File_stream::flush()
{
    if (write_pending == 0) {
        return cond_normal;
    }
    std::size_t written = 0;
    const bool ok = write_all(handle, write_buffer.get(), write_pending, &written);
    write_position += written;
    write_pending = 0;
    return ok ? cond_normal : write_failure();
}

// Takes the data in three parts: enough to fill the buffer, then whole blocks straight to the
// file, then the tail into the buffer. With 10 bytes of room left and 2 * buffer_size + 15 bytes
// given, 10 fill and flush the buffer, two blocks are written directly and 5 bytes stay pending.
// On success fewer than buffer_size bytes are pending.
Cond_value File_stream::write_buffered(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!write_buffer) {
        write_buffer.reset(new (std::nothrow) std::uint8_t[buffer_size]);
    }
    std::size_t written = 0;
    // Without memory for a buffer the data is written directly; nothing can be pending then, so
    // the order of the bytes holds.
    if (!write_buffer) {
        const bool ok = write_all(handle, bytes, count, &written);
        write_position += written;
        return ok ? cond_normal : write_failure();
    }
    const std::size_t first = std::min(count, buffer_size - write_pending);
    std::memcpy(write_buffer.get() + write_pending, bytes, first);
    write_pending += first;
    std::size_t done = first;
    // The buffer must be flushed before the direct write below, or later bytes would land ahead of
    // earlier ones. If it is not full, the data fitted completely and the remaining steps have
    // nothing to do.
    if (write_pending == buffer_size) {
        const Cond_value status = flush();
        if (!cond_ok(status)) {
            return status;
        }
    }
    const std::size_t rest = count - done;
    const std::size_t direct = rest - rest % buffer_size;
    if (direct > 0) {
        const bool ok = write_all(handle, bytes + done, direct, &written);
        write_position += written;
        if (!ok) {
            return write_failure();
        }
        done += direct;
    }
    // At most buffer_size - 1 bytes are left and the buffer was just emptied, so the tail fits.
    std::memcpy(write_buffer.get() + write_pending, bytes + done, count - done);
    write_pending += count - done;
    return cond_normal;
}

int File_stream::seek_buffered(std::uint64_t position)
{
    // Compares with the logical position, so with 1000 bytes written and 24 pending a seek to 1024
    // keeps the buffer as it is. The first test keeps the sum from wrapping.
    if (write_position <= UINT64_MAX - write_pending && position == write_position + write_pending) {
        return 1;
    }
    (void)flush();
    win::LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<std::int64_t>(position);
    const bool moved = win::SetFilePointerEx(handle, distance, nullptr, win::FILE_BEGIN) != 0;
    write_position = position;
    return moved ? 1 : 0;
}

// Reads up to count bytes in the same three parts as write_buffered: what the buffer still holds,
// whole blocks straight into the caller's memory, then the tail through a refilled buffer. False
// means ReadFile failed; the end of the file gives true with a smaller *read, so callers must
// check both.
bool File_stream::read_buffered(void* data, std::size_t count, std::size_t* read)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    *read = 0;
    auto direct_read = [this](std::uint8_t* into, std::size_t wanted, std::size_t* got) {
        *got = 0;
        while (*got < wanted) {
            const auto chunk = static_cast<win::DWORD>(std::min<std::size_t>(wanted - *got, 0x40000000));
            win::DWORD done = 0;
            if (!win::ReadFile(handle, into + *got, chunk, &done, nullptr)) {
                return false;
            }
            // A successful read of 0 bytes is the end of the file; without this test the loop
            // would not finish.
            if (done == 0) {
                break;
            }
            *got += done;
        }
        return true;
    };
    if (!read_buffer) {
        read_buffer.reset(new (std::nothrow) std::uint8_t[buffer_size]);
        read_cursor = 0;
        read_left = 0;
        // Without a buffer the request is read directly and nothing is read ahead, so the next
        // call continues correctly.
        if (!read_buffer) {
            return direct_read(bytes, count, read);
        }
    }
    const std::size_t first = std::min(count, read_left);
    std::memcpy(bytes, read_buffer.get() + read_cursor, first);
    read_cursor += first;
    read_left -= first;
    std::size_t done = first;
    const std::size_t rest = count - done;
    const std::size_t direct = rest - rest % buffer_size;
    if (direct > 0) {
        std::size_t got = 0;
        const bool ok = direct_read(bytes + done, direct, &got);
        done += got;
        // A short block means the end was reached, so trying to refill the buffer would be
        // pointless.
        if (!ok || got < direct) {
            *read = done;
            return ok;
        }
    }
    if (count > done) {
        std::size_t got = 0;
        // Reads a whole buffer ahead for a small tail: a two-byte request takes 2 and leaves the
        // others for later calls. The system's file pointer therefore runs ahead of what the
        // caller has consumed.
        if (!direct_read(read_buffer.get(), buffer_size, &got)) {
            *read = done;
            return false;
        }
        read_cursor = 0;
        read_left = got;
        // Near the end of the file the refill may hold less than the tail asks for; the caller
        // then gets what there is.
        const std::size_t take = std::min(count - done, read_left);
        std::memcpy(bytes + done, read_buffer.get(), take);
        read_cursor += take;
        read_left -= take;
        done += take;
    }
    *read = done;
    return true;
}

// Opens through the hook or directly, and hands out the stream only on success; on an early return
// the unique_ptr destroys it, which closes whatever it already holds.
Cond_value file_stream_open_read(File_stream** out, const String_desc* path, std::uint32_t flags)
{
    String_desc name(dsc_type_w);
    Cond_value status = normalised_name(path, &name);
    if (!cond_ok(status)) {
        return status;
    }
    File_system_hook* hook = installed_hook;
    const bool claimed = hook != nullptr && hook->claims(&name, flags);
    // A claimed path belongs to the hook for good. With file_flag_offer_hook an unclaimed one is
    // merely offered: if the hook serves no stream, the direct open below is tried.
    const bool offer = hook != nullptr && (claimed || (flags & file_flag_offer_hook) != 0);
    auto stream = std::make_unique<File_stream>();
    stream->flags = flags;
    const bool byte_mode = (flags & file_flag_byte_mode) != 0;
    status = cond_normal;
    if (offer) {
        File_hook_stream* served = nullptr;
        const Cond_value offered =
            byte_mode ? hook->open_bytes_for_reading(&name, &served) : hook->open_text_for_reading(&name, &served);
        // Stored before the status is looked at, so that a stream handed over along with a failure
        // is still closed by the destructor.
        stream->hook = served;
        if (claimed) {
            if (!cond_ok(offered)) {
                return offered;
            }
            // Success without a stream counts as not found; a claimed path must not fall through
            // to the direct open.
            if (served == nullptr) {
                return rms_fnf;
            }
            status = offered;
        }
    }
    if (stream->hook == nullptr) {
        // The direct open decides what an unclaimed path gives, whatever the hook answered.
        if (byte_mode) {
            win::DWORD access = win::GENERIC_READ;
            if ((flags & file_flag_read_write) != 0) {
                access |= win::GENERIC_WRITE;
            }
            win::DWORD share = win::FILE_SHARE_READ;
            if ((flags & file_flag_share_write) != 0) {
                share |= win::FILE_SHARE_WRITE;
            }
            stream->handle = win::CreateFileW(dsc_cstr_w(&name), access, share, nullptr, win::OPEN_EXISTING,
                                              win::FILE_ATTRIBUTE_NORMAL, nullptr);
            if (stream->handle == win::INVALID_HANDLE_VALUE) {
                return file_status_from_win32(win::GetLastError(), rms_fnf);
            }
        } else {
            // Binary mode keeps the C library from translating line ends, which read_text_line
            // handles itself.
            stream->file = win::_wfopen(dsc_cstr_w(&name), u"rb");
            if (stream->file == nullptr) {
                return file_status_from_errno(errno, rms_fnf);
            }
        }
    }
    // Byte-mode data has no encoding, and its first bytes must reach the caller untouched.
    if (!byte_mode) {
        read_byte_order_mark(*stream);
    }
    *out = stream.release();
    return status;
}

Cond_value file_stream_open_write(File_stream** out, const String_desc* path, std::uint32_t flags)
{
    String_desc name(dsc_type_w);
    Cond_value status = normalised_name(path, &name);
    if (!cond_ok(status)) {
        return status;
    }
    auto stream = std::make_unique<File_stream>();
    stream->flags = flags;
    stream->writer = 1;
    File_system_hook* hook = installed_hook;
    // For a claimed path the hook's answer is final, and the folder and sharing flags below do not
    // come into play.
    if (hook != nullptr && hook->claims(&name, flags)) {
        File_hook_stream* served = nullptr;
        status = hook->open_for_writing(&name, &served);
        if (!cond_ok(status)) {
            return status;
        }
        if (served == nullptr) {
            return rms_fnf;
        }
        stream->hook = served;
        *out = stream.release();
        return status;
    }
    if ((flags & file_flag_make_folders) != 0) {
        (void)dir_create_tree_desc(&name);  // a folder that cannot be made fails the open below
    }
    status = cond_normal;
    if ((flags & (file_flag_byte_mode | file_flag_raw)) != 0) {
        const win::DWORD access = (flags & (file_flag_buffered | file_flag_write_only)) != 0
                                      ? win::GENERIC_WRITE
                                      : win::GENERIC_READ | win::GENERIC_WRITE;
        win::DWORD share = 0;
        if ((flags & file_flag_share_read) != 0) {
            share |= win::FILE_SHARE_READ;
        }
        if ((flags & file_flag_share_write) != 0) {
            share |= win::FILE_SHARE_WRITE;
        }
        // The file is recreated only when the masked bits equal file_flag_create exactly.
        // Otherwise it is opened, or made if absent, and the contents are kept or cut further
        // down.
        const bool create = (flags & 0xE000) == file_flag_create;
        stream->handle =
            win::CreateFileW(dsc_cstr_w(&name), access, share, nullptr, create ? win::CREATE_ALWAYS : win::OPEN_ALWAYS,
                             win::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (stream->handle == win::INVALID_HANDLE_VALUE) {
            return file_status_from_win32(win::GetLastError(), rms_fnf);
        }
        // On success both creation modes set the last error to ERROR_ALREADY_EXISTS if the file
        // was there before, so this must be tested before another system call changes it.
        if (win::GetLastError() != win::ERROR_ALREADY_EXISTS) {
            status = file_created;
        }
        if (!create) {
            if ((flags & file_flag_keep_contents) != 0) {
                win::LARGE_INTEGER end{};
                win::SetFilePointerEx(stream->handle, win::LARGE_INTEGER{}, &end, win::FILE_END);
                // Keeps write_position equal to the file pointer: an existing file of 500 bytes
                // starts at 500, and buffered writes append.
                stream->write_position = static_cast<std::uint64_t>(end.QuadPart);
            } else {
                // A newly opened handle stands at offset 0, so this empties the file.
                win::SetEndOfFile(stream->handle);
            }
        }
    } else {
        // Binary: the writers put CR LF themselves, the way Windows text mode stores a line end.
        stream->file = win::_wfopen(dsc_cstr_w(&name), (flags & file_flag_text_append) != 0 ? u"ab" : u"wb");
        if (stream->file == nullptr) {
            return file_status_from_errno(errno, rms_fnf);
        }
    }
    *out = stream.release();
    return status;
}

Cond_value file_stream_open_stdin(File_stream** out)
{
    auto stream = std::make_unique<File_stream>();
    stream->file = stdin;
    // Marks the C stream as borrowed: close() leaves it open, file_stream_rewind refuses it, and
    // file_stream_read_record leaves the line end in its length.
    stream->standard_input = 1;
    *out = stream.release();
    return cond_normal;
}

namespace {

// Reads one line of a text stream into the buffer (capacity >= 2). Returns the stored count, or -1
// at the end before any byte.
long read_text_line(File_stream& stream, std::size_t capacity, char* buffer)
{
    std::size_t stored = 0;
    bool any = false;
    // One place is kept for the terminator, and a longer line comes out in pieces. With a capacity
    // of 5, the line abcdefg and its LF give abcd first and then efg with the LF.
    while (stored < capacity - 1) {
        const int byte = stream.next_byte();
        if (byte < 0) {
            break;
        }
        any = true;
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
        if (byte == '\r') {
            // A CR ends the line with or without an LF after it. The LF is swallowed, not stored;
            // another byte belongs to the next line and is put back.
            const int after = stream.next_byte();
            if (after != '\n') {
                stream.unread_byte(after);
            }
            break;
        }
    }
    buffer[stored] = '\0';
    return any ? static_cast<long>(stored) : -1;
}

// The length less a trailing LF, CR LF or CR.
template <class Unit>
std::size_t without_line_end(const Unit* text, std::size_t length)
{
    // LF is taken off before CR, so a CR LF pair loses both: a length of 4 for ab CR LF becomes 2.
    if (length > 0 && text[length - 1] == Unit('\n')) {
        --length;
    }
    if (length > 0 && text[length - 1] == Unit('\r')) {
        --length;
    }
    return length;
}

// Reads one record: a two-byte length, low byte first, then the data, then a pad byte if the
// length is odd. The bytes 03 00 61 62 63 00 are a record of 3. Capacity counts bytes, and no
// terminator is added.
Cond_value read_length_prefixed(File_stream& stream, std::size_t capacity, std::uint8_t* buffer, std::size_t* length)
{
    std::uint8_t word[2];
    std::size_t got = 0;
    if (!stream.read_buffered(word, 2, &got)) {
        return file_status_from_win32(win::GetLastError(), rms_rer);
    }
    // Fewer than two bytes cannot form a length, so a single stray byte at the end also counts as
    // the end.
    if (got < 2) {
        return rms_eof;
    }
    const std::size_t size = word[0] | (static_cast<std::size_t>(word[1]) << 8);
    if (size > capacity) {
        // Tells the caller how large a buffer this record needs.
        stream.needed_length = static_cast<std::uint32_t>(size);
        return rms_rtb;
    }
    if (size > 0) {
        if (!stream.read_buffered(buffer, size, &got)) {
            return file_status_from_win32(win::GetLastError(), rms_rer);
        }
        if (got == 0) {
            return rms_eof;
        }
        // The file ends inside the data, which is told apart from a record whose data is missing
        // altogether (rms_eof).
        if (got < size) {
            return rms_rsz;
        }
        // The pad has to be consumed, or the next length would be read one byte off. Its result is
        // ignored, as the last record may lack it.
        if (size % 2 != 0) {
            std::uint8_t pad = 0;
            (void)stream.read_buffered(&pad, 1, &got);
        }
    }
    if (length != nullptr) {
        *length = size;
    }
    return cond_normal;
}

}  // namespace

Cond_value file_stream_read_record(File_stream* stream, std::size_t capacity, char* buffer, std::size_t* length)
{
    if (stream == nullptr) {
        return rms_isi;
    }
    // Text comes from a C file or a hook and is read as lines; a plain Win32 handle holds
    // length-prefixed records.
    if (stream->file != nullptr || stream->hook != nullptr) {
        // A capacity below 2 leaves no room for a byte beside the terminator: every read would be
        // an empty piece of the same line, for ever.
        if (capacity < 2) {
            return rms_rtb;
        }
        const long stored = read_text_line(*stream, capacity, buffer);
        if (stored < 0) {
            return rms_eof;
        }
        const auto count = static_cast<std::size_t>(stored);
        // The line end stays in the buffer and is merely left out of the length, except for
        // standard input, where the length includes it.
        if (length != nullptr) {
            *length = stream->standard_input != 0 ? count : without_line_end(buffer, count);
        }
        return cond_normal;
    }
    if (stream->handle == win::INVALID_HANDLE_VALUE) {
        return rms_isi;
    }
    return read_length_prefixed(*stream, capacity, reinterpret_cast<std::uint8_t*>(buffer), length);
}

Cond_value file_stream_read_line_wide(File_stream* stream, std::size_t capacity, char16_t* buffer, std::size_t* length)
{
    if (stream == nullptr) {
        return rms_isi;
    }
    if (stream->file == nullptr && stream->hook == nullptr) {
        if (stream->handle == win::INVALID_HANDLE_VALUE) {
            return rms_isi;
        }
        // Capacity and length pass through unchanged, so for these records they count bytes, not
        // 16-bit units.
        return read_length_prefixed(*stream, capacity, reinterpret_cast<std::uint8_t*>(buffer), length);
    }
    if (capacity < 2) {
        return rms_rtb;
    }
    // ANSI text may use several bytes for a character, so the line is read as bytes into a side
    // buffer and converted in one go, not byte by byte.
    if (stream->encoding == text_ansi) {
        // The side buffer only grows and is reused from line to line. A failed allocation sets its
        // capacity to 0, so the next call tries again.
        if (stream->line_capacity < capacity) {
            stream->line_buffer.reset(new (std::nothrow) char[capacity]);
            stream->line_capacity = stream->line_buffer ? capacity : 0;
            if (!stream->line_buffer) {
                return zazo_vmgeterr;
            }
        }
        std::size_t bytes = 0;
        const Cond_value status = file_stream_read_record(stream, capacity, stream->line_buffer.get(), &bytes);
        if (!cond_ok(status)) {
            return status;
        }
        int made = 0;
        // MultiByteToWideChar treats a length of 0 as an error, so an empty line skips it and
        // gives an empty string.
        if (bytes > 0) {
            made = win::MultiByteToWideChar(win::CP_ACP, 0, stream->line_buffer.get(), static_cast<int>(bytes), buffer,
                                            static_cast<int>(capacity - 1));
        }
        buffer[made] = 0;
        if (length != nullptr) {
            *length = static_cast<std::size_t>(made);
        }
        return cond_normal;
    }
    std::size_t stored = 0;
    bool any = false;
    // As in read_text_line, one unit is reserved for the terminator and a longer line is returned
    // in pieces.
    while (stored < capacity - 1) {
        const int unit = stream->next_unit();
        if (unit < 0) {
            break;
        }
        any = true;
        buffer[stored++] = static_cast<char16_t>(unit);
        if (unit == '\n') {
            break;
        }
        if (unit == '\r') {
            const int after = stream->next_unit();
            if (after != '\n' && after >= 0) {
                stream->pending_unit = after;
            }
            break;
        }
    }
    buffer[stored] = 0;
    if (!any) {
        return rms_eof;
    }
    if (length != nullptr) {
        *length = without_line_end(buffer, stored);
    }
    return cond_normal;
}

// Writes one record in the form the stream calls for: a text hook gets the data and LF, a C file
// the data and CR LF, a raw stream the bare data, and the others a length word, the data and a pad
// to an even size.
Cond_value file_stream_write_record(File_stream* stream, std::size_t length, const void* data)
{
    if (stream == nullptr) {
        return rms_isi;
    }
    if (stream->hook != nullptr && stream->handle == win::INVALID_HANDLE_VALUE &&
        (stream->flags & (file_flag_byte_mode | file_flag_raw)) == 0) {
        // The hook's write takes a 32-bit count, so a longer line is refused before the cast could
        // shorten it.
        if (length > 0xFFFFFFFFu) {
            return zazo_errwrifil;
        }
        if (length > 0 && !cond_ok(stream->hook->write(data, static_cast<std::uint32_t>(length)))) {
            return zazo_errwrifil;
        }
        return cond_ok(stream->hook->write("\n", 1)) ? cond_normal : zazo_errwrifil;
    }
    if (stream->file != nullptr) {
        if ((length > 0 && std::fwrite(data, 1, length, stream->file) != length) ||
            std::fwrite("\r\n", 1, 2, stream->file) != 2) {
            return zazo_errwrifil;
        }
        return cond_normal;
    }
    const bool raw = (stream->flags & file_flag_raw) != 0;
    // A longer record could not be described by the length word; raw streams have no such word and
    // no such limit.
    if (!raw && length > longest_record) {
        return rms_rtb;
    }
    auto put = [stream](const void* bytes, std::size_t count) -> Cond_value {
        // An empty record is just its length word, and its data pointer is not touched.
        if (count == 0) {
            return cond_normal;
        }
        if (stream->hook != nullptr) {
            return count <= 0xFFFFFFFFu && cond_ok(stream->hook->write(bytes, static_cast<std::uint32_t>(count)))
                       ? cond_normal
                       : zazo_errwrifil;
        }
        if (stream->is_buffered_writer()) {
            return stream->write_buffered(bytes, count);
        }
        std::size_t written = 0;
        return write_all(stream->handle, bytes, count, &written) ? cond_normal : write_failure();
    };
    if (stream->handle == win::INVALID_HANDLE_VALUE && stream->hook == nullptr) {
        return cond_normal;
    }
    if (!raw) {
        // Low byte first, whatever the machine's byte order, to match read_length_prefixed: 300 is
        // 0x012C and is stored as 2C 01.
        const std::uint8_t word[2] = {static_cast<std::uint8_t>(length & 0xFF),
                                      static_cast<std::uint8_t>((length >> 8) & 0xFF)};
        const Cond_value status = put(word, 2);
        if (!cond_ok(status)) {
            return status;
        }
    }
    Cond_value status = put(data, length);
    // A record of 3 takes 2 + 3 + 1 = 6 bytes, so the next length word starts at an even distance
    // from this one.
    if (cond_ok(status) && !raw && length % 2 != 0) {
        const std::uint8_t pad = 0;
        status = put(&pad, 1);
    }
    return status;
}

int file_stream_rewind(File_stream* stream)
{
    if (stream == nullptr) {
        return 0;
    }
    // A unit decoded before the rewind must not turn up ahead of the first one read after it.
    stream->pending_unit = -1;
    if (stream->file != nullptr) {
        if (stream->standard_input != 0) {
            return 0;
        }
        std::rewind(stream->file);
        return 1;
    }
    // Reached by hook streams too, as they have no Win32 handle: they cannot be rewound here.
    if (stream->handle == win::INVALID_HANDLE_VALUE) {
        return 0;
    }
    if (stream->is_buffered_writer()) {
        return stream->seek_buffered(0);
    }
    // Drops the bytes read ahead; otherwise the next read would deliver old data from before the
    // rewind.
    stream->read_cursor = 0;
    stream->read_left = 0;
    return win::SetFilePointerEx(stream->handle, win::LARGE_INTEGER{}, nullptr, win::FILE_BEGIN) != 0 ? 1 : 0;
}

Cond_value file_stream_close(File_stream* stream)
{
    if (stream == nullptr) {
        return cond_normal;
    }
    // Closed explicitly because the destructor, which also closes, has no way to report a status.
    const Cond_value status = stream->close();
    delete stream;
    return status;
}

int file_map_view(File_stream* stream, const void** view)
{
    *view = nullptr;
    if (stream == nullptr || stream->handle == win::INVALID_HANDLE_VALUE) {
        return 0;
    }
    // Sizes of 0 map the file at its present length. Windows refuses to map an empty file, so that
    // case returns 0 as well.
    win::HANDLE mapping = win::CreateFileMappingW(stream->handle, nullptr, win::PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return 0;
    }
    *view = win::MapViewOfFile(mapping, win::FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive by itself, so this handle can go at once, whether or not
    // the view was made. The caller releases the view with file_unmap_view.
    win::CloseHandle(mapping);
    return *view != nullptr ? 1 : 0;
}

void file_unmap_view(File_stream* /*stream*/, const void* view)
{
    // The address alone identifies the view, and null, as left by a failed file_map_view, is
    // accepted.
    if (view != nullptr) {
        win::UnmapViewOfFile(view);
    }
}
