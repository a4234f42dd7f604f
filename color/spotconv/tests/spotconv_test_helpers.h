// The test helpers color/spotconv lends to the tests of the modules above it: in-memory spot-colour
// libraries and the spot colours they are tried with (spot_test_library.h).
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_COLOR_SPOTCONV_TESTS_SPOTCONV_TEST_HELPERS_H
#define LUMORA_COLOR_SPOTCONV_TESTS_SPOTCONV_TEST_HELPERS_H

#include "color/spotconv/tests/spot_test_library.h"

#endif  // LUMORA_COLOR_SPOTCONV_TESTS_SPOTCONV_TEST_HELPERS_H
