// LZW decoding (ISO 32000-1, 7.4.4.2): codes of 9 to 12 bits, from each byte's highest bit on; 256
// clears the table, 257 ends the data, and each code after the first since a clear adds the string
// of the code before it and the first byte of its own to the table, from 258 on.
#ifndef LUMORA_PLATFORM_HOST_SRC_LZW_DECODER_H
#define LUMORA_PLATFORM_HOST_SRC_LZW_DECODER_H

#include <qpdf/Pipeline.hh>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Codes in, the strings they stand for out, as the PDF library's own decoder puts them: the code
// width grows one code early with `early_change` (/EarlyChange 1, the default), at the entries 511,
// 1023 and 2047 otherwise. A code that names neither an entry of the table nor the one entry it makes
// (none is made by the first code after a clear or at the start), or an entry past 4095, ends the
// decoding with std::runtime_error; what follows the end code, and bits short of a code at the end,
// are passed over.
class Lzw_decoder final : public Pipeline {
public:
    Lzw_decoder(Pipeline* into, bool early_change);
    void write(unsigned char const* data, size_t length) override;
    void finish() override;

private:
    void take_code(unsigned code);
    unsigned char first_byte_of(unsigned code) const;
    void put_string_of(unsigned code);

    // An entry: the code whose string it extends, the byte it adds, and the string's first byte.
    struct Entry {
        std::uint16_t prefix;
        unsigned char last;
        unsigned char first;
    };
    std::vector<Entry> table_;
    std::array<unsigned char, 4096> string_{};  // an entry's string, put together from its end
    unsigned early_change_;
    unsigned code_bits_ = 9;
    std::uint32_t held_ = 0;  // the bits read and not yet taken, the last `held_bits_` of them
    unsigned held_bits_ = 0;
    unsigned last_code_ = 256;
    bool ended_ = false;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_LZW_DECODER_H
