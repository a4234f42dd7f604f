/*
 * Opens colour transforms between two profiles through a process-wide cache, converts rows of
 * 8-bit pixels with the handles, and classifies profiles by the colour space in their header. The
 * variants that take names or answer a handle all funnel into icc_open_transform, which selects a
 * module, loads the source and destination profiles, and then looks up or creates the handle under
 * the cache lock. It records the source space on a new handle, and cmyk_row_to_rgb later picks its
 * input layout from that. Each successful open gives the caller one reference, which goes back
 * through release or icc_drop_transform.
 */
#include "color/icc/icc_open.h"

#include <new>

#include "color/icc/cmm_dispatch.h"
#include "color/icc/icc_read.h"
#include "color/icc/xyz_grid.h"

namespace {

constexpr std::size_t rgb_bytes = 3;
constexpr std::size_t cmyk_bytes = 4;
constexpr std::size_t row_table_entries = 256;
constexpr std::size_t row_table_entry_size = 4;

// The colour space of a referenced profile's header, or false.
bool header_space(const Profile_ref* profile, std::uint32_t* space)
{
    // A null profile counts as unreadable, so the classification functions below answer false for
    // it without a check of their own.
    return profile != nullptr && profile->get_info(nullptr, nullptr, space, nullptr);
}

// A temporary reference for a name: absent (null) for a null or empty name.
const Profile_ref* ref_for_name(const String_desc* name, Profile_ref& holder)
{
    if (name == nullptr || dsc_is_empty_w(name)) {
        return nullptr;
    }
    // The returned pointer refers to the caller's holder, so the holder must outlive every use of
    // it.
    holder = Profile_ref(name);
    return &holder;
}

}  // namespace

// ---- The handle subclass.

H_icc::~H_icc()
{
    // The grid is the handle's; cleared so that the base destructor does not see it again.
    delete grid;
    grid = nullptr;
}

std::int32_t H_icc::reserved_row() const noexcept
{
    return 0;
}

// Passes the translation's result through and remaps the row in place only when it succeeded. The
// table index is (channel x 256 + value) x 4: value 10 of channel 1 reads byte (256 + 10) x 4 =
// 1064. Nothing is checked here, so both callers first make sure that `output` holds `count`
// pixels.
bool H_icc::finish_row(bool translated, std::span<std::uint8_t> output, std::int32_t count,
                       const Icc_row_tables* tables) const noexcept
{
    if (translated && tables != nullptr) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            for (std::size_t c = 0; c < rgb_bytes; ++c) {
                std::uint8_t& v = output[i * rgb_bytes + c];
                v = (*tables)[(c * row_table_entries + v) * row_table_entry_size];
            }
        }
    }
    return translated;
}

bool H_icc::cmyk_row_to_rgb(std::span<std::uint8_t> pixels, std::span<std::uint8_t> output, std::int32_t count,
                            const Icc_row_tables* tables)
{
    // A negative count has to go before the cast below, which would turn it into a huge unsigned
    // number.
    if (count < 0) {
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    // Dividing the sizes avoids a product that could overflow, and rounds down: 10 bytes hold 10 /
    // 4 = 2 whole CMYK pixels. Spans longer than needed are accepted.
    if (pixels.size() / cmyk_bytes < n || output.size() / rgb_bytes < n) {
        return false;
    }
    // Stays 4 unless a branch below packs the row tighter; a source that is neither gray nor RGB
    // goes to the module unchanged. The packing happens before the width check and the
    // translation, so `pixels` may already be altered when the answer is false, and the same row
    // must not be passed in again as if it were untouched.
    std::size_t pixel_size = cmyk_bytes;
    if (source_space == icc_space_gray && in_channels == 1) {
        // Packed forwards: pixel i lands at byte i, never past the byte 4i + 3 it comes from.
        for (std::size_t i = 0; i < n; ++i) {
            pixels[i] = pixels[i * cmyk_bytes + 3];
        }
        pixel_size = 1;
    } else if (source_space == icc_space_gray) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = i * cmyk_bytes;
            // Byte 3 is copied to the front before it is cleared; the pixel keeps its four bytes,
            // so the stride does not change.
            pixels[at] = pixels[at + 3];
            pixels[at + 1] = 0;
            pixels[at + 2] = 0;
            pixels[at + 3] = 0;
        }
    } else if (source_space == icc_space_rgb) {
        // The black as an RGB gray; 3i + 2 stays below the 4i + 3 still to be read.
        for (std::size_t i = 0; i < n; ++i) {
            // Inverts ink to light: black 0 gives 255 (white), black 255 gives 0.
            const auto v = static_cast<std::uint8_t>(255 - pixels[i * cmyk_bytes + 3]);
            pixels[i * rgb_bytes] = v;
            pixels[i * rgb_bytes + 1] = v;
            pixels[i * rgb_bytes + 2] = v;
        }
        pixel_size = rgb_bytes;
    }
    // The module reads in_pixel_bytes per pixel (and ignores the strides for one pixel): a handle
    // whose pixels are wider than the row's would read and write past the caller's rows.
    if (in_pixel_bytes < 0 || static_cast<std::size_t>(in_pixel_bytes) > pixel_size || out_pixel_bytes < 0 ||
        static_cast<std::size_t>(out_pixel_bytes) > rgb_bytes) {
        return false;
    }
    const bool ok = translate(pixels.data(), output.data(), static_cast<std::int32_t>(pixel_size),
                              static_cast<std::int32_t>(rgb_bytes), count);
    return finish_row(ok, output, count, tables);
}

bool H_icc::rgb_row_to_rgb(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t count,
                           const Icc_row_tables* tables)
{
    if (count < 0) {
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    // The input is read-only here and needs no repacking, so the span and pixel-width checks can
    // all be made before anything is written.
    if (input.size() / rgb_bytes < n || output.size() / rgb_bytes < n || in_pixel_bytes < 0 ||
        static_cast<std::size_t>(in_pixel_bytes) > rgb_bytes || out_pixel_bytes < 0 ||
        static_cast<std::size_t>(out_pixel_bytes) > rgb_bytes) {
        return false;
    }
    const bool ok = translate(input.data(), output.data(), static_cast<std::int32_t>(rgb_bytes),
                              static_cast<std::int32_t>(rgb_bytes), count);
    return finish_row(ok, output, count, tables);
}

// ---- Opening.

Cond_value icc_open_transform(const Profile_ref* source, const Profile_ref* destination, H_icc** handle,
                              const Profile_ref* proof, std::int32_t intent, std::int32_t flags,
                              std::int32_t proof_intent, std::int32_t proof_relative, const void* cmm_context)
{
    if (handle == nullptr) {
        return 0;
    }
    *handle = nullptr;
    // Kept beyond this check, because a cache hit returns this status: no create call runs then to
    // supply another.
    const Cond_value selected = cmm_init_default();
    if (!cond_ok(selected)) {
        return selected;
    }

    // Lab with three channels stands for whichever side has no profile; the blocks below overwrite
    // it for a side that has one.
    std::uint32_t in_space = icc_space_lab;
    std::uint32_t out_space = icc_space_lab;
    std::int32_t in_count = 3;
    std::int32_t out_count = 3;
    Profile_block_ptr source_block;
    if (source != nullptr) {
        // Held outside the `if` because the device link case below still needs this block for its
        // PCS.
        source_block = source->get_block();
        if (!source_block) {
            return zazo_erropiccprof;
        }
        in_space = source_block->color_space();
        in_count = source_block->channel_count();
    }
    if (destination != nullptr) {
        const Profile_block_ptr block = destination->get_block();
        if (!block) {
            return zazo_erropiccprof;
        }
        // A given destination takes precedence: the device link flag then leaves the output space
        // alone and only adds its option bit below.
        out_space = block->color_space();
        out_count = block->channel_count();
    } else if ((flags & icc_open_device_link) != 0 && source_block) {
        // A device link ends in its PCS. Without a source there is no link: Lab as without the flag.
        out_space = source_block->pcs();
        out_count = icc_space_channels(out_space);
    }

    // Unsigned for the bit work below. The shift by 3 discards flags 1, 2 and 4, which are handled
    // by name, and the mask discards flags above 0x10: 0x20 would become 4 << 12 = 0x4000, outside
    // 0x3FFF.
    const auto bits = static_cast<std::uint32_t>(flags);
    const std::uint8_t kind = (bits & icc_open_match) != 0 ? icc_kind_match : icc_kind_transform;
    const bool wide = (bits & icc_open_16bit) != 0;
    const std::int16_t sample_size = wide ? 2 : 1;
    // Flags 8 and 0x10 become the option bits 0x1000 and 0x2000.
    const std::uint32_t options = (((bits >> 3) << 12) & 0x3FFFU) |
                                  (static_cast<std::uint32_t>(intent) & cmm_option_intent_mask) |
                                  (wide ? cmm_option_16bit : 0U) | cmm_option_standard;
    // The flag can switch this on but never off, and it must be settled before the look-up, since
    // the value is one of the arguments that both the look-up and create receive.
    if ((bits & icc_open_proof_relative) != 0) {
        proof_relative = 1;
    }

    // One lock from the look-up to the caching, so two threads asking alike share one handle.
    const std::scoped_lock guard(icc_transform_cache_lock());
    // `cmm_context` is not among the look-up arguments; it matters only when a new handle is
    // created below.
    H_icc_s* hit = icc_find_cached_transform(source, destination, proof, kind, options, sample_size, 0, in_count,
                                             out_count, intent, proof_intent, proof_relative);
    if (hit != nullptr) {
        // icc_get_transform makes plain handles for the same keys; only an H_icc has row conversions.
        if (auto* shared = dynamic_cast<H_icc*>(hit)) {
            *handle = shared;
            return selected;
        }
        // Gives back the reference that came with the look-up, then falls through to make an H_icc
        // for the same keys.
        hit->release();
    }

    auto* made = new (std::nothrow) H_icc;
    if (made == nullptr) {
        return zazo_vmgeterr;
    }
    const Cond_value status = made->create(source, destination, proof, kind, options, sample_size, 0, in_count,
                                           out_count, intent, proof_intent, proof_relative, cmm_context);
    if (!cond_ok(status)) {
        // Deleted directly, not released: the handle has not been cached or handed to anyone yet.
        delete made;
        return status;
    }
    // Filled in before the handle is cached, so that a later hit finds the spaces already set.
    made->source_space = in_space;
    made->destination_space = out_space;
    try {
        icc_cache_transform(made);
    } catch (...) {
        // *handle is still null at this point, so the caller is not left with a pointer to the
        // deleted object when the exception passes on.
        delete made;
        throw;
    }
    *handle = made;
    return status;
}

H_icc* icc_open_transform_handle(const Profile_ref* source, const Profile_ref* destination, const Profile_ref* proof,
                                 std::int32_t intent, std::int32_t flags, std::int32_t proof_intent,
                                 std::int32_t proof_relative, const void* cmm_context)
{
    H_icc* handle = nullptr;
    // The status can be dropped because the handle stays null on every failure; callers that need
    // the reason use icc_open_transform.
    static_cast<void>(icc_open_transform(source, destination, &handle, proof, intent, flags, proof_intent,
                                         proof_relative, cmm_context));
    return handle;
}

Cond_value icc_open_transform_by_names(const String_desc* source, const String_desc* destination, H_icc** handle,
                                       const String_desc* proof, std::int32_t intent, std::int32_t flags,
                                       std::int32_t proof_intent, const void* cmm_context)
{
    // One holder per name, all alive until the call returns, since the pointers passed on refer to
    // them.
    Profile_ref source_ref;
    Profile_ref destination_ref;
    Profile_ref proof_ref;
    return icc_open_transform(ref_for_name(source, source_ref), ref_for_name(destination, destination_ref), handle,
                              ref_for_name(proof, proof_ref), intent, flags, proof_intent, 0, cmm_context);
}

H_icc* icc_open_transform_handle_by_names(const String_desc* source, const String_desc* destination,
                                          const String_desc* proof, std::int32_t intent, std::int32_t flags,
                                          std::int32_t proof_intent, const void* cmm_context)
{
    H_icc* handle = nullptr;
    static_cast<void>(
        icc_open_transform_by_names(source, destination, &handle, proof, intent, flags, proof_intent, cmm_context));
    return handle;
}

Cond_value icc_open_lab_pair(const String_desc* name, H_icc** to_lab, H_icc** from_lab, std::int32_t intent)
{
    // Both old handles go before either open, so a failed open leaves its place empty rather than
    // holding the earlier transform.
    icc_drop_transform(to_lab);
    icc_drop_transform(from_lab);
    Cond_value first = 1;
    if (to_lab != nullptr) {
        first = icc_open_transform_by_names(name, nullptr, to_lab, nullptr, intent, icc_open_16bit, -1, nullptr);
    }
    if (from_lab != nullptr) {
        const Cond_value second =
            icc_open_transform_by_names(nullptr, name, from_lab, nullptr, intent, icc_open_16bit, -1, nullptr);
        // The second open is tried even when the first failed, and its own failure hides the first
        // status. A handle already in `to_lab` stays there and is still the caller's to drop.
        if (!cond_ok(second)) {
            return second;
        }
    }
    return first;
}

void icc_drop_transform(H_icc_s** place) noexcept
{
    if (place == nullptr || *place == nullptr) {
        return;
    }
    // The place is emptied before the reference is given up, so it never points at a handle that
    // may be gone.
    H_icc_s* handle = *place;
    *place = nullptr;
    if (handle->reserved_query() != 0) {
        // Destroyed whatever its count, taken out of the cache first.
        handle->discard();
        return;
    }
    handle->release();
}

void icc_drop_transform(H_icc** place) noexcept
{
    if (place == nullptr) {
        return;
    }
    // An H_icc** does not convert to H_icc_s**, so the pointer moves through a base-class local; a
    // null handle is caught by the other overload.
    H_icc_s* handle = *place;
    *place = nullptr;
    icc_drop_transform(&handle);
}

std::uint32_t icc_source_space(const H_icc_s& handle) noexcept
{
    return handle.source_space;
}

std::uint32_t icc_destination_space(const H_icc_s& handle) noexcept
{
    return handle.destination_space;
}

void icc_intent_name(String_desc* out, std::int32_t intent)
{
    // Covers intent 0 and every value outside 1 to 3, negative ones included.
    const char* name = "PERCEPTUAL";
    switch (intent) {
    case 1:
        name = "RELATIVE";
        break;
    case 2:
        name = "SATURATION";
        break;
    case 3:
        name = "ABSOLUTE";
        break;
    default:
        break;
    }
    dsc_assign_cstr_n(out, name);
}

// ---- Classification.

bool icc_profile_fits_model(const Profile_ref* profile, std::int32_t model)
{
    std::uint32_t space = 0;
    if (!header_space(profile, &space)) {
        return false;
    }
    const int inks = icc_nclr_channels(space);
    // The models overlap: 'CMYK' fits -1, 2 and 5. '3CLR' counts as RGB and not as an ink space,
    // which is why model 2 starts at four inks, and '2CLR' fits -1 alone.
    switch (model) {
    case -1:
        return inks >= 1 || space == icc_space_gray || space == icc_space_rgb || space == icc_signature("CMY ") ||
               space == icc_signature("CMYK");
    case 0:
        return space == icc_space_rgb || space == icc_signature("3CLR");
    case 2:
        return inks >= 4 || space == icc_signature("CMY ") || space == icc_signature("CMYK");
    case 5:
        return space == icc_space_gray || space == icc_signature("1CLR") || space == icc_signature("CMYK");
    default:
        return false;
    }
}

bool icc_profile_is_ncolor(const Profile_ref* profile)
{
    std::uint32_t space = 0;
    // From two channels up, so '1CLR' is not n-colour here although model -1 accepts it.
    return header_space(profile, &space) && icc_nclr_channels(space) >= 2;
}

bool icc_profile_has_channels(const Profile_ref* profile, std::int32_t count)
{
    std::uint32_t space = 0;
    std::int32_t found = 0;
    // An unknown space counts as four channels, so true for a `count` of 4 does not prove that the
    // space is 'CMYK' or another known one.
    return header_space(profile, &space) && icc_space_channel_count(space, &found) == count;
}
