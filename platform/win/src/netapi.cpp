// Network-name stand-ins over fake, process-wide share and use tables.
#include "win/netapi.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "files_internal.h"
#include "netapi_internal.h"

namespace win::detail {

namespace {

// Caps one call's batch, so a table with more entries reaches the caller over several calls joined
// by the resume handle.
constexpr std::size_t entries_per_call = 4;

// The lock guards the tables; callers hold it for as long as they keep a reference into them.
struct Network_state {
    std::mutex lock;
    Standin_network tables;
};

Network_state& network()
{
    static Network_state state;
    return state;
}

// A non-empty environment setting wins and is returned whole, neither cut nor upper-cased; a
// setting that fails conversion gives an empty name rather than falling back to the host.
std::u16string computer_name()
{
    const char* setting = std::getenv("LUMORA_COMPUTER_NAME");
    if (setting != nullptr && *setting != '\0') {
        std::u16string wide;
        return utf8_to_utf16(setting, wide) ? wide : std::u16string();
    }
    char host[256] = {};
    // The zeroed array and the length one short keep the name terminated even when gethostname
    // truncates it.
    if (gethostname(host, sizeof host - 1) != 0) {
        return {};
    }
    return computer_name_of_host(host);
}

// One block holding `count` records followed by their texts, as the network calls hand out.
template <class Record, class Fill>
BYTE* make_block(std::size_t count, std::size_t text_units, Fill fill)
{
    const std::size_t records = count * sizeof(Record);
    // The extra byte keeps the request above zero, since calloc may answer null for a size of 0
    // and an empty batch would then look like a failed allocation.
    auto* block = static_cast<BYTE*>(std::calloc(records + text_units * sizeof(char16_t) + 1, 1));
    if (block == nullptr) {
        return nullptr;
    }
    auto* texts = reinterpret_cast<char16_t*>(block + records);
    // Appends a text with its terminator and returns where it starts. Nothing checks the bounds
    // here, so `text_units` must already count every placed text plus one unit each.
    auto place = [&texts](const std::u16string& text) {
        char16_t* start = texts;
        std::copy(text.begin(), text.end(), texts);
        texts[text.size()] = 0;
        texts += text.size() + 1;
        return start;
    };
    for (std::size_t i = 0; i < count; ++i) {
        Record record{};
        fill(i, record, place);
        std::memcpy(block + i * sizeof(Record), &record, sizeof record);
    }
    return block;
}

// Serves one batch starting at the resume index and reports the entries left from there as the
// total. With 10 entries and a handle of 4, it returns 4 entries, a total of 6, a new handle of 8
// and ERROR_MORE_DATA; the next call returns the last 2, resets the handle to 0 and succeeds.
// Without a handle each call starts at the first entry.
template <class Entry, class Record, class Texts, class Fill>
DWORD enumerate(const std::vector<Entry>& all, BYTE** buffer, DWORD* entries_read, DWORD* total_entries,
                DWORD* resume_handle, Texts texts_of, Fill fill)
{
    if (buffer == nullptr || entries_read == nullptr || total_entries == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::size_t start = resume_handle != nullptr ? *resume_handle : 0;
    // A handle past the end is clamped, which keeps the subtraction below from wrapping and yields
    // an empty, successful batch.
    const std::size_t first = start < all.size() ? start : all.size();
    const std::size_t count = std::min(entries_per_call, all.size() - first);
    std::size_t units = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // `texts_of` must agree with what `fill` places, terminators included, or the texts
        // overrun the block.
        units += texts_of(all[first + i]);
    }
    *buffer = make_block<Record>(
        count, units, [&](std::size_t i, Record& record, auto& place) { fill(all[first + i], record, place); });
    if (*buffer == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *entries_read = static_cast<DWORD>(count);
    *total_entries = static_cast<DWORD>(all.size() - first);
    const bool more = first + count < all.size();
    if (resume_handle != nullptr) {
        *resume_handle = more ? static_cast<DWORD>(first + count) : 0;
    }
    return more ? ERROR_MORE_DATA : NERR_Success;
}

}  // namespace

std::u16string computer_name_of_host(std::string_view host)
{
    std::u16string wide;
    // Without a dot, find gives npos and substr keeps the whole name. "build-server-north.example"
    // ends up as "BUILD-SERVER-NO", 15 units.
    if (!utf8_to_utf16(host.substr(0, host.find('.')), wide)) {
        return {};
    }
    // Cut after the case mapping, on whole units of the 16-bit form, so that no character is split.
    return upper_case(wide).substr(0, computer_name_max_units);
}

}  // namespace win::detail

namespace win {

BOOL GetComputerNameW(char16_t* buffer, DWORD* size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = detail::computer_name();
    // The incoming size must also cover the terminator: a 15-unit name needs 16. Failure stores
    // that 16, while success stores 15, without the terminator.
    if (buffer == nullptr || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

// Replaces a two-unit local name at the head of the path with its remote name: with Z: mapped to
// \\srv\data, Z:\a\b becomes \\srv\data\a\b. The first matching use wins.
DWORD WNetGetUniversalNameW(const char16_t* local_path, DWORD level, void* buffer, DWORD* size)
{
    if (local_path == nullptr || size == nullptr || level != UNIVERSAL_NAME_INFO_LEVEL) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::u16string path(local_path);
    if (path.size() >= 2 && detail::is_separator(path[0]) && detail::is_separator(path[1])) {
        return ERROR_BAD_NET_NAME;
    }
    std::u16string universal;
    {
        auto& state = detail::network();
        // The lock is needed only for the search; `universal` owns its text, so the copy-out runs
        // after release.
        std::lock_guard guard(state.lock);
        for (const auto& use : state.tables.uses) {
            if (use.local.size() == 2 && path.size() >= 2 &&
                detail::upper_case(path.substr(0, 2)) == detail::upper_case(use.local)) {
                universal = use.remote + path.substr(2);
                break;
            }
        }
    }
    if (universal.empty()) {
        return ERROR_NOT_CONNECTED;
    }
    // Counted in bytes, not units: the 14-unit result above needs the structure plus 30 bytes.
    const std::size_t needed = sizeof(UNIVERSAL_NAME_INFOW) + (universal.size() + 1) * sizeof(char16_t);
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_MORE_DATA;
    }
    auto* bytes = static_cast<BYTE*>(buffer);
    auto* text = reinterpret_cast<char16_t*>(bytes + sizeof(UNIVERSAL_NAME_INFOW));
    std::copy(universal.begin(), universal.end(), text);
    text[universal.size()] = 0;
    // The pointer leads into the caller's own buffer, just behind the structure, so it is valid
    // only while that buffer stays in place.
    const UNIVERSAL_NAME_INFOW info{text};
    std::memcpy(bytes, &info, sizeof info);
    return NERR_Success;
}

DWORD NetShareEnum(const char16_t* /*server*/, DWORD level, BYTE** buffer, DWORD /*preferred_length*/,
                   DWORD* entries_read, DWORD* total_entries, DWORD* resume_handle)
{
    if (level != 2) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& state = detail::network();
    // Held through the whole enumeration, because `enumerate` reads the table by reference while
    // it measures and then copies the texts.
    std::lock_guard guard(state.lock);
    return detail::enumerate<Standin_share, SHARE_INFO_2>(
        state.tables.shares, buffer, entries_read, total_entries, resume_handle,
        [](const Standin_share& share) { return share.name.size() + share.path.size() + 2; },
        [](const Standin_share& share, SHARE_INFO_2& record, auto& place) {
            record.shi2_netname = place(share.name);
            record.shi2_type = share.type;
            record.shi2_path = place(share.path);
        });
}

DWORD NetUseEnum(const char16_t* /*server*/, DWORD level, BYTE** buffer, DWORD /*preferred_length*/,
                 DWORD* entries_read, DWORD* total_entries, DWORD* resume_handle)
{
    if (level != 1) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& state = detail::network();
    std::lock_guard guard(state.lock);
    return detail::enumerate<Standin_use, USE_INFO_1>(
        state.tables.uses, buffer, entries_read, total_entries, resume_handle,
        [](const Standin_use& use) { return use.local.size() + use.remote.size() + 2; },
        [](const Standin_use& use, USE_INFO_1& record, auto& place) {
            record.ui1_local = place(use.local);
            record.ui1_remote = place(use.remote);
        });
}

// Releases a block from the enumeration calls. Records and texts share one allocation, so a single
// free suffices, and null is harmless.
DWORD NetApiBufferFree(void* buffer)
{
    std::free(buffer);
    return NERR_Success;
}

// Replaces both tables at once. Blocks already handed out hold their own copies, but a resume
// handle is a plain index and will count into the new table.
void standin_set_network(const Standin_network& tables)
{
    auto& state = detail::network();
    std::lock_guard guard(state.lock);
    state.tables = tables;
}

}  // namespace win
