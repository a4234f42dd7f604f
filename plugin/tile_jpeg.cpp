// The frame header of a JPEG file (ITU-T T.81, B.2.2): enough to know the image's size and number of
// components before handing the bytes to the viewer.
#include "plugin/tile_worker.h"

#include <span>

namespace {

// Reads a big-endian 16-bit value at `at`; the caller has checked that two bytes remain.
std::int32_t be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (static_cast<std::int32_t>(bytes[at]) << 8) | bytes[at + 1];
}

// Markers followed by a length field that the walk skips over (T.81 B.1.1.4): DHT, SOS, DQT, APPn, COM.
bool has_length(std::uint8_t marker)
{
    return marker == 0xC4 || marker == 0xDA || marker == 0xDB || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

}  // namespace

int tile_jpeg_frame(const std::uint8_t* data, std::size_t count, Tile_jpeg_frame* frame)
{
    if (data == nullptr || frame == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(data, count);
    std::size_t at = 0;
    bool found = false;
    for (std::size_t start = 0; start < tile_jpeg_search && count >= 2 && start <= count - 2; ++start) {
        if (bytes[start] == 0xFF && bytes[start + 1] == 0xD8) {
            at = start + 2;
            found = true;
            break;
        }
    }
    if (!found) return 0;
    while (at < count) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        if (count - at < 2) return 0;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xC0 || marker == 0xC2) {
            // FF Cn, length (2), precision (1), height (2), width (2), components (1).
            if (count - at < 9) return 0;
            frame->height = be16(bytes, at + 5);
            frame->width = be16(bytes, at + 7);
            frame->components = count - at >= 10 ? bytes[at + 9] : 0;
            return 1;
        }
        if (has_length(marker)) {
            if (count - at < 5) return 0;
            const auto skip = static_cast<std::size_t>(2 + be16(bytes, at + 2));
            if (count - at <= skip) return 0;
            at += skip;
        } else {
            at += 2;
        }
    }
    return 0;
}

int tile_jpeg_size(const std::uint8_t* bytes, std::size_t count, std::int32_t* width, std::int32_t* height)
{
    Tile_jpeg_frame frame;
    if (width == nullptr || height == nullptr || tile_jpeg_frame(bytes, count, &frame) == 0) return 0;
    *width = frame.width;
    *height = frame.height;
    return 1;
}
