// The colour-transform handle and the process-wide transform cache.
//
// A handle binds up to three profiles (source, destination and a proof profile simulated between
// them), a rendering intent and a sample depth to one transform of the selected colour-management
// module (cmm_dispatch.h), and converts pixel buffers through it. An absent source means Lab input and
// an absent destination Lab output. Bit 0x10 of the intent asks for black-point scaling on the Lab
// side: the profile's measured black is mapped onto a fixed near-black, keeping the white.
//
// Handles are counted (Ref_counted_atomic): icc_get_transform hands out one reference, which a holder
// adopts (Ref_ptr<H_icc_s>::adopt) or release() gives back, and the last release takes the handle out of
// the cache and destroys it. Equal requests share one handle. A handle calls only the entries of the
// module it was made with (copied at creation).
//
// Rendering intents: 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric
// (ICC.1 clause 6.1.11).
//
// The cache is guarded by one process-wide lock and the handles' counts are atomic, so transforms can
// be asked for, shared and released from several threads: a look-up takes a reference, under the
// lock, only on a handle that a holder still holds, and the last release takes the handle out of the
// cache under the lock before destroying it. The module selection is made by one thread at a time, and
// a handle's scratch buffer is its own, so one handle must not translate on two threads at once.
#ifndef LUMORA_COLOR_ICC_TRANSFORM_HANDLE_H
#define LUMORA_COLOR_ICC_TRANSFORM_HANDLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/ref_ptr.h"
#include "rtl/text/string_desc.h"

// Intent bit asking for black-point scaling.
inline constexpr std::int32_t icc_intent_black_scaling = 0x10;

// Handle kinds.
inline constexpr std::uint8_t icc_kind_match = 1;      // a match transform of the outside module
inline constexpr std::uint8_t icc_kind_transform = 2;  // a transform made through create_transform

// The black taken when a profile's black point cannot be measured (XYZ, 0..100 scale): its Y is the
// scaling target, so the scale is then 1.
inline constexpr std::array<float, 3> icc_fallback_black = {0.336F, 0.34731F, 0.287F};

// The black-point map in XYZ: X' = scale X + offset_x, and so on. Identity after construction.
struct Black_scale {
    float scale = 1.0F;
    float offset_x = 0.0F;
    float offset_y = 0.0F;
    float offset_z = 0.0F;

    // The map that sends a black of luminance `black_y` (0..100) to Y = 0.34731 and keeps the D50
    // white: scale = 99.6526899933815 / (100 - black_y) in single precision, offsets (1 - scale) x
    // white in double. A black at or above the white cannot be mapped: identity.
    static Black_scale from_black(float black_y) noexcept;
    void forward(std::span<float, 3> xyz) const noexcept;
    void inverse(std::span<float, 3> xyz) const noexcept;
};

class Icc_xyz_grid;

class H_icc_s : public Ref_counted_atomic {
public:
    // All fields as documented below, three empty references, a count of 0.
    H_icc_s() noexcept;
    // Deletes the module's transforms with the entries they were made with, frees the scratch buffer
    // and releases the references.
    ~H_icc_s() override;
    H_icc_s(const H_icc_s&) = delete;
    H_icc_s& operator=(const H_icc_s&) = delete;

    virtual std::int32_t input_channels() const noexcept;
    virtual std::int32_t output_channels() const noexcept;
    // Always 0 (icc_drop_transform destroys a handle at once when this answers non-zero).
    virtual std::int32_t reserved_query() const noexcept;

    // Makes the module transform. `source`, `destination` and `proof` may be null; a reference counts
    // as present when given and not empty. `kind` icc_kind_match is honoured only while the outside
    // module is selected. `sample_size` is 1 (8-bit) or 2 (16-bit); `cmm_context` goes to
    // create_transform unchanged. Selects the default module first when none is. 1 on success (the
    // count grows by one and the given references are copied into the handle); the selection's status
    // when no module can be selected; prlm_status_init_icc_cmm when the module refused the transform;
    // 0 for any other refusal. A failed call leaves the handle without a transform.
    [[nodiscard]] Cond_value create(const Profile_ref* source, const Profile_ref* destination, const Profile_ref* proof,
                                    std::uint8_t kind, std::uint32_t options, std::int16_t sample_size,
                                    std::int16_t cmm_param, std::int32_t in_channels, std::int32_t out_channels,
                                    std::int32_t intent, std::int32_t proof_intent, std::int32_t proof_relative,
                                    const void* cmm_context);

    // Converts `count` pixels; the strides are the distances in bytes from one pixel to the next
    // (ignored for one pixel; at least the pixel size otherwise, and at most 32767 bytes beyond it).
    // With black-point scaling the Lab side is scaled on the way. True when the module converted.
    bool translate(const void* in, void* out, std::int32_t in_stride, std::int32_t out_stride, std::int32_t count);

    // One more reference (the count's own; a holder through Ref_ptr<H_icc_s> takes it the same way).
    void retain() noexcept { add_reference(); }
    // Drops one reference; the last one removes the handle from the cache and deletes it. The handle
    // must not be used after its last release.
    void release() noexcept { drop_reference(); }
    // Takes the handle out of the cache and deletes it, whatever its count: its holders must not use it
    // afterwards.
    void discard() noexcept;

    // The black-point map on `count` Lab pixels (3 bytes at 8 bits, 6 at 16 bits) `stride` bytes
    // apart (ignored for one pixel). The input side maps forward from `pixels` into the scratch
    // buffer, packed; the output side maps inversely, in place. False for a stride shorter than a
    // pixel, or without memory for the scratch buffer (whose capacity then drops to 0, so the next
    // call allocates again).
    bool scale_input_black_point(const void* pixels, std::int32_t stride, std::int32_t count);
    bool scale_output_black_point(void* pixels, std::int32_t stride, std::int32_t count);

    // ---- Single colours: each forwards to its icc_* conversion in single_color.h, which documents
    // the encodings and answers.

    bool lab_to_cmyk(std::span<const float, 3> lab, Ymck_record& out);
    bool lab_i_to_cmyk(std::span<const std::int32_t, 3> lab, Ymck_record& out);
    bool lab_to_channels(std::span<const float, 3> lab, std::span<float> out);
    bool xyz_to_channels16(std::span<const float, 3> xyz, std::span<std::uint16_t> out);
    bool xyz_to_channels(std::span<const float, 3> xyz, std::span<float> out);
    bool lab_to_rgb_i(std::span<const float, 3> lab, std::span<std::int32_t, 3> rgb);
    bool lab_to_rgb(std::span<const float, 3> lab, std::span<float, 3> rgb);
    bool lab_i_to_rgb_i(std::span<const std::int32_t, 3> lab, std::span<std::int32_t, 3> rgb);
    bool cmyk_to_lab(const Ymck_record& cmyk, std::span<float, 3> lab);
    bool cmyk_to_lab_i(const Ymck_record& cmyk, std::span<std::int32_t, 3> lab);
    bool channels_to_lab(std::span<const float> channels, std::span<float, 3> lab);
    bool cmyk_to_channels(std::span<const float, 4> cmyk, std::span<float> out);
    bool cmyk_to_cmyk(const Ymck_record& in, Ymck_record& out);
    bool gray_to_cmyk(float gray, Ymck_record& out);
    bool cmyk_to_rgb(const Ymck_record& cmyk, std::span<float, 3> rgb);
    bool cmyk_to_rgb_i(const Ymck_record& cmyk, std::span<std::int32_t, 3> rgb);
    bool cmyk_to_gray(const Ymck_record& cmyk, float& gray);
    bool cmyk_to_gray_b(const Ymck_record& cmyk, std::uint8_t& gray);
    bool rgb_to_lab(std::span<const float, 3> rgb, std::span<float, 3> lab);
    bool rgb_i_to_lab(std::span<const std::int32_t, 3> rgb, std::span<float, 3> lab);
    bool rgb_i_to_lab_i(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 3> lab);
    bool rgb_b_to_cmyk_b(std::span<const std::uint8_t, 3> rgb, std::span<std::uint8_t, 4> cmyk);
    bool rgb_i_to_cmyk_i(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck);
    bool rgb_i_to_cmyk(std::span<const std::int32_t, 3> rgb, Ymck_record& out);
    bool rgb_to_cmyk(std::span<const float, 3> rgb, Ymck_record& out);
    bool rgb_i_to_rgb_i(std::span<const std::int32_t, 3> in, std::span<std::int32_t, 3> out);

    // ---- Fields (read by the cache, the single-colour conversions and the handle's creators).

    std::uint8_t kind = icc_kind_transform;
    std::uint32_t options = 0;
    std::int16_t sample_size = 1;
    std::int16_t cmm_param = 0;
    std::int16_t in_pixel_bytes = 0;
    std::int16_t out_pixel_bytes = 0;
    void* match_transform = nullptr;  // owned; the outside module's (kind 1)
    void* cmm_transform = nullptr;    // owned; the module's record (kind 2)
    std::int32_t scale_input = 0;     // black-point scaling of the Lab input
    std::int32_t scale_output = 0;    // black-point scaling of the Lab output
    Black_scale black_scale;
    std::int32_t scratch_capacity = 0;  // pixels
    std::int32_t in_channels = 0;
    std::int32_t out_channels = 0;
    // The sampled XYZ grid, built on the first XYZ request; owned.
    Icc_xyz_grid* grid = nullptr;
    Profile_ref source;
    Profile_ref destination;
    Profile_ref proof;
    std::int32_t intent = 0;          // as requested, bit 0x10 included
    std::int32_t proof_intent = 0;    // from the source towards the proof profile
    std::int32_t proof_relative = 0;  // non-zero: proof to destination relative colorimetric, else absolute
    std::uint32_t source_space = 0;
    std::uint32_t destination_space = 0;

private:
    // The last release: discard().
    void last_reference_dropped() noexcept override;
    void drop_module_transforms() noexcept;
    // The Lab pixel size and the distance between pixels; false when the scaling cannot be done.
    bool lab_layout(const void* pixels, std::int32_t stride, std::int32_t count, std::size_t* lab_bytes,
                    std::size_t* step) const noexcept;
    // One pixel through the map; `from` and `to` may be the same bytes.
    void map_lab(std::span<const std::uint8_t> from, std::span<std::uint8_t> to, bool forward) const noexcept;

    // The entries of the module the transforms were made with.
    Cmm_entries entries_;
    std::unique_ptr<std::uint8_t[]> scratch_;
};

// ---- Getting transforms.

// The handle for the request, from the cache or newly made, holding one reference for the caller; null
// when no module can be selected, a profile header cannot be read (an empty destination cannot) or
// the module refuses. Null references mean Lab; an empty source too. `sample_size` 1 or 2. The colour
// spaces ('Lab ' for a Lab side) go to the out pointers that are given, also when the call fails (as
// far as they were found; 0 otherwise).
H_icc_s* icc_get_transform(const Profile_ref* source, const Profile_ref* destination, std::int32_t intent,
                           const Profile_ref* proof, std::int32_t proof_intent, std::int32_t ignored,
                           std::int16_t sample_size, std::uint32_t* source_space, std::uint32_t* destination_space);
// The same with profile file names (16-bit); the source and proof from their names (empty: absent),
// the destination only when its name is not empty.
H_icc_s* icc_get_transform_by_names(const String_desc* source, const String_desc* destination, std::int32_t intent,
                                    const String_desc* proof, std::int32_t proof_intent, std::int32_t ignored,
                                    std::int16_t sample_size, std::uint32_t* source_space,
                                    std::uint32_t* destination_space);

// Null does nothing.
void icc_release_transform(H_icc_s* handle) noexcept;

// The black point of the profile in XYZ (0..100): Lab black (0, 0x8000, 0x8000 in 16 bits) converted
// to the device and back through absolute colorimetric transforms of the selected module. Any failure
// (no module) gives icc_fallback_black.
void icc_measure_black_point(const Profile_ref* profile, std::span<float, 3> xyz);

// Replaces each entry of the list that holds only a name by a reference in `loaded` holding the
// profile's block, in list order, stopping at the first that cannot be loaded. Entries point into
// `loaded` afterwards, which must outlive their use. False when a profile could not be loaded.
bool icc_load_ref_blocks(std::span<const Profile_ref*> list, std::span<Profile_ref> loaded);

// ---- The cache.

// Every handle made by icc_get_transform or icc_open_transform, in creation order, until its last
// release. The handles are owned through their counts, not by the array, which holds no reference.
using Icc_transform_cache = Dyn_array<H_icc_s*>;
Icc_transform_cache& icc_transform_cache() noexcept;
// The lock over the cache: look-ups, insertions and the last release's removal. Recursive: a holder may
// release a handle while it looks one up. Hold it around any walk of icc_transform_cache().
std::recursive_mutex& icc_transform_cache_lock() noexcept;

// The first cached handle made for an equal request, with one more reference, or null; a handle whose
// last reference is being dropped on another thread is passed over. References match when an absent
// requested one meets an empty one, or Profile_ref::same_profile says so.
H_icc_s* icc_find_cached_transform(const Profile_ref* source, const Profile_ref* destination, const Profile_ref* proof,
                                   std::uint8_t kind, std::uint32_t options, std::int16_t sample_size,
                                   std::int16_t cmm_param, std::int32_t in_channels, std::int32_t out_channels,
                                   std::int32_t intent, std::int32_t proof_intent, std::int32_t proof_relative);
void icc_cache_transform(H_icc_s* handle);
// Empties the cache and deletes every handle in it that is still held, whatever its count: holders
// must not use their handles afterwards, nor release them while it runs. A handle whose last release
// is under way on another thread (count 0) is left to that release, which deletes it.
void icc_clear_transform_cache() noexcept;

// ---- Channel tables.

// The channel count of a colour space: 'nCLR' n, 'CMY ' 3, 'CMYK' 4, '3CLR', 'Lab ', 'RGB ', 'XYZ ' 3,
// '4CLR' 4, 'GRAY' 1; any other signature 4 with *found = 0 (else 1).
std::int32_t icc_space_channel_count(std::uint32_t signature, std::int32_t* found) noexcept;
// The colour space of n channels: '1CLR', '2CLR', 'CMY ', 'CMYK', '5CLR' ... 'GCLR' for 1 to 16,
// 'CMYK' otherwise.
std::uint32_t icc_ncolor_signature(std::int32_t channels) noexcept;
// No reference: 1 with nothing written. Otherwise the space from the header and its channel count (3
// when the space is not in the table); 1, or 0 when the header cannot be read (nothing written).
[[nodiscard]] Cond_value icc_ref_space_channels(const Profile_ref* ref, std::uint32_t* space, std::int32_t* channels);

#endif  // LUMORA_COLOR_ICC_TRANSFORM_HANDLE_H
