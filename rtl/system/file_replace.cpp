/*
 * Saves a whole file by writing the new contents to a path chosen beforehand and putting them in
 * place once the writes and the close have succeeded. The order is fixed: prepare() picks the
 * path, the caller opens write_path(), writes and closes, then commit() finishes the save.
 * claimed_ tells the other methods that a hook has the target, in which case the target itself is
 * written and save_ has nothing to move. file_replace_contents runs the whole sequence through a
 * File_handle.
 */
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

}  // namespace

File_replacement::File_replacement() : save_(std::make_unique<win::File_save>()) {}

// Defined here because the header only declares win::File_save, and unique_ptr needs the full type
// to delete it.
File_replacement::~File_replacement() = default;

Cond_value File_replacement::prepare(const String_desc* target, std::uint32_t flags)
{
    // Drops what an earlier prepare() set up, so one object can serve several saves in turn.
    save_->abandon();
    claimed_ = true;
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
    if (!save_->prepare(dsc_cstr_w(&name))) {
        return file_status_from_win32(win::GetLastError(), zazo_errcrefil);
    }
    claimed_ = false;
    set_w(&written_, save_->write_path());
    return cond_normal;
}

const String_desc* File_replacement::write_path() const noexcept
{
    return in_place() ? &target_ : &written_;
}

bool File_replacement::in_place() const noexcept
{
    return claimed_ || save_->way() == win::File_save::Way::in_place;
}

Cond_value File_replacement::commit()
{
    if (claimed_ || save_->commit()) {
        return cond_normal;
    }
    return file_status_from_win32(win::GetLastError(), zazo_errwrifil);
}

void File_replacement::abandon() noexcept
{
    save_->abandon();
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
        // Keeps the count within the 32 bits file_write_at takes: 0x50000000 bytes go out as
        // 0x40000000 and then 0x10000000.
        const std::size_t count = std::min(size - done, max_write_chunk);
        status = file_write_at(handle, done, bytes + done, static_cast<std::uint32_t>(count));
        done += count;
    }
    // Closed before the commit and after a failed write too; the write's status, being the earlier
    // cause, is reported first.
    const Cond_value closed = file_close(handle);
    if (!cond_ok(status)) {
        return status;
    }
    if (!cond_ok(closed)) {
        return closed;
    }
    return replacement.commit();
}
