// A bundle of up to ten transform handles that converts single colours between Lab, RGB and CMYK for
// one colour model (the own profile), falling back on the default profiles of icc_settings().
//
// Handles are built one by one, on demand: the caller builds a handle, tests the builder's answer,
// then converts. Each handle pointer of the set holds one reference; where a builder shares another
// handle of the set it takes a reference of its own. The conversions answer false for a handle that
// was never built.
#ifndef LUMORA_COLOR_ICC_TRANSFORM_SET_H
#define LUMORA_COLOR_ICC_TRANSFORM_SET_H

#include <cstdint>
#include <span>

#include "color/icc/icc_open.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/cond_value.h"

// Colour models of the own profile.
inline constexpr std::int32_t icc_set_rgb = 0;
inline constexpr std::int32_t icc_set_lab = 1;  // no own profile
inline constexpr std::int32_t icc_set_cmyk = 2;

class Icc_transform_set {
public:
    explicit Icc_transform_set(std::int32_t model) noexcept : mode(model) {}
    // Releases the ten handles and the own profile.
    ~Icc_transform_set();
    Icc_transform_set(const Icc_transform_set&) = delete;
    Icc_transform_set& operator=(const Icc_transform_set&) = delete;

    // Each builder answers 1 at once when its handle exists; otherwise the open's status (the handle
    // stays null on failure). Sharing another handle answers 1, also when that one is null.

    // Own profile (Lab in mode 1) to `given`, with the proof profile; 8-bit. Modes 0 and 2 take proof
    // intent 3 for -1.
    [[nodiscard]] Cond_value build_main(const Profile_ref* given, std::int32_t intent, const Profile_ref* proof,
                                        std::int32_t proof_intent, std::int32_t proof_relative);
    // Own to Lab, absolute colorimetric, 16-bit.
    [[nodiscard]] Cond_value build_own_to_lab();
    // Own to `given`, or to the default CMYK profile with cmyk_intent when none is given: 8-bit; from
    // Lab in mode 1 at 16 bits.
    [[nodiscard]] Cond_value build_own_to_cmyk(const Profile_ref* given, std::int32_t intent);
    // The same for modes 0 and 2 into own_to_cmyk_direct; 0 and nothing built in mode 1.
    [[nodiscard]] Cond_value build_own_to_cmyk_direct(const Profile_ref* given, std::int32_t intent);
    [[nodiscard]] Cond_value build_lab_to_rgb(std::int32_t intent);
    [[nodiscard]] Cond_value build_lab_to_cmyk(std::int32_t intent);
    [[nodiscard]] Cond_value build_rgb_to_lab();
    [[nodiscard]] Cond_value build_rgb_to_cmyk();
    [[nodiscard]] Cond_value build_cmyk_to_rgb();
    [[nodiscard]] Cond_value build_cmyk_to_lab();

    // Takes a new own profile (when given) and rebuilds the handles that exist, in field order: the
    // main handle from `given` (released and left unbuilt without it), the own-to-CMYK handles not at
    // all, Lab-to-RGB and Lab-to-CMYK with intent 3, the rest by their builders, stopping at the first
    // failure. 0 when own, given and proof are all absent; else the last step's status.
    [[nodiscard]] Cond_value reset(const Profile_ref* own, std::int32_t intent, const Profile_ref* given,
                                   const Profile_ref* proof, std::int32_t proof_intent, std::int32_t proof_relative);
    // Takes the own profile; the status of reading its header (1, or 0).
    [[nodiscard]] Cond_value set_own_profile(const Profile_ref& profile);

    // ---- Conversions through one built handle each (false when it is not built).
    bool lab_to_rgb(std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb);
    bool lab_to_cmyk(std::span<const float, 3> lab, Ymck_record& cmyk);
    bool rgb_to_lab_int(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab);
    bool rgb_to_lab(std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab);
    bool rgb_to_cmyk(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck);
    bool cmyk_to_rgb(const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb);
    bool cmyk_to_lab(const Ymck_record& cmyk, std::span<float, 3> lab);
    bool cmyk_to_lab_int(const Ymck_record& cmyk, std::span<std::int32_t, 3> lab);

    // The main handle of a set, or null for no set. Borrowed.
    static H_icc* main_of(const Icc_transform_set* set) noexcept;

    std::int32_t mode;
    Profile_ref own_profile;
    H_icc* main_handle = nullptr;
    H_icc* own_to_lab = nullptr;
    H_icc* own_to_cmyk = nullptr;
    H_icc* own_to_cmyk_direct = nullptr;
    H_icc* lab_to_rgb_handle = nullptr;
    H_icc* lab_to_cmyk_handle = nullptr;
    H_icc* rgb_to_lab_handle = nullptr;
    H_icc* rgb_to_cmyk_handle = nullptr;
    H_icc* cmyk_to_rgb_handle = nullptr;
    H_icc* cmyk_to_lab_handle = nullptr;

private:
    // The own profile as a source: absent in mode 1.
    const Profile_ref* own() const noexcept;
    Cond_value open(const Profile_ref* source, const Profile_ref* destination, H_icc** place, std::int32_t intent,
                    std::int32_t flags);
    // Own to `given`, or to the default CMYK profile with cmyk_intent.
    Cond_value open_to_cmyk(const Profile_ref* given, std::int32_t intent, H_icc** place);
};

// Null does nothing.
void icc_delete_transform_set(Icc_transform_set* set) noexcept;

// The process-wide default transform set through which colour values compute their channels when a
// caller names no set of its own; null while none is installed (callers then use the built-in
// conversions). Borrowed: whoever installs a set keeps it alive, installs null before deleting it, and
// does so at start-up or shut-down, not while conversions run.
[[nodiscard]] Icc_transform_set* icc_default_transform_set() noexcept;
void icc_set_default_transform_set(Icc_transform_set* set) noexcept;

#endif  // LUMORA_COLOR_ICC_TRANSFORM_SET_H
