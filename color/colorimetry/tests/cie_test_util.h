// Helpers of the colorimetry tests: comparisons of triples.
#ifndef LUMORA_COLOR_COLORIMETRY_TESTS_CIE_TEST_UTIL_H
#define LUMORA_COLOR_COLORIMETRY_TESTS_CIE_TEST_UTIL_H

#include <gtest/gtest.h>

#include "color/colorimetry/cie_convert.h"

namespace cie_test {

// The tolerance is absolute and applies to each component separately, not to the distance between
// the triples. A failed component does not stop the others from being checked.
inline void expect_near3(const Float3& actual, const Float3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Channels are integers, so they must match exactly.
inline void expect_rgb(const Rgb_int& actual, const Rgb_int& expected)
{
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
}

}  // namespace cie_test

#endif  // LUMORA_COLOR_COLORIMETRY_TESTS_CIE_TEST_UTIL_H
