/*
 * Compares, fills and resolves the colour profile settings. compare reports differences group by
 * group, set_profile writes one of three slots, and proof_profile_for turns the proof source into
 * a profile, intent and option. All work on public fields, which callers can also set directly, in
 * any order.
 */
#include "color/icc/icc_settings.h"

#include "rtl/text/desc_compare.h"

namespace {

bool same_name(const String_desc& a, const String_desc& b)
{
    return dsc_compare_nocase_w(&a, &b) == 0;
}

}  // namespace

std::uint32_t Icc_settings::compare(const Icc_settings& other) const
{
    std::uint32_t mask = 0;
    if (!same_name(rgb_profile, other.rgb_profile) || rgb_intent != other.rgb_intent) {
        mask |= icc_settings_rgb;
    }
    // Different sources set the bit at once, so names are compared only when both sides use the
    // setting. If both use the CMYK profile, a changed cmyk_profile shows up only in the CMYK bit.
    if (proof_source != other.proof_source ||
        (proof_source == icc_proof_from_setting && !same_name(proof_profile, other.proof_profile)) ||
        proof_intent != other.proof_intent || proof_option != other.proof_option) {
        mask |= icc_settings_proof;
    }
    if (!same_name(cmyk_profile, other.cmyk_profile) || cmyk_intent != other.cmyk_intent) {
        mask |= icc_settings_cmyk;
    }
    if (!same_name(other_profile, other.other_profile) || other_intent != other.other_intent) {
        mask |= icc_settings_other;
    }
    if (!same_name(kind0_profile, other.kind0_profile) || kind0_intent != other.kind0_intent) {
        mask |= icc_settings_kind0;
    }
    if (!same_name(kind5_profile, other.kind5_profile) || kind5_intent != other.kind5_intent) {
        mask |= icc_settings_kind5;
    }
    return mask;
}

void Icc_settings::set_profile(std::int32_t kind, const String_desc* name, std::int32_t intent, std::int32_t flag)
{
    // Starting from the shared slot sends kinds other than 0 and 5 there.
    String_desc* profile = &other_profile;
    std::int32_t* intent_field = &other_intent;
    std::int32_t* flag_field = &other_flag;
    if (kind == 0) {
        profile = &kind0_profile;
        intent_field = &kind0_intent;
        flag_field = &kind0_flag;
    } else if (kind == 5) {
        profile = &kind5_profile;
        intent_field = &kind5_intent;
        flag_field = &kind5_flag;
    }
    if (name != nullptr) {
        dsc_assign_w(profile, name);
    } else {
        *profile = String_desc(dsc_type_w);
    }
    *intent_field = intent;
    *flag_field = flag;
}

void Icc_settings::proof_profile_for(std::int32_t choice, const String_desc* given, String_desc* profile,
                                     std::int32_t* intent, std::int32_t* option) const
{
    // Defaults go in first, so the early return below leaves defined outputs. This also empties
    // profile before given is read, so the two must not be the same object.
    if (profile != nullptr) {
        *profile = String_desc(dsc_type_w);
    }
    if (intent != nullptr) {
        *intent = -1;
    }
    if (option != nullptr) {
        *option = 0;
    }
    const String_desc* chosen = nullptr;
    if (proof_source == icc_proof_from_setting && !dsc_is_empty_w(&proof_profile)) {
        chosen = &proof_profile;
    } else if (proof_source == icc_proof_from_cmyk) {
        // Unlike the setting case, an empty name is accepted here, and proof_intent and
        // proof_option are still handed out.
        chosen = &cmyk_profile;
    } else if (proof_source == icc_proof_from_caller && choice != 1) {
        chosen = given;
    } else {
        return;
    }
    // A null given leaves the profile empty, yet the intent and option below are still set.
    if (profile != nullptr && chosen != nullptr) {
        *profile = *chosen;
    }
    if (intent != nullptr) {
        *intent = proof_intent;
    }
    if (option != nullptr) {
        *option = proof_option;
    }
}

Icc_settings& icc_settings() noexcept
{
    // Built on the first call; later calls return the same object, so changes are seen by every
    // holder of the reference.
    static Icc_settings settings;
    return settings;
}
