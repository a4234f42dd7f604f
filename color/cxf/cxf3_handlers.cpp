// The bodies of the CxF3 element handlers: what each element stores in the record it belongs to.
// The shapes that test the records first, and the table that binds bodies to element pairs, are in
// cxf3_handlers_internal.h and cxf3_handler_table.cpp.
#include "color/cxf/cxf3_handlers.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_queries.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"

namespace cxf3_detail {

// ---- Conversions.

bool read_attribute(const Xml_element* element, const char16_t* attribute, String_desc* field)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, attribute);
    return element->get_attribute(&name, field) != 0;
}

namespace {

// The FileInformation tags the import reads as numbers (cxf_import.cpp).
constexpr std::array<const char16_t*, 3> number_file_tags{u"AllowedTolerance", u"AllowedMetamericIndex", u"GlossValue"};

}  // namespace

void refuse_value(Cxf_document& d, const Xml_element* element) noexcept
{
    if (!d.refused_value.found) {
        d.refused_value = {true, element->line};
    }
}

Num_real_status read_number_text(const String_desc* text, float* field)
{
    const std::u16string_view units(text->text_w(), dsc_length_w(text));
    const Num_real number = num_read_real_w(units);
    switch (number.status) {
    case Num_real_status::number:
        *field = number.value;
        break;
    case Num_real_status::refused:
        break;
    case Num_real_status::none:
        // A blank text leaves the field; any other text without a number stores 0.
        if (units.find_first_not_of(u" \t") != std::u16string_view::npos) {
            *field = 0.0F;
        }
        break;
    }
    return number.status;
}

void read_number(Cxf_document& d, const Xml_element* element, const String_desc* text, float* field)
{
    if (read_number_text(text, field) == Num_real_status::refused) {
        refuse_value(d, element);
    }
}

bool is_number_file_tag(const String_desc* name)
{
    return std::any_of(number_file_tags.begin(), number_file_tags.end(),
                       [name](const char16_t* tag) { return dsc_equals_cstr_w(name, tag) != 0; });
}

bool read_attribute_number(Cxf_document& d, const Xml_element* element, const char16_t* attribute, float* field)
{
    String_desc value(dsc_type_w);
    if (!read_attribute(element, attribute, &value)) {
        return false;
    }
    read_number(d, element, &value, field);
    return true;
}

void read_integer(const String_desc* text, std::int32_t* field)
{
    static_cast<void>(num_parse_int_whole_w(text, field));
}

std::int32_t flag_of(const String_desc* text)
{
    return dsc_compare_nocase_cstr_w(text, u"true") == 0 ? 1 : 0;
}

namespace {

// A Name and Value pair appended to a list of tags.
void append_tag(Cxf_list<Cxf_tag>& tags, const Xml_element* element)
{
    Cxf_tag tag;
    read_attribute(element, u"Name", &tag.name);
    read_attribute(element, u"Value", &tag.value);
    tags.add(tag);
}

// The integer value of the first tag of that name, 0 when there is none.
std::int32_t tag_integer(const Cxf_tag_collection& collection, const char16_t* name)
{
    std::int32_t value = 0;
    for (const Cxf_tag& tag : collection.tags) {
        if (dsc_equals_cstr_w(&tag.name, name) != 0) {
            read_integer(&tag.value, &value);
            break;
        }
    }
    return value;
}

// A target patch is named after its place on the chart: page, row and column of its "Location".
void name_by_location(Cxf_object& object)
{
    for (const Cxf_tag_collection& collection : object.tag_collections) {
        if (dsc_equals_cstr_w(&collection.name, u"Location") != 0) {
            const std::int32_t page = tag_integer(collection, u"Page");
            const std::int32_t row = tag_integer(collection, u"Row");
            const std::int32_t column = tag_integer(collection, u"Column");
            fao_format_w(&object.name, u"P!UL R!UL C!UL", page, row, column);
            return;
        }
    }
}

// An object measured twice, once without name and once as "SPI/SPE" (specular component included
// and excluded), becomes two objects: the first keeps the unnamed spectrum, the second, whose Id and
// Name end in "_SPI/SPE", the other. The first is stored here; the caller stores the second.
void split_spi_spe(Cxf_document& d, Cxf_object& object)
{
    Cxf_list<Cxf_spectrum>& spectra = object.color_values.spectra;
    if (spectra.size() != 2 || !dsc_is_empty_w(&spectra[0].name) ||
        dsc_equals_cstr_w(&spectra[1].name, u"SPI/SPE") == 0) {
        return;
    }
    const std::int32_t before = d.objects.count();
    const std::int32_t stored = d.objects.add_indexed(object);
    // Only a copy stored now loses its second spectrum: an earlier object of the same Id is kept as
    // it was read.
    if (stored == before) {
        d.objects.objects[stored].color_values.spectra.remove_range(1, 1);
    }
    dsc_append_cstr_w(&object.id, u"_SPI/SPE");
    dsc_append_cstr_w(&object.name, u"_SPI/SPE");
    spectra.remove_range(0, 1);
}

}  // namespace

// ---- Elements whose content the model does not keep.

int enter_walk_only(void*, Xml_element*)
{
    return 1;
}

int enter_keep_nothing(void*, Xml_element*)
{
    return 0;
}

// ---- File level.

int file_tag(Cxf_document& d, const Xml_element* element)
{
    String_desc name(dsc_type_w);
    String_desc value(dsc_type_w);
    if (read_attribute(element, u"Name", &name) && read_attribute(element, u"Value", &value)) {
        if (is_number_file_tag(&name)) {
            float number = 0.0F;
            read_number(d, element, &value, &number);
        }
        d.tag_names.add(name);
        d.tag_values.add(value);
    }
    return 1;
}

// ---- Objects.

void fill_object(Cxf_document& d, Cxf_object& object, const Xml_element* element)
{
    read_attribute(element, u"ObjectType", &object.object_type);
    read_attribute(element, u"Name", &object.name);
    read_attribute(element, u"Id", &object.id);
    read_attribute(element, u"GUID", &object.guid);
    d.current_physical_attributes = &object.physical_attributes;
}

void store_object(Cxf_document& d, Cxf_object& object)
{
    if (d.import_mode == cxf_import_targets) {
        name_by_location(object);
    }
    split_spi_spe(d, object);
    d.objects.add_indexed(object);
    d.current_physical_attributes = nullptr;
}

// A collection named "Location" places a target patch on a chart: the document then holds targets.
int tag_collection(Cxf_document& d, const Xml_element* element)
{
    if (d.current_object == nullptr) {
        return 0;
    }
    Cxf_tag_collection collection;
    read_attribute(element, u"Name", &collection.name);
    if (dsc_equals_cstr_w(&collection.name, u"Location") != 0) {
        d.import_mode = cxf_import_targets;
    }
    d.current_object->tag_collections.add(collection);
    return 1;
}

int collection_tag(Cxf_object& object, const Xml_element* element)
{
    if (object.tag_collections.empty()) {
        return 0;
    }
    append_tag(object.tag_collections[object.tag_collections.last_index()].tags, element);
    return 1;
}

void fill_spectrum(Cxf_document& d, Cxf_spectrum& spectrum, const Xml_element* element)
{
    String_desc prefix(dsc_type_w);
    xml_get_prefix(&element->name, &prefix);
    if (!dsc_is_empty_w(&prefix)) {
        xml_get_local_name(&element->name, &spectrum.element_name);
    }
    read_attribute(element, u"Name", &spectrum.name);
    read_attribute(element, u"ColorSpecification", &spectrum.color_specification);
    read_attribute(element, u"MeasureDate", &spectrum.measure_date);
    read_attribute_number(d, element, u"StartWL", &spectrum.start_wl);
    // Most spectra fit the buffer and are read once; a longer one is counted, then read whole. A value
    // no float holds ends the values and refuses the document.
    std::array<float, cxf_spectrum_capacity> buffer{};
    std::int32_t count = cxf_spectrum_capacity;
    bool refused = false;
    if (element->get_text_reals(buffer.data(), &count, &refused) == 1) {
        spectrum.values.set_size(count);
        std::copy_n(buffer.data(), count, spectrum.values.data());
    } else {
        std::int32_t total = 0;
        static_cast<void>(element->get_text_reals(nullptr, &total, &refused));
        count = std::min(total, cxf_spectrum_read_limit);
        spectrum.values.set_size(count);
        static_cast<void>(element->get_text_reals(spectrum.values.data(), &count, nullptr));
        spectrum.cut = total > cxf_spectrum_read_limit;
    }
    if (refused) {
        refuse_value(d, element);
    }
}

void store_spectrum(Cxf_document& d, Cxf_spectrum& spectrum)
{
    if (d.current_object != nullptr && !spectrum.values.empty()) {
        d.current_object->color_values.spectra.add(spectrum);
    }
}

int color_cielab(Cxf_color_values& values, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &values.lab_color_specification);
    return 1;
}

int color_srgb(Cxf_color_values& values, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &values.srgb_color_specification);
    return 1;
}

// ---- ColorSpecification elements.

void fill_color_spec(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element)
{
    read_attribute(element, u"Id", &spec.id);
    d.current_physical_attributes = &spec.physical_attributes;
}

void store_color_spec(Cxf_document& d, Cxf_color_spec& spec)
{
    d.color_specs.add(spec);
    d.current_physical_attributes = nullptr;
}

int wavelength_range(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element)
{
    read_attribute_number(d, element, u"StartWL", &spec.start_wl);
    spec.increment_given = read_attribute_number(d, element, u"Increment", &spec.increment);
    return 0;
}

int device_filter(Cxf_color_spec& spec, const Xml_element* element)
{
    dsc_assign_w(&spec.device_filter, &element->text);
    read_attribute(element, u"FilterDescription", &spec.filter_description);
    return 0;
}

// ---- Physical attributes.

int quantity(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element)
{
    dsc_assign_w(&physical.quantity, &element->text);
    read_attribute(element, u"Units", &physical.quantity_units);
    // An object's tint percentage is read as a number (cxf_object_tint_percent).
    if (d.current_object != nullptr && &physical == &d.current_object->physical_attributes &&
        dsc_equals_cstr_w(&physical.quantity_units, tint_percent_units) != 0) {
        float tint = 0.0F;
        read_number(d, element, &physical.quantity, &tint);
    }
    return 0;
}

int gloss(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element)
{
    read_number(d, element, &element->text, &physical.gloss);
    read_attribute(element, u"Method", &physical.gloss_method);
    return 0;
}

int custom_attribute_string(Cxf_physical_attributes& physical, const Xml_element* element)
{
    Cxf_custom_attribute attribute;
    read_attribute(element, u"Label", &attribute.label);
    read_attribute(element, u"Method", &attribute.method);
    dsc_assign_w(&attribute.value, &element->text);
    physical.custom_attributes.add(attribute);
    return 0;
}

// An empty or blank value stores 0.
int custom_attribute_value(Cxf_document& d, Cxf_physical_attributes& physical, const Xml_element* element)
{
    Cxf_custom_value value;
    read_number(d, element, &element->text, &value.value);
    read_attribute(element, u"Label", &value.label);
    read_attribute(element, u"Method", &value.method);
    physical.custom_values.add(value);
    return 0;
}

// ---- Device colour values.

int color_html(Cxf_device_values& device, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &device.html_color_specification);
    read_attribute(element, u"Name", &device.html_name);
    read_attribute(element, u"HTML", &device.html);
    return 1;
}

int color_cmyk(Cxf_device_values& device, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &device.cmyk_color_specification);
    return 1;
}

int color_cmyk_plus_n(Cxf_device_values& device, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &device.cmyk_plus_n_color_specification);
    return 1;
}

void fill_spot_color(Cxf_document&, Cxf_spot_percentage&, const Xml_element*) {}

void store_spot_color(Cxf_document& d, Cxf_spot_percentage& spot)
{
    if (d.current_object != nullptr) {
        d.current_object->device_values.spot_percentages.add(spot);
    }
}

int color_recipe(Cxf_recipe& recipe, const Xml_element* element)
{
    read_attribute(element, u"Units", &recipe.units);
    read_attribute(element, u"Name", &recipe.name);
    read_attribute(element, u"Comments", &recipe.comments);
    read_attribute(element, u"ColorSpecification", &recipe.color_specification);
    return 1;
}

int recipe_tag(Cxf_recipe& recipe, const Xml_element* element)
{
    append_tag(recipe.tags, element);
    return 1;
}

void fill_colorant(Cxf_document&, Cxf_colorant& colorant, const Xml_element* element)
{
    read_attribute(element, u"Name", &colorant.name);
    read_attribute(element, u"ID", &colorant.id);
    String_desc is_base(dsc_type_w);
    read_attribute(element, u"isBase", &is_base);
    colorant.is_base = flag_of(&is_base);
}

void store_colorant(Cxf_document& d, Cxf_colorant& colorant)
{
    if (d.current_object != nullptr) {
        d.current_object->device_values.recipe.colorants.add(colorant);
    }
}

// ---- Colour differences.

int delta_cielab(Cxf_color_difference& difference, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &difference.delta_color_specification);
    read_attribute(element, u"Name", &difference.delta_name);
    read_attribute(element, u"StandardRef", &difference.delta_standard_ref);
    return 1;
}

int delta_custom(Cxf_color_difference& difference, const Xml_element* element)
{
    read_attribute(element, u"ColorSpecification", &difference.custom_color_specification);
    read_attribute(element, u"Name", &difference.custom_name);
    read_attribute(element, u"StandardRef", &difference.custom_standard_ref);
    return 1;
}

// An empty or blank value stores 0.
int delta_value(Cxf_document& d, Cxf_color_difference& difference, const Xml_element* element)
{
    Cxf_delta_value value;
    read_attribute(element, u"Label", &value.label);
    read_number(d, element, &element->text, &value.value);
    difference.custom_values.add(value);
    return 1;
}

// ---- Spot-ink characterisation.

void fill_ink_entry(Cxf_document&, Cxf_ink_entry& entry, const Xml_element* element)
{
    read_attribute(element, u"SpotInkName", &entry.spot_ink_name);
    read_attribute(element, u"SubstrateName", &entry.substrate_name);
    read_attribute(element, u"SubstrateType", &entry.substrate_type);
    read_attribute(element, u"InventoryID", &entry.inventory_id);
    read_attribute(element, u"PrintProcess", &entry.print_process);
    read_attribute(element, u"SurfaceFinish", &entry.surface_finish);
}

void store_ink_entry(Cxf_document& d, Cxf_ink_entry& entry)
{
    d.ink_entries.add_growing(entry);
}

void fill_measurement_set(Cxf_document&, Cxf_measurement_set& set, const Xml_element* element)
{
    read_attribute(element, u"Background", &set.background);
}

// A measurement set, or a page's row, joins the entry or page being read.
void store_measurement_set(Cxf_document& d, Cxf_measurement_set& set)
{
    if (d.current_ink_entry != nullptr) {
        d.current_ink_entry->measurement_sets.add(set);
    }
}

void fill_measurement(Cxf_document& d, Cxf_measurement& measurement, const Xml_element* element)
{
    read_attribute(element, u"ObjectRef", &measurement.object_ref);
    read_attribute(element, u"ReflectanceSpectrumName", &measurement.reflectance_spectrum_name);
    read_attribute_number(d, element, u"TintLevel", &measurement.tint_level);
}

void store_measurement(Cxf_document& d, Cxf_measurement& measurement)
{
    if (d.current_measurement_set != nullptr) {
        cxf_measurement_set_insert(*d.current_measurement_set, measurement);
    }
}

// ---- Quality control.

void fill_qc_set(Cxf_document&, Cxf_qc_set& set, const Xml_element* element)
{
    read_attribute(element, u"Name", &set.name);
    read_attribute(element, u"StandardRef", &set.standard_ref);
}

void store_qc_set(Cxf_document& d, Cxf_qc_set& set)
{
    static_cast<void>(cxf_document_add_qc_set(d, set));
}

void fill_tolerance_set(Cxf_document&, Cxf_tolerance_set& set, const Xml_element* element)
{
    read_attribute(element, u"Name", &set.name);
    read_attribute(element, u"ColorSpecification", &set.color_specification);
}

void store_tolerance_set(Cxf_document& d, Cxf_tolerance_set& set)
{
    if (d.current_qc_set != nullptr) {
        d.current_qc_set->tolerance_sets.add(set);
    }
}

namespace {

// A tolerance named after its element's local name, of the given kind.
Cxf_tolerance tolerance_of(const Xml_element* element, std::int32_t kind)
{
    Cxf_tolerance tolerance;
    xml_get_local_name(&element->name, &tolerance.name);
    tolerance.kind = kind;
    return tolerance;
}

}  // namespace

// dLTol to dHTol: a range. A missing or empty min or max stays 0.
int range_tolerance(Cxf_document& d, Cxf_tolerance_set& set, const Xml_element* element)
{
    Cxf_tolerance tolerance = tolerance_of(element, cxf_tolerance_range);
    read_attribute_number(d, element, u"min", &tolerance.first);
    read_attribute_number(d, element, u"max", &tolerance.second);
    set.tolerances.add(tolerance);
    return 1;
}

// dETol, dEcmcTol, dE94Tol, dE2000Tol: a limit and its LRatio. An empty value stays 0, a missing or
// empty LRatio 1.0 (the ratio that leaves lightness unweighted).
int limit_tolerance(Cxf_document& d, Cxf_tolerance_set& set, const Xml_element* element)
{
    Cxf_tolerance tolerance = tolerance_of(element, cxf_tolerance_limit);
    read_number(d, element, &element->text, &tolerance.first);
    tolerance.second = 1.0F;
    read_attribute_number(d, element, u"LRatio", &tolerance.second);
    set.tolerances.add(tolerance);
    return 1;
}

void fill_custom_tolerance(Cxf_document&, Cxf_custom_tolerance& tolerance, const Xml_element* element)
{
    read_attribute(element, u"Label", &tolerance.label);
}

void store_custom_tolerance(Cxf_document& d, Cxf_custom_tolerance& tolerance)
{
    if (d.current_tolerance_set != nullptr) {
        d.current_tolerance_set->custom_tolerances.add(tolerance);
    }
}

// ---- Colour pages.

int color_page(Cxf_document& d, const Xml_element* element)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, u"Name");
    static_cast<void>(element->get_attribute_or_clear(&name, &d.name));
    if (dsc_is_empty_w(&d.name)) {
        dsc_assign_cstr_w(&d.name, u"0");
    }
    d.import_mode = cxf_import_color_page;
    return 1;
}

void fill_page(Cxf_document&, Cxf_ink_entry& page, const Xml_element* element)
{
    read_attribute(element, u"Name", &page.spot_ink_name);
}

void store_page(Cxf_document& d, Cxf_ink_entry& page)
{
    // The palettes of that name carry their trial and target pages beside the ink pages.
    const bool trial_or_target = dsc_equals_cstr_w(&page.spot_ink_name, u"Trials") != 0 ||
                                 dsc_equals_cstr_w(&page.spot_ink_name, u"Targets") != 0;
    if (trial_or_target && dsc_compare_nocase_cstr_w(&d.name, u"IFS Palettes") == 0) {
        return;
    }
    d.ink_entries.add_growing(page);
}

void fill_row(Cxf_document&, Cxf_measurement_set& row, const Xml_element*)
{
    dsc_assign_cstr_w(&row.background, u"Substrate");
}

// A patch joins its row as it comes, at tint 0 until the page is resolved.
int page_obj(Cxf_measurement_set& row, const Xml_element* element)
{
    Cxf_measurement patch;
    read_attribute(element, u"Id", &patch.object_ref);
    row.measurements.add(patch);
    return 1;
}

// ---- PantoneLive.

void fill_pl_color(Cxf_document& d, Cxf_pl_color& color, const Xml_element* element)
{
    read_attribute(element, u"ref", &color.ref);
    read_attribute_number(d, element, u"Tint", &color.tint);
}

// A later colour of the same ref replaces the earlier.
void store_pl_color(Cxf_document& d, Cxf_pl_color& color)
{
    d.pl_colors.put(color);
}

}  // namespace cxf3_detail
