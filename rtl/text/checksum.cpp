#include "rtl/text/checksum.h"

#include <algorithm>
#include <span>

namespace {

// RFC 1950: the largest prime below 2^16.
constexpr std::uint32_t adler_base = 65521;
// The most bytes that can be summed before s2 must be reduced to stay within 32 bits (RFC 1950's
// NMAX: 255 n (n + 1) / 2 + (n + 1) (BASE - 1) <= 2^32 - 1).
constexpr std::size_t adler_chunk = 5552;

}  // namespace

std::uint32_t util_adler32_checksum(std::uint32_t adler, const std::uint8_t* buffer, std::size_t length) noexcept
{
    if (buffer == nullptr) {
        return util_adler32_start;
    }
    std::uint32_t s1 = adler & 0xFFFFu;
    std::uint32_t s2 = adler >> 16;
    std::span<const std::uint8_t> rest(buffer, length);
    while (!rest.empty()) {
        const auto chunk = rest.first(std::min(rest.size(), adler_chunk));
        for (const std::uint8_t b : chunk) {
            s1 += b;
            s2 += s1;
        }
        s1 %= adler_base;
        s2 %= adler_base;
        rest = rest.subspan(chunk.size());
    }
    return (s2 << 16) | s1;
}
