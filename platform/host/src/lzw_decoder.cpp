// LZW decoding (see lzw_decoder.h).
#include "lzw_decoder.h"

#include <stdexcept>

namespace host {

namespace {

constexpr unsigned clear_code = 256;
constexpr unsigned end_code = 257;
constexpr unsigned first_entry = 258;
constexpr unsigned table_end = 4096;

}  // namespace

Lzw_decoder::Lzw_decoder(Pipeline* into, bool early_change)
    : Pipeline("LZW decoder", into), early_change_(early_change ? 1 : 0)
{
    table_.reserve(table_end - first_entry);
}

void Lzw_decoder::write(unsigned char const* data, size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        held_ = (held_ << 8) | data[i];
        held_bits_ += 8;
        // A code is at least 9 bits: a byte completes at most one.
        if (held_bits_ >= code_bits_) {
            held_bits_ -= code_bits_;
            const unsigned code = (held_ >> held_bits_) & ((1U << code_bits_) - 1);
            held_ &= (1U << held_bits_) - 1;
            take_code(code);
        }
    }
}

void Lzw_decoder::finish()
{
    getNext()->finish();
}

unsigned char Lzw_decoder::first_byte_of(unsigned code) const
{
    return code < clear_code ? static_cast<unsigned char>(code) : table_[code - first_entry].first;
}

void Lzw_decoder::put_string_of(unsigned code)
{
    // Each entry extends an earlier code's string: none is longer than the table, and it is put
    // together from its end.
    unsigned char* const end = string_.data() + string_.size();
    unsigned char* at = end;
    while (code >= first_entry) {
        const Entry& entry = table_[code - first_entry];
        *--at = entry.last;
        code = entry.prefix;
    }
    *--at = static_cast<unsigned char>(code);
    getNext()->write(at, static_cast<std::size_t>(end - at));
}

void Lzw_decoder::take_code(unsigned code)
{
    if (ended_) return;
    if (code == clear_code) {
        table_.clear();
        code_bits_ = 9;
    } else if (code == end_code) {
        ended_ = true;
    } else {
        const auto entries = static_cast<unsigned>(table_.size());
        // A code names an entry the table holds, or the one entry it is about to make: none is made for
        // the first code after a clear (or at the start), whose table is empty.
        const bool makes_entry = last_code_ != clear_code;
        if (code >= first_entry && code - first_entry >= entries + (makes_entry ? 1 : 0)) {
            throw std::runtime_error("LZW decoding: code " + std::to_string(code) + " names no entry of the table");
        }
        if (makes_entry) {
            // The string of the code before and the first byte of this one's: for the entry this very
            // code makes (the encoder used it as it made it), that of the code before.
            const unsigned char added =
                code - first_entry == entries && code >= first_entry ? first_byte_of(last_code_) : first_byte_of(code);
            const unsigned made = first_entry + entries;
            if (made == table_end) throw std::runtime_error("LZW decoding: the table is full");
            table_.push_back({static_cast<std::uint16_t>(last_code_), added, first_byte_of(last_code_)});
            const unsigned widening = made + early_change_;
            if (widening == 511 || widening == 1023 || widening == 2047) ++code_bits_;
        }
        put_string_of(code);
    }
    last_code_ = code;
}

}  // namespace host
