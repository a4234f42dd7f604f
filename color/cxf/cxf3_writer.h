// The CxF3 writer: spot-ink characterisation records (cxf_spot_ink.h) written as CxF3 documents
// (ISO 17972-1) with the SpotInkCharacterisation and qualitycontrol extensions: FileInformation,
// Resources with one Object per measured patch and one ColorSpecification per distinct measurement
// condition, and in CustomResources the quality-control sets and one spot-ink characterisation
// entry per ink. The content elements are those of cxf3_writer_elements.h, the ids those of
// cxf3_writer_ids.h.
//
// Documents of one ink have the root "cc:CxF" (core bound to "cc", every core element prefixed);
// shared documents have the root "CxF" with the core as default namespace. A document written under
// a caller's element is a child "cc:CxF" with the core as default namespace: the caller's document
// binds "cc" if it needs to.
//
// Which ink leads a document and which inks produce none:
// - job mode: a Lab-only ink measured nowhere on the substrate produces no document of its own; in
//   a shared document the first ink that is not such an ink leads (the last ink when all are);
// - otherwise Lab-only inks are not written at all; a shared document is led by the first ink with
//   spectra, and a document whose leading ink lacks its solid on the substrate is not written.
// In job mode each ink is compared with its first reference, which is written beside it as
// reference objects ("CV_K1") carrying the colour difference.
//
// Dates are written as CxF3 types them (xs:dateTime): an object's CreationDate is the ink's
// measurement date, a date alone taken at midnight, and the document's date when the ink has none
// or it is no date.
//
// Nothing is kept between calls. The element trees are built locally and freed after saving (or left
// under the caller's element). Storage that runs out raises std::bad_alloc.
#ifndef LUMORA_COLOR_CXF_CXF3_WRITER_H
#define LUMORA_COLOR_CXF_CXF3_WRITER_H

#include "color/cxf/cxf_spot_ink.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The start wavelengths a CxF3 WavelengthRange can state, nm (its StartWL type).
inline constexpr float cxf_start_wl_min_nm = 360.0F;
inline constexpr float cxf_start_wl_max_nm = 400.0F;
// How far a wavelength or step may lie from a whole number of nm and still be written as that number.
inline constexpr float cxf_whole_nm_tolerance = 0.01F;

// Where and how cxf_write writes. At least one of path (not empty), out_text and parent is given.
struct Cxf_write_request {
    // shared: the file; not shared: the folder that receives one file per ink, named by the ink's
    // document name (path separators, ':' and leading dots in it written as '_'), joined to the
    // folder with the separator the folder itself uses ("/" for a POSIX folder).
    const String_desc* path = nullptr;
    bool shared = false;    // all inks in one document, else one document per ink
    bool job_mode = false;  // the job's settings as FileInformation tags, inks compared with references
    // Receives the document as 16-bit text (the last one, when not shared), unless a shared document
    // goes to a path. Its declaration names UTF-8 when `utf8` is set, else UTF-16.
    String_desc* out_text = nullptr;
    Xml_element* parent = nullptr;  // receives the documents as children; nothing is saved then
    bool utf8 = false;
    // When given, receives the message of a refused ink, naming it (zazo_cxf_wavelengths_unwritable).
    String_desc* message = nullptr;
};

// Writes the job's inks. 1; zazo_nameempty (nothing written) when there is no target;
// zazo_cxf_wavelengths_unwritable (nothing written, the message naming the first such ink) when a
// spectrum to be written does not start on a whole wavelength from cxf_start_wl_min_nm to
// cxf_start_wl_max_nm or does not step by whole nm, which a CxF3 document cannot state; the status of
// the first save or text conversion that fails (no later document written);
// zazo_cxf_no_solid_on_substrate when no document was produced because solids were missing on the
// substrate, zazo_cxf_no_spectral_data when none was produced for any other reason (no ink, or only
// inks that are not written).
[[nodiscard]] Cond_value cxf_write(const Cxf_job& job, const Cxf_write_request& request);

// cxf_write into a file (shared) or folder, not in job mode.
[[nodiscard]] Cond_value cxf_write_job(const Cxf_job& job, const String_desc* path, bool shared);
// cxf_write of unshared documents under the parent.
[[nodiscard]] Cond_value cxf_write_job_under(const Cxf_job& job, bool job_mode, Xml_element* parent);
// One ink, as a job of its own, into a file (shared) or folder.
[[nodiscard]] Cond_value cxf_write_spot_ink_file(const Cxf_spot_ink& ink, const String_desc* path, bool shared);
// One ink as a shared document in 16-bit text.
[[nodiscard]] Cond_value cxf_write_spot_ink_text(const Cxf_spot_ink& ink, String_desc* out_text, bool utf8);
// The same text encoded as UTF-8 into the 8-bit output (untouched when the writing fails). The
// writing's status when it fails, else the encoding's (1, or 0 when storage runs out).
[[nodiscard]] Cond_value cxf_write_spot_ink_utf8(const Cxf_spot_ink& ink, String_desc* out_text, bool utf8);

#endif  // LUMORA_COLOR_CXF_CXF3_WRITER_H
