// Reading a conversion set-up from its qualifiers.
#include "color/setup/cc_setup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rtl/system/install_key.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_quote.h"
#include "rtl/text/number_text.h"

namespace {

// STRICT and STRICT.VALUE switch strict checking on by this bit of their integer value.
constexpr std::int32_t strict_bit = 4;
// HCLIP is a percentage; the record holds it on a 0..255 scale. The factor is the single-precision
// 2.55 the stored set-ups were made with, so 50 % stays 127.
constexpr double hclip_factor = static_cast<double>(2.55F);
// 100 times the factor is just under 255 and rounds to 255, so results stay within -255..255.
constexpr double hclip_percent_limit = 100.0;

// The logical name that keeps tints unconverted where only pictures are asked for.
constexpr char16_t dat_only_pic_conv[] = u"DAT_ONLY_PIC_CONV";

bool given(Qualifier_source& source, const char* name)
{
    return cond_ok(source.present(name));
}

// The value of the qualifier into *out; false (out emptied) when it has none.
bool text_of(Qualifier_source& source, const char* name, String_desc* out)
{
    // Emptied before the call so that no earlier text can show through, and again after a failure,
    // because a source may have written to it before answering.
    dsc_clear_w(out);
    if (cond_ok(source.get_text(name, out))) {
        return true;
    }
    dsc_clear_w(out);
    return false;
}

// A name as the writer quotes it: between quotation marks, each mark inside doubled, becomes the
// content with the doubled marks made single; any other value is its first quoted token.
void take_name(String_desc* text)
{
    const char16_t* units = text->text_w();
    const std::size_t length = dsc_length_w(text);
    if (length == 0 || units[0] != u'"') {
        static_cast<void>(scan_take_quoted_w(text, nullptr));
        return;
    }
    std::u16string name;
    // Starts behind the opening mark. In "a""b" the mark at 2 is followed by another at 3, so i
    // moves on and one mark is kept; the mark at 5 is the last unit and ends the name, giving a"b.
    // Units behind a closing mark are dropped.
    for (std::size_t i = 1; i < length; ++i) {
        if (units[i] == u'"') {
            if (i + 1 == length || units[i + 1] != u'"') {
                break;
            }
            ++i;
        }
        name += units[i];
    }
    dsc_assign_buf_w(name.data(), name.size(), text);
}

// A file or profile name: the first quoted token when the value begins with a quote.
bool name_of(Qualifier_source& source, const char* name, String_desc* out)
{
    if (!text_of(source, name, out)) {
        return false;
    }
    take_name(out);
    return true;
}

// The value as a name into the record's text (the text keeps its value when there is none).
void read_name(Qualifier_source& source, const char* name, String_desc* field)
{
    // Read into a local first: name_of empties its target when there is no value, which would wipe
    // the field that has to be kept.
    String_desc value(dsc_type_w);
    if (name_of(source, name, &value)) {
        dsc_assign_w(field, &value);
    }
}

void read_profile(Qualifier_source& source, const char* name, Profile_ref* field)
{
    String_desc value(dsc_type_w);
    if (name_of(source, name, &value)) {
        *field = Profile_ref(&value);
    }
}

// The intent code of the value, or -1 when there is none or it is not a keyword.
std::int32_t intent_of(Qualifier_source& source, const char* name)
{
    String_desc value(dsc_type_w);
    return text_of(source, name, &value) ? cc_intent_from_name(&value) : cc_intent_unset;
}

// A missing value and an unknown keyword both give the unset code, and either leaves the field
// alone, so a default set before the call stands.
void read_intent(Qualifier_source& source, const char* name, std::int32_t* field)
{
    const std::int32_t code = intent_of(source, name);
    if (code != cc_intent_unset) {
        *field = code;
    }
}

// Unlike read_intent, this replaces the field whenever a value is present; what an unknown keyword
// becomes is up to cc_embedded_policy_from_name.
void read_policy(Qualifier_source& source, const char* name, std::int32_t* field)
{
    String_desc value(dsc_type_w);
    if (text_of(source, name, &value)) {
        *field = cc_embedded_policy_from_name(&value);
    }
}

// The whole value has to be an integer. The bit is tested by itself, so 4, 5 and 12 switch on
// while 3 and 8 do not. had_value is set even when the result is false, so the caller can tell a
// missing value from one without the bit.
bool has_strict_bit(Qualifier_source& source, const char* name, bool* had_value)
{
    String_desc value(dsc_type_w);
    *had_value = text_of(source, name, &value);
    std::int32_t number = 0;
    return *had_value && num_parse_int_whole_w(&value, &number) && (number & strict_bit) != 0;
}

bool is_original(const String_desc* name)
{
    return dsc_compare_nocase_cstr_w(name, u"original") == 0;
}

// HCLIP percent on the 0..255 scale, rounded half away from zero. The percentage is bounded first so
// that an absurd value cannot overflow the integer.
std::int32_t hclip_from_percent(float percent)
{
    // An infinite input becomes plus or minus 100 here. Converting a NaN to an integer is
    // undefined, so the caller has to filter it out first.
    const double bounded = std::clamp(static_cast<double>(percent), -hclip_percent_limit, hclip_percent_limit);
    return static_cast<std::int32_t>(std::round(bounded * hclip_factor));
}

}  // namespace

// Updates the record in place: some fields are reset, while others, such as hclip and spocotable,
// keep their value when the qualifier is missing. embedded_profile may be null; a nonzero
// original_later lets ICC.OUT=original stand without it. Reading goes on after a strict failure,
// and the first failure is the one returned.
Cond_value Cc_setup::read_qualifiers(Qualifier_source& source, Profile_block_ptr embedded_profile, int original_later,
                                     int usage_defaults)
{
    Cond_value status = 1;
    const auto fail = [&status](Cond_value failure) {
        if (cond_ok(status)) {
            status = failure;
        }
    };

    // Read before the profiles, since both the ICC and the COL_SCALE branch consult strict to
    // decide whether a missing output profile is a failure.
    strict = 0;
    if (given(source, "STRICT")) {
        bool had_value = false;
        if (has_strict_bit(source, "STRICT", &had_value)) {
            strict = 1;
        }
        if (has_strict_bit(source, "STRICT.VALUE", &had_value) || !had_value) {
            strict = 1;
        }
    }

    // The document's own output profile applied in place of the set-up's profiles.
    apply_emb_pdfx_prof = 0;
    // Set when the embedded profile really takes over, which then shuts out both the ICC and the
    // COL_SCALE branch. Without a profile, or with original_later set, apply_emb_pdfx_prof is
    // still 1 but the set-up is read in the ordinary way.
    bool embedded_applied = false;
    if (given(source, "APPLY_EMB_PDFX_PROF")) {
        apply_emb_pdfx_prof = 1;
        if (original_later == 0 && embedded_profile) {
            embedded = cc_embedded_always_no;
            cmyk.embedded = cc_embedded_always_no;
            rgb.embedded = cc_embedded_always_no;
            gray.embedded = cc_embedded_always_no;
            icc = 1;
            out_original = 1;
            embedded_applied = true;
            out_profile.set_block(embedded_profile);
            String_desc value(dsc_type_w);
            // The first name found wins: COL_SCALE.OUT, then ICC.DAT, then the proof profile of
            // ICC.PROOF.
            if (name_of(source, "COL_SCALE.OUT", &value)) {
                dsc_assign_w(&dat, &value);
            } else if (given(source, "ICC")) {
                proof_profile.init_empty();
                ri_screen_proof = cc_intent_absolute;
                dsc_clear_w(&dat);
                if (name_of(source, "ICC.DAT", &value)) {
                    dsc_assign_w(&dat, &value);
                } else if (name_of(source, "ICC.PROOF", &value)) {
                    proof_profile = Profile_ref(&value);
                    read_intent(source, "ICC.RI_PROOF", &ri_proof);
                    obj_proof = 1;
                }
                read_name(source, "ICC.PROOF_DAT", &proof_dat);
            }
        }
    }

    const bool icc_given = given(source, "ICC");
    // Profiles, names, intents and policies go back to defaults first, because the read helpers
    // leave a field alone when its keyword is missing; otherwise values from an earlier reading
    // would survive.
    if (icc_given && !embedded_applied) {
        dsc_clear_w(&dat);
        dsc_clear_w(&proof_dat);
        icc = 1;
        in_profile.init_empty();
        screen_proof_profile.init_empty();
        proof_profile.init_empty();
        out_profile.init_empty();
        ri_screen_proof = cc_intent_absolute;
        ri_proof = cc_intent_absolute;
        ri_out = cc_intent_perceptual;
        for (Cc_source_entry* entry : {&cmyk, &rgb, &gray, &nclr}) {
            dsc_clear_w(&entry->name);
            entry->intent = cc_intent_perceptual;
            entry->embedded = cc_embedded_no;
        }
        embedded = cc_embedded_no;
        cmm_logo = 0;
        tag = 0;

        read_profile(source, "ICC.IN", &in_profile);
        read_profile(source, "ICC.LUMORA", &screen_proof_profile);
        read_intent(source, "ICC.RI_LUMORA", &ri_screen_proof);
        read_profile(source, "ICC.PROOF", &proof_profile);
        read_intent(source, "ICC.RI_PROOF", &ri_proof);
        if (given(source, "ICC.OBJ_PROOF")) {
            obj_proof = 1;
        }

        String_desc value(dsc_type_w);
        // For original, a profile at hand is used at once; with original_later only the
        // out_original mark is set; with neither, ICC conversion is switched off, and strict
        // checking makes that a failure.
        if (name_of(source, "ICC.OUT", &value)) {
            if (!is_original(&value)) {
                out_profile = Profile_ref(&value);
            } else if (embedded_profile) {
                out_original = 1;
                out_profile.set_block(embedded_profile);
            } else if (original_later != 0) {
                out_original = 1;
            } else {
                icc = 0;
                if (strict != 0) {
                    fail(zazo_experr_strict_colortable);
                }
            }
        }

        // RI_OUT also becomes the intent of the four source entries, so it must be read before
        // their own RI_ keywords. With RI_OUT and RI_RGB given, rgb takes RI_RGB and the other
        // three follow RI_OUT.
        const std::int32_t out_intent = intent_of(source, "ICC.RI_OUT");
        if (out_intent != cc_intent_unset) {
            ri_out = out_intent;
            for (Cc_source_entry* entry : {&cmyk, &rgb, &gray, &nclr}) {
                entry->intent = out_intent;
            }
        }
        read_intent(source, "ICC.RI_CMYK", &cmyk.intent);
        read_intent(source, "ICC.RI_RGB", &rgb.intent);
        read_intent(source, "ICC.RI_GRAY", &gray.intent);
        read_intent(source, "ICC.RI_NCLR", &nclr.intent);

        read_name(source, "ICC.RGB", &rgb.name);
        read_name(source, "ICC.CMYK", &cmyk.name);
        read_name(source, "ICC.GRAY", &gray.name);
        read_name(source, "ICC.NCLR", &nclr.name);
        read_name(source, "ICC.DAT", &dat);
        read_name(source, "ICC.PROOF_DAT", &proof_dat);

        // EMBEDDED covers CMYK, RGB and gray but leaves nclr at its default, which EP_NCLR can
        // change. The EP_ keywords come afterwards so that they override the common policy.
        if (text_of(source, "ICC.EMBEDDED", &value)) {
            embedded = cc_embedded_policy_from_name(&value);
            cmyk.embedded = embedded;
            rgb.embedded = embedded;
            gray.embedded = embedded;
        }
        read_policy(source, "ICC.EP_CMYK", &cmyk.embedded);
        read_policy(source, "ICC.EP_RGB", &rgb.embedded);
        read_policy(source, "ICC.EP_GRAY", &gray.embedded);
        read_policy(source, "ICC.EP_NCLR", &nclr.embedded);

        if (text_of(source, "ICC.CMM", &value) && dsc_compare_nocase_cstr_w(&value, u"LOGO") == 0) {
            cmm_logo = 1;
        }
        if (given(source, "ICC.TAG")) {
            tag = 1;
        }
    } else if (!icc_given && !embedded_applied) {
        String_desc out(dsc_type_w);
        String_desc proof(dsc_type_w);
        bool found = false;
        if (name_of(source, "COL_SCALE.EURO.OUT", &out) || name_of(source, "COL_SCALE.OUT", &out)) {
            found = true;
        }
        if (name_of(source, "COL_SCALE.PROOF", &proof)) {
            found = true;
        }
        String_desc tagged(dsc_type_w);
        if (name_of(source, "COL_SCALE.TAG", &tagged)) {
            if (is_original(&tagged)) {
                if (embedded_profile) {
                    out_profile.set_block(embedded_profile);
                }
                out_original = 1;
            } else {
                out_profile = Profile_ref(&tagged);
            }
            tag = 1;
            if (out_profile.is_empty() && strict != 0) {
                fail(zazo_experr_strict_colortable);
            }
        }
        // Assigned even when empty, so that names from an earlier reading go away. A tag without
        // OUT or PROOF leaves col_scale at 0.
        dsc_assign_w(&dat, &out);
        dsc_assign_w(&proof_dat, &proof);
        col_scale = found ? 1 : 0;
    }

    keep_k100 = 0;
    keep_k100_cmy = 0;
    // The CCCMY form wins, so the two flags are never both 1.
    if (given(source, "CCKEEPK100.CCCMY")) {
        keep_k100_cmy = 1;
    } else {
        keep_k100 = given(source, "CCKEEPK100") ? 1 : 0;
    }

    String_desc value(dsc_type_w);
    float percent = 0.0F;
    // A missing, malformed or NaN value leaves hclip as it was. 40 % gives 102.
    if (text_of(source, "HCLIP", &value) && num_parse_float_whole_w(&value, &percent) && !std::isnan(percent)) {
        // An infinite percentage is bounded like any other.
        hclip = hclip_from_percent(percent);
    }

    if (given(source, "CALIB")) {
        // CALIB comes either as a list with OUT and PROOF or as a plain name. In the list form a
        // missing PROOF empties calib_proof, since text_of clears its target.
        if (given(source, "CALIB.OUT")) {
            static_cast<void>(text_of(source, "CALIB.OUT", &calib_out));
            static_cast<void>(text_of(source, "CALIB.PROOF", &calib_proof));
        } else {
            static_cast<void>(text_of(source, "CALIB", &calib_out));
        }
        take_name(&calib_out);
        take_name(&calib_proof);
        calexk100 = given(source, "CALEXK100") ? 1 : 0;
        sc_calibrate = given(source, "SC_CALIBRATE") ? 1 : 0;
    }

    const bool pictures = given(source, "CCYMCKPIC");
    ccymck = pictures || icc_given ? 1 : 0;
    no_marked = given(source, "ICC.NO_MARKED") || given(source, "NOCCMARKED") ? 1 : 0;

    cctints = 0;
    nocc_overp = 0;
    nocc_k100 = 0;
    // The default for tints depends on the set-up: on with ICC or the embedded profile, on for
    // pictures or a calibration unless the logical name stops it, off otherwise until CCTINTS asks
    // for it. NOCCTINTS turns off the first two. calib_out must have been read by now.
    if (icc_given || embedded_applied) {
        cctints = given(source, "NOCCTINTS") ? 0 : 1;
    } else if (pictures || !dsc_is_empty_w(&calib_out)) {
        if (given(source, "NOCCTINTS")) {
            cctints = 0;
        } else {
            String_desc name(dsc_type_w);
            dsc_view_cstr_w(&name, dat_only_pic_conv);
            cctints = os_install_switch_on(&name) != 0 ? 0 : 1;
        }
        if (!dsc_is_empty_w(&calib_proof)) {
            ccymck = 1;
        }
    } else {
        cctints = given(source, "CCTINTS") ? 1 : 0;
    }

    // An explicit choice beats the usage default, and NOCCOVERP beats CCOVERP. USAGE.DULVENT sets
    // the flag only if the caller wants usage defaults and CCTRANSPDULVENT is absent.
    if (given(source, "NOCCOVERP")) {
        nocc_overp = 1;
    } else if (given(source, "CCOVERP")) {
        nocc_overp = 0;
    } else if (usage_defaults != 0 && given(source, "USAGE.DULVENT")) {
        nocc_overp = given(source, "CCTRANSPDULVENT") ? 0 : 1;
    }

    if (given(source, "NOCCK100")) {
        nocc_k100 = 1;
    }
    if (given(source, "NOCCTEXT")) {
        nocc_text = 1;
    }
    k100_transparent = given(source, "NOK100_TRANSPARENT") ? 0 : 1;
    nokeepkey = given(source, "NOKEEPKEY") ? 1 : 0;

    // The table name is unquoted like every other name; an empty value is no failure of the set-up,
    // and an earlier strict failure stands.
    read_name(source, "SPOCOTABLE", &spocotable);

    if (text_of(source, "SC_MERGEMODE", &value)) {
        sc_mergemode = cc_merge_mode_from_name(&value);
    }

    sc_gradmode = cc_grad_none;
    // SC_GRADMODE without one of these two keywords stays at none; if both are present, CMYK wins.
    if (given(source, "SC_GRADMODE")) {
        if (given(source, "SC_GRADMODE.CMYK")) {
            sc_gradmode = cc_grad_cmyk;
        } else if (given(source, "SC_GRADMODE.DOTGAIN")) {
            sc_gradmode = cc_grad_dotgain;
        }
    }

    sc_use_cxf = given(source, "SC_USE_CXF") ? 1 : 0;
    dsc_clear_w(&deformula);
    // Taken as the source keeps it, and not run through take_name like the names above.
    if (given(source, "DEFORMULA")) {
        static_cast<void>(source.get_value("DEFORMULA", &deformula));
    }

    embedded_profile.reset();
    return status;
}
