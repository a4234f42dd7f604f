// Byte_buffer: growth in 64 KiB steps by at least half of what is held, appends, hand-over, a
// buffer's own limit, and sizes it cannot hold.
#include "rtl/text/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ByteBuffer, CapacityGrowsByHalfOfWhatItHoldsOrTheShortfallRoundedUpToTheStep)
{
    struct Step {
        std::uint32_t reserve;
        std::uint32_t capacity;
    };
    // Each row reserves on the buffer the rows before it left.
    const Step steps[] = {
        {10, 65536},       // the first step
        {65536, 65536},    // room enough: no growth
        {65537, 131072},   // half again (98304), rounded up to the step
        {100, 131072},     //
        {131073, 196608},  // half again, a whole number of steps
        {400000, 458752},  // more than half again: the shortfall rounded up
        {458753, 720896},  // half again (688128), rounded up to the step
    };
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
    EXPECT_EQ(buffer.capacity(), 327680U);  // 65536, 131072, 196608, then 294912 rounded up
    EXPECT_EQ(buffer.append(nullptr, 0), 1);
    std::uint32_t used = 0;
    auto bytes = buffer.release(&used);
    ASSERT_EQ(used, expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), used), expected);
    EXPECT_EQ(buffer.used(), 0U);
    EXPECT_EQ(buffer.capacity(), 0U);
    EXPECT_EQ(buffer.data(), nullptr);
}

// A download arrives in small pieces: the bytes each growth moves add up to a small multiple of what
// was appended, not to its square over the step (8 MiB in 16 KiB pieces: about twice instead of 64
// times).
TEST(ByteBuffer, BytesMovedByGrowingStayProportionalToWhatIsAppended)
{
    constexpr std::uint32_t piece = 16384;
    constexpr std::uint32_t total = 8U * 1024U * 1024U;
    const std::vector<std::uint8_t> bytes(piece, 0x5A);
    Byte_buffer buffer;
    std::uint64_t moved = 0;
    int growths = 0;
    while (buffer.used() < total) {
        const std::uint32_t before = buffer.capacity();
        const std::uint32_t held = buffer.used();
        ASSERT_EQ(buffer.append(bytes.data(), piece), 1);
        if (buffer.capacity() != before) {
            moved += held;
            ++growths;
        }
    }
    EXPECT_LE(moved, 3ULL * total);
    EXPECT_LE(growths, 14);
}

TEST(ByteBuffer, ABufferNeverGrowsPastItsLimit)
{
    constexpr std::uint32_t limit = 100000;
    Byte_buffer buffer(limit);
    EXPECT_EQ(buffer.limit(), limit);
    const std::string piece(40000, 'q');
    ASSERT_EQ(buffer.append(piece.data(), 40000), 1);
    ASSERT_EQ(buffer.append(piece.data(), 40000), 1);  // half again of 65536 would pass the limit
    EXPECT_EQ(buffer.capacity(), limit);
    // What would pass the limit is refused, and the buffer stays as it was.
    EXPECT_EQ(buffer.append(piece.data(), 20001), 0);
    EXPECT_EQ(buffer.reserve(limit + 1), 0);
    EXPECT_EQ(buffer.used(), 80000U);
    EXPECT_EQ(buffer.capacity(), limit);
    ASSERT_EQ(buffer.append(piece.data(), 20000), 1);  // exactly to the limit
    EXPECT_EQ(buffer.used(), limit);
    std::uint32_t used = 0;
    auto bytes = buffer.release(&used);
    EXPECT_EQ(used, limit);
    EXPECT_EQ(buffer.limit(), limit);
    // A limit past what whole steps in 32 bits hold is that.
    EXPECT_EQ(Byte_buffer(std::numeric_limits<std::uint32_t>::max()).limit(), byte_buffer_max);
}

// A reader writes into the room behind the used bytes and then counts what it wrote: room grows the
// buffer only when it must, and never past the limit.
TEST(ByteBuffer, RoomIsWrittenInPlaceAndCommittedWithinTheLimit)
{
    constexpr std::uint32_t limit = 200000;
    Byte_buffer buffer(limit);
    ASSERT_EQ(buffer.reserve(150000), 1);  // sized from a length known beforehand
    EXPECT_EQ(buffer.capacity(), 196608U);
    std::uint8_t* room = buffer.room(100000);
    ASSERT_NE(room, nullptr);
    std::fill_n(room, 100000, std::uint8_t{0x41});
    ASSERT_EQ(buffer.commit(60000), 1);  // fewer came than there was room for
    EXPECT_EQ(buffer.used(), 60000U);
    room = buffer.room(90000);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room, buffer.data() + 60000);
    EXPECT_EQ(buffer.capacity(), 196608U);  // room enough: the block stays
    std::fill_n(room, 90000, std::uint8_t{0x42});
    ASSERT_EQ(buffer.commit(90000), 1);
    EXPECT_EQ(buffer.used(), 150000U);
    // Past the room it was given a commit changes nothing.
    EXPECT_EQ(buffer.commit(196608 - 150000 + 1), 0);
    EXPECT_EQ(buffer.used(), 150000U);
    // Room past the limit is refused, the buffer as it was; up to the limit it is had.
    EXPECT_EQ(buffer.room(limit - 150000 + 1), nullptr);
    EXPECT_EQ(buffer.capacity(), 196608U);
    ASSERT_NE(buffer.room(limit - 150000), nullptr);
    EXPECT_EQ(buffer.capacity(), limit);
    EXPECT_EQ(buffer.data()[59999], 0x41);
    EXPECT_EQ(buffer.data()[60000], 0x42);  // moved along with the bytes used
    EXPECT_EQ(buffer.data()[149999], 0x42);
}

TEST(ByteBuffer, SizesPast32BitsAreRefusedAndChangeNothing)
{
    Byte_buffer buffer;
    ASSERT_EQ(buffer.append("xy", 2), 1);
    // Rounding up would pass 2^32 - 1.
    EXPECT_EQ(buffer.reserve(std::numeric_limits<std::uint32_t>::max()), 0);
    EXPECT_EQ(buffer.reserve(byte_buffer_max + 1), 0);
    EXPECT_EQ(buffer.capacity(), 65536U);
    // used + n would pass 2^32 - 1.
    EXPECT_EQ(buffer.append("z", std::numeric_limits<std::uint32_t>::max()), 0);
    EXPECT_EQ(buffer.used(), 2U);
    EXPECT_EQ(byte_buffer_append(nullptr, "z", 1), 0);
}

}  // namespace
