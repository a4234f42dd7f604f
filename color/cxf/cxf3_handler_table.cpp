// The table of CxF3 element pairs, in registration order, and its registration on a dispatcher.
#include "color/cxf/cxf3_handlers.h"

#include <cstdint>
#include <iterator>

#include "color/cxf/cxf3_handlers_internal.h"
#include "color/cxf/cxf_document.h"
#include "rtl/system/xml/xml_dispatcher.h"

namespace {

using namespace cxf3_detail;
using Ns = Cxf_namespace;

// ---- Row builders.

// A pair of core elements.
constexpr Cxf3_handler_row core(const char16_t* parent, const char16_t* child, Xml_enter_fn enter = nullptr,
                                Xml_leave_fn leave = nullptr)
{
    // The fields run parent namespace, parent, child namespace, child, enter, leave, skip. With
    // skip false the pair goes to add_handler. Left without callbacks, as ColorValues under Object
    // is, a row still registers its pair, which is how plain containers get into the table.
    return {Ns::core, parent, Ns::core, child, enter, leave, false};
}

// A pair of elements of one extension namespace.
constexpr Cxf3_handler_row in(Ns ns, const char16_t* parent, const char16_t* child, Xml_enter_fn enter = nullptr,
                              Xml_leave_fn leave = nullptr)
{
    // One namespace serves both ends, so a row built here cannot join elements of two vocabularies
    // by mistake. The step from core into an extension is made by custom or skipped instead.
    return {ns, parent, ns, child, enter, leave, false};
}

// An extension's element under the core CustomResources.
constexpr Cxf3_handler_row custom(Ns ns, const char16_t* child, Xml_enter_fn enter = nullptr,
                                  Xml_leave_fn leave = nullptr)
{
    // The parent is fixed because the extension trees in the table hang below the core
    // CustomResources. Its name is built with the core prefix and the child's with the URI of ns:
    // ColorPage enters the cp namespace this way, and the rows for Page, Row and Obj below it are
    // then built by in.
    return {Ns::core, u"CustomResources", ns, child, enter, leave, false};
}

// Marks a pair for add_skip instead of add_handler. Both namespaces are parameters because the two
// ends may differ: Prism is a vendor element below a core parent, while DependentStandard and its
// parent PLColor are both plv1.
constexpr Cxf3_handler_row skipped(Ns parent_ns, const char16_t* parent, Ns child_ns, const char16_t* child)
{
    // The callbacks can be null because the registration loop does not look at them once skip is
    // true.
    return {parent_ns, parent, child_ns, child, nullptr, nullptr, true};
}

using Cd = Cxf_document;
using Ob = Cxf_object;
using Cs = Cxf_color_spec;
using Pa = Cxf_physical_attributes;
using Cv = Cxf_color_values;
using Cm = Cxf_cmyk;
using Rc = Cxf_recipe;
using Df = Cxf_color_difference;
using Pl = Cxf_pl_color;
using Sp = Cxf_spot_percentage;
using Co = Cxf_colorant;
using Ct = Cxf_custom_tolerance;

// Each row stands for a parent and child pair, not for a path from the root. The rows below
// PhysicalAttributes therefore serve both Object and ColorSpecification, while Tag has its own
// callback under FileInformation, ColorRecipe and TagCollection. Some callbacks are shared:
// set_leave closes both a MeasurementSet and a Row, and range_tolerance serves dLTol to dHTol, so
// changing one reaches several elements. SpotInkCharacterisation opens an entry in sic but is a
// mere container in sic3, where SpotInkCharacterisationSet opens it. Adding or removing a row
// means changing the count asserted below.
constexpr Cxf3_handler_row cxf3_rows[] = {
    core(any_root, u"FileInformation"),
    core(u"FileInformation", u"Creator", on_document<store_text<&Cd::creator, 0>>),
    core(u"FileInformation", u"CreationDate", on_document<store_text<&Cd::creation_date, 0>>),
    core(u"FileInformation", u"Description", on_document<store_text<&Cd::description, 0>>),
    core(u"FileInformation", u"Comment", on_document<store_text<&Cd::comment, 0>>),
    core(u"FileInformation", u"Tag", on_document<file_tag>),
    core(any_root, u"Resources"),
    core(u"Resources", u"ObjectCollection"),
    core(u"ObjectCollection", u"Object", object_enter, object_leave),
    core(u"Object", u"CreationDate", on_object<store_text<&Ob::creation_date, 0>>),
    core(u"Object", u"Comment", on_object<store_text<&Ob::comment, 0>>),
    core(u"Object", u"ColorValues"),
    core(u"ColorValues", u"ReflectanceSpectrum", spectrum_enter, spectrum_leave),
    core(u"ColorValues", u"TransmittanceSpectrum"),
    core(u"ColorValues", u"EmissiveSpectrum"),
    core(u"ColorValues", u"CustomSpectrum"),
    core(u"ColorValues", u"ColorDensity"),
    skipped(Ns::core, u"ColorValues", Ns::core, u"ColorCIELCh"),
    core(u"ColorDensity", u"Density"),
    core(u"ColorDensity", u"Status"),
    core(u"ColorDensity", u"Filter"),
    core(u"ColorValues", u"ColorCIELab", on_values<color_cielab>),
    core(u"ColorCIELab", u"L", on_values<store_number<&Cv::lab_l, 1>>),
    core(u"ColorCIELab", u"A", on_values<store_number<&Cv::lab_a, 1>>),
    core(u"ColorCIELab", u"B", on_values<store_number<&Cv::lab_b, 1>>),
    core(u"ColorValues", u"ColorSRGB", on_values<color_srgb>),
    core(u"ColorSRGB", u"R", on_values<store_integer<&Cv::srgb_r, 1>>),
    core(u"ColorSRGB", u"G", on_values<store_integer<&Cv::srgb_g, 1>>),
    core(u"ColorSRGB", u"B", on_values<store_integer<&Cv::srgb_b, 1>>),
    core(u"ColorSRGB", u"MaxRange", on_values<store_integer<&Cv::max_range, 1>>),
    core(u"Object", u"ColorDifferenceValues"),
    core(u"Object", u"TagCollection", on_document<tag_collection>),
    core(u"Object", u"PhysicalAttributes"),
    core(u"Object", u"DeviceColorValues"),
    core(u"Resources", u"ColorSpecificationCollection"),
    core(u"ColorSpecificationCollection", u"ColorSpecification", spec_enter, spec_leave),
    core(u"ColorSpecification", u"MeasurementSpec"),
    core(u"ColorSpecification", u"TristimulusSpec"),
    core(u"ColorSpecification", u"PhysicalAttributes"),
    core(u"MeasurementSpec", u"MeasurementType", on_spec<store_text<&Cs::measurement_type, 0>>),
    core(u"MeasurementSpec", u"GeometryChoice"),
    core(u"MeasurementSpec", u"WavelengthRange", on_spec<wavelength_range>),
    core(u"MeasurementSpec", u"LuminanceUnitsType", enter_keep_nothing),
    core(u"MeasurementSpec", u"CalibrationStandard", on_spec<store_text<&Cs::calibration_standard, 0>>),
    core(u"MeasurementSpec", u"Aperture", on_spec<store_text<&Cs::aperture, 0>>),
    core(u"MeasurementSpec", u"Backing", on_spec<store_text<&Cs::backing, 0>>),
    core(u"MeasurementSpec", u"BandpassCorrected", on_spec<store_flag<&Cs::bandpass_corrected, 0>>),
    core(u"MeasurementSpec", u"Device"),
    core(u"GeometryChoice", u"SingleAngle"),
    core(u"SingleAngle", u"SingleAngleConfiguration"),
    core(u"SingleAngle", u"IlluminationAngle", on_spec<store_number<&Cs::illumination_angle, 0>>),
    core(u"SingleAngle", u"MeasurementAngle", on_spec<store_number<&Cs::measurement_angle, 0>>),
    skipped(Ns::core, u"GeometryChoice", Ns::core, u"UnknownGeometry"),
    core(u"GeometryChoice", u"SphereGeometry", on_spec<store_text<&Cs::sphere_geometry, 0>>),
    core(u"Device", u"Manufacturer", on_spec<store_text<&Cs::manufacturer, 0>>),
    core(u"Device", u"Model", on_spec<store_text<&Cs::model, 0>>),
    core(u"Device", u"SerialNumber", on_spec<store_text<&Cs::serial_number, 0>>),
    core(u"Device", u"DeviceClass", on_spec<store_text<&Cs::device_class, 0>>),
    core(u"Device", u"DeviceIllumination", on_spec<store_text<&Cs::device_illumination, 0>>),
    core(u"Device", u"DeviceFilter", on_spec<device_filter>),
    core(u"Device", u"DevicePolarization", on_spec<store_flag<&Cs::device_polarization, 0>>),
    core(u"TristimulusSpec", u"Illuminant", on_spec<store_text<&Cs::illuminant, 0>>),
    core(u"TristimulusSpec", u"CustomIlluminant", on_spec<store_text<&Cs::custom_illuminant, 0>>),
    core(u"TristimulusSpec", u"Observer", on_spec<store_text<&Cs::observer, 0>>),
    core(u"TristimulusSpec", u"Method", on_spec<store_text<&Cs::method, 0>>),
    core(u"TristimulusSpec", u"Filter", on_spec<store_text<&Cs::filter, 0>>),
    core(u"PhysicalAttributes", u"TargetType", on_physical<store_text<&Pa::target_type, 0>>),
    core(u"PhysicalAttributes", u"FinishType", on_physical<store_text<&Pa::finish_type, 0>>),
    core(u"PhysicalAttributes", u"SubstrateType", on_physical<store_text<&Pa::substrate_type, 0>>),
    core(u"PhysicalAttributes", u"Quantity", on_physical<quantity>),
    core(u"PhysicalAttributes", u"Width", on_physical<store_text<&Pa::width, 0>>),
    core(u"PhysicalAttributes", u"Length", on_physical<store_text<&Pa::length, 0>>),
    core(u"PhysicalAttributes", u"Height", on_physical<store_text<&Pa::height, 0>>),
    core(u"PhysicalAttributes", u"Thickness", on_physical<store_text<&Pa::thickness, 0>>),
    core(u"PhysicalAttributes", u"Gloss", on_physical<gloss>),
    core(u"PhysicalAttributes", u"Opacity", on_physical<store_text<&Pa::opacity, 0>>),
    core(u"PhysicalAttributes", u"CustomAttributeString", on_physical<custom_attribute_string>),
    core(u"PhysicalAttributes", u"CustomAttributeValue", on_physical<custom_attribute_value>),
    core(u"PhysicalAttributes", u"Image", on_physical<store_text<&Pa::image, 0>>),
    core(u"PhysicalAttributes", u"Coating", on_physical<store_text<&Pa::coating, 0>>),
    core(u"PhysicalAttributes", u"Finish", on_physical<store_text<&Pa::finish, 0>>),
    core(u"PhysicalAttributes", u"PrintProcess", on_physical<store_text<&Pa::print_process, 0>>),
    // Substrate is the other name of SubstrateType: both write the one field.
    core(u"PhysicalAttributes", u"Substrate", on_physical<store_text<&Pa::substrate_type, 0>>),
    skipped(Ns::core, u"Resources", Ns::core, u"ProfileCollection"),
    core(any_root, u"CustomResources"),
    custom(Ns::sic, u"SpotInkCharacterisation", entry_enter, entry_leave),
    in(Ns::sic, u"SpotInkCharacterisation", u"MeasurementSet", set_enter, set_leave),
    in(Ns::sic, u"MeasurementSet", u"Measurement", measurement_enter, measurement_leave),
    custom(Ns::sic3, u"SpotInkCharacterisation"),
    in(Ns::sic3, u"SpotInkCharacterisation", u"SpotInkCharacterisationSet", entry_enter, entry_leave),
    in(Ns::sic3, u"SpotInkCharacterisationSet", u"MeasurementSet", set_enter, set_leave),
    in(Ns::sic3, u"MeasurementSet", u"Measurement", measurement_enter, measurement_leave),
    skipped(Ns::core, u"CustomResources", Ns::vendor, u"Prism"),
    skipped(Ns::core, u"CustomResources", Ns::cai, u"ColorAdditionnalInformation"),
    skipped(Ns::core, u"CustomResources", Ns::xtol, u"eXactTolerancing"),
    custom(Ns::cp, u"ColorPage", on_document<color_page>),
    custom(Ns::plv1, u"PantoneLive"),
    core(u"DeviceColorValues", u"ColorHTML", on_device<color_html>),
    core(u"DeviceColorValues", u"ColorNotation", enter_walk_only),
    skipped(Ns::core, u"DeviceColorValues", Ns::core, u"ColorRGB"),
    core(u"DeviceColorValues", u"ColorHSL", enter_walk_only),
    core(u"DeviceColorValues", u"ColorCMYK", on_device<color_cmyk>),
    core(u"ColorCMYK", u"Cyan", with_record<cmyk_of, store_number<&Cm::cyan, 1>>),
    core(u"ColorCMYK", u"Magenta", with_record<cmyk_of, store_number<&Cm::magenta, 1>>),
    core(u"ColorCMYK", u"Yellow", with_record<cmyk_of, store_number<&Cm::yellow, 1>>),
    core(u"ColorCMYK", u"Black", with_record<cmyk_of, store_number<&Cm::black, 1>>),
    core(u"DeviceColorValues", u"ColorCMYKPlusN", on_device<color_cmyk_plus_n>),
    core(u"ColorCMYKPlusN", u"Cyan", with_record<cmyk_plus_n_of, store_number<&Cm::cyan, 1>>),
    core(u"ColorCMYKPlusN", u"Magenta", with_record<cmyk_plus_n_of, store_number<&Cm::magenta, 1>>),
    core(u"ColorCMYKPlusN", u"Yellow", with_record<cmyk_plus_n_of, store_number<&Cm::yellow, 1>>),
    core(u"ColorCMYKPlusN", u"Black", with_record<cmyk_plus_n_of, store_number<&Cm::black, 1>>),
    core(u"ColorCMYKPlusN", u"SpotColor", spot_enter, spot_leave),
    core(u"SpotColor", u"Name", with_record<spot_of, store_text<&Sp::name, 1>>),
    core(u"SpotColor", u"Percentage", with_record<spot_of, store_number<&Sp::percentage, 1>>),
    core(u"DeviceColorValues", u"ColorPantoneHexachrome", enter_walk_only),
    core(u"DeviceColorValues", u"ColorRecipe", on_recipe<color_recipe>),
    core(u"DeviceColorValues", u"ColorCustom", enter_walk_only),
    core(u"DeviceColorValues", u"PrivateColorValues", enter_walk_only),
    core(u"ColorRecipe", u"CreationDate", on_recipe<store_text<&Rc::creation_date, 1>>),
    core(u"ColorRecipe", u"Tag", on_recipe<recipe_tag>),
    core(u"ColorRecipe", u"Substrate", on_recipe<store_text<&Rc::substrate, 1>>),
    core(u"ColorRecipe", u"Process", on_recipe<store_text<&Rc::process, 1>>),
    core(u"ColorRecipe", u"Colorant", colorant_enter, colorant_leave),
    core(u"Colorant", u"PartNumber", with_record<colorant_of, store_text<&Co::part_number, 1>>),
    core(u"Colorant", u"Density", with_record<colorant_of, store_number<&Co::density, 1>>),
    core(u"Colorant", u"Value", with_record<colorant_of, store_number<&Co::value, 1>>),
    core(u"ColorDifferenceValues", u"DeltaCIELab", on_difference<delta_cielab>),
    core(u"DeltaCIELab", u"dL", on_difference<store_number<&Df::dl, 1>>),
    core(u"DeltaCIELab", u"dA", on_difference<store_number<&Df::da, 1>>),
    core(u"DeltaCIELab", u"dB", on_difference<store_number<&Df::db, 1>>),
    core(u"DeltaCIELab", u"dC", on_difference<store_number<&Df::dc, 1>>),
    core(u"DeltaCIELab", u"dH", on_difference<store_number<&Df::dh, 1>>),
    core(u"DeltaCIELab", u"dE", on_difference<difference_with_ratio<&Df::de, &Df::de_lratio>>),
    core(u"DeltaCIELab", u"dE2000", on_difference<difference_with_ratio<&Df::de2000, &Df::de2000_lratio>>),
    core(u"DeltaCIELab", u"dE94", on_difference<difference_with_ratio<&Df::de94, &Df::de94_lratio>>),
    core(u"DeltaCIELab", u"dEcmc", on_difference<difference_with_ratio<&Df::decmc, &Df::decmc_lratio>>),
    core(u"ColorDifferenceValues", u"DeltaCustom", on_difference<delta_custom>),
    core(u"DeltaCustom", u"DeltaValue", on_difference<delta_value>),
    core(u"TagCollection", u"Tag", on_object<collection_tag>),
    custom(Ns::qc, u"QualityControl"),
    in(Ns::qc, u"QualityControl", u"QCSet", qc_set_enter, qc_set_leave),
    in(Ns::qc, u"QCSet", u"ToleranceSet", tolerance_set_enter, tolerance_set_leave),
    in(Ns::qc, u"ToleranceSet", u"CIELabTolerances"),
    in(Ns::qc, u"CIELabTolerances", u"dLTol", on_tolerance_set<range_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dATol", on_tolerance_set<range_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dBTol", on_tolerance_set<range_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dCTol", on_tolerance_set<range_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dHTol", on_tolerance_set<range_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dETol", on_tolerance_set<limit_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dEcmcTol", on_tolerance_set<limit_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dE94Tol", on_tolerance_set<limit_tolerance>),
    in(Ns::qc, u"CIELabTolerances", u"dE2000Tol", on_tolerance_set<limit_tolerance>),
    in(Ns::qc, u"ToleranceSet", u"CustomTolerances"),
    in(Ns::qc, u"CustomTolerances", u"Tol", tol_enter, tol_leave),
    in(Ns::qc, u"Tol", u"min", with_record<custom_tolerance_of, store_number<&Ct::min, 0>>),
    in(Ns::qc, u"Tol", u"max", with_record<custom_tolerance_of, store_number<&Ct::max, 0>>),
    in(Ns::qc, u"QCSet", u"SampleSet"),
    in(Ns::cp, u"ColorPage", u"Page", page_enter, page_leave),
    in(Ns::cp, u"Page", u"Row", row_enter, set_leave),
    in(Ns::cp, u"Row", u"Obj", on_row<page_obj>),
    in(Ns::plv1, u"PantoneLive", u"PLLibrary"),
    in(Ns::plv1, u"PLLibrary", u"PLColor", pl_enter, pl_leave),
    in(Ns::plv1, u"PLColor", u"MasterStandard", on_pl_color<pl_name<&Pl::master_standard>>),
    in(Ns::plv1, u"PLColor", u"Substrate", on_pl_color<pl_name<&Pl::substrate>>),
    in(Ns::plv1, u"PLColor", u"PrintingCondition", on_pl_color<pl_name<&Pl::printing_condition>>),
    in(Ns::plv1, u"PLColor", u"Finish", on_pl_color<pl_name<&Pl::finish>>),
    skipped(Ns::plv1, u"PLColor", Ns::plv1, u"DependentStandard"),
    skipped(Ns::plv1, u"PLColor", Ns::plv1, u"WorkingStandard"),
    skipped(Ns::plv1, u"PLColor", Ns::plv1, u"WorkflowRestriction"),
};
// The pairs of the CxF3 core and its extensions that the reading knows, one row each.
static_assert(std::size(cxf3_rows) == 169);

// The registration name of an element: the namespace's URI and ':' (the core prefix for core),
// then the local name (the root's for a null name).
void registration_name(Ns ns, const char16_t* local, const String_desc* core_prefix, const String_desc* root_local_name,
                       String_desc* out)
{
    // Core names take the caller's prefix as it stands, with no separator added, so the prefix
    // must bring its own: x: gives x:Object. Extension names do not depend on it; Page in cp
    // becomes the cp URI, a colon and Page. Both branches start by assigning, which replaces what
    // the previous row left in out.
    if (ns == Ns::core) {
        dsc_assign_w(out, core_prefix);
    } else {
        dsc_assign_cstr_w(out, cxf_namespace_uri(ns));
        dsc_append_cstr_w(out, u":");
    }
    // A null name stands for the document's root, whose local name is not fixed in the table but
    // arrives with the registration. The namespace part is already in place, so with the prefix x:
    // and the root name CxF the result is x:CxF.
    if (local == nullptr) {
        dsc_append_w(out, root_local_name);
    } else {
        dsc_append_cstr_w(out, local);
    }
}

}  // namespace

// The result is a literal that lives as long as the program, so the caller must not free it.
// registration_name puts the extension URIs in front of element names, so one changed character
// here renames every row of that namespace. The core URI is not used there, since core names take
// the caller's prefix, and no row of the table uses cxf2.
const char16_t* cxf_namespace_uri(Cxf_namespace ns) noexcept
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when Cxf_namespace gains a value. The URI is what keeps equally named elements apart,
    // such as Substrate under PLColor in plv1 and Substrate under ColorRecipe in core.
    switch (ns) {
    case Ns::core:
        return u"http://colorexchangeformat.com/CxF3-core";
    case Ns::cxf2:
        return u"http://colorexchangeformat.com/v2";
    case Ns::sic:
        return u"http://colorexchangeformat.com/CxF3-SpotInkCharacterisation";
    case Ns::sic3:
        return u"http://colorexchangeformat.com/CxF3-SpotInkCharacterisationV3";
    case Ns::qc:
        return u"http://colorexchangeformat.com/CxF3-qualitycontrol";
    case Ns::vendor:
        return u"http://www.xrite.com/products/prism";
    case Ns::cai:
        return u"http://colorexchangeformat.com/CxF3-ColorAdditionnalInformation";
    case Ns::xtol:
        return u"http://colorexchangeformat.com/CxF3-eXactTolerancing";
    case Ns::cp:
        return u"http://colorexchangeformat.com/CxF3-colorpage";
    case Ns::plv1:
        return u"http://colorexchangeformat.com/CxF3-PantoneLive_V1";
    }
    // Reached only by a value without a case above. The result is still a terminated string, so
    // registration_name can pass it on without a null test.
    return u"";
}

// Hands out the table itself, not a copy. The storage is constant and static, so the span stays
// valid for the whole run. The rows come in the order in which cxf3_register_handlers goes through
// them, with the skipped pairs included and null root names not yet replaced.
std::span<const Cxf3_handler_row> cxf3_handler_rows() noexcept
{
    return cxf3_rows;
}

// Walks the table once and registers its pairs under full names. The names are put together only
// here because two of their parts, the core prefix and the root's local name, are arguments that
// may differ from call to call, while the table is constant. The three pointers are used without a
// null test, so they must be valid. The dispatcher is only borrowed, and it knows these pairs only
// after this call, which therefore has to come before the reading.
void cxf3_register_handlers(Xml_dispatcher* dispatcher, const String_desc* core_prefix,
                            const String_desc* root_local_name)
{
    // Two descriptors serve the whole loop, and both are of the wide type because the table's
    // names are char16_t text. The addresses given to the dispatcher hold a row's names only until
    // the next row overwrites them, and both descriptors end with this function.
    String_desc parent(dsc_type_w);
    String_desc child(dsc_type_w);
    for (const Cxf3_handler_row& row : cxf3_rows) {
        // Each end is named from its own namespace. For SpotInkCharacterisation in sic, the parent
        // becomes the core prefix and CustomResources, and the child the sic URI, a colon and
        // SpotInkCharacterisation.
        registration_name(row.parent_ns, row.parent, core_prefix, root_local_name, &parent);
        registration_name(row.child_ns, row.child, core_prefix, root_local_name, &child);
        // A row goes to exactly one of the two calls. ColorCIELCh under ColorValues passes only
        // its names to be skipped, while its sibling ColorCIELab is registered with an enter
        // callback.
        if (row.skip) {
            dispatcher->add_skip(&parent, &child);
        } else {
            // Null callbacks are passed on unchanged: Resources under the root has neither,
            // Creator has an enter and a null leave, and Object has both.
            dispatcher->add_handler(&parent, &child, row.enter, row.leave, false);
        }
    }
}
