// The test helpers rtl/system lends to the tests of the modules above it: a registry of the test
// program's own (scratch_registry.h), for tests that set logical names, the automatic-test switch or
// other values of the installation key.
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_RTL_SYSTEM_TESTS_SYSTEM_TEST_HELPERS_H
#define LUMORA_RTL_SYSTEM_TESTS_SYSTEM_TEST_HELPERS_H

#include "rtl/system/tests/scratch_registry.h"

#endif  // LUMORA_RTL_SYSTEM_TESTS_SYSTEM_TEST_HELPERS_H
