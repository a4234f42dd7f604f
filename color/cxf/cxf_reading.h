// Reading CxF documents of the three generations into a Cxf_document (cxf_document.h): from a file,
// a UTF-8 buffer, a 16-bit text or an element already parsed. The text goes through the XML model
// (rtl/system/xml) into a temporary tree; the root element decides the generation:
//
// - CxF 1: a root named exactly "CXF" with an attribute Version of exactly "1.0". Read by
//   cxf_read_v1.
// - CxF3 (ISO 17972-1): the root's last declaration of the CxF3 core URI or of the CxF 2 URI (either
//   compared ignoring case) binds a prefix under which the root holds a Resources child. Read by a
//   dispatcher holding the element handlers of cxf3_handlers.h, the core names registered under the
//   URI the document declared (so a core URI written in other letter case, or the CxF 2 URI over a
//   CxF3 structure, still matches), then completed by its import mode (below).
// - CxF 2: everything else, read by cxf_read_v2 with the prefix of that last declaration followed by
//   ':' (empty without a declaration). An arbitrary XML document therefore reads as an empty CxF 2
//   document, with result 0.
//
// Completion of a CxF3 reading by the document's import mode (cxf_document.h): ink entries and a
// colour page read (15): the colour page is resolved (cxf_document_resolve_color_page, mode 6); ink
// entries and any other mode: mode 7; no ink entries and target objects read (8): the targets are
// grouped into entries (cxf_document_resolve_targets); otherwise mode 6 and every object becomes an
// ink entry of its own at tint 100 (cxf_ink_entry_from_object). A CxF3 reading returns 1: element
// handlers report nothing but a value they refuse (cxf_document_read).
//
// Reading a second document into the same Cxf_document appends to its lists. The document serves
// one thread at a time; running out of storage raises std::bad_alloc.
#ifndef LUMORA_COLOR_CXF_CXF_READING_H
#define LUMORA_COLOR_CXF_CXF_READING_H

#include <cstdint>
#include <memory>

#include "color/cxf/cxf_document.h"
#include "rtl/system/xml/xml_dispatcher.h"
#include "rtl/system/xml/xml_element.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// ---- Generations.

enum class Cxf_version : std::uint8_t {
    cxf1,
    cxf2,
    cxf3,
};

// The generation of the document whose root (or element read from) is `root`. For CxF 2 and CxF3
// `core_prefix` (when given) becomes the prefix of the core names: for CxF3 the declared URI as
// written followed by ':', for CxF 2 the declared prefix followed by ':' (empty for a default
// namespace or without declaration); for CxF 1 it is untouched.
[[nodiscard]] Cxf_version cxf_detect_version(const Xml_element* root, String_desc* core_prefix);

// ---- The reading driver.

// What a caller may add to a reading. The library's own callers pass none of it.
struct Cxf_read_options {
    // Called while a CxF3 tree is walked, each time the elements visited pass another multiple of
    // Xml_dispatcher::progress_step (5000), with the document's element count as total. Only when a
    // parsed document is there (never for cxf_document_read_element).
    Xml_walk_progress_fn progress = nullptr;
    // cxf_document_read_buffer only: called while the buffer is parsed, each time the bytes consumed
    // pass another xml_parse_progress_step (512000).
    Xml_parse_progress_fn parse_progress = nullptr;
    void* user_data = nullptr;
    // A dispatcher kept between CxF3 readings. Empty: the reading builds its dispatcher and leaves it
    // here, owned by the caller from then on. Holding one: the reading reuses it without registering
    // anything, so it keeps the namespaces, the root name and the core URI of the reading that built
    // it; its handlers write into the document being read. A reading that ends by an exception leaves
    // the slot empty. CxF 1 and CxF 2 readings neither use nor fill it.
    std::unique_ptr<Xml_dispatcher>* dispatcher_slot = nullptr;
    // Receives the XML parser's message when a text cannot be parsed (emptied first), or, when a
    // reading fails for a value no float holds, "value beyond the float range or not a number, line N".
    String_desc* error = nullptr;
};

// The document's name becomes the name part of the path (no folder, no file type; empty when the
// path does not parse); the whole file is loaded and parsed, then read. The load's status when the
// file cannot be opened or read (xml_max_input_bytes or more: zazo_vmgeterr), 0 when the parser
// rejects the text; the document then keeps only its new name. Else the reading's result.
[[nodiscard]] Cond_value cxf_document_read_file(Cxf_document& document, const String_desc* path,
                                                const Cxf_read_options& options = {});
// The document's name is emptied; the 8-bit buffer is parsed as UTF-8 (or the encoding its
// declaration names), then read. 0 when the parser rejects it, else the reading's result.
[[nodiscard]] Cond_value cxf_document_read_buffer(Cxf_document& document, const String_desc* buffer,
                                                  const Cxf_read_options& options = {});
// The same for a 16-bit text (converted to UTF-8 first).
[[nodiscard]] Cond_value cxf_document_read_text(Cxf_document& document, const String_desc* text,
                                                const Cxf_read_options& options = {});
// Reads from the element, without progress or dispatcher slot; the document's name stays.
[[nodiscard]] Cond_value cxf_document_read_element(Cxf_document& document, Xml_element* element);
// Reads from the element, else from the root of the XML document: 0 when both are null. Detection
// and reading as above; the result of cxf_read_v1 for CxF 1, of cxf_read_v2 for CxF 2, 1 for CxF3.
// Every number of the document is read by num_read_real: a value no float holds (beyond the float
// range, "inf", "nan") makes the result 0, whatever the generation, with the message and the line of
// its element in the options' error; what was read stays in the document. The options' progress,
// user data and dispatcher slot apply to a CxF3 reading.
[[nodiscard]] Cond_value cxf_document_read(Cxf_document& document, Xml_document* xml, Xml_element* element,
                                           const Cxf_read_options& options = {});

// ---- The readers of the older generations. Each registers its (parent, child) element pairs on a
// dispatcher of its own (no namespace map: names compare exactly), walks the root's children and
// destroys the dispatcher. Every sample or colour becomes an object (ObjectType "Standard" when it
// has none) and an ink entry at tint 100 (cxf_ink_entry_from_object). A spectrum keeps its values up
// to cxf_spectrum_read_limit (a value element beyond them is passed over and the spectrum marked
// cut), and one with an empty text stores 0 at its place, so the values after it keep their
// wavelengths.

// CxF 1: the root's Name, Creator, Created, Description and AdditionalData fill the document's
// texts and tags; each Conditions block becomes a ColorSpecification (angles from "Geometry",
// sampling from the wavelength range and the number of data points); each Sample an object whose Id
// is its Name. Sets the import mode to 4 and returns 1.
int cxf_read_v1(Cxf_document& document, Xml_element* root);

// CxF 2: every element name but the root's is `prefix` (empty, or a namespace prefix followed by
// ':') and its local name. The Colors of the standards, measurements and palette colour sets become
// objects with Ids "objId1", "objId2", ... in the order they end; each ColorSet's collection
// ColorSpecification, and otherwise each ColorSpecification element of a colour, a ColorSpecification with
// Id "csId<n>". A GeometryChoice Angle of 45 gives the geometry 45/0, any other number 0/45; an
// empty or blank Angle gives no number and leaves the angles, so that the ColorSpecification is
// completed as 45/0 unless another Angle names one. Sets the import mode to 4 while reading, then to 5 and returns 1 when the document
// holds an object, else to 0 and returns 0.
int cxf_read_v2(Cxf_document& document, Xml_element* root, const String_desc* prefix);

// The defaults both older readers give a ColorSpecification they make: an empty MeasurementType
// becomes "Spectrum_Reflectance"; illumination and measurement angles both 0 become 45 and 0.
void cxf_color_spec_apply_defaults(Cxf_color_spec& spec);

#endif  // LUMORA_COLOR_CXF_CXF_READING_H
