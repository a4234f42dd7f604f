// The RC4 stream cipher: key schedule and keystream. The library offers it to its users; it holds no
// key of its own.
#ifndef LUMORA_RTL_TEXT_RC4_H
#define LUMORA_RTL_TEXT_RC4_H

#include <array>
#include <cstdint>
#include <span>

// The cipher state: the 256-byte permutation, then the two indices.
struct Rc4_state {
    std::array<std::uint8_t, 256> permutation{};
    std::uint8_t i = 0;
    std::uint8_t j = 0;
};

// The key schedule over the key bytes, cycling through them. 1, or 0 for an empty key (which cannot
// be cycled through), with the state untouched.
int util_rc4_init(Rc4_state* state, std::span<const std::uint8_t> key) noexcept;

// XORs the keystream into the bytes in place; encrypting and decrypting are the same operation.
void util_rc4_crypt(Rc4_state* state, std::span<std::uint8_t> bytes) noexcept;

#endif  // LUMORA_RTL_TEXT_RC4_H
