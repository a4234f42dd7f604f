// Windows Sockets start-up and host lookup over the C library's resolver.
#include "win/winsock.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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

// The calling thread's answer record and the storage it points into.
struct Host_record {
    HOSTENT entry{};
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> address_list;
    char* no_aliases[1] = {nullptr};
};

thread_local Host_record host_record;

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
    std::string wanted = name != nullptr ? name : "";
    if (wanted.empty()) {
        char own[host_name_capacity] = {};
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
    addrinfo* found = nullptr;
    if (getaddrinfo(wanted.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        fail_with_wsa_error(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    Host_record& record = host_record;
    record.name = found->ai_canonname != nullptr ? found->ai_canonname : wanted;
    record.addresses.clear();
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, a->ai_addr, sizeof address);
        std::array<char, 4> bytes{};
        std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());  // network order, as stored
        if (std::find(record.addresses.begin(), record.addresses.end(), bytes) == record.addresses.end()) {
            record.addresses.push_back(bytes);
        }
    }
    freeaddrinfo(found);
    if (record.addresses.empty()) {
        fail_with_wsa_error(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    record.address_list.clear();
    for (auto& bytes : record.addresses) {
        record.address_list.push_back(bytes.data());
    }
    record.address_list.push_back(nullptr);
    record.entry.h_name = record.name.data();
    record.entry.h_aliases = record.no_aliases;
    record.entry.h_addrtype = AF_INET_WINDOWS;
    record.entry.h_length = 4;
    record.entry.h_addr_list = record.address_list.data();
    return &record.entry;
}

}  // namespace win
