/*
 * Reads text by a scanf-like format into typed targets, and holds small helpers that pass between
 * descriptors and string views, trim, and match wildcards. meas_scan_format walks the format and
 * drives a Cursor over the text; each conversion moves the cursor on, and the first mismatch ends
 * the scan with the count stored so far. Whole numbers share Cursor::number, while reals go to
 * num_read_real. The views handed out borrow the caller's text, which must outlive them.
 */
#include "color/measurement/meas_scan_internal.h"

#include <algorithm>
#include <limits>

#include "rtl/text/number_text.h"
#include "rtl/text/string_desc.h"
#include "rtl/text/wildcard.h"

namespace {

bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

class Cursor {
public:
    explicit Cursor(std::string_view text) noexcept : text_(text) {}

    void skip_space() noexcept
    {
        while (at_ < text_.size() && is_space(text_[at_])) {
            ++at_;
        }
    }

    bool literal(char c) noexcept
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Optional sign, optional "0x", at least one hexadecimal digit; the value wraps as the C library's
    // unsigned conversion wraps a negated number, and saturates past 32 bits.
    bool hex(std::uint32_t* out) noexcept
    {
        bool negative = false;
        std::uint64_t value = 0;
        // The limit makes the narrowing below exact: "1FFFFFFFF" saturates to 0xFFFFFFFF, and "-1"
        // wraps to the same value.
        if (!number(16, 0xFFFFFFFFU, &negative, &value)) {
            return false;
        }
        const auto magnitude = static_cast<std::uint32_t>(value);
        *out = negative ? 0U - magnitude : magnitude;
        return true;
    }

    // Optional sign, at least one decimal digit; saturates at the 32-bit range.
    bool integer(std::int32_t* out) noexcept
    {
        bool negative = false;
        std::uint64_t value = 0;
        constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
        // The magnitude may reach 2147483648 so that "-2147483648" reads exactly; without a minus
        // sign that magnitude is brought down to 2147483647 below.
        if (!number(10, largest + 1, &negative, &value)) {
            return false;
        }
        const auto signed_value = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        *out = static_cast<std::int32_t>(std::min<std::int64_t>(signed_value, largest));
        return true;
    }

    // A real by the one reader of data values; false, *refused set, for a value no float holds.
    bool real(float* out, bool* refused)
    {
        const Num_real number = num_read_real(text_.substr(at_));
        if (number.status != Num_real_status::number) {
            if (number.status == Num_real_status::refused && refused != nullptr) {
                *refused = true;
            }
            return false;
        }
        *out = number.value;
        at_ += number.used;
        return true;
    }

    bool word(std::string* out, std::size_t limit)
    {
        skip_space();
        const std::size_t start = at_;
        while (at_ < text_.size() && !is_space(text_[at_])) {
            ++at_;
        }
        if (at_ == start) {
            return false;
        }
        // The limit cuts what is stored, not what is passed: width 3 on "abcdef" stores "abc", and
        // the next conversion starts after the 'f'.
        out->assign(text_.substr(start, std::min(at_ - start, limit)));
        return true;
    }

private:
    // White space, an optional sign, then at least one digit of the radix (after an optional "0x" for
    // radix 16); the magnitude saturates at `limit`. False, with the cursor unmoved, without a digit.
    bool number(int radix, std::uint64_t limit, bool* negative, std::uint64_t* value) noexcept
    {
        // White space passed here stays passed even when no digit follows; a sign or prefix does
        // not.
        skip_space();
        std::size_t p = at_;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
            *negative = text_[p] == '-';
            ++p;
        }
        // The prefix is skipped when a hexadecimal digit follows it; "0xg" reads as 0 and leaves
        // the cursor on the 'x'.
        if (radix == 16 && p + 2 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
            digit(text_[p + 2], 16) >= 0) {
            p += 2;
        }
        const std::size_t start = p;
        std::uint64_t magnitude = 0;
        for (int d = 0; p < text_.size() && (d = digit(text_[p], radix)) >= 0; ++p) {
            // Clamping at each digit keeps the product far inside 64 bits, so a digit string of
            // any length cannot overflow.
            magnitude = std::min(limit, magnitude * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d));
        }
        if (p == start) {
            return false;
        }
        *value = magnitude;
        at_ = p;
        return true;
    }

    static int digit(char c, int radix) noexcept
    {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        // With radix 10 the letters a to f come out as -1 and end the number.
        return d < radix ? d : -1;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Returns how many targets were stored; those stay filled when the scan stops early. With "%d,%d"
// the text "3;4" stores 3, fails on the comma and returns 1.
int meas_scan_format(std::string_view text, std::string_view format, std::span<const Meas_scan_target> targets,
                     bool* refused)
{
    Cursor cursor(text.substr(0, text.find('\0')));
    int stored = 0;
    std::size_t next_target = 0;
    for (std::size_t f = 0; f < format.size(); ++f) {
        const char c = format[f];
        if (is_space(c)) {
            cursor.skip_space();
            continue;
        }
        // A '%' that ends the format is matched as a plain character.
        if (c != '%' || f + 1 == format.size()) {
            if (!cursor.literal(c)) {
                return stored;
            }
            continue;
        }
        ++f;
        // Without digits the width is unlimited; "%12s" builds 1, then 12. Of the conversions
        // below, %s alone heeds it.
        std::size_t width = std::string::npos;
        if (format[f] >= '0' && format[f] <= '9') {
            width = 0;
            while (f < format.size() && format[f] >= '0' && format[f] <= '9') {
                width = width * 10 + static_cast<std::size_t>(format[f] - '0');
                ++f;
            }
            if (f == format.size()) {
                return stored;
            }
        }
        if (next_target == targets.size()) {
            return stored;
        }
        // A conversion uses up one target, even if it then fails. The type is tested before
        // std::get, so a target of another type stops the scan instead of raising.
        const Meas_scan_target& target = targets[next_target++];
        bool read = false;
        switch (format[f]) {
        case 'x':
            read = std::holds_alternative<std::uint32_t*>(target) && cursor.hex(std::get<std::uint32_t*>(target));
            break;
        case 'd':
            read = std::holds_alternative<std::int32_t*>(target) && cursor.integer(std::get<std::int32_t*>(target));
            break;
        case 'f':
            read = std::holds_alternative<float*>(target) && cursor.real(std::get<float*>(target), refused);
            break;
        case 's':
            read = std::holds_alternative<std::string*>(target) && cursor.word(std::get<std::string*>(target), width);
            break;
        default:
            break;
        }
        if (!read) {
            return stored;
        }
        ++stored;
    }
    return stored;
}

// Null and 16-bit descriptors give an empty view, the same as an empty text.
std::string_view meas_text_view(const String_desc* text) noexcept
{
    if (text == nullptr || text->type != dsc_type_n) {
        return {};
    }
    const std::size_t length = dsc_length_n(text);
    return length == 0 ? std::string_view{} : std::string_view(text->text_n(), length);
}

// Text beyond dsc_max_short bytes is left out of the view, and so out of what meas_set_text
// stores.
String_desc meas_view_of(std::string_view text) noexcept
{
    String_desc view;
    dsc_view_buf_n(&view, text.data(), std::min<std::size_t>(text.size(), dsc_max_short));
    return view;
}

void meas_set_text(String_desc* target, std::string_view text)
{
    const String_desc view = meas_view_of(text);
    dsc_assign_n(target, &view);
}

// Strips blanks and tabs but no line ends; a text of nothing else comes back empty.
std::string_view meas_trim_blanks(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool meas_wildcard_capture(std::string_view pattern, std::string_view text, std::string_view* part) noexcept
{
    std::size_t begin = 0;
    std::size_t end = 0;
    // The offsets are checked before the cut, since substr raises for a start past the end and
    // this function is noexcept. On false, *part keeps what it held.
    if (scan_wildcard_core(pattern, text, &begin, &end) == 0 || end < begin || end > text.size()) {
        return false;
    }
    *part = text.substr(begin, end - begin);
    return true;
}
