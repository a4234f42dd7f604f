// A colour-management module for the dispatch tests: it records every call, answers what the test
// asks for, and converts by copying the input. It registers as module 1 (with match transforms) or
// module 2 (which also serves module 4).
#ifndef LUMORA_COLOR_ICC_TESTS_FAKE_CMM_H
#define LUMORA_COLOR_ICC_TESTS_FAKE_CMM_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/profile_ref.h"

struct Fake_call {
    std::uint32_t input_space = 0;
    std::uint32_t output_space = 0;
    std::int32_t count = 0;
    std::array<std::int16_t, 3> intents{};
    std::uint32_t options = 0;
    std::vector<bool> had_block;
    std::uint32_t signature = 0;
};

struct Fake_translate {
    std::int32_t count = 0;
    std::int16_t input_gap = 0;
    std::int16_t output_gap = 0;
    std::int16_t sample_size = 0;
    std::int32_t in_channels = 0;
    std::int32_t out_channels = 0;
    std::uint32_t options = 0;
};

struct Fake_cmm {
    // What the module answers.
    Cond_value bind_status = 1;
    std::uint32_t selects = 0;             // the CMM the "system" selects for modules 2 and 4
    std::uint16_t answer = cmm_answer_ok;  // to create calls
    bool load_request = false;             // answer 5010 while a profile comes without a block
    bool refuse_measurement = false;       // refuse the black-point measurement's transforms
    bool no_match_transform = false;       // new_transform_ptr gives null

    // What it saw.
    std::uint32_t bound_signature = 0;
    std::vector<Fake_call> creates;
    std::vector<Fake_translate> translates;
    int deletes = 0;
    int disposes = 0;
    int live = 0;
};

inline Fake_cmm fake_cmm;

namespace fake_cmm_detail {

// The fake's transform record; the magic tells a foreign record apart.
struct Record {
    std::uint32_t magic = 0xFA4E;
};

inline Cond_value bind(std::uint32_t signature, std::uint32_t* selected)
{
    fake_cmm.bound_signature = signature;
    if (selected != nullptr) {
        *selected = fake_cmm.selects;
    }
    return fake_cmm.bind_status;
}

inline std::uint16_t record_create(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                                   const Profile_ref* const* profiles, const std::int16_t* intents,
                                   std::uint32_t options, std::uint32_t signature)
{
    Fake_call call{input_space, output_space, count, {intents[0], intents[1], intents[2]}, options, {}, signature};
    bool all_blocks = true;
    for (std::int32_t i = 0; i < count; ++i) {
        call.had_block.push_back(static_cast<bool>(profiles[i]->block()));
        all_blocks = all_blocks && call.had_block.back();
    }
    fake_cmm.creates.push_back(call);
    if (fake_cmm.refuse_measurement && count == 1 && options == (3U | cmm_option_16bit | cmm_option_standard)) {
        return cmm_answer_refused;
    }
    if (fake_cmm.load_request && !all_blocks) {
        return cmm_answer_load_first;
    }
    return fake_cmm.answer;
}

inline std::uint16_t create(std::uint32_t input_space, std::uint32_t output_space, std::int32_t count,
                            const Profile_ref* const* profiles, const std::int16_t* intents, std::uint32_t options,
                            void** transform, const void* /*context*/, std::uint32_t signature)
{
    *transform = nullptr;
    const std::uint16_t answer = record_create(input_space, output_space, count, profiles, intents, options, signature);
    if (answer == cmm_answer_ok) {
        *transform = new Record;
        ++fake_cmm.live;
    }
    return answer;
}

// Copies the smaller of the two pixel sizes, so that a device-to-Lab-to-device round trip works.
inline std::uint16_t translate(void* transform, std::int32_t count, const void* input, void* output,
                               std::int16_t input_gap, std::int16_t output_gap, std::int16_t /*param*/,
                               std::int32_t /*reserved*/)
{
    if (transform == nullptr || static_cast<Record*>(transform)->magic != 0xFA4E) {
        return cmm_answer_refused;
    }
    fake_cmm.translates.push_back({count, input_gap, output_gap, 0, 0, 0, 0});
    if (count == 1) {
        std::memcpy(output, input, 6);
    }
    return cmm_answer_ok;
}

inline std::uint16_t remove(void* transform)
{
    delete static_cast<Record*>(transform);
    ++fake_cmm.deletes;
    --fake_cmm.live;
    return cmm_answer_ok;
}

inline void* new_match()
{
    if (fake_cmm.no_match_transform) {
        return nullptr;
    }
    ++fake_cmm.live;
    return new Record;
}

inline std::uint16_t create_match(void* match, std::uint32_t input_space, std::uint32_t output_space,
                                  std::int32_t count, const Profile_ref* const* profiles, const std::int16_t* intents)
{
    if (match == nullptr) {
        return cmm_answer_refused;
    }
    return record_create(input_space, output_space, count, profiles, intents, 0, 0);
}

inline std::uint16_t match_colors(void* match, std::uint32_t options, const void* /*input*/, void* /*output*/,
                                  std::int32_t count, std::int32_t in_channels, std::int32_t out_channels,
                                  std::int16_t input_gap, std::int16_t output_gap, std::int16_t sample_size,
                                  std::int16_t /*param*/)
{
    if (match == nullptr || static_cast<Record*>(match)->magic != 0xFA4E) {
        return cmm_answer_refused;
    }
    fake_cmm.translates.push_back({count, input_gap, output_gap, sample_size, in_channels, out_channels, options});
    return cmm_answer_ok;
}

inline void dispose_match(void* match)
{
    delete static_cast<Record*>(match);
    ++fake_cmm.disposes;
    --fake_cmm.live;
}

}  // namespace fake_cmm_detail

// The Windows colour system stand-in: create, translate and delete.
inline const Cmm_backend fake_icm_backend{
    fake_cmm_detail::bind,
    {.create_transform = fake_cmm_detail::create,
     .translate_colors = fake_cmm_detail::translate,
     .delete_transform = fake_cmm_detail::remove},
};

// The outside module: all seven entries.
inline const Cmm_backend fake_outside_backend{
    fake_cmm_detail::bind,
    {fake_cmm_detail::create, fake_cmm_detail::create_match, fake_cmm_detail::translate, fake_cmm_detail::match_colors,
     fake_cmm_detail::new_match, fake_cmm_detail::remove, fake_cmm_detail::dispose_match},
};

// A fresh recorder, with the back end of `module` registered and selected.
inline void use_fake_cmm(std::int32_t module)
{
    fake_cmm = Fake_cmm{};
    static_cast<void>(module == cmm_module_outside ? cmm_register_outside_backend(&fake_outside_backend)
                                                   : cmm_register_icm_backend(&fake_icm_backend));
    static_cast<void>(cmm_select(module));
}

#endif  // LUMORA_COLOR_ICC_TESTS_FAKE_CMM_H
