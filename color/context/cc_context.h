// Cc_context: turns one conversion set-up record (Cc_setup) into pixel actions for one destination
// device model (0 RGB, 2 CMYK, 5 gray; 3 is kept as 2). The context owns the copy of the record, the
// output colorant list, the CMYK and proof conversion-data converters, the output calibration, the
// cached ICC actions, the CMYK-to-RGB preview table and, for spot colours, a merger and a library.
//
// Actions handed out without "new object" (options bit 0 clear) belong to the context: one instance
// per class per context, re-pointed at this context's converter, interpolator or preview table on
// every request, valid until the next request of the same kind or the context's destruction. A reset
// drops the context's cached ICC actions, proof and calibration actions, preview table and merger
// from its fields but keeps them alive until destruction, so actions handed out before stay usable.
//
// A context serves one thread at a time; contexts on different threads are independent (the ICC
// transform cache guards itself).
#ifndef LUMORA_COLOR_CONTEXT_CC_CONTEXT_H
#define LUMORA_COLOR_CONTEXT_CC_CONTEXT_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "color/calib/calib_action.h"
#include "color/actions/pixel_action.h"
#include "color/context/icc_pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/convdata/kelm_dat_converter.h"
#include "color/convdata/preview_table.h"
#include "color/setup/cc_setup.h"
#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/ref_ptr.h"
#include "rtl/text/string_desc.h"

class H_icc_s;
class Separation_mapper_action_simple;
class SpocoMerger;
struct Cc_context_actions;
struct Color_value;

// The most output colorants a context takes: the channels of a pixel buffer.
inline constexpr std::int32_t cc_context_max_colorants = pixel_max_channels;

// Source types and options of the factories.
inline constexpr std::int32_t cc_source_rgb = 0;
inline constexpr std::int32_t cc_source_lab = 1;
inline constexpr std::int32_t cc_source_cmyk = 2;
inline constexpr std::int32_t cc_source_gray = 5;
inline constexpr std::uint32_t cc_option_new = 1;           // a new object owned by the caller
inline constexpr std::uint32_t cc_option_16bit = 2;         // ICC: 16-bit samples
inline constexpr std::uint32_t cc_option_gray_as_cmyk = 4;  // device path: a gray source taken as CMYK
inline constexpr std::uint32_t cc_option_black_only = 8;    // ICC: gray output as black only

// The ICC actions a context keeps per source type: one per request (profiles, intent, destination
// model), so that pages whose objects alternate between intents find each one's transform as it was.
// Bounded: past this many, the least recently asked for is dropped.
inline constexpr std::size_t cc_icc_actions_kept = 4;

// One cached ICC action of a source type, of one width at a time, with what it was asked for.
struct Cc_icc_cache_slot {
    std::unique_ptr<Int_icc_pixel_action> action8;
    std::unique_ptr<Int_icc_pixel_action_16> action16;
    Profile_ref source;
    Profile_ref destination;
    std::int32_t intent = cc_intent_unset;
    std::int32_t destination_model = -1;
    std::uint64_t last_use = 0;  // the request count when it was last handed out; 0 empty
};

// One source type's cached ICC actions.
struct Cc_icc_cache_entry {
    std::array<Cc_icc_cache_slot, cc_icc_actions_kept> slots;
};

// What the caller decides of the spot merger's set-up from the library: whether a library is
// required, strict book matching, and whether only spots the library holds are merged through it.
struct Cc_spot_merger_switches {
    bool library_required = false;
    bool strict = false;
    bool check_library = false;
};

// The CxF streams a spot library is built from when the process-wide cache holds none under the key:
// the ink-name overrides, the streams (8-bit bytes) and the colour names that order the spots; each
// may be empty. Borrowed for the call.
struct Cc_cxf_sources {
    std::span<const String_desc> ink_names;
    std::span<const String_desc> streams;
    std::span<const String_desc> colour_names;
};

// The CxF callback of Cc_context::setup_spot_merger: the context's library and the merger's library
// (each held by its own reference, which the callback drops with the holder; empty: none), the
// colour-difference formula name, the spot option and 0. Its status becomes the set-up's.
using Cc_cxf_callback = Cond_value (*)(Spot_library_ptr context_library, Spot_library_ptr merger_library,
                                       const String_desc* de_formula, std::int32_t spot_option, std::int32_t zero);

class Cc_context {
public:
    // The reset state: destination 0, nothing loaded, last status 1.
    Cc_context();
    // Releases everything the context owns, actions it retired included.
    ~Cc_context();
    Cc_context(const Cc_context&) = delete;
    Cc_context& operator=(const Cc_context&) = delete;

    // ---- Set-up.

    // See the class comment; colorants may be null. More than cc_context_max_colorants colorants are
    // refused with zazo_paramerr (the context is then reset). The report text (16-bit, may be null)
    // is emptied and receives the message of a failed conversion-data load.
    [[nodiscard]] Cond_value setup(const Cc_setup& setup, std::int32_t destination, const Colorant_list* colorants,
                                   String_desc* report);
    // Outside ICC mode the default set-up first, and a failed set-up becomes 1, or
    // zazo_experr_strict_colortable when the record's strict is set.
    [[nodiscard]] Cond_value setup_with_colorants(const Cc_setup& setup, std::int32_t destination,
                                                  const Colorant_list& colorants, String_desc* report);
    // The entry for a new conversion: the profile cache on in ICC mode; the proof, else the output
    // profile's model chooses between the n-colour set-up with its colorants and the plain one.
    [[nodiscard]] Cond_value open(const Cc_setup& setup, std::int32_t destination, String_desc* report);
    // Back to the reset state (see the class comment for what stays alive).
    void reset();

    // ---- Device actions.

    // The device-conversion factory; null for unsupported pairs, CMYK to CMYK with convert 0, or
    // without memory. in_channels is read by the n-colour action only.
    [[nodiscard]] Pixel_action* create_action(std::int32_t source_type, int convert, std::int32_t in_channels,
                                              std::uint32_t options);
    // The preview table when needed: 1 in ICC mode or with a table; 0 after a failed try; else the
    // build's status.
    [[nodiscard]] Cond_value build_preview();
    // The screen colour of an 8-bit pixel stored Y, M, C, K, as R, G, B.
    void preview_ymck8(const std::uint8_t ymck[4], std::uint8_t rgb[3]);

    // ---- ICC actions.

    // The ICC action for a source type; destination_model -1 is the context's destination with the
    // set-up's output profile. Options: cc_option_new, cc_option_16bit, cc_option_black_only.
    [[nodiscard]] Pixel_action* icc_action(std::int32_t source_type, std::int32_t destination_model, int convert,
                                           const Profile_ref* source, const Profile_ref* destination,
                                           std::int32_t intent, std::uint32_t options);
    // New actions (the caller's) from the output profile to the proof profile, or null.
    [[nodiscard]] Pixel_action* proof_icc_action(bool wide);
    // The proof conversion of the output with calibration (the caller's), or null.
    [[nodiscard]] Pixel_action* proof_action();
    // A new 8-bit action from the output profile to the display profile (the caller's), or null.
    [[nodiscard]] Pixel_action* display_icc_action(const Profile_ref* display);

    // ---- Spot colours.

    // The context's merger (borrowed) set up from the set-up record's spot table and modes for the
    // separations against the context's colorants, or null; the status goes to last_status(). Kept
    // while the separations stay equal (the spots are only prepared again); with the record's use-CxF
    // switch and a callback, the context's library becomes a parent of the merger's and the callback
    // runs. Any failure deletes the merger: zazo_vmgeterr without memory, else the set-up's or the
    // callback's status.
    SpocoMerger* setup_spot_merger(const Colorant_list& separations, Cc_cxf_callback cxf,
                                   const Cc_spot_merger_switches& switches);
    // The library under the key from the process-wide cache (built from the sources when missing),
    // kept by the context in place of the one before: 1, or zazo_vmgeterr when none can be had.
    [[nodiscard]] Cond_value set_spot_library(const String_desc* key, const Cc_cxf_sources& sources);

    // ---- Per-object and per-colour conversion. Every call here consumes the embedded profile's
    // reference it is given.

    // The configured source profile of a source type for an object kind, its embedded-profile policy
    // and its intent (ri_out unless the source entry has its own). False outside ICC mode or for a
    // type without a source entry; *intent holds ri_out whenever ICC is active.
    [[nodiscard]] bool source_profile(std::int32_t source_type, std::int32_t object_kind, Profile_ref* profile,
                                      std::int32_t* policy, std::int32_t* intent) const;
    // The action for a source colour space: the ICC path when ICC is active and the source is Lab or
    // has a profile, else the device path; wrapped for pure black and highlight clip (new objects from
    // CMYK), followed by the output calibration when no proof applies it. With input and output lists
    // and a mapper output, an n-colour source also gets a simple separation mapper (the caller's) and
    // the output list is filled with the inputs that found a channel. *channels (optional) receives the
    // action's output channel count. Null when no conversion is needed or none can be made
    // (last_status() tells which).
    [[nodiscard]] Pixel_action* source_action(std::int32_t source_type, int convert, const Profile_ref* source,
                                              std::int32_t intent, std::uint32_t options, const Colorant_list* input,
                                              Colorant_list* output, Separation_mapper_action_simple** mapper,
                                              std::int32_t* channels);
    // The action for one page object of the kind (1..11), honouring the embedded profile under the
    // set-up's policies, the profile override and the object-wise proof. *action receives the action or
    // null (no conversion), *channels (optional) its output channel count (0 without one),
    // *profile_used (optional) whether a source profile took part. zazo_iccnoembedprof when the policy
    // is ALWAYS and no profile is embedded; an ICC failure as the context's last status.
    [[nodiscard]] Cond_value object_action(std::int32_t source_type, Profile_block_ptr embedded, std::int32_t intent,
                                           int object_kind, Pixel_action** action, std::uint32_t options,
                                           int* profile_used, const Colorant_list* input, Colorant_list* output,
                                           Separation_mapper_action_simple** mapper, std::int32_t* channels);
    // Converts the colour in place into the output model: 1 when converted or left alone (no action
    // needed; *converted tells which), 0 for colours not converted (registration, spots without
    // convert_spots, kinds the set-up excludes) and failed conversions. Output channels beyond the
    // four process ones become named alternates after the context's colorants.
    [[nodiscard]] int convert_color(int object_kind, Color_value* colour, Profile_block_ptr embedded,
                                    std::int32_t intent, int convert_spots, int* converted);
    // The alternate of a named spot with an embedded profile or a Lab definition, converted as an
    // object of kind 10; other colours are left alone. 1, or 0 when the conversion failed. *converted
    // (optional) is set when the colour was converted and left as it was otherwise.
    [[nodiscard]] int convert_spot_alternate(Color_value* colour, Profile_block_ptr embedded, std::int32_t intent,
                                             int* converted);

    // ---- Accessors.

    [[nodiscard]] const Cc_setup& setup_record() const noexcept { return setup_; }
    [[nodiscard]] std::int32_t destination_model() const noexcept { return destination_; }
    [[nodiscard]] bool icc_active() const noexcept { return icc_active_ != 0; }
    [[nodiscard]] bool dat_loaded() const noexcept { return dat_loaded_ != 0; }
    [[nodiscard]] const Colorant_list& colorants() const noexcept { return colorants_; }
    [[nodiscard]] Cond_value last_status() const noexcept { return last_status_; }
    [[nodiscard]] std::int32_t override_switch() const noexcept { return override_switch_; }
    [[nodiscard]] std::int32_t override_model() const noexcept { return override_model_; }
    void set_override(std::int32_t on, std::int32_t model, Profile_block_ptr profile);
    [[nodiscard]] Pixel_action* spot_calibration() const noexcept;
    [[nodiscard]] Kelm_dat_converter* device_converter() noexcept;
    [[nodiscard]] bool is_dulvent_dat() const noexcept { return converter_.is_dulvent_usage(); }
    [[nodiscard]] const Preview_table* preview_table() const noexcept { return preview_.get(); }
    // Borrowed; null without one.
    [[nodiscard]] SpocoMerger* spot_merger() const noexcept { return merger_.get(); }
    [[nodiscard]] CSpotcolorGradFileBase* spot_library() const noexcept { return library_.get(); }
    [[nodiscard]] H_icc_s* kept_transform() const noexcept { return kept_transform_.get(); }
    // How many ICC actions the context has opened, each asking the transform cache for a transform
    // (and building one when no equal transform is alive).
    [[nodiscard]] std::uint64_t icc_actions_opened() const noexcept { return icc_opens_; }

private:
    // The shared-or-new instance of the class: a new object with cc_option_new, else the context's.
    template <class T>
    T* instance(std::uint32_t options);
    // The CMYK correction of the converter as shared-or-new action, or null.
    Pixel_action* correction(std::uint32_t options);
    Pixel_action* rgb_to_cmyk(int convert, std::uint32_t options);
    // The outside-ICC-mode ending of open and setup_with_colorants.
    [[nodiscard]] Cond_value lenient(const Cc_setup& setup, Cond_value status) const noexcept;
    // Opens a new action of the width; null with last status zazo_erropiccprof on failure.
    Icc_pixel_action_base* new_icc_action(bool wide, std::int32_t source_type, std::int32_t destination_model,
                                          const Profile_ref* source, const Profile_ref* destination,
                                          std::int32_t intent, const Profile_ref* proof, std::int32_t proof_intent);
    // Keeps a dropped action alive until destruction.
    void retire(std::unique_ptr<Pixel_action> action);
    void keep_transform(H_icc_s* transform) noexcept;
    // The override path of object_action: the action (or null) into *action.
    void override_action(std::int32_t source_type, const Profile_block_ptr& embedded, std::int32_t intent,
                         std::uint32_t options, int* profile_used, Pixel_action** action, std::int32_t* channels);
    // The output calibration after the action (see source_action), or the action itself.
    Pixel_action* with_calibration(Pixel_action* action, std::uint32_t options);
    // The action followed by the object-wise proof; null, the status into *status, when that fails.
    Pixel_action* with_object_proof(Pixel_action* action, std::uint32_t options, Cond_value* status);

    std::int32_t destination_ = 0;
    std::int32_t icc_active_ = 0;
    Cc_setup setup_;
    Colorant_list colorants_;
    std::array<Cc_icc_cache_entry, 4> icc_cache_;  // CMYK (and other types), RGB, gray, Lab
    std::uint64_t icc_requests_ = 0;               // the use stamp of the cache's slots
    std::uint64_t icc_opens_ = 0;                  // ICC actions opened (transforms asked for)
    Kelm_dat_converter converter_;
    std::unique_ptr<Preview_table> preview_;
    std::int32_t preview_attempted_ = 0;
    std::int32_t dat_loaded_ = 0;
    Kelm_dat_converter proof_converter_;
    Cond_value last_status_ = cond_normal;
    CCalibrationHolder calibration_;
    std::unique_ptr<Pixel_action> calibration_action_;
    Pixel_action_merger rgb_chain_{nullptr, nullptr, 0};
    Pixel_action_merger calibration_merger_{nullptr, nullptr, 0};
    std::unique_ptr<Int_icc_pixel_action> proof_action8_;
    std::unique_ptr<Int_icc_pixel_action_16> proof_action16_;
    Pixel_action_merger proof_merger_{nullptr, nullptr, 0};
    Ref_ptr<H_icc_s> kept_transform_;
    std::int32_t override_switch_ = 0;
    std::int32_t override_model_ = -1;
    Profile_block_ptr override_profile_;
    std::unique_ptr<SpocoMerger> merger_;
    Spot_library_ptr library_;

    // The context's instance of each device-action class.
    std::unique_ptr<Cc_context_actions> actions_;
    // What a reset dropped while handed-out actions may still use it.
    std::vector<std::unique_ptr<Pixel_action>> retired_actions_;
    std::vector<std::unique_ptr<Preview_table>> retired_previews_;
    std::vector<std::unique_ptr<SpocoMerger>> retired_mergers_;
};

#endif  // LUMORA_COLOR_CONTEXT_CC_CONTEXT_H
