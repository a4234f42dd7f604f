/*
 * Answers questions about a CxF document already held in memory and adds a few kinds of record to
 * its lists without duplicates. The getters that copy colour values or spectra by object index
 * test the index first and return 0 when it is outside the list, while the yes/no tests, the names
 * and the tint by index go straight to the object and need an index already known to be good.
 * Apart from objects by Id, which the object list looks up itself, finds are linear scans where
 * the first match wins. The pointers they return point into the caller's data and must not outlive
 * it. The adders call the matching finder first, so what counts as a duplicate is exactly what a
 * find would return.
 */
#include "color/cxf/cxf_queries.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/measurement/spectral_table.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/number_text.h"

namespace {

// The step of a spectrum whose ColorSpecification is not consulted, nm.
constexpr float default_step_nm = 10.0F;

// An empty document refuses any index, since the count is then 0.
bool in_objects(const Cxf_document& document, std::int32_t i) noexcept
{
    return i >= 0 && i < document.objects.count();
}

// No bounds test happens here; the caller must have checked `i`, usually through `in_objects`.
const Cxf_object& object_at(const Cxf_document& document, std::int32_t i) noexcept
{
    return document.objects.objects[i];
}

// `size` must be at least 4, because four channels are written whatever it is. Elements from 4 on
// are left for the caller to fill.
void put_cmyk(const Cxf_cmyk& channels, Float_array* out, std::int32_t size)
{
    out->set_size(size);
    (*out)[0] = channels.cyan;
    (*out)[1] = channels.magenta;
    (*out)[2] = channels.yellow;
    (*out)[3] = channels.black;
}

}  // namespace

// ---- Objects by Id.

const Cxf_object* cxf_document_find_object(const Cxf_document& document, const String_desc* id) noexcept
{
    return document.objects.find(id);
}

int cxf_document_object_position(const Cxf_document& document, const String_desc* id, std::int32_t* position) noexcept
{
    return document.objects.position_of(id, position);
}

std::int32_t cxf_document_object_count(const Cxf_document& document) noexcept
{
    return document.objects.count();
}

std::int32_t cxf_document_ink_entry_count(const Cxf_document& document) noexcept
{
    return document.ink_entries.size();
}

// ---- Colour values of object i.

int cxf_document_object_lab(const Cxf_document& document, std::int32_t i, Float3* lab) noexcept
{
    // Only the index decides the result: an object without a Lab ColorSpecification still gives 1
    // and whatever its Lab fields hold. Ask `cxf_document_object_has_lab` first when that
    // difference matters.
    if (!in_objects(document, i)) {
        return 0;
    }
    const Cxf_color_values& values = object_at(document, i).color_values;
    *lab = Float3{values.lab_l, values.lab_a, values.lab_b};
    return 1;
}

int cxf_document_object_srgb(const Cxf_document& document, std::int32_t i, std::int32_t rgb[3]) noexcept
{
    if (!in_objects(document, i)) {
        return 0;
    }
    const Cxf_color_values& values = object_at(document, i).color_values;
    rgb[0] = values.srgb_r;
    rgb[1] = values.srgb_g;
    rgb[2] = values.srgb_b;
    return 1;
}

int cxf_document_object_cmyk(const Cxf_document& document, std::int32_t i, Float_array* out)
{
    if (!in_objects(document, i)) {
        return 0;
    }
    put_cmyk(object_at(document, i).device_values.cmyk, out, 4);
    return 1;
}

int cxf_document_object_cmyk_plus_n(const Cxf_document& document, std::int32_t i, Float_array* out)
{
    if (!in_objects(document, i)) {
        return 0;
    }
    const Cxf_device_values& device = object_at(document, i).device_values;
    const std::int32_t spots = device.spot_percentages.size();
    // The whole result is built apart, so that running out of storage leaves `out` as it was.
    Float_array values;
    // Spot colours follow the process channels in list order: with two spots the array has six
    // values, the spots at positions 4 and 5.
    put_cmyk(device.cmyk_plus_n, &values, 4 + spots);
    for (std::int32_t s = 0; s < spots; ++s) {
        values[4 + s] = device.spot_percentages[s].percentage;
    }
    *out = std::move(values);
    return 1;
}

int cxf_document_object_device_values(const Cxf_document& document, std::int32_t i, Float_array* out)
{
    if (!in_objects(document, i)) {
        return 0;
    }
    const Cxf_device_values& device = object_at(document, i).device_values;
    // A non-empty ColorSpecification reference is the sign that the object carries that kind of
    // device value, so zero channels still count as given. CMYKPlusN wins when both are there;
    // with neither, the result is 0 and `out` keeps its content.
    if (!dsc_is_empty_w(&device.cmyk_plus_n_color_specification)) {
        return cxf_document_object_cmyk_plus_n(document, i, out);
    }
    if (!dsc_is_empty_w(&device.cmyk_color_specification)) {
        return cxf_document_object_cmyk(document, i, out);
    }
    return 0;
}

// ---- Tests and texts of object i.

int cxf_document_object_has_lab(const Cxf_document& document, std::int32_t i) noexcept
{
    // The index must be valid, as it is not tested here. The Lab numbers themselves are not looked
    // at, so a Lab of 0, 0, 0 with a specification still counts.
    return dsc_is_empty_w(&object_at(document, i).color_values.lab_color_specification) ? 0 : 1;
}

int cxf_document_object_has_spectra(const Cxf_document& document, std::int32_t i) noexcept
{
    return object_at(document, i).color_values.spectra.empty() ? 0 : 1;
}

int cxf_document_object_has_standard_ref(const Cxf_document& document, std::int32_t i,
                                         const String_desc* standard_ref) noexcept
{
    // An empty reference is refused up front, since it would otherwise match objects whose own
    // delta reference is empty.
    if (dsc_is_empty_w(standard_ref)) {
        return 0;
    }
    return dsc_equals_w(&object_at(document, i).color_difference.delta_standard_ref, standard_ref) != 0 ? 1 : 0;
}

void cxf_document_object_name(const Cxf_document& document, std::int32_t i, String_desc* out)
{
    dsc_assign_w(out, &object_at(document, i).name);
}

void cxf_document_object_guid(const Cxf_document& document, std::int32_t i, String_desc* out)
{
    dsc_assign_w(out, &object_at(document, i).guid);
}

float cxf_document_object_tint_percent(const Cxf_document& document, std::int32_t i) noexcept
{
    return cxf_object_tint_percent(object_at(document, i));
}

// ---- Single objects.

int cxf_object_lab_values(const Cxf_object& object, String_desc* specification, Float3* lab)
{
    const Cxf_color_values& values = object.color_values;
    // The specification is written before the test, so a caller that gets 0 finds it emptied,
    // while `lab` is untouched.
    if (specification != nullptr) {
        dsc_assign_w(specification, &values.lab_color_specification);
    }
    if (dsc_is_empty_w(&values.lab_color_specification)) {
        return 0;
    }
    *lab = Float3{values.lab_l, values.lab_a, values.lab_b};
    return 1;
}

// The quantity counts as a tint only when its units are exactly the tint percent text; "50" in
// those units gives 50, in other units 0. A result of 0 can therefore mean a tint of 0 or no
// usable tint at all.
float cxf_object_tint_percent(const Cxf_object& object) noexcept
{
    const Cxf_physical_attributes& physical = object.physical_attributes;
    if (dsc_equals_cstr_w(&physical.quantity_units, cxf3_detail::tint_percent_units) == 0) {
        return 0.0F;
    }
    // The number that begins the text, as the element handlers convert numbers: trailing text is
    // ignored and an empty text leaves the 0, as does a value no float holds (which the reading of a
    // document refuses).
    float tint = 0.0F;
    static_cast<void>(cxf3_detail::read_number_text(&physical.quantity, &tint));
    return tint;
}

// Succeeds only for a CMYKPlusN colour with all four process channels at 0 and exactly one spot
// above 0. Spots at 0 are ignored: percentages 0, 40, 0 give the second spot and 40, whereas 10,
// 40 give 0.
int cxf_object_single_spot(const Cxf_object& object, String_desc* name, float* percentage)
{
    const Cxf_device_values& device = object.device_values;
    const Cxf_cmyk& process = device.cmyk_plus_n;
    if (dsc_is_empty_w(&device.cmyk_plus_n_color_specification) || process.cyan != 0.0F || process.magenta != 0.0F ||
        process.yellow != 0.0F || process.black != 0.0F || device.spot_percentages.empty()) {
        return 0;
    }
    const Cxf_spot_percentage* single = nullptr;
    for (const Cxf_spot_percentage& spot : device.spot_percentages) {
        if (spot.percentage > 0.0F) {
            if (single != nullptr) {
                return 0;
            }
            single = &spot;
        }
    }
    if (single == nullptr) {
        return 0;
    }
    // The outputs are written only after the whole list has been seen, so a second inked spot
    // found late leaves them unchanged. Either may be null.
    if (name != nullptr) {
        dsc_assign_w(name, &single->name);
    }
    if (percentage != nullptr) {
        *percentage = single->percentage;
    }
    return 1;
}

int cxf_object_is_blank(const Cxf_object& object) noexcept
{
    const Cxf_device_values& device = object.device_values;
    const auto process_zero = [](const Cxf_cmyk& c) {
        return c.cyan == 0.0F && c.magenta == 0.0F && c.yellow == 0.0F && c.black == 0.0F;
    };
    // Plain CMYK is judged first and alone: when it is present, the CMYKPlusN values are not
    // consulted, the reverse of the order in `cxf_document_object_device_values`.
    if (!dsc_is_empty_w(&device.cmyk_color_specification)) {
        return process_zero(device.cmyk) ? 1 : 0;
    }
    if (!dsc_is_empty_w(&device.cmyk_plus_n_color_specification)) {
        if (!process_zero(device.cmyk_plus_n)) {
            return 0;
        }
        for (const Cxf_spot_percentage& spot : device.spot_percentages) {
            // Any value other than 0 counts as ink here, even a negative one, which
            // `cxf_object_single_spot` would ignore.
            if (spot.percentage != 0.0F) {
                return 0;
            }
        }
        return 1;
    }
    // Without device values nothing shows that the object is bare, so it is not reported as blank.
    return 0;
}

void cxf_object_comment(const Cxf_object& object, String_desc* out)
{
    dsc_assign_w(out, &object.comment);
}

void cxf_object_creation_date(const Cxf_object& object, String_desc* out)
{
    dsc_assign_w(out, &object.creation_date);
}

int cxf_document_object_spectrum(const Cxf_document& document, std::int32_t i, std::int32_t j, std::int32_t row,
                                 Spectral_table* table)
{
    if (!in_objects(document, i)) {
        return 0;
    }
    const Cxf_list<Cxf_spectrum>& spectra = object_at(document, i).color_values.spectra;
    if (j < 0 || j >= spectra.size()) {
        return 0;
    }
    // The spectrum is converted into a local table first, so a failed conversion leaves the
    // caller's table alone. The order of the two calls matters: `init` takes its sample count,
    // first wavelength and step from the converted table.
    Spectral_table values;
    if (cxf_spectrum_to_table(spectra[j], spectra[j].start_wl, default_step_nm, &values) == 0 ||
        table->init(values.samples(), values.first(), values.step(), 1) == 0) {
        return 0;
    }
    for (std::int32_t k = 0; k < values.samples(); ++k) {
        table->set_value(row, k, values.value(0, k));
    }
    return 1;
}

// ---- Other finds.

Cxf_ink_entry* cxf_document_find_ink_entry(Cxf_document& document, const String_desc* name) noexcept
{
    // The name must match exactly. The entry returned is the document's own, so changes made
    // through it change the document.
    for (Cxf_ink_entry& entry : document.ink_entries) {
        if (dsc_equals_w(&entry.spot_ink_name, name) != 0) {
            return &entry;
        }
    }
    return nullptr;
}

const Cxf_measurement_set* cxf_ink_entry_find_set(const Cxf_ink_entry& entry, const String_desc* background) noexcept
{
    for (const Cxf_measurement_set& set : entry.measurement_sets) {
        if (dsc_equals_w(&set.background, background) != 0) {
            return &set;
        }
    }
    return nullptr;
}

Cxf_measurement_set* cxf_ink_entry_find_set(Cxf_ink_entry& entry, const String_desc* background) noexcept
{
    // The cast only removes the const added by `std::as_const`; the entry came in as mutable, so
    // writing through the result is allowed. Both overloads thus share one search.
    return const_cast<Cxf_measurement_set*>(cxf_ink_entry_find_set(std::as_const(entry), background));
}

int cxf_measurement_set_find_tint(const Cxf_measurement_set& set, float tint, String_desc* object_ref,
                                  String_desc* spectrum_name)
{
    for (const Cxf_measurement& measurement : set.measurements) {
        // Tints are compared for exact equality: 50 finds 50 but not 49.99, so callers should pass
        // a level as it is stored. The first match ends the search, and without one both outputs
        // stay as they were.
        if (measurement.tint_level == tint) {
            if (object_ref != nullptr) {
                dsc_assign_w(object_ref, &measurement.object_ref);
            }
            if (spectrum_name != nullptr) {
                dsc_assign_w(spectrum_name, &measurement.reflectance_spectrum_name);
            }
            return 1;
        }
    }
    return 0;
}

// A failed search sets `*out` to null, unlike the two finders below, which leave it as it was;
// their callers must rely on the return value or initialise the pointer.
int cxf_document_find_color_spec(const Cxf_document& document, const String_desc* id,
                                 const Cxf_color_spec** out) noexcept
{
    for (const Cxf_color_spec& spec : document.color_specs) {
        if (dsc_equals_w(&spec.id, id) != 0) {
            *out = &spec;
            return 1;
        }
    }
    *out = nullptr;
    return 0;
}

int cxf_document_find_qc_set(const Cxf_document& document, const String_desc* name, const String_desc* standard_ref,
                             const Cxf_qc_set** out) noexcept
{
    for (const Cxf_qc_set& set : document.qc_sets) {
        // Name and standard reference must both match, so one ink name may own several sets, each
        // for a different standard.
        if (dsc_equals_w(&set.name, name) != 0 && dsc_equals_w(&set.standard_ref, standard_ref) != 0) {
            *out = &set;
            return 1;
        }
    }
    return 0;
}

int cxf_qc_set_find_tolerance_set(const Cxf_qc_set& set, const String_desc* color_spec_id,
                                  const Cxf_tolerance_set** out) noexcept
{
    for (const Cxf_tolerance_set& tolerance_set : set.tolerance_sets) {
        if (dsc_equals_w(&tolerance_set.color_specification, color_spec_id) != 0) {
            *out = &tolerance_set;
            return 1;
        }
    }
    return 0;
}

const Cxf_colorant* cxf_recipe_find_colorant(const Cxf_recipe& recipe, const String_desc* name)
{
    for (const Cxf_colorant& colorant : recipe.colorants) {
        // Colorant names are compared ignoring case, unlike the exact comparisons of the other
        // finds here.
        if (dsc_compare_nocase_w(&colorant.name, name) == 0) {
            return &colorant;
        }
    }
    return nullptr;
}

// ---- Additions.

int cxf_recipe_add_colorant(Cxf_recipe& recipe, const Cxf_colorant& colorant)
{
    // The colorant already in the recipe is kept: adding "CYAN" after "Cyan" returns 0 and leaves
    // the first one's values alone.
    if (cxf_recipe_find_colorant(recipe, &colorant.name) != nullptr) {
        return 0;
    }
    recipe.colorants.add(colorant);
    return 1;
}

int cxf_qc_set_add_tolerance_set(Cxf_qc_set& set, const Cxf_tolerance_set& tolerance_set)
{
    const Cxf_tolerance_set* existing = nullptr;
    // Only the ColorSpecification id makes a duplicate; a set with different tolerances for the
    // same id is refused, not merged. `existing` is there only because the finder needs an output.
    if (cxf_qc_set_find_tolerance_set(set, &tolerance_set.color_specification, &existing) != 0) {
        return 0;
    }
    set.tolerance_sets.add(tolerance_set);
    return 1;
}

int cxf_document_add_qc_set(Cxf_document& document, const Cxf_qc_set& qc_set)
{
    const Cxf_qc_set* existing = nullptr;
    // The key is the pair of name and standard reference, the same one the finder uses, so two
    // sets differing in either can stand side by side.
    if (cxf_document_find_qc_set(document, &qc_set.name, &qc_set.standard_ref, &existing) != 0) {
        return 0;
    }
    document.qc_sets.add(qc_set);
    return 1;
}

// Relies on the measurements being in ascending order of tint and keeps them so. With 10, 50, 100
// in the set, a new 70 steps past 100, stops at 50 and goes in at position 2. A repeated tint
// leaves the earlier measurement in place.
void cxf_measurement_set_insert(Cxf_measurement_set& set, const Cxf_measurement& measurement)
{
    // From the last measurement down: the new tint goes right after the first one below it, and a
    // tint already there is not added twice.
    const float tint = measurement.tint_level;
    std::int32_t at = set.measurements.size();
    while (at > 0) {
        const float previous = set.measurements[at - 1].tint_level;
        if (tint == previous) {
            return;
        }
        if (tint > previous) {
            break;
        }
        --at;
    }
    // `at` is 0 here when the set is empty or the new tint lies below all the others, which puts
    // the measurement at the front.
    set.measurements.insert_at(at, measurement);
}

// Orders larger lists first: a negative result puts `list_a` ahead. Counts are compared before
// contents, so 5 elements against 3 give -2 without either list being read.
int cxf_float_list_compare(std::int32_t count_a, const Float3* list_a, const Float3* list_b,
                           std::int32_t count_b) noexcept
{
    if (count_a != count_b) {
        // Counts are never negative; the difference is taken wide so that no pair of counts overflows.
        const std::int64_t difference = std::int64_t{count_b} - count_a;
        return static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
    }
    // The first differing `x` decides, the larger one coming first: 3, 5 against 3, 4 gives -1.
    // Since `y` and `z` take no part, a result of 0 means equal counts and no ordering difference
    // in `x`, not identical elements.
    for (std::int32_t k = 0; k < count_a; ++k) {
        if (list_a[k].x > list_b[k].x) {
            return -1;
        }
        if (list_b[k].x > list_a[k].x) {
            return 1;
        }
    }
    return 0;
}
