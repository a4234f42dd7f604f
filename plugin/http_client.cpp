// HTTP POST and GET over WinINet, one Internet handle, connection and request per call.
#include "plugin/http_client.h"

#include "plugin/http_client_internal.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

using win::DWORD;
using win::HINTERNET;

// The status text buffer of the GET, in bytes.
constexpr DWORD status_text_bytes = 256;

std::u16string text16(const String_desc* d)
{
    if (d == nullptr || dsc_length_w(d) == 0) return {};
    return std::u16string(d->text_w(), dsc_length_w(d));
}

void assign_bytes(String_desc* out, std::string_view bytes)
{
    char* text = dsc_alloc_n(out, bytes.size());
    if (text != nullptr) std::copy(bytes.begin(), bytes.end(), text);
}

void assign_units(String_desc* out, std::u16string_view units)
{
    if (units.empty()) {
        dsc_clear_w(out);
        return;
    }
    dsc_assign_buf_w(units.data(), units.size(), out);
}

// An Internet handle closed on every way out.
class Handle {
public:
    explicit Handle(HINTERNET handle = nullptr) noexcept : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void close() noexcept { reset(nullptr); }
    // The handle was closed elsewhere (by the status callback): it is not closed again.
    void forget() noexcept { handle_ = nullptr; }
    void reset(HINTERNET handle) noexcept
    {
        if (handle_ != nullptr) win::InternetCloseHandle(handle_);
        handle_ = handle;
    }

private:
    HINTERNET handle_;
};

// A URL cracked into what the connection and the request need. The credentials are the URL's own.
struct Target {
    std::u16string host;
    win::INTERNET_PORT port = 0;
    bool has_user = false;
    std::u16string user;
    std::u16string password;
    std::u16string path;  // with query and fragment
    bool secure = false;
};

enum class Crack { ok, failed, not_http };

Crack crack(const std::u16string& url, Target& out)
{
    win::URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = 1;
    parts.dwUserNameLength = 1;
    parts.dwPasswordLength = 1;
    parts.dwUrlPathLength = 1;
    if (!win::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return Crack::failed;
    if ((parts.nScheme != win::INTERNET_SCHEME_HTTP && parts.nScheme != win::INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
        return Crack::not_http;
    }
    auto copy = [](const char16_t* pointer, DWORD length) {
        return pointer == nullptr ? std::u16string() : std::u16string(pointer, length);
    };
    out.host = copy(parts.lpszHostName, parts.dwHostNameLength);
    out.port = parts.nPort;
    out.has_user = parts.dwUserNameLength != 0;
    out.user = copy(parts.lpszUserName, parts.dwUserNameLength);
    out.password = copy(parts.lpszPassword, parts.dwPasswordLength);
    out.path = copy(parts.lpszUrlPath, parts.dwUrlPathLength);
    out.secure = parts.nScheme == win::INTERNET_SCHEME_HTTPS;
    return Crack::ok;
}

// The address a redirect's Location leads to: the reference resolved against the address of the
// request it answered (RFC 9110, 10.2.2; RFC 3986, 5), as "/ok", "next?x=1" or a whole URL may stand
// there. False with *error when it leads to no URL.
bool resolve_location(const std::u16string& base, const std::u16string& location, std::u16string& out, DWORD* error)
{
    DWORD length = 0;
    if (win::InternetCombineUrlW(base.c_str(), location.c_str(), nullptr, &length, 0) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        *error = win::GetLastError();
        return false;
    }
    std::u16string combined(length, u'\0');
    if (!win::InternetCombineUrlW(base.c_str(), location.c_str(), combined.data(), &length, 0)) {
        *error = win::GetLastError();
        return false;
    }
    combined.resize(length);
    out = std::move(combined);
    return true;
}

bool is_https(const std::u16string& url)
{
    Target target;
    return crack(url, target) == Crack::ok && target.secure;
}

// Session, connection and the cracked URL of one request.
struct Opened {
    Handle session;
    Handle connection;
    Target target;
};

// Steps shared by POST and GET: open, crack, connect with the URL's credentials, set the receive
// time-out. False with *error set (0 for a URL that is no http or https URL with a host).
bool open_connection(const String_desc* agent, DWORD access_type, const std::u16string& url, DWORD* error,
                     Opened& opened)
{
    const std::u16string agent_text = text16(agent);
    opened.session.reset(win::InternetOpenW(agent_text.c_str(), access_type, nullptr, nullptr, 0));
    if (!opened.session) {
        *error = win::GetLastError();
        return false;
    }
    *error = 0;
    switch (crack(url, opened.target)) {
    case Crack::failed:
        *error = win::GetLastError();
        return false;
    case Crack::not_http:
        return false;
    case Crack::ok:
        break;
    }
    const Target& t = opened.target;
    opened.connection.reset(
        win::InternetConnectW(opened.session.get(), t.host.c_str(), t.port, t.has_user ? t.user.c_str() : nullptr,
                              t.has_user ? t.password.c_str() : nullptr, win::INTERNET_SERVICE_HTTP, 0, 0));
    if (!opened.connection) {
        *error = win::GetLastError();
        return false;
    }
    const DWORD timeout = http_receive_timeout_ms;
    win::InternetSetOptionW(opened.connection.get(), win::INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &timeout,
                            sizeof timeout);
    return true;
}

// Adds the header lines, announces and writes the body and sends the request. False with *error.
bool send_request(HINTERNET request, const String_desc* extra_headers, const void* body, std::uint32_t body_length,
                  DWORD* error)
{
    const std::u16string headers = text16(extra_headers);
    if (!headers.empty() && headers.size() < std::numeric_limits<DWORD>::max() &&
        !win::HttpAddRequestHeadersW(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                     win::HTTP_ADDREQ_FLAG_ADD)) {
        *error = win::GetLastError();
        return false;
    }
    win::INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = body != nullptr ? body_length : 0;
    if (!win::HttpSendRequestExW(request, &buffers, nullptr, win::HSR_INITIATE, 0)) {
        *error = win::GetLastError();
        return false;
    }
    if (buffers.dwBufferTotal != 0) {
        DWORD written = 0;
        if (!win::InternetWriteFile(request, body, buffers.dwBufferTotal, &written) ||
            written != buffers.dwBufferTotal) {
            *error = win::GetLastError();
            return false;
        }
    }
    // The end's failure is the request's failure: with no answer, the status and body queries
    // would only replace its error with one of their own.
    if (!win::HttpEndRequestW(request, nullptr, 0, 0)) {
        *error = win::GetLastError();
        return false;
    }
    return true;
}

bool query_status(HINTERNET request, DWORD* status, DWORD* error)
{
    DWORD size = sizeof *status;
    if (!win::HttpQueryInfoW(request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, status, &size,
                             nullptr)) {
        *error = win::GetLastError();
        return false;
    }
    return true;
}

// The Location header: its size first, then the text.
bool query_location(HINTERNET request, std::u16string& location, DWORD* error)
{
    DWORD size = 0;
    if (win::HttpQueryInfoW(request, win::HTTP_QUERY_LOCATION, nullptr, &size, nullptr) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        *error = win::GetLastError();
        return false;
    }
    // The size counts the text's terminating zero; the second query answers the text's own.
    std::u16string buffer(size / sizeof(char16_t), u'\0');
    if (!win::HttpQueryInfoW(request, win::HTTP_QUERY_LOCATION, buffer.data(), &size, nullptr)) {
        *error = win::GetLastError();
        return false;
    }
    location = buffer.substr(0, std::min<std::size_t>(size / sizeof(char16_t), buffer.size()));
    // An empty Location (or one of blanks, which the head's reading takes off) leads nowhere: resolved,
    // it would be the address it answered for, and the message would go there again. Its error is not
    // the size query's: the POST's ERROR_INSUFFICIENT_BUFFER says only that the answer was longer than
    // it keeps.
    if (location.empty()) {
        *error = win::ERROR_HTTP_HEADER_NOT_FOUND;
        return false;
    }
    return true;
}

// Where a read of the answer goes: `size` bytes at `into`.
struct Room {
    void* into = nullptr;
    DWORD size = 0;
};

// Reads the answer until the end. Each time InternetQueryDataAvailable says how much is at hand,
// `place` gives where the next read goes: room for at least `available` bytes (the read waits until it
// is full or the answer ends), or a null room with the error that ends the reading in `refused`;
// `took` then hears of the bytes read there, and answers ERROR_SUCCESS to go on or the error that ends
// the reading. A failed read ends it with its own error. False then, with what was kept so far left
// in place.
template <typename Place, typename Took>
bool read_answer(HINTERNET request, DWORD* error, Place&& place, Took&& took)
{
    DWORD available = 0;
    for (;;) {
        if (!win::InternetQueryDataAvailable(request, &available, 0, 0)) {
            *error = win::GetLastError();
            return false;
        }
        if (available == 0) return true;
        DWORD refused = win::ERROR_SUCCESS;
        const Room room = place(available, refused);
        if (room.into == nullptr) {
            *error = refused;
            return false;
        }
        DWORD read = 0;
        if (!win::InternetReadFile(request, room.into, room.size, &read)) {
            *error = win::GetLastError();
            return false;
        }
        if (read == 0) return true;
        if (const DWORD stopped = took(static_cast<const char*>(room.into), read); stopped != win::ERROR_SUCCESS) {
            *error = stopped;
            return false;
        }
    }
}

// Where the pieces are read for a reader that keeps them elsewhere: one block, as large as the largest
// piece so far, used for every piece, each read as large as the piece at hand. A piece it cannot have
// room for is refused with ERROR_NOT_ENOUGH_MEMORY.
class Piece_room {
public:
    Room operator()(DWORD available, DWORD& refused) noexcept
    {
        if (available > size_) {
            block_.reset(new (std::nothrow) char[available]);
            size_ = block_ != nullptr ? available : 0;
        }
        if (block_ == nullptr) refused = win::ERROR_NOT_ENOUGH_MEMORY;
        return {block_.get(), available};
    }

private:
    std::unique_ptr<char[]> block_;
    DWORD size_ = 0;
};

enum class Hop { failed, done, redirect };

// What the status callback of one hop of a POST reaches: the caller's watch, and whether the message
// went out on this hop.
struct Hop_watch {
    Http_post_watch* watch;
    bool went_out = false;
};

// The Internet services report the request once its connection stands, right before its first byte:
// the last moment the caller's watch can keep the message from going out. Closing the request's handle
// here stops it unwritten.
void post_status(HINTERNET request, win::DWORD_PTR context, DWORD status, void*, DWORD) noexcept
{
    if (status != win::INTERNET_STATUS_SENDING_REQUEST) return;
    auto& hop = *reinterpret_cast<Hop_watch*>(context);
    if (hop.watch->may_send != nullptr && !hop.watch->may_send(hop.watch->context)) {
        hop.watch->stopped = true;
        win::InternetCloseHandle(request);
        return;
    }
    hop.went_out = true;
}

// The Internet services refuse an answer past their own limit before the client reads it; that limit
// is above the client's, so such an answer is one longer than the client reads.
static_assert(win::internet_max_answer_bytes > http_max_answer_bytes);

// `spent`: how long the hops before this one took; the platform's request deadline then bounds the
// whole POST, redirects included, rather than each hop anew.
Hop post_hop(const String_desc* agent, DWORD access_type, const std::u16string& url, const void* body,
             std::uint32_t body_length, DWORD* error, DWORD* status, String_desc* answer,
             const String_desc* extra_headers, std::u16string& location, std::chrono::milliseconds spent,
             Http_post_watch* watch)
{
    Opened opened;
    if (!open_connection(agent, access_type, url, error, opened)) return Hop::failed;
    const auto spent_ms = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(spent.count(), 0, std::numeric_limits<DWORD>::max()));
    if (!win::InternetSetOptionW(opened.connection.get(), win::INTERNET_OPTION_TIME_SPENT, &spent_ms,
                                 sizeof spent_ms)) {
        *error = win::GetLastError();
        return Hop::failed;
    }
    if (answer != nullptr) dsc_clear_n(answer);
    const DWORD flags =
        win::INTERNET_FLAG_NO_AUTO_REDIRECT | (opened.target.secure ? win::INTERNET_FLAG_SECURE : DWORD{0});
    // With a watch, the request's context is what its status callback reaches (the Internet services
    // report nothing of a request opened with the context 0).
    Hop_watch hop{watch};
    Handle request(win::HttpOpenRequestW(opened.connection.get(), u"POST", opened.target.path.c_str(), u"HTTP/1.0",
                                         nullptr, nullptr, flags,
                                         watch != nullptr ? reinterpret_cast<win::DWORD_PTR>(&hop) : 0));
    if (!request || (watch != nullptr && win::InternetSetStatusCallbackW(request.get(), post_status) ==
                                             win::INTERNET_INVALID_STATUS_CALLBACK)) {
        *error = win::GetLastError();
        return Hop::failed;
    }
    // No whole answer came back: the message went out (as far as the watch saw) and is unanswered. An
    // answer past the Internet services' limit is one longer than the client reads.
    const auto unanswered = [&] {
        if (watch != nullptr) watch->went_out_unanswered = hop.went_out;
        if (*error == win::ERROR_HTTP_ANSWER_TOO_LARGE) *error = win::ERROR_INSUFFICIENT_BUFFER;
        return Hop::failed;
    };
    if (!send_request(request.get(), extra_headers, body, body_length, error)) {
        if (watch != nullptr && watch->stopped) request.forget();
        return unanswered();
    }
    if (watch != nullptr) watch->went_out_unanswered = false;
    DWORD code = 0;
    if (!query_status(request.get(), &code, error)) return Hop::failed;
    if (status != nullptr) *status = code;
    if (code == 301 || code == 307) {
        return query_location(request.get(), location, error) ? Hop::redirect : Hop::failed;
    }
    String_desc scratch;
    String_desc* const read_into = answer != nullptr ? answer : &scratch;
    if (http_read_response(read_into, request.get(), error)) return Hop::done;
    // The answer's body comes as the Internet services receive it: one that broke off (cut off, the
    // connection reset, the wait run out) fails a read, and is no answer, as when it never came; its
    // start is not judged. Only an answer past the client's own limit keeps the part read.
    if (*error == win::ERROR_INSUFFICIENT_BUFFER) return Hop::failed;
    dsc_clear_n(read_into);
    return unanswered();
}

}  // namespace

bool http_redirect_leaves_https(const std::u16string& from, const std::u16string& to)
{
    return is_https(from) && !is_https(to);
}

int http_post(const String_desc* agent, DWORD access_type, const String_desc* url, const void* body,
              std::uint32_t body_length, DWORD* error, DWORD* status, String_desc* answer,
              const String_desc* extra_headers, void* /*passed_along*/, Http_post_watch* watch)
{
    if (watch != nullptr) {
        watch->stopped = false;
        watch->redirected = false;
        watch->went_out_unanswered = false;
    }
    DWORD ignored = 0;
    if (error == nullptr) error = &ignored;
    std::u16string target = text16(url);
    const auto start = std::chrono::steady_clock::now();
    // Each redirect repeats the whole POST at the new address; the count and the scheme rule keep a
    // server from leading it round in circles or off an encrypted connection.
    for (int redirects = 0;; ++redirects) {
        std::u16string location;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        switch (post_hop(agent, access_type, target, body, body_length, error, status, answer, extra_headers, location,
                         spent, watch)) {
        case Hop::failed:
            return 0;
        case Hop::done:
            return 1;
        case Hop::redirect:
            if (watch != nullptr) watch->redirected = true;
            break;
        }
        if (redirects >= http_max_post_redirects) {
            *error = win::ERROR_HTTP_REDIRECT_FAILED;
            return 0;
        }
        // A Location may be relative to the address it answered for: the next hop, its last look and
        // the scheme rule go by the whole address it names.
        std::u16string next;
        if (!resolve_location(target, location, next, error)) return 0;
        if (http_redirect_leaves_https(target, next)) {
            *error = win::ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
            return 0;
        }
        target = std::move(next);
    }
}

void Http_cancel::cancel() noexcept
{
    std::lock_guard guard(lock_);
    cancelled_ = true;
    if (request_ != nullptr) win::InternetCloseHandle(request_);
    request_ = nullptr;
}

void Http_cancel::reset() noexcept
{
    std::lock_guard guard(lock_);
    cancelled_ = false;
}

bool Http_cancel::attach(HINTERNET request) noexcept
{
    std::lock_guard guard(lock_);
    if (cancelled_) return false;
    request_ = request;
    return true;
}

void Http_cancel::detach() noexcept
{
    std::lock_guard guard(lock_);
    request_ = nullptr;
}

namespace {

// The GET: sends the request, then `read_body` (request, error) reads the answer's body, then the
// status code and text are asked for.
template <typename Read_body>
int get(const String_desc* agent, DWORD access_type, const String_desc* url, const void* body,
        std::uint32_t body_length, DWORD* error, DWORD* status, String_desc* status_text,
        const String_desc* extra_headers, Http_cancel* cancel, bool* redirect_failed, Read_body&& read_body)
{
    if (redirect_failed != nullptr) *redirect_failed = false;
    DWORD ignored = 0;
    if (error == nullptr) error = &ignored;
    Opened opened;
    if (!open_connection(agent, access_type, text16(url), error, opened)) return 0;
    Handle request(win::HttpOpenRequestW(opened.connection.get(), u"GET", opened.target.path.c_str(), u"HTTP/1.0",
                                         nullptr, nullptr, opened.target.secure ? win::INTERNET_FLAG_SECURE : 0, 0));
    if (!request) {
        *error = win::GetLastError();
        return 0;
    }
    // Registered while the request runs, and forgotten before the request handle is closed here.
    struct Attachment {
        Http_cancel* cancel;
        ~Attachment()
        {
            if (cancel != nullptr) cancel->detach();
        }
    } attachment{nullptr};
    if (cancel != nullptr) {
        if (!cancel->attach(request.get())) {
            *error = win::ERROR_INTERNET_OPERATION_CANCELLED;
            return 0;
        }
        attachment.cancel = cancel;
    }
    if (!send_request(request.get(), extra_headers, body, body_length, error)) {
        // The Internet services followed a redirect that led to no answer (one they could not follow,
        // or whose next address failed): its head stays, and its status is what the server said.
        DWORD passed_on = 0;
        DWORD unused = 0;
        if (query_status(request.get(), &passed_on, &unused)) {
            if (status != nullptr) *status = passed_on;
            if (redirect_failed != nullptr) *redirect_failed = true;
        }
        return 0;
    }
    // The status is the head's, known before the body: a caller learns it also of an answer whose body
    // then breaks off.
    if (status != nullptr) query_status(request.get(), status, error);
    if (status_text != nullptr) {
        char16_t text[status_text_bytes / sizeof(char16_t)];
        DWORD size = status_text_bytes;
        if (win::HttpQueryInfoW(request.get(), win::HTTP_QUERY_STATUS_TEXT, text, &size, nullptr)) {
            assign_units(status_text, std::u16string_view(text, std::min<std::size_t>(size / 2, std::size(text))));
        }
    }
    return read_body(request.get(), error) ? 1 : 0;
}

}  // namespace

int http_get(const String_desc* agent, DWORD access_type, const String_desc* url, const void* body,
             std::uint32_t body_length, Http_data_fn callback, void* context, DWORD* error, DWORD* status,
             String_desc* status_text, const String_desc* extra_headers, Http_cancel* cancel, bool* redirect_failed)
{
    return get(agent, access_type, url, body, body_length, error, status, status_text, extra_headers, cancel,
               redirect_failed, [&](HINTERNET request, DWORD* failed) {
                   // A piece the caller could not keep would leave a hole in what it assembles.
                   return read_answer(request, failed, Piece_room(), [&](const char* bytes, DWORD count) {
                       return callback == nullptr || callback(context, bytes, count) != 0
                                  ? win::ERROR_SUCCESS
                                  : win::ERROR_NOT_ENOUGH_MEMORY;
                   });
               });
}

int http_get_tile(const String_desc* agent, DWORD access_type, const String_desc* url, Byte_buffer* body, DWORD* error,
                  DWORD* status, String_desc* status_text, Http_cancel* cancel, bool* redirect_failed)
{
    return get(agent, access_type, url, nullptr, 0, error, status, status_text, nullptr, cancel, redirect_failed,
               [&](HINTERNET request, DWORD* failed) {
                   // Room for the whole body at once where the Internet services give its length: they
                   // give only a length that frames the body, which the body's reads then hold it to
                   // (a shorter body fails them). A length the limit leaves no room for is left to the
                   // reading, which refuses the body at the limit.
                   DWORD length = 0;
                   DWORD size = sizeof length;
                   if (win::HttpQueryInfoW(request, win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER,
                                           &length, &size, nullptr) &&
                       length <= body->limit() - body->used() && length > body->capacity() - body->used() &&
                       body->reserve(body->used() + length) == 0) {
                       *failed = win::ERROR_NOT_ENOUGH_MEMORY;
                       return false;
                   }
                   // Each read fills the buffer's whole room (grown first where what is at hand does
                   // not fit), straight from the transfer: a body of the length given is one read.
                   const auto place = [&](DWORD available, DWORD& refused) -> Room {
                       if (available > body->limit() - body->used()) {
                           refused = win::ERROR_HTTP_ANSWER_TOO_LARGE;
                           return {};
                       }
                       if (body->room(available) == nullptr) {
                           refused = win::ERROR_NOT_ENOUGH_MEMORY;
                           return {};
                       }
                       const DWORD wanted = body->capacity() - body->used();
                       return {body->room(wanted), wanted};
                   };
                   // The services read no more than they are asked for: the count always fits the room.
                   return read_answer(request, failed, place, [&](const char*, DWORD count) {
                       return body->commit(count) != 0 ? win::ERROR_SUCCESS : win::ERROR_INVALID_DATA;
                   });
               });
}

int http_read_response(String_desc* out, HINTERNET request, DWORD* error)
{
    DWORD ignored = 0;
    if (error == nullptr) error = &ignored;
    std::string bytes;
    // Every byte as received, zero bytes included: the answer is parsed from its bytes. Reading stops
    // at the limit, before a larger answer is held.
    const bool read = read_answer(request, error, Piece_room(), [&](const char* chunk, DWORD count) {
        if (count > http_max_answer_bytes - bytes.size()) return win::ERROR_INSUFFICIENT_BUFFER;
        bytes.append(chunk, count);
        return win::ERROR_SUCCESS;
    });
    if (out != nullptr) assign_bytes(out, bytes);
    return read ? 1 : 0;
}

int http_url_parts(const String_desc* url, String_desc* before_path, String_desc* path)
{
    const std::u16string text = text16(url);
    win::URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = 1;
    parts.dwUrlPathLength = 1;
    if (text.empty() || !win::InternetCrackUrlW(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts) ||
        parts.dwSchemeLength == 0) {
        return 0;
    }
    // Without the extra information asked for, the path runs to the end of the URL.
    const std::size_t path_length = std::min<std::size_t>(parts.dwUrlPathLength, text.size());
    const std::u16string_view all(text);
    if (before_path != nullptr) assign_units(before_path, all.substr(0, all.size() - path_length));
    if (path != nullptr) assign_units(path, all.substr(all.size() - path_length));
    return 1;
}
