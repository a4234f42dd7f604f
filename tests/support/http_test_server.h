// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: it records every request as it
// arrived (head and body bytes) and answers each with what the test's handler returns. One
// connection at a time, one request per connection ("Connection: close"). It listens from
// construction to destruction on a port the system chooses. Given a certificate and its key, it
// speaks HTTPS: each connection starts with a TLS handshake, and one that fails is closed.
#ifndef LUMORA_TESTS_SUPPORT_HTTP_TEST_SERVER_H
#define LUMORA_TESTS_SUPPORT_HTTP_TEST_SERVER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_certificates.h"

namespace lumora_test {

struct Http_request {
    std::string method;
    std::string target;   // as on the request line
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // exactly the bytes after the head (Content-Length of them)

    // The first header of that name (compared without regard to case), or empty.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct Http_reply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sent in pieces of this many bytes with `pause_ms` between them (0: at once).
    std::size_t piece = 0;
    int pause_ms = 5;
    // When set, these bytes go out instead of the answer made of the fields above (a head cut off, a
    // status line that is no HTTP), in pieces as above, and the connection closes.
    std::optional<std::string> raw;
    // Waits this long before answering (the wait ends early when the server stops).
    int delay_ms = 0;
    // When set, called once the first `part` bytes of the body (of `raw`, when set) went out and
    // before the rest goes: a test that must see the client act on the start of an answer waits there
    // (with a time limit of its own, the server's thread waiting with it).
    std::size_t part = 0;
    std::function<void()> before_rest;
};

class Http_test_server {
public:
    using Handler = std::function<Http_reply(const Http_request&)>;

    explicit Http_test_server(Handler handler);
    // An HTTPS server presenting `identity`.
    Http_test_server(Handler handler, const Tls_identity& identity);
    ~Http_test_server();
    Http_test_server(const Http_test_server&) = delete;
    Http_test_server& operator=(const Http_test_server&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for an HTTPS server) followed by the path.
    std::string url(std::string_view path = "/") const;
    std::u16string url16(std::string_view path = "/") const;
    // The requests received so far, in order.
    std::vector<Http_request> requests() const;
    // The connections accepted so far (for HTTPS: whose handshake succeeded), and every byte received
    // on them after the handshake, whether or not it made a whole request.
    std::size_t connections() const;
    std::size_t bytes_received() const;

    // A loopback port with nothing listening on it (taken from the system and released again).
    static std::uint16_t unused_port();

private:
    struct Peer;
    // `tls`: the TLS library's context the server takes over, null for HTTP.
    Http_test_server(Handler handler, void* tls);
    void serve();
    void answer(Peer& peer);

    Handler handler_;
    // The TLS library's context of an HTTPS server, null for HTTP.
    void* tls_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    std::vector<Http_request> requests_;
    std::size_t connections_ = 0;
    std::size_t bytes_received_ = 0;
    std::thread thread_;
};

}  // namespace lumora_test

#endif  // LUMORA_TESTS_SUPPORT_HTTP_TEST_SERVER_H
