// The in-place conversion of an image rectangle through the rule set's CMYK-plus-spots mapping.
#include "color/spotconv/color_mod_spot_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::int64_t max_pixel_bytes = pixel_max_channels;

// The rectangle's layout, every value checked against the image.
struct Rect_layout {
    std::int64_t rows = 0;  // y1 - y0 + 1
    std::int64_t x0 = 0;
    std::int64_t x1 = 0;
    std::int64_t in_pixel = 0;   // s
    std::int64_t in_row = 0;     // r
    std::int64_t out_pixel = 0;  // F
    std::int64_t out_row = 0;    // (r / s) x F
};

// a x b + c within `limit`, written in division and subtraction form so nothing overflows.
bool fits(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t limit) noexcept
{
    if (a < 0 || b < 0 || c < 0 || c > limit) {
        return false;
    }
    return b == 0 || a <= (limit - c) / b;
}

// The layout when the rectangle and both pixel layouts lie within the image and one row's pixels lie
// within the row stride (so rows never overlap); false otherwise.
bool check_layout(std::size_t image_size, std::int32_t pixel_bytes, std::int64_t row_bytes, std::int32_t x0,
                  std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int32_t out_pixel, Rect_layout* layout)
{
    if (pixel_bytes < 1 || pixel_bytes > max_pixel_bytes || out_pixel < 1 || out_pixel > max_pixel_bytes ||
        row_bytes < 0 || x0 < 0 || x1 < x0 || y1 < y0) {
        return false;
    }
    if (image_size > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
    }
    const auto size = static_cast<std::int64_t>(image_size);
    Rect_layout l;
    l.rows = static_cast<std::int64_t>(y1) - y0 + 1;
    l.x0 = x0;
    l.x1 = x1;
    l.in_pixel = pixel_bytes;
    l.in_row = row_bytes;
    l.out_pixel = out_pixel;
    const std::int64_t pixels_per_row = row_bytes / pixel_bytes;
    if (pixels_per_row > std::numeric_limits<std::int64_t>::max() / out_pixel) {
        return false;
    }
    l.out_row = pixels_per_row * out_pixel;
    const std::int64_t row_end = l.x1 + 1;  // pixels up to the rectangle's right edge
    if (l.rows > 1 && row_end > pixels_per_row) {
        return false;
    }
    // The last row's end, input and output.
    if (!fits(row_end, l.in_pixel, 0, size) || !fits(row_end, l.out_pixel, 0, size)) {
        return false;
    }
    if (!fits(l.rows - 1, l.in_row, row_end * l.in_pixel, size) ||
        !fits(l.rows - 1, l.out_row, row_end * l.out_pixel, size)) {
        return false;
    }
    *layout = l;
    return true;
}

void convert_row(Pixel_action& action, const Rect_layout& l, std::int64_t row, std::uint8_t* image,
                 std::uint8_t* row_buffer)
{
    const std::int64_t width = l.x1 - l.x0 + 1;
    const std::uint8_t* source = image + row * l.in_row + l.x0 * l.in_pixel;
    std::memcpy(row_buffer, source, static_cast<std::size_t>(width * l.in_pixel));
    // Each pixel reaches the action in a zero-padded pixel buffer and leaves it from a zero-filled
    // one, a chunk of them per call of its row entry. The chunks go from the row's end, as the output
    // is written: with the row buffered the order is free, but this order also keeps a wider output
    // from running over input that is still to be read.
    constexpr auto stride = static_cast<std::size_t>(pixel_max_channels);
    std::array<std::uint8_t, stride * pixel_row_chunk> in{};
    std::array<std::uint8_t, stride * pixel_row_chunk> out{};
    const auto in_pixel = static_cast<std::size_t>(l.in_pixel);
    const auto out_pixel = static_cast<std::size_t>(l.out_pixel);
    for (std::int64_t end = width; end > 0;) {
        const std::int64_t first = std::max<std::int64_t>(0, end - pixel_row_chunk);
        const auto n = static_cast<std::size_t>(end - first);
        for (std::size_t p = 0; p < n; ++p) {
            std::memcpy(&in[p * stride], row_buffer + (static_cast<std::size_t>(first) + p) * in_pixel, in_pixel);
        }
        std::fill_n(out.begin(), n * stride, std::uint8_t{0});
        action.convert_row8(in.data(), pixel_max_channels, out.data(), pixel_max_channels,
                            static_cast<std::int32_t>(n));
        for (std::size_t p = 0; p < n; ++p) {
            const std::int64_t x = l.x0 + first + static_cast<std::int64_t>(p);
            std::memcpy(image + row * l.out_row + x * l.out_pixel, &out[p * stride], out_pixel);
        }
        end = first;
    }
}

}  // namespace

bool cmod_convert_rect(const Color_mod_rules& rules, std::span<std::uint8_t> image, std::int32_t pixel_bytes,
                       std::int64_t row_bytes, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                       std::int32_t pixel_stride, Cmod_rect_strides* strides)
{
    if (!cmod_has_separation_action(rules)) {
        return false;
    }
    const Cmod_separation_holder& holder = *rules.separation_holder;
    const std::int64_t out_pixel = static_cast<std::int64_t>(pixel_stride) + holder.count;
    if (pixel_stride < 0 || holder.count < 0 || out_pixel > max_pixel_bytes) {
        return false;
    }
    Rect_layout l;
    if (!check_layout(image.size(), pixel_bytes, row_bytes, x0, x1, y0, y1, static_cast<std::int32_t>(out_pixel), &l)) {
        return false;
    }
    std::unique_ptr<std::uint8_t[]> row_buffer(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>((l.x1 - l.x0 + 1) * l.in_pixel)]);
    if (row_buffer == nullptr) {
        return false;
    }
    // In place: when an output row is longer than an input row, row i's output covers later rows'
    // input, so the rows go from the last to the first; otherwise each output row ends before the next
    // input row begins and the rows go forward.
    if (l.out_row > l.in_row) {
        for (std::int64_t row = l.rows - 1; row >= 0; --row) {
            convert_row(*holder.action, l, row, image.data(), row_buffer.get());
        }
    } else {
        for (std::int64_t row = 0; row < l.rows; ++row) {
            convert_row(*holder.action, l, row, image.data(), row_buffer.get());
        }
    }
    if (strides != nullptr) {
        strides->pixel = static_cast<std::int32_t>(l.out_pixel);
        strides->row = l.out_row;
    }
    return true;
}
