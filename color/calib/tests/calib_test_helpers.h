// The test helpers color/calib lends to the tests of the modules above it: calibration blocks and
// files built word by word and read back (calib_test_files.h).
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_HELPERS_H
#define LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_HELPERS_H

#include "color/calib/tests/calib_test_files.h"

#endif  // LUMORA_COLOR_CALIB_TESTS_CALIB_TEST_HELPERS_H
