// Code-page conversions between 8-bit text (1252 or UTF-8) and UTF-16.
//
// Each conversion runs twice: once to count, and, when the caller's buffer is large enough, once to
// write. A failed call therefore leaves the buffer as it was.
#include "win/nls.h"

#include <climits>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "last_error_internal.h"
#include "nls_internal.h"

namespace win {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr unsigned char kDefaultByte = '?';

// Counts every unit put and stores those that fit the span (empty while counting).
template <typename Unit>
class Sink {
public:
    explicit Sink(std::span<Unit> out) : out_(out) {}
    void put(Unit unit)
    {
        if (count_ < out_.size()) out_[count_] = unit;
        ++count_;
    }
    std::size_t count() const { return count_; }

private:
    std::span<Unit> out_;
    std::size_t count_ = 0;
};

enum class Code_page { cp1252, utf8 };

std::optional<Code_page> code_page_of(UINT code_page)
{
    if (code_page == CP_ACP || code_page == CP_1252) return Code_page::cp1252;
    if (code_page == CP_UTF8) return Code_page::utf8;
    return std::nullopt;
}

// The source as Windows reads it: -1 is NUL-terminated with the terminator included; 0 and other
// negative lengths are refused.
template <typename Char>
std::optional<std::span<const Char>> source_span(const Char* source, int length)
{
    if (source == nullptr || length == 0 || length < -1) return std::nullopt;
    const std::size_t count =
        length == -1 ? std::char_traits<Char>::length(source) + 1 : static_cast<std::size_t>(length);
    return std::span<const Char>(source, count);
}

// Counts with `convert`, answers the count for a size query, else writes when it fits.
// `convert(sink)` returns false after setting the last error.
template <typename Out, typename Convert>
int convert_twice(Out* destination, int destination_size, Convert convert)
{
    if (destination_size < 0 || (destination == nullptr && destination_size > 0)) {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    Sink<Out> counter{std::span<Out>{}};
    if (!convert(counter)) return 0;
    if (counter.count() > static_cast<std::size_t>(INT_MAX)) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(counter.count());
    if (destination_size == 0) return needed;
    if (needed > destination_size) return detail::fail_with(ERROR_INSUFFICIENT_BUFFER);
    Sink<Out> writer{std::span<Out>(destination, static_cast<std::size_t>(destination_size))};
    convert(writer);
    return needed;
}

void put_utf16(Sink<char16_t>& out, char32_t code_point)
{
    if (code_point < 0x10000) {
        out.put(static_cast<char16_t>(code_point));
        return;
    }
    const char32_t offset = code_point - 0x10000;
    out.put(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.put(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// Strict UTF-8 (RFC 3629): overlong forms, encoded surrogates and code points above U+10FFFF are
// ill-formed. Each maximal ill-formed subpart becomes one U+FFFD, as Unicode recommends and Windows
// does; with `strict` the first one fails the call instead.
bool decode_utf8(std::span<const char> in, bool strict, Sink<char16_t>& out)
{
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        if (lead < 0x80) {
            out.put(lead);
            ++i;
            continue;
        }
        // Trailing byte count and the range the first trailing byte must fall in.
        std::size_t trailing = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            if (lead == 0xF0) low = 0x90;   // overlong below U+10000
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        }
        std::size_t next = i + 1;
        bool well_formed = trailing > 0;
        char32_t code_point = lead & (0x3Fu >> trailing);
        for (std::size_t k = 0; well_formed && k < trailing; ++k) {
            if (next >= in.size()) {
                well_formed = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(in[next]);
            const unsigned char min = k == 0 ? low : 0x80;
            const unsigned char max = k == 0 ? high : 0xBF;
            if (byte < min || byte > max) {
                well_formed = false;
                break;
            }
            code_point = (code_point << 6) | (byte & 0x3Fu);
            ++next;
        }
        if (!well_formed) {
            if (strict) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return false;
            }
            out.put(kReplacement);
        } else {
            put_utf16(out, code_point);
        }
        i = next;
    }
    return true;
}

void decode_1252(std::span<const char> in, Sink<char16_t>& out)
{
    for (const char byte : in) out.put(nls::cp1252_to_unicode(static_cast<unsigned char>(byte)));
}

bool is_high_surrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks UTF-16 by character: a well-formed pair is one code point; an unpaired surrogate is
// reported as itself for the caller to replace.
template <typename Each>
void for_each_code_point(std::span<const char16_t> in, Each each)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t unit = in[i];
        if (is_high_surrogate(unit) && i + 1 < in.size() && is_low_surrogate(in[i + 1])) {
            each(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (in[i + 1] - 0xDC00u));
            ++i;
        } else {
            each(static_cast<char32_t>(unit));
        }
    }
}

// Unpaired surrogates cannot be written as UTF-8: they become U+FFFD, or with `strict` fail the call.
bool encode_utf8(std::span<const char16_t> in, bool strict, Sink<char>& out)
{
    bool unpaired = false;
    for_each_code_point(in, [&](char32_t code_point) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            unpaired = true;
            code_point = kReplacement;
        }
        if (code_point < 0x80) {
            out.put(static_cast<char>(code_point));
        } else if (code_point < 0x800) {
            out.put(static_cast<char>(0xC0 | (code_point >> 6)));
            out.put(static_cast<char>(0x80 | (code_point & 0x3F)));
        } else if (code_point < 0x10000) {
            out.put(static_cast<char>(0xE0 | (code_point >> 12)));
            out.put(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (code_point & 0x3F)));
        } else {
            out.put(static_cast<char>(0xF0 | (code_point >> 18)));
            out.put(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
            out.put(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (code_point & 0x3F)));
        }
    });
    if (unpaired && strict) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    return true;
}

// A character outside 1252 (a surrogate pair counting as one) becomes the default byte.
bool encode_1252(std::span<const char16_t> in, char default_byte, Sink<char>& out)
{
    bool used_default = false;
    for_each_code_point(in, [&](char32_t code_point) {
        const auto byte =
            code_point <= 0xFFFF ? nls::unicode_to_cp1252(static_cast<char16_t>(code_point)) : std::nullopt;
        if (byte) {
            out.put(static_cast<char>(*byte));
        } else {
            out.put(default_byte);
            used_default = true;
        }
    });
    return used_default;
}

}  // namespace

UINT GetACP()
{
    return CP_1252;
}

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_length, char16_t* destination,
                        int destination_size)
{
    const auto page = code_page_of(code_page);
    if (!page) return detail::fail_with(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return detail::fail_with(ERROR_INVALID_FLAGS);
    const auto in = source_span(source, source_length);
    if (!in) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    return convert_twice(destination, destination_size, [&](Sink<char16_t>& out) {
        if (*page == Code_page::utf8) return decode_utf8(*in, strict, out);
        decode_1252(*in, out);
        return true;
    });
}

int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* source, int source_length, char* destination,
                        int destination_size, const char* default_char, BOOL* used_default_char)
{
    const auto page = code_page_of(code_page);
    if (!page) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const DWORD allowed = *page == Code_page::utf8 ? WC_ERR_INVALID_CHARS : 0;
    if ((flags & ~allowed) != 0) return detail::fail_with(ERROR_INVALID_FLAGS);
    // UTF-8 can hold every character, so Windows refuses a default character for it.
    if (*page == Code_page::utf8 && (default_char != nullptr || used_default_char != nullptr)) {
        return detail::fail_with(ERROR_INVALID_PARAMETER);
    }
    const auto in = source_span(source, source_length);
    if (!in) return detail::fail_with(ERROR_INVALID_PARAMETER);
    const char default_byte = default_char != nullptr ? *default_char : static_cast<char>(kDefaultByte);
    bool used_default = false;
    const int result = convert_twice(destination, destination_size, [&](Sink<char>& out) {
        if (*page == Code_page::utf8) return encode_utf8(*in, (flags & WC_ERR_INVALID_CHARS) != 0, out);
        used_default = encode_1252(*in, default_byte, out);
        return true;
    });
    if (result != 0 && used_default_char != nullptr) *used_default_char = used_default ? TRUE : FALSE;
    return result;
}

}  // namespace win
