// The CxF 1 reader: samples with reflectance spectra and the measuring conditions they refer to.
// Where a CxF 1 element carries what a CxF3 element carries, the CxF3 handler reads it.
#include "color/cxf/cxf_reading.h"

#include <cstdint>
#include <iterator>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_legacy_internal.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"

namespace {

using namespace cxf3_detail;
using cxf_legacy::enter;
using cxf_legacy::fill_nothing;
using cxf_legacy::pass;
using cxf_legacy::Row;
using cxf_legacy::skip;

// ---- Samples.

// The sample's Name is its Id as well: CxF 1 has no other.
int sample_name(Cxf_object& object, const Xml_element* element)
{
    dsc_assign_w(&object.name, &element->text);
    dsc_assign_w(&object.id, &object.name);
    return 1;
}

void fill_v1_spectrum(Cxf_document&, Cxf_spectrum& spectrum, const Xml_element* element)
{
    read_attribute(element, u"Conditions", &spectrum.color_specification);
}

// A spectrum named "Spectrum" in any letter case is a reflectance spectrum.
int spectrum_name(Cxf_spectrum& spectrum, const Xml_element* element)
{
    if (dsc_compare_nocase_cstr_w(&element->text, u"Spectrum") == 0) {
        dsc_assign_cstr_w(&spectrum.element_name, u"ReflectanceSpectrum");
    }
    return 1;
}

// A Value's Name is its wavelength: the first one gives the spectrum's start, the spacing comes from
// the measuring conditions.
int spectral_value(Cxf_document& d, Cxf_spectrum& spectrum, const Xml_element* element)
{
    if (spectrum.values.empty()) {
        read_attribute_number(d, element, u"Name", &spectrum.start_wl);
    }
    cxf_legacy::append_value(d, element, spectrum);
    return 1;
}

// ---- Measuring conditions.

// "Geometry" is "<illumination>/<measurement>" in degrees. Without '/', the illumination angle stays
// and the measurement angle is read from the text after its first character.
void read_geometry(Cxf_document& d, const Xml_element* element, Cxf_color_spec& spec)
{
    const String_desc* text = &element->text;
    const int slash = dsc_find_char_w(text, u'/');
    if (slash >= 0) {
        const String_desc illumination = dsc_left_w(text, slash);
        read_number(d, element, &illumination, &spec.illumination_angle);
    }
    const String_desc measurement = dsc_tail_w(text, slash >= 0 ? slash + 1 : 1);
    read_number(d, element, &measurement, &spec.measurement_angle);
}

int measuring_condition(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element)
{
    String_desc name(dsc_type_w);
    if (!read_attribute(element, u"Name", &name)) {
        return 1;
    }
    const String_desc* text = &element->text;
    if (dsc_equals_cstr_w(&name, u"Physical.NumberOfDataPointsSpectrum") != 0) {
        read_integer(text, &spec.sample_count);
    } else if (dsc_equals_cstr_w(&name, u"Physical.WavelengthSpectrumMin") != 0) {
        read_number(d, element, text, &spec.start_wl);
    } else if (dsc_equals_cstr_w(&name, u"Physical.WavelengthSpectrumMax") != 0) {
        // The maximum wavelength, turned into the spacing when the conditions end.
        read_number(d, element, text, &spec.increment);
    } else if (dsc_equals_cstr_w(&name, u"Geometry") != 0) {
        read_geometry(d, element, spec);
    } else if (dsc_equals_cstr_w(&name, u"InstrumentSupplier") != 0) {
        dsc_assign_w(&spec.manufacturer, text);
    } else if (dsc_equals_cstr_w(&name, u"InstrumentType") != 0) {
        dsc_assign_w(&spec.model, text);
    }
    return 1;
}

// The samples lie evenly between the minimum and maximum wavelength. A single sample has no
// spacing, nor has a negative count: both give 0 rather than a division by zero or a step that runs
// backwards. Without a count the maximum stays where the spacing belongs.
void end_conditions(Cxf_document& d, Cxf_color_spec& spec)
{
    cxf_color_spec_apply_defaults(spec);
    if (spec.sample_count == 1 || spec.sample_count < 0) {
        spec.increment = 0.0F;
    } else if (spec.sample_count != 0) {
        spec.increment = (spec.increment - spec.start_wl) / static_cast<float>(spec.sample_count - 1);
        spec.increment_given = true;
    }
    d.color_specs.add(spec);
}

// ---- The rows, in registration order.

using Cd = Cxf_document;
using Ob = Cxf_object;
using Cs = Cxf_color_spec;

template <auto Body>
constexpr Xml_enter_fn on_spectrum = with_record<spectrum_of, Body>;

constexpr Xml_enter_fn conditions_enter = enter_record<&Cd::current_color_spec, document_of, fill_nothing<Cs>>;
constexpr Xml_leave_fn conditions_leave = leave_record<&Cd::current_color_spec, end_conditions>;
constexpr Xml_enter_fn sample_enter = enter_record<&Cd::current_object, document_of, fill_nothing<Ob>>;
constexpr Xml_leave_fn sample_leave = leave_record<&Cd::current_object, cxf_legacy::end_object>;
constexpr Xml_enter_fn v1_spectrum_enter = enter_record<&Cd::current_spectrum, object_of, fill_v1_spectrum>;

constexpr Row cxf1_rows[] = {
    enter(any_root, u"Name", on_document<store_text<&Cd::name, 1>>),
    enter(any_root, u"Creator", on_document<store_text<&Cd::creator, 0>>),
    enter(any_root, u"Created", on_document<store_text<&Cd::creation_date, 0>>),
    pass(any_root, u"Modified"),
    enter(any_root, u"Description", on_document<store_text<&Cd::description, 0>>),
    enter(any_root, u"AdditionalData", on_document<file_tag>),
    {any_root, u"Conditions", conditions_enter, conditions_leave, false},
    pass(any_root, u"SampleSet"),
    pass(u"SampleSet", u"Name"),
    pass(u"SampleSet", u"Creator"),
    pass(u"SampleSet", u"Created"),
    pass(u"SampleSet", u"Description"),
    pass(u"SampleSet", u"Modified"),
    pass(u"SampleSet", u"AdditionalData"),
    {u"SampleSet", u"Sample", sample_enter, sample_leave, false},
    enter(u"Sample", u"Name", on_object<sample_name>),
    pass(u"Sample", u"Creator"),
    enter(u"Sample", u"Created", on_object<store_text<&Ob::creation_date, 0>>),
    enter(u"Sample", u"Description", on_object<store_text<&Ob::comment, 0>>),
    pass(u"Sample", u"Modified"),
    skip(u"Sample", u"AdditionalData"),
    pass(u"Sample", u"SampleAttribute"),
    {u"SampleAttribute", u"Spectrum", v1_spectrum_enter, spectrum_leave, false},
    enter(u"Spectrum", u"Name", on_spectrum<spectrum_name>),
    pass(u"Spectrum", u"Creator"),
    enter(u"Spectrum", u"Created", on_spectrum<store_text<&Cxf_spectrum::measure_date, 1>>),
    pass(u"Spectrum", u"Description"),
    pass(u"Spectrum", u"Modified"),
    skip(u"Spectrum", u"AdditionalData"),
    enter(u"Spectrum", u"Value", on_spectrum<spectral_value>),
    enter(u"Conditions", u"ID", on_spec<store_text<&Cs::id, 1>>),
    enter(u"Conditions", u"Attribute", on_spec<measuring_condition>),
};
// The element pairs of CxF 1 that the reader knows.
static_assert(std::size(cxf1_rows) == 32);

}  // namespace

int cxf_read_v1(Cxf_document& document, Xml_element* root_element)
{
    const String_desc no_prefix(dsc_type_w);
    cxf_legacy::walk(document, root_element, cxf1_rows, &no_prefix);
    document.import_mode = cxf_import_cxf1;
    return 1;
}
