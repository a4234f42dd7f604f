// The record's copy and the keyword tables of intents, embedded-profile policies and spot merge modes.
#include "color/setup/cc_setup.h"

#include <array>
#include <string_view>

#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"

namespace {

void assign_entry(Cc_source_entry* target, const Cc_source_entry& source)
{
    dsc_assign_w(&target->name, &source.name);
    target->embedded = source.embedded;
    target->intent = source.intent;
}

// The texts point to string literals, so the tables own nothing and can be constexpr.
struct Keyword {
    const char16_t* text;
    std::int32_t code;
};

// The array size must match the rows: one too many does not compile, one too few leaves a null
// text for the lookup to compare. AUTO shares the code of PERCEPTUAL, so a code does not always
// lead back to one keyword.
constexpr std::array<Keyword, 7> intent_keywords{{
    {u"PERCEPTUAL", cc_intent_perceptual},
    {u"RELATIVE", cc_intent_relative},
    {u"SATURATION", cc_intent_saturation},
    {u"ABSOLUTE", cc_intent_absolute},
    {u"ABSPERC", cc_intent_abs_perceptual},
    {u"DEFAULT", cc_intent_default},
    {u"AUTO", cc_intent_perceptual},
}};

// NO has no row: it reaches cc_embedded_no through the lookup's fallback, as any unknown word
// does.
constexpr std::array<Keyword, 3> embedded_keywords{{
    {u"ALWAYS", cc_embedded_always},
    {u"AUTO", cc_embedded_auto},
    {u"ALWAYSNO", cc_embedded_always_no},
}};

// Merge-mode keywords match exactly; MODE1 is also the answer for any other text.
constexpr std::array<Keyword, 4> merge_keywords{{
    {u"SIMPLE", cc_merge_simple},
    {u"MODE1", cc_merge_mode1},
    {u"XYZ", cc_merge_xyz},
    {u"MODE3", cc_merge_mode3},
}};

// The first matching row wins; a null, empty or unknown name gives `otherwise`. So "relative"
// yields 1 from the intent table, while an unknown word yields -1 there and 0 from the policy
// table.
template <std::size_t N>
std::int32_t lookup_nocase(const std::array<Keyword, N>& table, const String_desc* name, std::int32_t otherwise)
{
    if (name == nullptr || dsc_is_empty_w(name)) {
        return otherwise;
    }
    for (const Keyword& k : table) {
        if (dsc_compare_nocase_cstr_w(name, k.text) == 0) {
            return k.code;
        }
    }
    return otherwise;
}

}  // namespace

// The copy constructor and the assignment operator both come through here, so a field added to the
// record must be added here too. Otherwise a new copy silently keeps that field's initial value,
// and an assigned record its old one.
void Cc_setup::assign(const Cc_setup& other)
{
    if (&other == this) {
        return;
    }
    dsc_assign_w(&dat, &other.dat);
    dsc_assign_w(&proof_dat, &other.proof_dat);
    icc = other.icc;
    col_scale = other.col_scale;
    out_original = other.out_original;
    apply_emb_pdfx_prof = other.apply_emb_pdfx_prof;
    spare_switch = other.spare_switch;
    in_profile.assign(other.in_profile);
    embedded = other.embedded;
    screen_proof_profile.assign(other.screen_proof_profile);
    ri_screen_proof = other.ri_screen_proof;
    out_profile.assign(other.out_profile);
    ri_out = other.ri_out;
    proof_profile.assign(other.proof_profile);
    ri_proof = other.ri_proof;
    obj_proof = other.obj_proof;
    tag = other.tag;
    keep_k100 = other.keep_k100;
    keep_k100_cmy = other.keep_k100_cmy;
    hclip = other.hclip;
    assign_entry(&cmyk, other.cmyk);
    assign_entry(&rgb, other.rgb);
    assign_entry(&gray, other.gray);
    assign_entry(&nclr, other.nclr);
    cmm_logo = other.cmm_logo;
    dsc_assign_w(&calib_out, &other.calib_out);
    calexk100 = other.calexk100;
    dsc_assign_w(&calib_proof, &other.calib_proof);
    dsc_assign_w(&spocotable, &other.spocotable);
    sc_mergemode = other.sc_mergemode;
    sc_calibrate = other.sc_calibrate;
    sc_use_cxf = other.sc_use_cxf;
    spot_option = other.spot_option;
    dsc_assign_w(&deformula, &other.deformula);
    sc_gradmode = other.sc_gradmode;
    ccymck = other.ccymck;
    no_marked = other.no_marked;
    cctints = other.cctints;
    k100_transparent = other.k100_transparent;
    nocc_overp = other.nocc_overp;
    nocc_k100 = other.nocc_k100;
    nocc_text = other.nocc_text;
    conversion_off = other.conversion_off;
    strict = other.strict;
    nokeepkey = other.nokeepkey;
    spare_word = other.spare_word;
}

std::int32_t cc_intent_from_name(const String_desc* name)
{
    return lookup_nocase(intent_keywords, name, cc_intent_unset);
}

std::int32_t cc_embedded_policy_from_name(const String_desc* name)
{
    return lookup_nocase(embedded_keywords, name, cc_embedded_no);
}

std::int32_t cc_merge_mode_from_name(const String_desc* name)
{
    // Only null needs its own test; an empty text matches no row and ends at the same answer.
    if (name == nullptr) {
        return cc_merge_mode1;
    }
    for (const Keyword& k : merge_keywords) {
        // This comparison reports a match as non-zero, the reverse of the == 0 test in
        // lookup_nocase. Case counts, so "xyz" gives MODE1.
        if (dsc_equals_cstr_w(name, k.text) != 0) {
            return k.code;
        }
    }
    return cc_merge_mode1;
}

String_desc cc_merge_mode_name(std::int32_t code)
{
    // Preset for codes without a row. The codes in the table are distinct, so at most one row
    // replaces it and the loop needs no early exit.
    const char16_t* text = u"MODE1";
    for (const Keyword& k : merge_keywords) {
        if (k.code == code) {
            text = k.text;
        }
    }
    String_desc name(dsc_type_w);
    dsc_assign_cstr_w(&name, text);
    return name;
}
