// The test helpers color/cxf lends to the tests of the modules above it: CxF3 texts read through the
// handler table (cxf_test_support.h), and spot-ink records written as CxF3 documents, checked against
// the schemas and read back (cxf_writer_test_support.h).
// Other modules' tests include this header or one it lists; the rest of tests/ stays this module's.
#ifndef LUMORA_COLOR_CXF_TESTS_CXF_TEST_HELPERS_H
#define LUMORA_COLOR_CXF_TESTS_CXF_TEST_HELPERS_H

#include "color/cxf/tests/cxf_test_support.h"
#include "color/cxf/tests/cxf_writer_test_support.h"

#endif  // LUMORA_COLOR_CXF_TESTS_CXF_TEST_HELPERS_H
