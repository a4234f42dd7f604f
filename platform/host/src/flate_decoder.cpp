// Inflating /FlateDecode data (see flate_decoder.h).
#include "flate_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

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
    } else if (stream.msg != nullptr && std::string_view(stream.msg) == "incorrect data check") {
        why = "the data's checksum is not that of what it decodes to";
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
    if (length == 0 || checksum_read_) return;
    if (!zlib_) {
        decoded_.resize(decoded_piece_bytes);
        auto stream = std::make_unique<z_stream>();
        // The zlib format, as the library's inflater reads it (inflateInit: a window of up to 32 KiB).
        const int started = ::inflateInit(stream.get());
        if (started != Z_OK) raise_not_decoded(*stream, started);
        zlib_.reset(stream.release());
    }
    // zlib counts its input in an unsigned int: the data is handed over in pieces that fit one.
    while (length > 0 && !checksum_read_) {
        const std::size_t piece = std::min<std::size_t>(length, UINT_MAX);
        zlib_->next_in = const_cast<Bytef*>(data);
        zlib_->avail_in = static_cast<uInt>(piece);
        inflate_held_input();
        data += piece;
        length -= piece;
    }
}

void Flate_decoder::inflate_held_input()
{
    for (;;) {
        zlib_->next_out = decoded_.data();
        zlib_->avail_out = static_cast<uInt>(decoded_.size());
        // Stopping at each block's end tells when the last block ended: the data is whole up to there
        // even where its checksum never comes.
        const int result = ::inflate(zlib_.get(), Z_BLOCK);
        if ((zlib_->data_type & (in_last_block | at_block_end)) == (in_last_block | at_block_end)) {
            last_block_ended_ = true;
        }
        const std::size_t decoded = decoded_.size() - zlib_->avail_out;
        if (decoded > 0) getNext()->write(decoded_.data(), decoded);
        if (result == Z_STREAM_END) {
            checksum_read_ = true;
            return;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) raise_not_decoded(*zlib_, result);
        // Z_BUF_ERROR: zlib could take no step, for want of input.
        if (result == Z_BUF_ERROR || (zlib_->avail_in == 0 && zlib_->avail_out != 0)) return;
    }
}

void Flate_decoder::finish()
{
    if (zlib_ && !checksum_read_ && !last_block_ended_) {
        throw std::runtime_error("Flate decoding: the data ends before its last block");
    }
    getNext()->finish();
}

}  // namespace host
