#include "color/spotconv/spot_remap.h"

#include <memory>
#include <optional>

#include "color/spotconv/color_mod_map.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/values/color_value_chain_ops.h"
#include "color/values/static_colors.h"
#include "color/spotlib/spot_library.h"

namespace {

constexpr std::uint32_t pass_bits = cmod_map_colour_rules | cmod_map_separation_rules;
// The mode in which the separation mapping remaps its colours: both kinds of rules.
constexpr std::uint32_t mapping_mode_both = cmod_map_colour_rules | cmod_map_separation_rules;

// The two mapping passes: the colour rules and, when they change nothing, the separation rules. The
// report of the pass that changed the colour (or of the last pass) is left in *report.
struct Two_pass_result {
    bool changed = false;
    bool by_separation_rules = false;
};

Two_pass_result map_in_two_passes(Color_mod_rules* rules, const Color_value& colour, std::int32_t mask,
                                  std::uint32_t mode, Color_value* mapped, Cmod_map_report* report)
{
    Two_pass_result result;
    const std::uint32_t base = mode & ~pass_bits;
    *report = Cmod_map_report{};
    if (cmod_map_color(rules, colour, mask, mapped, base | cmod_map_colour_rules, report)) {
        result.changed = true;
        return result;
    }
    *report = Cmod_map_report{};
    if (cmod_map_color(rules, colour, mask, mapped, base | cmod_map_separation_rules, report)) {
        result.changed = true;
        result.by_separation_rules = true;
    }
    return result;
}

// The separation mappers' colour mapping; the context is the rule set spot_separation_rules gave them.
bool map_for_separations(void* context, const Color_value& colour, Color_value* out)
{
    Cmod_map_report report;
    return map_in_two_passes(static_cast<Color_mod_rules*>(context), colour, 0, 0, out, &report).changed;
}

// The source map's knock-outs (CMYK order, spot_map_drops_colour for a dropped colour); nullopt when
// the map has none to read.
std::optional<std::int32_t> knockouts_of(const Spot_map& map, const Color_value* colour)
{
    std::int32_t mask = 0;
    if (!map.mapped_knockouts(colour, &mask)) {
        return std::nullopt;
    }
    return mask;
}

bool is_cmyk_kind(const Color_value* v)
{
    return cval_kind(v) == cval_kind_cmyk;
}

// The map for a mapped colour with a source map (the overprint result decides).
Spot_map map_with_source(const Spot_map& source, const Color_value& old_colour, const Color_value& new_colour,
                         const Cmod_map_report& report, bool scaled)
{
    const std::optional<std::int32_t> source_mask = knockouts_of(source, &old_colour);
    const bool derived = (source.flags & spot_map_flag_derived) != 0 || source.affects(&old_colour, false) ||
                         (scaled && source.affects(&old_colour, true));
    Spot_map map;
    map.reset(0);
    if (report.overprint == cmod_overprint_on || (report.overprint == cmod_overprint_unchanged && derived)) {
        if ((source.flags & spot_map_flag_derived) != 0 && source_mask == 0) {
            map.reset_derived(&new_colour, -16);
        } else {
            map.reset_from_colour(&new_colour);
        }
        if (scaled) {
            map.scale_by(source);
        }
    } else if (report.overprint == cmod_overprint_unchanged) {
        if (scaled) {
            map.scale_by(source);
        } else if (!source.keeps_colour(&old_colour)) {
            map.reset_knockout(spot_map_all_channels);
        }
    } else if (report.overprint == cmod_overprint_mixed) {
        map.reset_derived(nullptr, report.mask);
    } else if (!source.keeps_colour(&old_colour)) {  // opaque
        map.reset_knockout(spot_map_all_channels);
    }

    // The range and its kinds are the source's; kind B only while the colour does not stay process.
    map.range_low = source.range_low;
    map.range_high = source.range_high;
    std::uint32_t taken = spot_map_range_kind_a_mask;
    if (!(is_cmyk_kind(&old_colour) && is_cmyk_kind(&new_colour))) {
        taken |= spot_map_range_kind_b_mask;
    }
    map.flags = (map.flags & ~taken) | (source.flags & taken);
    return map;
}

// The map for a mapped colour without a source map.
Spot_map map_without_source(const Color_value& new_colour, const Cmod_map_report& report)
{
    Spot_map map;
    map.reset(0);
    if (report.overprint == cmod_overprint_on) {
        map.reset_for_colour(&new_colour);
    } else if (report.overprint == cmod_overprint_mixed) {
        map.reset_knockout(static_cast<std::uint32_t>(report.mask));
    }
    return map;
}

}  // namespace

int spot_remap_colour(Color_mod_rules* rules, const Color_value* colour, const Spot_map* source,
                      Color_value* out_colour, Spot_map* out_map, std::uint32_t mode, std::int32_t* spot_outcome)
{
    if (rules == nullptr || colour == nullptr || !cmod_rules_on(*rules) || !cmod_is_active(*rules)) {
        return 0;
    }

    Color_value working(*colour);
    std::optional<Spot_map> from;
    if (source != nullptr) {
        from = *source;
    }
    const bool derived_mark = cval_is_derived(colour);

    // A chain is folded into one process head, with the source's knock-outs as the inks to cover.
    bool folded = false;
    if (!derived_mark && cval_next(colour) != nullptr) {
        const std::int32_t mask = from ? knockouts_of(*from, colour).value_or(0) : 0;
        std::uint32_t folded_mask = 0;
        if (cval_fold_process_parts(&working, static_cast<std::uint32_t>(mask), &folded_mask) != 0) {
            folded = true;
            // The fold's mask is in CMYK order, as the knock-outs it started from; reset() reads
            // storage order, so the mask is turned first (else yellow and cyan would trade places).
            if (from && folded_mask != static_cast<std::uint32_t>(mask)) {
                from->reset(spot_map_cmyk_to_storage(folded_mask & spot_map_all_channels));
            }
        }
    }

    const std::optional<std::int32_t> source_mask =
        from ? knockouts_of(*from, &working) : std::optional<std::int32_t>(0);
    float scale_factor = 0.0F;
    std::uint32_t scale_mask = 0;
    const bool scaled = from && !source_mask && from->uniform_scale(&scale_factor, &scale_mask);

    Color_value mapped;
    Spot_map map;
    map.reset(0);
    bool changed = false;
    if (!derived_mark && (!from || from->is_plain_identity() || from->affects(&working, false) || scaled)) {
        Cmod_map_report report;
        const Two_pass_result pass = map_in_two_passes(rules, working, source_mask.value_or(0), mode, &mapped, &report);
        if (spot_outcome != nullptr) {
            *spot_outcome = report.spot_outcome;
        }
        changed = pass.changed;
        if (changed && pass.by_separation_rules && report.omitted_whole != 0 && from && from->mode() != 0) {
            // An omitted colour disappears under a map that scales or changes it; else it stays as it was.
            if (from->factor < 1.0F || from->mode() != spot_map_mode_scaled || from->affects(&working, true)) {
                map.reset(spot_map_all_channels);
            }
        } else if (changed) {
            map = from ? map_with_source(*from, working, mapped, report, scaled) : map_without_source(mapped, report);
        }
    }

    if (!changed) {
        mapped = working;
        if (from) {
            map = *from;
        }
    }
    if (out_colour != nullptr) {
        *out_colour = mapped;
    }
    if (out_map != nullptr) {
        *out_map = map;
    }
    return changed || folded ? 1 : 0;
}

Separation_rules spot_separation_rules(Color_mod_rules* rules)
{
    return Separation_rules{rules, map_for_separations, rules, cmod_get_calibration_action(*rules),
                            spot_cache_get_gradation};
}

int spot_build_cmyk_spots_mapping(Color_mod_rules* rules, std::int32_t* count, const Colorant_list* colours)
{
    if (rules == nullptr || !cmod_is_active(*rules)) {
        return 0;
    }
    Colorant_list process;
    if (colours == nullptr) {
        process.set_cmyk();
        colours = &process;
    }

    const Cval_static_colors& statics = cval_static_colors();
    Colorant_list collected;
    bool any_changed = false;
    for (std::int32_t i = 0; i < colours->count(); ++i) {
        Color_value mapped;
        if (spot_remap_colour(rules, colours->item(i), nullptr, &mapped, nullptr, mapping_mode_both, nullptr) != 0) {
            any_changed = true;
        }
        static_cast<void>(collected.add(collected.contains(&mapped) ? &statics.no_colour : &mapped));
    }
    if (!any_changed) {
        return 0;
    }

    auto holder = std::make_unique<Cmod_separation_holder>();
    holder->colorants.set_cmyk();
    for (std::int32_t i = 0; i < collected.count(); ++i) {
        if (collected.is_named_spot(i, true, true)) {
            static_cast<void>(holder->colorants.add(collected.item(i)));
        }
    }
    holder->count = holder->colorants.count();
    const Separation_rules separation = spot_separation_rules(rules);
    holder->action = sep_new_cmyk_spots_mapping(*colours, collected, 0, &separation, holder->colorants);
    const bool built = holder->action != nullptr;
    if (count != nullptr) {
        *count = holder->count;
    }
    rules->separation_holder = std::move(holder);
    return built ? 1 : 0;
}

namespace {

// The colour as the rules map it (the colour rules, then the separation rules), or the colour itself;
// *outcome the spot-table outcome of the pass that changed it.
Color_value colour_after_rules(Color_mod_rules* rules, const Color_value& colour, std::int32_t* outcome)
{
    *outcome = cmod_spot_outcome_none;
    if (rules == nullptr) {
        return colour;
    }
    Color_value mapped;
    Cmod_map_report report;
    if (map_in_two_passes(rules, colour, 0, 0, &mapped, &report).changed) {
        *outcome = report.spot_outcome;
        return mapped;
    }
    return colour;
}

bool holds(const Colorant_list* list, const Color_value* colour)
{
    return list != nullptr && list->contains(colour);
}

}  // namespace

int spot_classify_for_merge(const Colorant_list* separations, const Colorant_list* output, Color_mod_rules* rules)
{
    if (separations == nullptr) {
        return spot_merge_mixed;
    }
    Spot_library_ptr library = rules != nullptr ? cmod_library(*rules) : Spot_library_ptr();
    std::int32_t counted = 0;
    std::int32_t present = 0;
    std::int32_t mergeable = 0;
    for (std::int32_t i = 0; i < separations->count(); ++i) {
        if (!separations->is_named_spot(i, false, false)) {
            continue;
        }
        std::int32_t outcome = cmod_spot_outcome_none;
        const Color_value spot = colour_after_rules(rules, *separations->item(i), &outcome);
        if (cval_kind(&spot) != cval_kind_spot) {
            continue;
        }
        ++counted;
        const bool in_output = holds(output, &spot);
        if (library && library->HasColorant(&spot) && in_output) {
            ++mergeable;
            continue;
        }
        if (in_output) {
            ++present;
        }
        if (outcome == cmod_spot_outcome_lut) {
            ++mergeable;
        }
    }
    if (counted == present) {
        return spot_merge_all_present;
    }
    if (counted == mergeable && (output == nullptr || output->has_all_process())) {
        return spot_merge_all_mergeable;
    }
    return spot_merge_mixed;
}
