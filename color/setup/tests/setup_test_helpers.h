// The test helpers color/setup lends to the tests of the modules above it: a qualifier source over a
// command text (qualifier_text_source.h), through which set-ups and rule sets read their settings.
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_HELPERS_H
#define LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_HELPERS_H

#include "color/setup/tests/qualifier_text_source.h"

#endif  // LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_HELPERS_H
