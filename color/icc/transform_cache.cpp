// The process-wide transform cache and the colour-space channel tables of the transform handle.
#include "color/icc/transform_handle.h"

#include <array>

#include "color/icc/icc_read.h"

namespace {

// Position n - 1 holds the space of n channels. Three and four channels are the process spaces.
constexpr std::array<std::uint32_t, 16> ncolor_spaces = {
    icc_signature("1CLR"), icc_signature("2CLR"), icc_signature("CMY "), icc_signature("CMYK"),
    icc_signature("5CLR"), icc_signature("6CLR"), icc_signature("7CLR"), icc_signature("8CLR"),
    icc_signature("9CLR"), icc_signature("ACLR"), icc_signature("BCLR"), icc_signature("CCLR"),
    icc_signature("DCLR"), icc_signature("ECLR"), icc_signature("FCLR"), icc_signature("GCLR"),
};

// A requested reference against the one a handle holds: absent meets empty.
bool same_ref(const Profile_ref* requested, const Profile_ref& held)
{
    return requested == nullptr ? held.is_empty() : requested->same_profile(held);
}

}  // namespace

Icc_transform_cache& icc_transform_cache() noexcept
{
    static Icc_transform_cache cache;
    return cache;
}

std::recursive_mutex& icc_transform_cache_lock() noexcept
{
    static std::recursive_mutex lock;
    return lock;
}

H_icc_s* icc_find_cached_transform(const Profile_ref* source, const Profile_ref* destination, const Profile_ref* proof,
                                   std::uint8_t kind, std::uint32_t options, std::int16_t sample_size,
                                   std::int16_t cmm_param, std::int32_t in_channels, std::int32_t out_channels,
                                   std::int32_t intent, std::int32_t proof_intent, std::int32_t proof_relative)
{
    const std::scoped_lock guard(icc_transform_cache_lock());
    for (H_icc_s* handle : icc_transform_cache()) {
        if (handle->kind == kind && handle->options == options && handle->sample_size == sample_size &&
            handle->cmm_param == cmm_param && handle->in_channels == in_channels &&
            handle->out_channels == out_channels && handle->intent == intent && handle->proof_intent == proof_intent &&
            handle->proof_relative == proof_relative && same_ref(source, handle->source) &&
            same_ref(destination, handle->destination) && same_ref(proof, handle->proof)) {
            // A handle at a count of 0 is on its way out: its last release waits for this lock to
            // take it out of the cache.
            if (Ref_ptr<H_icc_s> found = Ref_ptr<H_icc_s>::if_still_held(handle)) {
                return found.detach();
            }
        }
    }
    return nullptr;
}

void icc_cache_transform(H_icc_s* handle)
{
    const std::scoped_lock guard(icc_transform_cache_lock());
    static_cast<void>(icc_transform_cache().add(handle));
}

void icc_clear_transform_cache() noexcept
{
    const std::scoped_lock guard(icc_transform_cache_lock());
    Icc_transform_cache& cache = icc_transform_cache();
    // Deleting through the handles' own release would edit the array while it is walked. A handle at a
    // count of 0 is being released on another thread, whose discard waits for this lock: that release
    // deletes it, once it finds it gone from the cache.
    for (H_icc_s* handle : cache) {
        if (handle->reference_count() > 0) {
            delete handle;
        }
    }
    cache.remove_all();
}

std::int32_t icc_space_channel_count(std::uint32_t signature, std::int32_t* found) noexcept
{
    *found = 1;
    for (std::size_t i = 0; i < ncolor_spaces.size(); ++i) {
        if (ncolor_spaces[i] == signature) {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    switch (signature) {
    case icc_signature("3CLR"):
    case icc_signature("Lab "):
    case icc_signature("RGB "):
    case icc_signature("XYZ "):
        return 3;
    case icc_signature("4CLR"):
        return 4;
    case icc_signature("GRAY"):
        return 1;
    default:
        break;
    }
    *found = 0;
    return 4;
}

std::uint32_t icc_ncolor_signature(std::int32_t channels) noexcept
{
    if (channels < 1 || channels > static_cast<std::int32_t>(ncolor_spaces.size())) {
        return icc_signature("CMYK");
    }
    return ncolor_spaces[static_cast<std::size_t>(channels - 1)];
}

Cond_value icc_ref_space_channels(const Profile_ref* ref, std::uint32_t* space, std::int32_t* channels)
{
    if (ref == nullptr) {
        return cond_normal;
    }
    std::uint32_t read = 0;
    if (!ref->get_info(nullptr, nullptr, &read, nullptr)) {
        return 0;
    }
    std::int32_t found = 0;
    const std::int32_t count = icc_space_channel_count(read, &found);
    *space = read;
    *channels = found != 0 ? count : 3;
    return cond_normal;
}
