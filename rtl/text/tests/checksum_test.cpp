/*
 * Checks the Adler-32 checksum, the random number generator and the RC4 cipher against known
 * values and their own invariants. Checksum and cipher carry their running state through the
 * caller, so the tests split input into pieces and compare with a single pass. The random
 * functions take no state argument and share one sequence, so each test resets or seeds it before
 * relying on its values.
 */
#include "rtl/text/checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/text/random.h"
#include "rtl/text/rc4.h"

namespace {

std::uint32_t adler(std::string_view bytes, std::uint32_t running = util_adler32_start)
{
    return util_adler32_checksum(running, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// RFC 1950's definition, reducing after every byte.
std::uint32_t adler_by_definition(const std::vector<std::uint8_t>& bytes)
{
    // Serves as the slow reference for the longer inputs, where no constant is written down.
    std::uint32_t s1 = 1;
    std::uint32_t s2 = 0;
    for (const std::uint8_t b : bytes) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return (s2 << 16) | s1;
}

TEST(Adler32, KnownValues)
{
    // The low half is 1 + 97 + 98 + 99 = 295 (0x127), the high half 98 + 196 + 295 = 589 (0x24D).
    EXPECT_EQ(adler("abc"), 0x024D0127u);
    EXPECT_EQ(adler(""), 1u);
    EXPECT_EQ(adler("Wikipedia"), 0x11E60398u);
    // Null data gives the start value 1, whatever the running value and length.
    EXPECT_EQ(util_adler32_checksum(0x12345678u, nullptr, 10), 1u);
}

// Starting from reduced sums, 5552 bytes is the most that 32-bit sums can take before a reduction;
// one more 0xFF could overflow the second sum.
TEST(Adler32, LongRunsOfHighBytesReduceInTime)
{
    // All 0xFF is the worst case for the sums; lengths around the chunk size and well past it.
    for (const std::size_t n : {std::size_t{5551}, std::size_t{5552}, std::size_t{5553}, std::size_t{100000}}) {
        const std::vector<std::uint8_t> bytes(n, 0xFF);
        EXPECT_EQ(util_adler32_checksum(1, bytes.data(), bytes.size()), adler_by_definition(bytes)) << n;
    }
}

TEST(Adler32, RunningValueContinuesAcrossPieces)
{
    std::vector<std::uint8_t> bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    std::uint32_t running = util_adler32_start;
    for (std::size_t at = 0; at < bytes.size(); at += 777) {
        // 777 does not divide 20000, so the last piece is cut to 575 bytes.
        running = util_adler32_checksum(running, bytes.data() + at, std::min<std::size_t>(777, bytes.size() - at));
    }
    EXPECT_EQ(running, adler_by_definition(bytes));
}

TEST(Random, FixedSequenceFromTheSeed)
{
    util_random_reset();
    EXPECT_EQ(util_random_next(), 41);
    EXPECT_EQ(util_random_next(), 18467);
    EXPECT_EQ(util_random_next(), 6334);

    // Reseeding with the same number must restart the same sequence.
    util_random_seed(12345);
    const int first = util_random_next();
    util_random_seed(12345);
    EXPECT_EQ(util_random_next(), first);

    util_random_reset();
    for (int i = 0; i < 100000; ++i) {
        const int n = util_random_next();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
    }
}

TEST(Random, UnitIsBelowOne)
{
    util_random_reset();
    // The starting extremes lie at the opposite ends, so the draws replace them. The sequence is
    // fixed after the reset, so the bounds below cannot fail by chance.
    float smallest = 1.0f;
    float largest = 0.0f;
    for (int i = 0; i < 200000; ++i) {
        const float u = util_random_unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        smallest = std::min(smallest, u);
        largest = std::max(largest, u);
    }
    EXPECT_LT(smallest, 0.001f);
    EXPECT_GT(largest, 0.999f);
    util_random_reset();
}

std::string rc4_hex(std::string_view key, std::string_view plain)
{
    Rc4_state state;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a string.
    EXPECT_EQ(util_rc4_init(&state, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())), 1);
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    util_rc4_crypt(&state, bytes);
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
    }
    return hex;
}

TEST(Rc4, PublishedTestVectors)
{
    EXPECT_EQ(rc4_hex("Key", "Plaintext"), "BBF316E8D940AF0AD3");
    EXPECT_EQ(rc4_hex("Wiki", "pedia"), "1021BF0420");
    EXPECT_EQ(rc4_hex("Secret", "Attack at dawn"), "459448701A190F4FA514250A38D4");
}

TEST(Rc4, StreamContinuesAcrossCallsAndDecryptsItself)
{
    const std::string key = "Secret";
    const std::span key_bytes(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    Rc4_state whole;
    Rc4_state pieces;
    ASSERT_EQ(util_rc4_init(&whole, key_bytes), 1);
    ASSERT_EQ(util_rc4_init(&pieces, key_bytes), 1);
    std::vector<std::uint8_t> a(1000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> b = a;
    util_rc4_crypt(&whole, a);
    // The second call must resume the keystream at byte 333; restarting it would make b differ
    // from a there.
    util_rc4_crypt(&pieces, std::span(b).first(333));
    util_rc4_crypt(&pieces, std::span(b).subspan(333));
    EXPECT_EQ(a, b);

    // Encryption is an XOR with the keystream, so a fresh state with the same key restores the
    // plain bytes.
    Rc4_state again;
    ASSERT_EQ(util_rc4_init(&again, key_bytes), 1);
    util_rc4_crypt(&again, a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], static_cast<std::uint8_t>(i));
    }
}

TEST(Rc4, EmptyKeyIsRefused)
{
    Rc4_state state;
    // A marker value: the refused call must leave it in place.
    state.i = 7;
    EXPECT_EQ(util_rc4_init(&state, {}), 0);
    EXPECT_EQ(state.i, 7);
}

}  // namespace
