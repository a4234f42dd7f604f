#include "rtl/text/byte_buffer.h"

#include <algorithm>
#include <limits>
#include <new>

Byte_buffer::~Byte_buffer() = default;

int Byte_buffer::reserve(std::uint32_t n)
{
    std::uint32_t capacity = capacity_;
    if (capacity < n) {
        // The shortfall up to the next step: capacity + ((n - capacity - 1) rounded down to a step)
        // + one step, refused when it would pass what 32 bits hold.
        const std::uint32_t rounded = (n - capacity - 1) & ~(byte_buffer_step - 1);
        if (rounded > std::numeric_limits<std::uint32_t>::max() - capacity - byte_buffer_step) return 0;
        capacity += rounded + byte_buffer_step;
    }
    std::unique_ptr<std::uint8_t[]> block;
    if (capacity != 0) {
        block.reset(new (std::nothrow) std::uint8_t[capacity]);
        if (!block) return 0;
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
