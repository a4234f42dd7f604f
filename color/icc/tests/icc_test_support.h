// Helpers the ICC test files share: texts in and out of descriptors, and a fixture that maps a fresh temporary folder as drive T: with the profile cache reset.
#ifndef LUMORA_COLOR_ICC_TESTS_ICC_TEST_SUPPORT_H
#define LUMORA_COLOR_ICC_TESTS_ICC_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "color/icc/icc_internal.h"
#include "color/icc/tests/icc_fixtures.h"
#include "rtl/text/string_desc.h"

inline std::u16string text_of(const String_desc& d)
{
    return d.pointer == nullptr ? std::u16string() : std::u16string(d.text_w(), dsc_length_w(&d));
}

// An owned 16-bit descriptor of the text.
inline String_desc wide(const char16_t* text)
{
    String_desc d{dsc_type_w};
    dsc_assign_cstr_w(&d, text);
    return d;
}

// Files under T:, and a profile cache that starts and ends empty and switched off.
class Icc_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumora_icc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("LUMORA_DRIVE_T", root_.c_str(), 1);
        prof_reset_cache_for_tests();
    }
    void TearDown() override
    {
        prof_reset_cache_for_tests();
        unsetenv("LUMORA_DRIVE_T");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void put(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(std::filesystem::path(root_) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes get(const std::string& name) const
    {
        std::ifstream in(std::filesystem::path(root_) / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string root_;
};

#endif  // LUMORA_COLOR_ICC_TESTS_ICC_TEST_SUPPORT_H
