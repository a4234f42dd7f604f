// Byte_buffer: a growable byte buffer for downloads and other byte streams collected piece by piece
// (the plug-in's tile download reads its answer straight into one, sized from the answer's length;
// the curve and density-limit writers append their binary blocks).
//
// Its capacity grows in whole steps of 64 KiB, by at least half of what it holds, so that collecting
// n bytes in small pieces copies each byte a constant number of times (a fixed step would copy the
// bytes held at every step, which makes a long download quadratic). A buffer may be given a limit:
// it never grows past it, and refuses what would not fit.
//
// A block of a few megabytes and more is backed by large pages (win/memory.h): a download of tens of
// megabytes then costs a small part of what its small pages' first touch would.
//
// The buffer owns its bytes. Counts are 32-bit: a size the buffer cannot describe or its limit does
// not allow is refused (0), and so is storage the allocator cannot give; either way the buffer is left
// as it was.
#ifndef LUMORA_RTL_TEXT_BYTE_BUFFER_H
#define LUMORA_RTL_TEXT_BYTE_BUFFER_H

#include <cstdint>
#include <memory>

// The step the capacity is counted in.
inline constexpr std::uint32_t byte_buffer_step = 65536;
// The most a buffer holds without a limit of its own: the largest whole number of steps in 32 bits.
inline constexpr std::uint32_t byte_buffer_max = 0xFFFF0000U;

class Byte_buffer {
public:
    Byte_buffer() noexcept = default;
    // A buffer that never holds more than `limit` bytes (at most byte_buffer_max).
    explicit Byte_buffer(std::uint32_t limit) noexcept : limit_(limit < byte_buffer_max ? limit : byte_buffer_max) {}
    ~Byte_buffer();
    Byte_buffer(const Byte_buffer&) = delete;
    Byte_buffer& operator=(const Byte_buffer&) = delete;

    // Room for n bytes. A capacity below n grows to the larger of n and one and a half times the
    // capacity, rounded up to the next step, and no further than the limit (reserve(10) on an empty
    // buffer gives 65536; then reserve(65537) gives 131072, and reserve(131073) gives 196608). The used
    // bytes move to a new block of the capacity either way. 1, or 0 with the buffer unchanged (also
    // for n past the limit).
    [[nodiscard]] int reserve(std::uint32_t n);
    // Appends n bytes (reserving used + n when the capacity is smaller). 1, or 0 with the buffer
    // unchanged.
    [[nodiscard]] int append(const void* bytes, std::uint32_t n);
    // Room for n (above 0) more bytes behind the used ones, for a reader that writes them in place
    // (reserving used + n when the capacity is smaller): where they go, borrowed until the buffer next
    // changes. commit then counts those written. Null, with the buffer unchanged, when the room cannot
    // be had (past the limit or 32 bits, or storage refused).
    [[nodiscard]] std::uint8_t* room(std::uint32_t n);
    // Counts n more bytes as used, written into the room behind them. 1, or 0 with the buffer
    // unchanged when n passes the capacity.
    [[nodiscard]] int commit(std::uint32_t n) noexcept;

    std::uint32_t used() const noexcept { return used_; }
    std::uint32_t capacity() const noexcept { return capacity_; }
    std::uint32_t limit() const noexcept { return limit_; }
    // The bytes in use; null when the buffer holds none. Borrowed until the buffer next changes.
    const std::uint8_t* data() const noexcept { return data_.get(); }

    // Hands the bytes and their count to the caller and leaves the buffer empty (its limit stays).
    std::unique_ptr<std::uint8_t[]> release(std::uint32_t* used) noexcept;

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::uint32_t capacity_ = 0;
    std::uint32_t used_ = 0;
    std::uint32_t limit_ = byte_buffer_max;
};

// The data-callback form of append: `buffer` is a Byte_buffer. 1, or 0 when the bytes could not be
// kept.
int byte_buffer_append(void* buffer, const void* bytes, std::uint32_t n);

#endif  // LUMORA_RTL_TEXT_BYTE_BUFFER_H
