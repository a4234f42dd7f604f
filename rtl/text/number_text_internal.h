// Private to the number-text sources and their tests: the pieces the 8-bit and 16-bit twins share.
//
// Every routine builds its ASCII text once, in a small stack buffer, and one writer copies it out as
// bytes or as 16-bit units, so the twins cannot drift apart.
#ifndef LUMORA_RTL_TEXT_NUMBER_TEXT_INTERNAL_H
#define LUMORA_RTL_TEXT_NUMBER_TEXT_INTERNAL_H

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rtl/text/string_desc.h"

namespace num_detail {

// A fixed-capacity ASCII text on the stack. Appending past the capacity drops characters (the callers
// size it for their longest output, so this never happens; it only keeps a mistake from overrunning).
template <std::size_t N>
class Ascii_text {
public:
    void push(char c) noexcept
    {
        if (size_ < N) {
            data_[size_++] = c;
        }
    }
    void append(std::string_view text) noexcept
    {
        for (char c : text) {
            push(c);
        }
    }
    void fill(char c, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count; ++i) {
            push(c);
        }
    }
    void pop_back() noexcept
    {
        if (size_ > 0) {
            --size_;
        }
    }
    char back() const noexcept { return size_ > 0 ? data_[size_ - 1] : '\0'; }
    std::size_t size() const noexcept { return size_; }
    // Appends what std::to_chars prints of the arguments; nothing when it does not fit.
    template <typename... Args>
    void print(Args... args) noexcept
    {
        const std::span<char> room = std::span<char>(data_).subspan(size_);
        const auto [end, error] = std::to_chars(room.data(), room.data() + room.size(), args...);
        if (error == std::errc{}) {
            size_ += static_cast<std::size_t>(end - room.data());
        }
    }
    std::string_view view() const noexcept { return {data_.data(), size_}; }

private:
    std::array<char, N> data_{};
    std::size_t size_ = 0;
};

// Copies ASCII out as bytes or 16-bit units; returns the end.
template <typename Unit>
Unit* put(Unit* out, std::string_view text) noexcept
{
    return std::transform(text.begin(), text.end(), out,
                          [](char c) { return static_cast<Unit>(static_cast<unsigned char>(c)); });
}

// The text of a descriptor of the unit's width; a null descriptor reads as empty.
template <typename Unit>
std::basic_string_view<Unit> desc_view(const String_desc* d) noexcept
{
    if (d == nullptr) {
        return {};
    }
    if constexpr (sizeof(Unit) == 1) {
        return {d->text_n(), dsc_length_n(d)};
    } else {
        return {d->text_w(), dsc_length_w(d)};
    }
}

// The target becomes an owned copy of the ASCII text.
template <typename Unit>
String_desc* assign_ascii(String_desc* target, std::string_view text)
{
    if constexpr (sizeof(Unit) == 1) {
        char* out = dsc_alloc_n(target, text.size());
        if (out != nullptr) {
            put(out, text);
        }
    } else {
        char16_t* out = dsc_alloc_w(target, text.size());
        if (out != nullptr) {
            put(out, text);
        }
    }
    return target;
}

// The target becomes an owned copy of the units (a view first, so a text over 65535 units is handled
// by the descriptor layer; the units may lie in the target's own text).
template <typename Unit>
void assign_units(String_desc* target, std::basic_string_view<Unit> units)
{
    String_desc view(sizeof(Unit) == 1 ? dsc_type_n : dsc_type_w);
    if constexpr (sizeof(Unit) == 1) {
        dsc_view_buf_n(&view, units.data(), units.size());
        dsc_assign_n(target, &view);
    } else {
        dsc_view_buf_w(&view, units.data(), units.size());
        dsc_assign_w(target, &view);
    }
}

template <typename Unit>
constexpr bool is_blank(Unit c) noexcept
{
    return c == Unit{' '} || c == Unit{'\t'};
}

// Position of the first character at or after `from` that is not a blank.
template <typename Unit>
std::size_t skip_blanks(std::basic_string_view<Unit> text, std::size_t from) noexcept
{
    while (from < text.size() && is_blank(text[from])) {
        ++from;
    }
    return from;
}

// Saturating conversions: out-of-range values clamp to the limits, NaN becomes 0 (integers) or stays
// NaN (float), values beyond the float range become infinite as the C library's strtof makes them.
std::int32_t saturate_to_int32(double value) noexcept;
float narrow_to_float(double value) noexcept;

// The C library's strtod in the classic locale over the units of a text: units are copied as bytes up
// to the first unit of 256 or above (which cannot belong to a number); with `comma`, the copy goes
// through num_comma_to_point first. Short texts are copied on the stack.
struct Strtod_result {
    double value = 0.0;
    std::size_t consumed = 0;  // 0 when no number was read
};
Strtod_result classic_strtod(std::string_view text, bool comma = false);
// The same straight over a NUL-terminated 8-bit text, without a copy.
Strtod_result strtod_terminated(const char* text);
// The C library's strtof in the classic locale over a NUL-terminated 8-bit text: the value rounded
// once, straight to the nearest float (infinite beyond the float range), errno left as it was.
float strtof_terminated(const char* text);
Strtod_result classic_strtod(std::u16string_view text, bool comma = false);

// A terminated work copy of a text, on the stack when shorter than N characters, else on the heap.
template <std::size_t N>
class Work_text {
public:
    explicit Work_text(std::size_t length)
    {
        if (length < N) {
            data_ = std::span<char>(local_).first(length + 1);
        } else {
            heap_.assign(length + 1, '\0');
            data_ = std::span<char>(heap_);
        }
        data_[length] = '\0';
    }
    Work_text(const Work_text&) = delete;
    Work_text& operator=(const Work_text&) = delete;

    // The text followed by its terminator.
    std::span<char> terminated() noexcept { return data_; }
    std::size_t length() const noexcept { return data_.size() - 1; }

private:
    std::array<char, N> local_{};
    std::string heap_;
    std::span<char> data_;
};

}  // namespace num_detail

#endif  // LUMORA_RTL_TEXT_NUMBER_TEXT_INTERNAL_H
