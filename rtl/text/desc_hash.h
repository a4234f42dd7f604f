// Hashing and exact equality of descriptor texts.
//
// These are the routines the hash maps, the message catalogue, the profile cache and the XML model
// key their entries with, so their values are fixed: changing the hash moves every entry to another
// bucket. Lengths follow the descriptor rule (the count word for class 7, else the length field).
// A descriptor with a null pointer reads as empty text.
#ifndef LUMORA_RTL_TEXT_DESC_HASH_H
#define LUMORA_RTL_TEXT_DESC_HASH_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// h = h * 33 + unit from 0, wrapping modulo 2^32. The 8-bit twin takes each byte as a signed value
// (0xE9 contributes -23), the 16-bit twin takes units unsigned; both give 3299 for "ab".
std::uint32_t dsc_hash_n(const String_desc* text) noexcept;
std::uint32_t dsc_hash_w(const String_desc* text) noexcept;

// 1 when both texts have the same length and the same units (case-sensitive), else 0. Two empty
// texts are equal.
int dsc_equal8(const String_desc* a, const String_desc* b) noexcept;
int dsc_equals_w(const String_desc* a, const String_desc* b) noexcept;

// The same against a NUL-terminated text; a null text counts as empty.
int dsc_equals_cstr_n(const String_desc* a, const char* text) noexcept;
int dsc_equals_cstr_w(const String_desc* a, const char16_t* text) noexcept;

#endif  // LUMORA_RTL_TEXT_DESC_HASH_H
