#include "rtl/text/random.h"

#include <atomic>
#include <ctime>

namespace {

// Relaxed loads and stores, not a read-modify-write: the generator was never locked and callers
// expect nothing more than a number from the sequence.
std::atomic<std::uint32_t> seed_state{1};

}  // namespace

void util_random_seed(std::uint32_t seed) noexcept
{
    seed_state.store(seed, std::memory_order_relaxed);
}

void util_random_seed_time() noexcept
{
    const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
    const std::uint32_t reversed = (now >> 24) | ((now >> 8) & 0xFF00u) | ((now << 8) & 0xFF0000u) | (now << 24);
    util_random_seed(reversed);
}

void util_random_reset() noexcept
{
    util_random_seed(1);
}

int util_random_next() noexcept
{
    const std::uint32_t next = seed_state.load(std::memory_order_relaxed) * 214013u + 2531011u;
    seed_state.store(next, std::memory_order_relaxed);
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

float util_random_unit() noexcept
{
    for (;;) {
        const float unit = static_cast<float>(util_random_next()) / 32767.0f;
        if (unit != 1.0f) {
            return unit;
        }
    }
}
