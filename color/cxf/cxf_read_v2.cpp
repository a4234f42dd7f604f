// The CxF 2 reader: the colours of standards, measurements and palette colour sets, with their
// reflectance points, CIELab values and colour-space ColorSpecification elements, and the header's texts. Where a
// CxF 2 element carries what a CxF3 element carries, the CxF3 handler reads it.
#include "color/cxf/cxf_reading.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_legacy_internal.h"
#include "rtl/text/desc_edit.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/fao_format.h"

namespace {

using namespace cxf3_detail;
using cxf_legacy::enter;
using cxf_legacy::fill_nothing;
using cxf_legacy::pass;
using cxf_legacy::Row;
using cxf_legacy::skip;

std::uint32_t next_number(std::int32_t count)
{
    return static_cast<std::uint32_t>(count) + 1U;
}

// ---- ColorSpecification elements.

// A ColorSpecification made by the reader: "csId<n>" for the n-th of the document, with the defaults of
// the older formats.
void number_color_spec(const Cxf_document& d, Cxf_color_spec& spec)
{
    fao_format_w(&spec.id, u"csId!UL", next_number(d.color_specs.size()));
    cxf_color_spec_apply_defaults(spec);
}

// The ColorSpecification a colour's spectrum or CIELab values refer to: the collection ColorSpecification of
// the ColorSet being read, else a new default one of its own.
void color_spec_for_color(Cxf_document& d, String_desc* id)
{
    if (!dsc_is_empty_w(&d.default_color_spec_id)) {
        dsc_assign_w(id, &d.default_color_spec_id);
        return;
    }
    Cxf_color_spec spec;
    number_color_spec(d, spec);
    d.color_specs.add(spec);
    dsc_assign_w(id, &spec.id);
}

int color_set(Cxf_document& d, const Xml_element*)
{
    dsc_clear_w(&d.default_color_spec_id);
    return 1;
}

void end_collection_spec(Cxf_document& d, Cxf_color_spec& spec)
{
    number_color_spec(d, spec);
    dsc_assign_w(&d.default_color_spec_id, &spec.id);
    d.color_specs.add(spec);
}

// "Illuminant_D50" names the illuminant D50, "FieldOfView_10_Degree" the observer 10_Degree. A text
// without the leading word leaves the field.
void strip_word(const String_desc* text, const char16_t* word, String_desc* field)
{
    const String_desc leading = view(word);
    if (dsc_starts_with_w(text, &leading, 0) == 0) {
        return;
    }
    String_desc stripped(dsc_type_w);
    dsc_assign_w(&stripped, text);
    const String_desc nothing(dsc_type_w);
    static_cast<void>(dsc_replace_w(&stripped, &leading, &nothing, nullptr, -1, 0));
    dsc_swap_w(field, &stripped);
}

int field_of_view(Cxf_color_spec& spec, const Xml_element* element)
{
    strip_word(&element->text, u"FieldOfView_", &spec.observer);
    return 0;
}

int illuminant(Cxf_color_spec& spec, const Xml_element* element)
{
    strip_word(&element->text, u"Illuminant_", &spec.illuminant);
    return 0;
}

// Angle 45 is the 45/0 geometry, any other angle 0/45. An empty or blank Angle names no geometry and
// leaves both angles, so that a ColorSpecification without one gets 45/0 on completion.
int geometry_angle(Cxf_document& d, Cxf_color_spec& spec, const Xml_element* element)
{
    float angle = std::numeric_limits<float>::quiet_NaN();
    read_number(d, element, &element->text, &angle);
    if (std::isnan(angle)) {
        return 0;
    }
    const bool forty_five = angle == 45.0F;
    spec.illumination_angle = forty_five ? 45.0F : 0.0F;
    spec.measurement_angle = forty_five ? 0.0F : 45.0F;
    return 0;
}

// ---- Colours.

void fill_color(Cxf_document&, Cxf_object& object, const Xml_element* element)
{
    read_attribute(element, u"ColorName", &object.name);
    read_attribute(element, u"UniqueID", &object.guid);
}

// Ids number the colours in the order they end, whatever names they carry.
void end_color(Cxf_document& d, Cxf_object& object)
{
    fao_format_w(&object.id, u"objId!UL", next_number(d.objects.count()));
    cxf_legacy::end_object(d, object);
}

// A spectral colour space holds the colour's spectrum: one is made unless one is being read.
int color_space_spectral(void* handler_object, Xml_element*)
{
    Cxf_document& d = doc(handler_object);
    if (d.current_object == nullptr) {
        return 0;
    }
    if (d.current_spectrum == nullptr) {
        d.current_spectrum = std::make_unique<Cxf_spectrum>();
    }
    return 1;
}

// The first point names the spectrum after its own element ("cc:ReflectancePoint" gives
// "ReflectanceSpectrum"; a point without prefix leaves the name empty) and gives its start.
int reflectance_point(Cxf_document& d, Cxf_spectrum& spectrum, const Xml_element* element)
{
    if (spectrum.values.empty()) {
        String_desc prefix(dsc_type_w);
        xml_get_prefix(&element->name, &prefix);
        String_desc name(dsc_type_w);
        if (!dsc_is_empty_w(&prefix)) {
            name = dsc_tail_w(&element->name, static_cast<int>(dsc_length_w(&prefix)));
            const String_desc point = view(u"Point");
            const String_desc replacement = view(u"Spectrum");
            static_cast<void>(dsc_replace_w(&name, &point, &replacement, nullptr, -1, 0));
        }
        dsc_swap_w(&spectrum.element_name, &name);
        read_attribute_number(d, element, u"Wavelength", &spectrum.start_wl);
    }
    cxf_legacy::append_value(d, element, spectrum);
    return 1;
}

int spectrum_specification(void* handler_object, Xml_element*)
{
    Cxf_document& d = doc(handler_object);
    if (d.current_spectrum != nullptr) {
        color_spec_for_color(d, &d.current_spectrum->color_specification);
    }
    return 0;
}

int walk_into(Cxf_object&, const Xml_element*)
{
    return 1;
}

int lab_specification(void* handler_object, Xml_element*)
{
    Cxf_document& d = doc(handler_object);
    if (d.current_object != nullptr) {
        color_spec_for_color(d, &d.current_object->color_values.lab_color_specification);
    }
    return 0;
}

// ---- Header.

// Creator and CreatorVersion join as "<creator> <version>" in whichever order they come.
int header_creator(Cxf_document& d, const Xml_element* element)
{
    String_desc joined(dsc_type_w);
    dsc_assign_w(&joined, &element->text);
    dsc_append_w(&joined, &d.creator);
    dsc_swap_w(&d.creator, &joined);
    return 0;
}

int header_creator_version(Cxf_document& d, const Xml_element* element)
{
    dsc_append_cstr_w(&d.creator, u" ");
    dsc_append_w(&d.creator, &element->text);
    return 0;
}

// ---- The rows, in registration order.

using Cd = Cxf_document;
using Cs = Cxf_color_spec;
using Cv = Cxf_color_values;

constexpr Xml_enter_fn color_enter = enter_record<&Cd::current_object, document_of, fill_color>;
constexpr Xml_leave_fn color_leave = leave_record<&Cd::current_object, end_color>;
constexpr Xml_enter_fn collection_enter = enter_record<&Cd::current_color_spec, document_of, fill_nothing<Cs>>;
constexpr Xml_leave_fn collection_leave = leave_record<&Cd::current_color_spec, end_collection_spec>;
constexpr Xml_enter_fn device_filter_enter = on_spec<device_filter>;
constexpr Xml_enter_fn polarization_enter = on_spec<store_flag<&Cs::device_polarization, 0>>;

constexpr Row cxf2_rows[] = {
    pass(any_root, u"Preamble"),
    pass(any_root, u"ColorQualityControl"),
    pass(any_root, u"Palette"),
    skip(u"ColorQualityControl", u"ChangeHistory"),
    skip(u"ColorQualityControl", u"PhysicalSample"),
    pass(u"ColorQualityControl", u"StandardAndMeasurement"),
    pass(u"StandardAndMeasurement", u"Standard"),
    skip(u"Standard", u"Device"),
    {u"Standard", u"Color", color_enter, color_leave, false},
    skip(u"Standard", u"Tolerance"),
    pass(u"StandardAndMeasurement", u"Measurement"),
    pass(u"Measurement", u"Device"),
    {u"Measurement", u"Color", color_enter, color_leave, false},
    skip(u"Measurement", u"Tolerance"),
    skip(u"Color", u"CustomAttribute"),
    skip(u"Color", u"ChangeHistory"),
    skip(u"Color", u"ColorSpaceSRGB"),
    skip(u"Color", u"ColorSpaceGeneric"),
    {u"Color", u"ColorSpaceSpectral", color_space_spectral, spectrum_leave, false},
    enter(u"ColorSpaceSpectral", u"ReflectancePoint", with_record<spectrum_of, reflectance_point>),
    skip(u"ColorSpaceSpectral", u"ChangeHistory"),
    pass(u"ColorSpaceSpectral", u"TransmittancePoint"),
    pass(u"ColorSpaceSpectral", u"EmissivePoint"),
    pass(u"ColorSpaceSpectral", u"CustomPoint"),
    enter(u"ColorSpaceSpectral", u"ColorSpaceSpecificationSpectrumSpectral", spectrum_specification),
    enter(u"Color", u"ColorSpaceCIELab", on_object<walk_into>),
    skip(u"ColorSpaceCIELab", u"ChangeHistory"),
    enter(u"ColorSpaceCIELab", u"ColorSpaceSpecificationSpectrumTristimulus", lab_specification),
    enter(u"ColorSpaceCIELab", u"L", on_values<store_number<&Cv::lab_l, 1>>),
    enter(u"ColorSpaceCIELab", u"A", on_values<store_number<&Cv::lab_a, 1>>),
    enter(u"ColorSpaceCIELab", u"B", on_values<store_number<&Cv::lab_b, 1>>),
    skip(u"Palette", u"CustomAttribute"),
    skip(u"Palette", u"ChangeHistory"),
    enter(u"Palette", u"ColorSet", on_document<color_set>),
    skip(u"ColorSet", u"ChangeHistory"),
    {u"ColorSet", u"CollectionColorSpaceSpecification", collection_enter, collection_leave, false},
    {u"ColorSet", u"Color", color_enter, color_leave, false},
    pass(u"CollectionColorSpaceSpecification", u"ColorSpaceSpecificationSpectrumSpectral"),
    pass(u"CollectionColorSpaceSpecification", u"ColorSpaceSpecificationSpectrumTristimulus"),
    enter(u"ColorSpaceSpecificationSpectrumSpectral", u"DeviceFilter", device_filter_enter),
    enter(u"ColorSpaceSpecificationSpectrumSpectral", u"DevicePolarization", polarization_enter),
    skip(u"ColorSpaceSpecificationSpectrumSpectral", u"ChangeHistory"),
    skip(u"ColorSpaceSpecificationSpectrumSpectral", u"Spectrum"),
    pass(u"ColorSpaceSpecificationSpectrumSpectral", u"GeometryChoice"),
    pass(u"ColorSpaceSpecificationSpectrumSpectral", u"IlluminationOptions"),
    enter(u"ColorSpaceSpecificationSpectrumTristimulus", u"DeviceFilter", device_filter_enter),
    enter(u"ColorSpaceSpecificationSpectrumTristimulus", u"DevicePolarization", polarization_enter),
    skip(u"ColorSpaceSpecificationSpectrumTristimulus", u"ChangeHistory"),
    skip(u"ColorSpaceSpecificationSpectrumTristimulus", u"Spectrum"),
    pass(u"ColorSpaceSpecificationSpectrumTristimulus", u"GeometryChoice"),
    pass(u"ColorSpaceSpecificationSpectrumTristimulus", u"IlluminationOptions"),
    enter(u"ColorSpaceSpecificationSpectrumTristimulus", u"FieldOfView", on_spec<field_of_view>),
    enter(u"GeometryChoice", u"Angle", on_spec<geometry_angle>),
    enter(u"IlluminationOptions", u"Illuminant", on_spec<illuminant>),
    pass(u"Preamble", u"Header"),
    skip(u"Header", u"CustomAttribute"),
    enter(u"Header", u"Creator", on_document<header_creator>),
    enter(u"Header", u"CreatorVersion", on_document<header_creator_version>),
    enter(u"Header", u"ChangeHistory", on_document<store_text<&Cd::creation_date, 0>>),
    skip(u"Header", u"Purpose"),
    skip(u"Header", u"Name"),
    enter(u"Header", u"Comments", on_document<store_text<&Cd::comment, 0>>),
    skip(u"Header", u"ReadSDKInformation"),
    skip(u"Header", u"WriteSDKInformation"),
    skip(u"Header", u"ReadPlatformInformation"),
    skip(u"Header", u"WritePlatformInformation"),
    skip(u"Header", u"Revision"),
};
// The element pairs of CxF 2 that the reader knows.
static_assert(std::size(cxf2_rows) == 67);

}  // namespace

int cxf_read_v2(Cxf_document& document, Xml_element* root_element, const String_desc* prefix)
{
    document.import_mode = cxf_import_cxf1;
    cxf_legacy::walk(document, root_element, cxf2_rows, prefix);
    const bool read_any = document.objects.count() > 0;
    document.import_mode = read_any ? cxf_import_cxf2 : cxf_import_none;
    return read_any ? 1 : 0;
}
