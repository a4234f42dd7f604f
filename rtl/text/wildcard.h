// Wildcard matching with one capture group, case-sensitive; the whole text must match.
//
//   *        any run of units (shortest first: the leftmost, shortest way of matching is the one
//            whose capture is reported)
//   %        exactly one unit
//   \x       the unit x itself; a backslash that ends the pattern matches a backslash
//   {abc}    one unit of the set; {-abc} one unit not in it; a set without its '}' never matches
//   ( )      the first '(' starts the capture and the last ')' after it ends it; both match nothing
//   other    itself
//
// Matching takes time proportional to pattern length times text length at worst; it keeps no state.
#ifndef LUMORA_RTL_TEXT_WILDCARD_H
#define LUMORA_RTL_TEXT_WILDCARD_H

#include <cstddef>
#include <span>

#include "rtl/text/string_desc.h"

// 1 when the whole text matches, else 0. On a match the capture's start and end (unit indexes into
// the text) go to the outputs when given; without a complete capture both are the text's length.
int scan_wildcard_core(std::span<const char> pattern, std::span<const char> text, std::size_t* capture_start,
                       std::size_t* capture_end) noexcept;
int scan_wildcard_core_w(std::span<const char16_t> pattern, std::span<const char16_t> text, std::size_t* capture_start,
                         std::size_t* capture_end) noexcept;

// The same over descriptors, the capture as an offset and a length (no capture: the text's length
// and 0).
int scan_match_wildcard(const String_desc* pattern, const String_desc* text, int* capture_offset,
                        int* capture_length) noexcept;
int scan_match_wildcard_w(const String_desc* pattern, const String_desc* text, int* capture_offset,
                          int* capture_length) noexcept;

#endif  // LUMORA_RTL_TEXT_WILDCARD_H
