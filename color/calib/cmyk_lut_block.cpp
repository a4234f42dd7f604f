/*
 * Allocates one contiguous byte block for the input curves, grid nodes and output curves, and
 * computes addresses inside it. set_points must succeed before an address is asked for, since the
 * node and output positions depend on n_. Each successful call replaces the storage, which ends
 * the life of earlier addresses.
 */
#include "color/calib/cmyk_lut_block.h"

#include <cstring>
#include <new>

// For n = 16 this is 1024 + 4 · 65536 + 1024 = 264192.
std::size_t Cmyk_lut_block::byte_size(std::int32_t n) noexcept
{
    if (n < 2 || n > max_points) {
        return 0;
    }
    return cmyk_lut_output_offset(n) + curves_bytes;
}

bool Cmyk_lut_block::set_points(std::int32_t n)
{
    const std::size_t size = byte_size(n);
    if (size == 0) {
        return false;
    }
    std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[size]);
    if (!fresh) {
        return false;
    }
    std::memset(fresh.get(), 0, size);
    bytes_ = std::move(fresh);
    size_ = size;
    n_ = n;
    return true;
}

std::uint8_t* Cmyk_lut_block::input_curve(std::int32_t k) noexcept
{
    return bytes_.get() + static_cast<std::size_t>(k) * curve_bytes;
}

// The last index varies fastest: with n = 16, node (1, 2, 3, 4) has index 4660 and starts at byte
// 1024 + 18640 = 19664.
std::uint8_t* Cmyk_lut_block::node(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept
{
    const auto n = static_cast<std::size_t>(n_);
    const std::size_t index =
        ((static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)) * n + static_cast<std::size_t>(c)) * n +
        static_cast<std::size_t>(d);
    return bytes_.get() + cmyk_lut_nodes_offset() + 4 * index;
}

std::uint8_t* Cmyk_lut_block::output_curve(std::int32_t k) noexcept
{
    return bytes_.get() + cmyk_lut_output_offset(n_) + static_cast<std::size_t>(k) * curve_bytes;
}
