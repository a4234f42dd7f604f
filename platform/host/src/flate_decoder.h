// Inflating /FlateDecode data (ISO 32000-1, 7.4.4): zlib's format (RFC 1950), a header, the deflate
// blocks (RFC 1951) and the Adler-32 checksum of what they decode to, read with zlib as the PDF
// library's own inflater reads it, so that whole data decodes to the same bytes. Unlike it, this one
// tells data that did not decode: the library takes a checksum that differs for the data's end and
// only warns of data that ends before its last block, so a transfer that changed a byte of the data
// (CR LF made LF) or a stream cut short in place passed for data that decoded.
#ifndef LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H
#define LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <memory>
#include <vector>

struct z_stream_s;

namespace host {

// Compressed bytes in, what they decode to out. The data decoded when zlib reached the end of its last
// block and the 4 bytes after it, where there are 4, are the checksum of what it decoded to; data that
// lacks only its checksum, every block there, decoded too (some writers leave it out), and so did
// empty data (no bytes at all), which decodes to nothing, as the library's inflater takes it. What
// follows the checksum is passed over. Data that zlib refuses (a header or a block it cannot read, a
// checksum that differs) ends the decoding with std::runtime_error as zlib finds it, and data that ends
// before its last block with std::runtime_error at finish(); zlib running short of storage is
// std::bad_alloc, never damage.
class Flate_decoder final : public Pipeline {
public:
    explicit Flate_decoder(Pipeline* into);
    ~Flate_decoder() override;
    Flate_decoder(const Flate_decoder&) = delete;
    Flate_decoder& operator=(const Flate_decoder&) = delete;

    void write(unsigned char const* data, size_t length) override;
    void finish() override;

private:
    // Inflates what zlib's input holds, passing on what it decodes to, until zlib needs more input.
    void inflate_held_input();

    struct Zlib_end {
        void operator()(z_stream_s* stream) const;
    };
    std::unique_ptr<z_stream_s, Zlib_end> zlib_;  // made at the first byte
    std::vector<unsigned char> decoded_;          // what one call of zlib decodes to, at most
    bool last_block_ended_ = false;
    bool checksum_read_ = false;  // zlib's end of the data: the checksum read and found to match
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_FLATE_DECODER_H
