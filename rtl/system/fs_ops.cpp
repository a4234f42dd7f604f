// Tests, attributes, times, copy, move, delete and folders by path.
#include "rtl/system/fs_ops.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/system/file_stream.h"
#include "rtl/system/fs_errors.h"
#include "rtl/system/security_desc.h"
#include "rtl/system/sys_text_internal.h"
#include "win/nls.h"

using sys_detail::is_separator;
using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// The parsed and joined path every operation works on.
Cond_value normalised(const String_desc* path, std::u16string& out)
{
    Path_parts parts;
    const Cond_value status = parts.parse(path);
    if (cond_ok(status)) {
        // The parts are joined back to one text, so callers that come through here pass Windows
        // the rebuilt path, not the caller's spelling. On a parse failure out is left as it was.
        String_desc joined(dsc_type_w);
        parts.join(&joined);
        out = view_w(&joined);
    }
    return status;
}

// The first listing entry of a path; false when nothing matches.
bool find_entry(const std::u16string& path, win::WIN32_FIND_DATAW& data)
{
    // FindFirstFileW accepts wildcards, so for a pattern data describes whichever entry comes
    // first. Callers that need one exact file must refuse "*" and "?" beforehand, as exists_impl
    // does.
    win::HANDLE find = win::FindFirstFileW(path.c_str(), &data);
    if (find == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    win::FindClose(find);
    return true;
}

// The listing entry of the file a path names: the path's parse status when it does not parse, rms_fnf
// when nothing matches.
Cond_value entry_of(const String_desc* path, win::WIN32_FIND_DATAW& data)
{
    std::u16string joined;
    const Cond_value status = normalised(path, joined);
    if (!cond_ok(status)) {
        return status;
    }
    return find_entry(joined, data) ? cond_normal : rms_fnf;
}

// The tests run from cheap to costly: wildcard, parse, bare device, hook, then the disk. Each
// returns as soon as it can decide, so a later one may rely on the earlier ones having passed.
Cond_value exists_impl(const String_desc* path, bool files_only)
{
    const std::u16string_view text = view_w(path);
    // Without this test find_entry would report a pattern as existing as soon as one entry matched
    // it.
    if (text.find_first_of(u"*?") != std::u16string_view::npos) {
        return rms_syn;
    }
    Path_parts parts;
    const Cond_value status = parts.parse(path);
    if (!cond_ok(status)) {
        return status;
    }
    String_desc joined_desc(dsc_type_w);
    parts.join(&joined_desc);
    const std::u16string joined(view_w(&joined_desc));
    // A drive root has no listing entry of its own, so FindFirstFileW cannot answer for it. The
    // drive type is asked instead: for "C:" the text passed is "C:\". A drive without a root gives
    // 0 here, not rms_fnf.
    if (dsc_is_empty_w(&parts.directory) && dsc_is_empty_w(&parts.name) && dsc_is_empty_w(&parts.type)) {
        if (dsc_is_empty_w(&parts.device)) {
            return 0;
        }
        const std::u16string root = std::u16string(view_w(&parts.device)) + u"\\";
        const win::UINT kind = win::GetDriveTypeW(root.c_str());
        return kind == win::DRIVE_UNKNOWN || kind == win::DRIVE_NO_ROOT_DIR ? 0 : cond_normal;
    }
    File_system_hook* hook = file_system_hook();
    // The hook is consulted only when the path has more than a device, and its answer is final:
    // the disk is not searched after it.
    if (hook != nullptr && hook->claims(&joined_desc, file_flag_read)) {
        return hook->exists(&joined_desc);
    }
    win::WIN32_FIND_DATAW data{};
    if (!find_entry(joined, data)) {
        return rms_fnf;
    }
    if (files_only && (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return rms_fnf;
    }
    return cond_normal;
}

// The C run-time's split of a path into drive, directory (with its last separator), name and type.
struct Crt_parts {
    std::u16string drive;
    std::u16string directory;
};

// "C:\a\b.txt" gives drive "C:" and directory "\a\"; the name and type are dropped. "b.txt" leaves
// both fields empty, which dir_create_tree takes as nothing to create.
Crt_parts crt_split(std::u16string_view path)
{
    Crt_parts parts;
    if (path.size() >= 2 && path[1] == u':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const std::size_t last = path.find_last_of(u"\\/");
    if (last != std::u16string_view::npos) {
        parts.directory = path.substr(0, last + 1);
    }
    return parts;
}

// Empty means that no folder is configured, and file_get_temp_dir then asks the system. It is a
// plain string without a lock, so file_set_temp_dir must not run while another thread reads it.
std::u16string configured_temp_folder;

}  // namespace

Cond_value file_exists(const String_desc* path)
{
    return exists_impl(path, false);
}

Cond_value file_exists_as_file(const String_desc* path)
{
    return exists_impl(path, true);
}

// The text goes to Windows as given, without Path_parts, so a malformed path ends as rms_dnf and
// not as a parse status.
Cond_value dir_exists(const String_desc* path, String_desc* folder)
{
    std::u16string text(view_w(path));
    if (text.empty()) {
        return 0;
    }
    if (is_separator(text.back())) {
        text.pop_back();
    }
    const win::DWORD attributes = win::GetFileAttributesW(text.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return rms_dnf;
    }
    if (folder != nullptr) {
        // Written only on success. Since text is a copy, folder may be the same descriptor as
        // path.
        set_w(folder, text + u"\\");
    }
    return cond_normal;
}

int file_is_read_only(const String_desc* path)
{
    const std::u16string text(view_w(path));
    const win::DWORD attributes = win::GetFileAttributesW(text.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // count as read-only.
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY) != 0 ? 1 : 0;
}

int file_set_read_only(const String_desc* path, bool on)
{
    const std::u16string text(view_w(path));
    const win::DWORD attributes = win::GetFileAttributesW(text.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    // This early return is also what makes the exclusive-or below correct: past it the bit is
    // known to differ from the wanted state, so flipping it sets that state and keeps the other
    // attributes. Read-only plus archive, 0x21, becomes 0x20 when on is false.
    if (((attributes & win::FILE_ATTRIBUTE_READONLY) != 0) == on) {
        return 1;
    }
    return win::SetFileAttributesW(text.c_str(), attributes ^ win::FILE_ATTRIBUTE_READONLY);
}

Cond_value file_get_times(const String_desc* path, win::FILETIME* last_write, win::FILETIME* creation)
{
    win::WIN32_FIND_DATAW data{};
    const Cond_value status = entry_of(path, data);
    if (!cond_ok(status)) {
        return status;
    }
    if (last_write != nullptr) {
        *last_write = data.ftLastWriteTime;
    }
    if (creation != nullptr) {
        *creation = data.ftCreationTime;
    }
    return cond_normal;
}

Cond_value file_set_times(const String_desc* path, const win::FILETIME* last_write, const win::FILETIME* creation)
{
    std::u16string joined;
    Cond_value status = normalised(path, joined);
    if (!cond_ok(status)) {
        return status;
    }
    // Opening for writing fails on a read-only file, and on a folder, which would need
    // FILE_FLAG_BACKUP_SEMANTICS. Sharing only reads also makes it fail while another handle has
    // the file open for writing.
    win::HANDLE file = win::CreateFileW(joined.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        return file_status_from_win32(win::GetLastError(), rms_fnf);
    }
    if (last_write != nullptr) {
        // GetLastError is read within the same expression, before CloseHandle or another call can
        // replace the code.
        status = win::SetFileTime(file, nullptr, nullptr, last_write)
                     ? cond_normal
                     : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
    }
    // Skipped after a failed first step, so that the first error is the one returned. If this step
    // fails, the last-write time already set stays changed.
    if (creation != nullptr && cond_ok(status)) {
        status = win::SetFileTime(file, creation, nullptr, nullptr)
                     ? cond_normal
                     : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
    }
    win::CloseHandle(file);
    return status;
}

Cond_value file_query_size(const String_desc* path, std::uint64_t* size)
{
    win::WIN32_FIND_DATAW data{};
    const Cond_value status = entry_of(path, data);
    if (!cond_ok(status)) {
        return status;
    }
    // The cast must come before the shift, because the high half is only 32 bits wide. High 1 and
    // low 5 give 4294967301.
    if (size != nullptr) {
        *size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return cond_normal;
}

Cond_value file_format_time(const String_desc* path, String_desc* out, bool fixed_form)
{
    win::FILETIME written{};
    const Cond_value status = file_get_times(path, &written, nullptr);
    if (!cond_ok(status)) {
        // Clearing bit 0 makes the result even whatever the lookup returned, so it cannot read as
        // success; a 5 would become 4. The output text is not touched.
        return status & ~Cond_value{1};
    }
    win::SYSTEMTIME utc{};
    if (!win::FileTimeToSystemTime(&written, &utc)) {
        return 0;
    }
    if (fixed_form) {
        char text[64];
        // Each field is a 16-bit number of at most five digits, so even odd values need no more
        // than 30 digits, 5 separators and the NUL: 36 of the 64 bytes.
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(utc.wYear),
                      static_cast<unsigned>(utc.wMonth), static_cast<unsigned>(utc.wDay),
                      static_cast<unsigned>(utc.wHour), static_cast<unsigned>(utc.wMinute),
                      static_cast<unsigned>(utc.wSecond));
        set_w(out, std::u16string(text, text + std::strlen(text)));
        return cond_normal;
    }
    win::SYSTEMTIME local{};
    // The null argument selects the time zone currently set on the machine. If the conversion
    // fails, the text shows UTC instead of failing the call.
    if (!win::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        local = utc;
    }
    char16_t date[128] = {};
    char16_t time[128] = {};
    const int date_length = win::GetDateFormatW(win::LOCALE_USER_DEFAULT, 0, &local, nullptr, date, 128);
    const int time_length = win::GetTimeFormatW(win::LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 128);
    // The returned length counts the terminating NUL, hence the minus one: "5/3/2024" reports 9
    // and yields 8 units. A result of 0 means failure and leaves that part empty, while the space
    // between date and time is still written.
    std::u16string text(date, date_length > 0 ? static_cast<std::size_t>(date_length - 1) : 0);
    text += u" ";
    text += std::u16string(time, time_length > 0 ? static_cast<std::size_t>(time_length - 1) : 0);
    set_w(out, text);
    return cond_normal;
}

Cond_value file_copy(const String_desc* from, const String_desc* to)
{
    std::u16string source;
    std::u16string target;
    Cond_value status = normalised(from, source);
    // The target is parsed only after the source has passed, so when both are malformed the caller
    // gets the status of the source.
    if (cond_ok(status)) {
        status = normalised(to, target);
    }
    if (!cond_ok(status)) {
        return status;
    }
    return win::CopyFileW(source.c_str(), target.c_str(), win::FALSE)
               ? cond_normal
               : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
}

// Unlike file_copy and file_delete, both moves use the texts as given, without parsing and joining
// them. A malformed path therefore shows up as a mapped Windows error.
Cond_value file_move(const String_desc* from, const String_desc* to)
{
    const std::u16string source(view_w(from));
    const std::u16string target(view_w(to));
    return win::MoveFileExW(source.c_str(), target.c_str(), win::MOVEFILE_COPY_ALLOWED | win::MOVEFILE_REPLACE_EXISTING)
               ? cond_normal
               : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
}

Cond_value file_move_plain(const String_desc* from, const String_desc* to)
{
    const std::u16string source(view_w(from));
    const std::u16string target(view_w(to));
    return win::MoveFileW(source.c_str(), target.c_str())
               ? cond_normal
               : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
}

Cond_value file_delete(const String_desc* path)
{
    std::u16string joined;
    const Cond_value status = normalised(path, joined);
    if (!cond_ok(status)) {
        return status;
    }
    return win::DeleteFileW(joined.c_str()) ? cond_normal
                                            : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
}

Cond_value dir_remove(const String_desc* path)
{
    const std::u16string text(view_w(path));
    // RemoveDirectoryW takes only an empty folder. Every failure becomes rms_dnf, so the caller
    // cannot tell a missing folder from one that still has entries.
    return win::RemoveDirectoryW(text.c_str()) ? cond_normal : rms_dnf;
}

namespace {

// Works depth first, because a folder can be removed only once it is empty: for a\b\c.txt the
// order is c.txt, b, a. The path must come without a trailing separator, since names are appended
// after a "\".
Cond_value delete_tree(const std::u16string& path, bool whole_tree, bool clear_read_only)
{
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == win::INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    // The call is evaluated as the argument, so GetLastError here still belongs to it. Nothing may
    // be put between the two.
    auto outcome = [](win::BOOL done) {
        return done ? cond_normal : file_status_from_win32(win::GetLastError(), zazo_unknformpic);
    };
    const bool folder = (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link is removed as a link: descending into it would delete what lies outside the tree.
    if ((attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return outcome(folder ? win::RemoveDirectoryW(path.c_str()) : win::DeleteFileW(path.c_str()));
    }
    if (!folder) {
        if (clear_read_only) {
            // This replaces the whole attribute set, so hidden and system are dropped along with
            // read-only. The result is ignored because the delete that follows reports whether the
            // file could go.
            win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
        }
        return outcome(win::DeleteFileW(path.c_str()));
    }
    if (whole_tree) {
        // The names are taken first: the folder changes while its entries are deleted.
        std::vector<std::u16string> names;
        win::WIN32_FIND_DATAW data{};
        const std::u16string pattern = path + u"\\*";
        win::HANDLE find = win::FindFirstFileW(pattern.c_str(), &data);
        if (find != win::INVALID_HANDLE_VALUE) {
            do {
                const std::u16string name(data.cFileName);
                // Both entries must be skipped: "." is the folder itself and would recurse without
                // end, and ".." would lead the deletion up into the parent.
                if (name != u"." && name != u"..") {
                    names.push_back(name);
                }
            } while (win::FindNextFileW(find, &data));
            // The search has to be closed before the deletions, as its open handle on the folder
            // would get in the way of removing it.
            win::FindClose(find);
        }
        // A child that fails does not stop the others, and its status is dropped. The failure
        // still surfaces, because the folder is then not empty and its own removal fails.
        for (const auto& name : names) {
            (void)delete_tree(path + u"\\" + name, true, clear_read_only);
        }
    }
    if (clear_read_only) {
        win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
    }
    return outcome(win::RemoveDirectoryW(path.c_str()));
}

}  // namespace

Cond_value file_delete_tree(const String_desc* path, bool whole_tree, bool clear_read_only)
{
    std::u16string text(view_w(path));
    // Drops trailing separators but keeps a root whole: "C:\a\\" becomes "C:\a", while "C:\" stops
    // at the colon and "\" at the length test.
    while (text.size() > 1 && is_separator(text.back()) && text[text.size() - 2] != u':') {
        text.pop_back();
    }
    return delete_tree(text, whole_tree, clear_read_only);
}

// Each call handles one level and recurses for the one above. For "C:\a\b\f.txt" the folders tried
// are "C:\a\b", "C:\a" and "C:", which ends the descent; then "C:\a" and "C:\a\b" are made on the
// way back. The last component counts as a file name unless a separator follows it.
Cond_value dir_create_tree(const char16_t* path)
{
    const Crt_parts parts = crt_split(path == nullptr ? std::u16string_view() : std::u16string_view(path));
    if (parts.directory.empty()) {
        return cond_normal;
    }
    std::u16string folder = parts.drive + parts.directory;
    folder.pop_back();
    // What is left of a root once its separator is gone: "\x" leaves nothing, "C:\x" leaves "C:"
    // and "\\x" leaves "\". This is also where the recursion ends.
    if (folder.empty() || (folder.size() == 2 && folder[1] == u':') || is_separator(folder.back())) {
        return cond_normal;  // a root, which nobody makes
    }
    const win::DWORD attributes = win::GetFileAttributesW(folder.c_str());
    if (attributes != win::INVALID_FILE_ATTRIBUTES) {
        return (attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0 ? cond_normal : 0;
    }
    // The parents must come first, because CreateDirectoryW makes only the last level of a path.
    const Cond_value above = dir_create_tree(folder.c_str());
    if (!cond_ok(above)) {
        return above;
    }
    // Another process may create the folder between the attribute test and this call, so finding
    // it there already counts as success.
    if (!win::CreateDirectoryW(folder.c_str(), nullptr) && win::GetLastError() != win::ERROR_ALREADY_EXISTS) {
        return file_status_from_win32(win::GetLastError(), rms_dnf);
    }
    return cond_normal;
}

Cond_value dir_create_tree_desc(const String_desc* path)
{
    const std::u16string text(view_w(path));
    return dir_create_tree(text.c_str());
}

Cond_value dir_create_path(const String_desc* path, bool with_security)
{
    String_desc folder_desc(dsc_type_w);
    const Cond_value status = path_split(path, nullptr, &folder_desc, nullptr);
    if (!cond_ok(status)) {
        return status;
    }
    if (dsc_is_empty_w(&folder_desc) || dir_exists(&folder_desc, nullptr) == cond_normal) {
        return cond_normal;
    }
    std::u16string folder(view_w(&folder_desc));
    // The early return for an empty folder part above is what allows pop_back here.
    folder.pop_back();  // the trailing separator
    // SHCreateDirectoryExW makes the missing parents itself and returns the error code directly,
    // which is why made is mapped below and GetLastError is not used.
    const int made =
        win::SHCreateDirectoryExW(nullptr, folder.c_str(), with_security ? sec_folder_attributes() : nullptr);
    if (made == static_cast<int>(win::ERROR_SUCCESS)) {
        return cond_normal;
    }
    // dir_exists has just denied the folder, so it appeared in the meantime or something else
    // bears its name. The given path, less one trailing separator, then decides: if it exists the
    // caller is told so, otherwise the call counts as done.
    if (made == static_cast<int>(win::ERROR_ALREADY_EXISTS)) {
        std::u16string given(view_w(path));
        if (!given.empty() && is_separator(given.back())) {
            given.pop_back();
        }
        return win::GetFileAttributesW(given.c_str()) != win::INVALID_FILE_ATTRIBUTES ? zazo_err_create_existing_folder
                                                                                      : cond_normal;
    }
    return file_status_from_win32(static_cast<unsigned long>(made), rms_dnf);
}

void file_set_temp_dir(const String_desc* folder)
{
    String_desc joined(dsc_type_w);
    path_join_dir(&joined, folder, nullptr);
    configured_temp_folder = view_w(&joined);
}

void file_get_configured_temp_dir(String_desc* out)
{
    // Gives an empty text when nothing was configured; the system's folder is not consulted here.
    set_w(out, configured_temp_folder);
}

void file_get_temp_dir(const String_desc* fallback, String_desc* out)
{
    if (!configured_temp_folder.empty()) {
        set_w(out, configured_temp_folder);
        return;
    }
    // GetTempPathW returns the length written or, when the buffer is too small, the size it needs,
    // and the lambda hands that number to grown_text. It does not check that the folder exists, so
    // the caller cannot rely on that.
    const auto folder =
        sys_detail::grown_text([](win::DWORD size, char16_t* buffer) { return win::GetTempPathW(size, buffer); });
    if (folder) {
        set_w(out, *folder);
    } else {
        set_w(out, view_w(fallback));
    }
}
