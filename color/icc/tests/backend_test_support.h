// Helpers of the tests that hold one colour-management back end against another: a transform made
// through any module's entries, and pixels run through it.
#ifndef LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H
#define LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/profile_ref.h"
#include "color/icc/tests/transform_test_support.h"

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

// ---- Soft proofs: sRGB through a CMYK printer on yellowish paper back to sRGB, as a transform handle
// hands the chain to a module (the intent into the proof first, then 1 or 3 from the proof onwards),
// held against Little CMS's own proofing transform of the same profiles.

struct Proof_chain_case {
    const char* name;
    std::int16_t proof_intent;  // from the source into the proof
    std::int16_t final_intent;  // from the proof to the destination: 3 shows the paper, 1 does not
    bool sixteen_bit;
    bool lab_input;  // no source: Lab in, both intents at the first place, the later one kept
};

inline const std::vector<Proof_chain_case>& proof_chain_cases()
{
    static const std::vector<Proof_chain_case> cases = {
        {"perceptual, paper shown", 0, 3, true, false},
        {"relative, paper not shown", 1, 1, true, false},
        {"saturation into the proof, relative out", 2, 1, true, false},
        {"absolute into the proof and out", 3, 3, true, false},
        {"perceptual, paper shown, 8-bit", 0, 3, false, false},
        {"relative, 8-bit", 1, 1, false, false},
        {"Lab in, paper shown", 3, 3, true, true},
        {"Lab in, relative", 1, 1, true, true},
    };
    return cases;
}

// Sample pixels of the chain's input: an RGB grid, or a Lab grid for Lab input (16-bit Lab words).
inline std::vector<std::uint16_t> proof_chain_samples(const Proof_chain_case& c)
{
    std::vector<std::uint16_t> samples;
    if (c.lab_input) {
        for (const std::uint16_t l :
             {std::uint16_t{0}, std::uint16_t{20000}, std::uint16_t{45000}, std::uint16_t{65535}}) {
            for (const std::uint16_t a : {std::uint16_t{0x2000}, std::uint16_t{0x8080}, std::uint16_t{0xD000}}) {
                for (const std::uint16_t b : {std::uint16_t{0x3000}, std::uint16_t{0x8080}, std::uint16_t{0xE000}}) {
                    samples.insert(samples.end(), {l, a, b});
                }
            }
        }
        return samples;
    }
    const int top = c.sixteen_bit ? 65535 : 255;
    for (int r = 0; r <= 4; ++r) {
        for (int g = 0; g <= 4; ++g) {
            for (int b = 0; b <= 4; ++b) {
                for (const int step : {r, g, b}) {
                    samples.push_back(static_cast<std::uint16_t>(top * step / 4));
                }
            }
        }
    }
    return samples;
}

// A module as the soft-proof tests see it: its entries, the Lab profile it puts before a chain with
// Lab input, and whether its samples travel as 16-bit words whatever the caller's depth (the colour
// system's records: 8-bit samples go in as s x 257 and come out as the word / 257, truncated).
struct Soft_proof_module {
    Module_entries entries;
    Bytes lab_side;
    bool words_only = false;
};

// The image of the built-in Lab profile of the Little CMS and colour-system back ends.
inline Bytes backend_lab_profile()
{
    const std::span<const std::uint8_t> image = lcms_lab_profile_image();
    return Bytes(image.begin(), image.end());
}

// The case through Little CMS's proofing transform of the module's chain, opened on the same images.
inline std::vector<std::uint16_t> little_cms_soft_proof(const Proof_chain_case& c, const Soft_proof_module& module,
                                                        const Bytes& srgb_image, const Bytes& proof_image)
{
    struct Closer {
        void operator()(void* profile) const { cmsCloseProfile(profile); }
    };
    using Profile = std::unique_ptr<void, Closer>;
    const auto open = [](const Bytes& image) {
        return Profile(cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size())));
    };
    const Profile srgb = open(srgb_image);
    const Profile proof = open(proof_image);
    const Profile lab = open(module.lab_side);
    const bool words = c.sixteen_bit || c.lab_input || module.words_only;
    const cmsUInt32Number rgb_format = words ? TYPE_RGB_16 : TYPE_RGB_8;
    // Without a source both steps take the one intent given.
    const auto into_proof = static_cast<cmsUInt32Number>(c.lab_input ? c.final_intent : c.proof_intent);
    cmsHTRANSFORM transform = cmsCreateProofingTransform(
        c.lab_input ? lab.get() : srgb.get(), c.lab_input ? TYPE_Lab_16 : rgb_format, srgb.get(), rgb_format,
        proof.get(), into_proof, static_cast<cmsUInt32Number>(c.final_intent),
        cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
    EXPECT_NE(transform, nullptr);
    std::vector<std::uint16_t> samples = proof_chain_samples(c);
    const std::size_t pixels = samples.size() / 3;
    std::vector<std::uint16_t> out(samples.size());
    if (transform == nullptr) {
        return out;
    }
    if (words) {
        const bool widened = !c.sixteen_bit && !c.lab_input;
        if (widened) {
            for (auto& sample : samples) {
                sample = static_cast<std::uint16_t>(sample * 257);
            }
        }
        cmsDoTransform(transform, samples.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
        if (widened) {
            for (auto& sample : out) {
                sample = static_cast<std::uint16_t>(sample / 257);
            }
        }
    } else {
        std::vector<std::uint8_t> in8(samples.begin(), samples.end());
        std::vector<std::uint8_t> out8(samples.size());
        cmsDoTransform(transform, in8.data(), out8.data(), static_cast<cmsUInt32Number>(pixels));
        out.assign(out8.begin(), out8.end());
    }
    cmsDeleteTransform(transform);
    return out;
}

// Every case through the module agrees with Little CMS within one unit, and a proof that shows the
// paper turns white into the paper's colour.
inline void expect_soft_proofs_like_little_cms(const Soft_proof_module& module)
{
    const Bytes srgb_image = fixture_srgb();
    const Bytes proof_image = fixture_cmyk_on_paper();
    const Profile_ref srgb = block_ref(srgb_image);
    const Profile_ref proof = block_ref(proof_image);
    for (const Proof_chain_case& c : proof_chain_cases()) {
        SCOPED_TRACE(c.name);
        const std::uint32_t options = c.sixteen_bit ? options_16bit : options_8bit;
        std::vector<const Profile_ref*> profiles = {&srgb, &proof, &srgb};
        std::array<std::int16_t, 3> intents = {c.proof_intent, c.final_intent, -1};
        if (c.lab_input) {
            profiles = {&proof, &srgb};
            intents = {c.final_intent, -1, -1};
        }
        const Module_transform transform(module.entries, c.lab_input ? icc_space_lab : 0, 0, profiles, options,
                                         intents);
        ASSERT_EQ(transform.answer, cmm_answer_ok);
        const std::vector<std::uint16_t> samples = proof_chain_samples(c);
        const auto ours = transform.run(samples, 3, 3, c.sixteen_bit);
        const auto theirs = little_cms_soft_proof(c, module, srgb_image, proof_image);
        EXPECT_LE(largest_difference(ours, theirs), 1);
        if (c.final_intent == 3 && !c.lab_input) {
            // The last sample is white; on this paper no channel stays near its top.
            const int top = c.sixteen_bit ? 65535 : 255;
            for (std::size_t i = ours.size() - 3; i < ours.size(); ++i) {
                EXPECT_LT(ours[i], top * 95 / 100) << i;
            }
        }
    }
}

#endif  // LUMORA_COLOR_ICC_TESTS_BACKEND_TEST_SUPPORT_H
