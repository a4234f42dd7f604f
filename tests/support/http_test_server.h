// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: it records every request as it
// arrived (head and body bytes) and answers each with what the test's handler returns. One
// connection at a time, one request per connection ("Connection: close"). It listens from
// construction to destruction on a port the system chooses.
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
};

class Http_test_server {
public:
    using Handler = std::function<Http_reply(const Http_request&)>;

    explicit Http_test_server(Handler handler);
    ~Http_test_server();
    Http_test_server(const Http_test_server&) = delete;
    Http_test_server& operator=(const Http_test_server&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;
    std::u16string url16(std::string_view path = "/") const;
    // The requests received so far, in order.
    std::vector<Http_request> requests() const;

    // A loopback port with nothing listening on it (taken from the system and released again).
    static std::uint16_t unused_port();

private:
    void serve();
    void answer(int connection);

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    std::vector<Http_request> requests_;
    std::thread thread_;
};

}  // namespace lumora_test

#endif  // LUMORA_TESTS_SUPPORT_HTTP_TEST_SERVER_H
