// The viewer's own decoders of the filters whose data expands (ISO 32000-1, 7.4.4 /FlateDecode and
// /LZWDecode with their predictors, 7.4.5 /RunLengthDecode), registered with the PDF library in place
// of its own. The
// library decodes a stream whole into memory wherever it reads one itself (an object stream as it
// takes an object from it, a cross-reference stream, a page's content), with no bound of its own: a
// file of one megabyte whose object stream inflates to a gigabyte cost gigabytes of memory and a
// minute at the open. These decode as the library's do (zlib as its inflater reads it, its own
// run-length decoder, LZW and the PNG and TIFF predictors as it decodes them), but for Flate data that
// did not decode, which its inflater takes (flate_decoder.h), and end a stream's decoding past
// max_decoded_stream_bytes, in words that tells_of_decoding_bound knows (stream_decoding.h); the
// library then tells the stream as one it could not decode.
#ifndef LUMORA_PLATFORM_HOST_SRC_BOUNDED_FILTERS_H
#define LUMORA_PLATFORM_HOST_SRC_BOUNDED_FILTERS_H

namespace host {

// Registers the decoders with the PDF library for the whole process (its filters are the process's
// own); a second call changes nothing. Called before the viewer reads a document.
void register_bounded_filters();

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_BOUNDED_FILTERS_H
