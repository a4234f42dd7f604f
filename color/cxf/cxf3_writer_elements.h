// The content elements of the CxF3 documents the writer (cxf3_writer.h) builds: one Object per
// measured patch, the ColorSpecification of an ink's measurement conditions, the quality-control
// QCSet of a patch held against a tolerance, and the MeasurementSets of a spot-ink characterisation
// entry (ISO 17972-1 core, its SpotInkCharacterisation and qualitycontrol extensions).
//
// Each routine appends under the element the caller passes, in the XML model of rtl/system/xml.
// Element names written without a prefix take the prefix of the element they are written under
// ("cc:" in a document of one ink, none in a shared one); the extension elements carry their own
// ("sic:"). Numbers are written with the fixed notation of num_float_to_text_w at the precision each
// line names (trailing zeros dropped, the point kept: 45 at precision 4 is "45.").
//
// Storage that runs out raises std::bad_alloc, as everywhere in the library; the element may then
// hold part of what was being written.
#ifndef LUMORA_COLOR_CXF_CXF3_WRITER_ELEMENTS_H
#define LUMORA_COLOR_CXF_CXF3_WRITER_ELEMENTS_H

#include <cstdint>

#include "color/cxf/cxf_records.h"
#include "color/cxf/cxf_spot_ink.h"
#include "rtl/system/xml/xml_element.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

class Spectral_table;

// What one Object says. Texts are borrowed for the call; a null text counts as empty.
struct Cxf_object_fields {
    const String_desc* spec_id = nullptr;  // the ColorSpecification its values refer to
    const String_desc* id = nullptr;
    const String_desc* name = nullptr;
    const Spectral_table* spectrum = nullptr;  // first row written when it has samples
    const Float3* lab = nullptr;               // written when there is no spectrum
    const String_desc* date = nullptr;         // CreationDate
    std::int32_t measurement_count = 1;
    const String_desc* comment = nullptr;
    const String_desc* brand_owner = nullptr;
    const String_desc* brand_owner_contact = nullptr;
    // Not empty: the object is a reference compared with the patch object of this Id.
    const String_desc* standard_ref = nullptr;
    const String_desc* tolerance_key = nullptr;  // names the difference's metric
    float difference = 0.0F;
    float lratio = 1.0F;
    const Cxf_recipe* recipe = nullptr;  // its Comments are not written
    bool predicted = false;              // a halftone prediction, not a measured patch
};

// Appends one Object (ObjectType "Standard") to the ObjectCollection: CreationDate, Comment,
// ColorValues (the spectrum as ReflectanceSpectrum, each sample written after a blank at precision 4,
// else the Lab as ColorCIELab, else nothing), for a reference ColorDifferenceValues/DeltaCIELab with
// the difference under the metric of the tolerance key ("dE", "dE94", "dE2000", "dEcmc"; "dE2000"
// for any other key) and its LRatio (not for "dE", which weighs nothing), the recipe as
// DeviceColorValues/ColorRecipe when it has colorants (its CreationDate always: the recipe's date as
// a date and time, else the object's date; each Colorant's PartNumber, Density and Value in that
// order), and the tool's TagCollection "Swkit" when the patch has more than one measurement,
// brand-owner texts or is predicted. A reference without spectrum samples and without Lab is not
// written at all. The object's date is written as given. Null when nothing was written, else the
// Object.
Xml_element* cxf_write_object(Xml_element* collection, const Cxf_object_fields& fields);

// Appends the ColorSpecification `id` of the ink's measurement conditions under the
// ColorSpecificationCollection: for a Lab-only ink a TristimulusSpec (an illuminant or observer it
// lacks taken from the default conditions of CxF imports) and a MeasurementSpec of type
// "Colorimetric_Reflectance" with the ink's geometry alone; else TristimulusSpec (when the ink
// names illuminant and observer), MeasurementSpec (type, geometry, wavelength range of the highest
// slot measured on the substrate with its first wavelength and step rounded to whole nm, calibration
// standard "XRGA", aperture, backing, device) and PhysicalAttributes with the gloss (when it has a
// gloss angle). The device illumination is written as the measurement condition CxF3 lists for it
// ("D50" as "M1_Daylight", "A" as "M0_Incandescent", "m2" as "M2_UVExcluded"), and left out when
// CxF3 lists none ("D65"). Returns the element.
Xml_element* cxf_write_color_spec(Xml_element* collection, const Cxf_spot_ink& ink, const String_desc* id);

// The Name every quality-control element written is given.
inline constexpr char16_t cxf_quality_control_name[] = u"Norvek1.jb5";

// Sets the qualitycontrol namespace and cxf_quality_control_name on the quality-control element
// and appends a QCSet (Name = the ink name, StandardRef = the object id) with one ToleranceSet for
// `spec_id`: the ink's tolerance under its tolerance key ("dE2000Tol" when empty) with its LRatio
// (not under "dETol", which weighs nothing),
// the custom tolerance "MetamerismIndex" and, where the slot's certification is to be said, the
// custom tolerance "Swkit_Certify" with max 1 (certified) or 0. The solid says it unless the solid
// alone is certified; another slot says it when certified.
Xml_element* cxf_write_qc(Xml_element* quality_control, const String_desc* spec_id, const String_desc* object_id,
                          const String_desc* ink_name, const Cxf_spot_ink& ink, std::int32_t slot);

// Appends the sic:MeasurementSet of one side of the ink (Background "Substrate" or "Process_Black")
// to the spot-ink characterisation entry: one sic:Measurement per slot measured on that side, in
// slot order, with its TintLevel ("50.0") and the Id of its patch object (cxf_patch_object_id with
// n, the ink's position plus 1, when shared). Nothing when no slot of the side was measured: then
// null, else the set.
Xml_element* cxf_write_measurement_set(Xml_element* entry, bool shared, bool on_substrate, std::int32_t position,
                                       const Cxf_spot_ink& ink);

#endif  // LUMORA_COLOR_CXF_CXF3_WRITER_ELEMENTS_H
