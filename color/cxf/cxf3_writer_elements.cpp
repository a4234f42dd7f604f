#include "color/cxf/cxf3_writer_elements.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>

#include "color/cxf/cxf3_handlers.h"
#include "color/cxf/cxf3_writer_ids.h"
#include "color/cxf/cxf3_writer_internal.h"
#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/cxf/cxf_tool_settings.h"
#include "color/measurement/spectral_table.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

using cxf_xml::add;
using cxf_xml::add_float;
using cxf_xml::add_tag;
using cxf_xml::empty;
using cxf_xml::set;
using cxf_xml::set_float;

namespace {

// Precisions of the numbers written.
constexpr int value_precision = 4;
constexpr int lratio_precision = 2;
constexpr int recipe_precision = 12;

// The metric a tolerance key names; dE2000 for an empty key or one that names no metric.
std::int32_t key_metric(const String_desc* tolerance_key)
{
    std::int32_t metric = cie_metric_de2000;
    if (!empty(tolerance_key) && cie_metric_by_tolerance_key(tolerance_key, &metric) != 1) {
        metric = cie_metric_de2000;
    }
    return metric;
}

// CIE76 weighs nothing, so its difference and tolerance elements take no LRatio (the schema has none).
bool takes_lratio(std::int32_t metric) noexcept
{
    return metric != cie_metric_de76;
}

// The CxF3 element that holds a colour difference by the metric: CMC differences (either weighting)
// go to dEcmc, since the tolerance key "dEcmcTol" names the 2:1 weighting; any metric CxF3 has no
// element for to dE2000.
const char16_t* difference_element(std::int32_t metric)
{
    switch (metric) {
    case cie_metric_de76:
        return u"dE";
    case cie_metric_de94:
        return u"dE94";
    case cie_metric_cmc_11:
    case cie_metric_cmc_21:
        return u"dEcmc";
    default:
        return u"dE2000";
    }
}

// The samples of the spectrum's first row, each after a blank (a table without rows gives 0s).
void spectrum_text(const Spectral_table& spectrum, String_desc* out)
{
    dsc_clear_w(out);
    char16_t number[num_float_chars_max + 1];
    for (std::int32_t k = 0; k < spectrum.samples(); ++k) {
        const char16_t* end = num_float_to_chars_w(spectrum.value(0, k), number, value_precision);
        String_desc piece(dsc_type_w);
        dsc_view_buf_w(&piece, number, static_cast<std::size_t>(end - number));
        dsc_append_cstr_w(out, u" ");
        dsc_append_w(out, &piece);
    }
}

// The recipe's CreationDate is required: the object's date stands in for one that is missing or no date.
void write_recipe(Xml_element* object, const Cxf_recipe& recipe, const String_desc* object_date)
{
    Xml_element* device = add(object, u"DeviceColorValues");
    Xml_element* element = add(device, u"ColorRecipe");
    set(element, u"Units", &recipe.units);
    set(element, u"Name", &recipe.name);
    if (!empty(&recipe.color_specification)) {
        set(element, u"ColorSpecification", &recipe.color_specification);
    }
    String_desc date(dsc_type_w);
    cxf_xml::date_time_text(&recipe.creation_date, object_date, &date);
    add(element, u"CreationDate", &date);
    for (const Cxf_tag& tag : recipe.tags) {
        Xml_element* child = add(element, u"Tag");
        set(child, u"Name", &tag.name);
        set(child, u"Value", &tag.value);
    }
    if (!empty(&recipe.substrate)) {
        add(element, u"Substrate", &recipe.substrate);
    }
    if (!empty(&recipe.process)) {
        add(element, u"Process", &recipe.process);
    }
    for (const Cxf_colorant& colorant : recipe.colorants) {
        Xml_element* child = add(element, u"Colorant");
        set(child, u"Name", &colorant.name);
        String_desc flag(dsc_type_w);
        dsc_assign_cstr_w(&flag, colorant.is_base != 0 ? u"true" : u"false");
        set(child, u"isBase", &flag);
        if (!empty(&colorant.id)) {
            set(child, u"ID", &colorant.id);
        }
        if (!empty(&colorant.part_number)) {
            add(child, u"PartNumber", &colorant.part_number);
        }
        if (colorant.density != 0.0F) {
            add_float(child, u"Density", colorant.density, recipe_precision);
        }
        add_float(child, u"Value", colorant.value, recipe_precision);
    }
}

void write_tool_tags(Xml_element* object, const Cxf_object_fields& fields)
{
    if (fields.measurement_count <= 1 && empty(fields.brand_owner) && empty(fields.brand_owner_contact) &&
        !fields.predicted) {
        return;
    }
    Xml_element* collection = add(object, u"TagCollection");
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, cxf_tool_collection);
    set(collection, u"Name", &name);
    if (fields.measurement_count > 1) {
        String_desc count(dsc_type_w);
        fao_format_w(&count, u"!SL", fields.measurement_count);
        add_tag(collection, cxf_tool_tag_measurement_count, &count);
    }
    if (!empty(fields.brand_owner)) {
        add_tag(collection, cxf_tool_tag_brand_owner, fields.brand_owner);
    }
    if (!empty(fields.brand_owner_contact)) {
        add_tag(collection, cxf_tool_tag_brand_owner_contact, fields.brand_owner_contact);
    }
    if (fields.predicted) {
        String_desc yes(dsc_type_w);
        dsc_view_cstr_w(&yes, u"true");
        add_tag(collection, cxf_tool_tag_halftone_prediction, &yes);
    }
}

bool has_samples(const Spectral_table* spectrum) noexcept
{
    return spectrum != nullptr && spectrum->samples() > 0;
}

// The DeviceFilter names of CxF3; anything else is written as a custom filter with its own text.
constexpr std::array<const char16_t*, 5> known_filters{u"Filter_None", u"Filter_UVExcluded", u"Filter_UVD65",
                                                       u"Filter_Partial", u"Filter_Custom"};

void write_filter(Xml_element* device, const String_desc* filter)
{
    if (empty(filter)) {
        return;
    }
    if (dsc_equals_cstr_w(filter, u"No") != 0) {
        String_desc none(dsc_type_w);
        dsc_view_cstr_w(&none, u"Filter_None");
        add(device, u"DeviceFilter", &none);
        return;
    }
    for (const char16_t* known : known_filters) {
        if (dsc_equals_cstr_w(filter, known) != 0) {
            add(device, u"DeviceFilter", filter);
            return;
        }
    }
    String_desc custom(dsc_type_w);
    dsc_view_cstr_w(&custom, u"Filter_Custom");
    Xml_element* element = add(device, u"DeviceFilter", &custom);
    set(element, u"FilterDescription", filter);
}

// The measurement condition of the ink's device illumination as CxF3 lists it: a listed name in any
// letter case, the ISO 13655 conditions by their number ("M1", "M2 UV-cut"), and the illuminants
// that define M0 and M1 ("A", "D50"). false for anything else (such as "D65"), which is left out.
bool device_illumination(const String_desc* text, String_desc* out)
{
    if (empty(text)) {
        return false;
    }
    String_desc narrow(dsc_type_n);
    dsc_init_encode_ansi_n(&narrow, text);
    std::int32_t condition = cxf_condition_id(&narrow);
    const std::size_t length = dsc_length_w(text);
    const char16_t* units = dsc_unit_ptr_w(text, 0);
    const auto ends_word = [&](std::size_t i) {
        return i == length || !((units[i] >= u'0' && units[i] <= u'9') || (units[i] >= u'A' && units[i] <= u'Z') ||
                                (units[i] >= u'a' && units[i] <= u'z'));
    };
    if (condition == 0 && length >= 2 && (units[0] == u'M' || units[0] == u'm') && units[1] >= u'0' &&
        units[1] <= u'3' && ends_word(2)) {
        condition = cxf_condition_m0 + (units[1] - u'0');
    }
    if (condition == 0 && dsc_compare_nocase_cstr_w(text, u"A") == 0) {
        condition = cxf_condition_m0;
    }
    if (condition == 0 && dsc_compare_nocase_cstr_w(text, u"D50") == 0) {
        condition = cxf_condition_m1;
    }
    return condition != 0 && cxf_condition_name(condition, out);
}

void write_device(Xml_element* spec, const Cxf_spot_ink& ink)
{
    Xml_element* device = add(spec, u"Device");
    if (!empty(&ink.manufacturer)) {
        add(device, u"Manufacturer", &ink.manufacturer);
    }
    if (!empty(&ink.model)) {
        if (empty(&ink.calibration_date)) {
            add(device, u"Model", &ink.model);
        } else {
            String_desc model(dsc_type_w);
            fao_format_w(&model, u"!AS DeviceCalibrationDate=\"!AS\"", &ink.model, &ink.calibration_date);
            add(device, u"Model", &model);
        }
    }
    if (!empty(&ink.serial_number)) {
        add(device, u"SerialNumber", &ink.serial_number);
    }
    write_filter(device, &ink.device_filter);
    String_desc illumination(dsc_type_w);
    if (device_illumination(&ink.device_illumination, &illumination)) {
        add(device, u"DeviceIllumination", &illumination);
    }
    Xml_element* polarization = add(device, u"DevicePolarization");
    polarization->set_text_bool(ink.device_polarization != 0);
}

// TristimulusSpec: the ink's illuminant and observer (with `defaults`, the default conditions of CxF
// imports for an empty one) and its method, "unknown" when it has none.
void write_tristimulus(Xml_element* spec, const Cxf_spot_ink& ink, bool defaults)
{
    Xml_element* tristimulus = add(spec, u"TristimulusSpec");
    String_desc text(dsc_type_w);
    if (defaults && empty(&ink.illuminant)) {
        static_cast<void>(cxf_illuminant_name(cxf_illuminant_id(&ink.illuminant), &text));
        add(tristimulus, u"Illuminant", &text);
    } else {
        add(tristimulus, u"Illuminant", &ink.illuminant);
    }
    if (defaults && empty(&ink.observer)) {
        static_cast<void>(cxf_observer_name(cxf_observer_id(&ink.observer), &text));
        add(tristimulus, u"Observer", &text);
    } else {
        add(tristimulus, u"Observer", &ink.observer);
    }
    if (empty(&ink.method)) {
        String_desc unknown(dsc_type_w);
        dsc_view_cstr_w(&unknown, u"unknown");
        add(tristimulus, u"Method", &unknown);
    } else {
        add(tristimulus, u"Method", &ink.method);
    }
}

// A MeasurementSpec with the measurement type and the ink's geometry, the two children CxF3 requires
// of every one. Returns it, for the optional children that follow.
Xml_element* add_measurement_spec(Xml_element* spec, const Cxf_spot_ink& ink, const char16_t* type)
{
    Xml_element* measurement = add(spec, u"MeasurementSpec");
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, type);
    add(measurement, u"MeasurementType", &text);

    Xml_element* geometry = add(measurement, u"GeometryChoice");
    if (dsc_equals_cstr_w(&ink.geometry, u"d/8") != 0) {
        if (empty(&ink.sphere_geometry)) {
            dsc_view_cstr_w(&text, u"Diffuse");
            add(geometry, u"SphereGeometry", &text);
        } else {
            add(geometry, u"SphereGeometry", &ink.sphere_geometry);
        }
    } else {
        Xml_element* angle = add(geometry, u"SingleAngle");
        dsc_view_cstr_w(&text, u"Annular");
        add(angle, u"SingleAngleConfiguration", &text);
        // The record keeps "measurement/illumination"; only the 45/0 geometry is written that way
        // round, every other as 0/45 (the common instruments).
        const bool swapped = dsc_equals_cstr_w(&ink.geometry, u"45.0/0.0") != 0;
        add_float(angle, u"IlluminationAngle", swapped ? 0.0F : 45.0F, value_precision);
        add_float(angle, u"MeasurementAngle", swapped ? 45.0F : 0.0F, value_precision);
    }
    return measurement;
}

// The MeasurementSpec of a measured ink: its spectral sampling, calibration standard, aperture,
// backing and instrument besides.
void write_measurement_spec(Xml_element* spec, const Cxf_spot_ink& ink)
{
    Xml_element* measurement = add_measurement_spec(spec, ink, u"Spectrum_Reflectance");
    if (const Spectral_table* sampling = cxf_spot_ink_sampling_spectrum(ink); sampling != nullptr) {
        Xml_element* range = add(measurement, u"WavelengthRange");
        String_desc number(dsc_type_w);
        // Rounded: a sampling computed in floats may lie a little below the whole number it means.
        fao_format_w(&number, u"!SL", static_cast<std::int32_t>(std::lround(sampling->first())));
        set(range, u"StartWL", &number);
        fao_format_w(&number, u"!SL", static_cast<std::int32_t>(std::lround(sampling->step())));
        set(range, u"Increment", &number);
    }
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, u"XRGA");
    add(measurement, u"CalibrationStandard", &text);
    if (!empty(&ink.aperture)) {
        add(measurement, u"Aperture", &ink.aperture);
    }
    if (!empty(&ink.backing)) {
        add(measurement, u"Backing", &ink.backing);
    }
    write_device(measurement, ink);
}

}  // namespace

Xml_element* cxf_write_object(Xml_element* collection, const Cxf_object_fields& fields)
{
    const bool reference = !empty(fields.standard_ref);
    if (reference && !has_samples(fields.spectrum) && fields.lab == nullptr) {
        return nullptr;
    }
    Xml_element* object = add(collection, u"Object");
    String_desc standard(dsc_type_w);
    dsc_view_cstr_w(&standard, u"Standard");
    set(object, u"ObjectType", &standard);
    set(object, u"Id", fields.id);
    set(object, u"Name", fields.name);
    add(object, u"CreationDate", fields.date);
    if (!empty(fields.comment)) {
        add(object, u"Comment", fields.comment);
    }

    if (has_samples(fields.spectrum)) {
        Xml_element* values = add(object, u"ColorValues");
        String_desc text(dsc_type_w);
        spectrum_text(*fields.spectrum, &text);
        Xml_element* spectrum = add(values, u"ReflectanceSpectrum", &text);
        set(spectrum, u"ColorSpecification", fields.spec_id);
    } else if (fields.lab != nullptr) {
        Xml_element* values = add(object, u"ColorValues");
        Xml_element* lab = add(values, u"ColorCIELab");
        set(lab, u"ColorSpecification", fields.spec_id);
        add_float(lab, u"L", fields.lab->x, value_precision);
        add_float(lab, u"A", fields.lab->y, value_precision);
        add_float(lab, u"B", fields.lab->z, value_precision);
    }

    if (reference) {
        Xml_element* differences = add(object, u"ColorDifferenceValues");
        Xml_element* delta = add(differences, u"DeltaCIELab");
        set(delta, u"ColorSpecification", fields.spec_id);
        set(delta, u"StandardRef", fields.standard_ref);
        const std::int32_t metric = key_metric(fields.tolerance_key);
        Xml_element* value = add_float(delta, difference_element(metric), fields.difference, value_precision);
        if (takes_lratio(metric)) {
            set_float(value, u"LRatio", fields.lratio, lratio_precision);
        }
    }

    if (fields.recipe != nullptr && fields.recipe->colorants.size() > 0) {
        write_recipe(object, *fields.recipe, fields.date);
    }
    write_tool_tags(object, fields);
    return object;
}

Xml_element* cxf_write_color_spec(Xml_element* collection, const Cxf_spot_ink& ink, const String_desc* id)
{
    Xml_element* spec = add(collection, u"ColorSpecification");
    set(spec, u"Id", id);
    // The Lab values of a Lab-only ink are tristimulus values: the ColorSpecification says their
    // conditions, those of CxF imports standing in for conditions not known. CxF3 requires a
    // MeasurementSpec in every ColorSpecification: colorimetric reflectance, in the ink's geometry.
    if (ink.lab_only != 0) {
        write_tristimulus(spec, ink, true);
        add_measurement_spec(spec, ink, u"Colorimetric_Reflectance");
        return spec;
    }
    if (!empty(&ink.illuminant) && !empty(&ink.observer)) {
        write_tristimulus(spec, ink, false);
    }
    write_measurement_spec(spec, ink);
    if (ink.gloss_angle != 0) {
        Xml_element* physical = add(spec, u"PhysicalAttributes");
        Xml_element* gloss = add_float(physical, u"Gloss", ink.gloss, value_precision);
        String_desc method(dsc_type_w);
        fao_format_w(&method, u"GlossAngle:!UL", static_cast<std::uint32_t>(ink.gloss_angle));
        set(gloss, u"Method", &method);
    }
    return spec;
}

Xml_element* cxf_write_qc(Xml_element* quality_control, const String_desc* spec_id, const String_desc* object_id,
                          const String_desc* ink_name, const Cxf_spot_ink& ink, std::int32_t slot)
{
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, cxf_namespace_uri(Cxf_namespace::qc));
    set(quality_control, u"xmlns", &text);
    dsc_view_cstr_w(&text, cxf_quality_control_name);
    set(quality_control, u"Name", &text);

    Xml_element* qc_set = cxf_xml::add_bare(quality_control, u"QCSet");
    set(qc_set, u"Name", ink_name);
    set(qc_set, u"StandardRef", object_id);
    Xml_element* tolerance_set = add(qc_set, u"ToleranceSet");
    set(tolerance_set, u"ColorSpecification", spec_id);
    Xml_element* lab = add(tolerance_set, u"CIELabTolerances");
    String_desc key(dsc_type_w);
    cxf_xml::tolerance_element_name(&ink.tolerance_key, &key);
    Xml_element* tolerance = cxf_xml::add_float_named(lab, &key, ink.tolerance, value_precision);
    if (takes_lratio(key_metric(&key))) {
        set_float(tolerance, u"LRatio", ink.lratio, lratio_precision);
    }

    Xml_element* custom = add(tolerance_set, u"CustomTolerances");
    Xml_element* metamerism = add(custom, u"Tol");
    dsc_view_cstr_w(&text, cxf_tol_metamerism_index);
    set(metamerism, u"Label", &text);
    add_float(metamerism, u"max", ink.metameric_index, value_precision);
    add_float(metamerism, u"min", 0.0F, value_precision);

    // Certification goes without saying for the solid alone: the solid says it only when another
    // slot is certified too or it is not, and any other slot says it when certified.
    constexpr std::uint32_t solid_only = 1U << cxf_solid_slot;
    const bool says = slot == cxf_solid_slot ? cxf_spot_ink_certify_mask(ink) != solid_only : ink.is_certified(slot);
    if (says) {
        Xml_element* certify = add(custom, u"Tol");
        dsc_view_cstr_w(&text, cxf_tol_certify);
        set(certify, u"Label", &text);
        cxf_xml::add_int(certify, u"max", ink.is_certified(slot) ? 1U : 0U);
        cxf_xml::add_int(certify, u"min", 0U);
    }
    return qc_set;
}

Xml_element* cxf_write_measurement_set(Xml_element* entry, bool shared, bool on_substrate, std::int32_t position,
                                       const Cxf_spot_ink& ink)
{
    const bool* measured = on_substrate ? ink.on_substrate : ink.over_black;
    bool any = false;
    for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
        any = any || measured[j];
    }
    if (!any) {
        return nullptr;
    }
    Xml_element* set_element = cxf_xml::add_bare(entry, u"sic:MeasurementSet");
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, on_substrate ? u"Substrate" : u"Process_Black");
    set(set_element, u"Background", &text);
    const std::uint32_t n = static_cast<std::uint32_t>(position) + 1U;
    for (std::int32_t j = 0; j < cxf_slot_count; ++j) {
        if (!measured[j]) {
            continue;
        }
        Xml_element* measurement = cxf_xml::add_bare(set_element, u"sic:Measurement");
        fao_format_w(&text, u"!.1G", static_cast<float>(j) * 10.0F);
        set(measurement, u"TintLevel", &text);
        cxf_patch_object_id(on_substrate, j, shared, n, &text);
        set(measurement, u"ObjectRef", &text);
    }
    return set_element;
}
