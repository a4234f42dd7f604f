// The objects behind Internet handles, and the transfer back end that runs a request over libcurl.
//
// The back end is a module of its own (transfer/, built as lumora_win_transfer.so beside the platform
// library) that the platform library loads on the first request it sends: libcurl and the libraries
// it needs (TLS, Kerberos, LDAP, SSH) are mapped only into processes that go on the network.
#ifndef LUMORA_PLATFORM_WIN_SRC_WININET_INTERNAL_H
#define LUMORA_PLATFORM_WIN_SRC_WININET_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/wininet.h"

namespace win::inet {

enum class Kind { session, connection, request };

// What a handle hands down to the handles made from it.
struct Settings {
    std::string agent;   // Windows-1252
    bool direct = true;  // no proxy; else the environment's proxy settings
    DWORD connect_timeout_ms = internet_default_timeout_ms;
    DWORD receive_timeout_ms = internet_default_timeout_ms;
    DWORD time_spent_ms = 0;  // INTERNET_OPTION_TIME_SPENT
    INTERNET_STATUS_CALLBACK status_callback = nullptr;
};

struct Server {
    std::string host;  // as given (IPv6 literals without brackets)
    INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER;
    bool has_credentials = false;
    std::string user;      // Windows-1252
    std::string password;  // Windows-1252; never logged
};

// An answer's body on its way from the transfer to its reader. Each piece the transfer hands over
// (one of libcurl's writes, at most CURL_MAX_WRITE_SIZE bytes) is copied straight into the room the
// reader's read gave; what does not fit there is kept, one piece at most, and goes first into the next
// read's room. A piece that comes while one is kept is not taken: the transfer holds it (libcurl, its
// transfer paused) and hands it over again once the reader made room. So the body is never held whole:
// each byte is copied once on its way from libcurl's receive buffer to the reader, twice where it
// waited as part of a kept piece.
class Answer_body {
public:
    Answer_body() = default;
    Answer_body(const Answer_body&) = delete;
    Answer_body& operator=(const Answer_body&) = delete;

    // A read's room: `count` bytes at `into`, borrowed until close_room. The kept piece goes into it
    // first.
    void open_room(void* into, std::size_t count) noexcept;
    // The bytes written into the room since it was opened; the room is let go of.
    std::size_t close_room() noexcept;
    std::size_t room_left() const noexcept { return room_size_ - room_used_; }
    // The bytes of the piece kept, waiting for the next read.
    std::size_t kept() const noexcept { return kept_end_ - kept_at_; }
    // Takes a piece as the transfer hands it over: into the room as far as it goes, the rest kept.
    // False, taking nothing, while a piece is kept already. std::bad_alloc, taking nothing, when the
    // rest cannot have storage to be kept in.
    [[nodiscard]] bool take(std::string_view piece);
    // Lets go of the piece kept (of a body nobody reads).
    void drop() noexcept { kept_at_ = kept_end_ = 0; }

private:
    char* room_ = nullptr;
    std::size_t room_size_ = 0;
    std::size_t room_used_ = 0;
    std::unique_ptr<char[]> kept_;
    std::size_t kept_capacity_ = 0;
    std::size_t kept_at_ = 0;
    std::size_t kept_end_ = 0;
};

// The final answer's body as the reads take it, from the transfer that brings it on (the back end's,
// driven on the reading thread) through an Answer_body. Reads and queries run on one thread at a time.
class Answer_stream {
public:
    Answer_stream() = default;
    Answer_stream(const Answer_stream&) = delete;
    Answer_stream& operator=(const Answer_stream&) = delete;
    // Ends the transfer where it stands (a body not read to its end goes no further).
    virtual ~Answer_stream() = default;

    // InternetReadFile: `count` bytes into `into`, fewer only at the body's end (0 there), waiting for
    // them as long as the transfer's time-outs allow. ERROR_SUCCESS, or the error that ended the
    // transfer (`read` 0): then every later read and query fails with it too, what the failed read
    // had written into `into` being no part of a whole answer.
    DWORD read(void* into, std::size_t count, std::size_t& read) noexcept;
    // InternetQueryDataAvailable: the bytes at hand (waiting for some where none are), 0 at the body's
    // end. ERROR_SUCCESS, or the error that ended the transfer, as read says.
    DWORD available(std::size_t& bytes) noexcept;

protected:
    // Brings the transfer on, waiting a while where nothing is at hand, and hands what arrived to
    // body(): ERROR_SUCCESS, whether or not anything came, or the error that ended the transfer. Never
    // called once ended() holds.
    virtual DWORD step() noexcept = 0;
    // Whether the transfer has handed its whole body to body().
    [[nodiscard]] virtual bool ended() const noexcept = 0;
    Answer_body& body() noexcept { return body_; }

private:
    Answer_body body_;
    DWORD failed_ = ERROR_SUCCESS;
};

// The head of a request's final answer (after any redirects followed).
struct Answer {
    long status = 0;
    std::string status_text;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, in order
    // The length its head states for its body (Content-Length), once a head gave one.
    std::optional<std::uint64_t> content_length{};
    // The length that frames its body (body_length_framed), set once the head is whole: the reads
    // give exactly that many bytes, or fail.
    std::optional<std::uint64_t> body_length{};
    // Its body comes in a content coding the request did not take (body_coding_not_taken), set once
    // the head is whole: every read and query of the body fails with ERROR_INTERNET_DECODING_FAILED.
    bool coding_not_taken = false;
};

enum class Request_state { opened, sending, ended };

// What became of a request: set by the transfer and the reads, kept by the record of the thread that
// ended it (internet_requests_sent_by_this_thread) after the request is closed.
struct Request_fate {
    std::atomic<bool> written{false};  // its first byte went to a server
    std::atomic<bool> answered{false};
    std::atomic<bool> reading_began{false};
    std::atomic<bool> read_to_end{false};  // a read or query told its reader that nothing was left
    // The TLS library's words for why it refused the server's certificate (NUL-terminated, cut to
    // fit; empty when no certificate was refused). Written by the thread that runs the request, before
    // HttpEndRequestW reads it on that thread.
    decltype(Internet_requests_sent::certificate_refusal) certificate_refusal{};
};

struct Internet_object {
    explicit Internet_object(Kind object_kind) : kind(object_kind) {}
    virtual ~Internet_object() = default;
    Kind kind;
    Settings settings;
};

struct Session final : Internet_object {
    Session() : Internet_object(Kind::session) {}
};

struct Connection final : Internet_object {
    Connection() : Internet_object(Kind::connection) {}
    Server server;
};

struct Request final : Internet_object {
    Request() : Internet_object(Kind::request) {}
    // Set when the handle is closed, by whichever thread closes it; a transfer in progress on
    // another thread sees it and gives up (ERROR_INTERNET_OPERATION_CANCELLED).
    std::atomic<bool> closed{false};
    HINTERNET handle = nullptr;  // its own handle, for the status callback
    DWORD_PTR context = 0;       // as opened: the status callback is called only when not 0
    std::shared_ptr<Request_fate> fate = std::make_shared<Request_fate>();
    Server server;
    std::string verb;    // ASCII
    std::string target;  // the request path, ready for the request line
    bool http10 = false;
    bool secure = false;
    bool follow_redirects = true;
    std::vector<std::string> headers;  // "Name: value" lines, Windows-1252
    Request_state state = Request_state::opened;
    std::string body;
    std::uint64_t body_total = 0;
    bool answered = false;  // HttpEndRequestW obtained an answer
    // The request followed a redirect and ended before the head of another answer came (a redirect it
    // could not follow, the next address failed): `answer` holds that redirect's head, which
    // HttpQueryInfoW gives though HttpEndRequestW failed.
    bool redirect_head = false;
    Answer answer;
    // The answer's body, its transfer still running until the body's end; set with `answered`. Last,
    // so that the transfer ends before what it reads (the request's body above) goes.
    std::unique_ptr<Answer_stream> answer_stream;
};

// ---- Handle registry. Handles are numbers never given out twice in a process, accepted only while
// registered: a handle closed by one thread and then closed again by another cannot reach an object
// made in between. A caller holds the object it looked up for the length of its call, so closing the
// handle meanwhile (from another thread) never frees the object under it.
HINTERNET register_object(std::shared_ptr<Internet_object> object);
// The object of that kind behind a live handle; null with the last error set otherwise.
std::shared_ptr<Internet_object> lookup(HINTERNET handle, Kind kind);
template <typename T>
std::shared_ptr<T> lookup_as(HINTERNET handle, Kind kind)
{
    return std::static_pointer_cast<T>(lookup(handle, kind));
}
// Unregisters the handle; a request is marked closed first. False for a handle not registered.
bool close_object(HINTERNET handle);

// ---- Texts.
// 16-bit text as Windows-1252 bytes ('?' for what 1252 cannot hold); null is empty.
std::string to_1252(const char16_t* text);
std::string to_1252(std::u16string_view text);
std::u16string from_1252(std::string_view bytes);
// A Location's bytes as the address they name: UTF-8 where they are valid UTF-8 (as servers write an
// address with letters outside ASCII; RFC 3986, 3.2.2 and 3.3 have such letters percent-encoded as
// UTF-8), else Windows-1252, byte for character.
std::u16string location_text(std::string_view bytes);
// The request path with what a request line cannot carry percent-encoded ('%' is kept as it stands).
std::string encode_request_target(std::u16string_view path);

// ---- Answers (src/wininet_head.cpp, built into the back end too).
// The longest body length an answer may state: the largest value of libcurl's length type
// (curl_off_t, 64 bits signed; the back end checks that it is). A longer one is no HTTP to us.
inline constexpr std::uint64_t answer_max_content_length = 0x7FFF'FFFF'FFFF'FFFF;
// What is kept of an answer's head while its lines arrive, and whether they passed the limits.
struct Head_reader {
    Answer* answer;
    std::size_t header_bytes = 0;  // of the current head
    bool in_head = true;           // until the empty line that ends a head
    bool field_open = false;       // the line before was a field of the head, which a folded line continues
    bool too_large = false;        // a line past internet_max_header_line_bytes or a head past
                                   // internet_max_header_bytes
    bool framing_invalid = false;  // Content-Length values that differ or are no length
};
// Takes one line of a head (its line end included): a status line starts the answer afresh (interim
// answers and challenges leave nothing behind), a header line adds a header, a line that begins with
// a blank or a tab continues the field before it, its text joined to the value with a blank (obs-fold,
// RFC 9112, 5.2; passed over where no field comes before it), the empty line ends the head. False, with too_large set, for a line that passes the limits, and with framing_invalid set
// for a Content-Length that is no decimal length, states more than answer_max_content_length or
// differs from one before it in the same head (in its own list of values or in another Content-Length
// line; RFC 9112, 6.3): the transfer ends there.
// A length repeated with the same value is taken, as RFC 9110, 8.6 allows.
bool read_head_line(Head_reader& reader, std::string_view line);
// Whether two header names are the same, ignoring the case of ASCII letters (RFC 9110, 5.1).
bool header_names_equal(std::string_view a, std::string_view b);
// The length that frames the body of a final answer whose head is whole (its status set), the one
// libcurl holds the body to: the length its head states, unless the answer has no body (to a HEAD
// request, `bodiless_request`; a 204 or 304, RFC 9110, 6.4.1), comes in a transfer coding (libcurl
// goes by the chunks then, RFC 9112, 6.3) or in a content coding (its bytes are not the body's
// representation a reader would size). Nothing otherwise.
std::optional<std::uint64_t> body_length_framed(const Answer& answer, bool bodiless_request);
// Whether the body of a final answer whose head is whole comes in a content coding that a request
// naming no codings of its own (`codings_named` false: it sent "Accept-Encoding: identity") did not
// take: a Content-Encoding field names a coding other than "identity" (RFC 9110, 8.4; names compared
// without regard to case, the field's lines read as one list). An answer without a body (to a HEAD
// request, `bodiless_request`; a 204 or 304) has none to read.
bool body_coding_not_taken(const Answer& answer, bool codings_named, bool bodiless_request);
// The value a query level (HTTP_QUERY_STATUS_CODE, _STATUS_TEXT, _LOCATION, _CONTENT_LENGTH) asks of
// the answer; nothing when the answer has none. The body's length is the one that frames it
// (Answer::body_length; win/wininet.h).
std::optional<std::string> answer_value(const Answer& answer, DWORD level);

// ---- Transfer. Both go to the back end, loaded on the first call that finds it not loaded; without
// it they answer ERROR_INTERNET_INTERNAL_ERROR (a missing or broken module file), or
// ERROR_NOT_ENOUGH_MEMORY when its load ran short of storage.
// Whether a request at `from` may follow a redirect to `to` (absolute URLs): ERROR_SUCCESS, or
// ERROR_HTTP_REDIRECT_FAILED for a target that is no http or https URL, or
// ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR for one that would leave an encrypted connection.
DWORD redirect_check(const std::string& from, const std::string& to);
// Sends the request (following redirects when it may) until the head of its final answer came: fills
// request.answer and sets request.answer_stream, through which the reads bring the transfer on to the
// body's end. Once the connection
// of a request written stands, right before its first byte, the request's status callback hears
// INTERNET_STATUS_SENDING_REQUEST (when it has one and a context); a request whose handle is closed
// by then is not written (ERROR_INTERNET_OPERATION_CANCELLED), else request.fate says it was.
// ERROR_SUCCESS or the Windows error code of the failure.
DWORD perform(Request& request);

// ---- The back end's one export. Both sides are built from this header in one build, so the
// records they share have one layout; the version guards against a stray module of another build.
inline constexpr char transfer_module_file[] = "lumora_win_transfer.so";
inline constexpr char transfer_entry_name[] = "lumora_win_transfer_entries";
inline constexpr std::uint32_t transfer_interface_version = 6;

struct Transfer_entries {
    std::uint32_t version;
    DWORD (*perform)(Request& request);
    DWORD (*redirect_check)(const std::string& from, const std::string& to);
};
// The type of the export named transfer_entry_name: the back end's entries, never null.
using Transfer_entries_proc = const Transfer_entries* (*)();

}  // namespace win::inet

#endif  // LUMORA_PLATFORM_WIN_SRC_WININET_INTERNAL_H
