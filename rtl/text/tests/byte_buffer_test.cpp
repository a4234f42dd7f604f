// Byte_buffer: growth in 64 KiB steps, appends, hand-over, and sizes it cannot hold.
#include "rtl/text/byte_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(ByteBuffer, CapacityGrowsByTheShortfallRoundedUpToTheStep)
{
    struct Step {
        std::uint32_t reserve;
        std::uint32_t capacity;
    };
    // Each row reserves on the buffer the rows before it left.
    const Step steps[] = {{10, 65536}, {65536, 65536}, {65537, 131072}, {100, 131072}, {262145, 327680}};
    Byte_buffer buffer;
    ASSERT_EQ(buffer.append("abc", 3), 1);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reserve);
        ASSERT_EQ(buffer.reserve(step.reserve), 1);
        EXPECT_EQ(buffer.capacity(), step.capacity);
        ASSERT_EQ(buffer.used(), 3U);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "abc");  // moved along
    }
}

TEST(ByteBuffer, AppendsInOrderAndHandsTheBytesOver)
{
    Byte_buffer buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string piece(5000, static_cast<char>('a' + i % 26));
        ASSERT_EQ(byte_buffer_append(&buffer, piece.data(), static_cast<std::uint32_t>(piece.size())), 1);
        expected += piece;
    }
    EXPECT_EQ(buffer.capacity(), 262144U);
    EXPECT_EQ(buffer.append(nullptr, 0), 1);
    std::uint32_t used = 0;
    auto bytes = buffer.release(&used);
    ASSERT_EQ(used, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), used), expected);
    EXPECT_EQ(buffer.used(), 0U);
    EXPECT_EQ(buffer.capacity(), 0U);
    EXPECT_EQ(buffer.data(), nullptr);
}

TEST(ByteBuffer, SizesPast32BitsAreRefusedAndChangeNothing)
{
    Byte_buffer buffer;
    ASSERT_EQ(buffer.append("xy", 2), 1);
    // Rounding up would pass 2^32 - 1.
    EXPECT_EQ(buffer.reserve(std::numeric_limits<std::uint32_t>::max()), 0);
    EXPECT_EQ(buffer.capacity(), 65536U);
    // used + n would pass 2^32 - 1.
    EXPECT_EQ(buffer.append("z", std::numeric_limits<std::uint32_t>::max()), 0);
    EXPECT_EQ(buffer.used(), 2U);
    EXPECT_EQ(byte_buffer_append(nullptr, "z", 1), 0);
}

}  // namespace
