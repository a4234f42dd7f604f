// The output-intent profile of a proof as read from the document: one buffer, read once. When it
// holds an ICC image, a profile block takes the buffer over, so the measurement reads the profile
// where it was read to instead of from a copy.
#ifndef LUMORA_PLUGIN_PROOF_PROFILE_H
#define LUMORA_PLUGIN_PROOF_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "color/icc/profile_block.h"

class Proof_profile {
public:
    Proof_profile() = default;
    Proof_profile(const Proof_profile&) = delete;
    Proof_profile& operator=(const Proof_profile&) = delete;

    // Takes over a buffer holding `size` bytes (it may be larger), replacing what was held. Bytes
    // that are no ICC image (Profile_block::is_valid_image) are kept as they are, without a block.
    void take(std::unique_ptr<std::uint8_t[]> buffer, std::size_t size);
    void clear() noexcept;

    // The bytes as read; empty after clear().
    std::span<const std::uint8_t> bytes() const noexcept;
    // The block over the same bytes; null when they are no ICC image.
    const Profile_block_ptr& block() const noexcept { return block_; }

private:
    Profile_block_ptr block_;
    std::unique_ptr<std::uint8_t[]> other_;  // bytes no block took
    std::size_t other_size_ = 0;
};

#endif  // LUMORA_PLUGIN_PROOF_PROFILE_H
