// URL cracking (InternetCrackUrlW), after RFC 3986 section 3: scheme ":" "//" authority path.
#include "win/wininet.h"

#include <cstddef>
#include <string_view>

namespace win {

namespace {

bool is_alpha(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool matches_lower_case_name(std::u16string_view text, std::u16string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lower[i]) return false;
    }
    return true;
}

struct Scheme_entry {
    std::u16string_view name;
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
    bool needs_authority;
};

constexpr Scheme_entry known_schemes[] = {
    {u"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT, true},
    {u"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT, true},
    {u"ftp", INTERNET_SCHEME_FTP, 21, true},
    {u"file", INTERNET_SCHEME_FILE, 0, false},
};

// One part of the URL as a range of it; `present` false when the URL has no such part.
struct Part {
    bool present = false;
    std::size_t begin = 0;
    std::size_t length = 0;
};

struct Cracked {
    Part scheme;
    INTERNET_SCHEME number = INTERNET_SCHEME_UNKNOWN;
    Part host;
    INTERNET_PORT port = 0;
    Part user;
    Part password;
    Part path;   // with query and fragment
    Part extra;  // query and fragment alone
};

Part part(std::size_t begin, std::size_t end)
{
    return Part{true, begin, end - begin};
}

// 0 on success, else the error code.
DWORD crack(std::u16string_view url, Cracked& out)
{
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    std::size_t colon = 0;
    while (colon < url.size() && url[colon] != u':') {
        const char16_t c = url[colon];
        const bool allowed = is_alpha(c) || (colon > 0 && (is_digit(c) || c == u'+' || c == u'-' || c == u'.'));
        if (!allowed) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        ++colon;
    }
    if (colon == 0 || colon == url.size()) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    out.scheme = part(0, colon);
    bool needs_authority = false;
    for (const auto& entry : known_schemes) {
        if (matches_lower_case_name(url.substr(0, colon), entry.name)) {
            out.number = entry.scheme;
            out.port = entry.port;
            needs_authority = entry.needs_authority;
        }
    }
    std::size_t position = colon + 1;
    const bool has_authority = url.substr(position).starts_with(u"//");
    if (!has_authority && needs_authority) return ERROR_INTERNET_INVALID_URL;
    if (has_authority) {
        position += 2;
        std::size_t authority_end = position;
        while (authority_end < url.size() && url[authority_end] != u'/' && url[authority_end] != u'?' &&
               url[authority_end] != u'#') {
            ++authority_end;
        }
        // userinfo "@" host: the last '@' ends the user information.
        std::size_t host_begin = position;
        const std::size_t at = url.substr(position, authority_end - position).rfind(u'@');
        if (at != std::u16string_view::npos) {
            const std::size_t info_end = position + at;
            const std::size_t info_colon = url.substr(position, at).find(u':');
            if (info_colon == std::u16string_view::npos) {
                out.user = part(position, info_end);
            } else {
                out.user = part(position, position + info_colon);
                out.password = part(position + info_colon + 1, info_end);
            }
            host_begin = info_end + 1;
        }
        std::size_t host_end = host_begin;
        std::size_t port_begin = authority_end;
        if (host_begin < authority_end && url[host_begin] == u'[') {
            const std::size_t close = url.substr(host_begin, authority_end - host_begin).find(u']');
            if (close == std::u16string_view::npos) return ERROR_INTERNET_INVALID_URL;
            out.host = part(host_begin + 1, host_begin + close);
            host_end = host_begin + close + 1;
            if (host_end < authority_end) {
                if (url[host_end] != u':') return ERROR_INTERNET_INVALID_URL;
                port_begin = host_end + 1;
            }
        } else {
            while (host_end < authority_end && url[host_end] != u':') ++host_end;
            out.host = part(host_begin, host_end);
            if (host_end < authority_end) port_begin = host_end + 1;
        }
        if (port_begin < authority_end) {
            std::uint32_t port = 0;
            for (std::size_t i = port_begin; i < authority_end; ++i) {
                if (!is_digit(url[i])) return ERROR_INTERNET_INVALID_URL;
                port = port * 10 + static_cast<std::uint32_t>(url[i] - u'0');
                if (port > 65535) return ERROR_INTERNET_INVALID_URL;
            }
            if (port == 0) return ERROR_INTERNET_INVALID_URL;
            out.port = static_cast<INTERNET_PORT>(port);
        }
        if (out.host.length == 0) out.host.present = false;
        position = authority_end;
    }
    if (position < url.size()) {
        out.path = part(position, url.size());
        std::size_t extra = position;
        while (extra < url.size() && url[extra] != u'?' && url[extra] != u'#') ++extra;
        if (extra < url.size()) out.extra = part(extra, url.size());
    }
    return 0;
}

// Hands a part out when it is wanted (non-zero length, null pointer).
void hand_out(const char16_t* url, const Part& part, const char16_t** pointer, DWORD* length)
{
    if (*length == 0) return;
    if (!part.present || part.length == 0) {
        *pointer = nullptr;
        *length = 0;
        return;
    }
    *pointer = url + part.begin;
    *length = static_cast<DWORD>(part.length);
}

}  // namespace

BOOL InternetCrackUrlW(const char16_t* url, DWORD url_length, DWORD flags, URL_COMPONENTSW* parts)
{
    if (url == nullptr || parts == nullptr || flags != 0 || parts->dwStructSize != sizeof(URL_COMPONENTSW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char16_t* wanted[] = {parts->lpszScheme,   parts->lpszHostName, parts->lpszUserName,
                                parts->lpszPassword, parts->lpszUrlPath,  parts->lpszExtraInfo};
    for (const char16_t* pointer : wanted) {
        if (pointer != nullptr) {  // copying into caller buffers is not served
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    const std::u16string_view text = url_length == 0 ? std::u16string_view(url) : std::u16string_view(url, url_length);
    if (text.size() > internet_max_url_length) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    Cracked cracked;
    if (DWORD error = crack(text, cracked); error != 0) {
        SetLastError(error);
        return FALSE;
    }
    // Without the extra information wanted, the path keeps it (and a URL with only a query has
    // that as its path).
    Part path = cracked.path;
    if (parts->dwExtraInfoLength != 0 && cracked.extra.present) {
        path.length = cracked.extra.begin - path.begin;
        if (path.length == 0) path.present = false;
    }
    parts->nScheme = cracked.number;
    parts->nPort = cracked.port;
    hand_out(url, cracked.scheme, &parts->lpszScheme, &parts->dwSchemeLength);
    hand_out(url, cracked.host, &parts->lpszHostName, &parts->dwHostNameLength);
    hand_out(url, cracked.user, &parts->lpszUserName, &parts->dwUserNameLength);
    hand_out(url, cracked.password, &parts->lpszPassword, &parts->dwPasswordLength);
    hand_out(url, path, &parts->lpszUrlPath, &parts->dwUrlPathLength);
    hand_out(url, cracked.extra, &parts->lpszExtraInfo, &parts->dwExtraInfoLength);
    return TRUE;
}

}  // namespace win
