// Storage refused anywhere in the process, as the viewer learns of it: the C++ run-time calls the
// new-handler whenever operator new finds no storage, in the viewer, the plug-in and the libraries
// beneath them alike, whoever then catches the std::bad_alloc it raises. A plug-in that swallows the
// failure and answers on (a tool greyed out, a value left out) has still not done what was asked, and
// the viewer fails the action during which it happened (viewer_action).
//
// Some destructors allocate: the PDF library's document takes storage to break the cycles between its
// objects as it goes. A std::bad_alloc there cannot leave the destructor and ends the process. Inside
// an Unfailing_scope the handler gives the reserve back instead, so that the allocation is tried again
// and succeeds; the refusal still counts against the action.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

#include "viewer_internal.h"

namespace host {

namespace {

// Enough for what the PDF library's document allocates as it is destroyed (a few small objects).
constexpr std::size_t unfailing_reserve_bytes = 64 * 1024;

std::atomic<std::uint64_t> refusals{0};
std::atomic<void*> reserve{nullptr};
thread_local int unfailing_depth = 0;

// Notes the refusal; inside an unfailing scope gives the reserve back for operator new to try again,
// elsewhere (or with the reserve spent) raises what operator new raises without a handler. Tile and
// transfer threads of the plug-in count too: the action they serve did not get what it asked for.
void note_and_refuse()
{
    refusals.fetch_add(1, std::memory_order_relaxed);
    if (unfailing_depth > 0) {
        if (void* spare = reserve.exchange(nullptr)) {
            std::free(spare);
            return;
        }
    }
    throw std::bad_alloc();
}

}  // namespace

Storage_watch::Storage_watch() : previous_(std::set_new_handler(note_and_refuse))
{
    std::free(reserve.exchange(std::malloc(unfailing_reserve_bytes)));
}

Storage_watch::~Storage_watch()
{
    std::set_new_handler(previous_);
    std::free(reserve.exchange(nullptr));
}

namespace {

// Sets the reserve aside again when it was spent, as far as storage allows.
void renew_reserve() noexcept
{
    if (reserve.load() != nullptr) return;
    void* spare = std::malloc(unfailing_reserve_bytes);
    void* expected = nullptr;
    if (!reserve.compare_exchange_strong(expected, spare)) std::free(spare);
}

}  // namespace

Unfailing_scope::Unfailing_scope() noexcept
{
    if (unfailing_depth++ == 0) renew_reserve();
}

Unfailing_scope::~Unfailing_scope()
{
    if (--unfailing_depth == 0) renew_reserve();
}

bool Unfailing_scope::storage_at_hand() const noexcept
{
    if (reserve.load() == nullptr) return false;
    // The reserve alone is not enough where the allocator refuses whatever is freed for it: the scope
    // asks for a block as large once more.
    void* probe = std::malloc(unfailing_reserve_bytes);
    std::free(probe);
    return probe != nullptr;
}

std::uint64_t storage_refusals() noexcept
{
    return refusals.load(std::memory_order_relaxed);
}

void note_storage_refused() noexcept
{
    refusals.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// How the PDF library words its compression library's running short: its own text for zlib's
// Z_MEM_ERROR, or zlib's.
bool names_storage_failure(std::string_view text)
{
    static const std::string_view words[] = {"zlib memory error", "insufficient memory"};
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

[[noreturn]] void raise_refused()
{
    note_storage_refused();
    throw std::bad_alloc();
}

}  // namespace

void raise_if_pdf_storage_failure(const std::exception& error)
{
    if (names_storage_failure(error.what())) raise_refused();
}

void raise_if_pdf_storage_failure(QPDF& pdf, std::size_t warnings_before, Read_warnings read_warnings)
{
    if (pdf.numWarnings() <= warnings_before) return;
    // Reading the list empties it: it is put back, for whoever reads it next, as it was before the read
    // or with what the read added.
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    bool storage = false;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        const bool added = i >= warnings_before;
        storage = storage || (added && names_storage_failure(warnings[i].what()));
        if (!added || read_warnings == Read_warnings::keep) pdf.warn(warnings[i]);
    }
    if (storage) raise_refused();
}

}  // namespace host
