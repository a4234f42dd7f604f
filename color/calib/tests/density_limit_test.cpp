// CDensityLimit: the clamps of Set, the three methods and their coefficients, the inverse, and the
// binary, XML and text forms.
#include "color/calib/density_limit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "color/calib/tests/calib_test_files.h"
#include "tests/support/desc_literals.h"

namespace {

using calib_test::Byte_file;
using calib_test::limit_of;
using calib_test::Parsed_xml;
using calib_test::words;

// A default limit uses the linear method over the full range 0 to 1, so 0.3 passes unchanged while
// tones outside the range land on its ends: 1.5 gives 1 and -0.5 gives 0.
TEST(DensityLimit, TheConstructedLimitIsTheIdentityHeldWithinZeroToOne)
{
    const CDensityLimit limit;
    EXPECT_EQ(limit.GetMethod(), CDensityLimit::method_linear);
    EXPECT_FLOAT_EQ(limit.Apply(0.3F), 0.3F);
    EXPECT_EQ(limit.Apply(1.5F), 1.0F);
    EXPECT_EQ(limit.Apply(-0.5F), 0.0F);
}

TEST(DensityLimit, SetClampsInsteadOfRefusing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::int32_t method;
        float min;
        float max;
        std::int32_t method_out;
        float min_out;
        float max_out;
    };
    const Case cases[] = {
        {5, 0.5F, 0.8F, 0, 0.5F, 0.8F},                                   // unknown method: "Linear"
        {-1, 0.5F, 0.8F, 0, 0.5F, 0.8F},                                  // taken unsigned, so above 2 as well
        {0, 0.9F, 0.5F, 0, 0.5F, 0.5F},                                   // min above max
        {1, 1.5F, 2.0F, 1, 0.9999F, 1.0F},                                // both clamped, then min below 1
        {2, -0.3F, 0.7F, 2, 0.0F, 0.7F},   {2, nan, nan, 2, 0.0F, 0.0F},  // NaN from a file counts as 0
    };
    for (const Case& c : cases) {
        const CDensityLimit limit = limit_of(c.method, c.min, c.max);
        EXPECT_EQ(limit.GetMethod(), c.method_out) << c.method << " " << c.min << " " << c.max;
        EXPECT_EQ(limit.GetMin(), c.min_out) << c.method << " " << c.min << " " << c.max;
        EXPECT_EQ(limit.GetMax(), c.max_out) << c.method << " " << c.min << " " << c.max;
        // The rows include ranges of no width, such as 0.5 to 0.5, and a min just below 1. The
        // curve above min must still be finite there, at both ends of the tone scale and in the
        // middle.
        for (const float x : {0.0F, 0.5F, 1.0F}) {
            EXPECT_TRUE(std::isfinite(limit.Apply(x)));
        }
    }
}

TEST(DensityLimit, MethodsHaveTheirCoefficientsAndValues)
{
    struct Case {
        const char* name;
        std::int32_t method;
        float min;
        float max;
        std::array<float, 4> coef;
        std::vector<std::pair<float, float>> values;
    };
    // Coefficients run from the highest power down. Linear keeps only its slope, (0.8 - 0.2) / (1
    // - 0.2) = 0.75, and counts from min: 0.6 gives 0.2 + 0.75 * 0.4 = 0.5, while 0.1 lies below
    // min and passes unchanged. The other two are polynomials in the tone: the quadratic at 0.5
    // gives -0.05 + 0.5 = 0.45, the cubic 0.025 - 0.1 + 0.5 = 0.425. With max at 1 the cubic
    // reduces to the tone itself.
    const Case cases[] = {
        {"Linear", 0, 0.2F, 0.8F, {0.75F, 0, 0, 0}, {{0.1F, 0.1F}, {0.6F, 0.5F}, {1.0F, 0.8F}}},
        {"Quadratisch", 1, 0.0F, 0.8F, {-0.2F, 1, 0, 0}, {{0.5F, 0.45F}, {1.0F, 0.8F}}},
        {"Cubisch", 2, 0.0F, 0.8F, {0.2F, -0.4F, 1, 0}, {{0.5F, 0.425F}, {1.0F, 0.8F}}},
        {"Cubisch", 2, 0.2F, 1.0F, {0, 0, 1, 0}, {{0.1F, 0.1F}, {0.7F, 0.7F}, {1.0F, 1.0F}}},
    };
    for (const Case& c : cases) {
        const CDensityLimit limit = limit_of(c.method, c.min, c.max);
        EXPECT_STREQ(CDensityLimit::GetMethodName(c.method), c.name);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(limit.GetCoefficients()[i], c.coef[i], 1e-6) << c.name << " c" << i;
        }
        for (const auto& [x, value] : c.values) {
            EXPECT_NEAR(limit.Apply(x), value, 1e-6) << c.name << " at " << x;
        }
    }
    EXPECT_EQ(CDensityLimit::GetMethodCount(), 3);
    // Valid method numbers are 0 to 2. The first one past them yields a null name, so a caller
    // looping over names has to stop at GetMethodCount or test for null.
    EXPECT_EQ(CDensityLimit::GetMethodName(3), nullptr);
}

TEST(DensityLimit, EveryMethodJoinsTheIdentityAtMinAndReachesMaxAtFullTone)
{
    const std::pair<float, float> ranges[] = {{0.0F, 0.5F}, {0.3F, 0.9F}, {0.6F, 0.65F}, {0.9999F, 1.0F}};
    for (std::int32_t method = 0; method < 3; ++method) {
        for (const auto& [min, max] : ranges) {
            const CDensityLimit limit = limit_of(method, min, max);
            EXPECT_NEAR(limit.Apply(min), min, 1e-4) << method << " " << min;
            EXPECT_NEAR(limit.Apply(1.0F), max, 1e-4) << method << " " << min;
            // The closest float below min must come back bit for bit, which is why this is an
            // exact comparison and the two above are not. For min 0, nextafter returns 0 itself,
            // so that row checks that tone 0 stays 0.
            EXPECT_EQ(limit.Apply(std::nextafter(min, 0.0F)), std::nextafter(min, 0.0F)) << method << " " << min;
        }
    }
}

TEST(DensityLimit, EveryMethodGivesAValueWithinZeroToMaxForAnyTone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        float x;
        float value;  // NaN: the value at the largest float
    };
    // NaN in the value column is a marker, since NaN equals nothing and could not serve as an
    // expected result. Infinity and 1e30 must give what the largest float gives, so the curve has
    // levelled off by then; NaN and negative tones give 0.
    const Case cases[] = {{nan, 0.0F}, {inf, nan}, {-inf, 0.0F}, {1e30F, nan}, {-1e30F, 0.0F}, {-1.0F, 0.0F}};
    const std::pair<float, float> ranges[] = {{0.0F, 0.8F}, {0.3F, 0.7F}, {0.6F, 0.6F}};
    for (std::int32_t method = 0; method < 3; ++method) {
        for (const auto& [min, max] : ranges) {
            const CDensityLimit limit = limit_of(method, min, max);
            const float far = limit.Apply(largest);
            for (const Case& c : cases) {
                const float value = limit.Apply(c.x);
                // Both comparisons are false for NaN, so this also fails if Apply returns NaN.
                EXPECT_TRUE(value >= 0.0F && value <= max) << method << " " << min << " at " << c.x;
                EXPECT_EQ(value, std::isnan(c.value) ? far : c.value) << method << " " << min << " at " << c.x;
            }
            // One tone past full and one so small that it is a subnormal float. Only the bounds
            // are checked for these two.
            for (const float x : {2.0F, 1e-40F}) {
                const float value = limit.Apply(x);
                EXPECT_TRUE(value >= 0.0F && value <= max) << method << " " << min << " at " << x;
            }
        }
    }
}

TEST(DensityLimit, InvertFindsTheToneWithinTolerance)
{
    const CDensityLimit linear = limit_of(0, 0.2F, 0.8F);
    // Solving 0.2 + 0.75 * (x - 0.2) = 0.5 gives x = 0.6. The tolerance applies to the value Apply
    // returns for x, not to x, so the tone itself is compared with a separate margin.
    const float x = linear.Invert(0.5F);
    EXPECT_NEAR(linear.Apply(x), 0.5F, CDensityLimit::invert_tolerance);
    EXPECT_NEAR(x, 0.6F, 0.001F);
    EXPECT_EQ(linear.Invert(0.9F), 1.0F);  // above the maximum
    EXPECT_EQ(linear.Invert(0.0F), 0.0F);
    for (std::int32_t method = 1; method < 3; ++method) {
        const CDensityLimit curved = limit_of(method, 0.3F, 0.7F);
        // With the range 0.3 to 0.7, 0.1 falls in the identity part below min, 0.4 and 0.55 on the
        // curve, and 0.69 close to its top. Going back through Apply avoids needing an exact
        // inverse for the curved methods.
        for (const float y : {0.1F, 0.4F, 0.55F, 0.69F}) {
            EXPECT_NEAR(curved.Apply(curved.Invert(y)), y, CDensityLimit::invert_tolerance) << method << " " << y;
        }
    }
    // A function that does not increase has no inverse: the midpoint of the range.
    const auto falling = [](const void*, float v) { return 1.0F - v; };
    EXPECT_EQ(dens_solve_inverse(falling, nullptr, 0.5F, 0.0F, 1.0F, 0.0005F, 100), 0.5F);
}

TEST(DensityLimitBinary, TwelveBytesWrittenAndReadEitherWay)
{
    Byte_buffer buffer;
    ASSERT_EQ(CDensityLimit().WriteBinary(buffer), 1U);
    // The block is the method as a 32-bit integer, then min and max as floats, low byte first. The
    // 1.0 at the end is 0x3F800000, stored as 00 00 80 3F.
    EXPECT_EQ(calib_test::bytes_of(buffer), words({0, 0.0F, 1.0F}));

    for (const bool reversed : {false, true}) {
        const Byte_file file(words({2, 0.25F, 0.75F}, reversed));
        CDensityLimit limit;
        // The second argument must match the byte order of the block: 1 when the bytes of each
        // word are reversed, 0 for the order WriteBinary produces.
        ASSERT_EQ(limit.ReadBinary(file.get(), reversed ? 1 : 0), 1U);
        EXPECT_EQ(limit.GetMethod(), 2);
        EXPECT_EQ(limit.GetMin(), 0.25F);
        EXPECT_EQ(limit.GetMax(), 0.75F);
        // Checks that reading also sets up the curve, not only the three fields: a limit still
        // using its default coefficients would give 1 here.
        EXPECT_NEAR(limit.Apply(1.0F), 0.75F, 1e-6);
    }
}

TEST(DensityLimitBinary, ShortBlocksLeaveTheLimitAsItWas)
{
    // The status tells where the data ended. Eight bytes stop exactly between two words and give
    // rms_eof; ten bytes stop two bytes into max and give rms_rer.
    const struct {
        const char* name;
        std::string bytes;
        Cond_value status;
    } cases[] = {
        {"empty", "", rms_eof},
        {"max missing", words({1, 0.5F}), rms_eof},
        {"max cut short", words({1, 0.5F}).append("xy"), rms_rer},
    };
    for (const auto& c : cases) {
        const Byte_file file(c.bytes);
        // The starting min of 0.1 differs from the 0.5 in the blocks, so storing min before max
        // has been read would show up below.
        CDensityLimit limit = limit_of(1, 0.1F, 0.9F);
        EXPECT_EQ(limit.ReadBinary(file.get(), 0), c.status) << c.name;
        EXPECT_EQ(limit.GetMin(), 0.1F) << c.name;
        EXPECT_EQ(limit.GetMax(), 0.9F) << c.name;
    }
    // An unknown method in a file goes through Set's clamp.
    const Byte_file file(words({7, 0.5F, 0.8F}));
    CDensityLimit limit;
    ASSERT_EQ(limit.ReadBinary(file.get(), 0), 1U);
    EXPECT_EQ(limit.GetMethod(), 0);
}

TEST(DensityLimitXml, AttributesWrittenAndRead)
{
    Xml_element element;
    limit_of(1, 0.25F, 0.8F).WriteXml(&element);
    // Stops the test on a wrong count, because attribute_names is indexed next.
    ASSERT_EQ(element.attribute_count(), 3);
    EXPECT_EQ(text_test::str_w(element.attribute_names[0]), u"Method");
    EXPECT_EQ(calib_test::attribute(element, u"Method"), u"1");
    EXPECT_EQ(calib_test::attribute(element, u"Min"), u"0.25");
    EXPECT_EQ(calib_test::attribute(element, u"Max"), u"0.8");
    CDensityLimit back;
    ASSERT_EQ(back.ReadXml(&element), 1);
    EXPECT_EQ(back.GetMethod(), 1);
    EXPECT_EQ(back.GetMin(), 0.25F);
    EXPECT_EQ(back.GetMax(), 0.8F);

    const struct {
        const char* xml;
        int result;
        std::int32_t method;
        float max;
        // Separates two kinds of failure that both return 0: text that is no number, such as "x",
        // leaves this false, while 1e999, nan and inf set it.
        bool refused = false;  // a value no float holds was met
    } cases[] = {
        {R"(<L Method="7" Min="0.1" Max="0.9"/>)", 1, 0, 0.9F},
        {R"(<L Method=" 2 " Min="0.1" Max=" 0.5 "/>)", 1, 2, 0.5F},
        {R"(<L Method="1" Min="0.1"/>)", 0, 1, 0.8F},
        {R"(<L Method="1.5" Min="0.1" Max="0.9"/>)", 0, 1, 0.8F},
        {R"(<L Method="2" Min="x" Max="0.9"/>)", 0, 1, 0.8F},
        {R"(<L method="2" min="0.1" max="0.9"/>)", 0, 1, 0.8F},
        // Values no float holds, which used to be clamped into 0..1, are refused.
        {R"(<L Method="2" Min="0.1" Max="1e999"/>)", 0, 1, 0.8F, true},
        {R"(<L Method="2" Min="nan" Max="0.9"/>)", 0, 1, 0.8F, true},
        {R"(<L Method="2" Min="0.1" Max="inf"/>)", 0, 1, 0.8F, true},
    };
    for (const auto& c : cases) {
        const Parsed_xml xml(c.xml);
        // The max of 0.8 appears in none of the XML rows, so finding it afterwards means that the
        // failed read left the limit alone.
        CDensityLimit limit = limit_of(1, 0.2F, 0.8F);
        bool refused = false;
        EXPECT_EQ(limit.ReadXml(xml.root(), &refused), c.result) << c.xml;
        EXPECT_EQ(refused, c.refused) << c.xml;
        EXPECT_EQ(limit.GetMethod(), c.method) << c.xml;
        EXPECT_EQ(limit.GetMax(), c.max) << c.xml;
    }
}

TEST(DensityLimit, DescribeNamesTheMethodAndThePercentages)
{
    String_desc text;
    limit_of(2, 0.255F, 0.8F).Describe(&text);
    // Min and max are shown as percentages without trailing zeros, 0.255 as 25.5 and 0.8 as 80,
    // and no line break follows the last one.
    EXPECT_EQ(text_test::str_n(text), "Cubisch\nMin: 25.5\nMax: 80");
}

}  // namespace
