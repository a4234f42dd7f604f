// Reads the frame header of arbitrary bytes as the tile worker reads a downloaded tile (the first of
// SOF0 to SOF15, and whether the page takes its kind), and checks that its markers run whole. Both
// must stay inside the bytes (the input is copied to a block of exactly its size, so the sanitizer
// sees any overread), a size reported must come from a frame header inside them, and bytes taken as
// whole hold an end-of-image marker after a start-of-image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string_view>

#include "plugin/tile_worker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto copy = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
    if (size > 0) std::memcpy(copy.get(), data, size);
    Tile_jpeg_frame frame;
    frame.width = -1;
    frame.height = -1;
    if (tile_jpeg_frame(copy.get(), size, &frame) == 1) {
        if (frame.width < 0 || frame.width > 65535 || frame.height < 0 || frame.height > 65535 ||
            frame.components < 0 || frame.components > 255) {
            std::fprintf(stderr, "frame values outside what two bytes hold\n");
            std::abort();
        }
        // Only a frame header (SOF0 to SOF15) gives a frame, and the page takes baseline and
        // progressive ones alone.
        const unsigned marker = frame.marker;
        if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC ||
            tile_jpeg_page_takes(frame) != (marker == 0xC0 || marker == 0xC2)) {
            std::fprintf(stderr, "a frame from a marker that is no frame header\n");
            std::abort();
        }
        std::int32_t width = -1;
        std::int32_t height = -1;
        if (tile_jpeg_size(copy.get(), size, &width, &height) != 1 || width != frame.width || height != frame.height) {
            std::abort();
        }
    } else if (frame.width != -1 || frame.height != -1) {
        std::fprintf(stderr, "a failed read changed its output\n");
        std::abort();
    }
    if (tile_jpeg_whole(copy.get(), size)) {
        const std::string_view bytes(reinterpret_cast<const char*>(copy.get()), size);
        const std::size_t start = bytes.find("\xFF\xD8");
        if (start == std::string_view::npos || bytes.find("\xFF\xD9", start + 2) == std::string_view::npos) {
            std::fprintf(stderr, "taken as whole without its start and end markers\n");
            std::abort();
        }
    }
    return 0;
}
