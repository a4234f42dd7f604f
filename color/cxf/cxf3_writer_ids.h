// The ids and names the CxF3 writer (cxf3_writer.h) gives the objects and ColorSpecification elements of
// the documents it writes, and the creator text of their FileInformation.
//
// Slots count 0 to 10 (0 %, 10 %, ... 100 %); each patch is measured on the substrate or over black.
// The built-in patch id of a slot is its letter, "A" for slot 0 to "K" for the solid, followed by 1
// on the substrate and 2 over black ("A1", "K2"). In a document that several inks share, ids carry
// n, the ink's position in the job plus 1. Every routine replaces its output; a slot outside 0..10
// is the caller's error (debug builds assert it).
#ifndef LUMORA_COLOR_CXF_CXF3_WRITER_IDS_H
#define LUMORA_COLOR_CXF_CXF3_WRITER_IDS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// The built-in patch id of the slot.
void cxf_builtin_patch_id(bool on_substrate, std::int32_t slot, String_desc* out);

// The name of a patch object. Without a base (null or empty): the built-in patch id. With a base:
// the base on the substrate, "<base>_K" over black, then for slots 0 to 9 "_" and the level in three
// zero-filled digits ("Blue_050", "Blue_K_000"); the solid has no level.
void cxf_patch_id(bool on_substrate, std::int32_t slot, const String_desc* base, String_desc* out);
// The Id of a patch object: the built-in patch id, followed by "_<n>" when shared ("K1_2").
void cxf_patch_object_id(bool on_substrate, std::int32_t slot, bool shared, std::uint32_t n, String_desc* out);
// The name of the reference object compared with a patch: "CV_" and the built-in patch id.
void cxf_reference_patch_name(bool on_substrate, std::int32_t slot, String_desc* out);
// Its Id: the name, followed by "_<n>" when shared ("CV_K1_2").
void cxf_reference_patch_id(bool on_substrate, std::int32_t slot, bool shared, std::uint32_t n, String_desc* out);
// The Id of the reference's ColorSpecification: "R_CS<n>" when shared, else "CS002".
void cxf_color_spec_id(std::uint32_t n, bool shared, String_desc* out);

// The Creator of FileInformation. With the message catalogue loaded: the text of zazo_cxf_creator,
// the product version with its prefix, the text of zazo_link_date and the link date
// ("Kelm Patchwell, Version 2.1, Link date 2024-05-01 10:00"). Without it: "Kelm Patchwell, " and
// the product version alone.
void cxf_creator_text(String_desc* out);

#endif  // LUMORA_COLOR_CXF_CXF3_WRITER_IDS_H
