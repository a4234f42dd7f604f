// The program the library refusal tests run under the failing allocator (tests/support/failing_alloc):
// one call of the platform library that goes into a C library beneath it, and what it answered, on
// the standard output.
//
//   refusal-probe lookup                    the host's own address (gethostbyname of the empty
//                                           name): "address A.B.C.D", or "error E" (WSAGetLastError)
//   refusal-probe post PORT TARGET [secure] a POST of the body "probe" to 127.0.0.1:PORT with the
//                                           request target TARGET, over TLS with "secure": "status S",
//                                           or "error E" (GetLastError)
//   refusal-probe load PATH                 LoadLibraryW of the module at PATH, tried once more when it
//                                           ran short of storage, as callers do, then an exception
//                                           thrown through its probe_call_through: "caught", or
//                                           "error E" (GetLastError), with " left mapped" when the
//                                           loader still holds the module all the same
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/wide_path.h"
#include "win/kernel.h"
#include "win/modules.h"
#include "win/wininet.h"
#include "win/winsock.h"

namespace {

int lookup()
{
    win::WSADATA data{};
    if (win::WSAStartup(win::MAKEWORD(2, 0), &data) != 0) return 1;
    const win::HOSTENT* host = win::gethostbyname("");
    if (host == nullptr) {
        std::printf("error %d\n", win::WSAGetLastError());
    } else {
        const auto* address = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
        std::printf("address %u.%u.%u.%u\n", address[0], address[1], address[2], address[3]);
    }
    win::WSACleanup();
    return 0;
}

struct Closer {
    void operator()(void* handle) const { win::InternetCloseHandle(handle); }
};
using Internet_handle = std::unique_ptr<void, Closer>;

std::u16string widened(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

int post(const char* port, const char* target, bool secure)
{
    static constexpr char body[] = "probe";
    const Internet_handle session(win::InternetOpenW(u"Probe", win::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    const Internet_handle connection(session ? win::InternetConnectW(session.get(), u"127.0.0.1",
                                                                     static_cast<win::INTERNET_PORT>(std::atoi(port)),
                                                                     nullptr, nullptr, win::INTERNET_SERVICE_HTTP, 0, 0)
                                             : nullptr);
    const win::DWORD flags = win::INTERNET_FLAG_NO_AUTO_REDIRECT | (secure ? win::INTERNET_FLAG_SECURE : 0);
    const Internet_handle request(connection ? win::HttpOpenRequestW(connection.get(), u"POST", widened(target).c_str(),
                                                                     u"HTTP/1.1", nullptr, nullptr, flags, 0)
                                             : nullptr);
    win::INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = sizeof body - 1;
    win::DWORD written = 0;
    win::DWORD status = 0;
    win::DWORD size = sizeof status;
    if (!request || !win::HttpSendRequestExW(request.get(), &buffers, nullptr, win::HSR_INITIATE, 0) ||
        !win::InternetWriteFile(request.get(), body, sizeof body - 1, &written) ||
        !win::HttpEndRequestW(request.get(), nullptr, 0, 0) ||
        !win::HttpQueryInfoW(request.get(), win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                             nullptr)) {
        std::printf("error %u\n", static_cast<unsigned>(win::GetLastError()));
    } else {
        std::printf("status %u\n", static_cast<unsigned>(status));
    }
    return 0;
}

// What the probe throws through the loaded module's frame.
struct Crossing {};

[[noreturn]] void throw_crossing()
{
    throw Crossing{};
}

int load(const char* path)
{
    const std::u16string module_path = text_test::wide_path(path);
    win::HMODULE module = win::LoadLibraryW(module_path.c_str());
    if (module == nullptr && win::GetLastError() == win::ERROR_NOT_ENOUGH_MEMORY) {
        module = win::LoadLibraryW(module_path.c_str());
    }
    if (module == nullptr) {
        const auto error = static_cast<unsigned>(win::GetLastError());
        void* left = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        if (left != nullptr) ::dlclose(left);
        std::printf("error %u%s\n", error, left != nullptr ? " left mapped" : "");
        return 0;
    }
    const auto call_through = reinterpret_cast<void (*)(void (*)())>(win::GetProcAddress(module, "probe_call_through"));
    if (call_through == nullptr) {
        std::printf("error %u\n", static_cast<unsigned>(win::GetLastError()));
    } else {
        try {
            call_through(throw_crossing);
            std::printf("not thrown\n");
        } catch (const Crossing&) {
            std::printf("caught\n");
        }
    }
    win::FreeLibrary(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "lookup") == 0) return lookup();
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "post") == 0) {
        return post(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "secure") == 0);
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) return load(argv[2]);
    std::fprintf(stderr, "usage: refusal-probe lookup | post PORT TARGET [secure] | load PATH\n");
    return 2;
}
