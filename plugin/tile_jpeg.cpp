// The frame header of a JPEG file (ITU-T T.81, B.2.2): enough to know the image's size and number of
// components before handing the bytes to the viewer; and the check that its markers run whole to the
// end of the image, so that a damaged tile never reaches the page.
#include "plugin/tile_worker.h"

#include <optional>
#include <span>

namespace {

// Reads a big-endian 16-bit value at `at`; the caller has checked that two bytes remain.
std::int32_t be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (static_cast<std::int32_t>(bytes[at]) << 8) | bytes[at + 1];
}

// The offset just past the first start-of-image marker within the first tile_jpeg_search offsets.
std::optional<std::size_t> after_start_of_image(std::span<const std::uint8_t> bytes)
{
    for (std::size_t start = 0; start < tile_jpeg_search && bytes.size() >= 2 && start <= bytes.size() - 2; ++start) {
        if (bytes[start] == 0xFF && bytes[start + 1] == 0xD8) return start + 2;
    }
    return std::nullopt;
}

// Every marker of T.81 table B.1 that carries a length: the frame headers (C0 to CF but the
// restart-free JPG C8), DHT, DAC, SOS, DQT, DNL, DRI, DHP, EXP, APPn, JPGn and COM.
bool is_segment(std::uint8_t marker)
{
    return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) || (marker >= 0xDA && marker <= 0xDF) ||
           (marker >= 0xE0 && marker <= 0xFE);
}

// The frame headers SOF0 to SOF15 (T.81 table B.1): C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Past the entropy-coded data of a scan that starts at `at`: stuffed FF 00, restart markers and fill
// bytes belong to it (T.81 B.1.1.2, B.1.1.5); the offset of the next marker's FF, or nothing when the
// data ends first.
std::optional<std::size_t> past_scan_data(std::span<const std::uint8_t> bytes, std::size_t at)
{
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        std::size_t next = at + 1;
        while (next < bytes.size() && bytes[next] == 0xFF) ++next;
        if (next == bytes.size()) return std::nullopt;
        const std::uint8_t code = bytes[next];
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
            at = next + 1;
            continue;
        }
        return next - 1;
    }
    return std::nullopt;
}

}  // namespace

int tile_jpeg_frame(const std::uint8_t* data, std::size_t count, Tile_jpeg_frame* frame)
{
    if (data == nullptr || frame == nullptr) return 0;
    const std::span<const std::uint8_t> bytes(data, count);
    const std::optional<std::size_t> start = after_start_of_image(bytes);
    if (!start) return 0;
    std::size_t at = *start;
    while (at < count) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        // Any number of fill bytes FF may come before the marker's code (T.81 B.1.1.2).
        std::size_t code = at + 1;
        while (code < count && bytes[code] == 0xFF) ++code;
        if (code >= count) return 0;
        const std::uint8_t marker = bytes[code];
        // Whatever kind of frame the first header opens is the image: a decoder goes by it, and a
        // header further on is never read.
        if (is_frame_header(marker)) {
            // Cn, length (2), precision (1), height (2), width (2), components (1).
            if (count - code < 8) return 0;
            frame->marker = marker;
            frame->height = be16(bytes, code + 4);
            frame->width = be16(bytes, code + 6);
            frame->components = count - code >= 9 ? bytes[code + 8] : 0;
            return 1;
        }
        // A scan, or the image's end, before any frame header: there is no frame.
        if (marker == 0xDA || marker == 0xD9) return 0;
        if (is_segment(marker)) {
            // Stepped over whole by its length: its contents may hold bytes that read like markers.
            if (count - code < 3) return 0;
            const auto skip = static_cast<std::size_t>(1 + be16(bytes, code + 1));
            if (count - code <= skip) return 0;
            at = code + skip;
        } else {
            at = code + 1;
        }
    }
    return 0;
}

bool tile_jpeg_page_takes(const Tile_jpeg_frame& frame)
{
    return frame.marker == 0xC0 || frame.marker == 0xC2;
}

bool tile_jpeg_whole(const std::uint8_t* data, std::size_t count)
{
    if (data == nullptr) return false;
    const std::span<const std::uint8_t> bytes(data, count);
    const std::optional<std::size_t> start = after_start_of_image(bytes);
    if (!start) return false;
    std::size_t at = *start;
    bool framed = false;
    bool scanned = false;
    for (;;) {
        // A marker: FF, any fill bytes FF, then its code.
        if (at >= count || bytes[at] != 0xFF) return false;
        while (at < count && bytes[at] == 0xFF) ++at;
        if (at >= count) return false;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0xD9) return framed && scanned;
        if (marker == 0x01) continue;  // TEM stands alone
        if (!is_segment(marker)) return false;
        // The length counts itself and must leave the segment inside the data.
        if (count - at < 2) return false;
        const auto length = static_cast<std::size_t>(be16(bytes, at));
        if (length < 2 || count - at < length) return false;
        framed = framed || is_frame_header(marker);
        at += length;
        if (marker == 0xDA) {
            if (!framed) return false;
            scanned = true;
            const std::optional<std::size_t> next = past_scan_data(bytes, at);
            if (!next) return false;
            at = *next;
        }
    }
}

int tile_jpeg_size(const std::uint8_t* bytes, std::size_t count, std::int32_t* width, std::int32_t* height)
{
    Tile_jpeg_frame frame;
    if (width == nullptr || height == nullptr || tile_jpeg_frame(bytes, count, &frame) == 0) return 0;
    *width = frame.width;
    *height = frame.height;
    return 1;
}
