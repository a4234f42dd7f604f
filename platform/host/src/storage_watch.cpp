// Storage refused anywhere in the process, as the viewer learns of it: the C++ run-time calls the
// new-handler whenever operator new finds no storage, in the viewer, the plug-in and the libraries
// beneath them alike, whoever then catches the std::bad_alloc it raises. A plug-in that swallows the
// failure and answers on (a tool greyed out, a value left out) has still not done what was asked, and
// the viewer fails the action during which it happened (viewer_action).
//
// The handler first lets go of a reserve set aside beforehand, so that the request is tried again and
// served: a lone refusal then costs nothing, wherever it comes. That matters where no exception may
// leave: the PDF library's document and writer allocate in destructors and clean-up code (one raising
// there ends the process), and Little CMS takes its storage with no exception at all. Only a refusal
// with the reserve spent reaches its caller as std::bad_alloc; those are the ones counted. The reserve
// is set aside again at the start of each viewer action and around each destructor that allocates
// (Unfailing_scope), as far as storage allows. A refusal inside such a scope that the reserve no
// longer covers ends the run as a failed action (exit status 2, a line naming what failed): an
// exception there would end the process with the C++ run-time's abort.
#include <unistd.h>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "viewer_internal.h"

namespace host {

namespace {

// Enough for the clean-up of a read or a save that ran short (the PDF library's objects broken apart,
// its writer's pipelines finished), and for the requests of a lone refusal; untouched until then.
constexpr std::size_t reserve_bytes = 1024 * 1024;

std::atomic<std::uint64_t> refusals{0};
std::atomic<void*> reserve{nullptr};

// The innermost unfailing scope of this thread, or null. Plain pointers in the program's own static
// thread-local storage, which the C library sets up with the thread, asking for nothing later.
thread_local const char* unfailing_what = nullptr;
thread_local const char* unfailing_subject = nullptr;
thread_local const Unfailing_scope* unfailing_scope = nullptr;

void write_text(const char* text) noexcept
{
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Where no exception may leave, a refusal the reserve no longer covers fails the run: said on the
// error stream's file descriptor, without storage.
[[noreturn]] void fail_unfailing_scope() noexcept
{
    write_text("lumora-host: out of memory: ");
    write_text(unfailing_what);
    if (unfailing_subject != nullptr) {
        write_text(" ");
        write_text(unfailing_subject);
    }
    write_text(" failed\n");
    std::fflush(nullptr);
    std::_Exit(2);
}

// Lets go of the reserve for operator new to try again; with the reserve spent, counts the refusal and
// raises what operator new raises without a handler, or, inside an unfailing scope, ends the run.
// Tile and transfer threads of the plug-in count too: the action they serve did not get what it
// asked for.
void serve_or_refuse()
{
    if (void* spare = reserve.exchange(nullptr)) {
        std::free(spare);
        return;
    }
    refusals.fetch_add(1, std::memory_order_relaxed);
    if (unfailing_scope != nullptr) fail_unfailing_scope();
    throw std::bad_alloc();
}

}  // namespace

void renew_storage_reserve() noexcept
{
    if (reserve.load() != nullptr) return;
    void* spare = std::malloc(reserve_bytes);
    void* expected = nullptr;
    if (!reserve.compare_exchange_strong(expected, spare)) std::free(spare);
}

Storage_watch::Storage_watch() : previous_(std::set_new_handler(serve_or_refuse))
{
    renew_storage_reserve();
}

Storage_watch::~Storage_watch()
{
    std::set_new_handler(previous_);
    std::free(reserve.exchange(nullptr));
}

Unfailing_scope::Unfailing_scope(const char* what, const char* subject) noexcept
    : what_(unfailing_what), subject_(unfailing_subject), outer_(unfailing_scope)
{
    renew_storage_reserve();
    unfailing_what = what;
    unfailing_subject = subject;
    unfailing_scope = this;
}

Unfailing_scope::~Unfailing_scope()
{
    unfailing_what = what_;
    unfailing_subject = subject_;
    unfailing_scope = outer_;
    renew_storage_reserve();
}

bool Unfailing_scope::storage_at_hand() const noexcept
{
    if (reserve.load() == nullptr) return false;
    // The reserve alone is not enough where the allocator refuses whatever is freed for it: the scope
    // asks for a block as large once more.
    void* probe = std::malloc(reserve_bytes);
    std::free(probe);
    return probe != nullptr;
}

void destroy_pdf(std::unique_ptr<QPDF>& pdf, const char* what, const char* subject) noexcept
{
    const Unfailing_scope scope(what, subject);
    if (!scope.storage_at_hand()) {
        note_storage_refused();
        static_cast<void>(pdf.release());
        return;
    }
    pdf.reset();
}

std::uint64_t storage_refusals() noexcept
{
    return refusals.load(std::memory_order_relaxed);
}

void note_storage_refused() noexcept
{
    refusals.fetch_add(1, std::memory_order_relaxed);
}

bool tells_of_storage_running_out(std::string_view text)
{
    // zlib's Z_MEM_ERROR in the PDF library's words or zlib's, the cryptography library's words for
    // its allocation refused ("Internal error in memory allocation."), the system's text for ENOMEM,
    // and the name of the exception a refused operator new raises, as a message that passed it on
    // gives it.
    static const std::string_view words[] = {"memory error", "insufficient memory", "memory allocation", "bad_alloc"};
    if (text.find(std::strerror(ENOMEM)) != std::string_view::npos) return true;
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

bool tells_of_storage_running_out(const std::exception& error)
{
    // Where an error carries the system's error number, that number says it: its text names a file or a
    // path, whose words are the user's. The PDF library's own words about damage follow the file's name
    // and the object's: only they are its.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code() == std::errc::not_enough_memory;
    }
    if (const auto* system = dynamic_cast<const QPDFSystemError*>(&error)) return system->getErrno() == ENOMEM;
    if (const auto* damage = dynamic_cast<const QPDFExc*>(&error)) {
        return tells_of_storage_running_out(damage->getMessageDetail());
    }
    return tells_of_storage_running_out(error.what());
}

namespace {

[[noreturn]] void raise_refused()
{
    note_storage_refused();
    throw std::bad_alloc();
}

}  // namespace

void raise_if_pdf_storage_failure(const std::exception& error)
{
    if (tells_of_storage_running_out(error)) raise_refused();
}

std::vector<QPDFExc> take_warnings_since(QPDF& pdf, std::size_t warnings_before)
{
    if (pdf.numWarnings() <= warnings_before) return {};
    // Reading the list empties it: those from before are put back, for whoever reads it next.
    std::vector<QPDFExc> warnings = pdf.getWarnings();
    for (std::size_t i = 0; i < warnings_before && i < warnings.size(); ++i) pdf.warn(warnings[i]);
    warnings.erase(warnings.begin(),
                   warnings.begin() + static_cast<std::ptrdiff_t>(std::min(warnings_before, warnings.size())));
    return warnings;
}

void raise_if_pdf_storage_failure(const std::vector<QPDFExc>& warnings)
{
    if (std::any_of(warnings.begin(), warnings.end(),
                    [](const QPDFExc& warning) { return tells_of_storage_running_out(warning.getMessageDetail()); })) {
        raise_refused();
    }
}

void raise_if_pdf_storage_failure(QPDF& pdf, std::size_t warnings_before, Read_warnings read_warnings)
{
    const std::vector<QPDFExc> added = take_warnings_since(pdf, warnings_before);
    if (read_warnings == Read_warnings::keep) {
        for (const QPDFExc& warning : added) pdf.warn(warning);
    }
    raise_if_pdf_storage_failure(added);
}

}  // namespace host
