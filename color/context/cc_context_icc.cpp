// The context's ICC actions: the per-source-type cache and the proof and display factories.
#include <new>

#include "color/context/cc_context.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/icc/transform_handle.h"

namespace {

// The cache entry of a source type: CMYK (and every other type), RGB, gray, Lab.
std::size_t entry_of(std::int32_t source_type) noexcept
{
    switch (source_type) {
    case cc_source_rgb:
        return 1;
    case cc_source_gray:
        return 2;
    case cc_source_lab:
        // icc_action compares this index with 3 to recognise Lab, so the numbering cannot be
        // changed here alone.
        return 3;
    default:
        return 0;
    }
}

bool has_profile(const Profile_ref& ref) noexcept
{
    return !ref.is_empty();
}

}  // namespace

// Builds an ICC action of the requested width and opens its transform at once, so a returned
// action is ready to run. The pointer belongs to the caller. When the profiles cannot be opened
// the result is null and last_status_ holds zazo_erropiccprof, which is how source_action tells a
// failure from a pass-through.
Icc_pixel_action_base* Cc_context::new_icc_action(bool wide, std::int32_t source_type, std::int32_t destination_model,
                                                  const Profile_ref* source, const Profile_ref* destination,
                                                  std::int32_t intent, const Profile_ref* proof,
                                                  std::int32_t proof_intent)
{
    int opened = 0;
    Icc_pixel_action_base* made = nullptr;
    ++icc_opens_;
    if (wide) {
        auto* action = new (std::nothrow) Int_icc_pixel_action_16(source_type, destination_model);
        if (action != nullptr) {
            opened = action->open(source, destination, intent, proof, proof_intent);
        }
        made = action;
    } else {
        auto* action = new (std::nothrow) Int_icc_pixel_action(source_type, destination_model);
        if (action != nullptr) {
            opened = action->open(source, destination, intent, proof, proof_intent);
        }
        made = action;
    }
    if (made == nullptr) {
        return nullptr;
    }
    if (opened == 0) {
        delete made;
        last_status_ = zazo_erropiccprof;
        return nullptr;
    }
    last_status_ = cond_normal;
    return made;
}

// Tries the cases that need no ICC transform first, then makes a fresh action for the caller under
// cc_option_new, and otherwise serves the request from the cache. A cached action stays the
// context's property and must not be deleted by the caller.
Pixel_action* Cc_context::icc_action(std::int32_t source_type, std::int32_t destination_model, int convert,
                                     const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                                     std::uint32_t options)
{
    // A model of -1 selects the context's own destination. The profile is replaced along with it
    // so that the two stay a pair, and this has to precede the channel query below, which reads
    // the final destination.
    if (destination_model == -1) {
        destination_model = destination_;
        destination = &setup_.out_profile;
    }
    std::uint32_t space = 0;
    std::int32_t n = 4;
    static_cast<void>(icc_ref_space_channels(destination, &space, &n));
    const bool wide = (options & cc_option_16bit) != 0;
    const bool is_new = (options & cc_option_new) != 0;
    if (source_type == cc_source_cmyk && destination_model == cc_model_cmyk && convert == 0) {
        return instance<Cmyk_dummy_cc>(options);
    }
    // Black-only output to gray needs no profile: gray passes through as a null action with
    // last_status_ unchanged, and CMYK is reduced by Ymck_to_k. Other sources, such as RGB, go on
    // to the ICC transform.
    if ((options & cc_option_black_only) != 0 && destination_model == cc_model_gray) {
        if (source_type == cc_source_gray) {
            return nullptr;
        }
        if (source_type == cc_source_cmyk) {
            return instance<Ymck_to_k>(options);
        }
    }
    const bool follow = !dsc_is_empty_w(&setup_.dat);
    const Profile_ref* screen = has_profile(setup_.screen_proof_profile) ? &setup_.screen_proof_profile : nullptr;
    if (is_new) {
        // The second stage is created for a CMYK source, so the transform has to end in CMYK here,
        // whatever model was asked for.
        const std::int32_t model = follow ? cc_model_cmyk : destination_model;
        Icc_pixel_action_base* action =
            new_icc_action(wide, source_type, model, source, destination, intent, screen, setup_.ri_screen_proof);
        if (action == nullptr) {
            return nullptr;
        }
        if (!wide) {
            keep_transform(action->transform());
        }
        if (override_switch_ == 0 && follow) {
            action->set_next(create_action(cc_source_cmyk, convert, n, options));
        }
        return action;
    }
    Cc_icc_cache_entry& entry = icc_cache_[entry_of(source_type)];
    const bool lab = entry_of(source_type) == 3;
    // The request counter serves as the clock of the cache. It is raised before use, so a filled
    // slot carries at least 1 and a last_use of 0 marks an empty one.
    const std::uint64_t now = ++icc_requests_;
    // Without a source profile: the action of the requested width handed out last, or null.
    if (source == nullptr) {
        // Starting from 0 with a strict comparison skips empty slots. If the slot used at 7 holds
        // only an 8-bit action and the one used at 4 a 16-bit one, a wide request gets the latter.
        // Intent and destination are not compared.
        Pixel_action* last = nullptr;
        std::uint64_t last_use = 0;
        for (Cc_icc_cache_slot& slot : entry.slots) {
            Pixel_action* held = wide ? static_cast<Pixel_action*>(slot.action16.get()) : slot.action8.get();
            if (held != nullptr && slot.last_use > last_use) {
                last = held;
                last_use = slot.last_use;
            }
        }
        return last;
    }
    // The slot asked for alike (of either width), else an empty one, else the least recently used.
    Cc_icc_cache_slot* found = nullptr;
    for (Cc_icc_cache_slot& slot : entry.slots) {
        // The last_use test keeps the default values of an empty slot from matching. Lab has no
        // source profile to compare, and none is stored for it below. A null destination matches
        // no slot.
        if (slot.last_use != 0 && slot.intent == intent && slot.destination_model == destination_model &&
            (lab || slot.source.same_profile(*source)) && destination != nullptr &&
            slot.destination.same_profile(*destination)) {
            found = &slot;
            break;
        }
    }
    // A matching slot that lacks the requested width is not a hit: it is emptied and refilled
    // below, so a slot holds an action of one width at a time.
    if (found != nullptr) {
        Pixel_action* held = wide ? static_cast<Pixel_action*>(found->action16.get()) : found->action8.get();
        if (held != nullptr) {
            found->last_use = now;
            return held;
        }
    } else {
        found = &entry.slots[0];
        // Empty slots have the smallest last_use and so win by themselves: with uses 5, 0, 9 the
        // second slot is taken, with 5, 3, 9 the second again, this time by evicting its action.
        for (Cc_icc_cache_slot& slot : entry.slots) {
            if (slot.last_use < found->last_use) {
                found = &slot;
            }
        }
    }
    // Handed-out actions stay alive until the context is reset or destroyed.
    retire(std::move(found->action8));
    retire(std::move(found->action16));
    *found = Cc_icc_cache_slot{};
    // The slot is already blank here, so if opening fails it still counts as empty and the next
    // equal request tries again.
    Icc_pixel_action_base* action = new_icc_action(wide, source_type, destination_model, source, destination, intent,
                                                   screen, setup_.ri_screen_proof);
    if (action == nullptr) {
        return nullptr;
    }
    if (follow) {
        action->set_next(create_action(cc_source_cmyk, convert, n, options | cc_option_new));
    }
    // The downcasts hold because new_icc_action chose the class by the same flag.
    if (wide) {
        found->action16.reset(static_cast<Int_icc_pixel_action_16*>(action));
    } else {
        found->action8.reset(static_cast<Int_icc_pixel_action*>(action));
    }
    if (!lab) {
        found->source.assign(*source);
    }
    if (destination != nullptr) {
        found->destination.assign(*destination);
    }
    // The key is written only after the action exists; the non-zero last_use then makes the slot
    // visible to later lookups.
    found->intent = intent;
    found->destination_model = destination_model;
    found->last_use = now;
    return action;
}

// Converts output CMYK to the proof profile's colours without a further screen proof. The result
// is owned by the caller; with_object_proof keeps it in the context for reuse.
Pixel_action* Cc_context::proof_icc_action(bool wide)
{
    if (destination_ != cc_model_cmyk || icc_active_ == 0 || !has_profile(setup_.proof_profile)) {
        return nullptr;
    }
    return new_icc_action(wide, cc_source_cmyk, destination_, &setup_.out_profile, &setup_.proof_profile,
                          setup_.ri_proof, nullptr, 0);
}

// Makes the proof stage for whole output, with the calibration that with_calibration leaves out
// when a proof is set up. The ICC proof profile takes precedence over the proof tables. The caller
// owns the result, and null means there is nothing to apply or the tables did not load.
Pixel_action* Cc_context::proof_action()
{
    if (destination_ != cc_model_cmyk || setup_.conversion_off == 1) {
        return nullptr;
    }
    std::unique_ptr<Pixel_action> proof;
    if (icc_active_ != 0 && has_profile(setup_.proof_profile)) {
        proof.reset(new_icc_action(false, cc_source_cmyk, destination_, &setup_.out_profile, &setup_.proof_profile,
                                   setup_.ri_proof, nullptr, 0));
    } else if (!dsc_is_empty_w(&setup_.proof_dat)) {
        last_status_ = proof_converter_.load(&setup_.proof_dat);
        if (!cond_ok(last_status_)) {
            return nullptr;
        }
        if (proof_converter_.has_cmyk_table()) {
            auto* action = new (std::nothrow) Int_ymck_interpol();
            if (action != nullptr) {
                action->set_converter(&proof_converter_);
            }
            proof.reset(action);
        } else if (proof_converter_.has_4d_table_only()) {
            auto* action = new (std::nothrow) Int_ymck_4d_interpol();
            if (action != nullptr) {
                action->set_converter(proof_converter_.interpolator());
            }
            proof.reset(action);
        }
    }
    // Without a proof conversion, calibration alone is still returned if calib_proof is set, since
    // with_calibration has then skipped it.
    if (!proof && dsc_is_empty_w(&setup_.calib_proof)) {
        return nullptr;
    }
    if (!calibration_action_) {
        return proof.release();
    }
    std::unique_ptr<Pixel_action> calibration(calibration_.CreatePixelAction(setup_.calexk100, 4, 0, 0, 0));
    if (proof && calibration) {
        // The two smart pointers let go only once the chain exists. If its allocation fails they
        // still free both actions and the result is null.
        auto* chain =
            new (std::nothrow) Pixel_action_merger(proof.get(), calibration.get(), Pixel_action_merger::owns_both);
        if (chain != nullptr) {
            static_cast<void>(proof.release());
            static_cast<void>(calibration.release());
        }
        return chain;
    }
    return proof ? proof.release() : calibration.release();
}

// Takes output CMYK to the display's RGB with the output intent. Both profiles must be present;
// the caller owns the result.
Pixel_action* Cc_context::display_icc_action(const Profile_ref* display)
{
    if (icc_active_ == 0 || display == nullptr || !has_profile(*display) || !has_profile(setup_.out_profile)) {
        return nullptr;
    }
    return new_icc_action(false, cc_source_cmyk, cc_model_rgb, &setup_.out_profile, display, setup_.ri_out, nullptr, 0);
}
