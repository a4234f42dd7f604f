// The split of a colorant list by what the rule set's spot-colour merger can merge into the other
// colours.
#include "color/spotconv/color_mod_spot_table.h"

#include <string>

#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_merger.h"

namespace {

// A spot the library could stand for: named, and neither "None" nor the registration colour.
bool is_library_candidate(const Color_value* colour)
{
    return cval_kind(colour) == cval_kind_spot && !cval_name(colour).empty() && !cval_is_none(colour) &&
           !cval_is_registration(colour);
}

bool lut_cache_lacks(const Color_value* colour)
{
    const std::string name(cval_name(colour));
    return spot_lut_cache_instance().get(name.c_str()) == nullptr;
}

Colorant_list list_like(const Colorant_list& model)
{
    Colorant_list list;
    list.unlimited = model.unlimited;
    return list;
}

// The kept list without its library candidates ("None" and "All" stay).
Colorant_list without_library_candidates(const Colorant_list& kept)
{
    Colorant_list result = list_like(kept);
    for (std::int32_t i = 0; i < kept.count(); ++i) {
        if (!is_library_candidate(kept.item(i))) {
            result.add(kept.item(i));
        }
    }
    return result;
}

}  // namespace

Cond_value cmod_split_colorants(const Colorant_list& colorants, std::int32_t kind_code, Color_mod_rules* rules,
                                const Colorant_list* device, Colorant_list* other_colours, Colorant_list* removed,
                                Colorant_list* kept, std::int32_t* count)
{
    SpocoMerger* const merger = cmod_merger(*rules);
    const bool dot_gain_kind = cmod_is_dot_gain_kind(kind_code);
    const std::int32_t grad_mode = cmod_effective_grad_mode(*rules);
    // A dot-gain conversion keeps the spots the table cannot convert as separations of their own;
    // anything else drops them.
    const bool keep_removed = dot_gain_kind && (grad_mode == cmod_grad_none || grad_mode == cmod_grad_dot_gain);

    std::int32_t n = device != nullptr ? device->count() : 0;
    Colorant_list kept_list = list_like(colorants);
    Colorant_list removed_list = list_like(colorants);
    Colorant_list others = list_like(colorants);
    for (std::int32_t i = 0; i < colorants.count(); ++i) {
        const Color_value* colour = colorants.item(i);
        if (merger != nullptr && is_library_candidate(colour) && lut_cache_lacks(colour)) {
            if (keep_removed) {
                removed_list.add(colour);
            }
            continue;
        }
        kept_list.add(colour);
    }

    Cond_value status = 1;
    if (merger != nullptr) {
        const Colorant_list no_device;
        Colorant_list spots;
        status = merger->SetupFromLibrary(&kept_list, device != nullptr ? *device : no_device, nullptr,
                                          rules->grad_mode, rules->merge_mode, nullptr, false, rules->strict != 0,
                                          false, nullptr, &spots, &others);
        if (cond_ok(status) && spots.count() > 0) {
            n = others.count();
            if (merger->CountLibrarySpots() > 0) {
                kept_list = without_library_candidates(kept_list);
            }
        } else {
            status = merger->Setup(nullptr, nullptr, nullptr, rules->merge_mode, nullptr, false, nullptr, 0, false,
                                   false, rules->strict != 0, false);
        }
    } else if (kept_list.count() == 0 && !dot_gain_kind) {
        kept_list.set_cmyk();
    }
    other_colours->assign(others);
    removed->assign(removed_list);
    kept->assign(kept_list);
    *count = n;
    return status;
}
