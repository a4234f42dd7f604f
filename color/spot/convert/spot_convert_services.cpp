/*
 * Connects the colour conversion to the spot-colour code through three tables of functions, which
 * the function at the end registers. The adapters turn plain pointers and integer values into
 * calls on the merger, the library cache and the channel-kind helpers. Library pointers cross this
 * border with a counted reference: a returned non-null library carries one that the receiver must
 * release, and appending a parent uses one up.
 */
#include "color/spot/convert/spot_convert_services.h"

#include <new>

#include "color/convert/context/context_spot_services.h"
#include "color/convert/data/colorant_list.h"
#include "color/convert/pipeline/separation_rule_services.h"
#include "color/convert/pipeline/spot_channel_kinds.h"
#include "color/spot/convert/color_mod_spot_table.h"
#include "color/spot/convert/spot_caches.h"
#include "color/spot/convert/spot_merger.h"
#include "color/spotlib/spot_library_cache.h"

namespace {

std::int32_t kind_of(const Color_value& colour, const Colorant_list* list)
{
    return spot_channel_kind_of(colour, list);
}

std::int32_t kind_index(std::int32_t kind)
{
    return spot_channel_kind_index(kind);
}

constexpr Spot_channel_kinds channel_kinds{kind_of, kind_index};

SpocoMerger* create_merger()
{
    // Gives null when there is no memory for the object, so the caller has to check the result.
    return new (std::nothrow) SpocoMerger();
}

void delete_merger(SpocoMerger* merger)
{
    delete merger;
}

bool holds_separations(const SpocoMerger& merger, const Colorant_list& separations)
{
    // A merger without separations matches no list, not even an empty one.
    return merger.Separations() != nullptr && merger.Separations()->equals(separations);
}

void reset_merger(SpocoMerger& merger)
{
    merger.Reset();
}

// The caller values are the library-required, strict and check-library switches.
Cond_value setup_from_library(SpocoMerger& merger, const Colorant_list& separations, const Colorant_list& output,
                              const String_desc* spot_table, std::int32_t grad_mode, std::int32_t merge_mode,
                              Pixel_action* calibration, const Cc_spot_values& values)
{
    // Here the three values are switches, whereas library_get_or_build reads the same fields as
    // addresses.
    return merger.SetupFromLibrary(&separations, output, spot_table, grad_mode, merge_mode, calibration,
                                   values.a != 0, values.b != 0, values.c != 0, nullptr, nullptr, nullptr);
}

// The context hands its result record along; the merger registers its spots without a background
// action and leaves the record as it is.
Cond_value prepare_spots(SpocoMerger& merger, void* /*flags*/)
{
    return merger.PrepareSpots(nullptr, nullptr, nullptr, nullptr, nullptr);
}

CSpotcolorGradFileBase* take_reference(const Spot_library_ptr& library)
{
    if (!library) {
        return nullptr;
    }
    // The counted pointer may be a temporary that drops its own reference when the calling
    // statement ends, so the caller's reference is added first.
    library->AddRef();
    return library.get();
}

CSpotcolorGradFileBase* merger_library(const SpocoMerger& merger)
{
    return take_reference(merger.GetLibrary());
}

Spot_cxf_names names_at(std::intptr_t value)
{
    // The integer carries the address of a name set, which must stay alive during the call; 0
    // stands for an empty set.
    return value == 0 ? Spot_cxf_names() : *reinterpret_cast<const Spot_cxf_names*>(value);
}

CSpotcolorGradFileBase* library_get_or_build(const String_desc* key, const Cc_spot_values& values)
{
    return take_reference(slib_cache_get_or_build(key, names_at(values.a), names_at(values.b), names_at(values.c)));
}

void library_retain(CSpotcolorGradFileBase* library)
{
    if (library != nullptr) {
        library->AddRef();
    }
}

void library_release(CSpotcolorGradFileBase* library)
{
    if (library != nullptr) {
        library->Release();
    }
}

void library_append_parent(CSpotcolorGradFileBase* library, CSpotcolorGradFileBase* parent)
{
    // The call's reference passes to the holder, which AppendParent releases.
    Spot_library_ptr held(parent);
    // Released after the holder is built, so the parent is not left without a reference in
    // between. The caller's reference is used up even when the library is null and nothing is
    // appended.
    if (parent != nullptr) {
        parent->Release();
    }
    if (library != nullptr) {
        static_cast<void>(library->AppendParent(std::move(held)));
    }
}

// The order must follow the members of the table type: retain and release have the same signature,
// so swapping them would compile and upset the reference counts.
constexpr Cc_context_spot_services context_services{
    create_merger,  delete_merger,        holds_separations, reset_merger,    setup_from_library,
    prepare_spots,  merger_library,       library_get_or_build, library_retain, library_release,
    library_append_parent,
};

constexpr Cc_separation_services separation_services{cmod_get_calibration_action, spot_cache_get_gradation};

}  // namespace

void spot_convert_register_services() noexcept
{
    // The tables have static storage, so their addresses stay valid throughout the run.
    // Registration results are dropped, so a refusal is not reported to the caller.
    static_cast<void>(cc_register_separation_services(&separation_services));
    static_cast<void>(cc_register_spot_channel_kinds(&channel_kinds));
    static_cast<void>(cc_register_context_spot_services(&context_services));
}
