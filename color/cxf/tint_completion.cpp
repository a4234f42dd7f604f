/*
 * Fills gaps in measured tint ladders by interpolation and folds single-patch ink records into the
 * ink they belong to. Completion goes from the document through an ink's substrate and black sets
 * to single missing levels; a filled level adds a spectrum to an object and a measurement that
 * refers to it by name. Merging finds a target by name, through a suffix or through the group's
 * ladder, and both searches hand over to one shared step that moves the solid and removes the
 * source record. A merge shifts the list indexes above the source.
 */
#include "color/cxf/tint_completion.h"

#include <algorithm>
#include <array>

#include "color/cxf/cxf_queries.h"
#include "color/measurement/spectral_table.h"
#include "rtl/text/desc_case.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/table_interp.h"

namespace {

// The texts are in capitals because they are compared with an upper-cased copy of the record's
// name.
constexpr std::array<Cxf_patch_rule, 2> suffix_rules{{
    {u"_K", false, cxf_solid_slot, true},
    {u"_SPI/SPE", false, cxf_solid_slot, false},
}};

constexpr std::array<Cxf_patch_rule, 11> group_rules{{
    {u"METAL", true, 0, true},
    {u"PAPER", true, 0, true},
    {u"10", true, 1, true},
    {u"20", true, 2, true},
    {u"30", true, 3, true},
    {u"40", true, 4, true},
    {u"50", true, 5, true},
    {u"60", true, 6, true},
    {u"70", true, 7, true},
    {u"80", true, 8, true},
    {u"90", true, 9, true},
}};

constexpr float completion_first_level = 10.0F;
constexpr float completion_last_level = 100.0F;
constexpr float completion_step = 10.0F;

// A group of this many records or more cannot be one ink's ladder (eleven slots).
constexpr std::int32_t max_group_records = cxf_slot_count;

// The spectrum at `level` between two measured spectra, on the lower one's sampling.
Cxf_spectrum interpolated(float level, float low_tint, const Spectral_table& low, float high_tint,
                          const Spectral_table& high, const String_desc& spec_id)
{
    Cxf_spectrum spectrum;
    fao_format_w(&spectrum.name, u"Swkit_!UL", static_cast<std::uint32_t>(level));
    dsc_assign_w(&spectrum.color_specification, &spec_id);
    spectrum.start_wl = low.first();
    // The measured spectra may have been resampled from their ColorSpecification's step.
    spectrum.increment = low.step();
    spectrum.values.set_size(low.samples());
    const float tints[2] = {low_tint, high_tint};
    for (std::int32_t k = 0; k < low.samples(); ++k) {
        // Samples are paired by index, not by wavelength, so both tables need the same start and
        // step. With 0.40 at 50 % and 0.30 at 75 %, level 60 gives 0.40 - 0.10 * 10 / 25 = 0.36.
        const float samples[2] = {low.value(0, k), high.value(0, k)};
        spectrum.values[k] = util_interpolate_linear(level, 2, tints, samples);
    }
    return spectrum;
}

// Needs high_at from 1 to the last index, with `level` between the two tints there. The checks
// come before the first change, so a level they turn down leaves document and set as they were.
void complete_level(Cxf_document& document, Cxf_measurement_set& set, std::int32_t high_at, float level)
{
    // Copies: the insertion below moves the list's elements.
    const Cxf_measurement low = set.measurements[high_at - 1];
    const Cxf_measurement high = set.measurements[high_at];
    // A gap of exactly 25 is still filled: 50 to 75 passes, 50 to 80 does not.
    if (high.tint_level - low.tint_level > cxf_completion_max_gap) {
        return;
    }
    String_desc spec_id(dsc_type_w);
    Spectral_table low_spectrum;
    Spectral_table high_spectrum;
    if (cxf_document_measurement_spectrum(document, &low.object_ref, &low.reflectance_spectrum_name, &spec_id,
                                          &low_spectrum) != 1 ||
        cxf_document_measurement_spectrum(document, &high.object_ref, &high.reflectance_spectrum_name, nullptr,
                                          &high_spectrum) != 1) {
        return;
    }
    std::int32_t position = 0;
    if (document.objects.position_of(&low.object_ref, &position) != 1) {
        return;
    }
    const Cxf_spectrum spectrum =
        interpolated(level, low.tint_level, low_spectrum, high.tint_level, high_spectrum, spec_id);
    document.objects.objects[position].color_values.spectra.add(spectrum);

    Cxf_measurement added;
    added.tint_level = level;
    dsc_assign_w(&added.object_ref, &low.object_ref);
    dsc_assign_w(&added.reflectance_spectrum_name, &spectrum.name);
    cxf_measurement_set_insert(set, added);
}

bool names_rule(const String_desc* name, const Cxf_patch_rule& rule)
{
    return dsc_compare_nocase_cstr_w(name, rule.text) == 0;
}

const Cxf_patch_rule* group_rule_of(const String_desc* name)
{
    for (const Cxf_patch_rule& rule : group_rules) {
        if (names_rule(name, rule)) {
            return &rule;
        }
    }
    return nullptr;
}

void clear_pending(int* pending) noexcept
{
    if (pending != nullptr) {
        *pending = 0;
    }
}

}  // namespace

// ---- Tint completion.

void cxf_measurement_set_complete_tints(Cxf_document& document, Cxf_measurement_set& set)
{
    // `at` only moves forward, as the levels rise and the set is in ascending tint order. An
    // inserted level becomes the lower neighbour of the next one: from 50 and 75, level 60 is made
    // first, then 70 from 60 and 75.
    std::int32_t at = 0;
    // Multiples of ten are exact in float, so the loop does reach 100 and the equality test below
    // matches a measured whole level.
    for (float level = completion_first_level; level <= completion_last_level; level += completion_step) {
        while (at < set.measurements.size() && set.measurements[at].tint_level < level) {
            ++at;
        }
        // With `at` at 0 there is no lower neighbour, and complete_level would read index -1; past
        // the end there is no upper one.
        if (at >= set.measurements.size() || set.measurements[at].tint_level == level || at == 0) {
            continue;
        }
        complete_level(document, set, at, level);
    }
}

void cxf_document_complete_tints(Cxf_document& document)
{
    String_desc substrate(dsc_type_w);
    dsc_view_cstr_w(&substrate, u"Substrate");
    String_desc black(dsc_type_w);
    dsc_view_cstr_w(&black, u"Process_Black");
    for (std::int32_t i = 0; i < document.ink_entries.size(); ++i) {
        for (const String_desc* background : {&substrate, &black}) {
            Cxf_measurement_set* set = cxf_ink_entry_find_set(document.ink_entries[i], background);
            if (set != nullptr) {
                cxf_measurement_set_complete_tints(document, *set);
            }
        }
    }
}

// ---- Patch-record merging.

std::span<const Cxf_patch_rule> cxf_suffix_rules() noexcept
{
    return suffix_rules;
}

std::span<const Cxf_patch_rule> cxf_group_rules() noexcept
{
    return group_rules;
}

// The merges move the solid alone and then delete its record, so any further measurement in it
// would be lost; comparing the whole mask with the one bit rules that out.
bool cxf_spot_ink_is_lone_solid(const Cxf_spot_ink& ink) noexcept
{
    std::uint32_t substrate = 0;
    cxf_spot_ink_substrate_mask(ink, &substrate);
    return substrate == (1U << cxf_solid_slot) && !cxf_spot_ink_black_mask(ink);
}

int cxf_spot_ink_list_merge_patch(Cxf_spot_ink_list& list, std::int32_t source, std::int32_t target,
                                  const Cxf_patch_rule& rule, bool force, int* pending)
{
    clear_pending(pending);
    Cxf_spot_ink& into = list[target];
    const std::int32_t slot = rule.slot;
    // A measurement already there wins over the patch. Testing this before force keeps the caller
    // from being asked to consent to a merge that would not happen.
    if (rule.on_substrate ? into.on_substrate[slot] : into.over_black[slot]) {
        return 0;
    }
    if (rule.needs_force && !force) {
        if (pending != nullptr) {
            *pending = 1;
        }
        return 0;
    }
    const Cxf_spot_ink& from = list[source];
    const Spectral_table& spectrum = from.spectra_substrate[cxf_solid_slot];
    const Float3& xyz = from.xyz_substrate[cxf_solid_slot];
    const Float3& lab = from.lab_substrate[cxf_solid_slot];
    if (rule.on_substrate) {
        // The spectrum is the step that can report failure, so it precedes the flag: the slot then
        // stays unmarked and the source stays in the list.
        if (into.set_spectrum_substrate(slot, spectrum) != 1) {
            return 0;
        }
        into.set_on_substrate(slot, true);
        into.set_xyz_substrate(slot, xyz.x, xyz.y, xyz.z);
        into.set_lab_substrate(slot, lab.x, lab.y, lab.z);
        into.set_object_id_substrate(slot, &from.object_ids_substrate[cxf_solid_slot]);
    } else {
        if (into.set_spectrum_black(slot, spectrum) != 1) {
            return 0;
        }
        into.set_over_black(slot, true);
        into.set_xyz_black(slot, xyz.x, xyz.y, xyz.z);
        into.set_lab_black(slot, lab.x, lab.y, lab.z);
        into.set_object_id_black(slot, &from.object_ids_substrate[cxf_solid_slot]);
    }
    // Must come last: `from`, `into` and the references to the source's values point into the
    // list, whose records shift here.
    list.remove_range(source, 1);
    return 1;
}

int cxf_spot_ink_list_merge_suffix(Cxf_spot_ink_list& list, std::int32_t index, bool force, int* pending)
{
    clear_pending(pending);
    if (!cxf_spot_ink_is_lone_solid(list[index])) {
        return 0;
    }
    String_desc upper(dsc_type_w);
    dsc_assign_w(&upper, &list[index].name);
    dsc_upper_w(&upper);
    for (const Cxf_patch_rule& rule : suffix_rules) {
        String_desc suffix(dsc_type_w);
        dsc_view_cstr_w(&suffix, rule.text);
        const int length = dsc_ends_with_w(&upper, &suffix, 0);
        if (length == 0) {
            continue;
        }
        const Cxf_spot_ink& source = list[index];
        // The cut is made in the original spelling, so the base keeps its case: "Blue_k" has 6
        // units, and 6 - 2 leaves "Blue".
        const String_desc base = dsc_left_w(&source.name, static_cast<int>(dsc_length_w(&source.name)) - length);
        for (std::int32_t i = list.last_index(); i >= 0; --i) {
            const Cxf_spot_ink& candidate = list[i];
            if (candidate.group == source.group && dsc_equals_w(&candidate.name, &base) != 0 &&
                cxf_spot_ink_is_lone_solid(candidate)) {
                // The answer 1 means that a target was found, even when the slot was taken or
                // force is missing; `pending` reports only the latter.
                cxf_spot_ink_list_merge_patch(list, index, i, rule, force, pending);
                return 1;
            }
        }
    }
    return 0;
}

int cxf_spot_ink_list_merge_group(Cxf_spot_ink_list& list, std::int32_t index, bool force, int* pending)
{
    clear_pending(pending);
    const Cxf_spot_ink& source = list[index];
    if (!cxf_spot_ink_is_lone_solid(source)) {
        return 0;
    }
    std::int32_t members = 0;
    std::int32_t solid = -1;
    std::int32_t unmatched = 0;
    std::uint32_t slots = 0;
    for (std::int32_t i = 0; i < list.size(); ++i) {
        if (list[i].group != source.group) {
            continue;
        }
        ++members;
        if (const Cxf_patch_rule* rule = group_rule_of(&list[i].name); rule != nullptr) {
            const std::uint32_t bit = 1U << rule->slot;
            if ((slots & bit) != 0) {
                return 0;
            }
            slots |= bit;
        } else {
            ++unmatched;
            solid = i;
        }
    }
    // A complete ladder, the solid plus slots 0 to 9, has eleven records and still passes. With
    // several unmatched names `solid` would just be the last of them, not a sure target.
    if (members > max_group_records || unmatched > 1) {
        return 0;
    }
    const Cxf_patch_rule* rule = group_rule_of(&source.name);
    if (rule == nullptr || solid < 0 || solid == index) {
        return 0;
    }
    Cxf_spot_ink& target = list[solid];
    // These are the conditions under which the merge accepts slot 0. The name is copied first
    // because the merge removes the record that `source` refers to.
    if (!target.on_substrate[rule->slot] && force && rule->slot == 0) {
        dsc_assign_w(&target.substrate_name, &source.name);
    }
    cxf_spot_ink_list_merge_patch(list, index, solid, *rule, force, pending);
    return 1;
}
