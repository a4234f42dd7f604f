#include "plugin/proof_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "rtl/text/checksum.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

constexpr std::string_view blanks = " \t";
constexpr std::size_t signature_length = 16;

std::string_view trimmed(std::string_view text) noexcept
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The whole text as one number of type T; from_chars never reads a locale and reports overflow.
template <typename T>
bool parse_whole(std::string_view text, T* out) noexcept
{
    text = trimmed(text);
    if (text.empty()) {
        return false;
    }
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) {
        return false;
    }
    *out = value;
    return true;
}

std::uint32_t adler(std::uint32_t sum, const void* bytes, std::size_t length) noexcept
{
    return length == 0 ? sum : util_adler32_checksum(sum, static_cast<const std::uint8_t*>(bytes), length);
}

}  // namespace

bool proof_parse_unsigned(std::string_view text, std::uint32_t* out) noexcept
{
    return parse_whole(text, out);
}

bool proof_parse_signed(std::string_view text, std::int32_t* out) noexcept
{
    text = trimmed(text);
    // from_chars takes a '-' but no '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    return parse_whole(text, out);
}

bool proof_parse_positive(std::string_view text, std::int32_t* out) noexcept
{
    std::int32_t value = 0;
    if (!proof_parse_signed(text, &value) || value <= 0) {
        return false;
    }
    *out = value;
    return true;
}

bool proof_parse_float(std::string_view text, float* out) noexcept
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), text.size());
    float value = 0.0F;
    if (num_parse_float(&view, &value, nullptr) != 1 || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

bool proof_parse_release_but_name(std::string_view value, std::string* out)
{
    constexpr std::string_view opening = "ONRELEASE_BUT=\"";
    const std::size_t start = value.find(opening);
    if (start == std::string_view::npos) {
        return false;
    }
    const std::string_view rest = value.substr(start + opening.size());
    const std::size_t close = rest.find('"');
    if (close == std::string_view::npos) {
        return false;
    }
    out->assign(rest.substr(0, close));
    return true;
}

void proof_decode_text_string(std::string_view bytes, String_desc* out)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        std::vector<char16_t> units((bytes.size() - 2) / 2);
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto high = static_cast<unsigned char>(bytes[2 + 2 * i]);
            const auto low = static_cast<unsigned char>(bytes[3 + 2 * i]);
            units[i] = static_cast<char16_t>((high << 8) | low);
        }
        dsc_assign_buf_w(units.data(), units.size(), out);
        return;
    }
    String_desc ansi;
    dsc_view_buf_n(&ansi, bytes.data(), bytes.size());
    dsc_decode_ansi_w(out, &ansi);
}

void proof_add_text16(Proof_checksums* sums, const String_desc* text)
{
    const std::size_t length = dsc_length_w(text);
    std::vector<std::uint8_t> pairs;
    pairs.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = dsc_unit_at_w(text, i);
        pairs.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
        pairs.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    sums->text16 = adler(sums->text16, pairs.data(), pairs.size());
}

void proof_add_text8(Proof_checksums* sums, std::string_view bytes)
{
    sums->text8 = adler(sums->text8, bytes.data(), bytes.substr(0, bytes.find('\0')).size());
}

void proof_add_profile(Proof_checksums* sums, std::span<const std::uint8_t> bytes)
{
    sums->profile = adler(sums->profile, bytes.data(), bytes.size());
}

std::string proof_signature_text(std::uint32_t text_sum, std::uint32_t profile_sum)
{
    char text[signature_length + 1] = {};
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(text_sum), static_cast<unsigned>(profile_sum));
    return text;
}

bool proof_signature_matches(const Proof_checksums& sums, std::string_view signature)
{
    if (signature.size() != signature_length) {
        return false;
    }
    return signature == proof_signature_text(sums.text16, sums.profile) ||
           signature == proof_signature_text(sums.text8, sums.profile);
}
