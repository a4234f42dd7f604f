#include "color/spotconv/spot_convert_services.h"

#include <new>

#include "color/context/context_spot_services.h"
#include "color/setup/spot_rule_services.h"
#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_rule_services.h"
#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotlib/spot_library_cache.h"

namespace {

SpocoMerger* create_merger()
{
    return new (std::nothrow) SpocoMerger();
}

void delete_merger(SpocoMerger* merger)
{
    delete merger;
}

bool holds_separations(const SpocoMerger& merger, const Colorant_list& separations)
{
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
    return merger.SetupFromLibrary(&separations, output, spot_table, grad_mode, merge_mode, calibration, values.a != 0,
                                   values.b != 0, values.c != 0, nullptr, nullptr, nullptr);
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
    library->AddRef();
    return library.get();
}

CSpotcolorGradFileBase* merger_library(const SpocoMerger& merger)
{
    return take_reference(merger.GetLibrary());
}

Spot_cxf_names names_at(std::intptr_t value)
{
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
    if (parent != nullptr) {
        parent->Release();
    }
    if (library != nullptr) {
        static_cast<void>(library->AppendParent(std::move(held)));
    }
}

constexpr Cc_context_spot_services context_services{
    create_merger,  delete_merger,        holds_separations, reset_merger,    setup_from_library,    prepare_spots,
    merger_library, library_get_or_build, library_retain,    library_release, library_append_parent,
};

const String_desc* rule_spot_table(const Color_mod_rules& rules)
{
    return &rules.spot_table;
}

std::int32_t rule_merge_mode(const Color_mod_rules& rules)
{
    return rules.merge_mode;
}

std::int32_t rule_grad_mode(const Color_mod_rules& rules)
{
    return rules.grad_mode;
}

std::int32_t rule_use_cxf(const Color_mod_rules& rules)
{
    return rules.use_cxf;
}

// The option word the set-up hands to the spot library: the rule set's strict switch.
std::int32_t rule_spot_option(const Color_mod_rules& rules)
{
    return rules.strict;
}

void rule_de_formula(const Color_mod_rules& rules, String_desc* out)
{
    dsc_assign_w(out, &rules.formula);
}

// The set-up's mapping carries no channel mask and no key (the pipeline passes none). The rule set is
// handed over const, but its first mapping builds its process table: the set is the caller's own
// object, which only this lazy build changes.
int rule_map_color(const Color_mod_rules& rules, const void* /*key*/, const Color_value& colour, Color_value* out,
                   std::uint32_t flags)
{
    return cmod_map_color(const_cast<Color_mod_rules*>(&rules), colour, 0, out, flags, nullptr) ? 1 : 0;
}

std::int32_t merger_library_spots(const SpocoMerger& merger)
{
    return merger.CountLibrarySpots();
}

constexpr Cc_spot_rule_services rule_services{
    rule_spot_table,  rule_merge_mode, rule_grad_mode, rule_use_cxf,
    rule_spot_option, rule_de_formula, rule_map_color, merger_library_spots,
};

constexpr Cc_separation_services separation_services{cmod_get_calibration_action, spot_cache_get_gradation};

}  // namespace

void spot_convert_register_services() noexcept
{
    static_cast<void>(cc_register_spot_rule_services(&rule_services));
    static_cast<void>(cc_register_separation_services(&separation_services));
    static_cast<void>(cc_register_context_spot_services(&context_services));
}
