/*
 * Packs a text into a byte buffer and reads it back, with one template per direction serving both
 * unit widths. The size routine fixes the layout and packing calls it first, so the size reported
 * and the bytes written agree. Counts and units move one byte at a time through shifts, so the
 * result depends neither on the host's byte order nor on the buffer's alignment. Unpacking checks
 * the declared count against the buffer before it allocates or touches the output.
 */
#include "rtl/text/packed_text.h"

#include <algorithm>
#include <limits>
#include <string>

#include "rtl/text/text_ops_internal.h"

namespace {

constexpr std::size_t count_bytes = 4;

// The longest text a descriptor holds, and so the largest count a packed text may declare.
constexpr std::size_t max_count = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

template <typename Unit>
std::size_t packed_size(const String_desc* text) noexcept
{
    const std::size_t n = text_ops::units<Unit>(text).size();
    if (n == 0) {
        return 0;
    }
    const std::size_t body = n * sizeof(Unit);
    // Integer division rounds the body up to a multiple of 4: three 16-bit units take 6 bytes,
    // padded to 8, so the size is 12.
    return count_bytes + (body + 3) / 4 * 4;
}

template <typename Unit>
std::size_t pack(const String_desc* text, std::span<std::uint8_t> destination) noexcept
{
    const std::size_t size = packed_size<Unit>(text);
    if (size == 0 || size > destination.size()) {
        return 0;
    }
    const auto s = text_ops::units<Unit>(text);
    const auto count = static_cast<std::uint32_t>(s.size());
    // Zeroing the whole packed size first supplies the padding, which the loops below do not
    // write.
    std::fill_n(destination.begin(), size, std::uint8_t{0});
    for (std::size_t k = 0; k < count_bytes; ++k) {
        destination[k] = static_cast<std::uint8_t>(count >> (8 * k));
    }
    std::size_t at = count_bytes;
    for (const Unit u : s) {
        const std::uint32_t v = text_ops::value_of(u);
        for (std::size_t k = 0; k < sizeof(Unit); ++k) {
            destination[at++] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return size;
}

template <typename Unit>
int unpack(std::span<const std::uint8_t> buffer, std::size_t offset, String_desc* output)
{
    if (offset == 0) {
        return 1;
    }
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (offset > buffer.size() || buffer.size() - offset < count_bytes) {
        return 0;
    }
    const auto packed = buffer.subspan(offset);
    std::size_t count = 0;
    for (std::size_t k = 0; k < count_bytes; ++k) {
        count |= static_cast<std::size_t>(packed[k]) << (8 * k);
    }
    const auto body = packed.subspan(count_bytes);
    // Dividing the bytes available, instead of multiplying the count, cannot overflow: with 7 body
    // bytes a count of 3 16-bit units passes and 4 fails. Only the text itself must fit; missing
    // padding after it is accepted.
    if (count > max_count || count > body.size() / sizeof(Unit)) {
        return 0;
    }
    std::basic_string<Unit> text(count, Unit{});
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < sizeof(Unit); ++k) {
            v |= static_cast<std::uint32_t>(body[i * sizeof(Unit) + k]) << (8 * k);
        }
        text[i] = static_cast<Unit>(v);
    }
    text_ops::assign_units<Unit>(output, std::span<const Unit>(text));
    return 1;
}

}  // namespace

std::size_t util_packed_text_size(const String_desc* text) noexcept
{
    return packed_size<char>(text);
}

std::size_t util_packed_text_size_w(const String_desc* text) noexcept
{
    return packed_size<char16_t>(text);
}

std::size_t util_pack_text(const String_desc* text, std::span<std::uint8_t> destination) noexcept
{
    return pack<char>(text, destination);
}

std::size_t util_pack_text_w(const String_desc* text, std::span<std::uint8_t> destination) noexcept
{
    return pack<char16_t>(text, destination);
}

int util_unpack_text(std::span<const std::uint8_t> buffer, std::size_t offset, String_desc* output)
{
    return unpack<char>(buffer, offset, output);
}

int util_unpack_text_w(std::span<const std::uint8_t> buffer, std::size_t offset, String_desc* output)
{
    return unpack<char16_t>(buffer, offset, output);
}
