// The built-in Lab profile: an abstract ('spac') profile whose tables map Lab to itself. Little CMS
// needs a profile on each side of a transform, so a Lab side of the library's requests is this one.
// Laid out at compile time as ICC.1:2001 (version 2) defines it: header (clause 6.1), tag table
// (clause 6.2), 'textType', 'textDescriptionType', 'XYZType' and 'lut16Type' (clause 6.5).
#include "color/icc/lcms_backend.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

constexpr std::string_view lab_copyright_text = "No copyright. Built-in Lab space.";
constexpr std::string_view lab_description_text = "TemporaryProfile";

// D50 in s15Fixed16Number, the header's illuminant and the media white point.
constexpr std::array<std::uint32_t, 3> d50_fixed = {0x0000F6D4, 0x00010000, 0x0000D32B};

constexpr std::size_t pad4(std::size_t n)
{
    return (n + 3) / 4 * 4;
}

constexpr std::size_t header_size = 128;
constexpr std::size_t tag_count = 5;
constexpr std::size_t table_size = 4 + 12 * tag_count;
constexpr std::size_t text_size = 8 + lab_copyright_text.size() + 1;
// Signature, reserved, ASCII count and text, Unicode language and count, ScriptCode code, count and
// its 67 bytes.
constexpr std::size_t desc_size = 8 + 4 + lab_description_text.size() + 1 + 4 + 4 + 2 + 1 + 67;
constexpr std::size_t xyz_size = 8 + 12;
// 3 inputs, 3 outputs, 2 grid points, 2-entry curves: header 52, input curves 12, grid 48, output 12.
constexpr std::size_t lut_size = 52 + 3 * 2 * 2 + 8 * 3 * 2 + 3 * 2 * 2;

constexpr std::size_t text_offset = header_size + table_size;
constexpr std::size_t desc_offset = text_offset + pad4(text_size);
constexpr std::size_t xyz_offset = desc_offset + pad4(desc_size);
constexpr std::size_t a2b_offset = xyz_offset + pad4(xyz_size);
constexpr std::size_t b2a_offset = a2b_offset + pad4(lut_size);
constexpr std::size_t image_size = b2a_offset + pad4(lut_size);

using Image = std::array<std::uint8_t, image_size>;

constexpr std::uint32_t sig(std::string_view four)
{
    return (static_cast<std::uint32_t>(four[0]) << 24) | (static_cast<std::uint32_t>(four[1]) << 16) |
           (static_cast<std::uint32_t>(four[2]) << 8) | static_cast<std::uint32_t>(four[3]);
}

constexpr void put16(Image& image, std::size_t at, std::uint32_t value)
{
    image[at] = static_cast<std::uint8_t>(value >> 8);
    image[at + 1] = static_cast<std::uint8_t>(value);
}

constexpr void put32(Image& image, std::size_t at, std::uint32_t value)
{
    put16(image, at, value >> 16);
    put16(image, at + 2, value & 0xFFFFU);
}

constexpr void put_text(Image& image, std::size_t at, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        image[at + i] = static_cast<std::uint8_t>(text[i]);
    }
}

constexpr void put_lut16(Image& image, std::size_t at)
{
    put32(image, at, sig("mft2"));
    image[at + 8] = 3;   // inputs
    image[at + 9] = 3;   // outputs
    image[at + 10] = 2;  // grid points per input
    for (std::size_t i = 0; i < 3; ++i) {
        put32(image, at + 12 + 16 * i, 0x00010000);  // identity matrix diagonal
    }
    put16(image, at + 48, 2);  // input curve entries
    put16(image, at + 50, 2);  // output curve entries
    std::size_t p = at + 52;
    for (std::size_t i = 0; i < 3; ++i, p += 4) {
        put16(image, p + 2, 0xFFFF);  // input curves 0, 65535
    }
    // The identity grid: node (i, j, k), input 0 varying slowest, holds (i, j, k) x 65535.
    for (std::size_t node = 0; node < 8; ++node) {
        for (std::size_t out = 0; out < 3; ++out, p += 2) {
            put16(image, p, ((node >> (2 - out)) & 1U) != 0 ? 0xFFFFU : 0U);
        }
    }
    for (std::size_t i = 0; i < 3; ++i, p += 4) {
        put16(image, p + 2, 0xFFFF);  // output curves 0, 65535
    }
}

constexpr Image make_image()
{
    Image image{};
    put32(image, 0, static_cast<std::uint32_t>(image_size));
    put32(image, 4, sig("appl"));
    put32(image, 8, 0x02000000);  // version 2.0.0
    put32(image, 12, sig("spac"));
    put32(image, 16, sig("Lab "));
    put32(image, 20, sig("Lab "));
    put16(image, 24, 1998);  // created 1998-01-01 00:00:00
    put16(image, 26, 1);
    put16(image, 28, 1);
    put32(image, 36, sig("acsp"));
    put32(image, 40, sig("APPL"));
    // Rendering intent 0 at 64; the illuminant at 68; no creator.
    for (std::size_t i = 0; i < 3; ++i) {
        put32(image, 68 + 4 * i, d50_fixed[i]);
    }

    put32(image, header_size, static_cast<std::uint32_t>(tag_count));
    const std::array<std::array<std::uint32_t, 3>, tag_count> entries = {{
        {sig("cprt"), static_cast<std::uint32_t>(text_offset), static_cast<std::uint32_t>(text_size)},
        {sig("desc"), static_cast<std::uint32_t>(desc_offset), static_cast<std::uint32_t>(desc_size)},
        {sig("wtpt"), static_cast<std::uint32_t>(xyz_offset), static_cast<std::uint32_t>(xyz_size)},
        {sig("A2B0"), static_cast<std::uint32_t>(a2b_offset), static_cast<std::uint32_t>(lut_size)},
        {sig("B2A0"), static_cast<std::uint32_t>(b2a_offset), static_cast<std::uint32_t>(lut_size)},
    }};
    for (std::size_t i = 0; i < tag_count; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            put32(image, header_size + 4 + 12 * i + 4 * j, entries[i][j]);
        }
    }

    put32(image, text_offset, sig("text"));
    put_text(image, text_offset + 8, lab_copyright_text);

    put32(image, desc_offset, sig("desc"));
    put32(image, desc_offset + 8, static_cast<std::uint32_t>(lab_description_text.size() + 1));
    put_text(image, desc_offset + 12, lab_description_text);

    put32(image, xyz_offset, sig("XYZ "));
    for (std::size_t i = 0; i < 3; ++i) {
        put32(image, xyz_offset + 8 + 4 * i, d50_fixed[i]);
    }

    put_lut16(image, a2b_offset);
    put_lut16(image, b2a_offset);
    return image;
}

constexpr Image lab_profile_image = make_image();

}  // namespace

std::span<const std::uint8_t> lcms_lab_profile_image() noexcept
{
    return lab_profile_image;
}
