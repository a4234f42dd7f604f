// The platform library's calls into the C libraries beneath it (the resolver, libcurl, the TLS
// library and the dynamic loader) with one of their requests for storage refused, by the failing allocator preloaded into a
// probe program (tests/refusal_probe): such a call fails as out of memory, whatever the library
// answered, and a request goes out whole or not at all. The failing allocator builds only without a
// sanitizer, so elsewhere these tests are skipped.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

#if defined(LUMORA_REFUSAL_PROBE) && defined(LUMORA_FAILING_ALLOC)
const std::string probe_program = LUMORA_REFUSAL_PROBE;
const std::string failing_allocator = LUMORA_FAILING_ALLOC;
const std::string crossed_module = LUMORA_CROSSED_MODULE;
#else
const std::string probe_program;
const std::string failing_allocator;
const std::string crossed_module;
#endif
constexpr const char* not_built = "the failing allocator is built only without a sanitizer";

// What the probe answered, and what the failing allocator counted.
struct Probe_run {
    std::string answer;  // the probe's line, without its line feed
    unsigned long allocations = 0;
    std::map<std::string, std::pair<unsigned long, unsigned long>> within;  // function: first, last
};

// Runs the probe with `arguments`, its `fail_at`-th allocation refused (0: none), the failing
// allocator noting where the comma-separated `within` functions allocate.
Probe_run run_probe(const std::vector<std::string>& arguments, unsigned long fail_at, const std::string& within = {})
{
    const Temp_folder folder("lumora-refusal");
    // The dynamic loader parts LD_PRELOAD at blanks and colons, with no escape for either: the allocator
    // is named there by its file name alone, found through LD_LIBRARY_PATH in its folder (which holds
    // no other library), so that a build whose path holds a blank preloads it too.
    const std::filesystem::path allocator(failing_allocator);
    std::string command = "LD_LIBRARY_PATH='" + allocator.parent_path().string() + "' LD_PRELOAD='" +
                          allocator.filename().string() + "' LUMORA_ALLOC_COUNT_FILE='" + (folder / "count").string() +
                          "' LUMORA_FAIL_ALLOC=" + std::to_string(fail_at) + " LUMORA_ALLOC_WITHIN='" + within + "' '" +
                          probe_program + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " >'" + (folder / "answer").string() + "'";
    const int status = std::system(command.c_str());

    Probe_run run;
    const std::string printed = folder.read("answer");
    run.answer = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? printed.substr(0, printed.find('\n'))
                                                               : "probe ended with status " + std::to_string(status);
    std::istringstream counts(folder.read("count"));
    for (std::string line; std::getline(counts, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "allocations") {
            words >> run.allocations;
        } else if (word == "within") {
            std::string name;
            unsigned long first = 0;
            unsigned long last = 0;
            words >> name >> first >> last;
            run.within[name] = {first, last};
        }
    }
    return run;
}

// The allocations from the first made inside one of `functions` to the last, in a run with storage
// to spare.
std::pair<unsigned long, unsigned long> window(const Probe_run& spare, const std::vector<std::string>& functions)
{
    std::pair<unsigned long, unsigned long> span{0, 0};
    for (const auto& name : functions) {
        const auto found = spare.within.find(name);
        if (found == spare.within.end()) continue;
        span.first = span.first == 0 ? found->second.first : std::min(span.first, found->second.first);
        span.second = std::max(span.second, found->second.second);
    }
    return span;
}

// A server that takes each connection and closes it at once: a handshake with it fails.
class Closing_server {
public:
    Closing_server()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stopping_) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) ::close(connection);
            }
        });
    }
    ~Closing_server()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    Closing_server(const Closing_server&) = delete;
    Closing_server& operator=(const Closing_server&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The resolver answers "no such name" as often as it answers that it ran short, or gives the address
// all the same: a lookup during which it was refused storage is no answer, and never the machine
// without an address that the plug-in would name "localhost".
TEST(Library_refusal, ALookupTheResolverRanShortInFailsAsOutOfMemory)
{
    if (probe_program.empty()) GTEST_SKIP() << not_built;
    const Probe_run spare = run_probe({"lookup"}, 0, "getaddrinfo");
    ASSERT_TRUE(spare.answer.starts_with("address ")) << spare.answer;
    const auto [first, last] = window(spare, {"getaddrinfo"});
    ASSERT_NE(first, 0U);
    for (unsigned long n = first; n <= last; ++n) {
        EXPECT_EQ(run_probe({"lookup"}, n).answer, "error 8") << "allocation " << n;  // WSA_NOT_ENOUGH_MEMORY
    }
}

// libcurl that could not copy the query of the target sends the request without it and answers
// success: a request during which libcurl was refused storage is not sent, or fails as out of
// memory once sent; what reaches the server is always the request asked for.
TEST(Library_refusal, ARequestLibcurlRanShortInGoesOutWholeOrNotAtAll)
{
    if (probe_program.empty()) GTEST_SKIP() << not_built;
    lumora_test::Http_test_server server([](const lumora_test::Http_request&) {
        lumora_test::Http_reply reply;
        reply.body = "ok";
        return reply;
    });
    const std::string target = "/jmf?file=%2Fproofs%2Fjob%207.pdf";
    const std::vector<std::string> post{"post", std::to_string(server.port()), target};
    const Probe_run spare = run_probe(post, 0, "curl_easy_init,curl_multi_perform");
    ASSERT_EQ(spare.answer, "status 200");
    const auto [first, last] = window(spare, {"curl_easy_init", "curl_multi_perform"});
    ASSERT_NE(first, 0U);
    for (unsigned long n = first; n <= last; ++n) {
        const std::size_t before = server.requests().size();
        const std::string answer = run_probe(post, n).answer;
        const auto requests = server.requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].target, target) << "allocation " << n;
            EXPECT_EQ(requests[i].body, "probe") << "allocation " << n;
        }
        if (answer == "status 200") {
            EXPECT_EQ(requests.size(), before + 1) << "allocation " << n;
        } else {
            EXPECT_EQ(answer, "error 8") << "allocation " << n;  // ERROR_NOT_ENOUGH_MEMORY
        }
    }
}

// The TLS library sets itself up in libcurl's set-up, on a process's first request, and answers
// success for a set-up it cut short; a plain request needs none of it. Storage refused to it there,
// or while it makes a secure connection's session, fails the request as out of memory.
TEST(Library_refusal, TheTlsLibraryRunningShortFailsTheRequestAsOutOfMemory)
{
    if (probe_program.empty()) GTEST_SKIP() << not_built;
    lumora_test::Http_test_server server([](const lumora_test::Http_request&) { return lumora_test::Http_reply{}; });
    const std::vector<std::string> post{"post", std::to_string(server.port()), "/jmf"};
    const Probe_run spare = run_probe(post, 0, "OPENSSL_init_ssl");
    ASSERT_EQ(spare.answer, "status 200");
    const auto [first, last] = window(spare, {"OPENSSL_init_ssl"});
    ASSERT_NE(first, 0U);
    // Some thousands of allocations: every 97th of them.
    for (unsigned long n = first; n <= last; n += 97) {
        EXPECT_EQ(run_probe(post, n).answer, "error 8") << "allocation " << n;
    }

    const Closing_server closing;
    ASSERT_NE(closing.port(), 0);
    const std::vector<std::string> secure{"post", std::to_string(closing.port()), "/jmf", "secure"};
    const Probe_run refused_handshake = run_probe(secure, 0, "SSL_new");
    ASSERT_EQ(refused_handshake.answer, "error 12157");  // ERROR_INTERNET_SECURITY_CHANNEL_ERROR
    const auto [session_first, session_last] = window(refused_handshake, {"SSL_new"});
    ASSERT_NE(session_first, 0U);
    for (unsigned long n = session_first; n <= session_last; ++n) {
        EXPECT_EQ(run_probe(secure, n).answer, "error 8") << "allocation " << n;
    }
}

// The dynamic loader records where a module's code lies as the last step of a load, once a module
// that stays loaded once loaded (as the viewer keeps the plug-in) is kept for good: storage refused
// there fails the load yet leaves the module mapped without the record, and the next load of it is
// handed that module. An exception thrown through its frames would find no handler and end the
// process; LoadLibraryW refuses such a module as out of memory instead, at every try.
TEST(Library_refusal, AModuleTheLoaderKeptNoRecordOfIsRefusedAsOutOfMemory)
{
    if (probe_program.empty()) GTEST_SKIP() << not_built;
    const std::vector<std::string> load{"load", crossed_module};
    const Probe_run spare = run_probe(load, 0, "dlopen");
    ASSERT_EQ(spare.answer, "caught");
    const auto [first, last] = window(spare, {"dlopen"});
    ASSERT_NE(first, 0U);
    bool left_mapped = false;
    for (unsigned long n = first; n <= last; ++n) {
        const std::string answer = run_probe(load, n).answer;
        left_mapped = left_mapped || answer == "error 8 left mapped";
        EXPECT_TRUE(answer == "caught" || answer.starts_with("error 8")) << "allocation " << n << ": " << answer;
    }
    if (!left_mapped)
        GTEST_SKIP()
            << "no load the dynamic loader failed left the module mapped: it records a module before it keeps it";
}

}  // namespace
