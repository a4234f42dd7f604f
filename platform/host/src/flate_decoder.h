// Inflating /FlateDecode data (ISO 32000-1, 7.4.4): zlib's format (RFC 1950), a header, the deflate
// blocks (RFC 1951) and the Adler-32 checksum of what they decode to, read with zlib as the PDF
// library's own inflater reads it, so that whole data decodes to the same bytes. Unlike it, this one
// tells data that did not decode: the library takes a checksum that differs for the data's end and
// only warns of data that ends before its last block, so a transfer that changed a byte of the data
// (CR LF made LF) or a stream cut short in place passed for data that decoded.
#ifndef LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H
#define LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H

#include <qpdf/Pipeline.hh>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

struct z_stream_s;

namespace host {

// Compressed bytes in, what they decode to out. The data decoded when zlib reached the end of its last
// block and the bytes after it are the checksum of what it decoded to (RFC 1950, 2.2: ADLER32, most
// significant byte first), as many of its 4 bytes as are there, all of them compared; what follows
// the checksum is passed over. Data with nothing after its last block but PDF white space lacks only
// its checksum and decoded too (some writers leave it out, and count the line end before "endstream"
// in its /Length), and so did empty data (no bytes at all), which decodes to nothing, as the library's
// inflater takes it. Data that zlib refuses (a header or a block it cannot read) ends the decoding with
// std::runtime_error as zlib finds it; so does a checksum that differs, as soon as its 4 bytes are read
// (at finish() where they are white space, which may go on, or where fewer came), and data that ends
// before its last block, at finish(). zlib running short of storage is std::bad_alloc, never damage.
class Flate_decoder final : public Pipeline {
public:
    explicit Flate_decoder(Pipeline* into);
    ~Flate_decoder() override;
    Flate_decoder(const Flate_decoder&) = delete;
    Flate_decoder& operator=(const Flate_decoder&) = delete;

    void write(unsigned char const* data, size_t length) override;
    void finish() override;

private:
    // Inflates what zlib's input holds, passing on what it decodes to, until zlib needs more input or
    // the last block has ended.
    void inflate_held_input();
    // Takes bytes that follow the last block: the checksum's, then what is passed over.
    void take_bytes_after_last_block(unsigned char const* data, std::size_t length);
    // Raises std::runtime_error unless the bytes after the last block are the checksum's first ones, or
    // PDF white space only.
    void check_bytes_after_last_block() const;

    struct Zlib_end {
        void operator()(z_stream_s* stream) const;
    };
    std::unique_ptr<z_stream_s, Zlib_end> zlib_;  // made at the first byte
    std::vector<unsigned char> decoded_;          // what one call of zlib decodes to, at most
    bool last_block_ended_ = false;
    std::array<unsigned char, 4> checksum_{};  // the bytes after the last block, up to 4
    std::size_t checksum_bytes_ = 0;
    bool white_space_after_last_block_ = true;  // every byte after the last block is PDF white space
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H
