/*
 * Builds patch labels from a row and a position, and reads row and position numbers back out of
 * label text. Reading is not the inverse of building: labels are made in groups of 24 rows
 * starting at 1, while the row reader counts from 0 with 56 per group. Both readers share one
 * saturating digit scanner that moves an index through the text.
 */
#include "color/measurement/chart_labels.h"

#include <array>
#include <limits>
#include <string_view>

#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/fao_format.h"

namespace {

constexpr std::string_view label_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Row numbers of later letter groups in label rows (the labels' own reading, kept as the charts
// carry it).
constexpr std::int64_t row_index_group = 56;

// One buffer per thread keeps the shared-buffer contract without two threads writing one buffer.
thread_local std::array<char, 2> label_buffer{};

bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The decimal digits from `at` on (saturating), with `at` moved past them.
std::int64_t read_digits(std::string_view text, std::size_t& at) noexcept
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        // Below the limit, ten times the value still fits 64 bits. Past it the loop goes on
        // consuming digits, so `at` ends behind the whole number.
        value = value >= limit ? limit : value * 10 + (text[at] - '0');
    }
    return std::min(value, limit);
}

std::int32_t clamp_to_int32(std::int64_t value) noexcept
{
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

const char* chart_char_text(char character) noexcept
{
    label_buffer[0] = character;
    label_buffer[1] = '\0';
    return label_buffer.data();
}

void chart_patch_label(std::int32_t position, std::int32_t row, String_desc* out)
{
    // Subtracting 1 keeps row 24 in the first group: 23 / 24 = 0 gives X, while row 25 gives group
    // 1 and the label prefix 2.
    const std::int32_t group = (row - 1) / chart_label_letters;
    if (group <= 0) {
        const char* letter = chart_char_text(static_cast<char>(static_cast<std::uint32_t>(row) + 64U));
        fao_format(out, "!AZ!UL", letter, position);
        return;
    }
    // Row 30 is in group 1: 30 - 24 + 64 = 70, the code of F, so position 3 reads 2F3.
    const char* letter = chart_char_text(static_cast<char>(row - chart_label_letters * group + 64));
    fao_format(out, "!UL!AZ!UL", group + 1, letter, position);
}

std::int32_t chart_label_char_index(char character) noexcept
{
    const std::size_t at = label_alphabet.find(character);
    return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at);
}

std::int32_t chart_label_row_index(const String_desc* label) noexcept
{
    const std::string_view text = meas_text_view(label);
    if (text.empty()) {
        return 0;
    }
    // Digits have lower codes than X and pass on to the group reading below. Y and Z take this
    // branch too and give 24 and 25.
    if (static_cast<unsigned char>(text[0]) > static_cast<unsigned char>('X')) {
        return chart_label_char_index(text[0]);
    }
    std::size_t at = 0;
    const std::int64_t group = read_digits(text, at);
    if (at == text.size()) {
        return 0;
    }
    const char letter = text[at];
    const std::int64_t base = letter >= 'a' && letter <= 'x' ? 'a' : 'A';
    // The group is at most 2147483647, so the product fits 64 bits and is cut to 32 bits only
    // here.
    return clamp_to_int32(row_index_group * group + (static_cast<unsigned char>(letter) - base));
}

std::int32_t chart_label_position(const String_desc* label) noexcept
{
    const std::string_view text = meas_text_view(label);
    std::size_t at = 0;
    (void)read_digits(text, at);
    if (at == text.size()) {
        return 0;
    }
    // Skips all non-digits, not just one letter, so AB12 gives 12.
    while (at < text.size() && !is_digit(text[at])) {
        ++at;
    }
    return clamp_to_int32(read_digits(text, at));
}

// Exact comparison without tolerance: a NaN in either value makes the result 0, and -0 equals 0.
int lab_equal(const Float3& a, const Float3& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 0;
}
