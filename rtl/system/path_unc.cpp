// UNC names: a path on a mapped drive takes the drive's remote name; a path below a disk share of
// this computer takes the share's name.
#include <optional>
#include <string>
#include <vector>

#include "rtl/system/path_parts.h"
#include "rtl/system/sys_text_internal.h"
#include "win/files.h"
#include "win/netapi.h"

using sys_detail::equal_nocase;
using sys_detail::is_separator;
using sys_detail::set_w;
using sys_detail::view_w;

namespace {

// Needs a server and something after it: "\\srv\share" passes, while "\\srv" and "\\srv\" do not.
// The search starts at 3 because unit 2 is already known to belong to the server name. Forward
// slashes do not count here.
bool is_unc(std::u16string_view path)
{
    if (path.size() < 3 || path[0] != u'\\' || path[1] != u'\\' || path[2] == 0 || path[2] == u'\\') {
        return false;
    }
    const std::size_t separator = path.find(u'\\', 3);
    return separator != std::u16string_view::npos && separator + 1 < path.size();
}

bool is_rooted(std::u16string_view path)
{
    // The drive is skipped only for the test, on the local view: "C:\x" is rooted, "C:x" is not.
    if (path.size() >= 2 && path[1] == u':') {
        path.remove_prefix(2);
    }
    return !path.empty() && is_separator(path[0]);
}

// Takes digits 1 to 9 only, so COM0 is an ordinary name here, while path_is_valid_file_name
// refuses it. The whole name must match, so "nul.txt" is no device.
bool is_device_name(std::u16string_view name)
{
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"CLOCK$", u"NUL"}) {
        if (equal_nocase(name, device)) {
            return true;
        }
    }
    return name.size() == 4 && name[3] >= u'1' && name[3] <= u'9' &&
           (equal_nocase(name.substr(0, 3), u"COM") || equal_nocase(name.substr(0, 3), u"LPT"));
}

// True means that no UNC name should be looked for. "C:\nul" stays local because its last
// component is a device, and "data\a.icc" because it is not rooted.
bool keeps_local_form(std::u16string_view path)
{
    if (path.empty() || is_unc(path) || !is_rooted(path)) {
        return true;
    }
    const std::size_t last = path.rfind(u'\\');
    return is_device_name(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

// Drops repeated prefixes, so ".\.\a" becomes "a". "..\a" is kept, since its second unit is a dot
// and not a separator.
std::u16string_view without_dot_prefixes(std::u16string_view text)
{
    while (text.size() >= 2 && text[0] == u'.' && is_separator(text[1])) {
        text.remove_prefix(2);
    }
    return text;
}

// When `local` is a folder prefix of the path: the rest of the path after the separators that
// follow it (possibly empty).
std::optional<std::u16string_view> rest_below(std::u16string_view local, std::u16string_view path)
{
    local = without_dot_prefixes(local);
    path = without_dot_prefixes(path);
    // A share of a whole drive has the path "C:\"; cut to "C:", it matches everything on that
    // drive.
    while (!local.empty() && is_separator(local.back())) {
        local.remove_suffix(1);
    }
    // An empty `local` would be a prefix of every path, so a share or use without a local path is
    // refused here.
    if (local.empty() || path.size() < local.size() || !equal_nocase(path.substr(0, local.size()), local)) {
        return std::nullopt;
    }
    std::u16string_view rest = path.substr(local.size());
    // The prefix must end at a component boundary: "C:\data" does not contain "C:\database\x".
    if (!rest.empty() && !is_separator(rest[0])) {
        return std::nullopt;
    }
    while (!rest.empty() && is_separator(rest[0])) {
        rest.remove_prefix(1);
    }
    // The rest is a view into the caller's path and is valid only as long as that text.
    return rest;
}

std::u16string computer_name()
{
    // Asked again with the size it names, so a long name is never cut.
    std::vector<char16_t> buffer(win::MAX_PATH);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // `size` goes in as the capacity. On success it comes back as the length without the
        // terminator, and on overflow as the size needed.
        auto size = static_cast<win::DWORD>(buffer.size());
        if (win::GetComputerNameW(buffer.data(), &size)) {
            return std::u16string(buffer.data(), size);
        }
        // Stops on any other error, and also when the reported size asks for no larger buffer, as
        // another try would then fail the same way. The caller gets an empty name.
        if (win::GetLastError() != win::ERROR_BUFFER_OVERFLOW || size <= buffer.size()) {
            break;
        }
        buffer.resize(size);
    }
    return {};
}

// Calls `visit` for every entry of an enumeration that answers in chunks.
template <class Record, class Enumerate, class Visit>
void for_each_entry(win::DWORD level, Enumerate enumerate, Visit visit)
{
    // Carries the position from one chunk to the next, so it must live outside the loop; resetting
    // it would start the enumeration again.
    win::DWORD resume = 0;
    for (;;) {
        win::BYTE* block = nullptr;
        win::DWORD read = 0;
        win::DWORD total = 0;
        const win::DWORD status = enumerate(nullptr, level, &block, win::MAX_PREFERRED_LENGTH, &read, &total, &resume);
        // The call allocates the block, which has to be freed in each round, even when the status
        // is an error. The records and the texts they point to die with it, so `visit` must copy
        // what it wants to keep.
        if (block != nullptr) {
            if (status == win::NERR_Success || status == win::ERROR_MORE_DATA) {
                const auto* records = reinterpret_cast<const Record*>(block);
                for (win::DWORD i = 0; i < read; ++i) {
                    visit(records[i]);
                }
            }
            win::NetApiBufferFree(block);
        }
        // Any error ends the enumeration quietly; entries visited before it still count.
        if (status != win::ERROR_MORE_DATA) {
            return;
        }
    }
}

std::u16string_view text_of(const char16_t* text)
{
    // Building a string view from a null pointer is undefined, so null becomes an empty text.
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The UNC name of a local path from this computer's shares, else from its network uses.
std::optional<std::u16string> lookup_shares(std::u16string_view path, bool include_special)
{
    const std::u16string computer = computer_name();
    if (computer.empty()) {
        return std::nullopt;
    }
    std::u16string best;
    std::size_t best_length = 0;
    bool matched = false;
    // Level 2 is used because its records carry the local path of each share, which the match
    // needs.
    for_each_entry<win::SHARE_INFO_2>(2, win::NetShareEnum, [&](const win::SHARE_INFO_2& share) {
        // STYPE_DISKTREE is 0, so an administrative disk share such as C$ has exactly the type
        // STYPE_SPECIAL. IPC$ carries further type bits and is never taken.
        const bool disk =
            share.shi2_type == win::STYPE_DISKTREE || (include_special && share.shi2_type == win::STYPE_SPECIAL);
        const std::u16string_view local = text_of(share.shi2_path);
        if (!disk) {
            return;
        }
        auto rest = rest_below(local, path);
        // The longest local path wins, in whatever order the shares come: for "C:\data\icc\a.icc"
        // a share of "C:\data\icc" beats one of "C:\data". With equal lengths the first is kept.
        if (!rest || (matched && local.size() <= best_length)) {
            return;
        }
        matched = true;
        best_length = local.size();
        // A share "icc" of "C:\data\icc" on computer PC turns "C:\data\icc\a.icc" into
        // "\\PC\icc\a.icc".
        best = u"\\\\" + computer + u"\\" + std::u16string(text_of(share.shi2_netname));
        if (!rest->empty()) {
            best += u"\\" + std::u16string(*rest);
        }
    });
    // Network uses are asked only when no share matched. There the first match stands;
    // for_each_entry cannot be stopped early, so the later entries are just skipped.
    if (!matched) {
        for_each_entry<win::USE_INFO_1>(1, win::NetUseEnum, [&](const win::USE_INFO_1& use) {
            auto rest = rest_below(text_of(use.ui1_local), path);
            if (matched || !rest) {
                return;
            }
            matched = true;
            best = std::u16string(text_of(use.ui1_remote));
            if (!rest->empty()) {
                best += u"\\" + std::u16string(*rest);
            }
        });
    }
    if (best.empty()) {
        return std::nullopt;
    }
    return best;
}

}  // namespace

bool path_keeps_local_form(const String_desc* path)
{
    return keeps_local_form(view_w(path));
}

int path_is_local_fixed_drive(const String_desc* path)
{
    const std::u16string_view text = view_w(path);
    if (text.empty()) {
        return 1;
    }
    const bool letter = (text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z');
    if (text.size() < 2 || !letter || text[1] != u':') {
        return 0;
    }
    // GetDriveTypeW wants the root with its trailing backslash, so "c:\x\y" is asked about as
    // "c:\".
    const char16_t root[] = {text[0], u':', u'\\', 0};
    return win::GetDriveTypeW(root) == win::DRIVE_FIXED ? 1 : 0;
}

int path_to_unc(const String_desc* path, String_desc* out, bool include_special_shares)
{
    std::u16string text(view_w(path));
    if (text.empty()) {
        return 0;
    }
    // A bare "C:" becomes "C:\"; without the separator it would not count as rooted and would be
    // returned as it is.
    if (text.size() < 3 && text.size() >= 2 && text[1] == u':') {
        text.push_back(u'\\');
    }
    if (keeps_local_form(text)) {
        set_w(out, text);
        return 1;
    }
    // Elements of max_align_t align the buffer for the structure placed at its start. The text it
    // points to lies in the same buffer, so it must be copied to `out` before the buffer goes.
    std::vector<std::max_align_t> buffer(1024 / sizeof(std::max_align_t));
    auto size = static_cast<win::DWORD>(buffer.size() * sizeof(std::max_align_t));
    win::DWORD status = win::WNetGetUniversalNameW(text.c_str(), win::UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    if (status == win::ERROR_MORE_DATA) {
        // The extra element rounds up: with 16-byte elements, 1030 needed bytes give 65 elements,
        // or 1040 bytes.
        buffer.resize(size / sizeof(std::max_align_t) + 1);
        size = static_cast<win::DWORD>(buffer.size() * sizeof(std::max_align_t));
        status = win::WNetGetUniversalNameW(text.c_str(), win::UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        // A second failure ends here with `out` unchanged and without a look at the shares.
        if (status != win::NERR_Success) {
            return 0;
        }
    }
    if (status == win::NERR_Success) {
        const auto* info = reinterpret_cast<const win::UNIVERSAL_NAME_INFOW*>(buffer.data());
        const std::u16string_view universal = text_of(info->lpUniversalName);
        set_w(out, universal.empty() ? std::u16string_view(text) : universal);
        return universal.empty() ? 0 : 1;
    }
    // Only these two statuses lead to the share lookup. When it finds nothing, `out` keeps what it
    // held; any other error puts the path into `out` and returns 0.
    if (status == win::ERROR_BAD_NET_NAME || status == win::NERR_UseNotFound) {
        auto found = lookup_shares(text, include_special_shares);
        if (!found) {
            return 0;
        }
        set_w(out, *found);
        return 1;
    }
    set_w(out, text);
    return 0;
}

int path_to_unc_name(const String_desc* path, String_desc* out)
{
    return path_to_unc(path, out, false) != 0 ? 1 : 0;
}

int path_make_unc(String_desc* path)
{
    // The local form is ruled out first because path_to_unc also returns 1 for a path it merely
    // kept. A bare "Z:" is not rooted, so it stops here with 0.
    if (path_is_local_fixed_drive(path) != 0 || path_keeps_local_form(path)) {
        return 0;
    }
    // The name is built in a separate descriptor, so a failed lookup leaves `path` as it was.
    String_desc unc(dsc_type_w);
    if (path_to_unc(path, &unc, false) == 0) {
        return 0;
    }
    dsc_assign_w(path, &unc);
    return 1;
}
