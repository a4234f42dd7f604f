#include "rtl/text/byte_buffer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "win/memory.h"

Byte_buffer::~Byte_buffer() = default;

int Byte_buffer::reserve(std::uint32_t n)
{
    if (n > limit_) return 0;
    std::uint32_t capacity = capacity_;
    if (capacity < n) {
        // Half as much again as is held, and at least n, in whole steps: the copies a growth makes
        // then cost a constant per byte appended, and what is held takes at most half as much again.
        // Counted in 64 bits, so neither the half nor the rounding can wrap; the limit (a whole number
        // of steps, unless the owner chose another) bounds it, and n is within the limit.
        const std::uint64_t wanted = std::max<std::uint64_t>(n, std::uint64_t{capacity} + capacity / 2);
        const std::uint64_t stepped = (wanted + byte_buffer_step - 1) / byte_buffer_step * byte_buffer_step;
        capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(stepped, limit_));
    }
    std::unique_ptr<std::uint8_t[]> block;
    if (capacity != 0) {
        block.reset(new (std::nothrow) std::uint8_t[capacity]);
        if (!block) return 0;
        win::advise_large_pages(block.get(), capacity);
        if (used_ != 0) std::copy_n(data_.get(), used_, block.get());
    }
    data_ = std::move(block);
    capacity_ = capacity;
    return 1;
}

int Byte_buffer::append(const void* bytes, std::uint32_t n)
{
    if (n == 0) return 1;
    if (bytes == nullptr || n > std::numeric_limits<std::uint32_t>::max() - used_) return 0;
    if (capacity_ < used_ + n && reserve(used_ + n) == 0) return 0;
    std::copy_n(static_cast<const std::uint8_t*>(bytes), n, data_.get() + used_);
    used_ += n;
    return 1;
}

std::uint8_t* Byte_buffer::room(std::uint32_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max() - used_) return nullptr;
    if (capacity_ < used_ + n && reserve(used_ + n) == 0) return nullptr;
    // An empty buffer asked for no room has no block to point into.
    return data_ != nullptr ? data_.get() + used_ : nullptr;
}

int Byte_buffer::commit(std::uint32_t n) noexcept
{
    if (n > capacity_ - used_) return 0;
    used_ += n;
    return 1;
}

std::unique_ptr<std::uint8_t[]> Byte_buffer::release(std::uint32_t* used) noexcept
{
    if (used != nullptr) *used = used_;
    capacity_ = 0;
    used_ = 0;
    return std::move(data_);
}

int byte_buffer_append(void* buffer, const void* bytes, std::uint32_t n)
{
    return buffer == nullptr ? 0 : static_cast<Byte_buffer*>(buffer)->append(bytes, n);
}
