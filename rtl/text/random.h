// The library's 15-bit pseudo-random numbers: a linear congruential generator over one process-wide
// seed (seed * 214013 + 2531011 modulo 2^32, the result bits 16-30 of the new seed). The sequence is
// fixed by the seed, which starts at 1.
//
// The seed is shared by all threads without a lock: concurrent callers may draw the same number, but
// every access is atomic, so none of them sees a torn value.
#ifndef LUMORA_RTL_TEXT_RANDOM_H
#define LUMORA_RTL_TEXT_RANDOM_H

#include <cstdint>

void util_random_seed(std::uint32_t seed) noexcept;
// The current time in seconds, its low 32 bits with their four bytes in reverse order.
void util_random_seed_time() noexcept;
// Seed 1: the sequence starts again at 41, 18467, 6334, ...
void util_random_reset() noexcept;
// The next number, 0 to 32767.
int util_random_next() noexcept;
// The next number divided by 32767, drawn again while that is 1: a float in [0, 1).
float util_random_unit() noexcept;

#endif  // LUMORA_RTL_TEXT_RANDOM_H
