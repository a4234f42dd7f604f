// The plug-in's HTTP client against a real server on 127.0.0.1.
#include "plugin/http_client.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "plugin/http_client_internal.h"
#include "plugin/tests/wide_desc.h"
#include "rtl/text/byte_buffer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_certificates.h"

namespace {

using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

std::u16string u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::string bytes(const String_desc& d)
{
    return std::string(d.text_n() == nullptr ? "" : d.text_n(), dsc_length_n(&d));
}

struct Posted {
    int result = 0;
    win::DWORD error = 0;
    win::DWORD status = 0;
    std::string answer;
};

Posted post(const std::u16string& url, const std::string& body)
{
    const String_desc agent = w(u"Lumora");
    const String_desc address = w(url);
    const String_desc headers = w(u"Content-Type: application/x-www-form-urlencoded\r\n");
    String_desc answer(dsc_type_n);
    Posted out;
    out.error = 12345;
    out.result =
        http_post(&agent, win::INTERNET_OPEN_TYPE_DIRECT, &address, body.data(),
                  static_cast<std::uint32_t>(body.size()), &out.error, &out.status, &answer, &headers, nullptr);
    out.answer = bytes(answer);
    return out;
}

TEST(HttpPost, SendsTheBodyAndReadsTheWholeAnswerAsReceived)
{
    std::string answer = "<JMF>";
    answer += std::string("\0\x01", 2);  // zero bytes stay in the answer
    while (answer.size() < 50000) answer += "<Response ReturnCode=\"0\"/>";
    Http_test_server server([&](const Http_request&) {
        Http_reply reply;
        reply.body = answer;
        reply.piece = 9000;
        return reply;
    });
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<JMF \xC3\xA4/>";
    const Posted out = post(server.url16("/jmf?u=a%20b"), body);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.error, 0U);
    EXPECT_EQ(out.status, 200U);
    EXPECT_EQ(out.answer, answer);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/jmf?u=a%20b");
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("User-Agent"), "Lumora");
}

// An answer past the client's limit is told apart from every other failure, also one so long that the
// Internet services refuse it before the client reads any of it.
TEST(HttpPost, AnAnswerPastTheLimitIsAFailureNotAnAnswer)
{
    for (const std::size_t size : {http_max_answer_bytes, http_max_answer_bytes + 1,
                                   static_cast<std::size_t>(win::internet_max_answer_bytes) + 1}) {
        SCOPED_TRACE(size);
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            reply.body.assign(size, 'j');
            return reply;
        });
        const Posted out = post(server.url16("/jmf"), "<JMF/>");
        const bool fits = size <= http_max_answer_bytes;
        EXPECT_EQ(out.result, fits ? 1 : 0);
        EXPECT_EQ(out.error, fits ? 0U : win::ERROR_INSUFFICIENT_BUFFER);
        EXPECT_LE(out.answer.size(), http_max_answer_bytes);
    }
}

TEST(HttpPost, RedirectsResendTheSameBodyAFewTimesAtMost)
{
    Http_test_server target([](const Http_request&) {
        Http_reply reply;
        reply.status = 202;
        reply.body = "taken";
        return reply;
    });
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        if (r.target == "/loop") {
            reply.status = 307;
            reply.headers = {{"Location", r.header("Host").empty() ? "" : "http://" + r.header("Host") + "/loop"}};
        } else if (r.target == "/nowhere") {
            reply.status = 301;  // no Location
        } else {
            reply.status = r.target == "/moved" ? 301 : 307;
            reply.headers = {{"Location", target.url("/jmf")}};
        }
        return reply;
    });
    for (const char* path : {"/moved", "/temporary"}) {
        SCOPED_TRACE(path);
        const Posted out = post(server.url16(path), "the message");
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.status, 202U);  // the last request's
        EXPECT_EQ(out.answer, "taken");
    }
    const auto landed = target.requests();
    ASSERT_EQ(landed.size(), 2U);
    for (const auto& r : landed) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "the message");
    }

    Posted out = post(server.url16("/loop"), "x");
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, win::ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(out.status, 307U);
    EXPECT_EQ(server.requests().size(), 2U + 1U + static_cast<std::size_t>(http_max_post_redirects));

    out = post(server.url16("/nowhere"), "x");
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, win::ERROR_HTTP_HEADER_NOT_FOUND);
}

// A Location is a reference relative to the address it answered for (RFC 9110, 10.2.2): whole, to
// another host without a scheme, an absolute path, a relative path (dot segments and a query too), a
// query alone; the fragment never goes out. Letters outside ASCII go on as the server wrote them: its
// bytes read as UTF-8 where they are (Windows-1252 otherwise), the path asked percent-encoded. The
// message goes on to the address it resolves to, and the last look is asked again before it goes
// there. An empty Location (or one of blanks) leads nowhere: the message went out once, and the POST
// fails as for none.
TEST(HttpPost, ARedirectGoesWhereItsLocationLeadsFromTheAddressItAnswered)
{
    Http_test_server other([](const Http_request& r) {
        Http_reply reply;
        reply.status = 202;
        reply.body = "other " + r.target;
        return reply;
    });
    const std::string other_authority = "127.0.0.1:" + std::to_string(other.port());
    struct Case {
        const char* what;
        std::string location;
        std::string landed;  // the server and the target the message lands on; empty: none
        win::DWORD error = 0;
    };
    const Case cases[] = {
        {"absolute", other.url("/abs?x=1"), "other /abs?x=1"},
        {"network-path", "//" + other_authority + "/net", "other /net"},
        {"absolute-path", "/ok/rel", "this /ok/rel"},
        {"relative path with a query", "ok2?x=1", "this /send/in/ok2?x=1"},
        {"dot segments", "../up/./there/../here", "this /send/up/here"},
        {"above the root", "../../../top", "this /top"},
        {"a query alone", "?job=8", "this /send/in/6?job=8"},
        {"a fragment", "frag#part", "this /send/in/frag"},
        {"letters in UTF-8", "/ok/caf\xC3\xA9?k=\xC3\xBC", "this /ok/caf%C3%A9?k=%C3%BC"},
        {"a letter in Windows-1252", "/ok/caf\xE9", "this /ok/caf%C3%A9"},
        {"percent-encoded already", "/ok/caf%C3%A9", "this /ok/caf%C3%A9"},
        {"empty", "", "", win::ERROR_HTTP_HEADER_NOT_FOUND},
        {"blanks", "   ", "", win::ERROR_HTTP_HEADER_NOT_FOUND},
    };
    constexpr std::size_t case_count = sizeof cases / sizeof cases[0];
    // "/send/in/<case>" passes the message on as the case says; any other address takes it.
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        const std::string prefix = "/send/in/";
        if (r.target.starts_with(prefix) &&
            r.target.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
            r.target.size() > prefix.size()) {
            const std::size_t index = std::stoul(r.target.substr(prefix.size()));
            reply.status = 307;
            if (index < case_count) reply.headers = {{"Location", cases[index].location}};
            return reply;
        }
        reply.status = 202;
        reply.body = "this " + r.target;
        return reply;
    });
    struct Looks {
        int asked = 0;
    };
    for (std::size_t i = 0; i < case_count; ++i) {
        SCOPED_TRACE(cases[i].what);
        const String_desc agent = w(u"Lumora");
        const String_desc address = w(server.url16("/send/in/" + std::to_string(i)));
        String_desc answer(dsc_type_n);
        win::DWORD error = 0;
        win::DWORD status = 0;
        Looks looks;
        Http_post_watch watch;
        watch.may_send = [](void* context) noexcept {
            ++static_cast<Looks*>(context)->asked;
            return true;
        };
        watch.context = &looks;
        const std::size_t before = server.requests().size() + other.requests().size();
        const int result = http_post(&agent, win::INTERNET_OPEN_TYPE_DIRECT, &address, "the message", 11, &error,
                                     &status, &answer, nullptr, nullptr, &watch);
        const bool lands = cases[i].error == 0;
        EXPECT_EQ(result, lands ? 1 : 0) << error;
        EXPECT_EQ(error, cases[i].error);
        EXPECT_EQ(status, lands ? 202U : 307U);
        EXPECT_EQ(bytes(answer), cases[i].landed);
        EXPECT_EQ(looks.asked, lands ? 2 : 1);
        EXPECT_EQ(server.requests().size() + other.requests().size() - before, lands ? 2U : 1U);
        EXPECT_EQ(watch.redirected, lands);
    }
    for (const auto& r : other.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "the message");
    }
    EXPECT_EQ(other.requests().size(), 2U);
}

// What the file system reported of one file while a watch on it lived: how often it was opened, and
// how often it was read between opens (the reads of one open are one burst).
class File_reads {
public:
    explicit File_reads(const std::string& path) : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(watch_, 0);
        EXPECT_GE(::inotify_add_watch(watch_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE), 0);
    }
    ~File_reads() { ::close(watch_); }
    File_reads(const File_reads&) = delete;
    File_reads& operator=(const File_reads&) = delete;

    // The bursts of reads since the last call (opens between them keep the file system from folding
    // two into one).
    int bursts()
    {
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(watch_, buffer, sizeof buffer);
            if (got <= 0) return found;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                found += (event->mask & IN_ACCESS) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int watch_;
};

// A send over HTTPS that its server leads through redirects, each a request of its own, reads the file
// of authorities the setting names once, not once an address: it is read again only once it changed.
TEST(HttpPost, TheFileOfAuthoritiesIsReadOnceASend)
{
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Trusted_test_authority authority("Lumora Test Authority");
    const lumora_test::Tls_identity identity = authority.issue("IP:127.0.0.1", -day, day);
    Http_test_server server(
        [](const Http_request& r) {
            Http_reply reply;
            if (r.target != "/jmf/3") {
                reply.status = 307;
                reply.headers = {{"Location", "https://" + r.header("Host") + "/jmf/" +
                                                  std::to_string(std::stoi(r.target.substr(5)) + 1)}};
            }
            return reply;
        },
        identity);
    File_reads reads(authority.file());
    const struct {
        const char* what;
        bool write_first;  // the file written anew (the same authority) before the send
        int reads;
    } sends[] = {{"the first send", false, 1}, {"a send after it", false, 0}, {"after the file was written", true, 1}};
    for (const auto& send : sends) {
        SCOPED_TRACE(send.what);
        if (send.write_first) {
            std::ofstream(authority.file(), std::ios::trunc) << authority.certificate_pem();
            reads.bursts();
        }
        const std::size_t before = server.requests().size();
        const Posted out = post(server.url16("/jmf/0"), "the message");
        EXPECT_EQ(out.result, 1) << out.error;
        EXPECT_EQ(server.requests().size() - before, 4U);
        EXPECT_EQ(reads.bursts(), send.reads);
    }
}

// Only a whole HTTP answer is an answer: a head that breaks off, a body shorter than its length or
// without its last chunk is a failed send that says the answer was cut off, and bytes that do not
// start like an HTTP answer, or whose lengths disagree or pass 2^63 - 1, say that they are not HTTP.
TEST(HttpPost, OnlyAWholeHttpAnswerIsAnAnswer)
{
    struct Case {
        const char* name;
        std::string raw;
        win::DWORD error;  // 0: delivered
        std::string answer;
    };
    // The answer "<JMF/>" under a head stating the length (or list of lengths) given.
    const auto stating = [](const std::string& length) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n<JMF/>";
    };
    const Case cases[] = {
        {"head to its end, body to the close", "HTTP/1.0 200 OK\r\n\r\n<JMF/>", 0, "<JMF/>"},
        {"body of its stated length", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n<JMF/>", 0,
         "<JMF/>"},
        {"chunks to the last one",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n6\r\n<JMF/>\r\n0\r\n\r\n", 0,
         "<JMF/>"},
        {"head cut inside a header", "HTTP/1.0 200 OK\r\nContent-Le", win::ERROR_HTTP_ANSWER_CUT_OFF, ""},
        {"head cut after the status line", "HTTP/1.0 200 OK\r\n", win::ERROR_HTTP_ANSWER_CUT_OFF, ""},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n<JMF/>",
         win::ERROR_HTTP_ANSWER_CUT_OFF, ""},
        {"chunks without the last one",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n6\r\n<JMF/>\r\n",
         win::ERROR_HTTP_ANSWER_CUT_OFF, ""},
        // Lengths that disagree leave the body's end open: the answer is no HTTP, whichever libcurl took.
        {"a second length that differs",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 3\r\nConnection: close\r\n\r\n<JM",
         win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"a whole answer after a length 7 too long",
         "HTTP/1.1 200 OK\r\nContent-Length: 13\r\ncontent-length: 6\r\nConnection: close\r\n\r\n<JMF/>",
         win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"a list of lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 3, 10\r\nConnection: close\r\n\r\n<JM",
         win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 6x\r\nConnection: close\r\n\r\n<JMF/>",
         win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        // A line that begins with a blank continues the field before it: the length with it is one list.
        {"a length continued on a folded line by another",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\t, 10\r\nConnection: close\r\n\r\n<JMF/>",
         win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"a length continued on a folded line by the same",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n , 6\r\nConnection: close\r\n\r\n<JMF/>", 0, "<JMF/>"},
        {"the same length twice and listed twice",
         "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Length: 6 , 006\r\nConnection: close\r\n\r\n<JMF/>", 0,
         "<JMF/>"},
        // A length libcurl's 64-bit signed length type cannot hold is dropped there, and the body read to
        // the close: such an answer cut off would pass for a whole one.
        {"a length of 25 digits, most of them leading zeros", stating("0000000000000000000000006"), 0, "<JMF/>"},
        {"the longest length libcurl holds (2^63 - 1)", stating("9223372036854775807"), win::ERROR_HTTP_ANSWER_CUT_OFF,
         ""},
        {"2^63 - 1 after leading zeros", stating("009223372036854775807"), win::ERROR_HTTP_ANSWER_CUT_OFF, ""},
        {"2^63", stating("9223372036854775808"), win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"2^64 - 1", stating("18446744073709551615"), win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"2^64", stating("18446744073709551616"), win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"a length of 60 digits", stating(std::string(60, '9')), win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"2^64 listed twice", stating("18446744073709551616, 18446744073709551616"), win::ERROR_HTTP_DOWNLEVEL_SERVER,
         ""},
        {"status line of another protocol", "HTTX/9.9 200 OK\r\n\r\n<JMF/>", win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
        {"plain garbage", "garbage\r\n\r\n", win::ERROR_HTTP_DOWNLEVEL_SERVER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            reply.raw = c.raw;
            return reply;
        });
        const Posted out = post(server.url16("/jmf"), "<JMF/>");
        EXPECT_EQ(out.result, c.error == 0 ? 1 : 0);
        EXPECT_EQ(out.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(out.answer, c.answer);
        }
    }
}

// The request deadline bounds the whole send: a peer that drips a redirect back to itself, each hop
// well inside the deadline, still runs out of it long before the redirect limit.
TEST(HttpPost, OneDeadlineCoversEveryRedirect)
{
    const Scoped_env deadline("LUMORA_INTERNET_DEADLINE_MS", "1500");
    Http_test_server server([](const Http_request& r) {
        Http_reply reply;
        const std::string head = "HTTP/1.0 301 Moved\r\nLocation: http://" + r.header("Host") + "/loop\r\n\r\n";
        reply.raw = head;
        reply.piece = (head.size() + 11) / 12;  // twelve pieces, 50 ms apart: 600 ms a hop
        reply.pause_ms = 50;
        return reply;
    });
    const Posted out = post(server.url16("/loop"), "x");
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.error, win::ERROR_INTERNET_TIMEOUT);
    EXPECT_LE(server.requests().size(), 3U);
}

TEST(HttpPost, RedirectsNeverTakeTheMessageOffAnEncryptedConnection)
{
    struct Case {
        std::u16string from;
        std::u16string to;
        bool refused;
    };
    const Case cases[] = {
        {u"https://a/jmf", u"http://a/jmf", true},  {u"https://a/jmf", u"ftp://a/jmf", true},
        {u"https://a/jmf", u"/relative", true},     {u"https://a/jmf", u"https://b:8443/jmf", false},
        {u"http://a/jmf", u"https://a/jmf", false}, {u"http://a/jmf", u"http://b/jmf", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http_redirect_leaves_https(c.from, c.to), c.refused)
            << std::string(c.from.begin(), c.from.end()) << " -> " << std::string(c.to.begin(), c.to.end());
    }
}

TEST(HttpPost, CredentialsOfTheUrlGoToTheConnection)
{
    Http_test_server server([](const Http_request& r) {
        Http_reply reply;
        if (!r.has_header("Authorization")) {
            reply.status = 401;
            reply.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
        } else {
            reply.body = r.header("Authorization");
        }
        return reply;
    });
    const std::string port = std::to_string(server.port());
    Posted out = post(u16("http://reviewer:pa%3Ass@127.0.0.1:" + port + "/"), "x");
    EXPECT_EQ(out.status, 200U);
    EXPECT_EQ(out.answer, "Basic cmV2aWV3ZXI6cGElM0Fzcw==");  // reviewer:pa%3Ass, as written in the URL
    out = post(u16("http://127.0.0.1:" + port + "/"), "x");
    EXPECT_EQ(out.status, 401U);
    for (const auto& r : server.requests()) EXPECT_NE(r.body, "");
}

TEST(HttpPost, AddressesItCannotUseFailWithTheirReason)
{
    struct Case {
        std::u16string url;
        win::DWORD error;
    };
    const Case cases[] = {
        {u"ftp://127.0.0.1/x", 0},  // refused without a system error
        {u"http:///jmf", 0},        // no host
        {u"", win::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"127.0.0.1/jmf", win::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"http://127.0.0.1:99999/", win::ERROR_INTERNET_INVALID_URL},
        {u16("http://127.0.0.1:" + std::to_string(Http_test_server::unused_port()) + "/"),
         win::ERROR_INTERNET_CANNOT_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        const Posted out = post(c.url, "x");
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.status, 0U);
    }
}

TEST(HttpGet, HandsTheBodyToTheCallbackAndReportsTheStatus)
{
    std::string tile(150000, '\0');
    for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<char>(i * 7);
    Http_test_server server([&](const Http_request& r) {
        Http_reply reply;
        if (r.target == "/missing") {
            reply.status = 404;
            reply.reason = "Not Found";
        } else {
            reply.body = tile;
        }
        return reply;
    });
    const String_desc agent = w(u"Lumora");
    Byte_buffer buffer;
    win::DWORD error = 1;
    win::DWORD status = 0;
    String_desc text(dsc_type_w);
    String_desc url = w(server.url16("/tiles/0_0.jpg"));
    const auto get = [&](Http_data_fn callback, void* context) {
        return http_get(&agent, win::INTERNET_OPEN_TYPE_DIRECT, &url, nullptr, 0, callback, context, &error, &status,
                        &text, nullptr);
    };
    ASSERT_EQ(get(byte_buffer_append, &buffer), 1);
    EXPECT_EQ(error, 0U);
    EXPECT_EQ(status, 200U);
    EXPECT_EQ(units(text), u"OK");
    ASSERT_EQ(buffer.used(), tile.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.used()), tile);
    EXPECT_EQ(server.requests().at(0).method, "GET");
    EXPECT_TRUE(server.requests().at(0).body.empty());

    url = w(server.url16("/missing"));
    ASSERT_EQ(get(byte_buffer_append, &buffer), 1);
    EXPECT_EQ(status, 404U);
    EXPECT_EQ(units(text), u"Not Found");

    // A piece the caller cannot keep stops the download as a failure.
    auto refuse = [](void*, const void*, std::uint32_t) { return 0; };
    url = w(server.url16("/tiles/0_1.jpg"));
    EXPECT_EQ(get(refuse, nullptr), 0);
    EXPECT_EQ(error, win::ERROR_NOT_ENOUGH_MEMORY);
}

// The tile's GET reads the body straight into the caller's buffer: sized once from the length the
// answer states, grown as the body arrives where it states none, and never past the buffer's limit
// nor, on a length that frames no such body, ahead of what arrived.
TEST(HttpGet, TheTileIsReadIntoItsBufferSizedFromTheAnswersLength)
{
    constexpr std::uint32_t limit = 400000;
    constexpr std::uint32_t piece = win::internet_read_chunk;
    const auto body_of = [](std::size_t size) {
        std::string body(size, '\0');
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 13 + 1);
        return body;
    };
    // The body in chunks of at most 50000 bytes (HTTP/1.1 chunked transfer coding), under the head given.
    const auto chunked = [](const std::string& head, const std::string& body) {
        std::string raw = head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += 50000) {
            const std::string part = body.substr(at, 50000);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", part.size());
            raw += std::string(size) + "\r\n" + part + "\r\n";
        }
        return raw + "0\r\n\r\n";
    };
    struct Case {
        const char* name;
        std::size_t size;        // of the body served
        int form;                // 0: with its length, 1: to the close, 2: chunks under a length of 350000
        int result;              // of http_get_tile
        win::DWORD error;        // when it failed
        std::uint32_t capacity;  // of the buffer afterwards
    };
    const Case cases[] = {
        // 200000 in one step of 65536: 262144; grown piece by piece it would be 327680.
        {"a stated length", 200000, 0, 1, 0, 262144},
        {"no length, to the close", 200000, 1, 1, 0, 327680},
        // A length within the limit that frames no body: taken, it would make room for 393216 bytes.
        {"1000 bytes in chunks under a length", 1000, 2, 1, 0, 65536},
        {"200000 bytes in chunks under a length", 200000, 2, 1, 0, 327680},
        {"stated, at the limit", limit, 0, 1, 0, limit},
        {"stated, one past the limit", limit + 1, 0, 0, win::ERROR_HTTP_ANSWER_TOO_LARGE, limit},
        {"stated, a read piece past the limit", limit + piece, 0, 0, win::ERROR_HTTP_ANSWER_TOO_LARGE, limit},
        {"to the close, at the limit", limit, 1, 1, 0, limit},
        {"to the close, one past the limit", limit + 1, 1, 0, win::ERROR_HTTP_ANSWER_TOO_LARGE, limit},
        {"to the close, a read piece past the limit", limit + piece, 1, 0, win::ERROR_HTTP_ANSWER_TOO_LARGE, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = body_of(c.size);
        Http_test_server server([&](const Http_request&) {
            Http_reply reply;
            if (c.form == 0) {
                reply.body = body;
            } else if (c.form == 1) {
                reply.raw = "HTTP/1.0 200 OK\r\n\r\n" + body;
            } else {
                reply.raw = chunked("HTTP/1.1 200 OK\r\nContent-Length: 350000\r\n", body);
            }
            return reply;
        });
        const String_desc agent = w(u"Lumora");
        const String_desc url = w(server.url16("/tiles/job_t_0_0.jpg"));
        Byte_buffer buffer(limit);
        win::DWORD error = 1;
        win::DWORD status = 0;
        String_desc text(dsc_type_w);
        EXPECT_EQ(http_get_tile(&agent, win::INTERNET_OPEN_TYPE_DIRECT, &url, &buffer, &error, &status, &text),
                  c.result);
        EXPECT_EQ(buffer.capacity(), c.capacity);
        if (c.result == 1) {
            EXPECT_EQ(error, 0U);
            EXPECT_EQ(status, 200U);
            ASSERT_EQ(buffer.used(), body.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.used()), body);
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_LE(buffer.used(), limit);
        }
    }
}

TEST(HttpUrlParts, SplitsAtThePath)
{
    struct Case {
        std::u16string url;
        int result;
        std::u16string before;
        std::u16string path;
    };
    const Case cases[] = {
        {u"http://h:8080/jmf?x=1", 1, u"http://h:8080", u"/jmf?x=1"},
        {u"https://u:p@h", 1, u"https://u:p@h", u""},
        {u"no scheme", 0, u"-", u"-"},
    };
    for (const auto& c : cases) {
        String_desc url = w(c.url);
        String_desc before = w(u"-");
        String_desc path = w(u"-");
        EXPECT_EQ(http_url_parts(&url, &before, &path), c.result);
        EXPECT_EQ(units(before), c.before);
        EXPECT_EQ(units(path), c.path);
    }
}

}  // namespace
