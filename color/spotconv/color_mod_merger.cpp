// The rule set's spot-colour merger and the merge action that merges separations into process colours
// through the set's spot table.
#include "color/spotconv/color_mod_spot_table.h"

#include <new>

#include "color/spotconv/spot_merger.h"
#include "rtl/text/desc_hash.h"

namespace {

// A new merger in the set; false when storage runs out.
bool new_merger(Color_mod_rules* rules)
{
    rules->merger.reset(new (std::nothrow) SpocoMerger());
    return rules->merger != nullptr;
}

}  // namespace

Cond_value cmod_get_merger(Color_mod_rules* rules, Pixel_action* calibration)
{
    if (rules->merger != nullptr || dsc_is_empty_w(&rules->spot_table)) {
        return 1;
    }
    if (!new_merger(rules)) {
        return zazo_vmgeterr;
    }
    const Cond_value status =
        rules->merger->CreateSpotColor(&rules->spot_table, rules->merge_mode, calibration, rules->strict != 0);
    if (!cond_ok(status)) {
        rules->merger.reset();
        return status;
    }
    return 1;
}

Cond_value cmod_new_merge_action(Color_mod_rules* rules, const Colorant_list* separations,
                                 std::unique_ptr<Merge_spots_with_scg>* out)
{
    if (dsc_is_empty_w(&rules->spot_table)) {
        return 0;
    }
    const bool strict = rules->strict != 0;
    if (rules->merger == nullptr) {
        if (!new_merger(rules)) {
            return zazo_vmgeterr;
        }
        const Cond_value status = rules->merger->Setup(separations, nullptr, &rules->spot_table, rules->merge_mode,
                                                       nullptr, true, nullptr, 0, false, false, strict, false);
        if (!cond_ok(status)) {
            rules->merger.reset();
            return status;
        }
    }
    SpocoMerger& merger = *rules->merger;
    const Spot_library_ptr library = merger.GetLibrary();
    if (!library) {
        return zazo_nospococc;
    }
    // The library's colorants are the process channels of the merge; the white and silver channels are
    // added when the separations use those inks.
    const std::uint32_t used_inks =
        separations != nullptr ? static_cast<std::uint32_t>(library->UsedInkMask(*separations)) : 0U;
    std::int32_t count = 0;
    std::int32_t white = 0;
    std::int32_t silver = 0;
    library->GetColorants(used_inks, &count, &white, &silver, nullptr);

    // The library is opened again only when the table now names another one. The set-up refuses a
    // colorant count outside the process channels the merge holds planes for.
    const bool same_table = dsc_equals_w(&merger.LibraryName(), &rules->spot_table) != 0;
    Cond_value status = merger.Setup(separations, nullptr, same_table ? nullptr : &rules->spot_table, rules->merge_mode,
                                     nullptr, true, nullptr, count, white != 0, silver != 0, strict, false);
    if (!cond_ok(status)) {
        return status;
    }
    static_cast<void>(merger.RegisterSpots(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    return merger.CreateMergeAction(false, 0.0F, out, nullptr, nullptr);
}
