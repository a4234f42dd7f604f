// The process's ICC settings: the default RGB and CMYK profiles and intents that transform sets
// (transform_set.h) fall back on, the proof profile choice and three per-kind profile slots.
//
// The process has one instance (icc_settings()), holding the constructor's values until someone sets
// it; nothing in the library does, so by default the default profiles have empty names and every
// conversion that needs one fails with zazo_erropiccprof. Used by one thread; not locked.
#ifndef LUMORA_COLOR_ICC_ICC_SETTINGS_H
#define LUMORA_COLOR_ICC_ICC_SETTINGS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Bits of Icc_settings::compare.
inline constexpr std::uint32_t icc_settings_rgb = 1;
inline constexpr std::uint32_t icc_settings_proof = 2;
inline constexpr std::uint32_t icc_settings_cmyk = 4;
inline constexpr std::uint32_t icc_settings_other = 8;
inline constexpr std::uint32_t icc_settings_kind0 = 0x10;
inline constexpr std::uint32_t icc_settings_kind5 = 0x20;

// Where the proof profile comes from (proof_source).
inline constexpr std::int32_t icc_proof_from_cmyk = 1;     // the CMYK profile
inline constexpr std::int32_t icc_proof_from_setting = 2;  // proof_profile
inline constexpr std::int32_t icc_proof_from_caller = 3;   // a profile the caller gives

class Icc_settings {
public:
    // Empty profile names, intents 0 (the proof intent 3), flags 1, everything else 0.
    Icc_settings() noexcept = default;
    ~Icc_settings() = default;
    Icc_settings(const Icc_settings&) = default;
    Icc_settings& operator=(const Icc_settings&) = default;

    // Which groups differ (icc_settings_* bits). Profile names compare without regard to case; the
    // proof profile counts only when both take it from the setting. Flags and extra_value do not count.
    std::uint32_t compare(const Icc_settings& other) const;
    // Kind 0 and kind 5 have their own slots; every other kind shares other_*.
    void set_profile(std::int32_t kind, const String_desc* name, std::int32_t intent, std::int32_t flag);
    // The proof profile for a choice: empty, intent -1 and option 0 unless proof_source gives one (2:
    // a non-empty proof_profile; 1: cmyk_profile; 3: `given`, unless `choice` is 1), then with
    // proof_intent and proof_option. Outputs may be null.
    void proof_profile_for(std::int32_t choice, const String_desc* given, String_desc* profile, std::int32_t* intent,
                           std::int32_t* option) const;

    String_desc rgb_profile{dsc_type_w};
    std::int32_t rgb_intent = 0;  // of default CMYK-to-RGB handles
    String_desc proof_profile{dsc_type_w};
    std::int32_t proof_intent = 3;
    std::int32_t proof_source = 0;  // icc_proof_from_*, 0 none
    String_desc cmyk_profile{dsc_type_w};
    std::int32_t cmyk_intent = 0;  // of own-to-CMYK and RGB-to-own-CMYK handles
    String_desc other_profile{dsc_type_w};
    std::int32_t other_intent = 0;  // of default RGB-to-CMYK handles
    std::int32_t other_flag = 1;
    String_desc kind0_profile{dsc_type_w};
    std::int32_t kind0_intent = 0;
    std::int32_t kind0_flag = 1;
    String_desc kind5_profile{dsc_type_w};
    std::int32_t kind5_intent = 0;
    std::int32_t kind5_flag = 1;
    std::int32_t extra_value = 0;
    std::int32_t proof_option = 0;
};

// The process's instance.
Icc_settings& icc_settings() noexcept;

#endif  // LUMORA_COLOR_ICC_ICC_SETTINGS_H
