/*
 * Checks the byte form that cval_pack writes and cval_unpack reads back for a Color_value and the
 * parts linked behind it through next. The tests pack a value into a buffer of exactly
 * cval_packed_size bytes, look at chosen words, unpack it and compare the result with the source
 * part by part. A CMYK part at the end of a chain takes 16 bytes of channels; the other parts take
 * 64 bytes plus the name padded to whole words. Further tests damage a good buffer by hand and
 * require a refusal that leaves the target value as it was.
 */
#include "color/values/color_value_packed.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "color/values/tests/color_value_builders.h"
#include "rtl/text/vax_float.h"

namespace {

using cval_test::chain;
using cval_test::process;
using cval_test::spot;

using Bytes = std::vector<std::uint8_t>;

// Puts four bytes together with the lowest first, so the expected words hold on a host of either
// byte order. An offset past the buffer makes at() throw instead of reading stray memory.
std::uint32_t word_at(const Bytes& b, std::size_t offset)
{
    return static_cast<std::uint32_t>(b.at(offset)) | (static_cast<std::uint32_t>(b.at(offset + 1)) << 8) |
           (static_cast<std::uint32_t>(b.at(offset + 2)) << 16) | (static_cast<std::uint32_t>(b.at(offset + 3)) << 24);
}

std::uint16_t half_at(const Bytes& b, std::size_t offset)
{
    return static_cast<std::uint16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

void put_half(Bytes& b, std::size_t offset, std::uint16_t value)
{
    b.at(offset) = static_cast<std::uint8_t>(value);
    b.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

Bytes packed(const Color_value& v)
{
    // The 0xEE fill exposes bytes that cval_pack does not write: the checks for zero padding and
    // for the zero word at 28 would meet 0xEE instead.
    Bytes out(cval_packed_size(&v), 0xEE);
    EXPECT_EQ(cval_pack(&v, out), out.size());
    return out;
}

Color_value lab_spot(std::string_view name, float tint, std::array<float, 3> lab)
{
    Color_value v;
    cval_set_named_lab(&v, name, tint, lab);
    return v;
}

Color_value rgb_spot(std::string_view name, float tint, std::array<float, 3> rgb)
{
    Color_value v;
    cval_set_named_rgb(&v, name, tint, rgb);
    return v;
}

// Every field the packed form carries, part by part; cval_equal alone would let Lab triples stand for
// whole parts.
void expect_same_parts(const Color_value& expected, const Color_value& actual)
{
    const Color_value* e = &expected;
    const Color_value* a = &actual;
    for (int i = 0; e != nullptr && a != nullptr; e = e->next, a = a->next, ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        EXPECT_EQ(cval_kind(a), cval_kind(e));
        EXPECT_EQ(cval_get_space(a), cval_get_space(e));
        EXPECT_EQ(a->name, e->name);
        EXPECT_EQ(a->channels, e->channels);
        // A CMYK part that ends the chain is packed as its four channels alone, so its tint,
        // definition and secondary cannot come back and are not compared. With another part behind
        // it the long form carries them.
        if (a->next != nullptr || e->next != nullptr || cval_kind(e) != cval_kind_cmyk) {
            EXPECT_EQ(a->tint, e->tint);
            EXPECT_EQ(a->definition, e->definition);
            EXPECT_EQ(a->secondary, e->secondary);
        }
    }
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(a, nullptr);
}

TEST(ColorValuePacked, ProcessCyanIsSixteenBytesBothWays)
{
    const Color_value cyan = process({0, 0, 100, 0});
    const Bytes bytes = packed(cyan);
    ASSERT_EQ(bytes.size(), 16U);
    EXPECT_EQ(word_at(bytes, 0), 0U);
    EXPECT_EQ(word_at(bytes, 4), 0U);
    EXPECT_EQ(word_at(bytes, 8), util_float_to_vax(100.0F));
    EXPECT_EQ(word_at(bytes, 12), 0U);

    // The target starts as a named spot at tint 30 so that leftovers would show: the short form
    // holds neither name nor tint, and unpacking must still give no name and tint 100.
    Color_value back = spot("Stale", 30, {1, 2, 3, 4});
    ASSERT_TRUE(cval_unpack(bytes, &back));
    EXPECT_TRUE(cval_equal(&back, &cyan));
    EXPECT_EQ(cval_kind(&back), cval_kind_cmyk);
    EXPECT_EQ(back.name, nullptr);
    EXPECT_EQ(back.tint, 100.0F);
}

TEST(ColorValuePacked, NamedSpotLayout)
{
    Color_value gold = spot("Gold", 50, {100, 30, 0, 10});
    gold.secondary = {1.0F, 0.0F, -2.0F, 0.5F};
    const Bytes bytes = packed(gold);
    ASSERT_EQ(bytes.size(), 68U);
    EXPECT_EQ(half_at(bytes, 16), 68);                        // length
    EXPECT_EQ(bytes[18], cval_kind_spot);                     // kind
    EXPECT_EQ(bytes[19], 0);                                  // no next part, CMYK definition
    EXPECT_EQ(word_at(bytes, 20), util_float_to_vax(50.0F));  // tint
    // Offset 16 counts words of four bytes, so the name begins at byte 64, right behind the
    // secondary block at 48 to 63.
    EXPECT_EQ(half_at(bytes, 24), 16);                        // name offset in words
    EXPECT_EQ(half_at(bytes, 26), 4);                         // name length
    EXPECT_EQ(word_at(bytes, 28), 0U);
    EXPECT_EQ(word_at(bytes, 0), util_float_to_vax(50.0F));    // Y at 50 %
    EXPECT_EQ(word_at(bytes, 32), util_float_to_vax(100.0F));  // definition Y at full tint
    // VAX F floating stores the half with sign and exponent first: the IEEE pattern 0x3F800000
    // gains 2 in the exponent, giving 0x40800000, and its halves then swap to 0x00004080.
    EXPECT_EQ(word_at(bytes, 48), 0x00004080U);                // secondary 1.0
    EXPECT_EQ(word_at(bytes, 52), 0U);                         // zero stays zero
    EXPECT_EQ(std::string(bytes.begin() + 64, bytes.end()), "Gold");

    // A name is padded with zeros to the next word, and the length counts the padding.
    const Bytes padded = packed(spot("Orange 021", 100));
    // 64 + 10 = 74 rounds up to 76. The name length field stays at 10, so a reader can keep the
    // two padding bytes out of the name.
    ASSERT_EQ(padded.size(), 76U);
    EXPECT_EQ(half_at(padded, 16), 76);
    EXPECT_EQ(half_at(padded, 26), 10);
    EXPECT_EQ(padded[74], 0);
    EXPECT_EQ(padded[75], 0);
}

TEST(ColorValuePacked, ChainsOfEveryKindRoundTrip)
{
    Color_value hsb_named;
    cval_set_hsb(&hsb_named, std::array<float, 3>{200, 50, 75});
    cval_set_pool_name(&hsb_named, "Teal");  // the HSB setter keeps a name: it stays an HSB value

    Color_value lab;
    cval_set_lab(&lab, std::array<float, 3>{52.5F, -20, 31.25F});
    lab.next = new Color_value(spot("Gold", 25, {80, 20, 0, 5}));

    Color_value rgb;
    cval_set_rgb(&rgb, std::array<float, 3>{255, 128, 0});
    Color_value single;
    cval_set_single(&single, 42.5F);
    Color_value registration;
    cval_set_registration(&registration, 60);
    Color_value channels_space;
    cval_set_named_in_space(&channels_space, "Press Cyan", 70, 7, {0, 0, 90, 0});
    ASSERT_EQ(cval_get_space(&channels_space), cval_space_cmyk_channels);

    Color_value with_secondary = spot("Silver", 100, {0, 0, 0, 20});
    with_secondary.secondary = {3.5F, -1.0F, 1.0e-20F, 65535.0F};

    struct Case {
        const char* what;
        Color_value value;
        std::size_t size;
    };
    // Long parts take 64 plus the name rounded up to a multiple of 4: the 6 letters of "Silver"
    // take 8 and give 72, "Sky" takes 4 and gives 68. Lab, RGB, single ink and registration values
    // take the full 64 even without a name.
    const Case cases[] = {
        {"process head with two spots", chain({process({10, 20, 30, 40}), spot("Gold", 50), spot("Pantone 877 C", 80)}),
         64 + 68 + 80},
        {"spots defined in Lab and RGB",
         chain({lab_spot("Sky", 40, {70, -10, -30}), rgb_spot("Leaf", 100, {20, 160, 40})}), 68 + 68},
        {"spot ending in a process part", chain({spot("Gold", 50), process({0, 0, 0, 100})}), 68 + 16},
        {"Lab head with a spot", lab, 64 + 68},
        {"RGB", rgb, 64},
        {"named HSB", hsb_named, 68},
        {"single ink", single, 64},
        {"registration", registration, 64},
        {"CMYK held in the channels", channels_space, 76},
        {"secondary words", with_secondary, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = packed(c.value);
        EXPECT_EQ(bytes.size(), c.size);
        Color_value back;
        ASSERT_TRUE(cval_unpack(bytes, &back));
        EXPECT_TRUE(cval_equal(&back, &c.value));
        expect_same_parts(c.value, back);
        // Packing the result again must give the same bytes, which also covers what the field
        // comparison passes over, such as the padding and the name offset.
        EXPECT_EQ(packed(back), bytes);
    }
}

TEST(ColorValuePacked, ProcessHeadWithAlternatesKeepsItsChain)
{
    // A short part would end the output: a process head followed by spots is written long.
    const Color_value v = chain({process({0, 0, 100, 0}), spot("Gold", 50)});
    const Bytes bytes = packed(v);
    ASSERT_EQ(bytes.size(), 64U + 68U);
    EXPECT_EQ(half_at(bytes, 16), 64);
    EXPECT_EQ(bytes[18], cval_kind_cmyk);
    EXPECT_EQ(bytes[19] & 1, 1);
    Color_value back;
    ASSERT_TRUE(cval_unpack(bytes, &back));
    EXPECT_EQ(cval_chain_length(&back), 2U);
    EXPECT_TRUE(cval_equal(&back, &v));
}

TEST(ColorValuePacked, UnpackedFlagsAreRebuilt)
{
    Color_value v = spot("Gold", 50);
    // None of these three changes may travel: the low 16 bits and the derived mark come back
    // clear, and the valid bit comes back set although the source had it cleared.
    v.flags |= 0x1234U;
    cval_set_derived(&v, true);
    v.flags &= ~cval_flag_valid;
    Color_value back;
    ASSERT_TRUE(cval_unpack(packed(v), &back));
    EXPECT_EQ(back.flags & 0xFFFFU, 0U);
    EXPECT_FALSE(cval_is_derived(&back));
    EXPECT_TRUE(cval_is_valid(&back));
}

TEST(ColorValuePacked, OutOfRangeRealsAreWrittenSaturated)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // VAX F floating has no infinity or NaN, and its largest value lies just below 2 to the power
    // 127. So that power, an ordinary float, has to saturate to the same limit as infinity, while
    // NaN becomes 0.
    Color_value v = spot("Gold", nan, {inf, -inf, nan, std::ldexp(1.0F, 127)});
    Color_value back;
    ASSERT_TRUE(cval_unpack(packed(v), &back));
    EXPECT_EQ(back.tint, 0.0F);
    EXPECT_TRUE(std::isfinite(back.definition[0]));
    EXPECT_GT(back.definition[0], 1.0e38F);
    EXPECT_EQ(back.definition[1], -back.definition[0]);
    EXPECT_EQ(back.definition[2], 0.0F);
    EXPECT_EQ(back.definition[3], back.definition[0]);
}

TEST(ColorValuePacked, SmallBufferIsRefusedUntouched)
{
    const Color_value v = chain({spot("Gold", 50), process({0, 0, 0, 100})});
    // The parts need 68 + 16 = 84 bytes and the buffer has 83. As not one byte may change, the
    // whole size has to be known before the first part is written.
    Bytes small(cval_packed_size(&v) - 1, 0xAA);
    EXPECT_EQ(cval_pack(&v, small), 0U);
    EXPECT_EQ(small, Bytes(small.size(), 0xAA));

    // A larger buffer takes the packed bytes at its start and keeps the rest.
    Bytes large(cval_packed_size(&v) + 8, 0xAA);
    EXPECT_EQ(cval_pack(&v, large), large.size() - 8);
    EXPECT_EQ(large.back(), 0xAA);
}

TEST(ColorValuePacked, MalformedBuffersAreRefusedAndLeaveTheValue)
{
    // Two long parts: Gold (68 bytes, another part follows) and Silver (72 bytes).
    const Bytes good = packed(chain({spot("Gold", 50), spot("Silver", 100)}));
    ASSERT_EQ(good.size(), 140U);
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    };
    // Offsets from 68 on hit the second part. A second length of 76 would end at 68 + 76 = 144,
    // past 140; a 5-letter name at byte 64 would end at 69, past 68. Cutting the last part to 20
    // bytes leaves too many for a short part and too few for a long one.
    const Case cases[] = {
        {"length past the end", [](Bytes& b) { put_half(b, 68 + 16, 76); }},
        {"length zero", [](Bytes& b) { put_half(b, 16, 0); }},
        {"length not a multiple of 4", [](Bytes& b) { put_half(b, 68 + 16, 70); }},
        {"next part overlapping the current one", [](Bytes& b) { put_half(b, 16, 60); }},
        {"name past the end of the part", [](Bytes& b) { put_half(b, 26, 5); }},
        {"name past the end of the buffer", [](Bytes& b) { put_half(b, 68 + 26, 0xFFFF); }},
        {"name offset past the part", [](Bytes& b) { put_half(b, 24, 200); }},
        {"kind without a meaning", [](Bytes& b) { b[18] = 7; }},
        {"more parts announced after the last",
         [](Bytes& b) { b[68 + 19] = static_cast<std::uint8_t>(b[68 + 19] | 1); }},
        {"last part cut short", [](Bytes& b) { b.resize(68 + 20); }},
        {"head shorter than its channels", [](Bytes& b) { b.resize(12); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        // Several cases break only the second part, after a first part that reads well. The target
        // must keep its whole old chain then too, so nothing may be stored in it before the last
        // part is accepted.
        Color_value v = chain({spot("Kept", 30), spot("Also kept", 40)});
        const Color_value before = v;
        EXPECT_FALSE(cval_unpack(bytes, &v));
        expect_same_parts(before, v);
    }
}

TEST(ColorValuePacked, TheSizeSeparatesShortAndLongForms)
{
    // Bytes after the last whole word do not count; 16 bytes left are a short part.
    Bytes bytes = packed(process({1, 2, 3, 4}));
    // 17 bytes hold four whole words and one spare byte, so this still reads as the short form.
    bytes.push_back(0x55);
    Color_value back;
    ASSERT_TRUE(cval_unpack(bytes, &back));
    EXPECT_TRUE(cval_equal(&back, cval_test::addr(process({1, 2, 3, 4}))));

    // A long part that announces another, followed by exactly 16 bytes: a short final part.
    const Bytes chained = packed(chain({spot("Gold", 50), process({0, 0, 0, 100})}));
    ASSERT_EQ(chained.size(), 68U + 16U);
    ASSERT_TRUE(cval_unpack(chained, &back));
    ASSERT_NE(back.next, nullptr);
    EXPECT_EQ(cval_kind(back.next), cval_kind_cmyk);
}

TEST(ColorValuePacked, LongChainsReadWithoutRecursion)
{
    // Many minimal parts, each announcing the next: deep enough to overflow a recursive reader.
    constexpr std::size_t parts = 200000;
    Bytes bytes(parts * 64, 0);
    for (std::size_t i = 0; i < parts; ++i) {
        put_half(bytes, i * 64 + 16, 64);
        // Lab rather than CMYK keeps the last part in the long form: a last CMYK part would pack
        // to 16 bytes, and the size compared at the end would fall 48 bytes short of parts * 64.
        bytes[i * 64 + 18] = cval_kind_lab;
        bytes[i * 64 + 19] = static_cast<std::uint8_t>(i + 1 < parts ? 1 : 0);
    }
    Color_value back;
    ASSERT_TRUE(cval_unpack(bytes, &back));
    EXPECT_EQ(cval_chain_length(&back), parts);
    EXPECT_EQ(cval_packed_size(&back), bytes.size());
}

}  // namespace
