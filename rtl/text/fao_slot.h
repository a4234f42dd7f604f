// Fao_slot: one argument slot of the directive formatter, its reverse scanner and message vectors.
//
// The formatter's arguments are an ordered sequence of slots; each directive takes its slots from a
// cursor that moves forward ("!-" and "!+" move it by hand). A slot holds a 32-bit value (an integer,
// a Cond_value, or a single-precision real as its bit pattern) or a pointer. The pointer is kept with
// the kind of thing it points to, so that a directive reads a pointer only from a slot that holds one
// of the kind it expects: "!AS" given an integer, or "!AZ" given a descriptor, sees a null pointer and
// prints an empty text instead of reading through a number. This matters because message texts, which
// are formats too, come from files and need not match the arguments the code passes.
//
// Size correspondence: the library was laid out for 32-bit words, where an integer, a real and a
// pointer each took one 4-byte word. One Fao_slot stands for exactly one such word, so a directive that
// takes n words takes n slots, a message vector of n words is n slots, and an argument record whose
// size was given in bytes (the reverse scanner's) is given here as its number of slots: bytes / 4.
//
// Texts given by pointer come in two kinds: a terminated text (`const char*` / `const char16_t*`
// converts to it) is never read past its terminator, even by "!AD" with a length that runs further;
// a buffer (Fao_slot::buffer) is a caller's promise that the length the format pairs with it is there.
//
// The slot borrows what it points to: the pointee must outlive the call that reads the slot.
#ifndef LUMORA_RTL_TEXT_FAO_SLOT_H
#define LUMORA_RTL_TEXT_FAO_SLOT_H

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rtl/text/string_desc.h"
#include "win/kernel.h"

enum class Fao_slot_kind : std::uint8_t {
    value,      // 32-bit value (integer, Cond_value, real pattern); the default, 0
    desc,       // const String_desc*
    text_n,     // const char*, NUL-terminated
    text_w,     // const char16_t*, NUL-terminated
    buffer_n,   // const char*, as many units as the format's length says
    buffer_w,   // const char16_t*, likewise
    file_time,  // const win::FILETIME*
    quad,       // const std::uint64_t*
};

class Fao_slot {
public:
    // The zero value.
    constexpr Fao_slot() noexcept = default;

    // Integers of up to 32 bits, kept as their 32-bit pattern (signed values sign-extended to 32
    // bits first). Wider integers are refused at compile time: narrow them where the value is known
    // to fit.
    template <std::integral T>
    requires(sizeof(T) <= 4) constexpr Fao_slot(
        T v) noexcept  // NOLINT(google-explicit-constructor): slots are built from argument lists
        : value_(static_cast<std::uint32_t>(v))
    {
    }

    // Reals travel as the bit pattern of a single-precision float; a double is narrowed to float.
    constexpr Fao_slot(float v) noexcept : value_(std::bit_cast<std::uint32_t>(v)) {}
    constexpr Fao_slot(double v) noexcept : Fao_slot(static_cast<float>(v)) {}

    constexpr Fao_slot(std::nullptr_t) noexcept {}
    constexpr Fao_slot(const String_desc* d) noexcept : Fao_slot(Fao_slot_kind::desc, d) {}
    constexpr Fao_slot(const String_desc& d) noexcept : Fao_slot(Fao_slot_kind::desc, &d) {}
    constexpr Fao_slot(const char* text) noexcept : Fao_slot(Fao_slot_kind::text_n, text) {}
    constexpr Fao_slot(const char16_t* text) noexcept : Fao_slot(Fao_slot_kind::text_w, text) {}
    constexpr Fao_slot(const win::FILETIME* time) noexcept : Fao_slot(Fao_slot_kind::file_time, time) {}
    constexpr Fao_slot(const std::uint64_t* quad) noexcept : Fao_slot(Fao_slot_kind::quad, quad) {}

    // Units of a text that need not be terminated; the format's length must not run past them.
    static constexpr Fao_slot buffer(const char* units) noexcept { return {Fao_slot_kind::buffer_n, units}; }
    static constexpr Fao_slot buffer(const char16_t* units) noexcept { return {Fao_slot_kind::buffer_w, units}; }

    constexpr Fao_slot_kind kind() const noexcept { return kind_; }

    // The 32-bit value; 0 for a slot that holds a pointer.
    constexpr std::uint32_t value() const noexcept { return kind_ == Fao_slot_kind::value ? value_ : 0; }
    // The value read as the bit pattern of a single-precision real.
    constexpr float real() const noexcept { return std::bit_cast<float>(value()); }

    // The pointer when the slot holds one of that kind, else null.
    const String_desc* desc() const noexcept { return pointer_as<String_desc>(Fao_slot_kind::desc); }
    const char* text_n() const noexcept { return pointer_as<char>(Fao_slot_kind::text_n); }
    const char16_t* text_w() const noexcept { return pointer_as<char16_t>(Fao_slot_kind::text_w); }
    const char* buffer_n() const noexcept { return pointer_as<char>(Fao_slot_kind::buffer_n); }
    const char16_t* buffer_w() const noexcept { return pointer_as<char16_t>(Fao_slot_kind::buffer_w); }
    const win::FILETIME* file_time() const noexcept { return pointer_as<win::FILETIME>(Fao_slot_kind::file_time); }
    const std::uint64_t* quad() const noexcept { return pointer_as<std::uint64_t>(Fao_slot_kind::quad); }

private:
    constexpr Fao_slot(Fao_slot_kind kind, const void* pointer) noexcept : kind_(kind)
    {
        if (pointer != nullptr) {
            pointer_ = pointer;
        } else {
            kind_ = Fao_slot_kind::value;
        }
    }

    template <class T>
    const T* pointer_as(Fao_slot_kind wanted) const noexcept
    {
        return kind_ == wanted ? static_cast<const T*>(pointer_) : nullptr;
    }

    // A null pointer is kept as the zero value, so that only live pointers carry a pointer kind.
    union {
        std::uint32_t value_ = 0;
        const void* pointer_;
    };
    Fao_slot_kind kind_ = Fao_slot_kind::value;
};

// An argument list: the slots the caller gives, counted. A list whose data() is null is no argument
// list at all (the formatter then copies every directive that takes an argument literally); a list
// that is present but runs out does the same for each directive that finds no slot left.
using Fao_arg_list = std::span<const Fao_slot>;

// The slots of a typed argument pack, in order: fao_slots(7, name, 1.5f).
template <class... Args>
constexpr std::array<Fao_slot, sizeof...(Args)> fao_slots(const Args&... args) noexcept
{
    return {Fao_slot(args)...};
}

#endif  // LUMORA_RTL_TEXT_FAO_SLOT_H
