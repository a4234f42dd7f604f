// Inflating /FlateDecode data (see flate_decoder.h).
#include "flate_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pdf_characters.h"

namespace host {

namespace {

// As much as the library's inflater hands on at a time.
constexpr std::size_t decoded_piece_bytes = 64 * 1024;

// zlib's data_type after a call that asked it to stop at each block's end (Z_BLOCK): whether it is in
// the data's last block, and whether it stopped right after a block's end.
constexpr int in_last_block = 64;
constexpr int at_block_end = 128;

[[noreturn]] void raise_not_decoded(const z_stream& stream, int result)
{
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    std::string why;
    if (result == Z_NEED_DICT) {
        why = "the data needs a preset dictionary";
    } else {
        why = stream.msg != nullptr ? stream.msg : "zlib answered " + std::to_string(result);
    }
    throw std::runtime_error("Flate decoding: " + why);
}

}  // namespace

void Flate_decoder::Zlib_end::operator()(z_stream_s* stream) const
{
    ::inflateEnd(stream);
    delete stream;
}

Flate_decoder::Flate_decoder(Pipeline* into) : Pipeline("Flate decoder", into) {}

Flate_decoder::~Flate_decoder() = default;

void Flate_decoder::write(unsigned char const* data, size_t length)
{
    if (length == 0) return;
    if (!last_block_ended_) {
        if (!zlib_) {
            decoded_.resize(decoded_piece_bytes);
            auto stream = std::make_unique<z_stream>();
            // The zlib format, as the library's inflater reads it (inflateInit: a window of up to 32 KiB).
            const int started = ::inflateInit(stream.get());
            if (started != Z_OK) raise_not_decoded(*stream, started);
            zlib_.reset(stream.release());
        }
        // zlib counts its input in an unsigned int: the data is handed over in pieces that fit one.
        while (length > 0 && !last_block_ended_) {
            const std::size_t piece = std::min<std::size_t>(length, UINT_MAX);
            zlib_->next_in = const_cast<Bytef*>(data);
            zlib_->avail_in = static_cast<uInt>(piece);
            inflate_held_input();
            const std::size_t taken = piece - zlib_->avail_in;
            data += taken;
            length -= taken;
        }
    }
    take_bytes_after_last_block(data, length);
}

void Flate_decoder::inflate_held_input()
{
    for (;;) {
        zlib_->next_out = decoded_.data();
        zlib_->avail_out = static_cast<uInt>(decoded_.size());
        // Stopping at each block's end tells when the last block ended: zlib then stands on a byte
        // boundary (RFC 1951, 3.2.3: the bits left of the last byte are padding), and the input that it
        // has not taken starts with the checksum, which is compared here, so that a checksum that is
        // not all there is compared too.
        const int result = ::inflate(zlib_.get(), Z_BLOCK);
        const std::size_t decoded = decoded_.size() - zlib_->avail_out;
        if (decoded > 0) getNext()->write(decoded_.data(), decoded);
        if (result != Z_OK && result != Z_BUF_ERROR) raise_not_decoded(*zlib_, result);
        if ((zlib_->data_type & (in_last_block | at_block_end)) == (in_last_block | at_block_end)) {
            last_block_ended_ = true;
            return;
        }
        // Z_BUF_ERROR: zlib could take no step, for want of input.
        if (result == Z_BUF_ERROR || (zlib_->avail_in == 0 && zlib_->avail_out != 0)) return;
    }
}

void Flate_decoder::take_bytes_after_last_block(unsigned char const* data, std::size_t length)
{
    const bool checksum_was_whole = checksum_bytes_ == checksum_.size();
    for (std::size_t i = 0; i < length && white_space_after_last_block_; ++i) {
        white_space_after_last_block_ = is_pdf_white_space(data[i]);
    }
    while (length > 0 && checksum_bytes_ < checksum_.size()) {
        checksum_[checksum_bytes_++] = *data++;
        --length;
    }
    if (!checksum_was_whole && checksum_bytes_ == checksum_.size()) check_bytes_after_last_block();
}

void Flate_decoder::check_bytes_after_last_block() const
{
    // zlib keeps the Adler-32 of all it has decoded in `adler`.
    const uLong adler = zlib_->adler;
    const std::array<unsigned char, 4> expected{
        static_cast<unsigned char>(adler >> 24 & 0xff), static_cast<unsigned char>(adler >> 16 & 0xff),
        static_cast<unsigned char>(adler >> 8 & 0xff), static_cast<unsigned char>(adler & 0xff)};
    if (std::equal(checksum_.begin(), checksum_.begin() + static_cast<std::ptrdiff_t>(checksum_bytes_),
                   expected.begin())) {
        return;
    }
    if (white_space_after_last_block_) return;
    throw std::runtime_error("Flate decoding: the data's checksum is not that of what it decodes to");
}

void Flate_decoder::finish()
{
    if (zlib_ && !last_block_ended_) {
        throw std::runtime_error("Flate decoding: the data ends before its last block");
    }
    // A checksum that differs was refused as its last byte came, unless that far the bytes were white
    // space: whether they all are is known here.
    if (zlib_) check_bytes_after_last_block();
    getNext()->finish();
}

}  // namespace host
