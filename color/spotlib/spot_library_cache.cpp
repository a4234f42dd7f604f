#include "color/spotlib/spot_library_cache.h"

#include <utility>

namespace {

// An empty descriptor stands for a missing key, so that a null key behaves as the empty one.
const String_desc& key_or_empty(const String_desc* key) noexcept
{
    static const String_desc empty(dsc_type_w);
    return key != nullptr ? *key : empty;
}

// The common end of the get operations: a library made and filled by the caller is stored under the
// key, and what the cache now holds there goes back with the caller's reference.
Spot_library_ptr store_and_return(const String_desc* key, const Spot_library_ptr& made)
{
    Spot_library_cache& cache = Spot_library_cache::instance();
    cache.set(key, made.get());
    return cache.lookup(key);
}

// What every get asks first: the library cached under a non-empty key.
Spot_library_ptr cached(const String_desc* key)
{
    if (key == nullptr || dsc_is_empty_w(key)) {
        return {};
    }
    return Spot_library_cache::instance().lookup(key);
}

}  // namespace

Spot_library_cache::~Spot_library_cache()
{
    remove_all();
}

Spot_library_cache& Spot_library_cache::instance()
{
    // Made at the first use, so it goes before anything made earlier that a library's destructor
    // could still need.
    static Spot_library_cache cache;
    return cache;
}

Spot_library_ptr Spot_library_cache::lookup(const String_desc* key) const
{
    CSpotcolorGradFileBase* library = nullptr;
    if (map_.lookup(key_or_empty(key), library) == 0 || library == nullptr) {
        return {};
    }
    return Spot_library_ptr(library);
}

void Spot_library_cache::set(const String_desc* key, CSpotcolorGradFileBase* library)
{
    CSpotcolorGradFileBase*& slot = map_.set_at(key_or_empty(key));
    // The slot keeps the reference a holder takes here, and the previous one goes back to a holder that
    // drops it. The new reference is taken first: storing the library a slot already holds keeps it
    // alive.
    Spot_library_ptr taken(library);
    const Spot_library_ptr previous = Spot_library_ptr::adopt(std::exchange(slot, taken.detach()));
}

void Spot_library_cache::remove_all() noexcept
{
    map_.for_each_value([](CSpotcolorGradFileBase*& library) noexcept {
        // The slot's reference, dropped as the holder goes.
        const Spot_library_ptr stored = Spot_library_ptr::adopt(std::exchange(library, nullptr));
    });
    map_.remove_all();
}

Spot_library_ptr slib_cache_open(const String_desc* path)
{
    if (Spot_library_ptr found = cached(path)) {
        return found;
    }
    Spot_library_ptr made(new CSpotcolorGradFileBase());
    if (!made->LoadFile(path)) {
        return {};
    }
    return store_and_return(path, made);
}

Spot_library_ptr slib_cache_get_or_copy(const String_desc* key, const CSpotcolorGradFileBase& source)
{
    if (Spot_library_ptr found = cached(key)) {
        return found;
    }
    Spot_library_ptr made(new CSpotcolorGradFileBase(source));
    return store_and_return(key, made);
}

Spot_library_ptr slib_cache_get_or_build(const String_desc* key, std::span<const String_desc> names,
                                         std::span<const String_desc> buffers,
                                         std::span<const String_desc> colour_names)
{
    if (Spot_library_ptr found = cached(key)) {
        return found;
    }
    Spot_library_ptr made(new CSpotcolorGradFileBase());
    if (!cond_ok(made->BuildFromCxf(key, names, buffers, colour_names))) {
        return {};
    }
    return store_and_return(key, made);
}
