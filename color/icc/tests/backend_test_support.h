// Helpers of the tests that hold one colour-management back end against another: a transform made
// through any module's entries, and pixels run through it.
#ifndef LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H
#define LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/icc_read.h"
#include "color/icc/profile_ref.h"

inline constexpr std::uint32_t space_lab = icc_signature("Lab ");
inline constexpr std::uint32_t space_cmyk = icc_signature("CMYK");
inline constexpr std::uint32_t space_rgb = icc_signature("RGB ");
inline constexpr std::uint32_t space_gray = icc_signature("GRAY");

inline constexpr std::uint32_t options_8bit = cmm_option_standard;
inline constexpr std::uint32_t options_16bit = cmm_option_standard | cmm_option_16bit;

// A module's create, translate and delete entries.
struct Module_entries {
    Cmm_create_transform_fn create = nullptr;
    Cmm_translate_colors_fn translate = nullptr;
    Cmm_delete_transform_fn remove = nullptr;
};

// A transform of a module, deleted with the test.
class Module_transform {
public:
    Module_transform(const Module_entries& module, std::uint32_t input_space, std::uint32_t output_space,
                     std::vector<const Profile_ref*> profiles, std::uint32_t options,
                     std::array<std::int16_t, 3> intents = {-1, -1, -1}, const void* context = nullptr)
        : module_(module)
    {
        answer = module.create(input_space, output_space, static_cast<std::int32_t>(profiles.size()), profiles.data(),
                               intents.data(), options, &transform, context, 0);
    }
    ~Module_transform()
    {
        if (transform != nullptr) {
            module_.remove(transform);
        }
    }
    Module_transform(const Module_transform&) = delete;
    Module_transform& operator=(const Module_transform&) = delete;

    // Packed samples (8-bit values in 16-bit slots at 8 bits) through the transform.
    std::vector<std::uint16_t> run(const std::vector<std::uint16_t>& samples, std::size_t in_samples,
                                   std::size_t out_samples, bool sixteen_bit, std::uint16_t* answer_out = nullptr) const
    {
        const std::size_t pixels = samples.size() / in_samples;
        const std::size_t width = sixteen_bit ? 2 : 1;
        std::vector<std::uint8_t> in(samples.size() * width);
        std::vector<std::uint8_t> out(pixels * out_samples * width, 0xEE);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (sixteen_bit) {
                std::memcpy(&in[i * 2], &samples[i], 2);
            } else {
                in[i] = static_cast<std::uint8_t>(samples[i]);
            }
        }
        const std::uint16_t answer_now =
            module_.translate(transform, static_cast<std::int32_t>(pixels), in.data(), out.data(), 0, 0, 0, 0);
        if (answer_out != nullptr) {
            *answer_out = answer_now;
        }
        std::vector<std::uint16_t> result(pixels * out_samples);
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (sixteen_bit) {
                std::memcpy(&result[i], &out[i * 2], 2);
            } else {
                result[i] = out[i];
            }
        }
        return result;
    }

    std::uint16_t answer = 0xFFFF;
    void* transform = nullptr;

private:
    Module_entries module_;
};

// The largest difference between two sample lists of one length.
inline int largest_difference(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::max(largest, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    }
    return largest;
}

#endif  // LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H
