/*
 * Runs a small HTTP server on a loopback port, on one thread of its own, which takes connections
 * one after another and answers at most one request on each. The constructor has the socket
 * listening before it starts that thread, so a test may connect as soon as it returns. serve()
 * accepts a connection, goes through the TLS handshake when a context is held, and hands it to
 * answer(), which reads the request, records it, calls the test's handler and sends the reply. The
 * record and the counters are shared with the test's threads under lock_. The destructor raises
 * stopping_, wakes a delayed reply and joins the thread before it releases the socket and the
 * context.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lumora_test {

namespace {

// Bounds that keep a test from hanging on a client that stops talking.
constexpr int io_timeout_ms = 5000;
// Checked before each read, so a head may pass it by one chunk: at exactly 65536 bytes another
// 4096 may still be taken.
constexpr std::size_t max_head_bytes = 64 * 1024;
constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;

bool equals_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Poll also reports a hang-up or an error as an event, so true means the next call on the socket
// won't block, not that data is there. A timeout and a failed poll both give false.
bool wait_readable(int fd, int timeout_ms)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) > 0;
}

// The TLS context of an HTTPS server presenting `identity`.
SSL_CTX* tls_context(const Tls_identity& identity)
{
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> certificate_text(
        BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size())), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key_text(
        BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size())), BIO_free);
    if (!context || !certificate_text || !key_text) throw std::runtime_error("test server: no TLS context");
    // The server presents whatever certificate a test gives it, weak ones included: judging it is the
    // client's part.
    SSL_CTX_set_security_level(context.get(), 0);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(certificate_text.get(), nullptr, nullptr, nullptr), X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(key_text.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // The certificate goes in before the key, so that the library compares the two and refuses a
    // key that belongs to another certificate. The context takes its own references, so the local
    // owners may free theirs.
    if (!certificate || !key || SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
        throw std::runtime_error("test server: the certificate or its key is refused");
    }
    // From here the caller owns the context; until here each throw frees it.
    return context.release();
}

}  // namespace

// One connection: its socket, and its TLS session for HTTPS.
struct Http_test_server::Peer {
    int fd;
    SSL* tls = nullptr;

    bool wait_readable(int timeout_ms) const
    {
        // Bytes the TLS session has already decrypted no longer show on the socket, and poll alone
        // would wait for them in vain. A 5000-byte record read into a 4096-byte chunk leaves 904
        // bytes pending this way.
        return (tls != nullptr && SSL_pending(tls) > 0) || lumora_test::wait_readable(fd, timeout_ms);
    }
    ssize_t receive(char* out, std::size_t size) const
    {
        if (tls == nullptr) return ::recv(fd, out, size, 0);
        const int got = SSL_read(tls, out, static_cast<int>(size));
        return got > 0 ? got : -1;
    }
    bool send_all(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t sent = tls != nullptr ? SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()))
                                                : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
};

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::uint16_t bound_port(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

// The first header of that name wins. An absent header and an empty one both give an empty string;
// has_header() tells them apart.
std::string Http_request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equals_nocase(key, name)) return value;
    }
    return {};
}

bool Http_request::has_header(std::string_view name) const
{
    for (const auto& entry : headers) {
        if (equals_nocase(entry.first, name)) return true;
    }
    return false;
}

Http_test_server::Http_test_server(Handler handler, const Tls_identity& identity)
    : Http_test_server(std::move(handler), tls_context(identity))
{
}

Http_test_server::Http_test_server(Handler handler) : Http_test_server(std::move(handler), nullptr) {}

// Takes ownership of `tls`, null for plain HTTP. The destructor doesn't run when a constructor
// throws, so both failure paths free the context themselves; freeing null does nothing.
Http_test_server::Http_test_server(Handler handler, void* tls) : handler_(std::move(handler)), tls_(tls)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
        throw std::runtime_error("test server: no socket");
    }
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Port 0 lets the system choose a free port, which bound_port() then reads back.
    sockaddr_in address = loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port_ = bound_port(listener_);
    // Started last, since serve() uses the listener and the context at once.
    thread_ = std::thread([this] { serve(); });
}

Http_test_server::~Http_test_server()
{
    {
        // The flag changes under the lock although it is atomic: otherwise answer() could test it,
        // miss the notification and then sleep out its whole delay.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // The thread still uses the listener and the context until it is joined, so both are released
    // after this.
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string Http_test_server::url(std::string_view path) const
{
    return std::string(tls_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::u16string Http_test_server::url16(std::string_view path) const
{
    const std::string text = url(path);
    // Widens byte by byte, which is right for ASCII paths only.
    return std::u16string(text.begin(), text.end());
}

std::vector<Http_request> Http_test_server::requests() const
{
    std::lock_guard guard(lock_);
    return requests_;
}

std::size_t Http_test_server::connections() const
{
    std::lock_guard guard(lock_);
    return connections_;
}

std::size_t Http_test_server::bytes_received() const
{
    std::lock_guard guard(lock_);
    return bytes_received_;
}

// Binds a port without listening on it and lets it go again, so that a connection to it is refused
// as long as no one else takes it. Gives 0 on failure.
std::uint16_t Http_test_server::unused_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address = loopback(0);
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) port = bound_port(fd);
    ::close(fd);
    return port;
}

void Http_test_server::serve()
{
    // A client that hangs up while the server writes to it must not end the test: the TLS library
    // writes without MSG_NOSIGNAL, so the signal is held back on this thread, and the write fails.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    while (!stopping_) {
        // The condition variable can't wake a poll, so the short timeout bounds how long an idle
        // server takes to notice stopping_.
        if (!wait_readable(listener_, 50)) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Peer peer{connection};
        if (tls_ != nullptr) {
            // A client that stops talking inside the handshake is given up on, as inside a request.
            const timeval limit{io_timeout_ms / 1000, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            peer.tls = SSL_new(static_cast<SSL_CTX*>(tls_));
            if (peer.tls == nullptr || SSL_set_fd(peer.tls, connection) != 1 || SSL_accept(peer.tls) != 1) {
                SSL_free(peer.tls);
                ::close(connection);
                continue;
            }
        }
        {
            std::lock_guard guard(lock_);
            // Counted after the handshake and before any request is read: a failed handshake
            // doesn't count, a connection that sends nothing does.
            ++connections_;
        }
        answer(peer);
        if (peer.tls != nullptr) {
            // Sends the closing alert without waiting for the client's, and so must come before
            // the socket is closed. Freeing the session leaves the descriptor open.
            SSL_shutdown(peer.tls);
            SSL_free(peer.tls);
        }
        ::close(connection);
    }
}

void Http_test_server::answer(Peer& peer)
{
    std::string received;
    std::size_t head_end = std::string::npos;
    char chunk[4096];
    // Appends one chunk to `into`; false on a timeout, an error or the end of the stream. The time
    // limit holds for each read, not for the whole request. The lock is taken only after the read,
    // so a slow client doesn't block the accessors.
    const auto take = [&](std::string& into) {
        if (!peer.wait_readable(io_timeout_ms)) return false;
        const ssize_t got = peer.receive(chunk, sizeof chunk);
        if (got <= 0) return false;
        into.append(chunk, static_cast<std::size_t>(got));
        std::lock_guard guard(lock_);
        bytes_received_ += static_cast<std::size_t>(got);
        return true;
    };
    while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > max_head_bytes || !take(received)) return;
        // Not HTTP (a TLS hello, say): hang up at once, as a plain server would answer it.
        if (received[0] < 'A' || received[0] > 'Z') return;
    }
    Http_request request;
    const std::string head = received.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t first = request_line.find(' ');
    // Without a first space the search starts at npos and finds nothing; adding 1 would wrap to 0.
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    const std::size_t second = request_line.find(' ', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return;
    request.method = request_line.substr(0, first);
    request.target = request_line.substr(first + 1, second - first - 1);
    request.version = request_line.substr(second + 1);
    // `line_end` stands at the line break before the next header. The head was cut before its
    // blank line, so the last header has no break after it and takes the rest.
    while (line_end != std::string::npos) {
        const std::size_t next = head.find("\r\n", line_end + 2);
        const std::string line =
            head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            request.headers.emplace_back(line.substr(0, colon), line.substr(value));
        }
        line_end = next;
    }
    std::size_t length = 0;
    if (request.has_header("Content-Length")) length = std::stoul(request.header("Content-Length"));
    if (length > max_body_bytes) return;
    // Part of the body may have come with the head. With a length of 10 and 6 bytes here, the loop
    // below waits for 4 more.
    request.body = received.substr(head_end + 4);
    while (request.body.size() < length) {
        if (!take(request.body)) return;
    }
    {
        std::lock_guard guard(lock_);
        // Recorded before the handler runs, so a client that has its reply finds the request in
        // requests().
        requests_.push_back(request);
    }
    // Called without the lock, so the handler may use the server's accessors.
    const Http_reply reply = handler_(request);
    if (reply.delay_ms > 0) {
        std::unique_lock guard(lock_);
        // Waiting releases the lock. True means the server is stopping, and the connection ends
        // without a reply.
        if (stopped_.wait_for(guard, std::chrono::milliseconds(reply.delay_ms), [this] { return stopping_.load(); })) {
            return;
        }
    }
    // With a piece of 4, 10 bytes go out as 4, 4 and 2, with a pause after each, the last
    // included.
    const auto send_pieces = [&](std::string_view bytes) {
        if (reply.piece == 0) return peer.send_all(bytes);
        for (std::size_t at = 0; at < bytes.size(); at += reply.piece) {
            if (!peer.send_all(bytes.substr(at, reply.piece))) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.pause_ms));
        }
        return true;
    };
    const auto send_in_pieces = [&](std::string_view bytes) {
        if (!reply.before_rest) {
            send_pieces(bytes);
            return;
        }
        // A part longer than the bytes is cut to them; before_rest then runs after everything was
        // sent. It doesn't run when sending the first part fails.
        const std::size_t part = std::min(reply.part, bytes.size());
        if (!send_pieces(bytes.substr(0, part))) return;
        reply.before_rest();
        send_pieces(bytes.substr(part));
    };
    // Raw bytes replace the whole reply, status line and headers included.
    if (reply.raw) {
        send_in_pieces(*reply.raw);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    // The head goes out whole; pieces and before_rest apply to the body alone.
    if (!peer.send_all(out)) return;
    send_in_pieces(reply.body);
}

}  // namespace lumora_test
