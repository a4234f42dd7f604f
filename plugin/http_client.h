// The plug-in's HTTP client: a POST that delivers the status message and returns the answer, and a
// GET that hands the body to a data callback in pieces, or reads it into a buffer (the tile download). Each request opens its
// own Internet handle, connection and request and closes them before it returns; nothing is shared
// between requests, so both may run on any thread.
//
// The system error code (out `error`) is 0 on success and otherwise GetLastError of the WinINet
// call that failed. HTTP status codes are handed to the caller, who decides what they mean; the
// POST follows 301 and 307 itself to the address their Location names, read as a reference relative
// to the address the answer came from (http_max_post_redirects times at most, never from https to
// http), all within the one request deadline of the Internet services (win/wininet.h), as WinINet's
// own redirects are. Certificates are always checked. Credentials come only from the URL and are never logged.
#ifndef LUMORA_PLUGIN_HTTP_CLIENT_H
#define LUMORA_PLUGIN_HTTP_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "rtl/text/byte_buffer.h"
#include "rtl/text/string_desc.h"
#include "win/wininet.h"

// How long a connection waits for the next byte of the answer.
inline constexpr win::DWORD http_receive_timeout_ms = 300000;
// The most of an answer http_read_response (and so the POST) keeps: a JMF response is a few kilobytes,
// so one past this is no answer to a status message. Reading stops there with
// ERROR_INSUFFICIENT_BUFFER.
inline constexpr std::size_t http_max_answer_bytes = 4U * 1024U * 1024U;
// Redirects (301, 307) the POST follows one after the other before it gives up with
// ERROR_HTTP_REDIRECT_FAILED.
inline constexpr int http_max_post_redirects = 5;

// The data callback of http_get: (context, bytes, count) → 1, or 0 when the bytes could not be kept
// (the download then stops with ERROR_NOT_ENOUGH_MEMORY). byte_buffer_append has this form. The bytes
// are borrowed for the call.
using Http_data_fn = int (*)(void* context, const void* bytes, std::uint32_t count);

// What a POST's caller sees of its message on the way: the last word before it goes out, and whether
// it went out without an answer.
struct Http_post_watch {
    // Asked once the connection to the server stands (for HTTPS, once its certificate passed) and
    // right before the request's first byte, for every address the POST sends the message to (a
    // redirect's anew): whether the message may go out. False stops the request there, before any byte
    // of it is written, and the POST answers 0 with ERROR_INTERNET_OPERATION_CANCELLED. It runs on the
    // POST's thread inside the Internet services: it must not raise.
    bool (*may_send)(void* context) noexcept = nullptr;
    void* context = nullptr;
    // Set by the POST: may_send stopped the message.
    bool stopped = false;
    // Set by the POST: an address before the last one received the message and answered with a
    // redirect (301 or 307), which takes nothing; the message went there all the same.
    bool redirected = false;
    // Set by the POST: the last request's message went out (may_send let it), and no answer that can
    // be read came back (the connection broke, or the wait ran out, before an answer was whole; or the
    // answer came in a content coding the request did not take, ERROR_INTERNET_DECODING_FAILED).
    // Whether the server took the message is not known.
    bool went_out_unanswered = false;
};

// POSTs `body` (HTTP/1.0) to the URL (16-bit texts; `extra_headers` null or "Name: value\r\n" lines).
// The answer's bytes as received go to `answer` (8-bit, when given) and the last status code to
// `status` (when given). `passed_along` belongs to the caller and is not read. `watch`, when given,
// is asked before the message goes out and told what became of it (Http_post_watch).
// 1 when the request completed and the answer was read, else 0. A URL that is not http or https, or
// has no host, answers 0 with error 0; an answer longer than http_max_answer_bytes, and only such an
// answer, answers 0 with ERROR_INSUFFICIENT_BUFFER (what was read of it in `answer`), whether the
// client stopped reading at its limit or the Internet services refused to take the whole answer.
int http_post(const String_desc* agent, win::DWORD access_type, const String_desc* url, const void* body,
              std::uint32_t body_length, win::DWORD* error, win::DWORD* status, String_desc* answer,
              const String_desc* extra_headers, void* passed_along, Http_post_watch* watch = nullptr);

// Lets another thread stop a GET in progress. The GET given it registers its request handle while
// it runs; cancel closes that handle, which makes WinINet end the transfer (the GET then fails with
// ERROR_INTERNET_OPERATION_CANCELLED within about a second), and makes every later GET given it fail
// at once until reset. Any thread; the object must outlive the GETs given it.
class Http_cancel {
public:
    Http_cancel() = default;
    Http_cancel(const Http_cancel&) = delete;
    Http_cancel& operator=(const Http_cancel&) = delete;

    void cancel() noexcept;
    void reset() noexcept;

    // For the GET: registers the request; false (nothing registered) once cancelled.
    [[nodiscard]] bool attach(win::HINTERNET request) noexcept;
    // Forgets the request registered, before its owner closes it.
    void detach() noexcept;

private:
    std::mutex lock_;
    win::HINTERNET request_ = nullptr;
    bool cancelled_ = false;
};

// GETs the URL (following redirects as WinINet does), gives the status code and text (16-bit) when
// asked, once the answer's head came (so also for an answer whose body then fails), and hands the
// body to `callback` piece by piece. 1 when the request was sent and its body read, else 0. With
// `cancel`, another thread can stop the transfer (Http_cancel). A redirect that led to no answer (one
// the Internet services could not follow: too many in a row, to no http or https address, from https
// to http; or one whose next address failed) answers 0 with the error that ended the request, gives
// that redirect's status, and sets *redirect_failed (when given; false otherwise).
int http_get(const String_desc* agent, win::DWORD access_type, const String_desc* url, const void* body,
             std::uint32_t body_length, Http_data_fn callback, void* context, win::DWORD* error, win::DWORD* status,
             String_desc* status_text, const String_desc* extra_headers, Http_cancel* cancel = nullptr,
             bool* redirect_failed = nullptr);
// http_get without a body and without extra headers, the body read straight into `body` (behind what
// it holds) rather than handed to a callback: the buffer makes room for the whole body at once where
// the Internet services give its length, and grows as it arrives otherwise. A body that would pass
// the buffer's limit stops the reading with ERROR_HTTP_ANSWER_TOO_LARGE, as one past the Internet
// services' own limit fails, and one the buffer cannot have storage for with
// ERROR_NOT_ENOUGH_MEMORY; what was read stays in the buffer.
int http_get_tile(const String_desc* agent, win::DWORD access_type, const String_desc* url, Byte_buffer* body,
                  win::DWORD* error, win::DWORD* status, String_desc* status_text, Http_cancel* cancel = nullptr,
                  bool* redirect_failed = nullptr);

// Reads a request's whole answer into `out` (8-bit, the bytes as received), at most
// http_max_answer_bytes. 1 when no read error occurred; otherwise 0 with the error in *error
// (ERROR_INSUFFICIENT_BUFFER for a longer answer) and what was read so far in `out`.
int http_read_response(String_desc* out, win::HINTERNET request, win::DWORD* error);

// Splits a URL into everything before its path ("http://host:8080") and the path with its query
// ("/jmf?x=1"; empty when there is none). 1 when the URL has a scheme and cracks, else 0 with the
// outputs untouched.
int http_url_parts(const String_desc* url, String_desc* before_path, String_desc* path);

#endif  // LUMORA_PLUGIN_HTTP_CLIENT_H
