// The numbers of the objects an object stream holds (ISO 32000-1, 7.5.7): its header, /N pairs of an
// object's number and its offset in the stream's decoded data, before the first object (/First).
#ifndef LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H
#define LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <vector>

namespace host {

// The most bytes of an object stream's header that are decoded and read: some 1.5 million objects.
// A header that says it runs longer cannot be read whole.
inline constexpr std::size_t object_stream_header_most_bytes = 16U * 1024U * 1024U;

// What an object stream's header says of the objects it holds.
struct Object_stream_numbers {
    enum class Kind {
        // No object stream: no stream, or a stream whose /Type is not /ObjStm.
        none,
        // The header read whole: `numbers` in its order.
        listed,
        // An object stream whose header cannot be read as the PDF library reads it (its data does not
        // decode with the filters the library decodes object streams with, /N or /First is missing or
        // negative, a pair is not two integers, the header runs past object_stream_header_most_bytes):
        // it may hold any number.
        unreadable,
    };
    Kind kind = Kind::none;
    std::vector<int> numbers;
};

// The numbers `stream` holds, read as the PDF library reads them when it takes an object from the
// stream: its data decoded with every filter the library decodes object streams with (RunLength
// too), then /N pairs of integers. Only the header's bytes are decoded and kept; the warnings the
// decoding adds are not kept on the document. Raises std::bad_alloc when storage runs out, in the PDF
// library's words too.
Object_stream_numbers object_stream_numbers(QPDFObjectHandle stream);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_OBJECT_STREAM_NUMBERS_H
