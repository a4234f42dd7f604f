// The special float value that the number and colour-text tests write, named once for the test program.
#ifndef LUMORA_RTL_TEXT_TESTS_FLOAT_SPECIALS_H
#define LUMORA_RTL_TEXT_TESTS_FLOAT_SPECIALS_H

#include <limits>

inline constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

#endif  // LUMORA_RTL_TEXT_TESTS_FLOAT_SPECIALS_H
