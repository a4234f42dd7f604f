// Internet handles: sessions, connections, requests, their options and header lines.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "files_internal.h"
#include "nls_internal.h"
#include "win/wininet.h"
#include "wininet_internal.h"

namespace win {

namespace inet {

namespace {

// Turns internet handles into shared objects and fills those objects in: a session, then a
// connection made from it, then a request made from the connection. Settings are copied from
// parent to child at creation, as is the server from connection to request, so a later change to a
// parent does not reach children that already exist, and closing a parent leaves them usable. The
// public functions look the handle up by kind, check their arguments, report failure through the
// last error and store text as Windows-1252 or percent-escaped UTF-8. One registry, guarded by its
// own lock, holds the objects.
struct Registry {
    std::mutex lock;
    std::map<HINTERNET, std::shared_ptr<Internet_object>> objects;
    // The next handle value: far from small numbers and from null, stepping like addresses.
    std::uintptr_t next = 0x10000000;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

// The counter moves before it is used, so the first handle is 0x10000008. It only grows, so a
// closed handle's value does not come back for a newer object. A request also learns its own
// handle, and does so before the registry makes it reachable.
HINTERNET register_object(std::shared_ptr<Internet_object> object)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.next += 8;
    auto* handle = reinterpret_cast<HINTERNET>(r.next);
    if (object->kind == Kind::request) static_cast<Request&>(*object).handle = handle;
    r.objects.emplace(handle, std::move(object));
    return handle;
}

// Returns a shared reference, so an object in use outlives a close from another thread. The two
// errors are kept apart because object_of_any_kind goes on to the next kind only when the handle
// exists but is of another kind.
std::shared_ptr<Internet_object> lookup(HINTERNET handle, Kind kind)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.objects.find(handle);
    if (handle == nullptr || found == r.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (found->second->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return found->second;
}

bool close_object(HINTERNET handle)
{
    // Declared outside the locked block so that, if this is the last reference, the object is
    // destroyed after the lock is let go.
    std::shared_ptr<Internet_object> closing;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        auto found = r.objects.find(handle);
        if (handle == nullptr || found == r.objects.end()) return false;
        closing = std::move(found->second);
        r.objects.erase(found);
    }
    // Marks the request for code that still holds a reference to it after the handle is gone.
    if (closing->kind == Kind::request) static_cast<Request&>(*closing).closed = true;
    return true;
}

// Works unit by unit, so the result has as many bytes as the text has units; a unit without a
// Windows-1252 byte becomes '?'.
std::string to_1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) out.push_back(static_cast<char>(nls::unicode_to_cp1252(unit).value_or('?')));
    return out;
}

std::string to_1252(const char16_t* text)
{
    return text == nullptr ? std::string() : to_1252(std::u16string_view(text));
}

std::u16string from_1252(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char byte : bytes) out.push_back(nls::cp1252_to_unicode(static_cast<unsigned char>(byte)));
    return out;
}

// UTF-8 is tried first, since Windows-1252 can be read from nearly any bytes and would hide it.
// The fallback builds a new string, so nothing from the failed try is left in it.
std::u16string location_text(std::string_view bytes)
{
    std::u16string text;
    if (detail::utf8_to_utf16(bytes, text)) return text;
    return from_1252(bytes);
}

// Writes the path as UTF-8 and escapes the bytes that may not stand in a request line, so the
// result holds only bytes 0x21 to 0x7E: no blank or line end can split the line. For example,
// U+00E9 becomes C3 A9 and goes out as "%C3%A9".
std::string encode_request_target(std::u16string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view unsafe = "<>\"\\^`{|}";
    std::string out;
    auto put_byte = [&](unsigned char byte) {
        // '%' is not in the list, so a path that already holds "%20" keeps it instead of turning
        // into "%2520".
        if (byte <= 0x20 || byte >= 0x7F || unsafe.find(static_cast<char>(byte)) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::uint32_t code = path[i];
        // A surrogate pair is one character; a lone surrogate stands for U+FFFD.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written below as
            // F0 9F 98 80. The low half is then skipped, or it would be read again as a lone
            // surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (path[i + 1] - 0xDC00u);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            put_byte(static_cast<unsigned char>(code));
        } else if (code < 0x800) {
            put_byte(static_cast<unsigned char>(0xC0 | (code >> 6)));
            put_byte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            put_byte(static_cast<unsigned char>(0xE0 | (code >> 12)));
            put_byte(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
            put_byte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else {
            put_byte(static_cast<unsigned char>(0xF0 | (code >> 18)));
            put_byte(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
            put_byte(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
            put_byte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace inet

namespace {

// Tells whether a character may stand in an HTTP token, here a verb or a header name. The cast
// matters where char is signed: bytes from 0x80 up would otherwise be negative.
bool is_token_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// Splits header text into "Name: value" lines; false when a non-empty line is no header.
bool split_header_lines(std::u16string_view text, std::vector<std::string>& lines)
{
    std::size_t start = 0;
    // In "A: 1\r\nB: 2" the first line ends at 4, the empty one between CR and LF is passed over
    // at 5, and "B: 2" starts at 6. A start equal to the size is still valid for substr and gives
    // one last empty line.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        const std::string line = inet::to_1252(text.substr(start, end - start));
        if (!line.empty()) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) return false;
            const auto name_end = line.begin() + static_cast<std::ptrdiff_t>(colon);
            // Control characters other than the tab are refused in the value. A line end cannot
            // get this far, since the text was split at CR and LF.
            const bool control = std::any_of(name_end, line.end(), [](char c) {
                return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F';
            });
            // An empty name needs its own test, because all_of is true for an empty range. A blank
            // before the colon fails as no token character, and so does a '?' that to_1252 put in
            // for an unmapped unit.
            if (colon == 0 || !std::all_of(line.begin(), name_end, is_token_char) || control) return false;
            lines.push_back(line);
        }
        start = end + 1;
    }
    return true;
}

// The object behind a session, connection or request handle; null with the last error set otherwise.
std::shared_ptr<inet::Internet_object> object_of_any_kind(HINTERNET handle)
{
    std::shared_ptr<inet::Internet_object> object;
    for (auto kind : {inet::Kind::session, inet::Kind::connection, inet::Kind::request}) {
        object = inet::lookup(handle, kind);
        // The last error is read only after a failed lookup, which has just set it. An unknown
        // handle fails alike for all kinds, so the loop stops there.
        if (object != nullptr || GetLastError() == ERROR_INVALID_HANDLE) break;
    }
    return object;
}

}  // namespace

// Only direct and preconfigured access are taken; a named proxy, a bypass list or any flag is
// refused. A null agent is kept as an empty string.
HINTERNET InternetOpenW(const char16_t* agent, DWORD access_type, const char16_t* proxy, const char16_t* proxy_bypass,
                        DWORD flags)
{
    if ((access_type != INTERNET_OPEN_TYPE_DIRECT && access_type != INTERNET_OPEN_TYPE_PRECONFIG) || proxy != nullptr ||
        proxy_bypass != nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_unique<inet::Session>();
    session->settings.agent = inet::to_1252(agent);
    session->settings.direct = access_type == INTERNET_OPEN_TYPE_DIRECT;
    return inet::register_object(std::move(session));
}

HINTERNET InternetConnectW(HINTERNET session, const char16_t* server, INTERNET_PORT port, const char16_t* user,
                           const char16_t* password, DWORD service, DWORD /*flags*/, DWORD_PTR /*context*/)
{
    auto parent = inet::lookup(session, inet::Kind::session);
    if (parent == nullptr) return nullptr;
    if (server == nullptr || *server == u'\0' || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_unique<inet::Connection>();
    connection->settings = parent->settings;
    connection->server.host = inet::to_1252(server);
    connection->server.port = port;
    // Credentials count only with a non-empty user name; a password given without one is ignored.
    // A null password becomes an empty one.
    if (user != nullptr && *user != u'\0') {
        connection->server.has_credentials = true;
        connection->server.user = inet::to_1252(user);
        connection->server.password = inet::to_1252(password);
    }
    return inet::register_object(std::move(connection));
}

// Takes the two timeouts and the time-spent option on a handle of any of the three kinds. The
// value goes to that object alone and to children created from it afterwards.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length)
{
    const std::shared_ptr<inet::Internet_object> object = object_of_any_kind(handle);
    if (object == nullptr) return FALSE;
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT &&
        option != INTERNET_OPTION_TIME_SPENT) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (buffer == nullptr || length != sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD value = 0;
    // Copied bytewise, since the caller's buffer need not be aligned for a DWORD.
    std::memcpy(&value, buffer, sizeof value);
    if (option == INTERNET_OPTION_TIME_SPENT) {
        object->settings.time_spent_ms = value;
    } else {
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? object->settings.connect_timeout_ms
                                                   : object->settings.receive_timeout_ms) = value;
    }
    return TRUE;
}

HINTERNET HttpOpenRequestW(HINTERNET connection, const char16_t* verb, const char16_t* object_name,
                           const char16_t* version, const char16_t* referrer, const char16_t* const* accept_types,
                           DWORD flags, DWORD_PTR context)
{
    auto parent = inet::lookup_as<inet::Connection>(connection, inet::Kind::connection);
    if (parent == nullptr) return nullptr;
    const std::u16string_view verb_text = verb == nullptr ? std::u16string_view(u"GET") : std::u16string_view(verb);
    const std::u16string_view version_text = version == nullptr ? std::u16string_view(u"HTTP/1.1") : version;
    // The range test comes before the cast, which would drop the high byte: U+0147 would pass as
    // 'G' (0x47). An empty verb is refused separately, as all_of accepts an empty range.
    const bool token_verb = !verb_text.empty() && std::all_of(verb_text.begin(), verb_text.end(), [](char16_t c) {
        return c < 0x80 && is_token_char(static_cast<char>(c));
    });
    if (!token_verb || (version_text != u"HTTP/1.0" && version_text != u"HTTP/1.1") || referrer != nullptr ||
        accept_types != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string_view path =
        object_name == nullptr || *object_name == u'\0' ? std::u16string_view(u"/") : std::u16string_view(object_name);
    // The limit counts UTF-16 units before escaping, so the stored target can be longer.
    if (path.size() > internet_max_url_length) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto request = std::make_unique<inet::Request>();
    request->settings = parent->settings;
    request->server = parent->server;
    request->verb = inet::to_1252(verb_text);
    request->target = inet::encode_request_target(path);
    // front() is valid because the path is never empty here: a null or empty name became "/"
    // above. A name such as "a b" ends up as "/a%20b".
    if (request->target.front() != '/') request->target.insert(0, 1, '/');
    request->http10 = version_text == u"HTTP/1.0";
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    request->follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    request->context = context;
    return inet::register_object(std::move(request));
}

BOOL HttpAddRequestHeadersW(HINTERNET request, const char16_t* headers, DWORD length, DWORD modifiers)
{
    auto object = inet::lookup_as<inet::Request>(request, inet::Kind::request);
    if (object == nullptr) return FALSE;
    if (headers == nullptr || (modifiers != 0 && modifiers != HTTP_ADDREQ_FLAG_ADD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Headers can be added only while the request is still in its opened state.
    if (object->state != inet::Request_state::opened) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // A length of -1 means null-terminated text; any other length counts UTF-16 units, not bytes.
    const std::u16string_view text =
        length == static_cast<DWORD>(-1) ? std::u16string_view(headers) : std::u16string_view(headers, length);
    // The lines are gathered apart from the request, so one bad line leaves its headers unchanged.
    // Good lines are appended, and a repeated name does not replace the earlier one.
    std::vector<std::string> lines;
    if (!split_header_lines(text, lines)) {
        SetLastError(ERROR_HTTP_INVALID_HEADER);
        return FALSE;
    }
    object->headers.insert(object->headers.end(), lines.begin(), lines.end());
    return TRUE;
}

// Returns the callback set before, which may be null, so failure has its own value,
// INTERNET_INVALID_STATUS_CALLBACK.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback)
{
    const std::shared_ptr<inet::Internet_object> object = object_of_any_kind(handle);
    if (object == nullptr) return INTERNET_INVALID_STATUS_CALLBACK;
    return std::exchange(object->settings.status_callback, callback);
}

// Drops the registry's reference only; an operation that already looked the object up keeps it
// alive until it is done. Closing the same handle twice fails the second time with
// ERROR_INVALID_HANDLE.
BOOL InternetCloseHandle(HINTERNET handle)
{
    if (!inet::close_object(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
