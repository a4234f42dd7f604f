// The test helpers color/values lends to the tests of the modules above it: builders of spot,
// process and chained colour values (color_value_builders.h).
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_COLOR_VALUES_TESTS_VALUES_TEST_HELPERS_H
#define LUMORA_COLOR_VALUES_TESTS_VALUES_TEST_HELPERS_H

#include "color/values/tests/color_value_builders.h"

#endif  // LUMORA_COLOR_VALUES_TESTS_VALUES_TEST_HELPERS_H
