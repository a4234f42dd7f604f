// Internet services (WinINet): synchronous HTTP and HTTPS requests over libcurl.
//
// A request runs as WinINet runs it: InternetOpenW gives a session, InternetConnectW a connection
// to one server, HttpOpenRequestW a request on it. HttpSendRequestExW starts the request,
// InternetWriteFile supplies the body, HttpEndRequestW sends it and waits for the answer's head; then
// HttpQueryInfoW reads the status and headers and InternetQueryDataAvailable / InternetReadFile the
// body, which they take from the transfer as it arrives. Each handle is closed with
// InternetCloseHandle; handles are independent of one another, so closing a session leaves its open
// requests usable until they are closed themselves. Closing a request's handle ends its transfer
// where it stands (a body not read to its end goes no further); closed from another thread while
// HttpEndRequestW, a query or a read waits on it, the wait ends within about a second with
// ERROR_INTERNET_OPERATION_CANCELLED. A handle value is never given out twice in a process, so closing
// a handle again only fails with ERROR_INVALID_HANDLE.
//
// What the stand-in keeps of WinINet's behaviour:
// - Certificates are always checked (peer and host name), against the system's authorities and those
//   of the file LUMORA_INTERNET_AUTHORITIES names (see "Certificates" below).
// - A status callback (InternetSetStatusCallbackW) hears INTERNET_STATUS_SENDING_REQUEST once the
//   connection stands, right before a request's first byte is written; closing the request's handle
//   there stops it before anything of it is written.
// - A request follows redirects (301, 302, 303, 307, 308) by itself unless opened with
//   INTERNET_FLAG_NO_AUTO_REDIRECT, at most internet_max_redirects times (then
//   ERROR_HTTP_REDIRECT_FAILED) and never from HTTPS to plain HTTP
//   (ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR). 303, and 301 or 302 after a POST, continue with GET
//   without a body; 307 and 308 repeat the request. Credentials go only to the server they were
//   given for.
// - Credentials given to InternetConnectW are sent when the server asks for them (Basic or Digest),
//   never before and never on their own.
// - The receive time-out is the longest wait for the next byte of the answer; the connection
//   time-out bounds the connection set-up; internet_request_deadline_ms bounds the whole request to
//   its body's last byte, however the caller reads it, so that a peer trickling its answer cannot hold
//   the caller longer.
// - A request takes its answer as it is: it says so (Accept-Encoding: identity) unless its own header
//   lines name the codings it takes, and the stand-in decodes no content coding. The body of an
//   answer that comes in a coding all the same (a server may ignore what the request said) cannot be
//   read: every query and read of it fails with ERROR_INTERNET_DECODING_FAILED. A request that named
//   codings of its own reads such a body as it came.
// - Nothing is logged or cached; no proxy is used with INTERNET_OPEN_TYPE_DIRECT, the environment's
//   proxy settings with INTERNET_OPEN_TYPE_PRECONFIG.
// - HttpEndRequestW runs the request (its redirects, the answers that ask for credentials, the
//   certificate checks, the wait for the answer) until the head of the final answer has come, at most
//   internet_max_header_bytes of header lines; the transfer then goes on as the reads ask for the
//   body, up to internet_max_answer_bytes of it (past that a read fails with
//   ERROR_HTTP_ANSWER_TOO_LARGE). The body is never held whole: each piece libcurl receives is copied
//   straight into the room of the read under way; what does not fit there (one piece at most) waits
//   for the next read, and meanwhile the transfer waits too. A query says what is at hand, in pieces
//   of at most internet_read_chunk bytes; a read fills its whole count unless the body ends first. A
//   body that breaks off (cut off, the connection reset, a time-out) fails the read that waits for
//   it, and every query and read after it, with the error the whole request would have failed with.
//
// Texts are 16-bit; header texts go on the wire as Windows-1252 (a character it cannot hold becomes
// '?'), and header texts read come back from Windows-1252, but for a Location, read as UTF-8 where its
// bytes are valid UTF-8: the next request then asks the path the server named. The request path is sent as given, except
// that characters a request line cannot carry (blanks, controls, non-ASCII as UTF-8 bytes, and
// "<>\"\\^`{|}") are percent-encoded.
//
// Failures answer null or FALSE with the reason in GetLastError: ERROR_INVALID_HANDLE for a value
// that is no open Internet handle, ERROR_INTERNET_INCORRECT_HANDLE_TYPE for a handle of the wrong
// kind, ERROR_INTERNET_INCORRECT_HANDLE_STATE for a call out of order, ERROR_INVALID_PARAMETER for
// arguments outside what the stand-in serves, and the ERROR_INTERNET_* / ERROR_HTTP_* codes below
// for what happened on the network.
#ifndef LUMORA_PLATFORM_WIN_INCLUDE_WIN_WININET_H
#define LUMORA_PLATFORM_WIN_INCLUDE_WIN_WININET_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "win/kernel.h"
#include "win/types.h"

namespace win {

using HINTERNET = void*;
using INTERNET_PORT = WORD;
using DWORD_PTR = std::uintptr_t;

// ---- Limits of the stand-in. What a peer sends past them is refused with the error named, never
// held in memory first.
inline constexpr int internet_max_redirects = 5;
// The whole body of one answer, and of a redirect followed: ERROR_HTTP_ANSWER_TOO_LARGE (for the final
// answer from the read that passes it).
inline constexpr std::uint64_t internet_max_answer_bytes = 64ULL * 1024 * 1024;
// One header line of an answer, and all header lines of one answer together:
// ERROR_HTTP_INVALID_SERVER_RESPONSE.
inline constexpr std::size_t internet_max_header_line_bytes = 16 * 1024;
inline constexpr std::size_t internet_max_header_bytes = 64 * 1024;
// A URL to crack and a request path, in 16-bit units (the request line of the common servers is
// bounded likewise): ERROR_INTERNET_INVALID_URL.
inline constexpr std::size_t internet_max_url_length = 8192;
inline constexpr DWORD internet_read_chunk = 16384;
inline constexpr DWORD internet_default_timeout_ms = 60000;
// The longest a request may take from sending to the last byte of its answer, redirects included,
// whatever its time-outs allow between bytes: ERROR_INTERNET_TIMEOUT. The setting
// LUMORA_INTERNET_DEADLINE_MS (milliseconds) can make it shorter, never longer.
inline constexpr DWORD internet_request_deadline_ms = 600000;
// The file of authorities the setting LUMORA_INTERNET_AUTHORITIES names (see "Certificates"): one
// larger is refused with ERROR_INTERNET_SECURITY_CHANNEL_ERROR, unread. The system's whole store in
// one file is about a fifth of it.
inline constexpr std::uint64_t internet_max_authorities_bytes = 1024 * 1024;

// ---- Sessions and connections.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the scheme's own port
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// ---- Options (InternetSetOptionW): a DWORD of milliseconds, 0 for no limit.
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT = 6;
// The stand-in's own option (a number no Windows option has): the milliseconds a send already spent
// before this request, when the caller follows redirects itself with one request per hop. The
// request's deadline is shortened by as much, so that internet_request_deadline_ms bounds the whole
// send; a send that spent it all fails at once with ERROR_INTERNET_TIMEOUT. 0 (the default) for a
// request that starts a send.
inline constexpr DWORD INTERNET_OPTION_TIME_SPENT = 0x20000001;

// ---- Request flags (HttpOpenRequestW); other flag bits are accepted and have no effect.
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

// ---- Header, send and query flags.
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
inline constexpr DWORD HSR_INITIATE = 0x00000008;
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD HTTP_QUERY_LOCATION = 33;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// ---- Error codes, with their Windows values.
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
// A server's certificate refused, by the first check it fails (its authority, then its name, then its
// dates): its dates (outside its validity, or the validity of a certificate of its chain), its name
// (it names neither the host name nor the address asked for), its authority (no trusted authority
// issued it, or a signature of its chain is wrong), or the certificate itself
// (ERROR_INTERNET_SEC_INVALID_CERT: a key of its chain too small for the TLS library's security
// level, or with explicit curve parameters; a signature of its chain made with a digest the library
// holds too weak, such as SHA-1, or with an algorithm it does not take).
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
// The server's answer is no HTTP answer: it has no status line (an HTTP/0.9 "downlevel" answer, or
// anything else that does not start like an HTTP answer), or its head gives Content-Length values
// that differ or are no length, so that where its body ends cannot be told.
inline constexpr DWORD ERROR_HTTP_DOWNLEVEL_SERVER = 12151;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_INVALID_HEADER = 12153;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;
// The answer's body comes in a content coding (gzip, say) that the request did not take: the stand-in
// decodes none, and a request that names no Accept-Encoding of its own takes answers only as they are.
inline constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;
// The stand-in's own code (bit 29: defined by an application, not by Windows): the connection ended
// before the answer was whole, inside its head or before the body its length announced (or its last
// chunk). Such an answer is never taken for one.
inline constexpr DWORD ERROR_HTTP_ANSWER_CUT_OFF = 0x20000000 | 12030;
// The stand-in's own code: the answer's body is longer than internet_max_answer_bytes, so it was not
// taken. A caller with a size limit of its own can tell this refusal from a broken connection.
inline constexpr DWORD ERROR_HTTP_ANSWER_TOO_LARGE = 0x20000000 | 0x10000 | 12030;

// ---- URLs.
enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
};

// The parts of a URL. For each part wanted, set its length to non-zero with a null pointer; the
// crack then points it into the URL and sets the length (0 and a null pointer when the URL has no
// such part). A part whose length is 0 is not wanted. When the extra information (query and
// fragment) is not wanted, it stays at the end of the path, as WinINet leaves it.
struct URL_COMPONENTSW {
    DWORD dwStructSize;  // sizeof(URL_COMPONENTSW)
    const char16_t* lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    const char16_t* lpszHostName;  // without the brackets of an IPv6 literal
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;  // the scheme's port when the URL names none (0 for unknown schemes)
    const char16_t* lpszUserName;
    DWORD dwUserNameLength;
    const char16_t* lpszPassword;
    DWORD dwPasswordLength;
    const char16_t* lpszUrlPath;
    DWORD dwUrlPathLength;
    const char16_t* lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// Splits "scheme://user:password@host:port/path?query#fragment" (every part but the scheme
// optional; a length of 0 means a NUL-terminated URL). Flags must be 0, every wanted pointer null.
// Fails with ERROR_INTERNET_UNRECOGNIZED_SCHEME when there is no scheme, ERROR_INTERNET_INVALID_URL
// for a URL longer than internet_max_url_length, an HTTP, HTTPS or FTP URL without "//", a port that is not a number from 1 to 65535, or an
// unclosed IPv6 literal. Percent-escapes are left as they stand.
BOOL InternetCrackUrlW(const char16_t* url, DWORD url_length, DWORD flags, URL_COMPONENTSW* parts);

// Resolves a URL reference (a Location, say) against the base URL it was given for, after RFC 3986,
// section 5.2: a reference with a scheme stands as it is; "//host/path" takes the base's scheme;
// "/path" also its authority (user information, host and port); a relative path ("next", "../up",
// "?query") also its path up to the last '/', and an empty path its path and, without a query of its
// own, its query. Dot segments ("." and "..") are taken out of the path (5.2.4). The fragment is left
// out, of the reference and of the base alike: it names a part of what is fetched and never goes to
// a server. Characters are left as they stand (the request percent-encodes what its line cannot
// carry). Both texts NUL-terminated; flags must be 0. *length counts 16-bit units: the buffer's on
// entry; on success those written, without the terminator; with ERROR_INSUFFICIENT_BUFFER (a buffer
// too small, or null with *length 0) those needed with it. Fails with
// ERROR_INTERNET_UNRECOGNIZED_SCHEME for a base without a scheme, ERROR_INTERNET_INVALID_URL for a
// reference whose scheme breaks the grammar or a text or result longer than internet_max_url_length,
// and ERROR_NOT_ENOUGH_MEMORY. The result is not checked further: cracking it says whether it can be
// used.
BOOL InternetCombineUrlW(const char16_t* base_url, const char16_t* relative_url, char16_t* buffer, DWORD* length,
                         DWORD flags);

// A session. Access type INTERNET_OPEN_TYPE_DIRECT or _PRECONFIG; no proxy names; flags 0.
HINTERNET InternetOpenW(const char16_t* agent, DWORD access_type, const char16_t* proxy, const char16_t* proxy_bypass,
                        DWORD flags);

// A connection to a server. The user name and password (each null or text) are kept for the server
// to ask for. Service INTERNET_SERVICE_HTTP only. Nothing goes on the network yet.
HINTERNET InternetConnectW(HINTERNET session, const char16_t* server, INTERNET_PORT port, const char16_t* user,
                           const char16_t* password, DWORD service, DWORD flags, DWORD_PTR context);

// Sets a time-out option (a DWORD) on a session, connection or request; connections and requests
// take the values their parent holds when they are made. ERROR_INTERNET_INVALID_OPTION for other
// options, ERROR_INVALID_PARAMETER when the buffer is not a DWORD.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length);

// A request. Verb null for "GET"; path null or empty for "/", at most internet_max_url_length units
// (else ERROR_INTERNET_INVALID_URL); version null, "HTTP/1.0" or "HTTP/1.1". No referrer and no
// accept types.
HINTERNET HttpOpenRequestW(HINTERNET connection, const char16_t* verb, const char16_t* object_name,
                           const char16_t* version, const char16_t* referrer, const char16_t* const* accept_types,
                           DWORD flags, DWORD_PTR context);

// Adds header lines ("Name: value", separated by CR LF; a length of static_cast<DWORD>(-1) means
// NUL-terminated) to a request not yet sent. Modifiers HTTP_ADDREQ_FLAG_ADD or 0.
// ERROR_HTTP_INVALID_HEADER for a line that is no header.
BOOL HttpAddRequestHeadersW(HINTERNET request, const char16_t* headers, DWORD length, DWORD modifiers);

// The body announcement of HttpSendRequestExW: dwBufferTotal is the body length to be written.
struct INTERNET_BUFFERSW {
    DWORD dwStructSize;  // sizeof(INTERNET_BUFFERSW)
    INTERNET_BUFFERSW* Next;
    const char16_t* lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    void* lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};

// Starts a request whose body of buffers_in->dwBufferTotal bytes (0 when buffers_in is null) is then
// written with InternetWriteFile. Headers and a first part of the body may come in the buffers; no
// chained buffers, no output buffers; flags 0 or HSR_INITIATE.
BOOL HttpSendRequestExW(HINTERNET request, const INTERNET_BUFFERSW* buffers_in, INTERNET_BUFFERSW* buffers_out,
                        DWORD flags, DWORD_PTR context);
// Adds body bytes; more than the announced total is ERROR_INVALID_PARAMETER.
BOOL InternetWriteFile(HINTERNET request, const void* buffer, DWORD count, DWORD* written);
// Sends the request and waits for the head of its final answer (the body, if any, follows through the
// reads). A head that came whole is the answer, whatever then became of its body, in the same piece of
// the transfer or later: the reads fail with what ended it. A body shorter than announced is
// ERROR_INVALID_PARAMETER and nothing is sent. A request can be ended once.
BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffers_out, DWORD flags, DWORD_PTR context);

// The status code (with HTTP_QUERY_FLAG_NUMBER: a DWORD, *length at least 4), the status text, the
// Location header or the body's length (Content-Length) of the answer; of a request whose redirect,
// followed by the stand-in, led to no answer (one it could not follow, or whose next address failed
// it) and whose HttpEndRequestW failed so, of that redirect. Texts are 16-bit, the Location's bytes
// read as UTF-8 where they are valid UTF-8 and as Windows-1252 otherwise, the others' as Windows-1252;
// a field folded over lines (obs-fold) is one value, its lines joined with a blank; *length
// counts bytes: on success those written without the terminator, with ERROR_INSUFFICIENT_BUFFER (a
// buffer too small or null) those needed with it. ERROR_HTTP_HEADER_NOT_FOUND when the answer has no
// such header; index null or 0. The stand-in gives the body's length only where it frames the body:
// the reads then give exactly that many bytes, or fail (libcurl holds a body to its length; a body cut
// short of it fails the read that waits for the rest). A length beside a body sent in chunks or in a
// content coding, or in an answer without a body (to a HEAD request, a 204 or 304), gives
// ERROR_HTTP_HEADER_NOT_FOUND, so that a reader sizing its room from it never makes room for bytes
// that do not come.
BOOL HttpQueryInfoW(HINTERNET request, DWORD info_level, void* buffer, DWORD* length, DWORD* index);

// The number of answer bytes that can be read now (0 at the end), waiting for some where none have
// come. Flags and context 0.
BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context);
// Reads `count` answer bytes, waiting for them; fewer only where the body ends first, and *read is 0
// at the end.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD count, DWORD* read);

// Closes a session, connection or request handle.
BOOL InternetCloseHandle(HINTERNET handle);

// ---- Status callbacks.
// Called with the handle of the request, the context the request was opened with, the status and no
// information (null, 0). Only for a request opened with a context other than 0, and on the thread that
// sends the request (the one in HttpEndRequestW); it must not raise.
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, void* information,
                                          DWORD information_length);
// The answer of InternetSetStatusCallbackW that failed.
inline const INTERNET_STATUS_CALLBACK INTERNET_INVALID_STATUS_CALLBACK =
    reinterpret_cast<INTERNET_STATUS_CALLBACK>(static_cast<std::intptr_t>(-1));
// The one status the stand-in reports: the connection to the server stands (for HTTPS its
// certificate passed every check) and the request's first byte is about to be written. Reported for
// every request written: each redirect the stand-in follows, each repeat that brings the credentials a
// server asked for. Closing the request's handle in the callback stops the request there: nothing of
// it is written, and HttpEndRequestW fails with ERROR_INTERNET_OPERATION_CANCELLED.
inline constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
// Sets the status callback of a session, connection or request (null: none); the handles made from it
// afterwards take it. Answers the callback it had (null for none), or INTERNET_INVALID_STATUS_CALLBACK
// with the last error set for a value that is no open Internet handle.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback);

// ---- Certificates.
// An HTTPS request trusts the authorities of the system's store (the TLS library's own: on Debian
// /etc/ssl/certs, which update-ca-certificates fills from /usr/local/share/ca-certificates) and, when
// the setting LUMORA_INTERNET_AUTHORITIES names a file, the authorities (PEM certificates) of that
// file besides them. The setting only adds trust: every check stays (the chain up to a trusted
// authority, the host name or address, the dates, the strength of keys and signatures). The file must
// be a regular file of at most internet_max_authorities_bytes: one that is not (a pipe, a device, a
// folder: never opened, so never waited on), cannot be read, is larger or holds no certificate fails
// an HTTPS request with ERROR_INTERNET_SECURITY_CHANNEL_ERROR before it connects. It is read before
// the request's first HTTPS connection, within its deadline (ERROR_INTERNET_TIMEOUT when the reading
// took the rest of it), and not again while it stays the same file unchanged (device, inode, size,
// modification and change times), so that a send whose redirects are each a request of their own
// reads it once.

// ---- What went out (not a WinINet call). A program that runs another's code on a thread (the viewer
// running a plug-in's command) may need to know what that code sent meanwhile: these say it of the
// requests the calling thread ended (HttpEndRequestW).
struct Internet_requests_sent {
    // Requests of the thread that wrote their first byte to a server (a request written again after a
    // redirect or a credentials challenge counts once).
    std::uint64_t written = 0;
    // Of the last of them: whether its answer came back (its head: HttpEndRequestW succeeded), and
    // whether its reader left part of the answer unread: it began reading and was never told the end
    // (no InternetQueryDataAvailable answered 0 and no InternetReadFile read nothing at the end), so a
    // reader that stopped after the last byte without asking on, as one does at a size limit of its
    // own, counts so, and so does one whose body broke off under a query or a read; an answer whose
    // reading never began is not counted so.
    bool answered = false;
    bool answer_left_unread = false;
    // Requests of the thread that failed for a server's certificate refused (nothing went out on that
    // connection), and the TLS library's words for why the last of them was refused ("certificate has
    // expired", "EE certificate key too weak"; NUL-terminated, cut to fit).
    std::uint64_t certificates_refused = 0;
    std::array<char, 128> certificate_refusal{};
};
// Asks for no storage.
Internet_requests_sent internet_requests_sent_by_this_thread() noexcept;

}  // namespace win

#endif  // LUMORA_PLATFORM_WIN_INCLUDE_WIN_WININET_H
