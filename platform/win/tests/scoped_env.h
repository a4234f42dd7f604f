// The environment guard moved to the shared test support; this name stays for the tests that still
// include it here.
#ifndef LUMORA_WIN_TESTS_SCOPED_ENV_H
#define LUMORA_WIN_TESTS_SCOPED_ENV_H

#include "tests/support/scoped_env.h"

#endif  // LUMORA_WIN_TESTS_SCOPED_ENV_H
