/*
 * Converts single colours between Lab, RGB and CMYK through transform handles that are opened one
 * at a time and kept. A builder fills one place of the set, either by opening a transform or by
 * sharing a handle already in another place, so the order of building decides what can be shared.
 * The conversions then only test their place for null and pass the colour on. Resetting empties
 * the places and refills most of those that were in use, main handle first because later builders
 * read it. The set has no lock of its own, so builders and reset must not run on one set from two
 * threads.
 */
#include "color/icc/transform_set.h"

#include <atomic>

#include "color/icc/icc_settings.h"
#include "color/icc/single_color.h"

namespace {

constexpr std::int32_t flags_8bit = 0;
constexpr std::int32_t flags_16bit = icc_open_16bit;
constexpr std::int32_t absolute = 3;

// The release store and the acquire load pair up: a thread that reads the pointer also sees what
// the installing thread wrote into the set beforehand.
std::atomic<Icc_transform_set*> default_set{nullptr};

// The default profiles of the process's settings, made afresh for each build so that a change of the
// settings reaches the next handle built.
Profile_ref default_rgb()
{
    return Profile_ref(&icc_settings().rgb_profile);
}

Profile_ref default_cmyk()
{
    return Profile_ref(&icc_settings().cmyk_profile);
}

// Another handle of the set for this place, with a reference of its own.
Cond_value share(H_icc* from, H_icc** place) noexcept
{
    // A null source is passed on as null and still answers 1, so a status of 1 after sharing does
    // not prove that the place holds a handle. The conversions therefore test for null themselves.
    if (from != nullptr) {
        from->retain();
    }
    *place = from;
    return 1;
}

// Releases the handle in the place; whether there was one.
bool drop(H_icc*& place) noexcept
{
    // Read before the release, since reset uses the answer to decide whether the place is to be
    // refilled. The builders return early on a non-null place, so refilling depends on the place
    // being null after the drop.
    const bool held = place != nullptr;
    icc_drop_transform(&place);
    return held;
}

}  // namespace

Icc_transform_set::~Icc_transform_set()
{
    // A shared handle stands in two of these places, but each place took its own reference, so
    // releasing place by place balances the count.
    for (H_icc** place :
         {&main_handle, &own_to_lab, &own_to_cmyk, &own_to_cmyk_direct, &lab_to_rgb_handle, &lab_to_cmyk_handle,
          &rgb_to_lab_handle, &rgb_to_cmyk_handle, &cmyk_to_rgb_handle, &cmyk_to_lab_handle}) {
        icc_drop_transform(place);
    }
}

const Profile_ref* Icc_transform_set::own() const noexcept
{
    return mode == icc_set_lab ? nullptr : &own_profile;
}

Cond_value Icc_transform_set::open(const Profile_ref* source, const Profile_ref* destination, H_icc** place,
                                   std::int32_t intent, std::int32_t flags)
{
    // Fixes what the plain conversions have in common: no proof profile, proof intent -1,
    // proof_relative 0 and no context. Only build_main goes past this helper, because it needs the
    // proof arguments.
    return icc_open_transform(source, destination, place, nullptr, intent, flags, -1, 0, nullptr);
}

Cond_value Icc_transform_set::open_to_cmyk(const Profile_ref* given, std::int32_t intent, H_icc** place)
{
    // A local that must live until the open returns, as target may point to it. The handle copies
    // the references it is given, so nothing points here afterwards.
    const Profile_ref fallback = default_cmyk();
    const Profile_ref* target = given != nullptr ? given : &fallback;
    // The caller's intent counts only together with the caller's profile. With given null and
    // intent 0, the transform is opened with the settings' cmyk_intent, not with 0.
    const std::int32_t target_intent = given != nullptr ? intent : icc_settings().cmyk_intent;
    return open(own(), target, place, target_intent, mode == icc_set_lab ? flags_16bit : flags_8bit);
}

Cond_value Icc_transform_set::build_main(const Profile_ref* given, std::int32_t intent, const Profile_ref* proof,
                                         std::int32_t proof_intent, std::int32_t proof_relative)
{
    // An existing handle is kept even if the arguments now differ; a change of profile, intent or
    // proof has to go through reset.
    if (main_handle != nullptr) {
        return 1;
    }
    if (mode == icc_set_lab) {
        // From Lab, the proof intent is passed on as it stands, -1 included, and proof_relative is
        // not used: 0 is passed in its place.
        return icc_open_transform(nullptr, given, &main_handle, proof, intent, flags_8bit, proof_intent, 0, nullptr);
    }
    // For RGB and CMYK sets a proof intent of -1 becomes 3, while a value such as 1 goes through
    // unchanged.
    return icc_open_transform(&own_profile, given, &main_handle, proof, intent, flags_8bit,
                              proof_intent == -1 ? absolute : proof_intent, proof_relative, nullptr);
}

Cond_value Icc_transform_set::build_own_to_lab()
{
    if (own_to_lab != nullptr) {
        return 1;
    }
    return open(own(), nullptr, &own_to_lab, absolute, flags_16bit);
}

Cond_value Icc_transform_set::build_own_to_cmyk(const Profile_ref* given, std::int32_t intent)
{
    if (own_to_cmyk != nullptr) {
        return 1;
    }
    return open_to_cmyk(given, intent, &own_to_cmyk);
}

Cond_value Icc_transform_set::build_own_to_cmyk_direct(const Profile_ref* given, std::int32_t intent)
{
    if (own_to_cmyk_direct != nullptr) {
        return 1;
    }
    if (mode == icc_set_lab) {
        return 0;
    }
    return open_to_cmyk(given, intent, &own_to_cmyk_direct);
}

Cond_value Icc_transform_set::build_lab_to_rgb(std::int32_t intent)
{
    if (lab_to_rgb_handle != nullptr) {
        return 1;
    }
    const Profile_ref rgb = default_rgb();
    if (mode == icc_set_lab) {
        // The main handle already starts from Lab here, so it serves as it is; the destination and
        // intent are those given to build_main, and this call's intent is ignored. Without a main
        // handle the place stays null although the answer is 1.
        return share(main_handle, &lab_to_rgb_handle);
    }
    if (mode == icc_set_cmyk) {
        return open(nullptr, &rgb, &lab_to_rgb_handle, intent, flags_16bit);
    }
    // Up to three opens, each tried only after the one before failed. Intent 3 gives own profile
    // with 3, own profile with -1, then the default RGB profile with 3; intent 1 skips the middle
    // step. A caller cannot tell from the status which profile was used.
    Cond_value status = open(nullptr, &own_profile, &lab_to_rgb_handle, intent, flags_16bit);
    if (!cond_ok(status) && intent == absolute) {
        status = open(nullptr, &own_profile, &lab_to_rgb_handle, -1, flags_16bit);
    }
    if (!cond_ok(status)) {
        status = open(nullptr, &rgb, &lab_to_rgb_handle, intent, flags_16bit);
    }
    return status;
}

Cond_value Icc_transform_set::build_lab_to_cmyk(std::int32_t intent)
{
    if (lab_to_cmyk_handle != nullptr) {
        return 1;
    }
    if (mode == icc_set_cmyk) {
        return open(nullptr, &own_profile, &lab_to_cmyk_handle, intent, flags_16bit);
    }
    // In Lab mode own_to_cmyk also starts from Lab, so it can be shared, and its profile and
    // intent then replace the default profile and the intent asked for. Build it first if that is
    // wanted.
    if (mode == icc_set_lab && own_to_cmyk != nullptr) {
        return share(own_to_cmyk, &lab_to_cmyk_handle);
    }
    const Profile_ref cmyk = default_cmyk();
    return open(nullptr, &cmyk, &lab_to_cmyk_handle, intent, flags_16bit);
}

Cond_value Icc_transform_set::build_rgb_to_lab()
{
    if (rgb_to_lab_handle != nullptr) {
        return 1;
    }
    if (mode == icc_set_rgb) {
        if (own_to_lab != nullptr) {
            return share(own_to_lab, &rgb_to_lab_handle);
        }
        const Cond_value status = open(&own_profile, nullptr, &rgb_to_lab_handle, absolute, flags_16bit);
        // The second open, with intent -1, runs only if the absolute one failed; its status is
        // then the answer.
        return cond_ok(status) ? status : open(&own_profile, nullptr, &rgb_to_lab_handle, -1, flags_16bit);
    }
    const Profile_ref rgb = default_rgb();
    // In Lab and CMYK modes RGB values are read in the main handle's destination profile when
    // there is one, so that they match what the main handle produces. The pointer is borrowed from
    // that handle, which the set holds throughout the open.
    const Profile_ref* source = main_handle != nullptr ? &main_handle->destination : &rgb;
    return open(source, nullptr, &rgb_to_lab_handle, absolute, flags_16bit);
}

Cond_value Icc_transform_set::build_rgb_to_cmyk()
{
    if (rgb_to_cmyk_handle != nullptr) {
        return 1;
    }
    const Icc_settings& settings = icc_settings();
    const Profile_ref cmyk = default_cmyk();
    if (mode == icc_set_rgb) {
        // The shared handle keeps the CMYK profile and intent it was built with, so the default
        // profile and other_intent apply only when own_to_cmyk is absent.
        if (own_to_cmyk != nullptr) {
            return share(own_to_cmyk, &rgb_to_cmyk_handle);
        }
        return open(&own_profile, &cmyk, &rgb_to_cmyk_handle, settings.other_intent, flags_8bit);
    }
    const Profile_ref rgb = default_rgb();
    if (mode == icc_set_lab) {
        return open(&rgb, &cmyk, &rgb_to_cmyk_handle, settings.other_intent, flags_8bit);
    }
    // Here the own profile is the CMYK destination, hence cmyk_intent instead of the other_intent
    // used in the two modes above.
    return open(&rgb, &own_profile, &rgb_to_cmyk_handle, settings.cmyk_intent, flags_8bit);
}

Cond_value Icc_transform_set::build_cmyk_to_rgb()
{
    if (cmyk_to_rgb_handle != nullptr) {
        return 1;
    }
    const Icc_settings& settings = icc_settings();
    const Profile_ref rgb = default_rgb();
    if (mode == icc_set_cmyk) {
        // In CMYK mode the main handle starts from the own CMYK profile, so it is shared with
        // whatever destination and proof build_main gave it.
        if (main_handle != nullptr) {
            return share(main_handle, &cmyk_to_rgb_handle);
        }
        return open(&own_profile, &rgb, &cmyk_to_rgb_handle, settings.rgb_intent, flags_8bit);
    }
    const Profile_ref cmyk = default_cmyk();
    if (mode == icc_set_rgb) {
        // A failure here is not reported: control falls through to the default RGB profile with
        // rgb_intent, and that status is returned.
        const Cond_value status = open(&cmyk, &own_profile, &cmyk_to_rgb_handle, -1, flags_8bit);
        if (cond_ok(status)) {
            return status;
        }
    }
    return open(&cmyk, &rgb, &cmyk_to_rgb_handle, settings.rgb_intent, flags_8bit);
}

Cond_value Icc_transform_set::build_cmyk_to_lab()
{
    if (cmyk_to_lab_handle != nullptr) {
        return 1;
    }
    if (mode == icc_set_cmyk) {
        if (own_to_lab != nullptr) {
            return share(own_to_lab, &cmyk_to_lab_handle);
        }
        return open(&own_profile, nullptr, &cmyk_to_lab_handle, absolute, flags_16bit);
    }
    const Profile_ref cmyk = default_cmyk();
    return open(&cmyk, nullptr, &cmyk_to_lab_handle, absolute, flags_16bit);
}

Cond_value Icc_transform_set::reset(const Profile_ref* own_ref, std::int32_t intent, const Profile_ref* given,
                                    const Profile_ref* proof, std::int32_t proof_intent, std::int32_t proof_relative)
{
    if (own_ref == nullptr && given == nullptr && proof == nullptr) {
        return 0;
    }
    // Handles still in place hold their own copies of the old profile, so this assignment does not
    // alter them; only the rebuilding below brings the new profile in.
    if (own_ref != nullptr) {
        own_profile.assign(*own_ref);
    }
    Cond_value result = 1;
    // Comes first because the Lab-to-RGB, RGB-to-Lab and CMYK-to-RGB builders may share or read
    // the main handle. If only a proof is given, the main handle is dropped and not rebuilt, and
    // the result stays 1.
    if (drop(main_handle)) {
        result = given != nullptr ? build_main(given, intent, proof, proof_intent, proof_relative) : 1;
    }
    // The drop stands left of the && here and below so that it runs even after a failure. If this
    // build fails, the later places are still emptied but not refilled, and no handle for the old
    // profile remains.
    if (drop(own_to_lab) && cond_ok(result)) {
        result = build_own_to_lab();
    }
    // The own-to-CMYK handles depend on a CMYK profile only their callers know: left for them to build.
    drop(own_to_cmyk);
    drop(own_to_cmyk_direct);
    if (drop(lab_to_rgb_handle) && cond_ok(result)) {
        result = build_lab_to_rgb(absolute);
    }
    // own_to_cmyk is already empty at this point, so in Lab mode this opens to the default CMYK
    // profile instead of sharing; the RGB-to-CMYK rebuild in RGB mode does likewise.
    if (drop(lab_to_cmyk_handle) && cond_ok(result)) {
        result = build_lab_to_cmyk(absolute);
    }
    if (drop(rgb_to_lab_handle) && cond_ok(result)) {
        result = build_rgb_to_lab();
    }
    if (drop(rgb_to_cmyk_handle) && cond_ok(result)) {
        result = build_rgb_to_cmyk();
    }
    if (drop(cmyk_to_rgb_handle) && cond_ok(result)) {
        result = build_cmyk_to_rgb();
    }
    if (drop(cmyk_to_lab_handle) && cond_ok(result)) {
        result = build_cmyk_to_lab();
    }
    return result;
}

Cond_value Icc_transform_set::set_own_profile(const Profile_ref& profile)
{
    // The profile is replaced even if reading its header then fails. Handles already built are not
    // touched; reset is the call that renews them.
    own_profile.assign(profile);
    std::uint32_t space = 0;
    std::int32_t channels = 0;
    // Space and channel count are read only for the status and then dropped: the space is not
    // compared with mode, so the caller must pass a profile that suits the set's model.
    return icc_ref_space_channels(&own_profile, &space, &channels);
}

bool Icc_transform_set::lab_to_rgb(std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb)
{
    // The null test must come first, since the handle is dereferenced in the call. When it fails,
    // the output is left unwritten; the conversions below follow the same pattern.
    return lab_to_rgb_handle != nullptr && icc_lab_to_rgb_i(*lab_to_rgb_handle, lab, rgb);
}

bool Icc_transform_set::lab_to_cmyk(std::span<const float, 3> lab, Ymck_record& cmyk)
{
    return lab_to_cmyk_handle != nullptr && icc_lab_to_cmyk(*lab_to_cmyk_handle, lab, cmyk);
}

bool Icc_transform_set::rgb_to_lab_int(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab)
{
    return rgb_to_lab_handle != nullptr && icc_rgb_i_to_lab_i(*rgb_to_lab_handle, rgb, lab);
}

bool Icc_transform_set::rgb_to_lab(std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab)
{
    return rgb_to_lab_handle != nullptr && icc_rgb_i_to_lab(*rgb_to_lab_handle, rgb, lab);
}

bool Icc_transform_set::rgb_to_cmyk(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck)
{
    return rgb_to_cmyk_handle != nullptr && icc_rgb_i_to_cmyk_i(*rgb_to_cmyk_handle, rgb, ymck);
}

bool Icc_transform_set::cmyk_to_rgb(const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb)
{
    return cmyk_to_rgb_handle != nullptr && icc_cmyk_to_rgb_i(*cmyk_to_rgb_handle, cmyk, rgb);
}

bool Icc_transform_set::cmyk_to_lab(const Ymck_record& cmyk, std::span<float, 3> lab)
{
    return cmyk_to_lab_handle != nullptr && icc_cmyk_to_lab(*cmyk_to_lab_handle, cmyk, lab);
}

bool Icc_transform_set::cmyk_to_lab_int(const Ymck_record& cmyk, std::span<std::int32_t, 3> lab)
{
    return cmyk_to_lab_handle != nullptr && icc_cmyk_to_lab_i(*cmyk_to_lab_handle, cmyk, lab);
}

H_icc* Icc_transform_set::main_of(const Icc_transform_set* set) noexcept
{
    // No reference is added, so the pointer holds only until the set is reset or destroyed; a
    // caller that keeps it longer must retain it.
    return set != nullptr ? set->main_handle : nullptr;
}

void icc_delete_transform_set(Icc_transform_set* set) noexcept
{
    delete set;
}

Icc_transform_set* icc_default_transform_set() noexcept
{
    return default_set.load(std::memory_order_acquire);
}

void icc_set_default_transform_set(Icc_transform_set* set) noexcept
{
    // The set that was installed before is neither deleted nor handed back, so its owner needs a
    // pointer of its own to delete it.
    default_set.store(set, std::memory_order_release);
}
