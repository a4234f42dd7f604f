// The transfer back end, lumora_win_transfer.so: running a request over libcurl, one transfer per hop,
// redirects followed here (not by libcurl) so that the hop limit, the HTTPS-to-HTTP refusal and the
// method rules are WinINet's. Each hop's transfer is driven on the calling thread (a multi handle of
// its own): HttpEndRequestW brings it on until its final answer's head came, and the reads bring it
// on from there, each piece of the body going from libcurl's receive buffer straight into the
// reader's room. The platform library loads the back end on the first request it sends and reaches
// it only through the one export at the end.
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win/src/library_storage.h"
#include "platform/win/src/wininet_internal.h"
#include "platform/win/transfer/added_authorities.h"

namespace win::inet {

// The head reader refuses lengths past this bound because libcurl cannot hold them.
static_assert(std::cmp_equal(std::numeric_limits<curl_off_t>::max(), answer_max_content_length));

namespace {

// libcurl and the TLS library under it take their storage with malloc, which the process's storage
// watch never sees: their requests go through these, which count the ones refused, so that a step
// during which either was refused storage fails as out of memory (Library_storage_watch), whatever
// the library answered. The count is the process's: a refusal on another thread's transfer counts
// for this one too, which fails a request that might have stood, never the other way round.
std::atomic<std::uint64_t> library_refusals{0};

void* counted(void* block, std::size_t size) noexcept
{
    if (block == nullptr && size != 0) library_refusals.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void* curl_malloc(std::size_t size)
{
    return counted(std::malloc(size), size);
}
void* curl_realloc(void* block, std::size_t size)
{
    return counted(std::realloc(block, size), size);
}
void* curl_calloc(std::size_t count, std::size_t size)
{
    return counted(std::calloc(count, size), count * size);
}
char* curl_strdup(const char* text)
{
    return static_cast<char*>(counted(::strdup(text), 1));
}
void* tls_malloc(std::size_t size, const char*, int)
{
    return counted(std::malloc(size), size);
}
void* tls_realloc(void* block, std::size_t size, const char*, int)
{
    return counted(std::realloc(block, size), size);
}
void tls_free(void* block, const char*, int)
{
    std::free(block);
}

// A step of a request: one or more calls into libcurl, watched for storage refused to it.
using Step_watch = detail::Library_storage_watch;

// libcurl's process-wide set-up, done on the first request that finds it not done: ERROR_SUCCESS,
// or ERROR_NOT_ENOUGH_MEMORY (tried again on the next request) or ERROR_INTERNET_INTERNAL_ERROR.
DWORD curl_ready()
{
    static std::mutex lock;
    static bool ready = false;
    const std::lock_guard guard(lock);
    if (ready) return ERROR_SUCCESS;
    // The TLS library takes the functions only before its first allocation, which libcurl's set-up
    // makes; once it has allocated (a second try), it keeps those it has.
    (void)CRYPTO_set_mem_functions(tls_malloc, tls_realloc, tls_free);
    const Step_watch watch(&library_refusals);
    const CURLcode code =
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, curl_malloc, std::free, curl_realloc, curl_strdup, curl_calloc);
    // A set-up that succeeded is done, even where it ran short on the way: libcurl and the TLS library
    // set themselves up once and do not go back over what they skipped.
    ready = code == CURLE_OK;
    if (watch.refused() || code == CURLE_OUT_OF_MEMORY) return ERROR_NOT_ENOUGH_MEMORY;
    return ready ? ERROR_SUCCESS : ERROR_INTERNET_INTERNAL_ERROR;
}

struct Easy_deleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, Easy_deleter>;

struct Url_deleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Url = std::unique_ptr<CURLU, Url_deleter>;

class Header_list {
public:
    Header_list() = default;
    Header_list(const Header_list&) = delete;
    Header_list& operator=(const Header_list&) = delete;
    ~Header_list() { curl_slist_free_all(list_); }
    bool add(const std::string& line)
    {
        curl_slist* grown = curl_slist_append(list_, line.c_str());
        if (grown == nullptr) return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Where the callbacks put the head of the current hop's answer, and what they found past the limits.
struct Receiver {
    Head_reader head;
    // The watch of the step under way: the request is not sent once storage was refused on the way to
    // it.
    const Step_watch* watch = nullptr;
    const Request* request = nullptr;
    // The host name or address the hop's server certificate must name (IPv6 without brackets).
    const std::string* host = nullptr;
    // The authorities the setting adds to the system's, or null.
    const Authority_list* authorities = nullptr;
    bool body_too_large = false;
    // No exception may unwind through libcurl's C frames: storage that runs out in a callback ends
    // the transfer there (the callback answers 0) and is reported once libcurl has returned.
    bool out_of_memory = false;
    bool callback_failed = false;
};

// Runs a callback's work, turning what it throws into the answer that ends the transfer.
template <typename F>
std::size_t caught(Receiver& receiver, F&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        receiver.out_of_memory = true;
    } catch (...) {
        receiver.callback_failed = true;
    }
    return 0;
}

// libcurl asks this at least once a second while a transfer runs or waits (connecting, sending or
// for the answer): a request whose handle was closed meanwhile ends there.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const Request*>(user)->closed ? 1 : 0;
}

// libcurl asks this once the connection stands (for HTTPS, once the server's certificate passed),
// before it writes the request: a request libcurl put together after it was refused storage may lack
// what it could not copy (the query of the target), and goes nowhere. Then the caller's status
// callback hears that the request is about to be written, as late as anything can be said before it
// is; a caller that closed the request's handle there stops it before its first byte.
int on_before_request(void* user, char*, char*, int, int)
{
    const auto& receiver = *static_cast<const Receiver*>(user);
    if (receiver.watch->refused()) return CURL_PREREQFUNC_ABORT;
    const Request& request = *receiver.request;
    if (request.settings.status_callback != nullptr && request.context != 0) {
        request.settings.status_callback(request.handle, request.context, INTERNET_STATUS_SENDING_REQUEST, nullptr, 0);
    }
    if (request.closed) return CURL_PREREQFUNC_ABORT;
    request.fate->written = true;
    return CURL_PREREQFUNC_OK;
}

// libcurl hands over the TLS context of an HTTPS connection once it set its own checks and loaded the
// system's authorities, before the handshake. The server's name goes into the TLS library's own check
// of the certificate, so that a certificate of another name is refused for its name (the verification
// result says so) and not only by libcurl's check after the handshake, which says nothing of why; the
// authorities the setting adds (read before the request connected) join the system's. Nothing here
// turns a check off.
CURLcode on_tls_context(CURL*, void* context, void* user)
{
    const auto& receiver = *static_cast<const Receiver*>(user);
    auto* tls = static_cast<SSL_CTX*>(context);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(tls);
    const std::string& host = *receiver.host;
    // An address is matched against the certificate's addresses, a name against its names. A host that
    // reads as no address leaves its refusal in the TLS library's error queue, which must be empty
    // when the handshake starts.
    bool named = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    if (!named) {
        ERR_clear_error();
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
    }
    if (!named) return receiver.watch->refused() ? CURLE_OUT_OF_MEMORY : CURLE_SSL_CERTPROBLEM;
    if (receiver.authorities != nullptr && !add_authorities(*receiver.authorities, SSL_CTX_get_cert_store(tls))) {
        return receiver.watch->refused() ? CURLE_OUT_OF_MEMORY : CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Which check refused the server's certificate, by the TLS library's verification result: its dates
// (of it or of a certificate of its chain), its name, the certificate itself (a key, or the digest or
// algorithm of a signature, of its chain that the library's security level holds too weak: an
// authority that issued such a certificate may well be trusted), or else its authority (no trusted
// authority issued it, a signature that does not hold, ...). The library stops at the first check
// that fails.
DWORD certificate_refusal(long verify_result)
{
    switch (verify_result) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_EC_KEY_EXPLICIT_PARAMS:
    case X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM:
    case X509_V_ERR_SUITE_B_INVALID_VERSION:
    case X509_V_ERR_SUITE_B_INVALID_ALGORITHM:
    case X509_V_ERR_SUITE_B_INVALID_CURVE:
    case X509_V_ERR_SUITE_B_INVALID_SIGNATURE_ALGORITHM:
    case X509_V_ERR_SUITE_B_LOS_NOT_ALLOWED:
    case X509_V_ERR_SUITE_B_CANNOT_SIGN_P_384_WITH_P_256:
        return ERROR_INTERNET_SEC_INVALID_CERT;
    default:
        return ERROR_INTERNET_INVALID_CA;
    }
}

// Keeps the TLS library's words for the verification result with the request's fate, for whoever ran
// it to name the refusal as the library does (win::internet_requests_sent_by_this_thread).
void keep_refusal_words(const Request& request, long verify_result)
{
    auto& kept = request.fate->certificate_refusal;
    kept.fill('\0');
    if (verify_result == X509_V_OK) return;
    const std::string_view words = X509_verify_cert_error_string(verify_result);
    std::copy_n(words.begin(), std::min(words.size(), kept.size() - 1), kept.begin());
}

using Clock = std::chrono::steady_clock;

// The request deadline in force: the named one, or the shorter one the setting asks for; less what
// the send spent on requests before this one.
std::chrono::milliseconds request_deadline(const Request& request)
{
    DWORD deadline = internet_request_deadline_ms;
    if (const char* setting = std::getenv("LUMORA_INTERNET_DEADLINE_MS"); setting != nullptr) {
        DWORD asked = 0;
        const char* end = setting + std::char_traits<char>::length(setting);
        if (const auto [at, error] = std::from_chars(setting, end, asked);
            error == std::errc() && at == end && asked > 0) {
            deadline = std::min(deadline, asked);
        }
    }
    return std::chrono::milliseconds(deadline - std::min(deadline, request.settings.time_spent_ms));
}

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    if (size != 1) return 0;  // libcurl always passes 1
    auto& receiver = *static_cast<Receiver*>(user);
    return caught(receiver, [&]() -> std::size_t {
        return read_head_line(receiver.head, std::string_view(data, count)) ? count : 0;
    });
}

DWORD error_of(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Every hop's URL is http or https, and so is every redirect followed (check_redirect): what
        // libcurl refuses here is an answer without a status line, which it takes for HTTP/0.9.
        return ERROR_HTTP_DOWNLEVEL_SERVER;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PARTIAL_FILE:
        // The connection closed before the body its length announced, or before its last chunk.
        return ERROR_HTTP_ANSWER_CUT_OFF;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR:
        return ERROR_INTERNET_CONNECTION_RESET;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// A host name as a URL may carry it: a registered name or IPv4 address, or an IPv6 literal.
bool valid_host(std::string_view host)
{
    if (host.empty()) return false;
    const bool ipv6 = host.find(':') != std::string_view::npos;
    return std::all_of(host.begin(), host.end(), [ipv6](char c) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (ipv6) return hex || c == ':' || c == '.';
        return hex || (c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

// The origin of a hop, for deciding where credentials may go.
struct Origin {
    std::string scheme;
    std::string host;
    long port = 0;
    friend bool operator==(const Origin&, const Origin&) = default;
};

std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The origin of an absolute URL: ERROR_SUCCESS, ERROR_INTERNET_INVALID_URL for one libcurl cannot
// read, or ERROR_NOT_ENOUGH_MEMORY.
DWORD origin_of(const std::string& url, Origin& out)
{
    const Step_watch watch(&library_refusals);
    Url handle(curl_url());
    if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
    if (const CURLUcode set = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); set != CURLUE_OK) {
        return set == CURLUE_OUT_OF_MEMORY || watch.refused() ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNET_INVALID_URL;
    }
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    CURLUcode got = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0);
    if (got == CURLUE_OK) got = curl_url_get(handle.get(), CURLUPART_HOST, &host, 0);
    if (got == CURLUE_OK) got = curl_url_get(handle.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    DWORD error = got == CURLUE_OUT_OF_MEMORY || watch.refused() ? ERROR_NOT_ENOUGH_MEMORY
                  : got == CURLUE_OK                             ? ERROR_SUCCESS
                                                                 : ERROR_INTERNET_INVALID_URL;
    if (error == ERROR_SUCCESS) {
        try {
            out.scheme = lower(scheme);
            out.host = lower(host);
            // An IPv6 literal comes in its brackets.
            if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
                out.host = out.host.substr(1, out.host.size() - 2);
            }
            out.port = std::strtol(port, nullptr, 10);
        } catch (const std::bad_alloc&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return error;
}

bool has_header(const Request& request, std::string_view name)
{
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const std::string& line) {
        return starts_with_nocase(line, name) && line.size() > name.size() && line[name.size()] == ':';
    });
}

// One request on the wire.
struct Hop {
    std::string url;
    std::string host;  // the URL's, IPv6 without brackets
    std::string verb;
    bool with_body = true;
    bool with_credentials = true;
};

struct Multi_deleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using Multi = std::unique_ptr<CURLM, Multi_deleter>;

// How long one step waits for the transfer at most: a handle closed on another thread meanwhile is
// seen within it (libcurl's own timers, the request's time-outs among them, end a wait sooner).
constexpr int step_wait_ms = 1000;

// One request on the wire, from its set-up to its answer's last byte: an easy transfer in a multi
// handle of its own, brought on step by step on whichever thread calls (one at a time).
class Hop_transfer final : public Answer_stream {
public:
    Hop_transfer(const Request& request, const Authority_list* authorities)
        : request_(request), receiver_{Head_reader{&answer_}, nullptr, &request, &host_, authorities}
    {
    }
    Hop_transfer(const Hop_transfer&) = delete;
    Hop_transfer& operator=(const Hop_transfer&) = delete;
    ~Hop_transfer() override
    {
        if (!added_) return;
        // Taking the transfer out may close its connection: watched as any step is.
        const Step_watch watch(&library_refusals);
        receiver_.watch = &watch;
        curl_multi_remove_handle(multi_.get(), easy_.get());
    }

    // Sets the transfer up and starts it (nothing goes out before the first step): ERROR_SUCCESS, or
    // the error.
    DWORD start(const Hop& hop, Clock::time_point deadline);
    // Brings the transfer on until its final answer's head is whole (its body's first piece came, or
    // its end): ERROR_SUCCESS with the answer's status and the address a redirect leads to (empty for
    // none), also where the transfer then ended with an error (which the body's reads meet), or the
    // error that ended it before a whole head came.
    DWORD await_head(long& status, std::string& redirect);
    // Brings the transfer on to its end, throwing the body away (a redirect's), still within the
    // limits of any body: ERROR_SUCCESS, or the error that ended it.
    DWORD discard_body();
    // The head of the answer, once await_head succeeded; lines that come after it (the trailer of a
    // body in chunks) go to the transfer's own answer, which nobody reads.
    Answer take_head();

protected:
    DWORD step() noexcept override;
    bool ended() const noexcept override { return finished_ && finish_error_ == ERROR_SUCCESS; }

private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
    DWORD steps(const Step_watch& watch);
    DWORD finish(DWORD error) noexcept;
    DWORD outcome(CURLcode result, const Step_watch& watch);

    const Request& request_;
    std::string host_;  // the hop's, which its server certificate must name (IPv6 without brackets)
    Answer answer_;
    Receiver receiver_;
    Header_list headers_;  // outlives the easy handle, which points to it
    Multi multi_;
    Easy easy_;
    bool added_ = false;
    bool head_arrived_ = false;  // the final answer's body began (or the transfer ended)
    bool discarding_ = false;
    bool paused_ = false;   // on_body left a piece with libcurl, its transfer paused
    bool started_ = false;  // the first step ran: later ones wait for the transfer first
    bool finished_ = false;
    DWORD finish_error_ = ERROR_SUCCESS;
    std::uint64_t received_ = 0;  // the body's bytes taken, against internet_max_answer_bytes
};

DWORD Hop_transfer::start(const Hop& hop, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ERROR_INTERNET_TIMEOUT;
    const Step_watch watch(&library_refusals);
    receiver_.watch = &watch;
    host_ = hop.host;
    const Request& request = request_;
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (!multi_ || !easy_) return ERROR_NOT_ENOUGH_MEMORY;
    CURL* c = easy_.get();
    bool listed = true;
    for (const auto& line : request.headers) listed = listed && headers_.add(line);
    // libcurl's own defaults that WinINet does not send; the caller's header lines stand.
    if (!has_header(request, "Accept")) listed = listed && headers_.add("Accept:");
    if (!has_header(request, "Content-Type")) listed = listed && headers_.add("Content-Type:");
    // The answer is taken as it comes: no coding is decoded here (win/wininet.h).
    if (!has_header(request, "Accept-Encoding")) listed = listed && headers_.add("Accept-Encoding: identity");
    listed = listed && headers_.add("Expect:");
    if (request.settings.agent.empty()) listed = listed && headers_.add("User-Agent:");
    if (!listed) return ERROR_NOT_ENOUGH_MEMORY;

    CURLcode set = CURLE_OK;  // the first option libcurl refused
    auto opt = [&](CURLoption option, auto value) {
        if (set == CURLE_OK) set = curl_easy_setopt(c, option, value);
    };
    opt(CURLOPT_URL, hop.url.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "http,https");
    opt(CURLOPT_NOSIGNAL, 1L);
    opt(CURLOPT_FOLLOWLOCATION, 0L);
    opt(CURLOPT_HTTP_VERSION,
        request.http10 ? static_cast<long>(CURL_HTTP_VERSION_1_0) : static_cast<long>(CURL_HTTP_VERSION_1_1));
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.settings.agent.empty()) opt(CURLOPT_USERAGENT, request.settings.agent.c_str());
    if (request.settings.direct) opt(CURLOPT_PROXY, "");
    // The connection time-out and the rest of the request's deadline, which bounds the hop to its
    // body's last byte however the reader takes it; libcurl takes the shorter where both apply.
    opt(CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    if (request.settings.connect_timeout_ms != 0) {
        opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.settings.connect_timeout_ms));
    }
    if (request.settings.receive_timeout_ms != 0) {
        // No byte for the whole period is a time-out; libcurl measures in seconds.
        const long seconds = static_cast<long>((std::uint64_t{request.settings.receive_timeout_ms} + 999) / 1000);
        opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
        opt(CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (hop.with_credentials && request.server.has_credentials) {
        opt(CURLOPT_USERNAME, request.server.user.c_str());
        opt(CURLOPT_PASSWORD, request.server.password.c_str());
        // More than one method: libcurl waits for the server's challenge before sending any.
        opt(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    opt(CURLOPT_HTTPHEADER, headers_.get());
    if (hop.verb == "HEAD") {
        opt(CURLOPT_NOBODY, 1L);
    } else if (hop.with_body && (hop.verb == "POST" || !request.body.empty())) {
        // The request's body, which outlives the transfer (Request::answer_stream).
        opt(CURLOPT_POSTFIELDS, request.body.data());
        opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (hop.verb != "POST") opt(CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    } else {
        opt(CURLOPT_HTTPGET, 1L);
        if (hop.verb != "GET") opt(CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    }
    opt(CURLOPT_HEADERFUNCTION, on_header);
    opt(CURLOPT_HEADERDATA, &receiver_);
    opt(CURLOPT_WRITEFUNCTION, on_body);
    opt(CURLOPT_WRITEDATA, this);
    opt(CURLOPT_NOPROGRESS, 0L);
    opt(CURLOPT_XFERINFOFUNCTION, on_progress);
    opt(CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(&request)));
    opt(CURLOPT_PREREQFUNCTION, on_before_request);
    opt(CURLOPT_PREREQDATA, &receiver_);
    opt(CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
    opt(CURLOPT_SSL_CTX_DATA, &receiver_);
    if (watch.refused() || set == CURLE_OUT_OF_MEMORY) return ERROR_NOT_ENOUGH_MEMORY;
    if (set != CURLE_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    const CURLMcode added = curl_multi_add_handle(multi_.get(), c);
    if (added != CURLM_OK || watch.refused()) {
        return added == CURLM_OUT_OF_MEMORY || watch.refused() ? ERROR_NOT_ENOUGH_MEMORY
                                                               : ERROR_INTERNET_INTERNAL_ERROR;
    }
    added_ = true;
    return ERROR_SUCCESS;
}

DWORD Hop_transfer::await_head(long& status, std::string& redirect)
{
    while (!head_arrived_ && !finished_) {
        // A step that ended the transfer is looked at below: its head may have come whole in it.
        if (step() != ERROR_SUCCESS) break;
    }
    status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    // The final answer's head came whole (it reached its empty line, and is no interim answer) and the
    // transfer then ended with an error: its body broke off, in the very step that brought the head or
    // later. The head is the server's answer, whatever became of the body, which the reads then fail
    // with that error: how the bytes fell into the reads decides nothing. A head that broke off, or
    // none, is no answer.
    if (finished_ && finish_error_ != ERROR_SUCCESS && (receiver_.head.in_head || status < 200)) {
        return finish_error_;
    }
    char* location = nullptr;
    redirect.clear();
    if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        redirect = location;
    }
    // The connection stands: what set it up goes with the request that ends here.
    receiver_.authorities = nullptr;
    return ERROR_SUCCESS;
}

DWORD Hop_transfer::discard_body()
{
    discarding_ = true;
    body().drop();
    while (!finished_) {
        if (const DWORD error = step(); error != ERROR_SUCCESS) return error;
    }
    return finish_error_;
}

Answer Hop_transfer::take_head()
{
    Answer head = std::move(answer_);
    answer_ = Answer{};
    return head;
}

std::size_t Hop_transfer::on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Hop_transfer*>(user);
    transfer.head_arrived_ = true;
    if (size != 1 ||
        count > internet_max_answer_bytes - std::min<std::uint64_t>(transfer.received_, internet_max_answer_bytes)) {
        transfer.receiver_.body_too_large = true;
        return 0;
    }
    if (count == 0) return 0;
    if (transfer.discarding_) {
        transfer.received_ += count;
        return count;
    }
    return caught(transfer.receiver_, [&]() -> std::size_t {
        // A piece is kept already, and the reader's room is full: libcurl keeps this one, its transfer
        // paused, and hands it over again once the transfer goes on.
        if (!transfer.body().take(std::string_view(data, count))) {
            transfer.paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer.received_ += count;
        return count;
    });
}

DWORD Hop_transfer::step() noexcept
{
    if (finished_) return finish_error_;
    if (request_.closed) return finish(ERROR_INTERNET_OPERATION_CANCELLED);
    const Step_watch watch(&library_refusals);
    receiver_.watch = &watch;
    try {
        return steps(watch);
    } catch (const std::bad_alloc&) {
        return finish(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        return finish(ERROR_INTERNET_INTERNAL_ERROR);
    }
}

DWORD Hop_transfer::steps(const Step_watch& watch)
{
    CURLMcode code = CURLM_OK;
    if (paused_) {
        // The reader made room: libcurl hands the piece it kept over (on_body may keep the transfer
        // paused again), and the transfer goes on at once.
        paused_ = false;
        if (const CURLcode resumed = curl_easy_pause(easy_.get(), CURLPAUSE_CONT); resumed != CURLE_OK) {
            return finish(outcome(resumed, watch));
        }
    } else if (started_) {
        code = curl_multi_poll(multi_.get(), nullptr, 0, step_wait_ms, nullptr);
    }
    started_ = true;
    int running = 0;
    if (code == CURLM_OK) code = curl_multi_perform(multi_.get(), &running);
    if (code != CURLM_OK) {
        return finish(code == CURLM_OUT_OF_MEMORY || watch.refused() ? ERROR_NOT_ENOUGH_MEMORY
                                                                     : ERROR_INTERNET_INTERNAL_ERROR);
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) return finish(outcome(message->data.result, watch));
    }
    // Storage refused to libcurl or the TLS library on the way fails the transfer, whatever libcurl
    // makes of it.
    if (receiver_.out_of_memory || watch.refused()) return finish(ERROR_NOT_ENOUGH_MEMORY);
    return ERROR_SUCCESS;
}

DWORD Hop_transfer::finish(DWORD error) noexcept
{
    // A transfer that ended with a piece still held by libcurl would lose it: never taken for a whole
    // body.
    if (error == ERROR_SUCCESS && paused_) error = ERROR_INTERNET_INTERNAL_ERROR;
    finished_ = true;
    head_arrived_ = true;
    finish_error_ = error;
    return error;
}

DWORD Hop_transfer::outcome(CURLcode result, const Step_watch& watch)
{
    // Storage refused to libcurl or the TLS library on the way fails the hop, whatever libcurl answers:
    // it may answer success for a request it sent without what it could not copy, or take a refused
    // request of its resolver for a name that could not be resolved.
    if (receiver_.out_of_memory || watch.refused()) return ERROR_NOT_ENOUGH_MEMORY;
    if (receiver_.callback_failed) return ERROR_INTERNET_INTERNAL_ERROR;
    if (receiver_.body_too_large) return ERROR_HTTP_ANSWER_TOO_LARGE;
    // Lengths that disagree leave no way to tell where the answer ends: HTTP/1.1 holds such framing
    // invalid (RFC 9112, 6.3), so what came is no HTTP answer.
    if (receiver_.head.framing_invalid) return ERROR_HTTP_DOWNLEVEL_SERVER;
    // A line longer than libcurl's own line buffer never reaches on_header: libcurl reports it as out
    // of memory, which inside a head whose storage was never refused can only be that line.
    if (receiver_.head.too_large || (result == CURLE_OUT_OF_MEMORY && receiver_.head.in_head)) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION) {
        long verify_result = X509_V_OK;
        curl_easy_getinfo(easy_.get(), CURLINFO_SSL_VERIFYRESULT, &verify_result);
        keep_refusal_words(request_, verify_result);
        return certificate_refusal(verify_result);
    }
    if (result != CURLE_OK) return error_of(result);
    // libcurl takes a connection that closes inside the head for the end of an answer; only a head
    // that reached its empty line is one.
    if (receiver_.head.in_head) return ERROR_HTTP_ANSWER_CUT_OFF;
    return ERROR_SUCCESS;
}

bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

namespace {

DWORD check_redirect(const std::string& from, const std::string& to)
{
    Origin current;
    Origin next;
    DWORD error = origin_of(from, current);
    if (error == ERROR_SUCCESS) error = origin_of(to, next);
    if (error == ERROR_NOT_ENOUGH_MEMORY) return error;
    if (error != ERROR_SUCCESS || (next.scheme != "http" && next.scheme != "https")) return ERROR_HTTP_REDIRECT_FAILED;
    if (current.scheme == "https" && next.scheme == "http") return ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    return ERROR_SUCCESS;
}

DWORD run_request(Request& request)
{
    if (const DWORD error = curl_ready(); error != ERROR_SUCCESS) return error;
    if (!valid_host(request.server.host)) return ERROR_INTERNET_NAME_NOT_RESOLVED;
    const std::string host =
        request.server.host.find(':') != std::string::npos ? "[" + request.server.host + "]" : request.server.host;
    const INTERNET_PORT port = request.server.port != INTERNET_INVALID_PORT_NUMBER
                                   ? request.server.port
                                   : (request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    Hop hop;
    hop.url = std::string(request.secure ? "https://" : "http://") + host + ":" + std::to_string(port) + request.target;
    hop.host = request.server.host;
    hop.verb = request.verb;
    Origin origin;
    if (const DWORD error = origin_of(hop.url, origin); error != ERROR_SUCCESS) return error;
    const Clock::time_point deadline = Clock::now() + request_deadline(request);
    // Read before the first HTTPS connection, within the deadline (the hop's time left counts what the
    // reading took), and kept for the rest of the request.
    std::optional<Added_authorities> authorities;

    for (int redirects = 0;; ++redirects) {
        if (request.closed) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (!authorities && starts_with_nocase(hop.url, "https:")) {
            if (const DWORD error = added_authorities(library_refusals, authorities.emplace()); error != ERROR_SUCCESS)
                return error;
        }
        auto transfer = std::make_unique<Hop_transfer>(request, authorities ? authorities->get() : nullptr);
        long status = 0;
        std::string location;
        if (DWORD error = transfer->start(hop, deadline); error != ERROR_SUCCESS) return error;
        if (DWORD error = transfer->await_head(status, location); error != ERROR_SUCCESS) return error;
        if (!request.follow_redirects || !is_redirect(status) || location.empty()) {
            request.redirect_head = false;
            request.answer = transfer->take_head();
            request.answer.status = status;
            request.answer.body_length = body_length_framed(request.answer, hop.verb == "HEAD");
            request.answer.coding_not_taken =
                body_coding_not_taken(request.answer, has_header(request, "Accept-Encoding"), hop.verb == "HEAD");
            request.answer_stream = std::move(transfer);
            return ERROR_SUCCESS;
        }
        // The redirect is the answer so far: should it lead to none, its head is what the server said
        // (Request::redirect_head), whatever ends the request after it.
        request.answer = transfer->take_head();
        request.answer.status = status;
        request.redirect_head = true;
        // A redirect's body is read to its end as any body is, and thrown away.
        if (DWORD error = transfer->discard_body(); error != ERROR_SUCCESS) return error;
        transfer.reset();
        if (redirects >= internet_max_redirects) return ERROR_HTTP_REDIRECT_FAILED;
        if (DWORD error = check_redirect(hop.url, location); error != ERROR_SUCCESS) return error;
        Origin next;
        if (const DWORD error = origin_of(location, next); error != ERROR_SUCCESS) return error;
        // 303 always, and 301 or 302 after a POST, continue with GET and no body (as browsers and
        // WinINet do); 307 and 308 repeat the request as it was.
        if ((status == 303 && hop.verb != "HEAD") || ((status == 301 || status == 302) && hop.verb == "POST")) {
            hop.verb = "GET";
            hop.with_body = false;
        }
        hop.with_credentials = hop.with_credentials && next == origin;
        hop.url = location;
        hop.host = next.host;
    }
}

// No exception leaves the back end: storage running out is ERROR_NOT_ENOUGH_MEMORY.
DWORD perform_request(Request& request) noexcept
{
    try {
        return run_request(request);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

constexpr Transfer_entries entries{transfer_interface_version, perform_request, check_redirect};

}  // namespace

}  // namespace win::inet

extern "C" __attribute__((visibility("default"))) const win::inet::Transfer_entries* lumora_win_transfer_entries()
{
    return &win::inet::entries;
}
