// VAX F_floating words, the real format of the library's binary colour records (conversion data files,
// packed colour values): a little-endian 32-bit word whose low 16 bits hold the sign (bit 15), an
// 8-bit exponent with excess 128 (bits 7-14) and the top 7 fraction bits, and whose high 16 bits hold
// the low 16 fraction bits. Against an IEEE single the two halves are swapped and the exponent is 2
// higher.
#ifndef LUMORA_RTL_TEXT_VAX_FLOAT_H
#define LUMORA_RTL_TEXT_VAX_FLOAT_H

#include <cstdint>

// The IEEE single of a VAX word. An exponent field of 0 is a VAX zero (a sign bit with it is VAX's
// reserved operand); both that and the field 1, whose values lie below the IEEE normal range and
// which the plain rule would turn into infinities and NaN, read as 0. Every other word converts by
// the rule: exponent field minus 2, halves swapped.
float util_vax_to_float(std::uint32_t word) noexcept;

// The VAX word of an IEEE single: 0 for zeros, subnormals and NaN; magnitudes beyond the VAX range
// (2^127 and above, infinities) become the largest VAX magnitude with their sign.
std::uint32_t util_float_to_vax(float value) noexcept;

#endif  // LUMORA_RTL_TEXT_VAX_FLOAT_H
