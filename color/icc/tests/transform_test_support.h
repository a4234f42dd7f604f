// Helpers the transform tests share: profile references over fixture images, and a fixture that
// leaves the module selection and the transform cache as it found them (Little CMS selected, nothing
// cached), since both are process-wide.
#ifndef LUMORA_COLOR_ICC_TESTS_TRANSFORM_TEST_SUPPORT_H
#define LUMORA_COLOR_ICC_TESTS_TRANSFORM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/profile_ref.h"
#include "color/icc/tests/icc_test_support.h"
#include "color/icc/tests/transform_fixtures.h"
#include "color/icc/transform_handle.h"

// A reference holding a block over a copy of the image.
inline Profile_ref block_ref(const Bytes& image)
{
    Profile_ref ref;
    ref.set_block(Profile_block::from_memory(image, nullptr));
    return ref;
}

// A reference by file name.
inline Profile_ref named_ref(const char16_t* name)
{
    const String_desc text = wide(name);
    return Profile_ref(&text);
}

class Transform_test : public Icc_file_test {
protected:
    void SetUp() override
    {
        Icc_file_test::SetUp();
        ASSERT_TRUE(cond_ok(cmm_init_default()));
    }
    void TearDown() override
    {
        icc_clear_transform_cache();
        static_cast<void>(cmm_register_outside_backend(nullptr));
        static_cast<void>(cmm_register_icm_backend(nullptr));
        EXPECT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
        Icc_file_test::TearDown();
    }
};

#endif  // LUMORA_COLOR_ICC_TESTS_TRANSFORM_TEST_SUPPORT_H
