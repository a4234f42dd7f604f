// Queries on a filled conversion set-up: which objects are converted, whether its profiles exist and
// fit their roles, the colour model of a profile, source profiles, and the spot settings of the
// colour-modification rules.
#include "color/setup/cc_setup.h"

#include <utility>

#include "color/convdata/colorant_list.h"
#include "color/profiles/icc_colorants.h"
#include "color/icc/icc_open.h"
#include "color/values/color_value.h"
#include "rtl/system/fs_ops.h"

namespace {

// Object kinds the caller passes to should_convert.
enum Object_kind : int {
    // These numbers are what callers pass in, so they must not be renumbered. Kinds 1 and 7, 2 and
    // 8, and 3 and 5 give the same answers.
    kind_picture = 1,
    kind_marked_picture = 2,
    kind_tint = 3,
    kind_marked_tint = 4,
    kind_tint_other = 5,
    kind_overprinted_tint = 6,
    kind_picture_other = 7,
    kind_marked_picture_other = 8,
    kind_skipped = 9,
    kind_spot_path = 10,
    kind_text = 11,
};

bool fits(const Profile_ref& profile, std::int32_t model)
{
    return icc_profile_fits_model(&profile, model);
}

// A profile named by a source entry must exist as a file and fit its model.
Cond_value check_entry(const Cc_source_entry& entry, std::int32_t model, Cond_value missing, Cond_value wrong)
{
    // An entry without a name is not in use and passes.
    if (dsc_is_empty_w(&entry.name)) {
        return 1;
    }
    // Tested before the profile is looked at, so that a missing file and a profile of the wrong
    // kind give different conditions.
    if (!cond_ok(file_exists(&entry.name))) {
        return missing;
    }
    const Profile_ref profile(&entry.name);
    return fits(profile, model) ? 1 : wrong;
}

// The output profile's colorants against a destination list of more than four entries: both lists
// in the destination's naming, equal in length, each destination entry at its own index.
Cond_value check_out_colorants(const Profile_ref& out_profile, const Colorant_list& destination, bool* tested)
{
    *tested = false;
    Colorant_list colorants;
    // Without a usable colorant list there is nothing to compare. The 1 returned here goes with
    // *tested still false, which tells check_icc_profiles to use its plain model test instead.
    if (icc_profile_colorants(out_profile, &colorants) <= 0) {
        return 1;
    }
    *tested = true;
    // Must come before the comparisons below, which look colorants up by the destination's names.
    colorants.map_hexachrome(destination);
    if (colorants.count() != destination.count()) {
        return zazo_ink_not_match_profile;
    }
    for (std::int32_t i = 0; i < destination.count(); ++i) {
        // Order counts as well as presence: if the destination has orange at 4 and green at 5 but
        // the profile has them swapped, looking up orange gives 5, not 4, and the check fails.
        if (colorants.index_of(destination.item(i)) != i) {
            return zazo_ink_not_match_profile;
        }
    }
    return 1;
}

}  // namespace

// The flags and the answer are worked out first and the out parameters written last, so the flags
// describe the kind even when conversion_off turns the answer to 0.
int Cc_setup::should_convert(int kind, const Color_value* colour, int* marked, int* skip) const
{
    int marked_flag = 0;
    int skip_flag = 0;
    int result = 1;
    switch (kind) {
    case kind_picture:
    case kind_picture_other:
        result = ccymck != 0 ? 1 : 0;
        break;
    case kind_marked_picture:
    case kind_marked_picture_other:
        // Marked objects need both the switch for their kind and no_marked at 0. The flag repeats
        // no_marked whatever ccymck says, so a caller can see the object is to be left alone even
        // with picture conversion off.
        result = ccymck != 0 && no_marked == 0 ? 1 : 0;
        marked_flag = no_marked;
        break;
    case kind_tint:
    case kind_tint_other:
        result = cctints != 0 ? 1 : 0;
        break;
    case kind_marked_tint:
        result = cctints != 0 && no_marked == 0 ? 1 : 0;
        marked_flag = no_marked;
        break;
    case kind_overprinted_tint:
        // Overprinted tints follow cctints like the others, but nocc_overp can hold them back.
        result = cctints != 0 && nocc_overp == 0 ? 1 : 0;
        break;
    case kind_skipped:
        result = 0;
        skip_flag = 1;
        break;
    case kind_spot_path:
        // Spot paths depend on neither cctints nor ccymck; only conversion_off stops them.
        result = 1;
        break;
    case kind_text:
        // Text follows cctints, except that nocc_text keeps pure black text unconverted. With both
        // set, pure black gives 0 and other colours give 1. The null test stands before the colour
        // is examined, so text without a colour is converted.
        result = cctints == 0 || (nocc_text != 0 && colour != nullptr && cval_is_pure_black(colour)) ? 0 : 1;
        break;
    default:
        // A kind outside the list keeps the preset 1 and is converted.
        break;
    }
    // Placed after the switch so that it overrides every kind.
    if (conversion_off != 0) {
        result = 0;
    }
    if (marked != nullptr) {
        *marked = marked_flag;
    }
    if (skip != nullptr) {
        *skip = skip_flag;
    }
    return result;
}

Cond_value Cc_setup::check_tag_profile(std::int32_t model) const
{
    // Only a DAT set-up that tags an output profile has something to check. The fit test comes
    // last, so the profile is examined only when the other conditions call for it.
    if (icc != 0 || tag == 0 || out_profile.is_empty() || fits(out_profile, model)) {
        return 1;
    }
    // The model only selects which condition reports the mismatch; the failure itself is already
    // settled.
    switch (model) {
    case cc_model_cmyk:
        return zazo_erriccprof_nocmyk;
    case cc_model_rgb:
        return zazo_erriccprof_norgb;
    case cc_model_gray:
        return zazo_erriccprof_nogray;
    default:
        return zazo_erropiccprof;
    }
}

Cond_value Cc_setup::check_input_profile(std::int32_t model) const
{
    if (icc == 0 || in_profile.is_empty() || fits(in_profile, model)) {
        return 1;
    }
    switch (model) {
    case cc_model_cmyk:
        return zazo_erriccprof_incmyk;
    case cc_model_rgb:
        return zazo_erriccprof_inrgb;
    case cc_model_gray:
        return zazo_erriccprof_ingray;
    default:
        return 1;
    }
}

// Order: screen proof, CMYK, RGB, gray and n-colour sources, then output. A later check runs only
// if the earlier ones passed, so the caller gets the first problem. The icc switch is not
// consulted here.
Cond_value Cc_setup::check_icc_profiles(std::int32_t model, const Colorant_list* destination) const
{
    // The screen proof may be of any device colour space, so it is tested with cc_model_any and
    // not with the model passed in.
    if (!screen_proof_profile.is_empty() && !fits(screen_proof_profile, cc_model_any)) {
        return zazo_erriccprof_lumora;
    }
    Cond_value status = check_entry(cmyk, cc_model_cmyk, zazo_erriccprof_incmyk, zazo_erricc_inprof_nocmyk);
    if (cond_ok(status)) {
        status = check_entry(rgb, cc_model_rgb, zazo_erriccprof_inrgb, zazo_erricc_inprof_norgb);
    }
    if (cond_ok(status)) {
        status = check_entry(gray, cc_model_gray, zazo_erriccprof_ingray, zazo_erricc_inprof_nogray);
    }
    if (!cond_ok(status)) {
        return status;
    }
    // Handled apart from check_entry because n-colour has its own profile test in place of a model
    // to fit.
    if (!dsc_is_empty_w(&nclr.name)) {
        if (!cond_ok(file_exists(&nclr.name))) {
            return zazo_erriccprof_innclr;
        }
        const Profile_ref profile(&nclr.name);
        if (!icc_profile_is_ncolor(&profile)) {
            return zazo_erricc_inprof_nonclr;
        }
    }
    // An output profile already held as a block needs no file; the disk is asked only when there
    // is no block.
    if (out_profile.is_empty() || (!out_profile.block() && !cond_ok(file_exists(&out_profile.name())))) {
        return zazo_erriccprof_output;
    }
    switch (model) {
    case cc_model_cmyk: {
        bool tested = false;
        // Lists of up to four entries skip the colorant comparison and are judged by the model
        // test below.
        if (destination != nullptr && destination->count() > 4) {
            status = check_out_colorants(out_profile, *destination, &tested);
        }
        // Once the colorants were compared, that result stands. Otherwise a CMYK or a gray output
        // profile will do, and status is still the success left by the source checks. A six-entry
        // destination with a readable four-colorant profile therefore ends as an ink mismatch, not
        // as a missing CMYK profile.
        if (!tested && !fits(out_profile, cc_model_cmyk) && !fits(out_profile, cc_model_gray)) {
            status = zazo_erricc_outprof_nocmyk;
        }
        return status;
    }
    case cc_model_rgb:
        return fits(out_profile, cc_model_rgb) ? 1 : zazo_erricc_outprof_norgb;
    case cc_model_gray:
        return fits(out_profile, cc_model_gray) ? 1 : zazo_erricc_outprof_nogray;
    default:
        return 1;
    }
}

Cond_value Cc_setup::profile_model(const Profile_ref& profile, std::int32_t default_model, std::int32_t* model,
                                   Colorant_list* colorants) const
{
    *model = default_model;
    // Outside ICC mode the profile is not opened and *colorants stays as the caller passed it.
    if (icc == 0) {
        return 1;
    }
    const Profile_block_ptr block = profile.get_block();
    if (!block) {
        return zazo_erropiccprof;
    }
    Colorant_list local;
    // The model is derived from the colorants, so a list is needed even when the caller does not
    // want one.
    Colorant_list* list = colorants != nullptr ? colorants : &local;
    // If no colorants can be derived, the model stays at the default and the call still succeeds;
    // only a profile without a block is an error.
    if (colorant_list(*block, list, nullptr)) {
        // A single colorant means gray only if it is black; a lone other ink falls through to
        // n-colour.
        if (list->count() == 1 && list->item_is_black(0)) {
            *model = cc_model_gray;
        } else if (list->is_rgb()) {
            *model = cc_model_rgb;
        } else if (list->is_process_cmyk()) {
            *model = cc_model_cmyk;
        } else {
            *model = cc_model_ncolor;
        }
    }
    return 1;
}

Cond_value Cc_setup::out_profile_model(std::int32_t default_model, std::int32_t* model, Colorant_list* colorants) const
{
    return profile_model(out_profile, default_model, model, colorants);
}

Cond_value Cc_setup::proof_profile_model(std::int32_t default_model, std::int32_t* model,
                                         Colorant_list* colorants) const
{
    return profile_model(proof_profile, default_model, model, colorants);
}

int Cc_setup::out_profile_with_intent(Profile_block_ptr* out, int wanted) const
{
    if (wanted == 0) {
        return 0;
    }
    const Profile_block_ptr block = out_profile.get_block();
    if (!block) {
        return 0;
    }
    // The intent is set on a copy because the block may be shared with other references. ri_out is
    // passed on as it stands, even when it is still -1.
    Profile_block_ptr copy = block->clone_with_intent(ri_out);
    if (!copy) {
        return 0;
    }
    *out = std::move(copy);
    return 1;
}

int Cc_setup::cmyk_source_profile(Profile_ref* out, std::int32_t* intent) const
{
    *intent = cc_intent_absolute;
    // The intent comes from the source entry and can be -1 if it was never set; 3 is only the
    // answer when there is no profile. `intent` must not be null, while `out` may be.
    if (icc != 0 && !dsc_is_empty_w(&cmyk.name)) {
        if (out != nullptr) {
            *out = Profile_ref(&cmyk.name);
        }
        *intent = cmyk.intent;
    }
    return 1;
}

Cond_value Cc_setup::nclr_source_profile(std::int32_t channels, Profile_ref* out, std::int32_t* intent) const
{
    *intent = cc_intent_absolute;
    if (!dsc_is_empty_w(&nclr.name)) {
        *out = Profile_ref(&nclr.name);
        // Checked through *out, so here `out` must not be null. On failure the intent stays at 3,
        // because the entry's own is taken only after the channel test passes.
        if (!icc_profile_has_channels(out, channels)) {
            return zazo_erriccprof_inmulti;
        }
        *intent = nclr.intent;
    }
    return 1;
}

void Cc_setup::take_spot_settings(const Color_mod_settings& settings)
{
    dsc_assign_w(&spocotable, &settings.spot_table);
    sc_mergemode = settings.merge_mode;
    sc_gradmode = settings.grad_mode;
    sc_use_cxf = settings.use_cxf;
    // The rules' strict switch goes into spot_option; the record's own strict field, which belongs
    // to the qualifiers, is left alone.
    spot_option = settings.strict;
    dsc_assign_w(&deformula, &settings.formula);
}
