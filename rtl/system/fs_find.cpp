// Listings, temporary files, numbered and companion names, true case, checksums and whole-file
// text writing.
#include <memory>
#include <string>
#include <vector>

#include "rtl/system/file_handle.h"
#include "rtl/system/file_replace.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/text/checksum.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

using sys_detail::equal_nocase;
using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// Raised after every temporary file made and every name found taken.
std::uint32_t temp_counter = 0;

// Takes the entry into the listing's parts and, when asked, into the three names.
void take_entry(File_find& find, const win::WIN32_FIND_DATAW& data, String_desc* names)
{
    // Only the name and type are emptied: a find entry carries no folder, so the device and
    // directory set from the pattern are left in parts for the folder built below.
    dsc_clear_w(&find.parts.name);
    dsc_clear_w(&find.parts.type);
    String_desc entry(dsc_type_w);
    dsc_view_cstr_w(&entry, data.cFileName);
    (void)find.parts.parse(&entry);  // the listing shows no name that fails to parse
    // With a null names the entry goes into find.parts alone. Otherwise names must have room for
    // three descriptors: folder, name, type.
    if (names != nullptr) {
        set_w(&find.folder, std::u16string(view_w(&find.parts.device)) + std::u16string(view_w(&find.parts.directory)));
        set_w(&names[0], view_w(&find.folder));
        set_w(&names[1], view_w(&find.parts.name));
        set_w(&names[2], view_w(&find.parts.type));
    }
}

bool exists(const std::u16string& path)
{
    String_desc text(dsc_type_w);
    set_w(&text, path);
    return cond_ok(file_exists(&text));
}

// A whole decimal number below 2^31 - 1, or -1.
std::int32_t whole_number(std::u16string_view text)
{
    // Ten digits at most (9,999,999,999) keep the 64-bit sum from overflowing. Leading zeros count
    // too, so an eleven-character "00000000012" gives -1.
    if (text.empty() || text.size() > 10) {
        return -1;
    }
    std::int64_t value = 0;
    for (char16_t unit : text) {
        if (unit < u'0' || unit > u'9') {
            return -1;
        }
        value = value * 10 + (unit - u'0');
    }
    // INT32_MAX itself is refused, which leaves room for file_unique_name to add 1 to the largest
    // number returned here.
    return value < INT32_MAX ? static_cast<std::int32_t>(value) : -1;
}

}  // namespace

File_find::~File_find()
{
    if (find != win::INVALID_HANDLE_VALUE) {
        win::FindClose(find);
    }
}

// On success the caller owns the listing, until file_find_next reports the end or file_find_close
// is called. On failure the listing is freed here and *out is not touched.
Cond_value file_find_first(const String_desc* pattern, File_find** out, String_desc* names)
{
    auto listing = std::make_unique<File_find>();
    const Cond_value status = listing->parts.parse(pattern);
    if (!cond_ok(status)) {
        return status;
    }
    String_desc joined(dsc_type_w);
    listing->parts.join(&joined);
    win::WIN32_FIND_DATAW data{};
    listing->find = win::FindFirstFileW(dsc_cstr_w(&joined), &data);
    if (listing->find == win::INVALID_HANDLE_VALUE) {
        return rms_fnf;
    }
    // The folder entries "." and ".." are stepped over when they head the listing. In an empty
    // folder searched with "*", the first pass moves from "." to "..", the second finds nothing
    // more, and the result is rms_fnf. A first entry that is an ordinary name passes both tests
    // unchanged.
    for (const char16_t* dots : {u".", u".."}) {
        if (std::u16string_view(data.cFileName) == dots && !win::FindNextFileW(listing->find, &data)) {
            return rms_fnf;
        }
    }
    take_entry(*listing, data, names);
    *out = listing.release();
    return cond_normal;
}

Cond_value file_find_next(File_find* find, String_desc* names)
{
    if (find == nullptr) {
        return rms_nmf;
    }
    win::WIN32_FIND_DATAW data{};
    // A failed step frees the listing before returning rms_nmf, whatever the cause, so the caller
    // must neither use nor close the pointer afterwards.
    if (!win::FindNextFileW(find->find, &data)) {
        file_find_close(find);
        return rms_nmf;
    }
    take_entry(*find, data, names);
    return cond_normal;
}

void file_find_close(File_find* find)
{
    delete find;
}

// Makes an empty file under a name not yet taken and returns its path in out. The file is closed
// again but stays on disk, so removing it is up to the caller.
Cond_value file_make_temp(const String_desc* folder, const String_desc* prefix, const String_desc* type,
                          String_desc* out)
{
    String_desc where(dsc_type_w);
    if (folder != nullptr && !dsc_is_empty_w(folder)) {
        set_w(&where, view_w(folder));
    } else {
        String_desc dot(dsc_type_w);
        dsc_view_cstr_w(&dot, u".");
        file_get_temp_dir(&dot, &where);
    }
    String_desc start(dsc_type_w);
    set_w(&start, prefix != nullptr && !dsc_is_empty_w(prefix) ? view_w(prefix) : std::u16string_view(u"TMP"));
    const std::u16string ending(type != nullptr && !dsc_is_empty_w(type) ? view_w(type) : std::u16string_view(u".TMP"));
    // The test is for cond_normal exactly: any other status, even a successful one, ends in
    // zazo_nonexdir.
    if (dir_exists(&where, nullptr) != cond_normal) {
        return zazo_nonexdir;
    }
    const std::uint32_t process = win::GetCurrentProcessId();
    // Every counter value is tried at most once: a folder whose names are all taken ends the search.
    for (std::uint64_t attempt = 0; attempt <= UINT32_MAX; ++attempt) {
        String_desc name(dsc_type_w);
        // The name is the prefix, the process id in hexadecimal and the counter in decimal. The
        // process id keeps processes sharing the folder apart, the counter separates files of one
        // process.
        fao_format_w(&name, u"!AS!5XL!UL", &start, process, temp_counter);
        String_desc file(dsc_type_w);
        path_join(&file, &where, &name);
        const std::u16string path = std::u16string(view_w(&file)) + ending;
        // CREATE_NEW tests and claims the name in one step, so two callers arriving at the same
        // name cannot both get it.
        win::HANDLE made = win::CreateFileW(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW,
                                            win::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != win::INVALID_HANDLE_VALUE) {
            win::CloseHandle(made);
            set_w(out, path);
            ++temp_counter;
            return cond_normal;
        }
        // Only a taken name is worth another try. Other errors, such as a denied folder, would
        // most likely recur for each name, so they end the search at once.
        if (win::GetLastError() != win::ERROR_FILE_EXISTS) {
            return zazo_errcrefil;
        }
        ++temp_counter;
    }
    return zazo_errcrefil;
}

// For report.txt beside report_2.txt, report_10.txt and report_old.txt the result is 10: "old" is
// no number and counts as -1. The result is also -1 when nothing matches or the path cannot be
// split.
std::int32_t file_highest_suffix(const String_desc* path)
{
    String_desc name(dsc_type_w);
    String_desc folder(dsc_type_w);
    String_desc type(dsc_type_w);
    if (!cond_ok(path_split(path, &name, &folder, &type))) {
        return -1;
    }
    const std::u16string base(view_w(&name));
    String_desc pattern(dsc_type_w);
    set_w(&pattern, std::u16string(view_w(&folder)) + base + u"_*" + std::u16string(view_w(&type)));
    std::int32_t highest = -1;
    File_find* listing = nullptr;
    String_desc names[3] = {String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    Cond_value status = file_find_first(&pattern, &listing, names);
    while (cond_ok(status)) {
        const std::u16string_view entry = view_w(&names[1]);
        // The Win32 search also matches 8.3 short names, so a listed long name need not begin with
        // the base and underscore. The size test keeps the substr calls within the entry.
        if (entry.size() > base.size() && equal_nocase(entry.substr(0, base.size() + 1), base + u"_")) {
            highest = std::max(highest, whole_number(entry.substr(base.size() + 1)));
        }
        // The call that ends the loop has freed the listing, so no file_find_close follows.
        status = file_find_next(listing, names);
    }
    return highest;
}

// The path is both input and result, and stays as it was on the failures returned here. The new
// name is only computed, not created, so it is not reserved for the caller.
Cond_value file_unique_name(String_desc* path)
{
    if (!cond_ok(file_exists(path))) {
        return rms_fnf;
    }
    String_desc name(dsc_type_w);
    String_desc folder(dsc_type_w);
    String_desc type(dsc_type_w);
    const Cond_value status = path_split(path, &name, &folder, &type);
    if (!cond_ok(status)) {
        return status;
    }
    const std::int32_t highest = file_highest_suffix(path);
    // The unnumbered file counts as the first, so numbering starts at 2: a highest of -1, 0 or 1
    // gives 2, and 10 gives 11.
    const std::uint32_t number = highest <= 0 ? 2u : static_cast<std::uint32_t>(highest) + 1;
    fao_format_w(path, u"!AS!AS_!UL!AS", &folder, &name, number, &type);
    return cond_normal;
}

// Looks in the reference's folder for a file related to it by name and takes the first candidate
// that exists. When none does, the result is 0, a failure status, and out is not touched.
Cond_value file_find_companion(String_desc* out, const String_desc* name, const String_desc* reference)
{
    String_desc ref_name(dsc_type_w);
    String_desc folder(dsc_type_w);
    String_desc ref_type(dsc_type_w);
    String_desc given_name(dsc_type_w);
    String_desc given_type(dsc_type_w);
    Cond_value status = path_split(reference, &ref_name, &folder, &ref_type);
    if (cond_ok(status)) {
        // No folder is requested for the given name, so one written in it plays no part in the
        // search.
        status = path_split(name, &given_name, nullptr, &given_type);
    }
    if (!cond_ok(status)) {
        return status;
    }
    const std::u16string dir(view_w(&folder));
    const std::u16string base(view_w(&ref_name));
    const std::u16string given(view_w(&given_name));
    const std::u16string type(view_w(&given_type));
    std::vector<std::u16string> candidates = {dir + given + type};
    // With equal types, the reference's name plus the given type would be the reference itself, so
    // that candidate is left out.
    if (!equal_nocase(type, view_w(&ref_type))) {
        candidates.push_back(dir + base + type);
        // A given name without a type may hold the type after the reference's name: "report_notes"
        // beside report.txt also tries report.notes, and "reportlog" tries report.log.
        if (type.empty() && !base.empty()) {
            String_desc upper_given(dsc_type_w);
            String_desc upper_base(dsc_type_w);
            set_w(&upper_given, given);
            set_w(&upper_base, base);
            std::u16string haystack(view_w(&upper_given));
            std::u16string needle(view_w(&upper_base));
            // Upper-casing in place keeps the length, so a position found in the upper-case copy
            // is also valid in the given name.
            win::CharUpperBuffW(haystack.data(), static_cast<win::DWORD>(haystack.size()));
            win::CharUpperBuffW(needle.data(), static_cast<win::DWORD>(needle.size()));
            const std::size_t found = haystack.find(needle);
            // Something must remain after the match, or rest[0] below would have no character to
            // look at.
            if (found != std::u16string::npos && found + needle.size() < given.size()) {
                std::u16string rest = given.substr(found + needle.size());
                if (rest[0] == u'_') {
                    rest[0] = u'.';
                } else if (rest[0] != u'.') {
                    rest.insert(rest.begin(), u'.');
                }
                candidates.push_back(dir + base + rest);
            }
        }
    }
    for (const auto& candidate : candidates) {
        if (exists(candidate)) {
            set_w(out, candidate);
            return cond_normal;
        }
    }
    return 0;
}

// Rebuilds the path from the names stored on disk, one component at a time. If a component cannot
// be found, the whole path is returned as given, not half corrected.
void path_true_case_n(const String_desc* path, String_desc* out)
{
    const std::string text(path->text_n() == nullptr ? "" : std::string(path->text_n(), dsc_length_n(path)));
    auto copy_unchanged = [&] {
        char* units = dsc_alloc_n(out, text.size());
        if (units != nullptr) {
            text.copy(units, text.size());
        }
    };
    std::size_t root_end = std::string::npos;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        const std::size_t server_end = text.find('\\', 2);
        root_end = server_end == std::string::npos ? server_end : server_end + 1;
    } else {
        // The root is copied as typed: in "c:\docs" the backslash is at 2, so root_end is 3. A
        // path with no such root, like "docs\a.txt", is returned unchanged.
        const std::size_t colon = text.find(':');
        const std::size_t separator = colon == std::string::npos ? colon : text.find('\\', colon);
        root_end = separator == std::string::npos ? separator : separator + 1;
    }
    if (root_end == std::string::npos) {
        copy_unchanged();
        return;
    }
    std::string result = text.substr(0, root_end);
    std::size_t start = root_end;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\\', start), text.size());
        const std::string component = text.substr(start, end - start);
        // An empty component, from a doubled backslash, is not looked up; only its separator is
        // carried over.
        if (!component.empty()) {
            const std::string probe = result + component;
            win::WIN32_FIND_DATAA data{};
            win::HANDLE find = win::FindFirstFileA(probe.c_str(), &data);
            if (find == win::INVALID_HANDLE_VALUE) {
                copy_unchanged();
                return;
            }
            win::FindClose(find);
            // The stored name may differ in length as well as case, since a short 8.3 component
            // comes back as its long name. Later probes build on this corrected prefix.
            result += data.cFileName;
        }
        if (end < text.size()) {
            result += '\\';
        }
        // After the last component this passes the end of the text and stops the loop.
        start = end + 1;
    }
    char* units = dsc_alloc_n(out, result.size());
    if (units != nullptr) {
        result.copy(units, result.size());
    }
}

// The helper takes the source first and the result second, the reverse of this function.
void path_make_legal_name(String_desc* out, const String_desc* name)
{
    (void)path_replace_illegal_chars(name, out);
}

// Returns 1 only when the file was read to its full size; otherwise 0, with checksum left alone. A
// null checksum is accepted.
int file_adler32(const String_desc* path, std::uint32_t* checksum)
{
    File_handle* handle = nullptr;
    if (!cond_ok(file_open(&handle, path, file_flag_raw | file_flag_read))) {
        return 0;
    }
    std::uint32_t sum = util_adler32_checksum(0, nullptr, 0);
    std::uint64_t total = 0;
    std::uint8_t block[1024];
    for (;;) {
        const std::uint32_t got = file_read_bytes(handle, block, sizeof block);
        // A count of 0 may mean the end or a failed read; the comparison of total with the size
        // tells them apart.
        if (got == 0) {
            break;
        }
        sum = util_adler32_checksum(sum, block, got);
        total += got;
    }
    // The size must be read before file_close, which ends the use of the handle. An empty file
    // passes as 0 >= 0 and yields the starting sum.
    const bool whole = total >= handle->size;
    (void)file_close(handle);
    if (!whole) {
        return 0;
    }
    if (checksum != nullptr) {
        *checksum = sum;
    }
    return 1;
}

Cond_value file_write_text_utf8(const String_desc* path, const String_desc* text)
{
    // Other programs read the file: a character beyond the 16-bit range is one 4-byte sequence.
    String_desc bytes(dsc_type_n);
    dsc_encode_utf8_pairs_n(&bytes, text);
    return file_replace_contents(path, bytes.text_n(), dsc_length_n(&bytes));
}
