// Security stand-ins: SIDs, ACLs and descriptors in their Windows byte layout, the process token's
// groups, and the per-path store of access lists.
#include "win/security.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "files_internal.h"
#include "handle_table.h"
#include "security_internal.h"

namespace win::detail {

namespace {

// Builds and reads SIDs and ACLs as raw little-endian bytes, and keeps the list set for a path in
// a map in memory, not in the file system. Lists pass through acl_bytes, which takes their
// declared size, and walk_entries, which checks the entries before they are extended, handed out
// or stored. SetNamedSecurityInfoW wraps a list in a descriptor for apply_security, which copies
// it into the shared store under its lock; GetNamedSecurityInfoW copies it back out, or derives
// one from the file's mode when none is stored. An ACL or descriptor must be initialised before
// anything is added to it. Token queries report fixed group SIDs, chosen by the effective user id.
constexpr std::size_t sid_header_bytes = 8;
constexpr std::size_t sid_max_sub_authorities = 15;
constexpr std::size_t acl_header_bytes = 8;
constexpr std::size_t ace_fixed_bytes = 8;  // header and mask, before the SID

// Low byte first, whatever the host's byte order: 14 00 in hex reads as 20. The caller makes sure
// that at + 1 lies inside the span, as nothing is checked here.
std::uint16_t read16(std::span<const BYTE> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void write16(std::span<BYTE> bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<BYTE>(value & 0xFF);
    bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

std::uint32_t read32(std::span<const BYTE> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void write32(std::span<BYTE> bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
    }
}

// The length of a well-formed SID at the start of the bytes, or 0.
std::size_t sid_length(std::span<const BYTE> bytes)
{
    // Byte 0 is the revision and byte 1 the count of sub-authorities, so the size test must come
    // first: it makes both bytes readable.
    if (bytes.size() < sid_header_bytes || bytes[0] != 1 || bytes[1] > sid_max_sub_authorities) {
        return 0;
    }
    // Each sub-authority takes 4 bytes after the 8-byte header: a count of 2 gives 16, and the
    // largest count, 15, gives 68.
    const std::size_t length = sid_header_bytes + 4u * bytes[1];
    return length <= bytes.size() ? length : 0;
}

// A SID handed in by a caller: its header says how long it is.
std::span<const BYTE> sid_bytes(PSID sid)
{
    if (sid == nullptr) {
        return {};
    }
    const auto* header = static_cast<const BYTE*>(sid);
    if (header[0] != 1 || header[1] > sid_max_sub_authorities) {
        return {};
    }
    return {header, sid_header_bytes + 4u * header[1]};
}

// The bytes of an ACL as its header declares them.
std::span<BYTE> acl_bytes(ACL* acl)
{
    if (acl == nullptr) {
        return {};
    }
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    // Bytes 2 and 3 hold the size of the whole list, free space included. The span therefore shows
    // the room left for new entries, not just the part in use. A size below the header's own 8
    // bytes yields an empty span, which walk_entries refuses.
    const std::uint16_t size = read16({bytes, acl_header_bytes}, 2);
    return size < acl_header_bytes ? std::span<BYTE>{} : std::span<BYTE>{bytes, size};
}

// Offsets of the entries; nullopt when the list is malformed. `end` receives the first free byte.
std::optional<std::vector<std::size_t>> walk_entries(std::span<const BYTE> acl, std::size_t* end = nullptr)
{
    if (acl.size() < acl_header_bytes || acl[0] < 2 || acl[0] > 4) {
        return std::nullopt;
    }
    const std::uint16_t count = read16(acl, 4);
    std::vector<std::size_t> offsets;
    std::size_t at = acl_header_bytes;
    for (std::uint16_t i = 0; i < count; ++i) {
        // `at` never passes the end of the list, because each size is checked against the
        // remaining bytes before it is added; the unsigned subtraction cannot wrap.
        if (acl.size() - at < ace_fixed_bytes) {
            return std::nullopt;
        }
        const std::uint16_t size = read16(acl, at + 2);
        // The minimum of 8 also guarantees that the walk moves on, and the multiple of 4 keeps the
        // next entry aligned.
        if (size < ace_fixed_bytes || size > acl.size() - at || size % 4 != 0) {
            return std::nullopt;
        }
        const BYTE type = acl[at];
        // Only plain allow and deny entries are known here to carry a SID straight after the mask.
        // Other types pass on their size alone, so code that reads a SID must test the type first.
        if ((type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) &&
            sid_length(acl.subspan(at + ace_fixed_bytes, size - ace_fixed_bytes)) == 0) {
            return std::nullopt;
        }
        offsets.push_back(at);
        at += size;
    }
    if (end != nullptr) {
        *end = at;
    }
    return offsets;
}

// Appends one entry in the free space after the last one. All checks come before the first write,
// so a refused call leaves the list unchanged.
BOOL add_entry(ACL* acl, DWORD revision, BYTE type, DWORD flags, DWORD mask, PSID sid)
{
    const std::span<const BYTE> identifier = sid_bytes(sid);
    if (identifier.empty()) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::span<BYTE> list = acl_bytes(acl);
    std::size_t end = 0;
    if (!walk_entries(list, &end)) {
        SetLastError(ERROR_INVALID_ACL);
        return FALSE;
    }
    // The caller's revision may be higher than the list's but not lower; the list keeps the
    // revision it was initialised with.
    if (revision < list[0]) {
        SetLastError(ERROR_REVISION_MISMATCH);
        return FALSE;
    }
    // SID lengths are multiples of 4, so the entry size is too, as walk_entries demands. The
    // 12-byte Everyone SID makes a 20-byte entry.
    const std::size_t size = ace_fixed_bytes + identifier.size();
    if (size > list.size() - end) {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    list[end] = type;
    list[end + 1] = static_cast<BYTE>(flags & 0xFF);
    write16(list, end + 2, static_cast<std::uint16_t>(size));
    write32(list, end + 4, mask);
    std::memcpy(list.data() + end + ace_fixed_bytes, identifier.data(), identifier.size());
    // The count is raised last, once the entry is complete. The size in the header stays, since it
    // states the capacity and not the bytes in use.
    write16(list, 4, static_cast<std::uint16_t>(read16(list, 4) + 1));
    return TRUE;
}

// Bytes 2 to 7 take the six authority bytes in the order given, while the sub-authorities after
// them are written low byte first. One sub-authority gives 12 bytes, two give 16.
std::vector<BYTE> make_sid(const SID_IDENTIFIER_AUTHORITY& authority, std::initializer_list<DWORD> subs)
{
    std::vector<BYTE> sid(sid_header_bytes + 4 * subs.size());
    sid[0] = 1;
    sid[1] = static_cast<BYTE>(subs.size());
    std::memcpy(sid.data() + 2, authority.Value, 6);
    std::size_t at = sid_header_bytes;
    for (DWORD sub : subs) {
        write32(sid, at, sub);
        at += 4;
    }
    return sid;
}

// Built on first use and kept until the process ends, as are the two SIDs below. That lets
// make_acl's callers and the token query hold pointers to them without copying.
const std::vector<BYTE>& everyone_sid()
{
    static const std::vector<BYTE> sid = make_sid(SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID});
    return sid;
}

const std::vector<BYTE>& users_sid()
{
    static const std::vector<BYTE> sid =
        make_sid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
    return sid;
}

const std::vector<BYTE>& admins_sid()
{
    static const std::vector<BYTE> sid =
        make_sid(SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    return sid;
}

constexpr DWORD read_execute = 0x001200A9;
// Contains all the bits of read_execute, so a grant of modify needs no second entry for reading.
constexpr DWORD modify = 0x001301BF;

// An ACL with allowed entries, as bytes.
std::vector<BYTE> make_acl(const std::vector<std::pair<const std::vector<BYTE>*, DWORD>>& grants)
{
    // Sized to fit exactly, so that every add_entry below finds room. Administrators and Users
    // take 24 bytes each and Everyone 20, which with the header makes 76.
    std::size_t size = acl_header_bytes;
    for (const auto& grant : grants) {
        size += ace_fixed_bytes + grant.first->size();
    }
    std::vector<BYTE> acl(size);
    auto* list = reinterpret_cast<ACL*>(acl.data());
    // Must precede add_entry, which refuses a list whose header is still zero. The size is already
    // a multiple of 4, so the rounding in InitializeAcl loses nothing.
    InitializeAcl(list, static_cast<DWORD>(size), ACL_REVISION);
    for (const auto& grant : grants) {
        add_entry(list, ACL_REVISION, ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, grant.second,
                  const_cast<BYTE*>(grant.first->data()));
    }
    return acl;
}

// What a path's POSIX permissions amount to as a list.
std::vector<BYTE> acl_from_mode(mode_t mode)
{
    std::vector<std::pair<const std::vector<BYTE>*, DWORD>> grants;
    grants.emplace_back(&admins_sid(), FILE_ALL_ACCESS);
    grants.emplace_back(&users_sid(), (mode & S_IWGRP) != 0 ? modify : read_execute);
    if ((mode & S_IWOTH) != 0) {
        grants.emplace_back(&everyone_sid(), modify);
    } else if ((mode & S_IROTH) != 0) {
        grants.emplace_back(&everyone_sid(), read_execute);
    }
    return make_acl(grants);
}

// Maps a POSIX path to its list; `lock` must be held for any use of `lists`. An ACL without
// entries still has its 8 header bytes, so it is never mistaken for the empty vector.
struct Security_store {
    std::mutex lock;
    // An empty list stands for "no DACL" (everyone may do everything).
    std::map<std::string, std::vector<BYTE>> lists;
};

// Constructed on first use, so the order in which static objects are set up does not matter.
Security_store& store()
{
    static Security_store instance;
    return instance;
}

// Gives the group or others the permissions the list grants Users or Everyone for writing.
void mirror_permissions(const std::string& posix, std::span<const BYTE> acl)
{
    const char* setting = std::getenv("LUMORA_SECURITY_MIRROR");
    if (setting == nullptr || std::strcmp(setting, "1") != 0) {
        return;
    }
    // An empty list, which stands for no DACL, fails the walk as well, so in that case the file's
    // mode stays as it is.
    auto offsets = walk_entries(acl);
    struct stat info {};
    if (!offsets || stat(posix.c_str(), &info) != 0) {
        return;
    }
    // Keeps the set-id and sticky bits along with the nine permission bits, because chmod replaces
    // them all.
    mode_t mode = info.st_mode & 07777;
    const bool folder = S_ISDIR(info.st_mode);
    for (std::size_t at : *offsets) {
        if (acl[at] != ACCESS_ALLOWED_ACE_TYPE || (read32(acl, at + 4) & FILE_GENERIC_WRITE & ~SYNCHRONIZE) == 0) {
            continue;
        }
        const std::span<const BYTE> sid = acl.subspan(at + ace_fixed_bytes, read16(acl, at + 2) - ace_fixed_bytes);
        // The length comes from the SID's own header, not from the entry, so spare bytes behind
        // the SID do not spoil the comparison.
        const std::size_t length = sid_length(sid);
        auto same = [&](const std::vector<BYTE>& known) {
            return length == known.size() && std::memcmp(sid.data(), known.data(), length) == 0;
        };
        if (same(users_sid())) {
            // Bits are added and never taken away. A folder also gets the execute bit, without
            // which it could not be entered: a folder of 0755 becomes 0775, a file of 0644 becomes
            // 0664.
            mode |= S_IRGRP | S_IWGRP | (folder ? S_IXGRP : 0);
        } else if (same(everyone_sid())) {
            mode |= S_IROTH | S_IWOTH | (folder ? S_IXOTH : 0);
        }
    }
    chmod(posix.c_str(), mode);
}

// Carries no data; its type alone tells a token handle from other handles. The groups are worked
// out at each query.
class Token_object final : public Kernel_object {};

}  // namespace

// Copies the list, so the caller may free the descriptor and its ACL afterwards. Without a
// descriptor or a present DACL, or with a malformed list, it returns quietly and an earlier entry
// for the path stays in place.
void apply_security(const std::string& posix, const SECURITY_ATTRIBUTES* security)
{
    if (security == nullptr || security->lpSecurityDescriptor == nullptr) {
        return;
    }
    auto* descriptor = static_cast<SECURITY_DESCRIPTOR*>(security->lpSecurityDescriptor);
    if ((descriptor->Control & SE_DACL_PRESENT) == 0) {
        return;
    }
    std::vector<BYTE> list;
    // A DACL that is present but null leaves `list` empty, which is then stored as "no DACL". That
    // differs from an absent DACL, which stores nothing.
    if (descriptor->Dacl != nullptr) {
        const std::span<BYTE> bytes = acl_bytes(descriptor->Dacl);
        if (!walk_entries(bytes)) {
            return;
        }
        list.assign(bytes.begin(), bytes.end());
    }
    // Has to run before the list is moved into the store, and runs outside the lock so that file
    // system calls do not hold up other threads.
    mirror_permissions(posix, list);
    auto& shared = store();
    std::lock_guard guard(shared.lock);
    shared.lists[posix] = std::move(list);
}

void forget_security(const std::string& posix)
{
    auto& shared = store();
    std::lock_guard guard(shared.lock);
    auto it = shared.lists.lower_bound(posix);
    while (it != shared.lists.end() && it->first.compare(0, posix.size(), posix) == 0 &&
           (it->first.size() == posix.size() || it->first[posix.size()] == '/')) {
        it = shared.lists.erase(it);
    }
}

}  // namespace win::detail

namespace win {

using detail::acl_bytes;

// Looks at the zero-fill flag alone. A request for 0 bytes becomes 1, because malloc may answer 0
// with null, and null here has to mean failure.
void* GlobalAlloc(UINT flags, std::size_t bytes)
{
    void* block =
        (flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

// Null reports success, as on Windows. The Global and Local functions share the C heap, so either
// kind of block may go to either free function.
void* GlobalFree(void* block)
{
    std::free(block);
    return nullptr;
}

void* LocalAlloc(UINT flags, std::size_t bytes)
{
    return GlobalAlloc(flags, bytes);
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}

// `count` says how many of the eight values are used: with 2 the SID has 16 bytes, sub0 stands at
// offset 8, sub1 at 12, and the rest are ignored. The caller owns the block and releases it with
// FreeSid. `*sid` is written only on success.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid)
{
    if (authority == nullptr || sid == nullptr || count == 0 || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
    const std::size_t length = detail::sid_header_bytes + 4u * count;
    auto* bytes = static_cast<BYTE*>(std::malloc(length));
    if (bytes == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const std::span<BYTE> out(bytes, length);
    out[0] = 1;
    out[1] = count;
    std::memcpy(bytes + 2, authority->Value, 6);
    for (std::size_t i = 0; i < count; ++i) {
        detail::write32(out, detail::sid_header_bytes + 4 * i, subs[i]);
    }
    *sid = bytes;
    return TRUE;
}

void* FreeSid(PSID sid)
{
    std::free(sid);
    return nullptr;
}

BOOL IsValidSid(PSID sid)
{
    return detail::sid_bytes(sid).empty() ? FALSE : TRUE;
}

// Gives 0 for a null or malformed SID, without setting an error.
DWORD GetLengthSid(PSID sid)
{
    return static_cast<DWORD>(detail::sid_bytes(sid).size());
}

BOOL EqualSid(PSID a, PSID b)
{
    const auto left = detail::sid_bytes(a);
    const auto right = detail::sid_bytes(b);
    if (left.empty() || right.empty()) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // FALSE can mean "different" or "invalid". Clearing the last error lets the caller tell them
    // apart.
    SetLastError(ERROR_SUCCESS);
    return left.size() == right.size() && std::memcmp(left.data(), right.data(), left.size()) == 0 ? TRUE : FALSE;
}

// A pseudo-handle that needs no closing. OpenProcessToken compares against this value and accepts
// no other process.
HANDLE GetCurrentProcess()
{
    return INVALID_HANDLE_VALUE;
}

BOOL OpenProcessToken(HANDLE process, DWORD /*access*/, HANDLE* token)
{
    if (process != GetCurrentProcess() || token == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = detail::handle_register(std::make_unique<detail::Token_object>());
    return TRUE;
}

// Fills one block: the count, the table of entries, then the SIDs the entries point to. The usual
// pattern is two calls, the first with no buffer to learn the size.
BOOL GetTokenInformation(HANDLE token, int information_class, void* information, DWORD length, DWORD* return_length)
{
    if (detail::handle_get<detail::Token_object>(token) == nullptr) {
        return FALSE;
    }
    if (information_class != TokenGroups) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<const std::vector<BYTE>*> groups = {&detail::everyone_sid(), &detail::users_sid()};
    // Administrators is reported only when the effective user is root, which brings the SIDs from
    // 28 bytes to 44.
    if (geteuid() == 0) {
        groups.push_back(&detail::admins_sid());
    }
    const std::size_t table = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    std::size_t needed = table;
    for (const auto* sid : groups) {
        needed += sid->size();
    }
    // Set before the buffer is tested, so that a call failing for lack of space still tells the
    // size needed.
    if (return_length != nullptr) {
        *return_length = static_cast<DWORD>(needed);
    }
    if (information == nullptr || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* bytes = static_cast<BYTE*>(information);
    TOKEN_GROUPS header{};
    header.GroupCount = static_cast<DWORD>(groups.size());
    // Copies just the part before the Groups array; the entries are written in the loop. Using
    // memcpy puts no demand on the alignment of the caller's buffer.
    std::memcpy(bytes, &header, offsetof(TOKEN_GROUPS, Groups));
    std::size_t at = table;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::memcpy(bytes + at, groups[i]->data(), groups[i]->size());
        // The pointer leads into this same buffer, so the entries are good only while it stays
        // where it is; a copy made elsewhere would still point here.
        const SID_AND_ATTRIBUTES entry{bytes + at, SE_GROUP_ENABLED};
        std::memcpy(bytes + offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES), &entry, sizeof entry);
        at += groups[i]->size();
    }
    return TRUE;
}

// Writes the 8 header bytes alone and leaves the space after them untouched; the count of 0 marks
// it as free. The limit of 0xFFFF comes from the 16-bit size field.
BOOL InitializeAcl(ACL* acl, DWORD length, DWORD revision)
{
    if (acl == nullptr || length < detail::acl_header_bytes || length > 0xFFFF || revision < 2 || revision > 4) {
        SetLastError(length < detail::acl_header_bytes ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::span<BYTE> bytes(reinterpret_cast<BYTE*>(acl), detail::acl_header_bytes);
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    bytes[0] = static_cast<BYTE>(revision);
    // Rounded down to a multiple of 4, so that the list never claims more than the caller gave: 30
    // becomes 28.
    detail::write16(bytes, 2, static_cast<std::uint16_t>(length & ~DWORD{3}));
    return TRUE;
}

BOOL AddAccessAllowedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid)
{
    return detail::add_entry(acl, revision, ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid);
}

BOOL AddAccessDeniedAceEx(ACL* acl, DWORD revision, DWORD flags, DWORD mask, PSID sid)
{
    return detail::add_entry(acl, revision, ACCESS_DENIED_ACE_TYPE, flags, mask, sid);
}

// Inserts ready-made entries before the one at start_index. An index at or beyond the count, such
// as 0xFFFFFFFF, appends them.
BOOL AddAce(ACL* acl, DWORD /*revision*/, DWORD start_index, const void* entries, DWORD length)
{
    const std::span<BYTE> list = acl_bytes(acl);
    std::size_t end = 0;
    auto offsets = detail::walk_entries(list, &end);
    if (!offsets || entries == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The new entries must be whole and well-formed themselves.
    std::vector<BYTE> added(static_cast<const BYTE*>(entries), static_cast<const BYTE*>(entries) + length);
    std::size_t count = 0;
    for (std::size_t at = 0; at < added.size(); ++count) {
        if (added.size() - at < detail::ace_fixed_bytes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const std::uint16_t size = detail::read16(added, at + 2);
        if (size < detail::ace_fixed_bytes || size > added.size() - at) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        at += size;
    }
    // Room is judged against the declared size of the list, which does not grow.
    if (added.size() > list.size() - end) {
        SetLastError(ERROR_ALLOTTED_SPACE_EXCEEDED);
        return FALSE;
    }
    const std::size_t insert_at = start_index >= offsets->size() ? end : (*offsets)[start_index];
    // Opens a gap by shifting the later entries, which overlap their new place, hence memmove.
    // With entries at 8 and 28 and the end at 52, inserting 20 bytes at index 1 moves bytes 28 to
    // 51 up to 48. `added` is a copy, so the source may lie in this same list.
    std::memmove(list.data() + insert_at + added.size(), list.data() + insert_at, end - insert_at);
    std::memcpy(list.data() + insert_at, added.data(), added.size());
    detail::write16(list, 4, static_cast<std::uint16_t>(detail::read16(list, 4) + count));
    return TRUE;
}

// Hands out a pointer into the caller's list, not a copy. Writing through it changes the list, and
// a later AddAce may shift another entry into its place.
BOOL GetAce(ACL* acl, DWORD index, void** entry)
{
    const std::span<BYTE> list = acl_bytes(acl);
    auto offsets = detail::walk_entries(list);
    if (!offsets || entry == nullptr || index >= offsets->size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *entry = list.data() + (*offsets)[index];
    return TRUE;
}

BOOL IsValidAcl(ACL* acl)
{
    return detail::walk_entries(acl_bytes(acl)) ? TRUE : FALSE;
}

// Has to come first: SetSecurityDescriptorDacl and IsValidSecurityDescriptor check the revision
// set here.
BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision)
{
    if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *descriptor = SECURITY_DESCRIPTOR{};
    descriptor->Revision = static_cast<BYTE>(revision);
    return TRUE;
}

// Keeps the pointer without copying or checking the ACL, which must therefore outlive the
// descriptor's use. `present` with a null dacl means unrestricted access, while not present means
// that nothing is said about access.
BOOL SetSecurityDescriptorDacl(SECURITY_DESCRIPTOR* descriptor, BOOL present, ACL* dacl, BOOL defaulted)
{
    if (descriptor == nullptr || descriptor->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    // Both bits are cleared first, so a flag from an earlier call cannot survive into this one.
    descriptor->Control = static_cast<WORD>(descriptor->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (present) {
        descriptor->Control |= SE_DACL_PRESENT;
        if (defaulted) {
            descriptor->Control |= SE_DACL_DEFAULTED;
        }
        descriptor->Dacl = dacl;
    } else {
        descriptor->Dacl = nullptr;
    }
    return TRUE;
}

BOOL IsValidSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor)
{
    if (descriptor == nullptr || descriptor->Revision != SECURITY_DESCRIPTOR_REVISION) {
        return FALSE;
    }
    // A DACL that is present but null is valid, as it stands for unrestricted access.
    if ((descriptor->Control & SE_DACL_PRESENT) != 0 && descriptor->Dacl != nullptr) {
        return IsValidAcl(descriptor->Dacl);
    }
    return TRUE;
}

// Returns the error code itself instead of a BOOL. `descriptor` is required because it is the
// block the caller frees with LocalFree; the pointer in `dacl` leads into that block and ends with
// it.
DWORD GetNamedSecurityInfoW(const char16_t* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                            PSID* group, ACL** dacl, ACL** sacl, void** descriptor)
{
    if (type != SE_FILE_OBJECT || information != DACL_SECURITY_INFORMATION || descriptor == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    detail::Resolved_path resolved;
    if (!detail::resolve_path(name, resolved)) {
        return GetLastError();
    }
    // Needed even when a list is stored: it confirms that the path still exists and supplies the
    // mode for the fallback.
    struct stat info {};
    if (!resolved.exists || stat(resolved.posix.c_str(), &info) != 0) {
        return detail::missing_error(resolved);
    }
    std::optional<std::vector<BYTE>> list;
    {
        auto& shared = detail::store();
        std::lock_guard guard(shared.lock);
        auto found = shared.lists.find(resolved.posix);
        if (found != shared.lists.end()) {
            // Copied under the lock, so that another thread may replace or erase the stored list
            // while the answer is being built.
            list = found->second;
        }
    }
    if (!list) {
        list = detail::acl_from_mode(info.st_mode);
    }
    const std::size_t header = sizeof(SECURITY_DESCRIPTOR);
    // One block holds the descriptor and, right behind it, the ACL, so a single LocalFree releases
    // both.
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, header + list->size()));
    if (block == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    auto* result = reinterpret_cast<SECURITY_DESCRIPTOR*>(block);
    InitializeSecurityDescriptor(result, SECURITY_DESCRIPTOR_REVISION);
    ACL* copy = nullptr;
    // A stored empty list leaves `copy` null, and the caller sees a DACL that is present but null,
    // just as it was set.
    if (!list->empty()) {
        std::memcpy(block + header, list->data(), list->size());
        copy = reinterpret_cast<ACL*>(block + header);
    }
    SetSecurityDescriptorDacl(result, TRUE, copy, FALSE);
    *descriptor = result;
    if (dacl != nullptr) {
        *dacl = copy;
    }
    if (owner != nullptr) {
        *owner = nullptr;
    }
    if (group != nullptr) {
        *group = nullptr;
    }
    if (sacl != nullptr) {
        *sacl = nullptr;
    }
    return ERROR_SUCCESS;
}

// Replaces the list stored for an existing path; a null dacl stores "no DACL". Owner, group and
// sacl are ignored, and asking for anything besides the DACL is refused.
DWORD SetNamedSecurityInfoW(const char16_t* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID /*owner*/,
                            PSID /*group*/, ACL* dacl, ACL* /*sacl*/)
{
    if (type != SE_FILE_OBJECT || information != DACL_SECURITY_INFORMATION) {
        return ERROR_INVALID_PARAMETER;
    }
    detail::Resolved_path resolved;
    if (!detail::resolve_path(name, resolved)) {
        return GetLastError();
    }
    if (!resolved.exists) {
        return detail::missing_error(resolved);
    }
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    // Checked here because apply_security drops a malformed list without a word, and the call
    // would then report success.
    if (dacl != nullptr && !IsValidAcl(dacl)) {
        return ERROR_INVALID_ACL;
    }
    // The descriptor may live on the stack, since apply_security copies the list and keeps no
    // pointer to it.
    const SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    detail::apply_security(resolved.posix, &attributes);
    return ERROR_SUCCESS;
}

}  // namespace win
