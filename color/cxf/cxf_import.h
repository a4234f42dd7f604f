// Importing a CxF document's spot-ink characterisation entries into Cxf_spot_ink records: the
// entry's "Substrate" and "Process_Black" measurement sets are followed to their objects, whose
// spectra (or Lab values) fill the record's eleven slots; the document's FileInformation texts and
// tags, the solid's object (its tool tags, comment, date and recipe), the ColorSpecification of
// the highest slot measured (instrument, geometry, gloss) and the document's quality-control sets
// (tolerance and certification) fill the rest. The document is only read.
//
// The record must be initialised by the caller; the import overwrites what it imports and leaves
// the other fields (references, selection, spectra of slots left unmeasured) as they were. Running
// out of storage raises std::bad_alloc.
#ifndef LUMORA_COLOR_CXF_CXF_IMPORT_H
#define LUMORA_COLOR_CXF_CXF_IMPORT_H

#include <cstdint>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_spot_ink.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The Background names of an entry's measurement sets.
inline constexpr char16_t cxf_background_substrate[] = u"Substrate";
inline constexpr char16_t cxf_background_black[] = u"Process_Black";

// A solid below this tint level is no solid for a strict import.
inline constexpr float cxf_solid_min_level = 99.9F;

// Imports ink entry number `index` of the document (cxf_ink_entry_import). zazo_cxf_err_no_color_present
// with the record untouched when the index lies outside the entry list.
[[nodiscard]] Cond_value cxf_document_import_spot_ink(const Cxf_document& document, std::int32_t index,
                                                      std::uint32_t group, Cxf_spot_ink& ink, bool strict,
                                                      bool lab_fallback);

// Imports one entry into the record, whose group field takes `group`.
//
// Without a "Substrate" measurement set: zazo_cxf_no_substrate_patch and the record untouched.
// Otherwise every slot whose tint level has a measurement in a set takes that measurement's
// spectrum from its object (Lab and XYZ computed from it under the conditions of the first colour
// ColorSpecification met); a measurement without spectrum is taken from its object's Lab values when the
// import is not strict or `lab_fallback` is set (a fallback on the substrate marks the record Lab
// only when `lab_fallback` is set), and else leaves the slot unmeasured.
//
// A measurement whose spectrum is there but cannot give a colour refuses the ink, strict or not, with
// the record kept as far as it was filled: zazo_cxf_spectrum_too_long for a spectrum longer than the
// reading keeps, zazo_cxf_bad_wavelengths for one whose wavelengths make no sense
// (cxf_document_measurement_spectrum), zazo_cxf_spectrum_no_colour for one whose values are so large
// that its colour leaves the float range. The caller names the ink in the message of these statuses.
//
// Not strict: 1. Strict, with the record kept as filled: zazo_cxf_no_spectral_data when no slot was
// measured at all, zazo_cxf_no_substrate_patch when none on the substrate,
// zazo_cxf_no_solid_on_substrate when the solid (slot 10) was not measured on the substrate or its
// tint level is not above cxf_solid_min_level; else 1.
//
// FileInformation tags read: "BrandOwner", "BrandOwnerContact", "AllowedTolerance",
// "AllowedToleranceDe" (the tolerance key), "AllowedMetamericIndex", "GlossValue", "GlossAngle" and
// "Swkit_IgnorePatches", an integer whose bit i set leaves slot i uncertified and clear certifies
// it; a value that does not begin with an integer leaves the certify flags as they are.
[[nodiscard]] Cond_value cxf_ink_entry_import(const Cxf_document& document, const Cxf_ink_entry& entry,
                                              std::uint32_t group, Cxf_spot_ink& ink, bool strict, bool lab_fallback);

// true for the statuses of an ink refused for its spectra (see cxf_ink_entry_import): the
// document's other inks may still be imported.
[[nodiscard]] bool cxf_ink_refused(Cond_value status) noexcept;

// Applies the quality-control data for one slot: the QC set named after the ink whose StandardRef is
// the object id, and in it the tolerance set of the ColorSpecification id. Its first CIELab
// tolerance gives, for the solid only, the tolerance key (its element name), the tolerance and the
// LRatio, the LRatio forced to 1 for documents of the tool versions that wrote it wrongly (creator
// text containing "Version 1.0.0.64" or "Version 1.0.0.65"). Its custom tolerances
// "MetamerismIndex" (solid only: the metameric index) and "Swkit_Certify" (the slot is certified
// when its max is not 0) follow. 0 with nothing taken when that first tolerance is a range
// tolerance; else 1, also when no set matches.
int cxf_document_apply_qc(const Cxf_document& document, const String_desc* ink_name, const String_desc* object_id,
                          const String_desc* spec_id, Cxf_spot_ink& ink, std::int32_t slot);

// Copies the object's ColorRecipe into the recipe when it holds a colorant (else nothing changes).
// With a "TINT PERCENT" quantity t other than 0 each colorant's value is divided by t; a colorant
// whose name repeats an earlier one (ignoring case) is dropped.
void cxf_object_recipe_import(const Cxf_object& object, Cxf_recipe& recipe);

// `out` becomes the value of the first tag named `tag` (exactly) in the object's tag collections
// named "Swkit" or "Swatchkit", searched in list order; empty when there is none or no object.
void cxf_object_tool_tag(const Cxf_object* object, const char16_t* tag, String_desc* out);

// 1 with the Name of spot colour k of object i's ColorCMYKPlusN in `out`; 0 with `out` untouched
// when i or k lies outside its list.
[[nodiscard]] int cxf_document_object_spot_name(const Cxf_document& document, std::int32_t i, std::int32_t k,
                                                String_desc* out);

#endif  // LUMORA_COLOR_CXF_CXF_IMPORT_H
