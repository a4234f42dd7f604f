#include "rtl/system/file_replace.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_stream.h"
#include "rtl/system/fs_errors.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/sys_text_internal.h"
#include "win/files.h"

using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// The most file_write_at takes in one call.
constexpr std::size_t max_write_chunk = 0x40000000;
// The piece of a scratch file copied into its target at a time.
constexpr win::DWORD replace_copy_block = 1024 * 1024;

struct Replace_handle_close {
    void operator()(win::HANDLE handle) const noexcept { win::CloseHandle(handle); }
};
using Replace_handle = std::unique_ptr<std::remove_pointer_t<win::HANDLE>, Replace_handle_close>;

Replace_handle open_for_replace(String_desc* path, win::DWORD access)
{
    win::HANDLE handle =
        win::CreateFileW(dsc_cstr_w(path), access, 0, nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    return Replace_handle(handle == win::INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The status of the last failed Win32 call, as a write reports it.
Cond_value replace_failure()
{
    return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
}

bool move_replace_position(win::HANDLE handle, std::int64_t position)
{
    win::LARGE_INTEGER distance{};
    distance.QuadPart = position;
    return win::SetFilePointerEx(handle, distance, nullptr, win::FILE_BEGIN) != 0;
}

// Copies the scratch file's bytes over the file's own, in place. The room for all of them is taken
// first: when it cannot be had, the file is cut back to its old length and nothing of it has changed.
Cond_value copy_scratch_into(String_desc* scratch, String_desc* file)
{
    const Replace_handle source = open_for_replace(scratch, win::GENERIC_READ);
    win::LARGE_INTEGER new_size{};
    if (source == nullptr || !win::GetFileSizeEx(source.get(), &new_size)) {
        return replace_failure();
    }
    Replace_handle target = open_for_replace(file, win::GENERIC_WRITE);
    win::LARGE_INTEGER old_size{};
    if (target == nullptr || !win::GetFileSizeEx(target.get(), &old_size)) {
        return replace_failure();
    }
    if (!win::reserve_file_space(target.get(), new_size.QuadPart)) {
        const Cond_value refused = replace_failure();
        (void)(move_replace_position(target.get(), old_size.QuadPart) && win::SetEndOfFile(target.get()));
        return refused;
    }
    std::vector<char> block(replace_copy_block);
    for (;;) {
        win::DWORD got = 0;
        if (!win::ReadFile(source.get(), block.data(), replace_copy_block, &got, nullptr)) {
            return file_status_from_win32(win::GetLastError(), rms_rer);
        }
        if (got == 0) {
            break;
        }
        win::DWORD written = 0;
        if (!win::WriteFile(target.get(), block.data(), got, &written, nullptr)) {
            return replace_failure();
        }
    }
    if (!move_replace_position(target.get(), new_size.QuadPart) || !win::SetEndOfFile(target.get())) {
        return replace_failure();
    }
    // A file system that reports a failed write only at the close (over a network) reports it here.
    if (!win::CloseHandle(target.release())) {
        return replace_failure();
    }
    return cond_normal;
}

}  // namespace

File_replacement::~File_replacement()
{
    abandon();
}

Cond_value File_replacement::prepare(const String_desc* target, std::uint32_t flags)
{
    abandon();
    mode_ = Mode::in_place;
    Path_parts parts;
    const Cond_value parsed = parts.parse(target);
    if (!cond_ok(parsed)) {
        return parsed;
    }
    set_w(&target_, view_w(target));
    // The name every open works with, and so the one the hook is asked about.
    String_desc name(dsc_type_w);
    parts.join(&name);
    File_system_hook* hook = file_system_hook();
    if (hook != nullptr && hook->claims(&name, flags)) {
        return cond_normal;
    }
    set_w(&file_, view_w(&name));
    win::Path_kind kind = win::path_kind(dsc_cstr_w(&file_));
    // A move over the link would put a plain file in its place: what it leads to is replaced instead.
    if (kind == win::Path_kind::link) {
        std::u16string final_name;
        if (!win::final_link_target(dsc_cstr_w(&name), final_name)) {
            return prepare_scratch(&name);  // a loop or an unusable name: reached through the link
        }
        set_w(&file_, final_name);
        kind = win::path_kind(dsc_cstr_w(&file_));
    }
    if (kind != win::Path_kind::missing && kind != win::Path_kind::plain_file && kind != win::Path_kind::shared_file) {
        return cond_normal;  // a device, pipe or folder fails in the writer's open as before
    }
    // A move would lift the protection of a read-only file: the writer's open refuses it as before.
    if (kind != win::Path_kind::missing &&
        (win::GetFileAttributesW(dsc_cstr_w(&file_)) & win::FILE_ATTRIBUTE_READONLY) != 0) {
        return cond_normal;
    }
    // A move would leave the other names of the file with the old contents.
    if (kind == win::Path_kind::shared_file) {
        return prepare_scratch(&file_);
    }
    String_desc folder(dsc_type_w);
    String_desc base(dsc_type_w);
    String_desc type(dsc_type_w);
    String_desc sibling(dsc_type_w);
    bool made = cond_ok(path_split(&file_, &base, &folder, &type));
    if (made) {
        if (dsc_is_empty_w(&folder)) {
            set_w(&folder, u".");  // beside the file, never in the temporary folder (another file system)
        }
        String_desc prefix(dsc_type_w);
        set_w(&prefix, u"~" + std::u16string(view_w(&base)) + std::u16string(view_w(&type)));
        String_desc ending(dsc_type_w);
        set_w(&ending, u".tmp");
        made = cond_ok(file_make_temp(&folder, &prefix, &ending, &sibling));
    }
    if (!made) {
        // A new file has nothing to lose; an existing one is not risked.
        return kind == win::Path_kind::missing ? cond_normal : prepare_scratch(&file_);
    }
    if (kind == win::Path_kind::plain_file &&
        !win::copy_owner_and_permissions(dsc_cstr_w(&file_), dsc_cstr_w(&sibling))) {
        (void)file_delete(&sibling);
        return prepare_scratch(&file_);  // the process may not give the new file the old one's owner
    }
    set_w(&written_, view_w(&sibling));
    pending_ = true;
    mode_ = Mode::sibling;
    return cond_normal;
}

Cond_value File_replacement::prepare_scratch(const String_desc* file)
{
    set_w(&file_, view_w(file));
    // A file the process may not write is left to the writer's open, which refuses it as before.
    if (open_for_replace(&file_, win::GENERIC_WRITE) == nullptr) {
        return cond_normal;
    }
    String_desc base(dsc_type_w);
    String_desc type(dsc_type_w);
    String_desc prefix(dsc_type_w);
    if (cond_ok(path_split(&file_, &base, nullptr, &type))) {
        set_w(&prefix, u"~" + std::u16string(view_w(&base)) + std::u16string(view_w(&type)));
    }
    String_desc ending(dsc_type_w);
    set_w(&ending, u".tmp");
    String_desc scratch(dsc_type_w);
    const Cond_value made = file_make_temp(nullptr, &prefix, &ending, &scratch);
    if (!cond_ok(made)) {
        return made;
    }
    // The document's contents must not be open to every user of a shared temporary folder.
    if (!win::restrict_to_owner(dsc_cstr_w(&scratch))) {
        const Cond_value refused = file_status_from_win32(win::GetLastError(), zazo_errcrefil);
        (void)file_delete(&scratch);
        return refused;
    }
    set_w(&written_, view_w(&scratch));
    pending_ = true;
    mode_ = Mode::scratch;
    return cond_normal;
}

Cond_value File_replacement::commit()
{
    if (!pending_) {
        return cond_normal;
    }
    pending_ = false;
    if (mode_ == Mode::scratch) {
        const Cond_value copied = copy_scratch_into(&written_, &file_);
        (void)file_delete(&written_);
        return copied;
    }
    const Cond_value moved = file_move(&written_, &file_);
    if (!cond_ok(moved)) {
        (void)file_delete(&written_);
    }
    return moved;
}

void File_replacement::abandon() noexcept
{
    if (pending_) {
        pending_ = false;
        (void)file_delete(&written_);
    }
}

Cond_value file_replace_contents(const String_desc* path, const void* data, std::size_t size)
{
    File_replacement replacement;
    // The flags file_open gives the writer it opens below.
    Cond_value status = replacement.prepare(path, file_flag_create | file_flag_byte_mode);
    if (!cond_ok(status)) {
        return status;
    }
    File_handle* handle = nullptr;
    status = file_open(&handle, replacement.write_path(), file_flag_create);
    if (!cond_ok(status)) {
        return status;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    status = cond_normal;
    while (cond_ok(status) && done < size) {
        const std::size_t count = std::min(size - done, max_write_chunk);
        status = file_write_at(handle, done, bytes + done, static_cast<std::uint32_t>(count));
        done += count;
    }
    const Cond_value closed = file_close(handle);
    if (!cond_ok(status)) {
        return status;
    }
    if (!cond_ok(closed)) {
        return closed;
    }
    return replacement.commit();
}
