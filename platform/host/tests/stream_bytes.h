// Stream data for the viewer's tests: bytes compressed as /FlateDecode holds them, and bytes that do
// not repeat, so that a piece decoded out of order, twice or wrongly shows.
#ifndef LUMORA_PLATFORM_HOST_TESTS_STREAM_BYTES_H
#define LUMORA_PLATFORM_HOST_TESTS_STREAM_BYTES_H

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// `data` compressed as a stream's /FlateDecode filter holds it.
inline std::string deflated(const std::string& data)
{
    Pl_Buffer held("deflated");
    Pl_Flate deflate("deflate", &held, Pl_Flate::a_deflate);
    deflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    deflate.finish();
    const std::unique_ptr<Buffer> buffer(held.getBuffer());
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// `data` in zlib's format, compressed at `level` (0: stored blocks only, as a writer stores data that
// does not compress).
inline std::string compressed_at_level(const std::string& data, int level)
{
    uLongf size = ::compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                    static_cast<uLong>(data.size()), level) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// `size` bytes that do not repeat, a different run for each `seed`.
inline std::string counting_bytes(std::size_t size, std::uint32_t seed = 12345)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245U + 12345U;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

#endif  // LUMORA_PLATFORM_HOST_TESTS_STREAM_BYTES_H
