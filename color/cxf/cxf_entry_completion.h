// Spot-ink characterisation entries for documents that hold none: a CxF 1 or CxF 2 document, or a
// CxF3 document with colour objects only. An object (one of its spectra) becomes a measurement of an
// ink entry by feeding the CxF3 element handlers (cxf3_handlers.h) synthesised SpotInkCharacterisation,
// MeasurementSet and Measurement elements, so such an entry looks exactly like one a document spelt
// out; target objects are grouped into entries by their single spot colour.
#ifndef LUMORA_COLOR_CXF_CXF_ENTRY_COMPLETION_H
#define LUMORA_COLOR_CXF_CXF_ENTRY_COMPLETION_H

#include <cstdint>

#include "color/cxf/cxf_document.h"

// Spectrum `spectrum_index` of the object becomes the measurement at `tint` of the "Substrate" set of
// an ink entry, and with index 0 every further spectrum of the object as well (one entry each):
// - The entry is named after the object's Name (its Id when the Name is empty); an object of several
//   spectra names one entry per spectrum "<name> Swkit:SP<n>" (cxf_spot_ink_entry_name) and its
//   spectrum n is renamed "SP<n>", while the spectrum of an object of one is renamed empty.
// - An existing entry of that name (and its first "Substrate" set) takes the measurement; otherwise
//   a new entry gets InventoryID = the object's GUID, SubstrateName and SubstrateType from the
//   object's physical attributes, else from those of its spectrum's ColorSpecification
//   (SubstrateName "Other" when that text is empty or the ColorSpecification is missing), and
//   PrintProcess likewise.
// - The measurement refers to the object by its Id and to the spectrum by its new name; a tint
//   already in the set is not added again.
// The object may be an element of the document's object list (the list does not grow here) or a
// record being read. Parse cursors of ink entries set by a walk in progress are kept as they were.
void cxf_ink_entry_from_object(Cxf_document& document, Cxf_object& object, float tint, std::int32_t spectrum_index);

// cxf_ink_entry_from_object for every object of the document, in list order, at `tint` with
// spectrum index 0: the completion of a document read without ink entries. The entries made are
// found by name through an index while the objects are walked, so a document of many objects costs
// no search of the entries made before each.
void cxf_document_entries_from_objects(Cxf_document& document, float tint);

// Groups target objects (ObjectType "Target") into ink entries. The template is the first
// non-target object named like a blank target (cxf_object_is_blank), in list order. Then for each
// target with a single spot colour N at P % (cxf_object_single_spot), each non-target object of the
// target's Name is renamed N (trimmed) and measured at tint P; before it, when no entry N exists yet,
// the template is renamed N and measured at tint 0 (the substrate). Returns 1.
int cxf_document_resolve_targets(Cxf_document& document);

#endif  // LUMORA_COLOR_CXF_CXF_ENTRY_COMPLETION_H
