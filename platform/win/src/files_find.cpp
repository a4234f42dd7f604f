// Directory listings: FindFirstFileW / FindNextFileW and their 8-bit forms.
//
// A listing is read whole when it starts and sorted, so that its order is the same on every file
// system and every run: "." and ".." first, then by upper-cased name, then by exact name.
#include "win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files_internal.h"
#include "handle_table.h"
#include "win/nls.h"

namespace win::detail {

namespace {

// Reads a folder in one pass and then hands its entries out one call at a time. start_listing
// splits the pattern into folder and name, filters and sorts the entries, and puts them in a
// Find_object behind a handle; advance moves that object's index on and fills the caller's record.
// The first call already uses up an entry, later calls go on from there, and FindClose ends the
// listing. Files made or removed in between do not change a listing already started. The wide and
// 8-bit forms share this path and differ in fill and in converting the pattern.
struct Found_entry {
    std::u16string name;
    std::u16string upper;
    DWORD attributes = 0;
    FILETIME creation{};
    FILETIME last_access{};
    FILETIME last_write{};
    std::uint64_t size = 0;
};

class Find_object final : public Kernel_object {
public:
    std::vector<Found_entry> entries;
    // Index of the entry to hand out next; it only moves forward.
    std::size_t next = 0;
};

// Windows wildcards on upper-cased text: "*" any run, "?" one unit.
bool wildcard_match(std::u16string_view pattern, std::u16string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    // The last star seen, with `resume` marking where its run ends so far. On a mismatch the star
    // takes one more unit and matching restarts behind it: "*AB" on "AAB" matches the first A,
    // fails on the second, resumes at 1 and then matches AB.
    std::size_t star = std::u16string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Leftover stars match an empty run, so "A*" accepts "A".
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

// Names Windows could not show are left out rather than handed on to parsers that would refuse them.
bool showable(std::u16string_view name)
{
    // A backslash is an ordinary character in a POSIX file name but would split the name in a
    // Windows path.
    return check_component(name, false) == ERROR_SUCCESS && name.find_first_of(u"\\/") == std::u16string_view::npos;
}

bool describe(const std::string& posix, std::u16string name, Found_entry& entry)
{
    struct stat link {};
    // An entry deleted since readdir returned it is simply dropped from the listing.
    if (lstat(posix.c_str(), &link) != 0) {
        return false;
    }
    struct stat target {};
    // The target counts only for the attributes; times and size are those of the link itself.
    const bool has_target = S_ISLNK(link.st_mode) && stat(posix.c_str(), &target) == 0;
    entry.attributes = attributes_from_stat(link, has_target ? &target : nullptr);
    if (S_ISLNK(link.st_mode) && !has_target) {
        entry.attributes &= ~FILE_ATTRIBUTE_READONLY;  // a dangling link has no permissions of its own
    }
    entry.creation = creation_time(AT_FDCWD, posix.c_str(), AT_SYMLINK_NOFOLLOW, link.st_ctim);
    entry.last_access = filetime_from_timespec(link.st_atim);
    entry.last_write = filetime_from_timespec(link.st_mtim);
    entry.size = S_ISREG(link.st_mode) ? static_cast<std::uint64_t>(link.st_size) : 0;
    // Must come before the next line, which moves `name` away.
    entry.upper = upper_case(name);
    entry.name = std::move(name);
    return true;
}

std::string join(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

HANDLE start_listing(const char16_t* pattern)
{
    if (pattern == nullptr || pattern[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string text(pattern);
    std::size_t split = text.find_last_of(u"\\/");
    if (split == std::u16string::npos && text.size() >= 2 && text[1] == u':') {
        split = 1;  // "X:name": the folder is the drive's current folder
    }
    // The separator stays with the folder, so that "C:\" remains the root and does not become
    // "C:", the drive's current folder. For "C:\a\*.txt" split is 4, giving "C:\a\" and "*.txt".
    std::u16string folder = split == std::u16string::npos ? u"." : text.substr(0, split + 1);
    const std::u16string name_pattern = split == std::u16string::npos ? text : text.substr(split + 1);
    if (check_component(name_pattern, true) != ERROR_SUCCESS) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    Resolved_path resolved;
    if (!resolve_path(folder.c_str(), resolved)) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    // stat follows links, so a link to a folder can be listed.
    if (!resolved.exists || stat(resolved.posix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A pattern that ends in a separator names no entry. Testing this after the folder lets a
    // missing folder report its own error.
    if (name_pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string wanted = upper_case(name_pattern);
    // "*.*" must also find names without a dot, such as "README", which wildcard_match would
    // refuse.
    const bool everything = wanted == u"*.*" || wanted == u"*";
    auto matches = [&](const std::u16string& upper) { return everything || wildcard_match(wanted, upper); };

    auto listing = std::make_unique<Find_object>();
    std::vector<Found_entry> names;
    DIR* dir = opendir(resolved.posix.c_str());
    if (dir == nullptr) {
        set_error_from_errno(errno);
        return INVALID_HANDLE_VALUE;
    }
    while (const dirent* item = readdir(dir)) {
        const std::string stored = item->d_name;
        std::u16string wide;
        // Names stay below MAX_PATH because fill copies them into cFileName without a bound of its
        // own.
        if (!utf8_to_utf16(stored, wide) || wide.size() >= MAX_PATH) {
            continue;
        }
        const bool dots = wide == u"." || wide == u"..";
        // The dot entries skip the name test but still have to match, so "*.txt" lists neither.
        if ((!dots && !showable(wide)) || !matches(upper_case(wide))) {
            continue;
        }
        Found_entry entry;
        if (describe(join(resolved.posix, stored), std::move(wide), entry)) {
            names.push_back(std::move(entry));
        }
    }
    closedir(dir);
    auto rank = [](const Found_entry& entry) { return entry.name == u"." ? 0 : entry.name == u".." ? 1 : 2; };
    std::sort(names.begin(), names.end(), [&](const Found_entry& a, const Found_entry& b) {
        if (rank(a) != rank(b)) {
            return rank(a) < rank(b);
        }
        return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
    });
    if (names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    listing->entries = std::move(names);
    return handle_register(std::move(listing));
}

template <class Data>
void fill_common(const Found_entry& entry, Data& data)
{
    // The zeros also end the file name, since both forms of fill write it without a terminator.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = entry.attributes;
    data.ftCreationTime = entry.creation;
    data.ftLastAccessTime = entry.last_access;
    data.ftLastWriteTime = entry.last_write;
    data.nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
}

bool fill(const Found_entry& entry, WIN32_FIND_DATAW& data)
{
    fill_common(entry, data);
    std::copy(entry.name.begin(), entry.name.end(), data.cFileName);
    return true;
}

bool fill(const Found_entry& entry, WIN32_FIND_DATAA& data)
{
    fill_common(entry, data);
    BOOL lossy = FALSE;
    const int made = WideCharToMultiByte(CP_ACP, 0, entry.name.data(), static_cast<int>(entry.name.size()),
                                         data.cFileName, static_cast<int>(MAX_PATH - 1), nullptr, &lossy);
    // A name the code page cannot express is refused, so the 8-bit listing skips it instead of
    // giving an altered name that would not open the file.
    return made > 0 && !lossy;
}

// The next entry the caller's form can hold; false at the end.
template <class Data>
bool advance(Find_object& listing, Data& data)
{
    while (listing.next < listing.entries.size()) {
        // The index moves on before the result is known, so a refused entry is not tried again.
        if (fill(listing.entries[listing.next++], data)) {
            return true;
        }
    }
    return false;
}

template <class Data>
HANDLE first(const char16_t* pattern, Data* data)
{
    HANDLE handle = start_listing(pattern);
    if (handle == INVALID_HANDLE_VALUE) {
        return handle;
    }
    Data scratch{};
    // The 8-bit form may refuse every entry; the handle is then closed here, because the caller
    // never receives it. With null `data` the entry goes to `scratch` and is still used up.
    if (!advance(*handle_get<Find_object>(handle), data != nullptr ? *data : scratch)) {
        handle_close(handle);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

template <class Data>
BOOL next(HANDLE find, Data* data)
{
    auto* listing = handle_get<Find_object>(find);
    if (listing == nullptr) {
        return FALSE;
    }
    Data scratch{};
    if (!advance(*listing, data != nullptr ? *data : scratch)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

}  // namespace win::detail

namespace win {

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data)
{
    return detail::first(pattern, data);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    return detail::next(find, data);
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (pattern == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const auto length = std::strlen(pattern);
    std::u16string wide(length, u'\0');
    // An empty pattern skips the conversion and is refused by start_listing.
    if (length > 0 && MultiByteToWideChar(CP_ACP, 0, pattern, static_cast<int>(length), wide.data(),
                                          static_cast<int>(length)) != static_cast<int>(length)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return detail::first(wide.c_str(), data);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    return detail::next(find, data);
}

BOOL FindClose(HANDLE find)
{
    // The lookup comes first so that a handle that is not a listing is refused and not closed.
    if (detail::handle_get<detail::Find_object>(find) == nullptr || !detail::handle_close(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
