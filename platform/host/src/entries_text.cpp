// Host texts (ASExtra) and the memory and number services of AcroSupport.
//
// A host text holds 16-bit text. Its 8-bit form is the system encoding, Windows-1252, as the
// viewer on its original platform gives it; characters 1252 cannot hold become '?'.
#include "viewer_internal.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "win/nls.h"

namespace host {

namespace {

// Converts in two passes: the first call has no output buffer and only returns the byte count, the
// second fills a string of exactly that size. The length is passed explicitly, so zeros inside the
// text are converted like other characters and no terminator is counted. Empty input returns
// early, because the API treats a length of zero as an error.
std::string narrow(win::UINT code_page, const std::u16string& text)
{
    if (text.empty()) return {};
    int needed = win::WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                          nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    win::WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), needed, nullptr,
                             nullptr);
    return out;
}

// The reverse of narrow, with the same two passes. A failed size query gives an empty string, so a
// caller cannot tell failure from empty input; path_to_system does its own conversion because it
// has to report the difference.
std::u16string widen(win::UINT code_page, const std::string& text)
{
    if (text.empty()) return {};
    int needed = win::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (needed <= 0) return {};
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    win::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), needed);
    return out;
}

}  // namespace

std::string to_utf8(const std::u16string& text)
{
    return narrow(win::CP_UTF8, text);
}
std::u16string from_utf8(const std::string& text)
{
    return widen(win::CP_UTF8, text);
}
std::string to_system(const std::u16string& text)
{
    return narrow(win::CP_ACP, text);
}

// Strict conversion for paths: it returns false when the bytes are not valid UTF-8 or when the
// system code page lacks one of the characters, where to_system would give a changed text. `out`
// is written only on success, so on false the caller still has its old value.
bool path_to_system(const std::string& path, std::string& out)
{
    if (path.empty()) {
        out.clear();
        return true;
    }
    const int size = static_cast<int>(path.size());
    // The API takes an int length. `size` is not used until this test has shown that the length
    // fits.
    if (path.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    const int units = win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (units <= 0) return false;
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    win::MultiByteToWideChar(win::CP_UTF8, win::MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), units);
    win::BOOL replaced = win::FALSE;
    // The sizing call also reports whether a character had to be replaced, so a lossy path is
    // refused before the output is allocated.
    const int needed = win::WideCharToMultiByte(win::CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, &replaced);
    if (needed <= 0 || replaced != win::FALSE) return false;
    std::string text(static_cast<std::size_t>(needed), '\0');
    win::WideCharToMultiByte(win::CP_ACP, 0, wide.data(), units, text.data(), needed, nullptr, nullptr);
    out = std::move(text);
    return true;
}
std::u16string from_system(const std::string& text)
{
    return widen(win::CP_ACP, text);
}

Host_blocks::~Host_blocks()
{
    for (void* block : live_) std::free(block);
}

// Returns zeroed memory recorded in live_, which is what lets release recognise it later. A size
// of 0 becomes 1 byte, so a null result means that storage ran out and not that nothing was asked
// for.
void* Host_blocks::allocate(std::size_t size)
{
    void* block = std::calloc(size == 0 ? 1 : size, 1);
    // The plug-in is told as the interface says (no block); the action it serves still fails.
    if (block == nullptr) {
        note_storage_refused();
        return nullptr;
    }
    // A block missing from live_ could be neither released nor freed by the destructor, so it is
    // freed here before the exception goes on.
    try {
        live_.insert(block);
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

// Unlike allocate, this throws when storage runs out, so callers need no null test. A text of 5
// characters takes 6 bytes.
char* Host_blocks::copy_text(std::string_view text)
{
    auto* block = static_cast<char*>(allocate(text.size() + 1));
    if (block == nullptr) throw std::bad_alloc();
    text.copy(block, text.size());  // the zero after it is calloc's
    return block;
}

// Erasing first doubles as the ownership test: a pointer that is not in live_, such as one already
// released, gives false and never reaches free.
bool Host_blocks::release(void* block)
{
    if (live_.erase(block) == 0) return false;
    std::free(block);
    return true;
}

Text_object& checked(Host_text text)
{
    return find_owned(state().texts, text);
}

namespace {

// The state owns the text and the handle is the address of the heap object, so it stays valid
// while the list grows and until text_destroy.
Host_text new_text(std::u16string value)
{
    auto& s = state();
    s.texts.push_back(std::make_unique<Text_object>(Text_object{std::move(value), {}}));
    return s.texts.back().get();
}

// PDF text strings are UTF-16BE with a byte-order mark, else PDFDocEncoding (ISO 32000-1 annex D.2),
// which differs from Windows-1252 at 0x18-0x1F and 0x80-0xA0 (0x80 is a bullet, not the euro sign).
// A PDF text string as the plug-in hands it over: UTF-16BE behind a byte-order mark, ended by a zero
// code unit (two zero bytes, since single zero bytes occur inside UTF-16BE), or PDFDocEncoding ended by
// a zero byte.
std::u16string from_pdf_bytes(const char* bytes)
{
    if (bytes == nullptr) return {};
    // Plain char may be signed, in which case 0xFE would read as a negative number and the
    // byte-order mark would never match.
    const auto* unsigned_bytes = reinterpret_cast<const unsigned char*>(bytes);
    // The second byte is read only when the first is 0xFE, so an empty string is not read past its
    // zero.
    if (unsigned_bytes[0] == 0xFE && unsigned_bytes[1] == 0xFF) {
        std::u16string out;
        for (std::size_t i = 2;; i += 2) {
            // The high byte comes first: 0x20 0xAC gives 0x20AC. Bytes are taken in pairs, so 0x01
            // 0x00 is the unit 0x0100 and does not end the text.
            const auto unit = static_cast<char16_t>((unsigned_bytes[i] << 8) | unsigned_bytes[i + 1]);
            if (unit == 0) break;
            out.push_back(unit);
        }
        return out;
    }
    return from_utf8(QUtil::pdf_doc_to_utf8(std::string(bytes)));
}

Host_text text_new()
{
    return new_text({});
}

// The length comes from the terminating zero unit; the integer argument is not read. A null
// pointer makes an empty text.
Host_text text_from_16(const char16_t* value, std::int32_t)
{
    return new_text(value == nullptr ? std::u16string() : std::u16string(value));
}

Host_text text_from_pdf(const char* bytes)
{
    return new_text(from_pdf_bytes(bytes));
}

// Null is accepted and does nothing, but a handle that is not in the list raises. Erasing the
// entry also ends the pointers that text_get_16 and text_get_8 returned for it.
void text_destroy(Host_text text)
{
    if (text == nullptr) return;
    auto& s = state();
    auto it = std::find_if(s.texts.begin(), s.texts.end(), [text](const auto& owned) { return owned.get() == text; });
    if (it == s.texts.end()) raise(error_bad_object);
    s.texts.erase(it);
}

void text_set_16(Host_text text, const char16_t* value, std::int32_t)
{
    checked(text).text = value == nullptr ? std::u16string() : std::u16string(value);
}

void text_set_8(Host_text text, const char* value, std::int32_t)
{
    checked(text).text = from_system(value == nullptr ? std::string() : std::string(value));
}

// The pointer leads into the text object itself, so it holds only until the text is set again or
// destroyed.
const char16_t* text_get_16(Host_text text, std::int32_t)
{
    return checked(text).text.c_str();
}

const char* text_get_8(Host_text text, std::int32_t)
{
    auto& object = checked(text);
    // The converted bytes are kept in the object so that the returned pointer outlives this call.
    // They are rebuilt each time, so a pointer from an earlier call on the same text must not be
    // used any more.
    object.bytes8 = to_system(object.text);
    return object.bytes8.c_str();
}

std::int32_t text_encoding(std::int32_t)
{
    return 0;
}

void* support_alloc(std::size_t size)
{
    return state().blocks.allocate(size);
}

void support_free(void* memory)
{
    if (memory != nullptr && !state().blocks.release(memory)) raise(error_bad_object);
}

// Fixed has 16 fraction bits: 98304 / 65536 gives 1.5. A float carries 24 significant bits, so
// large values with fine fractions are rounded.
float support_fixed_to_float(Fixed value)
{
    return static_cast<float>(value) / 65536.0f;
}

Fixed support_float_to_fixed(float value)
{
    // Out-of-range values saturate, as the viewer's fixed-point conversion does; NaN reads as 0.
    if (std::isnan(value)) return 0;
    // The product is formed in double, which holds a float times 65536 exactly, so rounding
    // happens once, with halves going away from zero. 1.5 gives 98304.
    double scaled = std::round(static_cast<double>(value) * 65536.0);
    // The limits are tested while the value is still a double, since casting an out-of-range
    // double to an integer is undefined.
    if (scaled >= static_cast<double>(std::numeric_limits<Fixed>::max())) return std::numeric_limits<Fixed>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<Fixed>::min())) return std::numeric_limits<Fixed>::min();
    return static_cast<Fixed>(scaled);
}

char* support_error_message(std::int32_t code, char* buffer, std::int32_t size)
{
    if (buffer == nullptr || size <= 0) return buffer;
    std::string text = "Viewer error " + std::to_string(code);
    // One byte is kept back for the zero, and longer text is cut. With a size of 8 the buffer
    // receives the 7 characters "Viewer " and the zero.
    auto count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return buffer;
}

}  // namespace

void serve_text_entries()
{
    serve<Table_id::ASExtra, 1>(text_encoding);
    serve<Table_id::ASExtra, 3>(text_new);
    serve<Table_id::ASExtra, 4>(text_from_16);
    serve<Table_id::ASExtra, 10>(text_from_pdf);
    serve<Table_id::ASExtra, 12>(text_destroy);
    serve<Table_id::ASExtra, 13>(text_set_16);
    serve<Table_id::ASExtra, 15>(text_set_8);
    // Entries 15 and 17 share one function, so a change to text_set_8 alters both.
    serve<Table_id::ASExtra, 17>(text_set_8);
    serve<Table_id::ASExtra, 22>(text_get_16);
    serve<Table_id::ASExtra, 23>(text_get_8);
    serve<Table_id::AcroSupport, 1>(support_alloc);
    serve<Table_id::AcroSupport, 3>(support_free);
    serve<Table_id::AcroSupport, 4>(support_error_message);
    serve<Table_id::AcroSupport, 110>(support_fixed_to_float);
    serve<Table_id::AcroSupport, 111>(support_float_to_fixed);
}

}  // namespace host
