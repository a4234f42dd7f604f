// Sending a request and reading its answer: HttpSendRequestExW, InternetWriteFile, HttpEndRequestW,
// HttpQueryInfoW, InternetQueryDataAvailable and InternetReadFile.
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "win/wininet.h"
#include "last_error_internal.h"
#include "wininet_internal.h"

namespace win {

namespace {

// What this thread's requests came to: how many were written, and the fate of the last of them; how
// many were refused for their server's certificate, and why the last of them was.
struct Requests_written {
    std::uint64_t written = 0;
    std::shared_ptr<const inet::Request_fate> last;
    std::uint64_t certificates_refused = 0;
    decltype(Internet_requests_sent::certificate_refusal) certificate_refusal{};
};

// Each thread's record is kept under a key of the threads library, which destroys it when the thread
// ends, not as a thread-local object: one with a destructor is registered with the C library when a
// thread first touches it, which takes storage, and the C library ends the process when it gets none.
// Here the record is made before a request goes out, and a record that cannot be made is storage
// running out like any other (std::bad_alloc); reading a thread's record never makes one.
class Thread_records {
public:
    Thread_records() noexcept { made_ = ::pthread_key_create(&key_, destroy) == 0; }
    Thread_records(const Thread_records&) = delete;
    Thread_records& operator=(const Thread_records&) = delete;

    // The calling thread's record, or null where it sent nothing yet.
    [[nodiscard]] const Requests_written* find() const noexcept
    {
        return made_ ? static_cast<const Requests_written*>(::pthread_getspecific(key_)) : nullptr;
    }

    // The calling thread's record, made where it has none (throws std::bad_alloc when it cannot be).
    [[nodiscard]] Requests_written& made()
    {
        if (!made_) throw std::bad_alloc();
        if (auto* record = static_cast<Requests_written*>(::pthread_getspecific(key_))) return *record;
        auto record = std::make_unique<Requests_written>();
        if (::pthread_setspecific(key_, record.get()) != 0) throw std::bad_alloc();
        return *record.release();
    }

private:
    static void destroy(void* record) noexcept { delete static_cast<Requests_written*>(record); }

    pthread_key_t key_{};
    bool made_ = false;
};

// Made on first use, which asks for no storage (nor does making the key).
Thread_records& thread_records() noexcept
{
    static Thread_records records;
    return records;
}

bool certificate_refused(DWORD error)
{
    return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
           error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_INVALID_CERT;
}

// Reading the answer began; `told_the_end`: the call told its reader that nothing is left. Only then is
// the answer read to its end: a reader that took the last byte and stopped there without asking on
// (one that refuses the answer at a size limit of its own) never learnt that it had the whole answer,
// and one whose read failed never has it.
void note_read(inet::Request& request, bool told_the_end)
{
    request.fate->reading_began = true;
    if (told_the_end) request.fate->read_to_end = true;
}

std::shared_ptr<inet::Request> request_in(HINTERNET handle, inet::Request_state state)
{
    auto request = inet::lookup_as<inet::Request>(handle, inet::Kind::request);
    if (request != nullptr && request->state != state) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return nullptr;
    }
    return request;
}

}  // namespace

namespace inet {

std::optional<std::string> answer_value(const Answer& answer, DWORD level)
{
    switch (level) {
    case HTTP_QUERY_STATUS_CODE:
        return std::to_string(answer.status);
    case HTTP_QUERY_STATUS_TEXT:
        return answer.status_text;
    case HTTP_QUERY_LOCATION:
        for (const auto& [name, value] : answer.headers) {
            if (inet::header_names_equal(name, "Location")) return value;
        }
        return std::nullopt;
    case HTTP_QUERY_CONTENT_LENGTH:
        // A length that does not frame the body (one sent in chunks, or no body at all) would have a
        // reader make room for bytes that never come.
        if (!answer.body_length) return std::nullopt;
        return std::to_string(*answer.body_length);
    default:
        return std::nullopt;
    }
}

}  // namespace inet

BOOL HttpSendRequestExW(HINTERNET request, const INTERNET_BUFFERSW* buffers_in, INTERNET_BUFFERSW* buffers_out,
                        DWORD flags, DWORD_PTR /*context*/)
{
    auto object = request_in(request, inet::Request_state::opened);
    if (object == nullptr) return FALSE;
    if (buffers_out != nullptr || (flags != 0 && flags != HSR_INITIATE) ||
        (buffers_in != nullptr &&
         (buffers_in->dwStructSize != sizeof(INTERNET_BUFFERSW) || buffers_in->Next != nullptr ||
          (buffers_in->lpvBuffer == nullptr && buffers_in->dwBufferLength != 0) ||
          buffers_in->dwBufferLength > buffers_in->dwBufferTotal))) {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    if (buffers_in != nullptr && buffers_in->lpcszHeader != nullptr &&
        !HttpAddRequestHeadersW(request, buffers_in->lpcszHeader,
                                buffers_in->dwHeadersLength == 0 ? static_cast<DWORD>(-1) : buffers_in->dwHeadersLength,
                                HTTP_ADDREQ_FLAG_ADD)) {
        return FALSE;
    }
    object->body_total = buffers_in != nullptr ? buffers_in->dwBufferTotal : 0;
    object->body.clear();
    if (buffers_in != nullptr && buffers_in->dwBufferLength != 0) {
        object->body.assign(static_cast<const char*>(buffers_in->lpvBuffer), buffers_in->dwBufferLength);
    }
    object->state = inet::Request_state::sending;
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET request, const void* buffer, DWORD count, DWORD* written)
{
    auto object = request_in(request, inet::Request_state::sending);
    if (object == nullptr) return FALSE;
    if (written == nullptr || (buffer == nullptr && count != 0) || count > object->body_total - object->body.size()) {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    object->body.append(static_cast<const char*>(buffer), count);
    *written = count;
    return TRUE;
}

BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERSW* buffers_out, DWORD flags, DWORD_PTR /*context*/)
{
    auto object = request_in(request, inet::Request_state::sending);
    if (object == nullptr) return FALSE;
    // Made before anything goes out, so that storage running out here sends nothing.
    Requests_written& requests_written = thread_records().made();
    object->state = inet::Request_state::ended;
    if (buffers_out != nullptr || flags != 0 || object->body.size() != object->body_total) {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    const DWORD error = inet::perform(*object);
    if (object->fate->written) {
        object->fate->answered = error == ERROR_SUCCESS;
        ++requests_written.written;
        requests_written.last = object->fate;
    }
    if (certificate_refused(error)) {
        ++requests_written.certificates_refused;
        requests_written.certificate_refusal = object->fate->certificate_refusal;
    }
    if (error != ERROR_SUCCESS) return detail::fail_with(error);
    object->answered = true;
    return TRUE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD info_level, void* buffer, DWORD* length, DWORD* index)
{
    auto object = inet::lookup_as<inet::Request>(request, inet::Kind::request);
    if (object == nullptr) return FALSE;
    if (length == nullptr || (index != nullptr && *index != 0)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    if (!object->answered && !object->redirect_head) return detail::fail_with(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const DWORD level = info_level & ~HTTP_QUERY_FLAG_NUMBER;
    const std::optional<std::string> value = inet::answer_value(object->answer, level);
    if (!value) return detail::fail_with(ERROR_HTTP_HEADER_NOT_FOUND);
    if ((info_level & HTTP_QUERY_FLAG_NUMBER) != 0) {
        if (value->empty() || value->size() > 9 ||
            !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return detail::fail_with(ERROR_HTTP_INVALID_HEADER);
        }
        if (buffer == nullptr || *length < sizeof(DWORD)) {
            *length = sizeof(DWORD);
            return detail::fail_with(ERROR_INSUFFICIENT_BUFFER);
        }
        const DWORD number = static_cast<DWORD>(std::stoul(*value));
        std::memcpy(buffer, &number, sizeof number);
        *length = sizeof(DWORD);
        return TRUE;
    }
    const std::u16string text = level == HTTP_QUERY_LOCATION ? inet::location_text(*value) : inet::from_1252(*value);
    if (text.size() >= 0x7FFFFFFF / sizeof(char16_t)) return detail::fail_with(ERROR_NOT_ENOUGH_MEMORY);
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return detail::fail_with(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *length = needed - static_cast<DWORD>(sizeof(char16_t));
    return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context)
{
    auto object = request_in(request, inet::Request_state::ended);
    if (object == nullptr) return FALSE;
    if (available == nullptr || flags != 0 || context != 0) return detail::fail_with(ERROR_INVALID_PARAMETER);
    if (!object->answered) return detail::fail_with(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    note_read(*object, false);
    if (object->answer.coding_not_taken) return detail::fail_with(ERROR_INTERNET_DECODING_FAILED);
    std::size_t bytes = 0;
    if (const DWORD error = object->answer_stream->available(bytes); error != ERROR_SUCCESS) {
        return detail::fail_with(error);
    }
    *available = static_cast<DWORD>(std::min<std::size_t>(bytes, internet_read_chunk));
    note_read(*object, bytes == 0);
    return TRUE;
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD count, DWORD* read)
{
    auto object = request_in(request, inet::Request_state::ended);
    if (object == nullptr) return FALSE;
    if (read == nullptr || (buffer == nullptr && count != 0)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    if (!object->answered) return detail::fail_with(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    note_read(*object, false);
    *read = 0;
    if (object->answer.coding_not_taken) return detail::fail_with(ERROR_INTERNET_DECODING_FAILED);
    if (count == 0) return TRUE;
    // Fills the whole count unless the body ends first: nothing read is the end.
    std::size_t taken = 0;
    if (const DWORD error = object->answer_stream->read(buffer, count, taken); error != ERROR_SUCCESS) {
        return detail::fail_with(error);
    }
    *read = static_cast<DWORD>(taken);
    note_read(*object, taken == 0);
    return TRUE;
}

Internet_requests_sent internet_requests_sent_by_this_thread() noexcept
{
    Internet_requests_sent sent;
    const Requests_written* requests_written = thread_records().find();
    if (requests_written == nullptr) return sent;
    sent.written = requests_written->written;
    if (const auto& last = requests_written->last) {
        sent.answered = last->answered;
        sent.answer_left_unread = last->reading_began && !last->read_to_end;
    }
    sent.certificates_refused = requests_written->certificates_refused;
    sent.certificate_refusal = requests_written->certificate_refusal;
    return sent;
}

}  // namespace win
