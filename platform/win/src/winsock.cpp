// Windows Sockets start-up and host lookup over the C library's resolver.
#include "win/winsock.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "library_storage.h"

namespace win {

namespace {

constexpr WORD highest_version = 0x0202;
constexpr std::size_t host_name_capacity = 256;

std::mutex startup_lock;
int startup_count = 0;
thread_local int wsa_last_error = 0;

bool started()
{
    std::lock_guard guard(startup_lock);
    return startup_count > 0;
}

int fail_with_wsa_error(int error)
{
    wsa_last_error = error;
    return SOCKET_ERROR;
}

// The calling thread's answer record and the storage it points into, of fixed size: a thread-local
// object with a destructor is registered with the C library when a thread first touches it, which
// takes storage, and the C library ends the process when it gets none.
struct Host_record {
    HOSTENT entry;
    char name[host_record_name_bytes];
    std::array<char, 4> addresses[host_record_addresses];
    char* address_list[host_record_addresses + 1];
    char* no_aliases[1];
};
static_assert(std::is_trivially_destructible_v<Host_record>);

thread_local Host_record host_record;

struct Addrinfo_deleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// The Windows Sockets error for a lookup the resolver answered with `code`, no storage having been
// refused to it.
int lookup_error(int code)
{
    if (code == EAI_MEMORY) return WSA_NOT_ENOUGH_MEMORY;
    if (code == EAI_AGAIN) return WSATRY_AGAIN;
    return WSAHOST_NOT_FOUND;
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data)
{
    if (data == nullptr) {
        return WSAEFAULT;
    }
    const BYTE major = static_cast<BYTE>(version & 0xFF);
    const BYTE minor = static_cast<BYTE>(version >> 8);
    if (major == 0 || (major == 1 && minor == 0)) {
        return WSAVERNOTSUPPORTED;
    }
    std::memset(data, 0, sizeof *data);
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? highest_version : version;
    data->wHighVersion = highest_version;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    std::lock_guard guard(startup_lock);
    ++startup_count;
    return 0;
}

int WSACleanup()
{
    std::lock_guard guard(startup_lock);
    if (startup_count == 0) {
        return fail_with_wsa_error(WSANOTINITIALISED);
    }
    --startup_count;
    return 0;
}

int WSAGetLastError()
{
    return wsa_last_error;
}

int gethostname(char* name, int size)
{
    if (!started()) {
        return fail_with_wsa_error(WSANOTINITIALISED);
    }
    char own[host_name_capacity] = {};
    if (name == nullptr || size <= 0 || ::gethostname(own, sizeof own - 1) != 0) {
        return fail_with_wsa_error(WSAEFAULT);
    }
    const std::size_t length = std::strlen(own);
    if (length >= static_cast<std::size_t>(size)) {
        return fail_with_wsa_error(WSAEFAULT);
    }
    std::memcpy(name, own, length + 1);
    return 0;
}

const HOSTENT* gethostbyname(const char* name)
{
    if (!started()) {
        fail_with_wsa_error(WSANOTINITIALISED);
        return nullptr;
    }
    char own[host_name_capacity] = {};
    const char* wanted = name != nullptr ? name : "";
    if (*wanted == '\0') {
        if (::gethostname(own, sizeof own - 1) != 0) {
            fail_with_wsa_error(WSAHOST_NOT_FOUND);
            return nullptr;
        }
        wanted = own;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* answer = nullptr;
    const detail::Library_storage_watch watch;
    const int code = getaddrinfo(wanted, nullptr, &hints, &answer);
    const std::unique_ptr<addrinfo, Addrinfo_deleter> found(answer);
    // A lookup the resolver ran short in answers "no such name" as often as it answers that it ran
    // short, or gives fewer addresses: it is no answer at all.
    if (watch.refused()) {
        fail_with_wsa_error(WSA_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (code != 0 || found == nullptr) {
        fail_with_wsa_error(code != 0 ? lookup_error(code) : WSAHOST_NOT_FOUND);
        return nullptr;
    }
    Host_record& record = host_record;
    const char* canonical = found->ai_canonname != nullptr ? found->ai_canonname : wanted;
    const std::size_t name_length = std::min(std::strlen(canonical), sizeof record.name - 1);
    std::memcpy(record.name, canonical, name_length);
    record.name[name_length] = '\0';
    std::size_t count = 0;
    for (const addrinfo* a = found.get(); a != nullptr && count < host_record_addresses; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, a->ai_addr, sizeof address);
        std::array<char, 4> bytes{};
        std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());  // network order, as stored
        if (std::find(record.addresses, record.addresses + count, bytes) == record.addresses + count) {
            record.addresses[count++] = bytes;
        }
    }
    if (count == 0) {
        fail_with_wsa_error(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        record.address_list[i] = record.addresses[i].data();
    }
    record.address_list[count] = nullptr;
    record.no_aliases[0] = nullptr;
    record.entry.h_name = record.name;
    record.entry.h_aliases = record.no_aliases;
    record.entry.h_addrtype = AF_INET_WINDOWS;
    record.entry.h_length = 4;
    record.entry.h_addr_list = record.address_list;
    return &record.entry;
}

}  // namespace win
