// Internal to the text run-time: how the facility tables are spelled out.
//
// The tables list the keys of several thousand messages, of which the program knows few by name: the
// rest are named by the message files alone. So that every table still has its full count of keys at
// the right positions (and so every value and key index is right), each position without a known key
// holds a synthesised one, "msg_" and the four lower-case hexadecimal digits of the low 16 bits of
// its value (severity 0): position 2 of the table based at 0x08018008 is "msg_8018". Synthesised keys
// cannot collide with each other within a facility, since a facility's tables cover separate number
// ranges, nor with known keys, none of which has that form.
#ifndef LUMORA_RTL_TEXT_FACILITY_KEYS_H
#define LUMORA_RTL_TEXT_FACILITY_KEYS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "rtl/text/cond_value.h"

namespace facility_keys {

struct Named {
    Cond_value value;  // the message's value, any severity
    const char* key;   // without the prefix
};

inline constexpr std::size_t synth_size = 9;  // "msg_" + 4 digits + NUL

template <std::size_t N>
using Synth_texts = std::array<std::array<char, synth_size>, N>;

template <std::size_t N>
constexpr Synth_texts<N> synthesise(Cond_value base)
{
    constexpr const char* digits = "0123456789abcdef";
    Synth_texts<N> texts{};
    for (std::size_t j = 0; j < N; ++j) {
        const std::uint32_t low = (base + static_cast<std::uint32_t>(j << 3)) & 0xFFFFU;
        texts[j] = {'m',
                    's',
                    'g',
                    '_',
                    digits[(low >> 12) & 0xFU],
                    digits[(low >> 8) & 0xFU],
                    digits[(low >> 4) & 0xFU],
                    digits[low & 0xFU],
                    '\0'};
    }
    return texts;
}

// The key pointers of a table: the synthesised texts, with the known keys at their positions. A known
// value outside the table stops the compilation (a throw is not a constant expression).
template <std::size_t N, std::size_t M>
constexpr std::array<const char*, N> keys(Cond_value base, const Synth_texts<N>& synth,
                                          const std::array<Named, M>& named)
{
    std::array<const char*, N> result{};
    for (std::size_t j = 0; j < N; ++j) {
        result[j] = synth[j].data();
    }
    for (const Named& n : named) {
        const Cond_value offset = cond_without_severity(n.value) - base;
        if (cond_without_severity(n.value) < base || (offset >> 3) >= N) {
            throw "known key outside its table";
        }
        result[offset >> 3] = n.key;
    }
    return result;
}

inline constexpr std::array<Named, 0> none{};

// The synthesised texts and the key pointers of the table with base Base and N keys, known keys from
// the array Known. Each instance is a static object, so the pointers into its texts stay valid.
template <Cond_value Base, std::size_t N>
inline constexpr Synth_texts<N> synth_v = synthesise<N>(Base);
template <Cond_value Base, std::size_t N, const auto& Known = none>
inline constexpr std::array<const char*, N> keys_v = keys(Base, synth_v<Base, N>, Known);

}  // namespace facility_keys

// The tables, by facility, in the order of their number ranges as the list interleaves them.
extern const Msg_facility msg_tables_zazo[6];
extern const Msg_facility msg_tables_prlm[5];
extern const Msg_facility msg_tables_tqm[2];
extern const Msg_facility msg_tables_prlp[2];
extern const Msg_facility msg_tables_ss[2];
extern const Msg_facility msg_tables_rms[11];
extern const Msg_facility msg_tables_prls[1];
extern const Msg_facility msg_tables_cxfm[1];
extern const Msg_facility msg_tables_cxfs[1];

#endif  // LUMORA_RTL_TEXT_FACILITY_KEYS_H
