#include "plugin/proof_profile.h"

#include <utility>

void Proof_profile::take(std::unique_ptr<std::uint8_t[]> buffer, std::size_t size)
{
    clear();
    if (size <= icc_max_image_size) {
        // adopt leaves the buffer here when it refuses it (no ICC image, or no memory for the block).
        block_ = Profile_block::adopt(buffer, static_cast<std::uint32_t>(size), nullptr);
    }
    if (!block_) {
        other_ = std::move(buffer);
        other_size_ = other_ ? size : 0;
    }
}

void Proof_profile::clear() noexcept
{
    block_.reset();
    other_.reset();
    other_size_ = 0;
}

std::span<const std::uint8_t> Proof_profile::bytes() const noexcept
{
    if (block_) {
        return block_->bytes();
    }
    return {other_.get(), other_size_};
}
