// WinINet stand-in: URL cracking, and requests against a real server on 127.0.0.1.
#include "win/wininet.h"

#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/src/wininet_internal.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace win;
using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

// ---- URL cracking.

struct Crack_case {
    const char16_t* url;
    DWORD error = 0;  // 0: cracks
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    const char16_t* host = u"";
    INTERNET_PORT port = 0;
    const char16_t* user = u"";
    const char16_t* password = u"";
    const char16_t* path = u"";
};

std::u16string part(const char16_t* pointer, DWORD length)
{
    return pointer == nullptr ? std::u16string() : std::u16string(pointer, length);
}

TEST(WininetCrack, SplitsUrlsAsWininetDoes)
{
    const Crack_case cases[] = {
        {u"http://example.com/jmf", 0, INTERNET_SCHEME_HTTP, u"example.com", 80, u"", u"", u"/jmf"},
        {u"HTTPS://Example.com", 0, INTERNET_SCHEME_HTTPS, u"Example.com", 443, u"", u"", u""},
        {u"http://u%20x:p@w@h:8080/a?b=c#d", 0, INTERNET_SCHEME_HTTP, u"h", 8080, u"u%20x", u"p@w", u"/a?b=c#d"},
        {u"http://user@h/", 0, INTERNET_SCHEME_HTTP, u"h", 80, u"user", u"", u"/"},
        {u"http://[::1]:81/x", 0, INTERNET_SCHEME_HTTP, u"::1", 81, u"", u"", u"/x"},
        {u"http://h:/p", 0, INTERNET_SCHEME_HTTP, u"h", 80, u"", u"", u"/p"},
        {u"http://h?q=1", 0, INTERNET_SCHEME_HTTP, u"h", 80, u"", u"", u"?q=1"},
        {u"mailto:someone", 0, INTERNET_SCHEME_UNKNOWN, u"", 0, u"", u"", u"someone"},
        {u"http:///path", 0, INTERNET_SCHEME_HTTP, u"", 80, u"", u"", u"/path"},
        {u"example.com/jmf", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"://h", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"http:h/p", ERROR_INTERNET_INVALID_URL},
        {u"http://h:0/", ERROR_INTERNET_INVALID_URL},
        {u"http://h:65536/", ERROR_INTERNET_INVALID_URL},
        {u"http://h:8o/", ERROR_INTERNET_INVALID_URL},
        {u"http://[::1/", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)));
        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = 1;
        parts.dwUserNameLength = 1;
        parts.dwPasswordLength = 1;
        parts.dwUrlPathLength = 1;
        const BOOL cracked = InternetCrackUrlW(c.url, 0, 0, &parts);
        if (c.error != 0) {
            EXPECT_FALSE(cracked);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_TRUE(cracked);
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(part(parts.lpszHostName, parts.dwHostNameLength), c.host);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(part(parts.lpszUserName, parts.dwUserNameLength), c.user);
        EXPECT_EQ(part(parts.lpszPassword, parts.dwPasswordLength), c.password);
        EXPECT_EQ(part(parts.lpszUrlPath, parts.dwUrlPathLength), c.path);
        EXPECT_EQ(parts.lpszScheme, nullptr);  // not asked for
    }
}

TEST(WininetCrack, ExtraInformationSplitsOffWhenAskedForAndLengthBoundsTheUrl)
{
    const char16_t* url = u"http://h/a/b?x=1#f and more";
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    ASSERT_TRUE(InternetCrackUrlW(url, 18, 0, &parts));
    EXPECT_EQ(part(parts.lpszUrlPath, parts.dwUrlPathLength), u"/a/b");
    EXPECT_EQ(part(parts.lpszExtraInfo, parts.dwExtraInfoLength), u"?x=1#f");

    char16_t buffer[16];
    parts.lpszHostName = buffer;  // copying into caller buffers is not served
    parts.dwHostNameLength = 16;
    EXPECT_FALSE(InternetCrackUrlW(url, 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Resolving references.

// The reference resolved against the base as a text, or the error.
struct Combined {
    BOOL done = FALSE;
    DWORD error = 0;
    std::u16string url;
};
Combined combined(const char16_t* base, const char16_t* relative)
{
    Combined out;
    DWORD length = 0;
    if (InternetCombineUrlW(base, relative, nullptr, &length, 0) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        out.error = GetLastError();
        return out;
    }
    std::u16string buffer(length, u'#');
    out.done = InternetCombineUrlW(base, relative, buffer.data(), &length, 0);
    out.error = out.done ? 0 : GetLastError();
    if (out.done) {
        EXPECT_EQ(length + 1, buffer.size());  // the size asked for is the text and its terminator
        EXPECT_EQ(buffer[length], u'\0');
        out.url = buffer.substr(0, length);
    }
    return out;
}

// The examples of RFC 3986, 5.4 (the fragments left out), and what a redirect's Location holds.
TEST(WininetCombine, ReferencesResolveAgainstTheirBaseAsRfc3986Says)
{
    struct Case {
        const char16_t* base;
        const char16_t* relative;
        const char16_t* url;  // null: refused with `error`
        DWORD error = 0;
    };
    constexpr const char16_t* rfc = u"http://a/b/c/d;p?q";
    const Case cases[] = {
        // 5.4.1, normal examples.
        {rfc, u"g:h", u"g:h"},
        {rfc, u"g", u"http://a/b/c/g"},
        {rfc, u"./g", u"http://a/b/c/g"},
        {rfc, u"g/", u"http://a/b/c/g/"},
        {rfc, u"/g", u"http://a/g"},
        {rfc, u"//g", u"http://g"},
        {rfc, u"?y", u"http://a/b/c/d;p?y"},
        {rfc, u"g?y", u"http://a/b/c/g?y"},
        {rfc, u"#s", u"http://a/b/c/d;p?q"},
        {rfc, u"g#s", u"http://a/b/c/g"},
        {rfc, u"g?y#s", u"http://a/b/c/g?y"},
        {rfc, u";x", u"http://a/b/c/;x"},
        {rfc, u"g;x?y#s", u"http://a/b/c/g;x?y"},
        {rfc, u"", u"http://a/b/c/d;p?q"},
        {rfc, u".", u"http://a/b/c/"},
        {rfc, u"./", u"http://a/b/c/"},
        {rfc, u"..", u"http://a/b/"},
        {rfc, u"../", u"http://a/b/"},
        {rfc, u"../g", u"http://a/b/g"},
        {rfc, u"../..", u"http://a/"},
        {rfc, u"../../g", u"http://a/g"},
        // 5.4.2, abnormal examples.
        {rfc, u"../../../g", u"http://a/g"},
        {rfc, u"../../../../g", u"http://a/g"},
        {rfc, u"/./g", u"http://a/g"},
        {rfc, u"/../g", u"http://a/g"},
        {rfc, u"g.", u"http://a/b/c/g."},
        {rfc, u".g", u"http://a/b/c/.g"},
        {rfc, u"g..", u"http://a/b/c/g.."},
        {rfc, u"..g", u"http://a/b/c/..g"},
        {rfc, u"./../g", u"http://a/b/g"},
        {rfc, u"./g/.", u"http://a/b/c/g/"},
        {rfc, u"g/./h", u"http://a/b/c/g/h"},
        {rfc, u"g/../h", u"http://a/b/c/h"},
        {rfc, u"g;x=1/./y", u"http://a/b/c/g;x=1/y"},
        {rfc, u"g;x=1/../y", u"http://a/b/c/y"},
        {rfc, u"g?y/./x", u"http://a/b/c/g?y/./x"},
        {rfc, u"g?y/../x", u"http://a/b/c/g?y/../x"},
        {rfc, u"http:g", u"http:g"},  // a scheme of its own: no longer relative (and no HTTP URL)
        // Redirects as production systems give them: the base's user information, host and port stay
        // with every reference that names no authority of its own; dot segments go from absolute ones.
        {u"http://u:p@127.0.0.1:8080/jmf/in?job=7", u"/ok/rel", u"http://u:p@127.0.0.1:8080/ok/rel"},
        {u"http://u:p@127.0.0.1:8080/jmf/in?job=7", u"ok2?x=1", u"http://u:p@127.0.0.1:8080/jmf/ok2?x=1"},
        {u"http://u:p@127.0.0.1:8080/jmf/in?job=7", u"//other:81/x", u"http://other:81/x"},
        {u"http://u:p@127.0.0.1:8080/jmf/in?job=7", u"https://h/a/../b?c#d", u"https://h/b?c"},
        {u"https://[::1]:8443/a/b", u"../c", u"https://[::1]:8443/c"},
        {u"http://h", u"jmf", u"http://h/jmf"},  // an empty base path is the root
        {u"http://h#top", u"?q", u"http://h?q"},
        // Neither a URL for a base nor a reference for a scheme that breaks the grammar.
        {u"/jmf", u"ok", nullptr, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"http://h/", u"1http://x", nullptr, ERROR_INTERNET_INVALID_URL},
        {u"http://h/", u"ht tp://x", nullptr, ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relative, c.relative + std::char_traits<char16_t>::length(c.relative)));
        const Combined out = combined(c.base, c.relative);
        if (c.url == nullptr) {
            EXPECT_FALSE(out.done);
            EXPECT_EQ(out.error, c.error);
            continue;
        }
        EXPECT_TRUE(out.done) << out.error;
        EXPECT_EQ(out.url, c.url);
    }
}

TEST(WininetCombine, TheBufferAndTheLimitAreKept)
{
    char16_t buffer[16];
    DWORD length = 15;  // one unit short of "http://h/a/next" and its terminator
    EXPECT_FALSE(InternetCombineUrlW(u"http://h/a/b", u"next", buffer, &length, 0));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 16U);
    ASSERT_TRUE(InternetCombineUrlW(u"http://h/a/b", u"next", buffer, &length, 0));
    EXPECT_EQ(std::u16string(buffer, length), u"http://h/a/next");

    // A result past the longest URL the services take is no URL.
    const std::u16string base = u"http://h/" + std::u16string(internet_max_url_length - 12, u'a') + u"/";
    length = 16;
    EXPECT_FALSE(InternetCombineUrlW(base.c_str(), u"abcd", buffer, &length, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    EXPECT_FALSE(InternetCombineUrlW(u"http://h/", u"x", buffer, &length, 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Requests.

struct Closer {
    void operator()(void* handle) const { InternetCloseHandle(handle); }
};
using Internet_handle = std::unique_ptr<void, Closer>;

struct Exchange {
    std::u16string verb = u"POST";
    std::u16string path = u"/jmf";
    std::string body;
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT;
    std::u16string headers;
    const char16_t* user = nullptr;
    const char16_t* password = nullptr;
    std::optional<DWORD> receive_timeout;
    INTERNET_PORT port = 0;
};

struct Outcome {
    bool sent = false;   // HttpEndRequestW succeeded: the head of the final answer came
    bool whole = false;  // and its body was read to its end
    DWORD error = 0;     // of the call that failed: HttpEndRequestW, a query or a read
    DWORD status = 0;
    std::vector<DWORD> chunks;  // sizes that InternetQueryDataAvailable reported
    std::string body;
    std::optional<DWORD> length;  // the body's length, when the answer gives it (HTTP_QUERY_CONTENT_LENGTH)
};

// The WinINet sequence the plug-in runs: open, connect, request, headers, send, write, end, status,
// read.
Outcome run(const Exchange& e)
{
    Outcome out;
    Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    EXPECT_TRUE(session);
    Internet_handle connection(
        InternetConnectW(session.get(), u"127.0.0.1", e.port, e.user, e.password, INTERNET_SERVICE_HTTP, 0, 0));
    EXPECT_TRUE(connection);
    if (e.receive_timeout) {
        EXPECT_TRUE(InternetSetOptionW(connection.get(), INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &*e.receive_timeout,
                                       sizeof(DWORD)));
    }
    Internet_handle request(
        HttpOpenRequestW(connection.get(), e.verb.c_str(), e.path.c_str(), u"HTTP/1.0", nullptr, nullptr, e.flags, 0));
    EXPECT_TRUE(request);
    if (!e.headers.empty()) {
        EXPECT_TRUE(
            HttpAddRequestHeadersW(request.get(), e.headers.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
    }
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = static_cast<DWORD>(e.body.size());
    EXPECT_TRUE(HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 0));
    if (!e.body.empty()) {
        DWORD written = 0;
        EXPECT_TRUE(InternetWriteFile(request.get(), e.body.data(), static_cast<DWORD>(e.body.size()), &written));
        EXPECT_EQ(written, e.body.size());
    }
    out.sent = HttpEndRequestW(request.get(), nullptr, 0, 0) != FALSE;
    if (!out.sent) {
        out.error = GetLastError();
        return out;
    }
    DWORD size = sizeof out.status;
    EXPECT_TRUE(
        HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &out.status, &size, nullptr));
    DWORD length = 0;
    size = sizeof length;
    if (HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
        out.length = length;
    } else {
        EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
    }
    DWORD available = 0;
    for (;;) {
        if (!InternetQueryDataAvailable(request.get(), &available, 0, 0)) {
            out.error = GetLastError();
            return out;
        }
        if (available == 0) break;
        out.chunks.push_back(available);
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!InternetReadFile(request.get(), chunk.data(), available, &read)) {
            out.error = GetLastError();
            return out;
        }
        out.body.append(chunk, 0, read);
    }
    out.whole = true;
    return out;
}

// What a server answers every request with: these bytes as they stand.
Http_test_server::Handler answering(const std::string& raw)
{
    return [raw](const Http_request&) {
        Http_reply reply;
        reply.raw = raw;
        return reply;
    };
}

Exchange to(const Http_test_server& server)
{
    Exchange e;
    e.port = server.port();
    return e;
}

// Whether the process has libcurl mapped.
bool curl_mapped()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            if (object->dlpi_name != nullptr &&
                std::string_view(object->dlpi_name).find("libcurl") != std::string_view::npos) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

// The transfer back end (and libcurl with it) is loaded when the first request is sent, not before:
// watched in a process of its own, since any earlier test in this one has loaded it.
TEST(WininetBackEnd, LibcurlIsMappedOnlyOnceARequestIsSent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Http_test_server server([](const Http_request&) { return Http_reply{}; });
            bool ok = !curl_mapped();
            Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
            Internet_handle connection(InternetConnectW(session.get(), u"127.0.0.1", server.port(), nullptr, nullptr,
                                                        INTERNET_SERVICE_HTTP, 0, 0));
            Internet_handle request(HttpOpenRequestW(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0, 0));
            INTERNET_BUFFERSW buffers{};
            buffers.dwStructSize = sizeof buffers;
            ok = ok && request && HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 0) &&
                 !curl_mapped();
            ok = ok && HttpEndRequestW(request.get(), nullptr, 0, 0) && curl_mapped();
            DWORD status = 0;
            DWORD size = sizeof status;
            ok = ok &&
                 HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                                nullptr) &&
                 status == 200;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(WininetRequest, PostSendsTheBodyBytesAsGivenWithOnlyTheHeadersAskedFor)
{
    std::string answer(40000, 'a');
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<char>('a' + i % 26);
    Http_test_server server([&](const Http_request&) {
        Http_reply reply;
        reply.body = answer;
        reply.piece = 7000;
        return reply;
    });
    Exchange e = to(server);
    e.path = u"/jmf?file=a%20b&x=\u00e4 y";
    e.body = std::string("<?xml version=\"1.0\"?>\r\n\0\xC3\xA4", 26);
    e.headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
    const Outcome out = run(e);
    ASSERT_TRUE(out.whole) << out.error;
    EXPECT_EQ(out.status, 200U);
    EXPECT_EQ(out.body, answer);
    ASSERT_GE(out.chunks.size(), 3U);  // handed out in pieces no larger than the read chunk
    for (DWORD chunk : out.chunks) EXPECT_LE(chunk, internet_read_chunk);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const Http_request& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/jmf?file=a%20b&x=%C3%A4%20y");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.body, e.body);
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Content-Length"), "26");
    EXPECT_EQ(r.header("User-Agent"), "Lumora");
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(r.has_header("Accept"));
    EXPECT_FALSE(r.has_header("Expect"));
    EXPECT_FALSE(r.has_header("Authorization"));
}

TEST(WininetRequest, EmptyBodyAndNoContentTypeSendNeither)
{
    Http_test_server server([](const Http_request&) { return Http_reply{}; });
    const Outcome out = run(to(server));
    ASSERT_TRUE(out.sent);
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.header("Content-Length"), "0");
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.has_header("Content-Type"));
}

TEST(WininetRequest, StatusTextAndLocationAreQueriedWithTheirSizes)
{
    Http_test_server server([](const Http_request&) {
        Http_reply reply;
        reply.status = 307;
        reply.reason = "Temporary Redirect";
        reply.headers = {{"Location", "http://127.0.0.1:9/other"}};
        return reply;
    });
    Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Internet_handle connection(
        InternetConnectW(session.get(), u"127.0.0.1", server.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    Internet_handle request(HttpOpenRequestW(connection.get(), u"POST", u"/", u"HTTP/1.0", nullptr, nullptr,
                                             INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
    DWORD size = 0;
    EXPECT_FALSE(HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_TEXT, nullptr, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);  // nothing sent yet
    ASSERT_TRUE(HttpSendRequestExW(request.get(), nullptr, nullptr, 0, 0));
    ASSERT_TRUE(HttpEndRequestW(request.get(), nullptr, 0, 0));
    EXPECT_EQ(server.requests().size(), 1U);  // not followed

    size = 0;
    EXPECT_FALSE(HttpQueryInfoW(request.get(), HTTP_QUERY_LOCATION, nullptr, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    const std::u16string expected = u"http://127.0.0.1:9/other";
    ASSERT_EQ(size, (expected.size() + 1) * 2);
    std::u16string location(size / 2, u'\0');
    ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_LOCATION, location.data(), &size, nullptr));
    EXPECT_EQ(size, expected.size() * 2);
    EXPECT_EQ(location.substr(0, size / 2), expected);

    char16_t text[128];
    size = sizeof text;
    ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_TEXT, text, &size, nullptr));
    EXPECT_EQ(std::u16string(text, size / 2), u"Temporary Redirect");
    DWORD status = 0;
    size = 2;
    EXPECT_FALSE(
        HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4U);
}

// A Location reads as the address the server named: its bytes as UTF-8 where they are valid UTF-8,
// else as Windows-1252 (a sequence cut short at its end is no UTF-8), a field folded over lines as one
// value joined with a blank; every other text as Windows-1252.
TEST(WininetRequest, ALocationReadsAsTheAddressItsBytesName)
{
    struct Case {
        const char* what;
        std::string head;  // the answer's lines after its status line "HTTP/1.1 301 M\xF6ved"
        std::u16string location;
    };
    const Case cases[] = {
        {"UTF-8", "Location: /ok/caf\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x8E\xA8\r\n", u"/ok/caf\u00E9/\u20AC\U0001F3A8"},
        {"Windows-1252", "Location: /ok/caf\xE9/\x80\r\n", u"/ok/caf\u00E9/\u20AC"},
        {"UTF-8 cut short at its end", "Location: /ok/\xC3\xA9\xE2\x82\r\n", u"/ok/\u00C3\u00A9\u00E2\u201A"},
        {"an overlong form", "Location: /ok/\xC0\xAF\r\n", u"/ok/\u00C0\u00AF"},
        {"folded", "Location: /ok/first\r\n \t second\r\n", u"/ok/first second"},
        {"folded on a tab after an empty value", "Location:\r\n\t/ok/next\r\n", u"/ok/next"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Http_test_server server(answering("HTTP/1.1 301 M\xF6ved\r\n" + c.head + "Content-Length: 0\r\n\r\n"));
        Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        Internet_handle connection(InternetConnectW(session.get(), u"127.0.0.1", server.port(), nullptr, nullptr,
                                                    INTERNET_SERVICE_HTTP, 0, 0));
        Internet_handle request(HttpOpenRequestW(connection.get(), u"GET", u"/", u"HTTP/1.0", nullptr, nullptr,
                                                 INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
        ASSERT_TRUE(HttpSendRequestExW(request.get(), nullptr, nullptr, 0, 0));
        ASSERT_TRUE(HttpEndRequestW(request.get(), nullptr, 0, 0)) << GetLastError();
        char16_t text[128];
        DWORD size = sizeof text;
        ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_LOCATION, text, &size, nullptr));
        EXPECT_EQ(std::u16string(text, size / 2), c.location);
        size = sizeof text;
        ASSERT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_TEXT, text, &size, nullptr));
        EXPECT_EQ(std::u16string(text, size / 2), u"M\u00F6ved");
    }
}

TEST(WininetRequest, AutomaticRedirectsChangeTheMethodAsBrowsersDoAndStopAfterTheLimit)
{
    Http_test_server target([](const Http_request&) {
        Http_reply reply;
        reply.body = "landed";
        return reply;
    });
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        if (r.target == "/loop") {
            reply.status = 302;
            reply.headers = {{"Location", "/loop"}};
        } else {
            reply.status = r.target == "/see-other" ? 303 : 307;
            reply.headers = {{"Location", target.url("/final")}};
        }
        return reply;
    });
    Exchange e = to(server);
    e.flags = 0;
    e.body = "payload";
    e.path = u"/see-other";
    Outcome out = run(e);
    ASSERT_TRUE(out.whole) << out.error;
    EXPECT_EQ(out.status, 200U);
    EXPECT_EQ(out.body, "landed");
    e.path = u"/temporary";
    ASSERT_TRUE(run(e).whole);
    const auto landed = target.requests();
    ASSERT_EQ(landed.size(), 2U);
    EXPECT_EQ(landed[0].method, "GET");  // 303: GET without the body
    EXPECT_TRUE(landed[0].body.empty());
    EXPECT_EQ(landed[1].method, "POST");  // 307: the same request again
    EXPECT_EQ(landed[1].body, "payload");

    e.path = u"/loop";
    out = run(e);
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.error, ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(server.requests().size(), 2U + 1U + static_cast<std::size_t>(internet_max_redirects));
}

TEST(WininetRequest, CredentialsWaitForTheChallengeAndStayWithTheirServer)
{
    Http_test_server elsewhere([](const Http_request&) { return Http_reply{}; });
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        if (r.target == "/away") {
            reply.status = 307;
            reply.headers = {{"Location", elsewhere.url("/")}};
        } else if (r.header("Authorization") != "Basic dXNlcjpzM2NyM3Q=") {  // user:s3cr3t
            reply.status = 401;
            reply.reason = "Unauthorized";
            reply.headers = {{"WWW-Authenticate", "Basic realm=\"jmf\""}};
        }
        return reply;
    });
    Exchange e = to(server);
    e.user = u"user";
    e.password = u"s3cr3t";
    e.body = "x";
    Outcome out = run(e);
    ASSERT_TRUE(out.whole) << out.error;
    EXPECT_EQ(out.status, 200U);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_FALSE(requests[0].has_header("Authorization"));
    EXPECT_EQ(requests[1].body, "x");  // the body goes again with the credentials

    e.flags = 0;
    e.path = u"/away";
    ASSERT_TRUE(run(e).whole);
    ASSERT_EQ(elsewhere.requests().size(), 1U);
    EXPECT_FALSE(elsewhere.requests()[0].has_header("Authorization"));
}

TEST(WininetRequest, NetworkFailuresComeBackAsWininetErrors)
{
    Exchange e;
    e.port = Http_test_server::unused_port();
    Outcome out = run(e);
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.error, ERROR_INTERNET_CANNOT_CONNECT);

    Http_test_server slow([](const Http_request&) {
        Http_reply reply;
        reply.delay_ms = 4000;
        return reply;
    });
    e = to(slow);
    e.receive_timeout = 1000;
    out = run(e);
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.error, ERROR_INTERNET_TIMEOUT);

    // A secure request to a server that speaks plain HTTP never gets an answer.
    Http_test_server plain([](const Http_request&) { return Http_reply{}; });
    e = to(plain);
    e.flags |= INTERNET_FLAG_SECURE;
    out = run(e);
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.error, ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    EXPECT_TRUE(plain.requests().empty());
}

// Closing the request's handle from another thread is how a caller stops a transfer that waits on a
// silent server: the wait ends soon after, cancelled, and the handle is gone for good.
TEST(WininetRequest, ClosingTheRequestFromAnotherThreadAbortsTheWait)
{
    Http_test_server silent([](const Http_request&) {
        Http_reply reply;
        reply.delay_ms = 60000;  // ends when the server stops
        return reply;
    });
    Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Internet_handle connection(
        InternetConnectW(session.get(), u"127.0.0.1", silent.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    HINTERNET request = HttpOpenRequestW(connection.get(), u"GET", u"/tile.jpg", u"HTTP/1.0", nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(HttpSendRequestExW(request, nullptr, nullptr, HSR_INITIATE, 0));
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(InternetCloseHandle(request));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpEndRequestW(request, nullptr, 0, 0));
    const DWORD error = GetLastError();
    const auto waited = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The values of closed handles are not handed out again.
    Internet_handle next(HttpOpenRequestW(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0, 0));
    EXPECT_NE(next.get(), request);
}

TEST(WininetRequest, NoPeerHoldsARequestPastItsDeadline)
{
    // The deadline lowered for the test; the request keeps the plug-in's five-minute receive time-out.
    Scoped_env deadline("LUMORA_INTERNET_DEADLINE_MS", "700");
    Http_test_server silent([](const Http_request&) {
        Http_reply reply;
        reply.delay_ms = 30000;
        return reply;
    });
    // 200 at once, then four bytes at a time: always fast enough for the receive time-out.
    Http_test_server trickle([](const Http_request&) {
        Http_reply reply;
        reply.body.assign(1 << 20, 'x');
        reply.piece = 4;
        return reply;
    });
    for (const Http_test_server* server : {&silent, &trickle}) {
        Exchange e = to(*server);
        e.receive_timeout = 300000;
        const auto start = std::chrono::steady_clock::now();
        const Outcome out = run(e);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(out.whole);
        EXPECT_EQ(out.error, ERROR_INTERNET_TIMEOUT);
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

// A GET sent to the server and ended (HttpEndRequestW): the head of its answer came, and its body is
// left to the test.
struct Sent_get {
    Internet_handle session;
    Internet_handle connection;
    HINTERNET request = nullptr;  // closed by the test, or at the end
    bool ended = false;

    explicit Sent_get(const Http_test_server& server, DWORD receive_timeout = internet_default_timeout_ms)
        : session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)),
          connection(InternetConnectW(session.get(), u"127.0.0.1", server.port(), nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0))
    {
        EXPECT_TRUE(InternetSetOptionW(connection.get(), INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &receive_timeout,
                                       sizeof receive_timeout));
        request = HttpOpenRequestW(connection.get(), u"GET", u"/tile.jpg", u"HTTP/1.0", nullptr, nullptr, 0, 0);
        ended = request != nullptr && HttpSendRequestExW(request, nullptr, nullptr, HSR_INITIATE, 0) &&
                HttpEndRequestW(request, nullptr, 0, 0);
    }
    ~Sent_get()
    {
        if (request != nullptr) InternetCloseHandle(request);
    }
    Sent_get(const Sent_get&) = delete;
    Sent_get& operator=(const Sent_get&) = delete;

    // Reads `count` bytes in one read: what came, or nothing with the error.
    std::string read(std::size_t count, DWORD& error) const
    {
        std::string bytes(count, '\0');
        DWORD got = 0;
        error =
            InternetReadFile(request, bytes.data(), static_cast<DWORD>(count), &got) ? ERROR_SUCCESS : GetLastError();
        bytes.resize(error == ERROR_SUCCESS ? got : 0);
        return bytes;
    }
};

// A body of that many bytes, none of its stretches like another.
std::string answer_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    return bytes;
}

// Waits until the flag is set, 10 seconds at most, as a server holding back the rest of an answer.
void wait_for(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The body goes to its reader as it arrives: the length that frames it is given once the head came,
// and a read takes what came while the server still holds the rest back; each read fills its room.
TEST(WininetRequest, TheBodyReachesItsReaderAsItArrives)
{
    const std::string body = answer_bytes(1 << 20);
    constexpr std::size_t first = 300000;
    std::atomic<bool> first_read{false};
    std::atomic<bool> rest_sent{false};
    Http_test_server server([&](const Http_request&) {
        Http_reply reply;
        reply.body = body;
        reply.part = first;
        reply.before_rest = [&] {
            wait_for(first_read);
            rest_sent = true;
        };
        return reply;
    });
    Sent_get get(server);
    ASSERT_TRUE(get.ended);
    DWORD length = 0;
    DWORD size = sizeof length;
    ASSERT_TRUE(
        HttpQueryInfoW(get.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
    EXPECT_EQ(length, body.size());
    DWORD error = 0;
    std::string read = get.read(first, error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_FALSE(rest_sent) << "the start of the body was read before the rest was sent";
    first_read = true;
    read += get.read(body.size(), error);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_TRUE(read == body);
    DWORD available = 1;
    EXPECT_TRUE(InternetQueryDataAvailable(get.request, &available, 0, 0));
    EXPECT_EQ(available, 0U);
}

// A head that came whole is the server's answer, whatever then became of its body, also where the
// body broke off in the very piece of the transfer that brought the head (written with it in one
// piece, the connection closed at once): HttpEndRequestW gives the status, and the reads fail with
// what ended the transfer. A head that broke off, or an interim answer alone, is none. Each answer
// goes out several times, so that how its bytes fell into the transfer's pieces cannot decide.
TEST(WininetRequest, AHeadThatCameWholeIsTheAnswerWhateverBecameOfItsBody)
{
    struct Case {
        const char* what;
        std::string raw;
        DWORD status;  // 0: no answer
        DWORD error;   // of HttpEndRequestW where no answer came, else of the reading
    };
    const Case cases[] = {
        {"a 404 cut short of its length", "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nshort", 404,
         ERROR_HTTP_ANSWER_CUT_OFF},
        {"a 200 cut within its first piece", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + answer_bytes(5000),
         200, ERROR_HTTP_ANSWER_CUT_OFF},
        {"a 200 whose chunks break off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfive!\r\n", 200,
         ERROR_HTTP_ANSWER_CUT_OFF},
        {"a head cut after a header", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", 0, ERROR_HTTP_ANSWER_CUT_OFF},
        {"an interim answer alone", "HTTP/1.1 100 Continue\r\n\r\n", 0, ERROR_INTERNET_CONNECTION_ABORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Http_test_server server(answering(c.raw));
        for (int attempt = 0; attempt < 8; ++attempt) {
            SCOPED_TRACE(attempt);
            Exchange e = to(server);
            e.verb = u"GET";
            const Outcome out = run(e);
            EXPECT_EQ(out.sent, c.status != 0);
            EXPECT_EQ(out.status, c.status);
            EXPECT_FALSE(out.whole);
            EXPECT_EQ(out.error, c.error);
        }
    }
}

// A body that breaks off after its reader took its start fails the read that waits for the rest, as
// the whole request failed when the body was taken whole first, and every read and query after it:
// never a short body taken for a whole one. Nor is it read to its end.
TEST(WininetRequest, ABodyThatBreaksOffFailsItsReads)
{
    const std::string body = answer_bytes(200000);
    const std::string stated = "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n";
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 50000) chunked += "c350\r\n" + body.substr(at, 50000) + "\r\n";
    struct Case {
        const char* what;
        std::string raw;
        std::size_t part;  // of raw, sent before the reader takes the start of the body
        int stall_ms;      // after the reader took it, before the rest
        DWORD error;
    };
    const Case cases[] = {
        {"cut short of its length", stated + body, stated.size() + 100000, 0, ERROR_HTTP_ANSWER_CUT_OFF},
        {"chunks without the last", chunked, chunked.size() / 2, 0, ERROR_HTTP_ANSWER_CUT_OFF},
        {"silent past the request's deadline", stated + body, stated.size() + 100000, 4000, ERROR_INTERNET_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The deadline lowered for the test: it bounds the request to its body's last byte.
        const Scoped_env deadline("LUMORA_INTERNET_DEADLINE_MS", "2000");
        std::atomic<bool> start_read{false};
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            reply.raw = c.raw;
            reply.part = c.part;
            reply.before_rest = [&] {
                wait_for(start_read);
                std::this_thread::sleep_for(std::chrono::milliseconds(c.stall_ms));
            };
            return reply;
        });
        const Internet_requests_sent before = internet_requests_sent_by_this_thread();
        Sent_get get(server, 1000);
        ASSERT_TRUE(get.ended);
        DWORD error = 0;
        EXPECT_EQ(get.read(50000, error).size(), 50000U);
        EXPECT_EQ(error, ERROR_SUCCESS);
        start_read = true;
        EXPECT_EQ(get.read(body.size(), error), "");
        EXPECT_EQ(error, c.error);
        DWORD available = 0;
        EXPECT_FALSE(InternetQueryDataAvailable(get.request, &available, 0, 0));
        EXPECT_EQ(GetLastError(), c.error);
        get.read(1, error);
        EXPECT_EQ(error, c.error);
        const Internet_requests_sent after = internet_requests_sent_by_this_thread();
        EXPECT_EQ(after.written, before.written + 1);
        EXPECT_TRUE(after.answered);
        EXPECT_TRUE(after.answer_left_unread);
    }
}

// Closing the request's handle while its body is under way ends the transfer: closed between reads,
// the connection goes at once, so that the server, whose rest of the answer then finds nobody, can
// answer the next request; closed from another thread while a read waits, the read ends cancelled
// within about a second.
TEST(WininetRequest, ClosingTheRequestMidBodyEndsTheTransfer)
{
    std::atomic<bool> closed{false};
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        if (r.target == "/next") return reply;
        reply.body = answer_bytes(16 << 20);
        reply.part = 100000;
        reply.before_rest = [&] { wait_for(closed); };
        return reply;
    });
    {
        Sent_get get(server);
        ASSERT_TRUE(get.ended);
        DWORD error = 0;
        EXPECT_EQ(get.read(50000, error).size(), 50000U);
        EXPECT_TRUE(InternetCloseHandle(get.request));
        get.request = nullptr;
        closed = true;
    }
    Exchange next = to(server);
    next.verb = u"GET";
    next.path = u"/next";
    next.receive_timeout = 3000;
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = run(next);
    EXPECT_TRUE(out.whole) << out.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    closed = false;
    Sent_get get(server);
    ASSERT_TRUE(get.ended);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(InternetCloseHandle(get.request));
    });
    const auto reading = std::chrono::steady_clock::now();
    DWORD error = 0;
    EXPECT_EQ(get.read(1 << 20, error), "");
    const auto waited = std::chrono::steady_clock::now() - reading;
    closer.join();
    get.request = nullptr;
    closed = true;
    EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(WininetRequest, OversizedUrlsHeadersAndBodiesGetTheirOwnErrors)
{
    const std::u16string long_path = u"/" + std::u16string(internet_max_url_length, u'a');
    const std::u16string long_url = u"http://127.0.0.1" + long_path;
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwUrlPathLength = 1;
    EXPECT_FALSE(InternetCrackUrlW(long_url.c_str(), 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Internet_handle connection(
        InternetConnectW(session.get(), u"127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    EXPECT_EQ(HttpOpenRequestW(connection.get(), u"GET", long_path.c_str(), nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    // At the limit a path is still taken.
    Internet_handle request(
        HttpOpenRequestW(connection.get(), u"GET", long_path.substr(1).c_str(), nullptr, nullptr, nullptr, 0, 0));
    EXPECT_TRUE(request);

    struct Case {
        const char* what;
        Http_reply reply;
        DWORD error;
    };
    Http_reply long_location;
    long_location.status = 307;
    long_location.headers = {{"Location", "http://127.0.0.1/" + std::string(200 * 1024, 'a')}};
    Http_reply many_headers;
    for (int i = 0; i < 100; ++i)
        many_headers.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(1000, 'f'));
    Http_reply huge_body;
    huge_body.body.assign(internet_max_answer_bytes + 1, 'b');
    Http_reply largest_body;
    largest_body.body.assign(internet_max_answer_bytes, 'b');
    Http_reply piece_past;
    piece_past.body.assign(internet_max_answer_bytes + internet_read_chunk, 'b');
    const Case cases[] = {
        {"a 200 kB Location header", long_location, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"100 kB of header lines", many_headers, ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"a body past the limit", huge_body, ERROR_HTTP_ANSWER_TOO_LARGE},
        {"a body a read piece past the limit", piece_past, ERROR_HTTP_ANSWER_TOO_LARGE},
        {"a body at the limit", largest_body, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Http_test_server server([&](const Http_request&) { return c.reply; });
        const Outcome out = run(to(server));
        EXPECT_EQ(out.whole, c.error == ERROR_SUCCESS);
        EXPECT_EQ(out.error, c.error);
        if (out.whole) {
            EXPECT_EQ(out.body.size(), c.reply.body.size());
            EXPECT_TRUE(out.body == c.reply.body);
        }
    }
}

// The body's length is given once the head came, where it frames the body, and only there: the body's
// reads then give exactly that many bytes or fail, so a reader sizing its room from it never takes a
// short body for a whole one, and never makes room for bytes that a length stated beside chunks, a
// content coding or a bodiless answer would promise.
TEST(WininetRequest, TheBodysLengthIsGivenOnlyWhereItFramesTheBody)
{
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
    struct Case {
        const char* what;
        std::u16string verb;
        std::string raw;
        std::optional<DWORD> length;
        std::string body;
        DWORD error = ERROR_SUCCESS;  // of the reading
        std::u16string headers{};
    };
    const std::string stated = "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\nConnection: close\r\n";
    const Case cases[] = {
        {"stated and sent", u"GET", stated + "\r\n" + body, 300000, body},
        {"stated and cut short", u"GET", stated + "\r\n" + body.substr(0, 200000), 300000, "",
         ERROR_HTTP_ANSWER_CUT_OFF},
        {"stated, and more sent", u"GET", stated + "\r\n" + body + "past the length", 300000, body},
        {"sent to the close", u"GET", "HTTP/1.0 200 OK\r\n\r\n" + body, std::nullopt, body},
        {"in chunks under a length", u"GET", stated + "Transfer-Encoding: chunked\r\n\r\n5\r\nfive!\r\n0\r\n\r\n",
         std::nullopt, "five!"},
        {"in a content coding asked for", u"GET", stated + "Content-Encoding: gzip\r\n\r\n" + body, std::nullopt, body,
         ERROR_SUCCESS, u"Accept-Encoding: gzip\r\n"},
        {"no body after a HEAD", u"HEAD", stated + "\r\n", std::nullopt, ""},
        {"no body in a 304", u"GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 300000\r\n\r\n", std::nullopt, ""},
        {"an empty body stated", u"GET", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Http_test_server server(answering(c.raw));
        Exchange e = to(server);
        e.verb = c.verb;
        e.headers = c.headers;
        const Outcome out = run(e);
        if (c.error == ERROR_SUCCESS) {
            ASSERT_TRUE(out.whole) << out.error;
            EXPECT_TRUE(out.body == c.body);
        } else {
            EXPECT_FALSE(out.whole);
            EXPECT_EQ(out.error, c.error);
        }
        if (out.sent) {
            EXPECT_EQ(out.length, c.length);
        }
    }
}

// A request takes its answer as it is and says so; the stand-in decodes nothing. An answer that comes
// in a content coding all the same (RFC 9110, 8.4: a list, in one line or several, names compared
// without regard to case) has its head read, and every query and read of its body fails: a reader
// never takes coded bytes for the answer. The thread's record says that the answer was not read
// whole. A request that names codings of its own gets them as they came.
TEST(WininetRequest, AnAnswerInACodingTheRequestDidNotTakeCannotBeRead)
{
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x33\x04\x00\xb7\xef\xdc\x83\x01\x00\x00\x00",
                              21);
    struct Case {
        const char* what;
        std::string head;          // the answer's header lines
        std::u16string headers{};  // the request's own
        bool readable = false;
    };
    const Case cases[] = {
        {"gzip", "Content-Encoding: gzip\r\n"},
        {"a list that ends in a coding", "Content-Encoding: identity, GZIP\r\n"},
        {"a coding in a second line", "Content-Encoding: identity\r\nContent-Encoding: br\r\n"},
        // A line that begins with a blank or a tab continues the field before it (RFC 9112, 5.2).
        {"a coding on a folded line", "Content-Encoding: identity\r\n , gzip\r\n"},
        {"a coding after a tab", "Content-Encoding:\r\n\tbr\r\n"},
        {"identity on a folded line", "Content-Encoding:\r\n identity\r\n", {}, true},
        {"identity", "Content-Encoding: Identity \r\n", {}, true},
        {"an empty list", "Content-Encoding: ,\r\n", {}, true},
        {"gzip asked for", "Content-Encoding: gzip\r\n", u"Accept-Encoding: gzip\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            reply.raw = "HTTP/1.1 200 OK\r\n" + c.head + "Content-Length: 21\r\n\r\n" + gzipped;
            return reply;
        });
        Exchange e = to(server);
        e.headers = c.headers;
        const Outcome out = run(e);
        ASSERT_TRUE(out.sent) << out.error;
        EXPECT_EQ(out.status, 200U);
        EXPECT_EQ(out.whole, c.readable);
        if (c.readable) {
            EXPECT_EQ(out.body, gzipped);
        } else {
            EXPECT_EQ(out.error, ERROR_INTERNET_DECODING_FAILED);
            EXPECT_EQ(out.body, "");
        }
        const Internet_requests_sent sent = internet_requests_sent_by_this_thread();
        EXPECT_TRUE(sent.answered);
        EXPECT_EQ(sent.answer_left_unread, !c.readable);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].header("Accept-Encoding"), c.headers.empty() ? "identity" : "gzip");
    }
    // An answer without a body has none to read, whatever its head names.
    Http_test_server empty([](const Http_request&) {
        Http_reply reply;
        reply.raw = "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\n\r\n";
        return reply;
    });
    const Outcome out = run(to(empty));
    EXPECT_TRUE(out.whole) << out.error;
    EXPECT_EQ(out.status, 204U);
}

TEST(WininetRequest, RedirectsNeverLeaveAnEncryptedConnection)
{
    struct Case {
        const char* from;
        const char* to;
        DWORD error;
    };
    const Case cases[] = {
        {"http://a/x", "http://b/y", ERROR_SUCCESS},
        {"http://a/x", "https://b/y", ERROR_SUCCESS},
        {"https://a/x", "HTTPS://b:8443/y", ERROR_SUCCESS},
        {"https://a/x", "http://a/x", ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR},
        {"https://a/x", "HTTP://b/", ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR},
        {"http://a/x", "ftp://b/y", ERROR_HTTP_REDIRECT_FAILED},
        {"http://a/x", "file:///etc/passwd", ERROR_HTTP_REDIRECT_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(inet::redirect_check(c.from, c.to), c.error);
    }
}

// ---- Certificates.

// The authority's certificate followed by lines of text, `size` bytes in all: a file of authorities
// as an administrator may write one, with comments between the certificates.
std::string padded_authorities(const std::string& certificate_pem, std::uint64_t size)
{
    std::string text = certificate_pem;
    while (text.size() < size) text += std::string(std::min<std::uint64_t>(63, size - text.size() - 1), '#') + "\n";
    return text;
}

// A server certificate is refused for the first check it fails, each with its own error, and the
// request goes nowhere: the server's handshake never completes, so it receives no byte of it; the
// TLS library's words for the refusal are kept for the thread. A key or a signature's digest too weak
// is the certificate's fault, never its authority's. The authorities of the setting's file are
// trusted besides the system's, and only as authorities: the other checks stay. The setting must name
// a regular file of at most internet_max_authorities_bytes: anything else fails the request before it
// connects.
TEST(WininetCertificates, EachRefusalNamesTheCheckTheCertificateFailed)
{
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Test_authority authority("Lumora Test Authority");
    const lumora_test::Test_authority stranger("Another Authority");
    const lumora_test::Test_authority weak("Weak Test Authority", {1024});
    Temp_folder folder("lumora_wininet_certificates");
    folder.write("authority.pem", authority.certificate_pem());
    folder.write("weak.pem", weak.certificate_pem());
    folder.write("empty.pem", "");
    folder.write("at the bound.pem", padded_authorities(authority.certificate_pem(), internet_max_authorities_bytes));
    folder.write("past the bound.pem",
                 padded_authorities(authority.certificate_pem(), internet_max_authorities_bytes + 1));
    folder.write("a folder/x", "");
    const std::string trusted = (folder / "authority.pem").string();
    struct Case {
        const char* what;
        lumora_test::Tls_identity identity;
        std::string authorities;  // the setting; empty: unset
        DWORD error;
        std::string refusal = "";  // the TLS library's words, for a certificate refused
    };
    const Case cases[] = {
        {"valid", authority.issue("IP:127.0.0.1,DNS:localhost", -day, 30 * day), trusted, ERROR_SUCCESS},
        {"expired", authority.issue("IP:127.0.0.1", -30 * day, -day), trusted, ERROR_INTERNET_SEC_CERT_DATE_INVALID,
         "certificate has expired"},
        {"not yet valid", authority.issue("IP:127.0.0.1", day, 30 * day), trusted, ERROR_INTERNET_SEC_CERT_DATE_INVALID,
         "certificate is not yet valid"},
        {"for another host", authority.issue("DNS:production.example", -day, 30 * day), trusted,
         ERROR_INTERNET_SEC_CERT_CN_INVALID, "IP address mismatch"},
        {"for another address", authority.issue("IP:127.0.0.2", -day, 30 * day), trusted,
         ERROR_INTERNET_SEC_CERT_CN_INVALID, "IP address mismatch"},
        {"of another authority", stranger.issue("IP:127.0.0.1", -day, 30 * day), trusted, ERROR_INTERNET_INVALID_CA,
         "unable to get local issuer certificate"},
        {"valid, its authority known to no store asked", authority.issue("IP:127.0.0.1", -day, 30 * day), "",
         ERROR_INTERNET_INVALID_CA, "unable to get local issuer certificate"},
        {"valid, the setting naming no file", authority.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "missing.pem").string(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"valid, the setting naming a file without a certificate", authority.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "empty.pem").string(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"valid, the setting naming a folder", authority.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "a folder").string(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"valid, the setting naming a device", authority.issue("IP:127.0.0.1", -day, 30 * day), "/dev/zero",
         ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"valid, the setting naming a file at the bound", authority.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "at the bound.pem").string(), ERROR_SUCCESS},
        {"valid, the setting naming a file one byte past the bound", authority.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "past the bound.pem").string(), ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"of a 1024-bit RSA key", authority.issue("IP:127.0.0.1", -day, 30 * day, {1024}), trusted,
         ERROR_INTERNET_SEC_INVALID_CERT, "EE certificate key too weak"},
        {"signed with SHA-1", authority.issue("IP:127.0.0.1", -day, 30 * day, {0, "SHA1"}), trusted,
         ERROR_INTERNET_SEC_INVALID_CERT, "CA signature digest algorithm too weak"},
        {"of an authority of a 1024-bit RSA key", weak.issue("IP:127.0.0.1", -day, 30 * day),
         (folder / "weak.pem").string(), ERROR_INTERNET_SEC_INVALID_CERT, "CA certificate key too weak"},
        {"expired and of a 1024-bit RSA key", authority.issue("IP:127.0.0.1", -30 * day, -day, {1024}), trusted,
         ERROR_INTERNET_SEC_INVALID_CERT, "EE certificate key too weak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Scoped_env setting("LUMORA_INTERNET_AUTHORITIES",
                                 c.authorities.empty() ? nullptr : c.authorities.c_str());
        Http_test_server server([](const Http_request&) { return Http_reply{}; }, c.identity);
        Exchange e = to(server);
        e.flags |= INTERNET_FLAG_SECURE;
        e.body = "verdicts";
        const Internet_requests_sent before = internet_requests_sent_by_this_thread();
        const Outcome out = run(e);
        EXPECT_EQ(out.whole ? ERROR_SUCCESS : out.error, c.error);
        EXPECT_EQ(server.requests().size(), c.error == ERROR_SUCCESS ? 1U : 0U);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(server.bytes_received(), 0U);
        }
        // A setting that serves no authorities fails before the connection is made.
        if (c.error == ERROR_INTERNET_SECURITY_CHANNEL_ERROR) {
            EXPECT_EQ(server.connections(), 0U);
        }
        const Internet_requests_sent after = internet_requests_sent_by_this_thread();
        EXPECT_EQ(after.certificates_refused - before.certificates_refused, c.refusal.empty() ? 0U : 1U);
        if (!c.refusal.empty()) {
            EXPECT_STREQ(after.certificate_refusal.data(), c.refusal.c_str());
        }
    }
}

// ---- The status callback.

struct Heard {
    HINTERNET handle = nullptr;
    DWORD_PTR context = 0;
    DWORD status = 0;
    std::size_t calls = 0;
    bool close = false;     // closes the request's handle when it hears
    std::size_t bytes = 0;  // what the server had received by then
    const Http_test_server* server = nullptr;
};

void heard_status(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD length)
{
    auto& heard = *reinterpret_cast<Heard*>(context);
    heard.handle = handle;
    heard.context = context;
    heard.status = status;
    ++heard.calls;
    EXPECT_EQ(information, nullptr);
    EXPECT_EQ(length, 0U);
    if (heard.server != nullptr) heard.bytes = heard.server->bytes_received();
    if (heard.close) InternetCloseHandle(handle);
}

// Waits (a few seconds at most) until the condition holds; whether it does.
template <typename F>
bool soon(F&& holds)
{
    for (int i = 0; i < 500 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return holds();
}

// The status callback hears of a request once its connection stands (for HTTPS, once the server's
// handshake is done) and before a byte of it is written; a request opened without a context is never
// reported. Closing the handle there stops the request: the server accepted the connection and
// received nothing. The record of the thread's requests counts only what was written.
TEST(WininetStatusCallback, TheRequestIsReportedOnceConnectedAndStopsUnwrittenWhenClosedThere)
{
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Trusted_test_authority authority("Lumora Test Authority");
    for (const bool secure : {false, true}) {
        for (const bool close : {false, true}) {
            SCOPED_TRACE(std::string(secure ? "HTTPS" : "HTTP") + (close ? ", closed when heard" : ""));
            const auto answer = [](const Http_request&) {
                Http_reply reply;
                reply.body = std::string(50000, 'a');
                return reply;
            };
            std::optional<Http_test_server> server;
            if (secure) {
                server.emplace(answer, authority.issue("IP:127.0.0.1", -day, day));
            } else {
                server.emplace(answer);
            }
            const Internet_requests_sent before = internet_requests_sent_by_this_thread();
            Heard heard;
            heard.close = close;
            heard.server = &*server;
            Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
            EXPECT_EQ(InternetSetStatusCallbackW(session.get(), heard_status), nullptr);
            Internet_handle connection(InternetConnectW(session.get(), u"127.0.0.1", server->port(), nullptr, nullptr,
                                                        INTERNET_SERVICE_HTTP, 0, 0));
            const auto context = reinterpret_cast<DWORD_PTR>(&heard);
            HINTERNET request = HttpOpenRequestW(connection.get(), u"POST", u"/jmf", u"HTTP/1.0", nullptr, nullptr,
                                                 secure ? INTERNET_FLAG_SECURE : 0, context);
            ASSERT_NE(request, nullptr);
            INTERNET_BUFFERSW buffers{};
            buffers.dwStructSize = sizeof buffers;
            buffers.dwBufferTotal = 8;
            ASSERT_TRUE(HttpSendRequestExW(request, &buffers, nullptr, HSR_INITIATE, 0));
            DWORD written = 0;
            ASSERT_TRUE(InternetWriteFile(request, "verdicts", 8, &written));
            const BOOL ended = HttpEndRequestW(request, nullptr, 0, 0);
            const DWORD error = GetLastError();
            EXPECT_EQ(heard.calls, 1U);
            EXPECT_EQ(heard.handle, request);
            EXPECT_EQ(heard.context, context);
            EXPECT_EQ(heard.status, INTERNET_STATUS_SENDING_REQUEST);
            EXPECT_EQ(heard.bytes, 0U) << "nothing of the request is written before the callback";
            EXPECT_TRUE(soon([&] { return server->connections() == 1; }));
            const Internet_requests_sent after = internet_requests_sent_by_this_thread();
            if (close) {
                EXPECT_FALSE(ended);
                EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
                EXPECT_FALSE(InternetCloseHandle(request)) << "closed in the callback";
                EXPECT_TRUE(soon([&] { return server->connections() == 1; }));
                EXPECT_EQ(server->bytes_received(), 0U);
                EXPECT_EQ(after.written, before.written);
                continue;
            }
            ASSERT_TRUE(ended);
            ASSERT_EQ(server->requests().size(), 1U);
            EXPECT_EQ(after.written, before.written + 1);
            EXPECT_TRUE(after.answered);
            EXPECT_FALSE(after.answer_left_unread) << "reading never began";
            // Part of the answer read, then the reading given up: left unread. Every byte read, but the
            // reader never told that nothing is left (as one that stops at a limit of its own): left
            // unread too. Told the end by a read or a query: read to its end.
            char part[100];
            DWORD read = 0;
            ASSERT_TRUE(InternetReadFile(request, part, sizeof part, &read));
            EXPECT_TRUE(internet_requests_sent_by_this_thread().answer_left_unread);
            std::string rest(49900, '\0');
            ASSERT_TRUE(InternetReadFile(request, rest.data(), static_cast<DWORD>(rest.size()), &read));
            EXPECT_EQ(read, rest.size());
            EXPECT_TRUE(internet_requests_sent_by_this_thread().answer_left_unread);
            DWORD available = 1;
            ASSERT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0));
            EXPECT_EQ(available, 0U);
            EXPECT_FALSE(internet_requests_sent_by_this_thread().answer_left_unread);
            EXPECT_TRUE(InternetCloseHandle(request));
        }
    }
}

// Requests without a context are not reported, and a handle made afterwards takes its parent's
// callback; a request written again after a redirect is reported again and counted once.
TEST(WininetStatusCallback, OnlyRequestsWithAContextAreReportedAndEachHopIsHeard)
{
    Http_test_server target([](const Http_request&) { return Http_reply{}; });
    Http_test_server server([&](const Http_request&) {
        Http_reply reply;
        reply.status = 307;
        reply.headers = {{"Location", target.url("/next")}};
        return reply;
    });
    Heard heard;
    Internet_handle session(InternetOpenW(u"Lumora", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    Internet_handle connection(
        InternetConnectW(session.get(), u"127.0.0.1", server.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    EXPECT_EQ(InternetSetStatusCallbackW(connection.get(), heard_status), nullptr);
    EXPECT_EQ(InternetSetStatusCallbackW(connection.get(), heard_status), heard_status);
    EXPECT_EQ(InternetSetStatusCallbackW(reinterpret_cast<HINTERNET>(0x1234), heard_status),
              INTERNET_INVALID_STATUS_CALLBACK);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    for (const bool with_context : {false, true}) {
        SCOPED_TRACE(with_context);
        heard = Heard{};
        const Internet_requests_sent before = internet_requests_sent_by_this_thread();
        Internet_handle request(HttpOpenRequestW(connection.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0,
                                                 with_context ? reinterpret_cast<DWORD_PTR>(&heard) : 0));
        ASSERT_TRUE(HttpSendRequestExW(request.get(), nullptr, nullptr, HSR_INITIATE, 0));
        ASSERT_TRUE(HttpEndRequestW(request.get(), nullptr, 0, 0));
        EXPECT_EQ(heard.calls, with_context ? 2U : 0U);
        EXPECT_EQ(internet_requests_sent_by_this_thread().written, before.written + 1);
    }
}

TEST(WininetHandles, WrongHandlesOrderAndArgumentsAreRefused)
{
    Internet_handle session(InternetOpenW(u"a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    ASSERT_TRUE(session);
    EXPECT_EQ(InternetOpenW(u"a", 3, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(HttpOpenRequestW(session.get(), u"GET", u"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    int not_a_handle = 0;
    EXPECT_FALSE(InternetCloseHandle(&not_a_handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(InternetConnectW(session.get(), u"h", 80, nullptr, nullptr, 1, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    Internet_handle connection(
        InternetConnectW(session.get(), u"h", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    DWORD value = 5;
    EXPECT_FALSE(InternetSetOptionW(connection.get(), 99, &value, sizeof value));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
    EXPECT_EQ(HttpOpenRequestW(connection.get(), u"GET", u"/", u"HTTP/2", nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(HttpOpenRequestW(connection.get(), u"G T", u"/", nullptr, nullptr, nullptr, 0, 0), nullptr);

    Internet_handle request(HttpOpenRequestW(connection.get(), u"POST", u"/", nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(request);
    // A header line must be one: no injected request line, no line without a name.
    for (const char16_t* bad : {u"NoColon", u": value", u"Bad Name: v", u"X: a\u0001b"}) {
        EXPECT_FALSE(HttpAddRequestHeadersW(request.get(), bad, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
        EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_HEADER);
    }
    DWORD written = 0;
    EXPECT_FALSE(InternetWriteFile(request.get(), "x", 1, &written));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = 2;
    ASSERT_TRUE(HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 0));
    EXPECT_FALSE(InternetWriteFile(request.get(), "abc", 3, &written));  // more than announced
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(InternetWriteFile(request.get(), "a", 1, &written));
    EXPECT_FALSE(HttpEndRequestW(request.get(), nullptr, 0, 0));  // less than announced: nothing sent
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(HttpEndRequestW(request.get(), nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

}  // namespace
