#include "color/values/color_value_text_parse.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "color/values/color_value_internal.h"
#include "color/values/color_value_parse.h"

// The 8-bit forms read the bytes directly instead of decoding them to 16-bit text first: the scanner
// only reacts to ASCII, and no byte outside ASCII decodes to ASCII, so both ways read the same and the
// rest keeps the caller's own bytes.

namespace {

template <class Unit>
struct Letters_width;

template <>
struct Letters_width<char> {
    static constexpr std::uint8_t type = dsc_type_n;
    static std::size_t length(const String_desc* d) noexcept { return dsc_length_n(d); }
    static void assign_tail(String_desc* rest, const char* tail, std::size_t length)
    {
        String_desc view(type);
        dsc_view_buf_n(&view, tail, length);
        dsc_assign_n(rest, &view);
    }
};

template <>
struct Letters_width<char16_t> {
    static constexpr std::uint8_t type = dsc_type_w;
    static std::size_t length(const String_desc* d) noexcept { return dsc_length_w(d); }
    static void assign_tail(String_desc* rest, const char16_t* tail, std::size_t length)
    {
        String_desc view(type);
        dsc_view_buf_w(&view, tail, length);
        dsc_assign_w(rest, &view);
    }
};

// The number being read into one slot.
struct Slot {
    double value = 0.0;
    double place = 0.0;  // weight of the next decimal; 0 before the point
    bool digits = false;
    bool negative = false;
    bool point = false;
};

// From the midpoint between the largest float and 2^128 on, a number rounds beyond the float range;
// below it, it rounds to a float (the largest at most).
constexpr double beyond_float = 0x1.ffffffp127;

// Once a number is beyond the float range it stops growing, so the double never overflows either.
void add_digit(Slot& s, unsigned digit) noexcept
{
    if (!s.point) {
        s.value = s.value >= beyond_float ? s.value : s.value * 10.0 + digit;
    } else {
        s.value += digit * s.place;
        s.place /= 10.0;
    }
    s.digits = true;
}

bool beyond_float_range(const Slot& s) noexcept
{
    return s.value >= beyond_float;
}

// A slot within the float range (beyond_float_range false).
float to_float(const Slot& s) noexcept
{
    const float magnitude =
        static_cast<float>(std::min(s.value, static_cast<double>(std::numeric_limits<float>::max())));
    return s.negative ? -magnitude : magnitude;
}

// The scan itself over the units of a text. On 1, *stop is the index of the first unit not read.
template <class Unit>
int scan_units(std::string_view keys, std::span<const Unit> units, std::span<float> values, bool stop_at_other,
               std::size_t* stop_out, std::uint32_t* t_mask, std::uint32_t* star_mask) noexcept
{
    std::fill(values.begin(), values.end(), 0.0F);
    if (t_mask != nullptr) {
        *t_mask = 0;
    }
    if (star_mask != nullptr) {
        *star_mask = 0;
    }
    if (keys.empty() || keys.size() > cval_key_letters_max || values.size() < keys.size()) {
        return 0;
    }

    std::array<Slot, cval_key_letters_max> slots{};
    std::uint32_t t_bits = 0;
    std::uint32_t star_bits = 0;
    constexpr std::size_t none = cval_key_letters_max;
    std::size_t current = none;
    // A slot is closed when the next key letter opens or the scan ends: it must have digits by then.
    const auto close_current = [&]() { return current == none || slots[current].digits; };

    std::size_t stop = 0;
    for (; stop < units.size(); ++stop) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(units[stop]));
        if (c == '+' || cval_detail::is_blank(c)) {
            break;
        }
        if (c == '*' || c == 'T' || c == 't') {
            if (current == none || slots[current].digits || slots[current].negative || slots[current].point) {
                return 0;
            }
            (c == '*' ? star_bits : t_bits) |= 1U << current;
            current = none;
            continue;
        }
        if (c == '-') {
            if (current == none || slots[current].digits) {
                return 0;
            }
            slots[current].negative = !slots[current].negative;
            continue;
        }
        if (c == '.') {
            if (current == none || slots[current].point) {
                return 0;
            }
            slots[current].point = true;
            slots[current].place = 0.1;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (current == none) {
                return 0;
            }
            add_digit(slots[current], c - '0');
            continue;
        }
        const std::size_t key = keys.find(static_cast<char>(c < 0x80 ? cval_upper_ascii(c) : 0));
        if (c >= 0x80 || key == std::string_view::npos) {
            if (!stop_at_other) {
                return 0;
            }
            break;
        }
        if (!close_current() || slots[key].digits) {
            return 0;
        }
        current = key;
        slots[key].negative = false;
        slots[key].point = false;
        slots[key].place = 0.0;
    }
    if (!close_current()) {
        return 0;
    }
    const auto read = std::span(slots).first(keys.size());
    // A number no float holds is malformed: kept, it would be an infinite colour value.
    if (std::none_of(read.begin(), read.end(), [](const Slot& s) { return s.digits; }) ||
        std::any_of(read.begin(), read.end(), beyond_float_range)) {
        return 0;
    }
    std::transform(read.begin(), read.end(), values.begin(), to_float);
    if (t_mask != nullptr) {
        *t_mask = t_bits;
    }
    if (star_mask != nullptr) {
        *star_mask = star_bits;
    }
    *stop_out = stop;
    return 1;
}

template <class Unit>
int scan_letters(std::string_view keys, const String_desc* text, std::span<float> values, String_desc* rest,
                 std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    using Width = Letters_width<Unit>;
    if (text == nullptr || text->type != Width::type || text->pointer == nullptr) {
        std::fill(values.begin(), values.end(), 0.0F);
        for (std::uint32_t* mask : {t_mask, star_mask}) {
            if (mask != nullptr) {
                *mask = 0;
            }
        }
        return 0;
    }
    const std::span<const Unit> units(static_cast<const Unit*>(text->pointer), Width::length(text));
    std::size_t stop = 0;
    if (scan_units(keys, units, values, rest != nullptr, &stop, t_mask, star_mask) != 1) {
        return 0;
    }
    if (rest != nullptr) {
        Width::assign_tail(rest, units.subspan(stop).data(), units.size() - stop);
    }
    return 1;
}

constexpr std::string_view key_ymck = "YMCK";
constexpr std::string_view key_rgb = "RGB";
constexpr std::string_view key_lab = "LAB";
constexpr std::string_view key_hsb = "HSB";

}  // namespace

int cval_scan_letters8(std::string_view keys, const String_desc* text, std::span<float> values, String_desc* rest,
                       std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    return scan_letters<char>(keys, text, values, rest, t_mask, star_mask);
}

int cval_scan_letters16(std::string_view keys, const String_desc* text, std::span<float> values, String_desc* rest,
                        std::uint32_t* t_mask, std::uint32_t* star_mask)
{
    return scan_letters<char16_t>(keys, text, values, rest, t_mask, star_mask);
}

int cval_parse_ymck8(std::span<float, 4> ymck, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters8(key_ymck, text, ymck, rest);
}

int cval_parse_ymck16(std::span<float, 4> ymck, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters16(key_ymck, text, ymck, rest);
}

int cval_parse_rgb8(std::span<float, 3> rgb, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters8(key_rgb, text, rgb, rest);
}

int cval_parse_rgb16(std::span<float, 3> rgb, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters16(key_rgb, text, rgb, rest);
}

int cval_parse_lab8(std::span<float, 3> lab, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters8(key_lab, text, lab, rest);
}

int cval_parse_lab16(std::span<float, 3> lab, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters16(key_lab, text, lab, rest);
}

int cval_parse_hsb8(std::span<float, 3> hsb, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters8(key_hsb, text, hsb, rest);
}

int cval_parse_hsb16(std::span<float, 3> hsb, const String_desc* text, String_desc* rest)
{
    return cval_scan_letters16(key_hsb, text, hsb, rest);
}

namespace cval_detail {

int scan_letters_units(std::string_view keys, std::span<const char16_t> text, std::span<float> values,
                       bool stop_at_other, std::size_t* stop, std::uint32_t* t_mask, std::uint32_t* star_mask) noexcept
{
    return scan_units(keys, text, values, stop_at_other, stop, t_mask, star_mask);
}

}  // namespace cval_detail
