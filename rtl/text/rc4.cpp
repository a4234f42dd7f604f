/*
 * Implements the cipher with its whole position kept in the caller's state, so the key schedule
 * must run first and successive crypt calls continue one keystream: 3 bytes and then 5 come out
 * the same as 8 at once.
 */
#include "rtl/text/rc4.h"

#include <utility>

int util_rc4_init(Rc4_state* state, std::span<const std::uint8_t> key) noexcept
{
    if (key.empty()) {
        return 0;
    }
    auto& s = state->permutation;
    for (std::size_t k = 0; k < s.size(); ++k) {
        s[k] = static_cast<std::uint8_t>(k);
    }
    std::uint8_t j = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // The cast reduces the sum modulo 256, which keeps the index inside the permutation.
        j = static_cast<std::uint8_t>(j + s[k] + key[k % key.size()]);
        std::swap(s[k], s[j]);
    }
    state->i = 0;
    state->j = 0;
    return 1;
}

void util_rc4_crypt(Rc4_state* state, std::span<std::uint8_t> bytes) noexcept
{
    auto& s = state->permutation;
    std::uint8_t i = state->i;
    std::uint8_t j = state->j;
    for (std::uint8_t& b : bytes) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        b ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    state->i = i;
    state->j = j;
}
