// The reverse formatter: reads values out of a text by a pattern in the formatter's directive syntax,
// so that "!4ZL-!2ZL-!2ZL !2ZL:!2ZL:!2ZL", which prints a date and time, also takes one apart again.
//
// Pattern and text are walked side by side. A blank or tab in the pattern matches a run of one or
// more blanks and tabs in the text, or the end of the text; any other character of the pattern (also
// a "!" that ends it) must stand in the text as it is (case counts). A directive reads the next piece
// of the text and stores it in the argument record, or, marked "!=", compares it with what the record
// already holds there:
//   "!S" "!U" "!Z" decimal, "!O" octal, "!X" hexadecimal, each with a size letter: an integer (see
//       scan_read_int) stored into one slot: "B" its low byte, "W" its low 16 bits (the other bits of
//       the slot stay), "L" the whole slot, any other letter nothing (the slot is still used up); a
//       pattern that ends right after the radix letter reads the number and uses no slot
//   "!A" with any second letter (or none): the next word up to a blank or tab; "!AQ" a token that may
//       be quoted, which yields its content without the quotes. Two slots: the length, then a pointer
//       (Fao_slot::buffer) into the scanned text itself, as the formatter's "!AD" reads them. Under
//       "!=" the stored pair is read as "!AD" would print it: a terminated text never past its
//       terminator, a buffer only for a length equal to the found text's
//   "!F" a real as num_parse_double reads it (blanks skipped, a decimal comma accepted); one slot
//   "!C" a colour: the run of characters of "YMCK0123456789" read by the registered colour parser
//       into four reals, stored Y, M, C, K in four slots ("C100Y50" gives 50, 0, 100, 0)
//   "!R" the rest of the text, also when it is empty; two slots as "!A"
//   "!+" skips a slot, "!-" goes back one (never before the first); "!!" matches a "!" in the text
// Digits after "!" are read and ignored: "!2ZL" reads as many digits as there are. "!?" marks the rest
// of the text optional: once seen, a directive that meets the end of the text (other than "!!" and
// "!R") ends the scan with success, and text left over at the end of the pattern is accepted. Text
// left over that begins with "!" is accepted too; trailing blanks always are.
//
// Argument record: a span of the caller's slots, filled in pattern order (one slot stands for one
// 4-byte word of the record, so a record of n bytes is n / 4 slots). An empty span (or one whose data() is null) is no record: values are
// matched and counted, nothing is stored, and "!=" is not a mark but a directive letter, which fails.
//
// Results:
//   matched * 2 + 1      success; every directive but "!!" counts one
//   zazo_illcnf          the text does not fit the pattern: a literal that differs, a missing blank,
//                        number, word, real or colour, an unknown directive letter, text left over,
//                        a record too small for the slots to fill, or a pattern or text of the other
//                        width than the routine's
//   fao_scan_mismatch    a value read under "!=" differs from the record's; slots filled before stay
//   fao_scan_no_color_parser   a "!C" met before the colour parser was registered
// The text is never changed; stored pointers are valid only while the text lives. Slots filled before
// a failure stay filled.
#ifndef LUMORA_RTL_TEXT_FAO_SCAN_H
#define LUMORA_RTL_TEXT_FAO_SCAN_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rtl/text/cond_value.h"
#include "rtl/text/fao_slot.h"
#include "rtl/text/string_desc.h"

inline constexpr Cond_value fao_scan_mismatch = 0;
// The colour texts belong to the colour-value code, which registers its parser at start-up; until it
// has, "!C" cannot read a colour and says so with the library's own "no YMCK or RGB" error rather than
// with zazo_illcnf, which would blame the text.
inline constexpr Cond_value fao_scan_no_color_parser = zazo_noymckrgb;

// The characters "!C" hands to the colour parser.
inline constexpr std::string_view fao_scan_color_chars = "YMCK0123456789";
inline constexpr std::u16string_view fao_scan_color_chars_w = u"YMCK0123456789";

// ---- Entry points. A null pattern or text reads as empty.

[[nodiscard]] Cond_value fao_scan(const String_desc* pattern, const String_desc* text, std::span<Fao_slot> record);
[[nodiscard]] Cond_value fao_scan_w(const String_desc* pattern, const String_desc* text, std::span<Fao_slot> record);
// The text as a pointer and a length in units.
[[nodiscard]] Cond_value fao_scan_chars(const String_desc* pattern, const char* text, std::size_t length,
                                        std::span<Fao_slot> record);
[[nodiscard]] Cond_value fao_scan_chars_w(const String_desc* pattern, const char16_t* text, std::size_t length,
                                          std::span<Fao_slot> record);

// The matching loop behind them, over the units themselves.
[[nodiscard]] Cond_value fao_scan_engine(std::span<const char> pattern, std::span<const char> text,
                                         std::span<Fao_slot> record);
[[nodiscard]] Cond_value fao_scan_engine_w(std::span<const char16_t> pattern, std::span<const char16_t> text,
                                           std::span<Fao_slot> record);

// ---- Item readers of the scan, on a cursor that they move past what they read.

// An integer at the cursor (no blanks skipped): an optional "-", then digits of the radix ("0"-"9",
// then "A"-"Z" or "a"-"z" for 10-35), wrapping on overflow. A prefix changes the radix: "%B" base 2,
// "%O" octal, "%D" decimal, "%X" hexadecimal, and "%C" followed by any character gives that
// character's code (a byte's or a unit's unsigned value); the prefix letters in either case. 1 with
// *value on success; 0 with cursor and *value unchanged when no digit (or no character) follows.
int scan_read_int(std::span<const char>& cursor, std::int32_t* value, unsigned radix) noexcept;
int scan_read_int_w(std::span<const char16_t>& cursor, std::int32_t* value, unsigned radix) noexcept;

// The run of units at the cursor that belong to the set, into *run (when given). 1 when the run is not
// empty; 0 with cursor and *run unchanged otherwise.
int scan_span_set(std::string_view set, std::span<const char>& cursor, std::span<const char>* run) noexcept;
int scan_span_set_w(std::u16string_view set, std::span<const char16_t>& cursor,
                    std::span<const char16_t>* run) noexcept;

// ---- The colour parser "!C" reads through.

// Each entry reads letter-and-number pairs keyed "YMCK" (either case) from the whole text into the
// four reals (Y, M, C, K; channels without a number 0) and returns 1 when at least one number was
// read, else 0; with a rest wanted it stops at a letter outside the key and assigns what follows to
// it. "!C" wants no rest.
struct Fao_color_parsers {
    int (*parse_ymck8)(std::span<float, 4> ymck, const String_desc* text, String_desc* rest);
    int (*parse_ymck16)(std::span<float, 4> ymck, const String_desc* text, String_desc* rest);
};

// Registers the record, which is borrowed: it must stay alive and unchanged until it is replaced or
// the process ends; true. Null removes the registration. A record with a null entry is refused with
// false, and what was registered stays. Safe from any thread; a scan running meanwhile uses either
// the old record or the new one. The colour values register theirs (values_register_services).
bool fao_register_color_parsers(const Fao_color_parsers* parsers) noexcept;

// The registered record, or null when none is.
const Fao_color_parsers* fao_color_parsers() noexcept;

#endif  // LUMORA_RTL_TEXT_FAO_SCAN_H
