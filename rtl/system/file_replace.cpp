#include "rtl/system/file_replace.h"

#include <algorithm>
#include <string>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_stream.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/path_parts.h"
#include "rtl/system/sys_text_internal.h"
#include "win/files.h"

using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// The most file_write_at takes in one call.
constexpr std::size_t max_write_chunk = 0x40000000;

}  // namespace

File_replacement::~File_replacement()
{
    abandon();
}

Cond_value File_replacement::prepare(const String_desc* target, std::uint32_t flags)
{
    abandon();
    in_place_ = true;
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
    // A move would put a plain file where the link, device or pipe was, and would lift the protection
    // of a read-only file: those are written in place, as before.
    const win::Path_kind kind = win::path_kind(dsc_cstr_w(&name));
    if (kind == win::Path_kind::other ||
        (kind == win::Path_kind::plain_file &&
         (win::GetFileAttributesW(dsc_cstr_w(&name)) & win::FILE_ATTRIBUTE_READONLY) != 0)) {
        return cond_normal;
    }
    String_desc folder(dsc_type_w);
    String_desc base(dsc_type_w);
    String_desc type(dsc_type_w);
    if (!cond_ok(path_split(&name, &base, &folder, &type))) {
        return cond_normal;
    }
    if (dsc_is_empty_w(&folder)) {
        set_w(&folder, u".");  // beside the target, never in the temporary folder (another file system)
    }
    String_desc prefix(dsc_type_w);
    set_w(&prefix, u"~" + std::u16string(view_w(&base)) + std::u16string(view_w(&type)));
    String_desc ending(dsc_type_w);
    set_w(&ending, u".tmp");
    String_desc sibling(dsc_type_w);
    if (!cond_ok(file_make_temp(&folder, &prefix, &ending, &sibling))) {
        return cond_normal;  // e.g. a folder that is read-only while the file is writable
    }
    set_w(&sibling_, view_w(&sibling));
    pending_ = true;
    in_place_ = false;
    if (kind == win::Path_kind::plain_file) {
        (void)win::copy_permissions(dsc_cstr_w(&name), dsc_cstr_w(&sibling_));
    }
    return cond_normal;
}

Cond_value File_replacement::commit()
{
    if (!pending_) {
        return cond_normal;
    }
    pending_ = false;
    const Cond_value moved = file_move(&sibling_, &target_);
    if (!cond_ok(moved)) {
        (void)file_delete(&sibling_);
    }
    return moved;
}

void File_replacement::abandon() noexcept
{
    if (pending_) {
        pending_ = false;
        (void)file_delete(&sibling_);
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
