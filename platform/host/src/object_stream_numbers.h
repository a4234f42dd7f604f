// The numbers of the objects an object stream holds (ISO 32000-1, 7.5.7): its header, /N pairs of an
// object's number and its offset in the stream's decoded data, before the first object (/First).
#ifndef LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H
#define LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>
#include <vector>

namespace host {

// The most bytes of an object stream's header that are decoded and read: some 1.5 million objects.
// A header that says it runs longer is read no further than this.
inline constexpr std::size_t object_stream_header_most_bytes = 16U * 1024U * 1024U;

// The numbers `stream` holds, in the order of its header, read as the PDF library reads them when it
// takes an object from the stream: /N pairs of integers, all of them, or the stream gives none.
// Nothing when `stream` is no object stream (no stream, or its /Type not /ObjStm) or its header
// cannot be read so (its data does not decode, /N or /First is missing, a pair is not two integers):
// the library takes no object from such a stream. Only the header's bytes are decoded and kept; the
// warnings the decoding adds are not kept on the document. Raises std::bad_alloc when storage runs
// out, in the PDF library's words too.
std::optional<std::vector<int>> object_stream_numbers(QPDFObjectHandle stream);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H
