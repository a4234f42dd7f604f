// An answer's body in blocks that never move. Built into the platform library and into the transfer
// back end alike: the back end fills the body, the reads hand it out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "win/memory.h"
#include "wininet_internal.h"

namespace win::inet {

Answer_body::Answer_body(Answer_body&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)),
      released_(std::exchange(other.released_, 0))
{
}

Answer_body& Answer_body::operator=(Answer_body&& other) noexcept
{
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        size_ = std::exchange(other.size_, 0);
        room_ = std::exchange(other.room_, 0);
        released_ = std::exchange(other.released_, 0);
    }
    return *this;
}

Answer_body::~Answer_body() = default;

void Answer_body::append(std::string_view bytes, std::optional<std::uint64_t> stated)
{
    while (!bytes.empty()) {
        if (room_ == 0) {
            // As large as what is held, so that the blocks stay few and each byte is copied once; cut to
            // what the stated length leaves while the body is shorter, and to what the limit leaves.
            std::uint64_t capacity = std::max<std::uint64_t>(size_, answer_body_first_block);
            if (stated && *stated > size_) capacity = std::min<std::uint64_t>(capacity, *stated - size_);
            capacity = std::min<std::uint64_t>(capacity, internet_max_answer_bytes -
                                                             std::min<std::uint64_t>(size_, internet_max_answer_bytes));
            capacity = std::max<std::uint64_t>(capacity, 1);
            Block block{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity)),
                        static_cast<std::size_t>(capacity)};
            advise_large_pages(block.bytes.get(), block.capacity);
            blocks_.push_back(std::move(block));
            room_ = static_cast<std::size_t>(capacity);
        }
        Block& last = blocks_.back();
        const std::size_t taken = std::min(room_, bytes.size());
        std::memcpy(last.bytes.get() + (last.capacity - room_), bytes.data(), taken);
        room_ -= taken;
        size_ += taken;
        bytes.remove_prefix(taken);
    }
}

void Answer_body::read(std::size_t offset, std::size_t count, void* out) noexcept
{
    auto* to = static_cast<char*>(out);
    std::size_t at = offset - released_;  // within the blocks kept
    const std::size_t end = at + count;
    for (const Block& block : blocks_) {
        if (count == 0) break;
        if (at >= block.capacity) {
            at -= block.capacity;
            continue;
        }
        const std::size_t taken = std::min(block.capacity - at, count);
        std::memcpy(to, block.bytes.get() + at, taken);
        to += taken;
        count -= taken;
        at = 0;
    }
    // The blocks the reading has left behind go: nothing reads them again.
    std::size_t behind = 0;
    std::size_t passed = 0;
    while (behind < blocks_.size()) {
        const bool last = behind + 1 == blocks_.size();
        const std::size_t filled = blocks_[behind].capacity - (last ? room_ : 0);
        if (passed + filled > end) break;
        passed += filled;
        ++behind;
    }
    if (behind == 0) return;
    if (behind == blocks_.size()) room_ = 0;
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(behind));
    released_ += passed;
}

std::size_t Answer_body::held() const noexcept
{
    std::size_t total = 0;
    for (const Block& block : blocks_) total += block.capacity;
    return total;
}

void Answer_body::clear() noexcept
{
    blocks_.clear();
    size_ = 0;
    room_ = 0;
    released_ = 0;
}

}  // namespace win::inet
