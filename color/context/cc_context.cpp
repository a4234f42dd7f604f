// The context's life, set-up and device-action factory.
#include "color/context/cc_context.h"

#include <new>
#include <tuple>

#include "color/convdata/default_conversions.h"
#include "color/convdata/device_model.h"
#include "color/pipeline/cmyk_post_actions.h"
#include "color/pipeline/dat_actions.h"
#include "color/pipeline/device_actions.h"
#include "color/icc/profile_load.h"
#include "color/icc/transform_handle.h"
#include "color/spotconv/spot_merger.h"

// One instance per class, made on first request.
struct Cc_context_actions {
    // The tuple is searched by type in Cc_context::instance, so each class may appear here once
    // only, and a class missing from the list cannot be requested there. Slots start out empty and
    // are filled one by one on demand.
    std::tuple<std::unique_ptr<Bw_to_rgb_cc>, std::unique_ptr<Cmyk_to_rgb_cc>, std::unique_ptr<Simple_bw_to_cmyk>,
               std::unique_ptr<V1_rgb_to_cmyk>, std::unique_ptr<V1_lab_to_cmyk>, std::unique_ptr<Cmyk_dummy_cc>,
               std::unique_ptr<Cmyk_plus_OrGr_cc>, std::unique_ptr<V4_rgb_to_cmyk>, std::unique_ptr<V4_lab_to_cmyk>,
               std::unique_ptr<V4_bw_to_ymck>, std::unique_ptr<Int_ymck_interpol>,
               std::unique_ptr<Int_ymck_4d_interpol>, std::unique_ptr<Rgb_to_k>, std::unique_ptr<Ymck_to_k>,
               std::unique_ptr<V1_lab_to_rgb>, std::unique_ptr<V4_lab_to_rgb>>
        held;
};

namespace {

void empty_report(String_desc* report) noexcept
{
    if (report != nullptr) {
        dsc_clear_w(report);
    }
}

}  // namespace

// Only the empty holder is made here. instance() dereferences actions_ without a test, so the
// holder has to exist for the whole life of the context.
Cc_context::Cc_context() : actions_(std::make_unique<Cc_context_actions>()) {}

// Defined here because the header only forward-declares Cc_context_actions and SpocoMerger, and
// their unique_ptr members need the complete types to delete them.
Cc_context::~Cc_context()
{
    // The order of the record: converters' records, preview, cached ICC actions, calibration, proof
    // actions, kept transform, merger, library, override profile; the members follow.
    converter_.reset();
    proof_converter_.reset();
    preview_.reset();
    for (Cc_icc_cache_entry& entry : icc_cache_) {
        for (Cc_icc_cache_slot& slot : entry.slots) {
            slot.action8.reset();
            slot.action16.reset();
        }
    }
    // The three member mergers were built with ownership flag 0, so they let go of their actions
    // here, before the calibration and proof actions below are destroyed.
    rgb_chain_.replace(nullptr, nullptr);
    calibration_merger_.replace(nullptr, nullptr);
    proof_merger_.replace(nullptr, nullptr);
    calibration_action_.reset();
    proof_action8_.reset();
    proof_action16_.reset();
    keep_transform(nullptr);
    merger_.reset();
    retired_mergers_.clear();
    library_.reset();
    retired_actions_.clear();
    retired_previews_.clear();
}

// Takes ownership. An empty pointer is ignored, so reset() can pass every cache slot without
// testing it. The list is emptied only by the destructor, so it grows with each reset that drops
// live actions.
void Cc_context::retire(std::unique_ptr<Pixel_action> action)
{
    if (action) {
        retired_actions_.push_back(std::move(action));
    }
}

void Cc_context::keep_transform(H_icc_s* transform) noexcept
{
    kept_transform_ = Ref_ptr<H_icc_s>(transform);
}

// Clears in place rather than rebuilding the context. The set-up record, the destination and the
// shared instances in actions_ are left as they are; setup() overwrites the first two afterwards.
// The counters icc_requests_ and icc_opens_ also run on across resets.
void Cc_context::reset()
{
    converter_.reset();
    proof_converter_.reset();
    colorants_.entries.remove_all();
    colorants_.overflow = 0;
    icc_active_ = 0;
    last_status_ = cond_normal;
    for (Cc_icc_cache_entry& entry : icc_cache_) {
        for (Cc_icc_cache_slot& slot : entry.slots) {
            retire(std::move(slot.action8));
            retire(std::move(slot.action16));
            // Both action pointers are already moved out; this clears what the slot was asked for,
            // its two profile references included, and sets last_use back to 0, the mark of an
            // empty slot.
            slot = Cc_icc_cache_slot{};
        }
    }
    retire(std::move(proof_action8_));
    retire(std::move(proof_action16_));
    retire(std::move(calibration_action_));
    // The shared CMYK-to-RGB and gray-to-RGB actions were given the bare pointer to this table, so
    // it is set aside instead of deleted.
    if (preview_) {
        retired_previews_.push_back(std::move(preview_));
    }
    keep_transform(nullptr);
    if (merger_ != nullptr) {
        retired_mergers_.push_back(std::move(merger_));
    }
    // Clearing the flag lets build_preview() try again after an earlier failure.
    preview_attempted_ = 0;
    dat_loaded_ = 0;
    rgb_chain_.replace(nullptr, nullptr);
    calibration_merger_.replace(nullptr, nullptr);
    proof_merger_.replace(nullptr, nullptr);
    override_switch_ = 0;
    override_model_ = -1;
    override_profile_ = nullptr;
    library_.reset();
}

// Resets first, then stores the record, picks the conversion data to load, and loads the output
// calibration last. Each stage runs only if the one before it succeeded. Because reset() empties
// colorants_, the caller must not pass the context's own list as colorants.
Cond_value Cc_context::setup(const Cc_setup& setup, std::int32_t destination, const Colorant_list* colorants,
                             String_desc* report)
{
    empty_report(report);
    reset();
    if (colorants != nullptr && colorants->count() > cc_context_max_colorants) {
        // Actions run on buffers of pixel_max_channels channels.
        last_status_ = zazo_paramerr;
        return zazo_paramerr;
    }
    // n-colour is folded into CMYK, so create_action() needs one branch for both; the number of
    // entries in colorants_ then tells them apart.
    destination_ = destination == cc_model_ncolor ? cc_model_cmyk : destination;
    setup_.assign(setup);
    if (destination_ == cc_model_cmyk) {
        // A null or empty list means plain CMYK. For RGB and gray destinations colorants_ stays
        // empty after the reset.
        if (colorants != nullptr && colorants->count() > 0) {
            colorants_.assign(*colorants);
        } else {
            colorants_.set_cmyk();
        }
    }
    Cond_value status = cond_normal;
    String_desc dat_name(dsc_type_w);
    if (setup_.icc != 0) {
        status = setup_.check_icc_profiles(destination_, &colorants_);
        // ICC mode counts as active only once the profiles pass. If they fail, dat_name stays
        // empty, so no conversion data is loaded and the failed status reaches the return
        // unchanged.
        icc_active_ = cond_ok(status) ? 1 : 0;
        if (icc_active_ != 0 && !dsc_is_empty_w(&setup_.dat)) {
            dsc_assign_w(&dat_name, &setup_.dat);
        }
    } else if (destination_ == cc_model_cmyk) {
        if (!dsc_is_empty_w(&setup_.dat)) {
            dsc_assign_w(&dat_name, &setup_.dat);
        } else {
            cc_default_dat_name(1, &dat_name);
        }
    } else if (destination_ == cc_model_rgb) {
        // A missing preview table does not fail the set-up: preview_ymck8() has a formula to fall
        // back on, and the result is dropped for that reason.
        static_cast<void>(build_preview());
    }
    if (!dsc_is_empty_w(&dat_name)) {
        // Overwriting status loses nothing, since a name is present only when the profile check
        // succeeded or was not run.
        status = cc_load_dat_with_report(&converter_, &dat_name, report);
        dat_loaded_ = cond_ok(status) ? 1 : 0;
    }
    // Calibration applies to CMYK output alone. If its load fails, the conversion data stays
    // loaded and dat_loaded_ stays 1, though the failure is returned.
    if (cond_ok(status) && destination_ == cc_model_cmyk && !dsc_is_empty_w(&setup_.calib_out)) {
        status = calibration_.Load(&setup_.calib_out);
        if (cond_ok(status)) {
            calibration_action_.reset(calibration_.CreatePixelAction(setup_.calexk100, 4, 0, 0, 0));
        }
    }
    return status;
}

// Reads the caller's record, not the stored copy. When a failed load is turned into cond_normal,
// dat_loaded_ is still 0, and create_action() then chooses the V1 classes or Cmyk_dummy_cc, which
// get no converter.
Cond_value Cc_context::lenient(const Cc_setup& setup, Cond_value status) const noexcept
{
    if (setup.icc == 0 && !cond_ok(status)) {
        return setup.strict != 0 ? zazo_experr_strict_colortable : cond_normal;
    }
    return status;
}

Cond_value Cc_context::setup_with_colorants(const Cc_setup& setup, std::int32_t destination,
                                            const Colorant_list& colorants, String_desc* report)
{
    empty_report(report);
    if (setup.icc == 0) {
        cc_default_setup(report);
    }
    // The parameter hides the method of the same name, hence this->. setup() empties the report
    // again, so text left by cc_default_setup() does not survive.
    return lenient(setup, this->setup(setup, destination, &colorants, report));
}

Cond_value Cc_context::open(const Cc_setup& setup, std::int32_t destination, String_desc* report)
{
    if (setup.icc != 0) {
        // Switched on before the profile queries below.
        prof_enable_cache();
    }
    std::int32_t model = destination;
    Colorant_list found;
    // The proof profile is asked first and the output profile only if that fails. When both fail,
    // the status is returned directly, without lenient(), and the context keeps its previous state
    // because setup() was not reached.
    Cond_value status = setup.proof_profile_model(destination, &model, &found);
    if (!cond_ok(status)) {
        status = setup.out_profile_model(destination, &model, &found);
        if (!cond_ok(status)) {
            return status;
        }
    }
    // The model found only selects the path; the caller's destination is what gets passed on. An
    // n-colour model without colorants takes the plain path.
    if (model == cc_model_ncolor && found.count() > 0) {
        return setup_with_colorants(setup, destination, found, report);
    }
    empty_report(report);
    if (setup.icc == 0) {
        cc_default_setup(report);
    }
    return lenient(setup, this->setup(setup, destination, nullptr, report));
}

// ---- Device actions.

template <class T>
T* Cc_context::instance(std::uint32_t options)
{
    // A new object bypasses the shared slot, and the caller must delete it.
    if ((options & cc_option_new) != 0) {
        return new (std::nothrow) T();
    }
    std::unique_ptr<T>& slot = std::get<std::unique_ptr<T>>(actions_->held);
    if (!slot) {
        // If the allocation fails the slot stays empty, so null is returned and the next request
        // tries again.
        slot.reset(new (std::nothrow) T());
    }
    return slot.get();
}

// The ICC factory's instances.
template Cmyk_dummy_cc* Cc_context::instance<Cmyk_dummy_cc>(std::uint32_t options);
// The template body exists only in this file, so another source file can link to instance() only
// for classes instantiated explicitly like this.
template Ymck_to_k* Cc_context::instance<Ymck_to_k>(std::uint32_t options);

// The CMYK table wins over a 4D table. The first action takes the whole converter, the second just
// its interpolator, which is set again on every request because a new load may have changed it.
// Null means neither table, or no memory.
Pixel_action* Cc_context::correction(std::uint32_t options)
{
    if (converter_.has_cmyk_table()) {
        auto* action = instance<Int_ymck_interpol>(options);
        if (action != nullptr) {
            action->set_converter(&converter_);
        }
        return action;
    }
    if (converter_.has_4d_table_only()) {
        auto* action = instance<Int_ymck_4d_interpol>(options);
        if (action != nullptr) {
            action->set_converter(converter_.interpolator());
        }
        return action;
    }
    return nullptr;
}

Pixel_action* Cc_context::rgb_to_cmyk(int convert, std::uint32_t options)
{
    auto* rgb = instance<V4_rgb_to_cmyk>(options);
    if (rgb == nullptr) {
        return nullptr;
    }
    rgb->set_converter(&converter_);
    // The correction step is added only if conversion is asked for, the converter wants chaining
    // and there is a table to correct with; otherwise the RGB action serves alone.
    if (convert == 0 || !converter_.chains_cmyk_correction() ||
        (!converter_.has_cmyk_table() && !converter_.has_4d_table_only())) {
        return rgb;
    }
    Pixel_action* fix = correction(options);
    // A table is known to exist here, so null means the allocation failed. The RGB action is
    // deleted only if it was made for the caller; the shared one still belongs to its slot.
    if (fix == nullptr) {
        if ((options & cc_option_new) != 0) {
            delete rgb;
        }
        return nullptr;
    }
    if ((options & cc_option_new) == 0) {
        // The member chain borrows both shared actions, so a later shared request that chains
        // re-points the same object.
        rgb_chain_.replace(rgb, fix);
        return &rgb_chain_;
    }
    auto* chain = new (std::nothrow) Pixel_action_merger(rgb, fix, Pixel_action_merger::owns_both);
    // No merger was constructed to take ownership, so both parts must be freed here.
    if (chain == nullptr) {
        delete rgb;
        delete fix;
    }
    return chain;
}

// Chooses by destination first, then by source type, preferring the classes that use loaded
// conversion data. Shared instances are re-pointed on each call, so two requests for the same
// class return the same object.
Pixel_action* Cc_context::create_action(std::int32_t source_type, int convert, std::int32_t in_channels,
                                        std::uint32_t options)
{
    const bool dat = dat_loaded_ != 0;
    if (destination_ == cc_model_cmyk) {
        switch (source_type) {
        case cc_source_cmyk: {
            if (convert == 0) {
                return nullptr;
            }
            // Tested before the four-colour cases. With 6 colorants and 4 input channels the
            // action gets init(4, 6); without a table its converter is explicitly set to null,
            // which clears one left from an earlier request.
            if (colorants_.count() > 4) {
                auto* action = instance<Cmyk_plus_OrGr_cc>(options);
                if (action != nullptr) {
                    action->init(in_channels, colorants_.count());
                    const bool table = converter_.has_cmyk_table() || converter_.has_4d_table_only();
                    action->set_converter(table ? &converter_ : nullptr);
                }
                return action;
            }
            if (dat && (converter_.has_cmyk_table() || converter_.has_4d_table_only())) {
                return correction(options);
            }
            return instance<Cmyk_dummy_cc>(options);
        }
        case cc_source_rgb:
            if (dat) {
                return rgb_to_cmyk(convert, options);
            }
            return instance<V1_rgb_to_cmyk>(options);
        case cc_source_gray:
            // Unlike RGB and Lab, gray uses the loaded data only when convert is set; with convert
            // 0 it takes the simple action even if data is loaded.
            if (convert != 0 && dat) {
                auto* action = instance<V4_bw_to_ymck>(options);
                if (action != nullptr) {
                    action->set_converter(&converter_);
                }
                return action;
            }
            return instance<Simple_bw_to_cmyk>(options);
        case cc_source_lab:
            if (dat) {
                auto* action = instance<V4_lab_to_cmyk>(options);
                if (action != nullptr) {
                    action->set_converter(&converter_);
                }
                return action;
            }
            return instance<V1_lab_to_cmyk>(options);
        default:
            return nullptr;
        }
    }
    if (destination_ == cc_model_rgb) {
        switch (source_type) {
        case cc_source_cmyk:
        case cc_source_gray: {
            // Built on first need. The table can still be absent afterwards, in ICC mode or after
            // a failed build, and the actions below are then given null.
            if (!preview_) {
                static_cast<void>(build_preview());
            }
            if (source_type == cc_source_cmyk) {
                auto* action = instance<Cmyk_to_rgb_cc>(options);
                if (action != nullptr) {
                    action->set_converter(preview_.get());
                }
                return action;
            }
            auto* action = instance<Bw_to_rgb_cc>(options);
            if (action != nullptr) {
                action->set_converter(preview_.get());
            }
            return action;
        }
        case cc_source_lab:
            // For an RGB destination setup() loads conversion data only in ICC mode, so without
            // ICC this always ends in V1_lab_to_rgb.
            if (dat) {
                auto* action = instance<V4_lab_to_rgb>(options);
                if (action != nullptr) {
                    action->set_converter(&converter_);
                }
                return action;
            }
            return instance<V1_lab_to_rgb>(options);
        default:
            return nullptr;
        }
    }
    if (destination_ == cc_model_gray) {
        if (source_type == cc_source_rgb) {
            return instance<Rgb_to_k>(options);
        }
        if (source_type == cc_source_cmyk) {
            return instance<Ymck_to_k>(options);
        }
    }
    return nullptr;
}

Cond_value Cc_context::build_preview()
{
    // Success here does not promise a table: ICC mode returns cond_normal with preview_ empty, so
    // callers test preview_ itself.
    if (icc_active_ != 0 || preview_) {
        return cond_normal;
    }
    if (preview_attempted_ != 0) {
        return 0;
    }
    // Set before loading, so a failure is not repeated for every colour; later calls return 0
    // until reset() clears the flag.
    preview_attempted_ = 1;
    Device_model model;
    const Cond_value loaded = model.load_internal();
    if (!cond_ok(loaded)) {
        return loaded;
    }
    return preview_table_build(model, &preview_, nullptr, false);
}

void Cc_context::preview_ymck8(const std::uint8_t ymck[4], std::uint8_t rgb[3])
{
    // Indexes 2, 1, 0, 3 turn the stored Y, M, C, K into C, M, Y, K.
    const std::uint16_t cmyk[4] = {pixel_widen8(ymck[2]), pixel_widen8(ymck[1]), pixel_widen8(ymck[0]),
                                   pixel_widen8(ymck[3])};
    if (!preview_) {
        static_cast<void>(build_preview());
    }
    std::uint16_t out[3] = {};
    if (preview_) {
        preview_lookup(*preview_, cmyk, out);
    } else {
        // Without a table each channel is the ink's complement scaled by black's complement. Full
        // magenta alone, {0, 65535, 0, 0}, gives 65535, 0, 65535. The largest product, 65535 *
        // 65535 = 4294836225, still fits in 32 unsigned bits.
        const std::uint32_t k = 65535U - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            out[i] = static_cast<std::uint16_t>((65535U - cmyk[i]) * k / 65535U);
        }
    }
    for (int i = 0; i < 3; ++i) {
        rgb[i] = pixel_narrow16(out[i]);
    }
}

// ---- Accessors.

void Cc_context::set_override(std::int32_t on, std::int32_t model, Profile_block_ptr profile)
{
    // reset() clears all three values and setup() calls it, so an override must be set after the
    // set-up it is meant for.
    override_switch_ = on;
    override_model_ = model;
    override_profile_ = std::move(profile);
}

// The action is borrowed from the context. It is null when the record's switch is off and also
// when no calibration was loaded.
Pixel_action* Cc_context::spot_calibration() const noexcept
{
    return setup_.sc_calibrate != 0 ? calibration_action_.get() : nullptr;
}

Kelm_dat_converter* Cc_context::device_converter() noexcept
{
    // In ICC mode this is null even if conversion data is loaded.
    return icc_active_ == 0 && converter_.is_loaded() ? &converter_ : nullptr;
}
