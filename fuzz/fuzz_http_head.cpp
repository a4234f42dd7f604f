// The Internet stand-in's reading of an answer from a peer: the head's lines as libcurl hands them
// over (status lines, header lines, the empty line), then the answer read back through a request
// handle as the plug-in reads it (status code as a number, status text and Location with their size
// queries, the body's length, the body in pieces the size a query gives and in reads of whole rooms)
// and the Location resolved against the address it answered, as the plug-in's POST follows it, and
// checked as a redirect target. A head it keeps gives one body length, however many Content-Length
// values it holds. The body goes to the reads as the transfer hands it over, in pieces of libcurl's
// sizes that the input's length chooses; a body in a content coding the request did not take is never
// read.
//
// Input: the head, line by line up to its first empty line (a line of blanks continues the field before
// it); whatever follows is the body.
#include <algorithm>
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

// Sizes from 1 to `most`, a sequence the seed chooses.
class Sizes {
public:
    explicit Sizes(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::size_t next(std::size_t most)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state_ >> 33) % most) + 1;
    }

private:
    std::uint64_t state_;
};

// The body as the transfer hands it over: a few pieces of up to libcurl's largest write a step, each
// taken as the reads' rooms allow, a piece refused for now handed over again at the next step.
class Handed_over final : public win::inet::Answer_stream {
public:
    explicit Handed_over(std::string_view body) : body_(body), sizes_(body.size()) {}

protected:
    win::DWORD step() noexcept override
    {
        for (std::size_t pieces = sizes_.next(4); pieces > 0 && at_ < body_.size(); --pieces) {
            const std::string_view piece = body_.substr(at_, next_ != 0 ? next_ : (next_ = sizes_.next(16384)));
            bool taken = false;
            try {
                taken = body().take(piece);
            } catch (...) {
                return win::ERROR_NOT_ENOUGH_MEMORY;
            }
            if (!taken) break;
            require(body().kept() <= piece.size(), "a piece taken is kept in part or whole, never more");
            at_ += piece.size();
            next_ = 0;
        }
        return win::ERROR_SUCCESS;
    }
    bool ended() const noexcept override { return at_ == body_.size(); }

private:
    std::string_view body_;
    Sizes sizes_;
    std::size_t at_ = 0;
    std::size_t next_ = 0;  // the size of the piece refused for now, handed over again
};

// The Location resolved against the address of the request it answered: the size asked for suffices;
// the address it gives carries no fragment, and when it cracks, its path holds no "." or ".."
// segment.
void check_resolved(const std::u16string& location)
{
    constexpr const char16_t* base = u"http://u:p@127.0.0.1:80/jmf/in/;p?x=1#f";
    win::DWORD length = 0;
    if (win::InternetCombineUrlW(base, location.c_str(), nullptr, &length, 0) ||
        win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
        return;
    }
    std::u16string resolved(length, u'\0');
    require(win::InternetCombineUrlW(base, location.c_str(), resolved.data(), &length, 0) != 0,
            "the asked size suffices");
    require(length + 1 == resolved.size() && resolved[length] == u'\0', "the size asked for is the text and its end");
    resolved.resize(length);
    require(resolved.size() <= win::internet_max_url_length, "a resolved address is no longer than a URL");
    require(resolved.find(u'#') == std::u16string::npos, "no fragment goes on");
    win::URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (win::InternetCrackUrlW(resolved.c_str(), 0, 0, &parts) && parts.lpszUrlPath != nullptr) {
        const std::u16string path(parts.lpszUrlPath, parts.dwUrlPathLength);
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t end = std::min(path.find(u'/', at), path.size());
            const std::u16string segment = path.substr(at, end - at);
            require(segment != u"." && segment != u"..", "no dot segment stays in the path");
            at = end + 1;
        }
    }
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
    // A value, lines folded into it included, keeps no blank at either end: a fold is one blank inside.
    for (const auto& [name, value] : answer.headers) {
        require(value.empty() ||
                    (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t'),
                "a kept value is trimmed");
    }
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
    // The status the transfer would take from libcurl: here from the status line's code, if any.
    answer.status = 200;
    bool coded = false;  // the body comes in a transfer or content coding
    for (const auto& [name, value] : answer.headers) {
        coded = coded || win::inet::header_names_equal(name, "transfer-encoding") ||
                win::inet::header_names_equal(name, "content-encoding");
    }
    answer.body_length = win::inet::body_length_framed(answer, false);
    answer.coding_not_taken = win::inet::body_coding_not_taken(answer, false, false);
    require(!win::inet::body_coding_not_taken(answer, true, false), "a request that named codings reads them");
    require(!answer.body_length || (answer.body_length == length && !coded),
            "a length frames the body only as stated and without a coding");
    require(!win::inet::body_length_framed(answer, true), "the answer to a HEAD request frames no body");

    const Handle session{win::InternetOpenW(u"Lumora", win::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)};
    const Handle connection{
        win::InternetConnectW(session.handle, u"127.0.0.1", 80, nullptr, nullptr, win::INTERNET_SERVICE_HTTP, 0, 0)};
    const Handle request{win::HttpOpenRequestW(connection.handle, u"POST", u"/jmf", u"HTTP/1.0", nullptr, nullptr,
                                               win::INTERNET_FLAG_NO_AUTO_REDIRECT, 0)};
    const auto object = win::inet::lookup_as<win::inet::Request>(request.handle, win::inet::Kind::request);
    require(object != nullptr, "a request was opened");
    object->answer = std::move(answer);
    object->answer_stream = std::make_unique<Handed_over>(input);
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
        check_resolved(location);
    }
    // The body's length is given exactly when it frames the body.
    win::DWORD body_length = 0;
    win::DWORD body_length_size = sizeof body_length;
    const bool given = win::HttpQueryInfoW(request.handle, win::HTTP_QUERY_CONTENT_LENGTH | win::HTTP_QUERY_FLAG_NUMBER,
                                           &body_length, &body_length_size, nullptr) != 0;
    const std::optional<std::uint64_t> framed = object->answer.body_length;
    require(!given || (framed && *framed == body_length), "the length given is the one that frames the body");
    require(given || !framed || *framed > 999'999'999, "a framing length that a number holds is given");
    // Read as the plug-in reads: what a query says is at hand, or a room as large as the tile's GET
    // makes; each read fills its room unless the body ended.
    if (object->answer.coding_not_taken) {
        win::DWORD none = 0;
        require(win::InternetQueryDataAvailable(request.handle, &none, 0, 0) == 0 &&
                    win::GetLastError() == win::ERROR_INTERNET_DECODING_FAILED,
                "a body in a coding not taken is not read");
        return 0;
    }
    Sizes rooms(input.size() + 1);
    std::string read_back;
    win::DWORD available = 0;
    for (;;) {
        require(win::InternetQueryDataAvailable(request.handle, &available, 0, 0) != 0, "a body handed over is read");
        if (available == 0) break;
        require(available <= win::internet_read_chunk, "at most a read piece is at hand");
        const std::size_t room = rooms.next(2) == 1 ? available : std::max<std::size_t>(available, rooms.next(200000));
        std::string chunk(room, '\0');
        win::DWORD read = 0;
        require(win::InternetReadFile(request.handle, chunk.data(), static_cast<win::DWORD>(room), &read) != 0,
                "announced bytes read");
        require(read == room || read_back.size() + read == input.size(), "a read fills its room unless the body ends");
        read_back.append(chunk, 0, read);
    }
    require(read_back == input, "the whole body is read back as it came");
    return 0;
}
