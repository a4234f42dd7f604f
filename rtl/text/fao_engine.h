// The directive formatter's engines: a format text with embedded directives and a list of argument
// slots in, text out into a caller's buffer of fixed capacity.
//
// A directive begins with "!": "!AS" a descriptor's text, "!UL" an unsigned longword, "!XL" eight
// hexadecimal digits, "!2ZL" two zero-filled digits, "!.2F" a real with at most two decimals, "!/" a
// line break, "!3(4UL)" three numbers in fields of four, "!10<...!>" a fixed field of ten units,
// "!UL file!1%C!%Es!%F" a plural choice. Most callers want the front ends of fao_format.h, which grow
// the buffer and hand back a String_desc.
//
// Four engines, one behaviour: 8-bit or 16-bit output (`_w`), and an argument array or a variable
// argument list (`_va`). Both kinds take their arguments as a counted Fao_arg_list (fao_slot.h); they
// differ in one rule only: the array engines accept a list whose data() is null, meaning "no argument
// list", and then copy every directive that needs arguments literally, while the variable-list engines
// always have a list (possibly empty). Either kind copies a directive literally when the list holds
// fewer slots than it needs, so a format never reads an argument that was not given.
//
// Results (Cond_value of facility 0):
//   cond_normal (1)         the whole text was written
//   cond_buffer_full (1537) the next piece did not fit: what fitted is written and counted
//   cond_bad_param (20)     a malformed directive; nothing is reported about the output
// *length (when not null) receives the units written on 1 and 1537, and is left alone on 20. The
// capacity is clamped to 0..65535 so that the count always fits. Nothing is terminated.
//
// The engines keep no state outside the call: any number of threads may format at once. "!M" reads the
// message catalogue, which is filled before other threads start.
#ifndef LUMORA_RTL_TEXT_FAO_ENGINE_H
#define LUMORA_RTL_TEXT_FAO_ENGINE_H

#include <cstddef>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/string_desc.h"

// Largest capacity an engine uses: its count is 16 bits.
inline constexpr std::int32_t fao_capacity_max = 65535;

// Units of the work buffer a directive builds its text in ("!M" texts are cut there).
inline constexpr std::int32_t fao_work_units = 1024;

[[nodiscard]] Cond_value fao_engine_argv(const String_desc* format, std::uint16_t* length, char* buffer,
                                         std::int32_t capacity, Fao_arg_list args);
[[nodiscard]] Cond_value fao_engine_argv_w(const String_desc* format, std::uint16_t* length, char16_t* buffer,
                                           std::int32_t capacity, Fao_arg_list args);
[[nodiscard]] Cond_value fao_engine_va(const String_desc* format, std::uint16_t* length, char* buffer,
                                       std::int32_t capacity, Fao_arg_list args);
[[nodiscard]] Cond_value fao_engine_va_w(const String_desc* format, std::uint16_t* length, char16_t* buffer,
                                         std::int32_t capacity, Fao_arg_list args);

// Reads a run of ASCII decimal digits of text from *position on. The value, with *position moved past
// the digits; -1 and *position unchanged when no digit stands there. The value saturates at
// INT32_MAX instead of overflowing.
std::int32_t fao_read_count(const char* text, std::size_t length, std::size_t* position) noexcept;
std::int32_t fao_read_count_w(const char16_t* text, std::size_t length, std::size_t* position) noexcept;

#endif  // LUMORA_RTL_TEXT_FAO_ENGINE_H
