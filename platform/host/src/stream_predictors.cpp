// Undoing a stream's predictor (see stream_predictors.h).
#include "stream_predictors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {

// The PNG row types (the PNG specification, 9.2).
enum Png_type : unsigned char { png_none = 0, png_sub = 1, png_up = 2, png_average = 3, png_paeth = 4 };

unsigned char paeth(int left, int up, int up_left)
{
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) return static_cast<unsigned char>(left);
    if (to_up <= to_up_left) return static_cast<unsigned char>(up);
    return static_cast<unsigned char>(up_left);
}

// The `bits` bits (1 to 32) from bit `at` of `row` on, each byte read from its highest bit.
std::uint64_t sample_at(const unsigned char* row, std::size_t at, std::size_t bits)
{
    std::uint64_t value = 0;
    while (bits > 0) {
        const std::size_t left_in_byte = 8 - at % 8;
        const std::size_t take = std::min(left_in_byte, bits);
        const unsigned taken = (row[at / 8] >> (left_in_byte - take)) & ((1U << take) - 1);
        value = (value << take) | taken;
        at += take;
        bits -= take;
    }
    return value;
}

// Writes the lowest `bits` bits (1 to 32) of `value` from bit `at` of `row` on, the other bits of the
// bytes as they were.
void put_sample_at(unsigned char* row, std::size_t at, std::size_t bits, std::uint64_t value)
{
    while (bits > 0) {
        const std::size_t left_in_byte = 8 - at % 8;
        const std::size_t put = std::min(left_in_byte, bits);
        const unsigned shift = static_cast<unsigned>(left_in_byte - put);
        const unsigned mask = ((1U << put) - 1) << shift;
        const auto part = static_cast<unsigned>(value >> (bits - put)) & ((1U << put) - 1);
        unsigned char& byte = row[at / 8];
        byte = static_cast<unsigned char>((byte & ~mask) | (part << shift));
        at += put;
        bits -= put;
    }
}

}  // namespace

std::size_t Predictor_rows::row_bytes() const
{
    return (columns * colors * bits_per_component + 7) / 8;
}

std::size_t Predictor_rows::pixel_bytes() const
{
    return std::max<std::size_t>(1, (colors * bits_per_component + 7) / 8);
}

Predictor_pipeline::Predictor_pipeline(const char* name, Pipeline* into, std::size_t row_bytes)
    : Pipeline(name, into), row_(row_bytes)
{
}

void Predictor_pipeline::write(unsigned char const* data, size_t length)
{
    while (length > 0) {
        const std::size_t take = std::min(length, row_.size() - filled_);
        std::memcpy(row_.data() + filled_, data, take);
        filled_ += take;
        data += take;
        length -= take;
        if (filled_ == row_.size()) {
            put_row();
            filled_ = 0;
        }
    }
}

void Predictor_pipeline::finish()
{
    if (filled_ > 0) {
        std::fill(row_.begin() + static_cast<std::ptrdiff_t>(filled_), row_.end(), 0);
        put_row();
    }
    filled_ = 0;
    getNext()->finish();
}

Png_predictor::Png_predictor(Pipeline* into, const Predictor_rows& rows)
    : Predictor_pipeline("PNG predictor", into, rows.row_bytes() + 1),
      pixel_bytes_(rows.pixel_bytes()),
      previous_(rows.row_bytes(), 0)
{
}

void Png_predictor::put_row()
{
    unsigned char* const x = row_.data() + 1;
    const unsigned char* const up = previous_.data();
    const std::size_t n = row_.size() - 1;
    const std::size_t bpp = pixel_bytes_;
    switch (row_[0]) {
    case png_sub:
        for (std::size_t i = bpp; i < n; ++i) x[i] = static_cast<unsigned char>(x[i] + x[i - bpp]);
        break;
    case png_up:
        for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<unsigned char>(x[i] + up[i]);
        break;
    case png_average:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? x[i - bpp] : 0;
            x[i] = static_cast<unsigned char>(x[i] + (left + up[i]) / 2);
        }
        break;
    case png_paeth:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? x[i - bpp] : 0;
            const int up_left = i >= bpp ? up[i - bpp] : 0;
            x[i] = static_cast<unsigned char>(x[i] + paeth(left, up[i], up_left));
        }
        break;
    default:
        // png_none, and a type the PNG specification does not know, which the PDF library's own
        // decoder takes as none too.
        break;
    }
    std::memcpy(previous_.data(), x, n);
    getNext()->write(x, n);
}

Tiff_predictor::Tiff_predictor(Pipeline* into, const Predictor_rows& rows)
    : Predictor_pipeline("TIFF predictor", into, rows.row_bytes()), rows_(rows)
{
}

void Tiff_predictor::put_row()
{
    const std::size_t bits = rows_.bits_per_component;
    const std::size_t colors = rows_.colors;
    const std::size_t samples = rows_.columns * colors;
    unsigned char* const x = row_.data();
    if (bits == 8) {
        for (std::size_t i = colors; i < samples; ++i) x[i] = static_cast<unsigned char>(x[i] + x[i - colors]);
    } else if (bits == 16) {
        for (std::size_t i = colors; i < samples; ++i) {
            const unsigned value = (static_cast<unsigned>(x[2 * i] << 8) | x[2 * i + 1]) +
                                   (static_cast<unsigned>(x[2 * (i - colors)] << 8) | x[2 * (i - colors) + 1]);
            x[2 * i] = static_cast<unsigned char>(value >> 8);
            x[2 * i + 1] = static_cast<unsigned char>(value);
        }
    } else if (bits > 32) {
        // The PDF library takes such samples in its parameters but reads none: a stream of them decodes
        // only when it holds no byte.
        throw std::runtime_error("the stream's TIFF predictor has samples of " + std::to_string(bits) +
                                 " bits, more than the 32 a sample is read with");
    } else {
        // Samples of any other width, packed from each byte's highest bit on, each the sum modulo its
        // bits of its own and the one before it of its component; the bits after the row's last sample
        // go out zero, as the PDF library's decoder writes them. (put_sample_at keeps a sum's lowest bits.)
        for (std::size_t i = colors; i < samples; ++i) {
            const std::uint64_t sum = sample_at(x, i * bits, bits) + sample_at(x, (i - colors) * bits, bits);
            put_sample_at(x, i * bits, bits, sum);
        }
        const std::size_t used_bits = samples * bits;
        if (used_bits % 8 != 0) x[used_bits / 8] &= static_cast<unsigned char>(0xFFU << (8 - used_bits % 8));
    }
    getNext()->write(x, row_.size());
}

}  // namespace host
