// The conversion set-up: one record that describes a colour conversion of the pipeline (which
// conversion data file or which ICC profiles, which rendering intents, how embedded profiles are
// treated, calibration and spot-colour settings, which kinds of objects are converted at all), read
// from and written as a qualifier text in the manner of a command line, and the queries and profile
// checks the conversion context asks of a filled record.
//
// Texts are 16-bit and owned by the record; profile references share their blocks. Switch fields hold
// 0 or 1. Rendering-intent codes: 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute
// colorimetric (the ICC header intents), 4 absolute perceptual, 6 default; -1 means "not set".
// Embedded-profile policies: 0 NO, 1 AUTO, 2 ALWAYS, 3 ALWAYSNO. Colour models: 0 RGB, 2 CMYK, 3 another
// device space (n-colour), 5 gray; -1 asks for any device colour space.
//
// A record belongs to one thread at a time; the keyword tables are static.
#ifndef LUMORA_COLOR_SETUP_CC_SETUP_H
#define LUMORA_COLOR_SETUP_CC_SETUP_H

#include <cstdint>

#include "color/setup/color_mod_settings.h"
#include "color/setup/qualifier_source.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Colorant_list;
struct Color_value;

inline constexpr std::int32_t cc_intent_unset = -1;
inline constexpr std::int32_t cc_intent_perceptual = 0;
inline constexpr std::int32_t cc_intent_relative = 1;
inline constexpr std::int32_t cc_intent_saturation = 2;
inline constexpr std::int32_t cc_intent_absolute = 3;
inline constexpr std::int32_t cc_intent_abs_perceptual = 4;
inline constexpr std::int32_t cc_intent_default = 6;

inline constexpr std::int32_t cc_embedded_no = 0;
inline constexpr std::int32_t cc_embedded_auto = 1;
inline constexpr std::int32_t cc_embedded_always = 2;
inline constexpr std::int32_t cc_embedded_always_no = 3;

inline constexpr std::int32_t cc_model_any = -1;
inline constexpr std::int32_t cc_model_rgb = 0;
inline constexpr std::int32_t cc_model_cmyk = 2;
inline constexpr std::int32_t cc_model_ncolor = 3;
inline constexpr std::int32_t cc_model_gray = 5;

// The profile of one kind of source colour (CMYK, RGB, gray, n-colour).
struct Cc_source_entry {
    String_desc name{dsc_type_w};            // profile file name
    std::int32_t embedded = cc_embedded_no;  // embedded-profile policy for this source kind
    std::int32_t intent = cc_intent_unset;
};

class Cc_setup {
public:
    // A record at its initial values: texts and profiles empty, switches 0, the three profile intents
    // -1, merge mode 1 (MODE1), 100 % black transparent.
    Cc_setup() = default;
    Cc_setup(const Cc_setup& other) { assign(other); }
    Cc_setup& operator=(const Cc_setup& other)
    {
        assign(other);
        return *this;
    }
    // Frees the texts and releases the profile references.
    ~Cc_setup() = default;

    // Copies every field; profile references share their blocks.
    void assign(const Cc_setup& other);

    // ---- The qualifier text.

    // Fills the record from the source. `embedded_profile` is the document's own output profile or
    // null (its reference is released before returning); `original_later` says that such a profile
    // exists but is supplied later; `usage_defaults` enables the overprint default of ink-saving
    // conversions. Only the fields the qualifiers govern change. 1, or experr_strict_colortable when
    // STRICT is in force and the output profile "original" cannot be had, or "COL_SCALE.TAG" leaves
    // no output profile; reading then goes on and fills the record as far as the text allows.
    [[nodiscard]] Cond_value read_qualifiers(Qualifier_source& source, Profile_block_ptr embedded_profile,
                                             int original_later, int usage_defaults);
    // A new 16-bit qualifier text. `allow_ccoverp` permits "/CCOVERP" for an ink-saving conversion
    // data file. Cannot fail.
    [[nodiscard]] String_desc write_qualifiers(int allow_ccoverp) const;

    // ---- Queries on a filled record.

    // Whether an object of the kind (1 to 11, chosen by the caller) is converted. `colour` is used for
    // kind 11 only and may be null; *marked (optional) receives the marked flag, also when the answer
    // is 0, *skip (optional) 1 for kind 9. 0 for every kind while conversion_off is set.
    [[nodiscard]] int should_convert(int kind, const Color_value* colour, int* marked, int* skip) const;
    // The tagged output profile of a DAT set-up against the model: 1 or erriccprof_nocmyk,
    // erriccprof_norgb, erriccprof_nogray, erropiccprof.
    [[nodiscard]] Cond_value check_tag_profile(std::int32_t model) const;
    // The input profile of an ICC set-up against the model: 1 or erriccprof_incmyk, erriccprof_inrgb,
    // erriccprof_ingray (other models are not reported).
    [[nodiscard]] Cond_value check_input_profile(std::int32_t model) const;
    // Every profile of an ICC set-up, in a fixed order; the first failure. `destination` (optional) is
    // the destination's colorant list, held against the output profile's colorants for a CMYK model.
    [[nodiscard]] Cond_value check_icc_profiles(std::int32_t model, const Colorant_list* destination) const;
    // The colour model of the profile into *model (the default first), its colorants into *colorants.
    // 1 (also outside ICC mode, model left at the default) or erropiccprof.
    [[nodiscard]] Cond_value profile_model(const Profile_ref& profile, std::int32_t default_model, std::int32_t* model,
                                           Colorant_list* colorants) const;
    [[nodiscard]] Cond_value out_profile_model(std::int32_t default_model, std::int32_t* model,
                                               Colorant_list* colorants) const;
    [[nodiscard]] Cond_value proof_profile_model(std::int32_t default_model, std::int32_t* model,
                                                 Colorant_list* colorants) const;
    // When `wanted` is set: a copy of the output profile with ri_out as its header intent into *out
    // and 1; 0 when not wanted or the profile or its copy cannot be had (*out untouched).
    [[nodiscard]] int out_profile_with_intent(Profile_block_ptr* out, int wanted) const;
    // The CMYK source profile of an ICC set-up into *out (optional) and its intent; intent 3 and *out
    // untouched without one. Always 1.
    [[nodiscard]] int cmyk_source_profile(Profile_ref* out, std::int32_t* intent) const;
    // The n-colour source profile (in any mode) into *out and its intent (3 without one);
    // erriccprof_inmulti, *out already set, when its colour space lacks `channels` channels.
    [[nodiscard]] Cond_value nclr_source_profile(std::int32_t channels, Profile_ref* out, std::int32_t* intent) const;
    // The spot-colour settings of the colour-modification rules: table, merge and gradation modes,
    // use-CxF, option word (the strict switch) and colour-difference formula. Nothing else changes.
    void take_spot_settings(const Color_mod_settings& settings);

    // ---- Fields, in record order.
    String_desc dat{dsc_type_w};        // CMYK conversion data file
    String_desc proof_dat{dsc_type_w};  // proof conversion data file
    std::uint8_t icc = 0;               // ICC mode
    std::uint8_t col_scale = 0;         // DAT mode
    std::uint8_t out_original = 0;      // the output profile is the document's own
    std::uint8_t apply_emb_pdfx_prof = 0;
    std::uint8_t spare_switch = 0;  // copied, otherwise unused
    Profile_ref in_profile;
    std::int32_t embedded = cc_embedded_no;
    Profile_ref screen_proof_profile;
    std::int32_t ri_screen_proof = cc_intent_unset;
    Profile_ref out_profile;
    std::int32_t ri_out = cc_intent_unset;
    Profile_ref proof_profile;
    std::int32_t ri_proof = cc_intent_unset;
    std::uint8_t obj_proof = 0;
    std::uint8_t tag = 0;  // the output profile is tagged into the result
    std::uint8_t keep_k100 = 0;
    std::uint8_t keep_k100_cmy = 0;
    std::int32_t hclip = 0;  // highlight clip on a 0..255 scale; 0 off
    Cc_source_entry cmyk;
    Cc_source_entry rgb;
    Cc_source_entry gray;
    Cc_source_entry nclr;
    std::int32_t cmm_logo = 0;
    String_desc calib_out{dsc_type_w};
    std::int32_t calexk100 = 0;
    String_desc calib_proof{dsc_type_w};
    String_desc spocotable{dsc_type_w};
    std::int32_t sc_mergemode = cc_merge_mode1;
    std::int32_t sc_calibrate = 0;
    std::int32_t sc_use_cxf = 0;
    std::int32_t spot_option = 0;  // from the colour-modification rules only
    String_desc deformula{dsc_type_w};
    std::int32_t sc_gradmode = cc_grad_none;
    std::int32_t ccymck = 0;     // convert CMYK pictures
    std::int32_t no_marked = 0;  // leave marked objects alone
    std::int32_t cctints = 0;
    std::int32_t k100_transparent = 1;
    std::int32_t nocc_overp = 0;
    std::int32_t nocc_k100 = 0;
    std::int32_t nocc_text = 0;
    std::int32_t conversion_off = 0;  // set by the record's user: non-zero converts nothing
    std::int32_t strict = 0;
    std::int32_t nokeepkey = 0;
    std::int32_t spare_word = 0;  // copied, otherwise unused
};

// ---- Keyword tables (case ignored unless said otherwise).

// PERCEPTUAL 0, RELATIVE 1, SATURATION 2, ABSOLUTE 3, ABSPERC 4, DEFAULT 6, AUTO 0; -1 otherwise.
[[nodiscard]] std::int32_t cc_intent_from_name(const String_desc* name);
// ALWAYS 2, AUTO 1, ALWAYSNO 3; 0 (NO) otherwise.
[[nodiscard]] std::int32_t cc_embedded_policy_from_name(const String_desc* name);
// Exact: SIMPLE 0, XYZ 2, MODE3 3; 1 (MODE1) otherwise.
[[nodiscard]] std::int32_t cc_merge_mode_from_name(const String_desc* name);
// A new 16-bit text: SIMPLE, XYZ, MODE3, or MODE1 for every other code.
[[nodiscard]] String_desc cc_merge_mode_name(std::int32_t code);

#endif  // LUMORA_COLOR_SETUP_CC_SETUP_H
