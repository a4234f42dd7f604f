#include "rtl/text/text_encoding.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "rtl/text/text_ops_internal.h"
#include "win/nls.h"

namespace {

using text_ops::units;

std::span<const std::uint8_t> bytes_of(const String_desc* d) noexcept
{
    const auto text = units<char>(d);
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::size_t max_int = static_cast<std::size_t>(std::numeric_limits<int>::max());

// After a code-page conversion into storage of `room` units: fewer units written shorten the text
// (the count for class 7) and terminate it; none leave the target cleared of its storage.
template <typename Unit>
void settle_converted(String_desc* target, int written, std::size_t room)
{
    if (written <= 0) {
        text_ops::Twin<Unit>::clear(target);
        return;
    }
    const auto n = static_cast<std::size_t>(written);
    if (n < room) {
        Unit* text = text_ops::Twin<Unit>::truncate(target, n);
        text[n] = Unit{};
    }
}

// One UTF-8 sequence as the decoder reads it: how many bytes it takes and the units it gives.
struct Utf8_sequence {
    std::size_t length = 1;
    std::size_t count = 1;
    char16_t units[2] = {};
};

constexpr std::uint32_t low6(std::uint8_t b) noexcept
{
    return b & 0x3Fu;
}

// The lead byte alone decides the sequence length, cut to what is left; continuation bytes are not
// checked. A lead byte that finds fewer bytes than it wants is read as the longest form that fits.
Utf8_sequence read_utf8_sequence(std::span<const std::uint8_t> rest) noexcept
{
    Utf8_sequence s;
    const std::uint8_t b = rest[0];
    const std::size_t left = rest.size();
    if (b < 0xC0 || left == 1) {
        // Sign-extended as the signed byte it is.
        s.units[0] = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(b)));
        return s;
    }
    if (b <= 0xDF || left == 2) {
        s.length = 2;
        s.units[0] = static_cast<char16_t>(((b & 0x1Fu) << 6) | low6(rest[1]));
        return s;
    }
    if (b <= 0xEF || left == 3) {
        s.length = 3;
        s.units[0] = static_cast<char16_t>(((b & 0x0Fu) << 12) | (low6(rest[1]) << 6) | low6(rest[2]));
        return s;
    }
    // A code point below 0x10000 wraps in the subtraction; the pair keeps the low 16 bits of each half,
    // as the decoder always has.
    const std::uint32_t c = ((b & 0x07u) << 18) | (low6(rest[1]) << 12) | (low6(rest[2]) << 6) | low6(rest[3]);
    const std::uint32_t offset = c - 0x10000u;
    s.length = 4;
    s.count = 2;
    s.units[0] = static_cast<char16_t>(0xD800u + (offset >> 10));
    s.units[1] = static_cast<char16_t>(0xDC00u + (offset & 0x3FFu));
    return s;
}

constexpr bool is_continuation(std::uint8_t b) noexcept
{
    return b >= 0x80 && b <= 0xBF;
}

}  // namespace

int dsc_decode_ansi_core_w(String_desc* target, const String_desc* source)
{
    const auto from = units<char>(source);
    if (from.empty()) {
        dsc_clear_w(target);
        return 1;
    }
    if (from.size() > max_int) {
        return 0;
    }
    char16_t* text = dsc_alloc_w(target, from.size());
    if (text == nullptr) {
        return 0;
    }
    const int size = static_cast<int>(from.size());
    const int written = win::MultiByteToWideChar(win::CP_ACP, 0, from.data(), size, text, size);
    settle_converted<char16_t>(target, written, from.size());
    return 1;
}

int dsc_decode_ansi_w(String_desc* target, const String_desc* source)
{
    if (dsc_is_borrowed_w(target)) {
        dsc_init_empty_w(target);
    }
    return dsc_decode_ansi_core_w(target, source);
}

int dsc_init_decode_ansi_w(String_desc* target, const String_desc* source)
{
    dsc_init_empty_w(target);
    return dsc_decode_ansi_w(target, source);
}

int dsc_decode_ansi_cstr_w(String_desc* target, const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        dsc_clear_w(target);
        return 1;
    }
    String_desc view;
    dsc_view_cstr_n(&view, text);
    return dsc_decode_ansi_w(target, &view);
}

int dsc_init_encode_ansi_n(String_desc* target, const String_desc* source)
{
    dsc_init_empty_n(target);
    const auto from = units<char16_t>(source);
    if (from.empty()) {
        return 1;
    }
    // Room for two bytes a unit, as a double-byte code page could need.
    if (from.size() > max_int / 2) {
        return 0;
    }
    const std::size_t room = from.size() * 2;
    char* text = dsc_alloc_n(target, room);
    if (text == nullptr) {
        return 0;
    }
    const int written = win::WideCharToMultiByte(win::CP_ACP, 0, from.data(), static_cast<int>(from.size()), text,
                                                 static_cast<int>(room), nullptr, nullptr);
    settle_converted<char>(target, written, room);
    return 1;
}

namespace {

bool is_high_surrogate(char16_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(char16_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The UTF-8 of the units. With `join_pairs` a high surrogate followed by a low one is the 4-byte
// sequence of their code point; otherwise, and for a lone surrogate, every unit is a sequence of its
// own. 0 and the target unchanged when the bytes would exceed max_bytes.
int encode_utf8(String_desc* target, const String_desc* source, bool join_pairs, std::size_t max_bytes)
{
    const auto from = units<char16_t>(source);
    const auto pair_at = [&](std::size_t i) {
        return join_pairs && i + 1 < from.size() && is_high_surrogate(from[i]) && is_low_surrogate(from[i + 1]);
    };
    std::size_t size = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (pair_at(i)) {
            size += 4;
            ++i;
        } else {
            size += from[i] < 0x80 ? 1 : from[i] < 0x800 ? 2 : 3;
        }
        if (size > max_bytes) {
            return 0;
        }
    }
    if (size == 0) {
        dsc_clear_n(target);
        return 1;
    }
    char* text = dsc_alloc_n(target, size);
    if (text == nullptr) {
        return 0;
    }
    const std::span<char> out(text, size);
    std::size_t at = 0;
    auto put = [&](std::uint32_t byte) { out[at++] = static_cast<char>(static_cast<std::uint8_t>(byte)); };
    for (std::size_t i = 0; i < from.size(); ++i) {
        std::uint32_t c = from[i];
        if (pair_at(i)) {
            c = 0x10000U + ((c - 0xD800U) << 10) + (from[i + 1] - 0xDC00U);
            ++i;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0U | (c >> 6));
            put(0x80U | (c & 0x3FU));
        } else if (c < 0x10000) {
            put(0xE0U | (c >> 12));
            put(0x80U | ((c >> 6) & 0x3FU));
            put(0x80U | (c & 0x3FU));
        } else {
            put(0xF0U | (c >> 18));
            put(0x80U | ((c >> 12) & 0x3FU));
            put(0x80U | ((c >> 6) & 0x3FU));
            put(0x80U | (c & 0x3FU));
        }
    }
    return 1;
}

}  // namespace

int dsc_encode_utf8_n(String_desc* target, const String_desc* source)
{
    return encode_utf8(target, source, false, std::numeric_limits<std::size_t>::max());
}

int dsc_encode_utf8_pairs_n(String_desc* target, const String_desc* source, std::size_t max_bytes)
{
    return encode_utf8(target, source, true, max_bytes);
}

String_desc* dsc_init_encode_utf8_n(String_desc* target, const String_desc* source, int* status)
{
    dsc_init_empty_n(target);
    const int result = dsc_encode_utf8_n(target, source);
    if (status != nullptr) {
        *status = result;
    }
    return target;
}

int dsc_decode_utf8_w(String_desc* target, const String_desc* source)
{
    const auto from = bytes_of(source);
    if (from.empty()) {
        dsc_clear_w(target);
        return 1;
    }
    std::size_t size = 0;
    for (std::size_t at = 0; at < from.size();) {
        const Utf8_sequence s = read_utf8_sequence(from.subspan(at));
        size += s.count;
        at += s.length;
    }
    char16_t* text = dsc_alloc_w(target, size);
    if (text == nullptr) {
        return 0;
    }
    const std::span<char16_t> out(text, size);
    std::size_t written = 0;
    for (std::size_t at = 0; at < from.size();) {
        const Utf8_sequence s = read_utf8_sequence(from.subspan(at));
        for (std::size_t k = 0; k < s.count; ++k) {
            out[written++] = s.units[k];
        }
        at += s.length;
    }
    return 1;
}

std::size_t dsc_decode_utf8_into(std::span<const char> bytes, std::span<char16_t> out) noexcept
{
    const std::span<const std::uint8_t> from(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (out.size() < from.size()) {
        return 0;
    }
    std::size_t written = 0;
    for (std::size_t at = 0; at < from.size();) {
        // Plain ASCII, the bulk of markup and numbers, decodes to itself: eight bytes at a time while
        // none of them has its top bit set.
        if (from[at] < 0x80) {
            constexpr std::uint64_t top_bits = 0x8080808080808080ULL;
            while (from.size() - at >= 8) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, from.data() + at, sizeof eight);
                if ((eight & top_bits) != 0) {
                    break;
                }
                for (std::size_t k = 0; k < 8; ++k) {
                    out[written + k] = from[at + k];
                }
                at += 8;
                written += 8;
            }
            while (at < from.size() && from[at] < 0x80) {
                out[written++] = from[at++];
            }
            continue;
        }
        const Utf8_sequence s = read_utf8_sequence(from.subspan(at));
        for (std::size_t k = 0; k < s.count; ++k) {
            out[written++] = s.units[k];
        }
        at += s.length;
    }
    return written;
}

String_desc* dsc_init_decode_utf8_w(String_desc* target, const String_desc* source, int* status)
{
    dsc_init_empty_w(target);
    const int result = dsc_decode_utf8_w(target, source);
    if (status != nullptr) {
        *status = result;
    }
    return target;
}

int dsc_is_valid_utf8(const String_desc* source) noexcept
{
    const auto s = bytes_of(source);
    std::size_t at = 0;
    while (at < s.size()) {
        const std::uint8_t lead = s[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead < 0xC0) {
            return 0;
        }
        // Each further byte the lead wants must be a continuation byte. A sequence cut short by the end
        // of the text fails too: ANSI text ending in a letter such as "é" (E9) or "ß" (DF) is such a
        // lead byte, and is far more likely than UTF-8 cut in the middle of a character.
        const std::size_t wanted = lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4;
        for (std::size_t k = 1; k < wanted; ++k) {
            if (s.size() - at == k || !is_continuation(s[at + k])) {
                return 0;
            }
        }
        if (wanted == 4 && lead > 0xF7) {
            return 0;
        }
        at += wanted;
    }
    return 1;
}

int dsc_decode_utf8_or_ansi_w(String_desc* target, const String_desc* source)
{
    if (dsc_is_valid_utf8(source) != 0) {
        return dsc_decode_utf8_w(target, source);
    }
    return dsc_decode_ansi_w(target, source);
}

int dsc_detect_utf16_bom(const String_desc* source, int* little_endian) noexcept
{
    const auto s = bytes_of(source);
    if (s.size() < 2) {
        return 0;
    }
    int order = 0;
    if (s[0] == 0xFF && s[1] == 0xFE) {
        order = 1;
    } else if (!(s[0] == 0xFE && s[1] == 0xFF)) {
        return 0;
    }
    if (little_endian != nullptr) {
        *little_endian = order;
    }
    return 1;
}

int dsc_decode_bom_or_ansi_w(String_desc* target, const String_desc* source)
{
    const auto s = bytes_of(source);
    if (s.empty()) {
        dsc_clear_w(target);
        return 1;
    }
    int little_endian = 0;
    if (dsc_detect_utf16_bom(source, &little_endian) != 0) {
        const auto body = s.subspan(2);
        return dsc_set_utf16_w(target, body.size() / 2, body, little_endian);
    }
    return dsc_decode_ansi_core_w(target, source);
}

int dsc_set_utf16_w(String_desc* target, std::size_t count, std::span<const std::uint8_t> bytes, int little_endian)
{
    if (count > bytes.size() / 2) {
        return 0;
    }
    String_desc fresh(dsc_type_w);
    if (count > 0) {
        const std::span<char16_t> out(dsc_alloc_w(&fresh, count), count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t first = bytes[2 * i];
            const std::uint32_t second = bytes[2 * i + 1];
            out[i] = static_cast<char16_t>(little_endian != 0 ? (second << 8) | first : (first << 8) | second);
        }
    }
    dsc_swap_w(&fresh, target);
    dsc_free_w(&fresh);
    return 1;
}
