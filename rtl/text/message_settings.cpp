// Process-wide message settings. They are set at start-up and read by every formatting thread
// afterwards; atomics and a lock keep a late change from tearing what a reader sees.
#include "rtl/text/message_lookup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "rtl/text/message_internal.h"
#include "rtl/text/text_ops_internal.h"
#include "win/nls.h"

namespace {

// The products whose names the prefix shows, by application index.
constexpr std::array<const char*, msg_application_count> application_names = {
    "LUMORA", "KELMCMS", "KELMPROOF", "KELMSPOT", "KELMCXF", "KELMCAL", "KELMTOOLS",
};

// Each release store pairs with the acquire load in its getter, so a thread that sees a new
// pointer also sees what was written behind it before the call.
std::atomic<Msg_lookup_hook> hook{nullptr};
std::atomic<const Msg_catalogue*> catalogue{nullptr};
std::atomic<bool> loaded{false};
std::atomic<std::uint32_t> application{0};
std::atomic<std::uint32_t> edition{0};

std::mutex language_lock;
std::u16string language;  // guarded by language_lock

}  // namespace

Msg_lookup_hook msg_current_hook() noexcept
{
    return hook.load(std::memory_order_acquire);
}

const Msg_catalogue* msg_current_catalogue() noexcept
{
    return catalogue.load(std::memory_order_acquire);
}

void msg_set_lookup_hook(Msg_lookup_hook h) noexcept
{
    hook.store(h, std::memory_order_release);
}

// Only the pointer is kept, so the catalogue must outlive every reader that may still hold it.
void msg_set_catalogue(const Msg_catalogue* c) noexcept
{
    catalogue.store(c, std::memory_order_release);
}

void msg_set_loaded(bool flag) noexcept
{
    loaded.store(flag, std::memory_order_release);
}

bool msg_is_loaded() noexcept
{
    return loaded.load(std::memory_order_acquire);
}

// The copy is made under the lock, so the caller's text is unaffected by a later msg_set_language.
String_desc msg_get_language()
{
    const std::lock_guard<std::mutex> guard(language_lock);
    return text_ops::owned_copy<char16_t>(language);
}

// A null or non-wide descriptor clears the language to an empty text.
void msg_set_language(const String_desc* code)
{
    std::u16string lower;
    if (code != nullptr && code->type == dsc_type_w) {
        const auto units = text_ops::units<char16_t>(code);
        lower.assign(units.begin(), units.end());
        // Lower-cases in place by count, so no terminator is needed, and does so before the lock
        // is taken to keep the locked part short.
        win::CharLowerBuffW(lower.data(), static_cast<win::DWORD>(lower.size()));
    }
    const std::lock_guard<std::mutex> guard(language_lock);
    // After the swap `lower` holds the old text, which is freed after the guard has released the
    // lock, since locals are destroyed in reverse order.
    language.swap(lower);
}

// An index or edition out of range becomes 0 instead of being refused. The two are separate
// atomics, each checked and stored on its own.
void msg_set_application(std::uint32_t index, std::uint32_t edition_number) noexcept
{
    application.store(index < msg_application_count ? index : 0, std::memory_order_release);
    edition.store(edition_number < msg_edition_count ? edition_number : 0, std::memory_order_release);
}

std::uint32_t msg_get_application() noexcept
{
    return application.load(std::memory_order_acquire);
}

std::uint32_t msg_get_edition() noexcept
{
    return edition.load(std::memory_order_acquire);
}

// An index past the table gives an empty string, never null, so callers can walk the result
// without a check.
const char* msg_application_name(std::uint32_t index) noexcept
{
    return index < application_names.size() ? application_names[index] : "";
}
