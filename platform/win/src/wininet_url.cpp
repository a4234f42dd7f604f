// URLs: cracking (InternetCrackUrlW), after RFC 3986 section 3 (scheme ":" "//" authority path), and
// resolving a reference against a base (InternetCombineUrlW), after its section 5. Both read a URL
// through the one split into its five components.
#include "win/wininet.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace win {

namespace {

// Only ASCII letters count, as the scheme grammar asks; an accented letter in a scheme therefore
// makes it invalid.
bool is_alpha(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Only `text` is folded, and only A to Z, so `lower` must already be in lower case: "HTTP" matches
// u"http", but nothing with a capital could match an entry spelled u"Http".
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

// What a scheme brings to a cracked URL: its number, the port used when the URL names none, and
// whether the URL must have a "//" authority. Names must be in lower case for
// matches_lower_case_name.
struct Scheme_entry {
    std::u16string_view name;
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
    bool needs_authority;
};

// A scheme missing from this table is still accepted by crack, with INTERNET_SCHEME_UNKNOWN, port
// 0 and no need of an authority. "file" needs none either, so "file:/x" cracks while "http:/x" is
// refused.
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

// What crack finds, as ranges of the URL it was given. The ranges mean nothing without that same
// string.
struct Cracked {
    Part scheme;
    INTERNET_SCHEME number = INTERNET_SCHEME_UNKNOWN;
    Part host;
    // The URL's own port if it gives one, else the scheme's default, else 0.
    INTERNET_PORT port = 0;
    Part user;
    Part password;
    Part path;   // with query and fragment
    Part extra;  // query and fragment alone
};

// Takes an end, not a length, and needs begin <= end, since the subtraction is unsigned. An empty
// range still counts as present.
Part part(std::size_t begin, std::size_t end)
{
    return Part{true, begin, end - begin};
}

// A URL or a reference split into its five components (RFC 3986, appendix B): scheme ":", "//"
// authority, path, "?" query, "#" fragment; every component but the path may be missing. The scheme
// is there when a ':' comes before any '/', '?' or '#' (a relative path's first segment holds none,
// section 4.2); `scheme_valid` says whether it is ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
struct Reference {
    Part scheme;
    bool scheme_valid = false;
    Part authority;
    Part path;
    Part query;
    Part fragment;
};

Reference split_reference(std::u16string_view url)
{
    Reference out;
    std::size_t position = 0;
    const std::size_t colon = url.find_first_of(u":/?#");
    // The first delimiter decides: in "a/b:c" the '/' comes before the ':', so there is no scheme
    // and the whole text is a path. A leading ':' has no name before it and also stays in the
    // path.
    if (colon != std::u16string_view::npos && url[colon] == u':' && colon > 0) {
        out.scheme = part(0, colon);
        // The first unit must be a letter, so the loop for the wider set starts at 1; "1a:x" has a
        // scheme that is present but not valid.
        out.scheme_valid = is_alpha(url[0]);
        for (std::size_t i = 1; i < colon; ++i) {
            const char16_t c = url[i];
            out.scheme_valid = out.scheme_valid && (is_alpha(c) || is_digit(c) || c == u'+' || c == u'-' || c == u'.');
        }
        position = colon + 1;
    }
    if (url.substr(position).starts_with(u"//")) {
        // find_first_of gives npos when nothing follows the authority; as the largest size_t it
        // loses to url.size() in std::min. The path and query ends below rely on the same.
        const std::size_t end = std::min(url.find_first_of(u"/?#", position + 2), url.size());
        out.authority = part(position + 2, end);
        position = end;
    }
    const std::size_t path_end = std::min(url.find_first_of(u"?#", position), url.size());
    out.path = part(position, path_end);
    position = path_end;
    if (position < url.size() && url[position] == u'?') {
        // Only '#' ends the query, so further '?' and '/' units are part of it.
        const std::size_t end = std::min(url.find(u'#', position), url.size());
        out.query = part(position + 1, end);
        position = end;
    }
    // Whatever is left here starts with '#', because both the path and the query stop only at it
    // or at the end.
    if (position < url.size()) out.fragment = part(position + 1, url.size());
    return out;
}

// 0 on success, else the error code.
DWORD crack(std::u16string_view url, Cracked& out)
{
    // The split has already bounded the authority and path, so the steps below only check and
    // divide those ranges. `out` may be partly filled when an error is returned, so the caller
    // must not use it then.
    const Reference reference = split_reference(url);
    if (!reference.scheme.present || !reference.scheme_valid) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    // A scheme begins at index 0, so its length is also the index of its ':'.
    const std::size_t colon = reference.scheme.length;
    out.scheme = reference.scheme;
    bool needs_authority = false;
    for (const auto& entry : known_schemes) {
        if (matches_lower_case_name(url.substr(0, colon), entry.name)) {
            out.number = entry.scheme;
            out.port = entry.port;
            needs_authority = entry.needs_authority;
        }
    }
    const bool has_authority = reference.authority.present;
    // An authority that is there but empty passes this test, as only the "//" is asked for.
    if (!has_authority && needs_authority) return ERROR_INTERNET_INVALID_URL;
    if (has_authority) {
        const std::size_t position = reference.authority.begin;
        const std::size_t authority_end = position + reference.authority.length;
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
                // After the ']' only a port may follow; "[::1]x" is refused.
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
                // Tested after each digit, so `port` is at most 65535 before the next
                // multiplication and 655359 after it: a long run of digits cannot overflow the 32
                // bits.
                if (port > 65535) return ERROR_INTERNET_INVALID_URL;
            }
            if (port == 0) return ERROR_INTERNET_INVALID_URL;
            out.port = static_cast<INTERNET_PORT>(port);
        }
        if (out.host.length == 0) out.host.present = false;
    }
    // The path runs on with the query and the fragment, which alone are the extra information.
    const std::size_t path_begin = reference.path.begin;
    if (path_begin < url.size()) {
        out.path = part(path_begin, url.size());
        const std::size_t extra = reference.path.begin + reference.path.length;
        if (extra < url.size()) out.extra = part(extra, url.size());
    }
    return 0;
}

// The path with its "." and ".." segments taken out (RFC 3986, 5.2.4): "/a/b/../c/./d" is "/a/c/d";
// a ".." above the root stays at the root.
std::u16string remove_dot_segments(std::u16string_view input)
{
    // Each turn either shortens `input` or swaps it for a shorter text, so the loop ends. For
    // "/a/b/../c/./d" the output grows to "/a/b", the ".." cuts it to "/a", "/c" is added, "/./"
    // is dropped, and "/d" gives "/a/c/d".
    std::u16string output;
    while (!input.empty()) {
        if (input.starts_with(u"../")) {
            input.remove_prefix(3);
        } else if (input.starts_with(u"./")) {
            input.remove_prefix(2);
        } else if (input.starts_with(u"/./")) {
            // Removes two of the three units: the second '/' must stay, as it starts the next
            // segment.
            input.remove_prefix(2);
        } else if (input == u"/.") {
            input = u"/";
        } else if (input.starts_with(u"/../") || input == u"/..") {
            // A final "/.." leaves "/" to be copied next, so "/a/b/.." ends as "/a/" with its
            // slash. The literal has static storage, so the view may outlive this statement.
            input = input.size() == 3 ? std::u16string_view(u"/") : input.substr(3);
            const std::size_t last = output.rfind(u'/');
            // Drops the last segment with its leading '/'. An empty output has no '/' and stays
            // empty, which keeps a surplus ".." at the root.
            output.erase(last == std::u16string::npos ? 0 : last);
        } else if (input == u"." || input == u"..") {
            input = {};
        } else {
            // The search starts at 1 so that a leading '/' is taken with the segment it opens
            // instead of ending it at length zero.
            const std::size_t end = std::min(input.find(u'/', 1), input.size());
            output.append(input.substr(0, end));
            input.remove_prefix(end);
        }
    }
    return output;
}

// The reference resolved against the base (RFC 3986, 5.2.2 and 5.3), without a fragment; the base
// must be a URL (it has a scheme). 0 on success, else the error code.
DWORD combine(std::u16string_view base_url, std::u16string_view relative, std::u16string& out)
{
    const Reference base = split_reference(base_url);
    if (!base.scheme.present || !base.scheme_valid) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    const Reference reference = split_reference(relative);
    // A scheme that breaks the grammar makes the reference no reference at all.
    if (reference.scheme.present && !reference.scheme_valid) return ERROR_INTERNET_INVALID_URL;
    const auto text = [](std::u16string_view url, const Part& part) { return url.substr(part.begin, part.length); };
    // These say which side supplies the authority and the query. Both start at the reference, and
    // the base steps in only when the reference has neither scheme nor authority of its own.
    const Reference* authority_of = &reference;
    const Reference* query_of = &reference;
    std::u16string path;
    if (reference.scheme.present || reference.authority.present) {
        path = remove_dot_segments(text(relative, reference.path));
    } else {
        authority_of = &base;
        if (reference.path.length == 0) {
            path = text(base_url, base.path);
            // The base's query is kept only when the reference has neither path nor query; taking
            // a new path drops the old query.
            if (!reference.query.present) query_of = &base;
        } else if (relative[reference.path.begin] == u'/') {
            path = remove_dot_segments(text(relative, reference.path));
        } else {
            // Merged with the base's path up to its last '/' (5.2.3).
            const std::u16string_view base_path = text(base_url, base.path);
            std::u16string merged;
            if (base.authority.present && base_path.empty()) {
                merged = u"/";
            } else if (const std::size_t slash = base_path.rfind(u'/'); slash != std::u16string_view::npos) {
                // The slash is kept and what follows it dropped: "/a/b" with "../c" merges to
                // "/a/../c", which becomes "/c". A base path without any '/' adds nothing.
                merged = base_path.substr(0, slash + 1);
            }
            merged.append(text(relative, reference.path));
            path = remove_dot_segments(merged);
        }
    }
    const bool own_scheme = reference.scheme.present;
    // A Part is only a range, so it has to be read from the very string it was split from.
    const std::u16string_view url_of_authority = authority_of == &base ? base_url : relative;
    const std::u16string_view url_of_query = query_of == &base ? base_url : relative;
    std::u16string result(own_scheme ? text(relative, reference.scheme) : text(base_url, base.scheme));
    result.push_back(u':');
    if (authority_of->authority.present) result.append(u"//").append(text(url_of_authority, authority_of->authority));
    result.append(path);
    if (query_of->query.present) result.append(u"?").append(text(url_of_query, query_of->query));
    // Two inputs within the limit can still join to a result beyond it.
    if (result.size() > internet_max_url_length) return ERROR_INTERNET_INVALID_URL;
    out = std::move(result);
    return 0;
}

// Hands a part out when it is wanted (non-zero length, null pointer).
void hand_out(const char16_t* url, const Part& part, const char16_t** pointer, DWORD* length)
{
    // *length is a request on entry and a result on return: zero means the caller does not want
    // the part, and both fields are left alone. The pointer handed out lies inside the caller's
    // URL, so it has no terminator of its own and lasts only as long as that URL.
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

// Nothing in `parts` is written until the whole URL has been cracked, so a failed call leaves the
// caller's structure as it was.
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
    // A length of zero asks for the URL up to its terminator; with any other length no terminator
    // is looked for.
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

BOOL InternetCombineUrlW(const char16_t* base_url, const char16_t* relative_url, char16_t* buffer, DWORD* length,
                         DWORD flags)
{
    // A null buffer is accepted only with a length of zero, which is the way to ask for the size
    // needed.
    if (base_url == nullptr || relative_url == nullptr || length == nullptr || flags != 0 ||
        (buffer == nullptr && *length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view base(base_url);
    const std::u16string_view relative(relative_url);
    if (base.size() > internet_max_url_length || relative.size() > internet_max_url_length) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    std::u16string combined;
    DWORD error = 0;
    // The strings built in combine may throw; the failure is turned into an error code here so
    // that bad_alloc does not reach the caller.
    try {
        error = combine(base, relative, combined);
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    // *length counts the terminator on entry and in the size reported here, but not on success. A
    // result of 14 units needs 15: with 14 the call fails and sets *length to 15, with 15 it
    // succeeds and sets it to 14.
    if (buffer == nullptr || *length <= combined.size()) {
        *length = static_cast<DWORD>(combined.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The result is complete in its own string before the buffer is touched, so the buffer may
    // overlap either input.
    std::copy(combined.begin(), combined.end(), buffer);
    buffer[combined.size()] = u'\0';
    *length = static_cast<DWORD>(combined.size());
    return TRUE;
}

}  // namespace win
