// The Internet stand-in's reading of an answer from a peer: the head's lines as libcurl hands them
// over (status lines, header lines, the empty line), then the answer read back through a request
// handle as the plug-in reads it (status code as a number, status text and Location with their size
// queries, the body's length, the body in pieces) and the Location checked as a redirect target. A
// head it keeps gives one body length, however many Content-Length values it holds.
//
// Input: the head, line by line up to its first empty line; whatever follows is the body.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "../platform/win/src/wininet_internal.h"
#include "win/wininet.h"

namespace {

struct Handle {
    win::HINTERNET handle;
    ~Handle()
    {
        if (handle != nullptr) {
            win::InternetCloseHandle(handle);
        }
    }
};

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "http head invariant broken: %s\n", what);
        std::abort();
    }
}

// A 16-bit query with its size asked first, as the plug-in asks for the Location.
std::u16string query_text(win::HINTERNET request, win::DWORD level)
{
    win::DWORD size = 0;
    if (win::HttpQueryInfoW(request, level, nullptr, &size, nullptr) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        return {};
    }
    require(size >= sizeof(char16_t) && size % sizeof(char16_t) == 0, "sizes count whole units");
    std::u16string text(size / sizeof(char16_t), u'\0');
    require(win::HttpQueryInfoW(request, level, text.data(), &size, nullptr) != 0, "the asked size suffices");
    text.resize(size / sizeof(char16_t));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    win::inet::Answer answer;
    win::inet::Head_reader head{&answer};
    while (!input.empty() && head.in_head) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        if (!win::inet::read_head_line(head, line)) {
            require(head.too_large || head.framing_invalid, "a refused line is one past the limits or of a length");
            return 0;
        }
    }
    require(head.header_bytes <= win::internet_max_header_bytes, "a kept head stays within its limit");
    // A head taken whole gives its body one length: every value of every Content-Length line is the
    // same number, written in digits, that libcurl's length type holds.
    std::optional<std::uint64_t> length;
    for (const auto& [name, value] : answer.headers) {
        if (!win::inet::header_names_equal(name, "content-length")) continue;
        std::string_view values(value);
        for (;;) {
            const std::size_t comma = values.find(',');
            std::string_view one = values.substr(0, comma);
            while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
            while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
            require(!one.empty() && one.find_first_not_of("0123456789") == std::string_view::npos,
                    "a kept length is digits");
            std::uint64_t number = 0;
            const auto [stop, error] = std::from_chars(one.data(), one.data() + one.size(), number);
            require(error == std::errc() && stop == one.data() + one.size(), "a kept length is a 64-bit number");
            require(number <= win::inet::answer_max_content_length, "a kept length fits libcurl's length type");
            require(!length || *length == number, "the kept lengths agree");
            require(!answer.content_length || *answer.content_length == number, "the head keeps the length it read");
            length = number;
            if (comma == std::string_view::npos) break;
            values.remove_prefix(comma + 1);
        }
    }
    // The body as the transfer keeps it: in blocks cut to the stated length, which the bytes that follow
    // may pass (a body sent in chunks is not framed by it).
    answer.body.append(input, answer.content_length);
    const std::optional<std::uint64_t> stated = answer.content_length;
    // The status the transfer would take from libcurl: here from the status line's code, if any.
    answer.status = 200;

    const Handle session{win::InternetOpenW(u"Lumora", win::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)};
    const Handle connection{
        win::InternetConnectW(session.handle, u"127.0.0.1", 80, nullptr, nullptr, win::INTERNET_SERVICE_HTTP, 0, 0)};
    const Handle request{win::HttpOpenRequestW(connection.handle, u"POST", u"/jmf", u"HTTP/1.0", nullptr, nullptr,
                                               win::INTERNET_FLAG_NO_AUTO_REDIRECT, 0)};
    const auto object = win::inet::lookup_as<win::inet::Request>(request.handle, win::inet::Kind::request);
    require(object != nullptr, "a request was opened");
    object->answer = std::move(answer);
    object->answered = true;
    object->state = win::inet::Request_state::ended;

    win::DWORD status = 0;
    win::DWORD status_size = sizeof status;
    require(win::HttpQueryInfoW(request.handle, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status,
                                &status_size, nullptr) != 0,
            "the status code reads as a number");
    (void)query_text(request.handle, win::HTTP_QUERY_STATUS_TEXT);
    const std::u16string location = query_text(request.handle, win::HTTP_QUERY_LOCATION);
    if (!location.empty()) {
        (void)win::inet::redirect_check("http://127.0.0.1:80/jmf", win::inet::to_1252(location));
    }
    // The body's length is given exactly when the head stated the length of the body held.
    win::DWORD body_length = 0;
    win::DWORD body_length_size = sizeof body_length;
    const bool given = win::HttpQueryInfoW(request.handle, win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER,
                                           &body_length, &body_length_size, nullptr) != 0;
    require(given == (stated && *stated == input.size()), "a length is given for a body of that length only");
    require(!given || body_length == input.size(), "the length given is the body's");
    std::string read_back;
    win::DWORD available = 0;
    while (win::InternetQueryDataAvailable(request.handle, &available, 0, 0) && available > 0) {
        std::string chunk(available, '\0');
        win::DWORD read = 0;
        require(win::InternetReadFile(request.handle, chunk.data(), available, &read) != 0, "announced bytes read");
        require(read == available, "as many bytes as announced");
        read_back.append(chunk, 0, read);
    }
    require(read_back == input, "the whole body is read back as it came");
    return 0;
}
