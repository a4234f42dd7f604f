// The context's actions for a source colour space and for one page object: the choice between the
// ICC and the device path, embedded-profile policies, the profile override, calibration and the
// object-wise proof.
#include <memory>
#include <new>

#include "color/context/cc_context.h"
#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/separation_mapper.h"
#include "color/profiles/icc_colorants.h"
#include "color/icc/transform_handle.h"

namespace {

// Object kinds whose embedded profile is honoured even when the set-up leaves them unconverted
// (images and their masks), and the kinds that take the set-up's input profile.
bool converts_with_embedded(int object_kind) noexcept
{
    return object_kind == 5 || object_kind == 6;
}

bool takes_input_profile(std::int32_t object_kind) noexcept
{
    return object_kind == 7 || object_kind == 8;
}

// The channel count of a profile's colour space; 4 when the header cannot be read.
std::int32_t profile_channels(const Profile_ref* ref)
{
    std::uint32_t space = 0;
    std::int32_t channels = 4;
    static_cast<void>(icc_ref_space_channels(ref, &space, &channels));
    return channels;
}

// Replaces all three values, so the entry's own intent supersedes the ri_out default set by
// source_profile.
void take_source_entry(const Cc_source_entry& entry, Profile_ref* profile, std::int32_t* policy, std::int32_t* intent)
{
    *profile = Profile_ref(&entry.name);
    *policy = entry.embedded;
    *intent = entry.intent;
}

}  // namespace

// Picks the set-up's profile, embedding policy and intent for a source type. With ICC inactive it
// returns false before writing anything, so the caller has to preset its variables, as
// object_action does.
bool Cc_context::source_profile(std::int32_t source_type, std::int32_t object_kind, Profile_ref* profile,
                                std::int32_t* policy, std::int32_t* intent) const
{
    if (icc_active_ == 0) {
        return false;
    }
    *intent = setup_.ri_out;
    if (source_type == cc_source_lab) {
        // Lab is handled without a source profile, and the policy keeps an embedded one from being
        // used in its place.
        profile->init_empty();
        *policy = cc_embedded_no;
    } else if (!setup_.in_profile.is_empty() && takes_input_profile(object_kind)) {
        // For these object kinds the input profile goes before the entry of the source type, and
        // the intent stays ri_out.
        profile->assign(setup_.in_profile);
        *policy = setup_.embedded;
    } else if (source_type == cc_source_cmyk) {
        // The nclr entry is only a fallback: if both entries name a profile, cmyk is taken.
        const bool use_nclr = dsc_is_empty_w(&setup_.cmyk.name) && !dsc_is_empty_w(&setup_.nclr.name);
        take_source_entry(use_nclr ? setup_.nclr : setup_.cmyk, profile, policy, intent);
    } else if (source_type == cc_source_gray) {
        take_source_entry(setup_.gray, profile, policy, intent);
    } else if (source_type == cc_source_rgb) {
        take_source_entry(setup_.rgb, profile, policy, intent);
    } else {
        return false;
    }
    return true;
}

// Chooses between the ICC and the device path, then adds the CMYK wrapper and the calibration. A
// null result with a normal last_status_ means the pixels pass unchanged. The caller owns the
// result only under cc_option_new.
Pixel_action* Cc_context::source_action(std::int32_t source_type, int convert, const Profile_ref* source,
                                        std::int32_t intent, std::uint32_t options, const Colorant_list* input,
                                        Colorant_list* output, Separation_mapper_action_simple** mapper,
                                        std::int32_t* channels)
{
    // Cleared first because the null check further down relies on it; an error left by an earlier
    // call would turn a pass-through into a failure.
    last_status_ = cond_normal;
    std::int32_t out_channels = 4;
    const bool has_source = source != nullptr && !source->is_empty();
    Colorant_list colorants;
    bool listed = false;
    if (has_source) {
        const Profile_block_ptr block = source->get_block();
        // Only a profile that yields at least one colorant counts as listed; otherwise the
        // context's own colorants are used for the mapping.
        listed = block && colorant_list(*block, &colorants, nullptr) && colorants.count() > 0;
    }
    if (!listed) {
        colorants.assign(colorants_);
    }
    // A mapper is needed when there are colorants beyond the four process ones or the source
    // profile names spots. It is made only if the caller supplies all three pointers, so
    // convert_color, which passes no input list, gets none.
    if ((colorants_.count() > 4 || (has_source && colorants.count_named_spots() > 0)) && input != nullptr &&
        output != nullptr && mapper != nullptr) {
        std::unique_ptr<Pixel_action> made_mapper;
        if (sep_new_simple_mapper(*input, colorants, output, &made_mapper)) {
            // The mapped count serves as the channel count for create_action on the device path;
            // the ICC path replaces it with that of the output profile.
            out_channels = output->count();
        }
        // The simple factory makes only simple mappers; the caller owns what it hands back.
        *mapper = static_cast<Separation_mapper_action_simple*>(made_mapper.release());
    }
    Pixel_action* action = nullptr;
    // Lab takes the ICC path even without a source profile. Other sources without one, including
    // those object_action has emptied, take the device path.
    if (icc_active_ != 0 && (source_type == cc_source_lab || has_source)) {
        out_channels = profile_channels(&setup_.out_profile);
        action = icc_action(source_type, destination_, convert, source, &setup_.out_profile, intent, options);
    } else {
        // Changing the parameter itself also lets such a gray source meet the CMYK test for the
        // Cc_cmyk_ex wrapper below.
        if ((options & cc_option_gray_as_cmyk) != 0 && source_type == cc_source_gray) {
            source_type = cc_source_cmyk;
        }
        action = create_action(source_type, convert, out_channels, options);
        if (destination_ == cc_model_rgb || destination_ == 1) {
            out_channels = 3;
        } else if (destination_ == cc_model_cmyk || destination_ == cc_model_ncolor) {
            // The count does not fall below the process channels: 6 colorants give 6, 3 give 4.
            out_channels = colorants_.count() > 4 ? colorants_.count() : 4;
        } else if (destination_ == cc_model_gray) {
            out_channels = 1;
        }
    }
    if (channels != nullptr) {
        *channels = out_channels;
    }
    // A conversion that failed is not dressed up as a pass-through by the wrapper or the calibration.
    if (action == nullptr && !cond_ok(last_status_)) {
        return nullptr;
    }
    if (source_type == cc_source_cmyk && (options & cc_option_new) != 0 &&
        (setup_.keep_k100 != 0 || setup_.keep_k100_cmy != 0 || setup_.hclip > 0)) {
        auto* wrapped =
            new (std::nothrow) Cc_cmyk_ex(action, setup_.keep_k100, setup_.keep_k100_cmy, setup_.hclip, 0, 1, 4, 4);
        if (wrapped == nullptr) {
            // Under cc_option_new the action belongs to this call until it is returned, so it is
            // freed here when the wrapper cannot be made.
            delete action;
            last_status_ = zazo_vmgeterr;
            return nullptr;
        }
        action = wrapped;
    }
    return with_calibration(action, options);
}

// Appends the calibration to a CMYK conversion. A null action is a pass-through, so the
// calibration alone is then the whole conversion: a new object under cc_option_new, otherwise the
// context's shared one.
Pixel_action* Cc_context::with_calibration(Pixel_action* action, std::uint32_t options)
{
    const bool proof = (setup_.icc != 0 && !setup_.proof_profile.is_empty()) || !dsc_is_empty_w(&setup_.proof_dat) ||
                       !dsc_is_empty_w(&setup_.calib_proof);
    // With a proof the proof action applies the calibration.
    if (destination_ != cc_model_cmyk || !calibration_action_ || proof) {
        return action;
    }
    const bool is_new = (options & cc_option_new) != 0;
    if (action == nullptr) {
        return is_new ? calibration_.CreatePixelAction(setup_.calexk100, 4, 0, 0, 0) : calibration_action_.get();
    }
    if (!is_new) {
        // Shared requests all return this one member, so a pointer kept from an earlier call is
        // not a separate chain.
        calibration_merger_.replace(action, calibration_action_.get());
        return &calibration_merger_;
    }
    Pixel_action* calibration = calibration_.CreatePixelAction(setup_.calexk100, 4, 0, 0, 0);
    if (calibration == nullptr) {
        return action;
    }
    // The chain takes over both actions, so each must be a fresh object and not the shared
    // calibration_action_. If the chain cannot be allocated, both are freed here.
    auto* chain = new (std::nothrow) Pixel_action_merger(action, calibration, Pixel_action_merger::owns_both);
    if (chain == nullptr) {
        delete action;
        delete calibration;
        last_status_ = zazo_vmgeterr;
    }
    return chain;
}

// Builds the conversion for an active profile override. The source is the embedded profile, or the
// output profile for CMYK; the destination is the override profile, or the output profile when the
// context outputs CMYK. No action and 0 channels result if there is no usable destination or
// nothing would change.
void Cc_context::override_action(std::int32_t source_type, const Profile_block_ptr& embedded, std::int32_t intent,
                                 std::uint32_t options, int* profile_used, Pixel_action** action,
                                 std::int32_t* channels)
{
    if (intent == cc_intent_unset) {
        intent = cc_intent_perceptual;
    }
    Profile_ref embedded_ref;
    const Profile_ref* source = nullptr;
    if (embedded) {
        embedded_ref.set_block(embedded);
        source = &embedded_ref;
    } else if (source_type == cc_source_cmyk) {
        source = &setup_.out_profile;
    }
    Profile_ref override_ref;
    const Profile_ref* destination = nullptr;
    if (override_profile_) {
        override_ref.set_block(override_profile_);
        destination = &override_ref;
    } else if (destination_ == cc_model_cmyk) {
        destination = &setup_.out_profile;
    }
    *action = nullptr;
    std::int32_t out_channels = 0;
    // This compares addresses, not contents: it holds when CMYK has no embedded profile and no
    // override profile is set, so that both sides are setup_.out_profile.
    const bool unchanged = source == &setup_.out_profile && destination == &setup_.out_profile;
    if (!unchanged && destination != nullptr && !destination->is_empty()) {
        std::int32_t model = override_model_;
        // Without a model of its own the override falls back to the context's destination, and the
        // output profile then replaces the override profile. The channel count below is read from
        // that final choice.
        if (model == -1) {
            model = destination_;
            destination = &setup_.out_profile;
        }
        *action = icc_action(source_type, model, 1, source, destination, intent, options);
        if (*action != nullptr) {
            out_channels = profile_channels(destination);
        }
        if (profile_used != nullptr) {
            *profile_used = 1;
        }
    }
    if (channels != nullptr) {
        *channels = out_channels;
    }
}

// Puts the object-wise proof behind a conversion. The proof action is made on first use for each
// width and kept in the context, so later objects share it.
Pixel_action* Cc_context::with_object_proof(Pixel_action* action, std::uint32_t options, Cond_value* status)
{
    const bool wide = (options & cc_option_16bit) != 0;
    const bool is_new = (options & cc_option_new) != 0;
    Pixel_action* proof = wide ? static_cast<Pixel_action*>(proof_action16_.get()) : proof_action8_.get();
    if (proof == nullptr) {
        std::unique_ptr<Pixel_action> made(proof_icc_action(wide));
        if (wide) {
            proof_action16_.reset(dynamic_cast<Int_icc_pixel_action_16*>(made.get()));
        } else {
            proof_action8_.reset(dynamic_cast<Int_icc_pixel_action*>(made.get()));
        }
        proof = wide ? static_cast<Pixel_action*>(proof_action16_.get()) : proof_action8_.get();
        // The member already holds the pointer at this point, so the local owner must let go or
        // the action would be freed twice. If the cast gave null, the local owner still frees the
        // object.
        if (proof != nullptr) {
            static_cast<void>(made.release());
        }
    }
    if (proof == nullptr) {
        // The conversion is the caller's only when it asked for a new object.
        if (is_new) {
            delete action;
        }
        *status = last_status_;
        return nullptr;
    }
    if (!is_new) {
        proof_merger_.replace(action, proof);
        return &proof_merger_;
    }
    // The chain owns only the conversion, because the proof stays in the context's cache and
    // serves other chains too.
    auto* chain = new (std::nothrow) Pixel_action_merger(action, proof, Pixel_action_merger::owns_first);
    if (chain == nullptr) {
        delete action;
        *status = 0;
    }
    return chain;
}

// Makes the conversion for one page object: asks the set-up whether to convert, tries the
// override, then settles the source profile and leaves the building to source_action. A null
// action with a normal status means that nothing has to be done. The caller may delete the action
// only if it passed cc_option_new.
Cond_value Cc_context::object_action(std::int32_t source_type, Profile_block_ptr embedded, std::int32_t intent,
                                     int object_kind, Pixel_action** action, std::uint32_t options, int* profile_used,
                                     const Colorant_list* input, Colorant_list* output,
                                     Separation_mapper_action_simple** mapper, std::int32_t* channels)
{
    Cond_value status = cond_normal;
    int marked = 0;
    int skip = 0;
    int convert = setup_.should_convert(object_kind, nullptr, &marked, &skip);
    *action = nullptr;
    if (channels != nullptr) {
        *channels = 0;
    }
    // A skipped object reports success with a null action and 0 channels.
    if (skip != 0) {
        return status;
    }
    if (setup_.conversion_off == 1) {
        options |= cc_option_black_only;
    }
    // The override covers Lab, CMYK and anything with an embedded profile. RGB or gray without one
    // goes the ordinary way, as do marked and unconverted objects.
    if (icc_active_ != 0 && convert != 0 && marked == 0 &&
        (embedded || source_type == cc_source_lab || source_type == cc_source_cmyk) && override_switch_ == 1) {
        override_action(source_type, embedded, intent, options, profile_used, action, channels);
        return status;
    }
    std::int32_t out_channels = 4;
    Pixel_action* made = nullptr;
    if (icc_active_ == 0 || marked != 0) {
        // With no source profile this leads to the device path, except for Lab while ICC is
        // active. In that active case the count is not taken over and stays at 4.
        made = source_action(source_type, convert, nullptr, 0, options, nullptr, nullptr, nullptr,
                             icc_active_ == 0 ? &out_channels : nullptr);
    } else {
        Profile_ref source;
        // These defaults stand if source_profile returns false, which is why its result can be
        // ignored.
        std::int32_t policy = cc_embedded_no;
        std::int32_t source_intent = setup_.ri_out;
        static_cast<void>(source_profile(source_type, object_kind, &source, &policy, &source_intent));
        // An embedded profile that the policy honours forces the conversion for these kinds, even
        // if should_convert said no.
        if (converts_with_embedded(object_kind) && embedded && policy != cc_embedded_no) {
            convert = 1;
        }
        // This policy makes an embedded profile mandatory; the action is already null and the
        // channel count 0 when the error is returned.
        if (policy == cc_embedded_always && !embedded) {
            return zazo_iccnoembedprof;
        }
        // Here a missing embedded profile means no ICC source at all: the set-up's profile is
        // dropped and the object takes the device path.
        if (policy == cc_embedded_always_no && !embedded) {
            source.init_empty();
        } else {
            // The embedded profile replaces the set-up's one, unless the policy refuses it or the
            // source is Lab. An explicit intent then overrides the one from the entry.
            if (source_type != cc_source_lab && policy != cc_embedded_no && embedded) {
                source.set_block(embedded);
            }
            if (intent != cc_intent_unset) {
                source_intent = intent;
            }
        }
        if (!source.is_empty() && !setup_.out_profile.is_empty()) {
            // A source that is the output profile needs no conversion: by name, or by equal contents
            // when only the source is in memory.
            if (source.same_profile(setup_.out_profile)) {
                // An emptied source makes source_action take the device path and profile_used come
                // out as 0.
                source.init_empty();
            } else if (source.block() && !setup_.out_profile.block()) {
                const Profile_block_ptr out = setup_.out_profile.get_block();
                if (out && source.block()->equals(*out)) {
                    source.init_empty();
                }
            }
        }
        made =
            source_action(source_type, convert, &source, source_intent, options, input, output, mapper, &out_channels);
        // A null action may be a legitimate pass-through, so the status is copied from
        // last_status_ instead of being set to an error.
        if (made == nullptr) {
            status = last_status_;
        }
        if (cond_ok(status) && setup_.obj_proof != 0) {
            made = with_object_proof(made, options, &status);
        }
        // Lab counts as using a profile even though its source is empty; for the other types an
        // empty source gives 0.
        if (made != nullptr && profile_used != nullptr) {
            *profile_used = source_type != cc_source_lab && source.is_empty() ? 0 : 1;
        }
    }
    *action = made;
    if (channels != nullptr) {
        *channels = made != nullptr ? out_channels : 0;
    }
    return status;
}
