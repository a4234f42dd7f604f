// A stream's data read decoded, as the PDF library decodes it, and no more of it than the viewer
// decodes of any one stream (max_decoded_stream_bytes): what stopped a read is told apart, damage from
// a stream that is only larger than the viewer reads.
#ifndef LUMORA_PLATFORM_HOST_SRC_STREAM_DECODING_H
#define LUMORA_PLATFORM_HOST_SRC_STREAM_DECODING_H

#include <qpdf/Constants.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <string_view>
#include <vector>

#include "viewer_internal.h"

namespace host {

// Passes the decoded bytes on to `into` up to `most` of them; a byte past them ends the decoding with
// an exception whose words tells_of_decoding_bound knows, and `into` never sees it.
class Decoding_bound final : public Pipeline {
public:
    explicit Decoding_bound(Pipeline* into, std::size_t most = max_decoded_stream_bytes);
    void write(unsigned char const* data, size_t length) override;
    void finish() override;

private:
    std::size_t most_;
    std::size_t passed_ = 0;
};

// Ends a decoding past `most` bytes, in the words tells_of_decoding_bound knows (std::length_error).
[[noreturn]] void raise_past_decoding_bound(std::size_t most);

// Whether a message (the PDF library's warning of a stream it could not decode, which carries the
// decoder's words) tells of a stream that decodes past max_decoded_stream_bytes.
bool tells_of_decoding_bound(std::string_view text);
// Whether one of the PDF library's warnings does.
bool tells_of_decoding_bound(const std::vector<QPDFExc>& warnings);

// How a read of a stream's decoded data ended.
enum class Stream_read {
    whole,
    // Its filters are not all among those decoded at the level asked for: nothing was read.
    unfilterable,
    // It decodes to more than the bytes asked for: no damage, and its warnings are dropped.
    past_bound,
    // Its data does not decode: damage, whose warnings stay on the document's list where the caller
    // keeps them (there the document's losses take them, document_losses.h).
    damaged,
};

// Decodes `stream`'s data with the filters of `level` into `into`: all of it, or up to where the read
// ended, at most `most` bytes of it. The warnings of a whole read are dropped, as are those of a read
// past `most`; those of damage are kept on the document's list or dropped as `damage` says. Raises
// std::bad_alloc when storage runs out, in the PDF library's words too.
[[nodiscard]] Stream_read read_stream_data(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, Pipeline& into,
                                           std::size_t most = max_decoded_stream_bytes,
                                           Read_warnings damage = Read_warnings::keep);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_STREAM_DECODING_H
