// Queries over a CxF document and the completions that run after a walk: finding objects, colour
// ColorSpecification elements, ink entries, QC sets and measurements; an object's colour values in the forms the
// import and the library readers use; measurements kept in tint order; a measurement's spectrum as a
// spectral table; and the resolution of a colour page into spot-ink entries.
//
// Texts compare exactly (case-sensitive) unless a line says otherwise. Finding an object by Id goes
// through the collection's index; every other find is a linear scan in list order, the first match
// winning. Returned pointers are borrowed from the document and valid until the list they point into
// next grows, or the document is destroyed.
//
// Queries report absence by their result (0 or null) and never change the document; outputs stay
// untouched when the result is 0, unless a line says otherwise. Only the additions, the insertion
// and the colour-page resolution change it, by appending or overwriting as each line says. A query's
// result is its point and is marked [[nodiscard]]; an addition's result may be ignored.
#ifndef LUMORA_COLOR_CXF_CXF_QUERIES_H
#define LUMORA_COLOR_CXF_CXF_QUERIES_H

#include <cstdint>

#include "color/cxf/cxf_document.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

class Spectral_table;

// ---- Objects of a document, by Id.

// The object indexed under the Id, or null.
[[nodiscard]] const Cxf_object* cxf_document_find_object(const Cxf_document& document, const String_desc* id) noexcept;
// 1 and the position of the object indexed under the Id, or 0.
[[nodiscard]] int cxf_document_object_position(const Cxf_document& document, const String_desc* id,
                                               std::int32_t* position) noexcept;

[[nodiscard]] std::int32_t cxf_document_object_count(const Cxf_document& document) noexcept;
[[nodiscard]] std::int32_t cxf_document_ink_entry_count(const Cxf_document& document) noexcept;

// ---- Colour values of object i (counted from 0). Each answers 0 with the output untouched when i is
// outside the object list, else 1.

// L, a, b.
[[nodiscard]] int cxf_document_object_lab(const Cxf_document& document, std::int32_t i, Float3* lab) noexcept;
// R, G, B.
[[nodiscard]] int cxf_document_object_srgb(const Cxf_document& document, std::int32_t i, std::int32_t rgb[3]) noexcept;
// The ColorCMYK channels in the order cyan, magenta, yellow, black: `out` becomes those four values.
[[nodiscard]] int cxf_document_object_cmyk(const Cxf_document& document, std::int32_t i, Float_array* out);
// The ColorCMYKPlusN channels cyan, magenta, yellow, black, then the Percentage of each spot colour
// in list order.
[[nodiscard]] int cxf_document_object_cmyk_plus_n(const Cxf_document& document, std::int32_t i, Float_array* out);
// The ColorCMYKPlusN values when the object's ColorCMYKPlusN has a ColorSpecification, else the
// ColorCMYK values when ColorCMYK has one, else 0 (output untouched).
[[nodiscard]] int cxf_document_object_device_values(const Cxf_document& document, std::int32_t i, Float_array* out);

// ---- Tests and texts of object i. No range test: i must lie within the object list.

// 1 when the object's CIELab ColorSpecification text is not empty.
[[nodiscard]] int cxf_document_object_has_lab(const Cxf_document& document, std::int32_t i) noexcept;
// 1 when the object holds at least one spectrum.
[[nodiscard]] int cxf_document_object_has_spectra(const Cxf_document& document, std::int32_t i) noexcept;
// 1 when the reference is not empty and equals the object's DeltaCIELab StandardRef.
[[nodiscard]] int cxf_document_object_has_standard_ref(const Cxf_document& document, std::int32_t i,
                                                       const String_desc* standard_ref) noexcept;
// `out` becomes a copy of the object's Name, respectively GUID.
void cxf_document_object_name(const Cxf_document& document, std::int32_t i, String_desc* out);
void cxf_document_object_guid(const Cxf_document& document, std::int32_t i, String_desc* out);
// cxf_object_tint_percent of the object.
[[nodiscard]] float cxf_document_object_tint_percent(const Cxf_document& document, std::int32_t i) noexcept;

// ---- Single objects.

// Copies the CIELab ColorSpecification text into `ColorSpecification` when one is given; 0 when that
// text is empty, else 1 with L, a, b in `lab`.
[[nodiscard]] int cxf_object_lab_values(const Cxf_object& object, String_desc* specification, Float3* lab);
// The number that begins the Quantity text of the object's physical attributes (0 for an empty text)
// when their quantity units are "TINT PERCENT"; else 0.
[[nodiscard]] float cxf_object_tint_percent(const Cxf_object& object) noexcept;
// 1 when the object's ColorCMYKPlusN has a ColorSpecification, its four process channels are 0, it
// holds at least one spot colour and exactly one spot colour has a percentage above 0: that spot's
// name and percentage go to the outputs given. Else 0.
[[nodiscard]] int cxf_object_single_spot(const Cxf_object& object, String_desc* name, float* percentage);
// With a ColorCMYK ColorSpecification: 1 when its four channels are 0. Else with a ColorCMYKPlusN
// ColorSpecification: 1 when its four process channels and every spot percentage are 0. Else 0.
[[nodiscard]] int cxf_object_is_blank(const Cxf_object& object) noexcept;
// `out` becomes a copy of the object's Comment, respectively CreationDate.
void cxf_object_comment(const Cxf_object& object, String_desc* out);
void cxf_object_creation_date(const Cxf_object& object, String_desc* out);

// The spectrum j of object i into row `row` of the table: the table is set up for the spectrum's
// sampling, its StartWL as first wavelength, a step of 10 nm and room for one row, and each value
// set into the row; a spectrum longer than cxf_spectrum_capacity is resampled first
// (cxf_spectrum_to_table). The ColorSpecification's sampling is not consulted. 0 when i or j lies
// outside its list, or the table cannot be set up.
[[nodiscard]] int cxf_document_object_spectrum(const Cxf_document& document, std::int32_t i, std::int32_t j,
                                               std::int32_t row, Spectral_table* table);

// ---- Other finds.

// The first ink entry whose first text (SpotInkName, or a page's Name) equals the name; null when none.
[[nodiscard]] Cxf_ink_entry* cxf_document_find_ink_entry(Cxf_document& document, const String_desc* name) noexcept;
// The first measurement set of the entry whose Background equals the text; null when none.
[[nodiscard]] Cxf_measurement_set* cxf_ink_entry_find_set(Cxf_ink_entry& entry, const String_desc* background) noexcept;
[[nodiscard]] const Cxf_measurement_set* cxf_ink_entry_find_set(const Cxf_ink_entry& entry,
                                                                const String_desc* background) noexcept;
// 1 with the ObjectRef and ReflectanceSpectrumName of the first measurement whose tint level equals
// the tint (float equality), each copied when its output is given; else 0.
[[nodiscard]] int cxf_measurement_set_find_tint(const Cxf_measurement_set& set, float tint, String_desc* object_ref,
                                                String_desc* spectrum_name);
// 1 and the first ColorSpecification whose Id equals the id, or 0 with *out null.
[[nodiscard]] int cxf_document_find_color_spec(const Cxf_document& document, const String_desc* id,
                                               const Cxf_color_spec** out) noexcept;
// 1 and the first QC set whose Name and StandardRef equal both texts, or 0 (output untouched).
[[nodiscard]] int cxf_document_find_qc_set(const Cxf_document& document, const String_desc* name,
                                           const String_desc* standard_ref, const Cxf_qc_set** out) noexcept;
// 1 and the first tolerance set of the QC set whose ColorSpecification equals the id, or 0.
[[nodiscard]] int cxf_qc_set_find_tolerance_set(const Cxf_qc_set& set, const String_desc* color_spec_id,
                                                const Cxf_tolerance_set** out) noexcept;
// The first colorant whose Name equals the name ignoring letter case; null when none.
[[nodiscard]] const Cxf_colorant* cxf_recipe_find_colorant(const Cxf_recipe& recipe, const String_desc* name);

// ---- Additions that keep an entry unique.

// 0 and nothing added when the recipe already has a colorant of that name (ignoring case); else the
// colorant is appended, 1.
int cxf_recipe_add_colorant(Cxf_recipe& recipe, const Cxf_colorant& colorant);
// 0 and nothing added when a tolerance set with the same ColorSpecification exists; else appended, 1.
int cxf_qc_set_add_tolerance_set(Cxf_qc_set& set, const Cxf_tolerance_set& tolerance_set);
// 0 and nothing added when a QC set with the same Name and StandardRef exists; else appended, 1.
int cxf_document_add_qc_set(Cxf_document& document, const Cxf_qc_set& qc_set);
// Inserts a copy of the measurement so that the tint levels stay ascending; a tint already present
// (float equality) is not inserted again.
void cxf_measurement_set_insert(Cxf_measurement_set& set, const Cxf_measurement& measurement);

// ---- Spectra of measurements and colour pages.

// The spectrum of a measurement as a one-row table. The object indexed under the reference gives
// the spectrum: its only one, else the last one whose Name equals the spectrum name, else its first.
// The spectrum's ColorSpecification id goes to `color_spec_id` when given. The sampling starts at the
// spectrum's StartWL, else the ColorSpecification's, else 380 nm, and steps by the spectrum's own
// increment, else the ColorSpecification's Increment (also a 0 it gives), else 10 nm; a spectrum of
// more than cxf_spectrum_capacity values is resampled (cxf_spectrum_to_table).
// 1 with the table filled. 0 when no object is indexed under the reference, it holds no spectrum, no
// ColorSpecification has the spectrum's id, or the table cannot be set up. A spectrum that is there
// but cannot give a colour, the table untouched: zazo_cxf_spectrum_too_long when it was cut at
// reading (cxf_spectrum_read_limit), zazo_cxf_bad_wavelengths when its sampling makes no sense
// (cxf_sampling_usable).
[[nodiscard]] Cond_value cxf_document_measurement_spectrum(const Cxf_document& document, const String_desc* object_ref,
                                                           const String_desc* spectrum_name, String_desc* color_spec_id,
                                                           Spectral_table* table);

// The wavelengths of reflectance spectra that make sense for a colour, nm: they lie within the range
// instruments measure, step by at most cxf_increment_max_nm, and span the visible range's core, from
// which nearly all of a colour comes. A colour computed from anything else would be black or wrong.
inline constexpr float cxf_wavelength_min_nm = 200.0F;
inline constexpr float cxf_wavelength_max_nm = 2500.0F;
inline constexpr float cxf_increment_max_nm = 50.0F;
inline constexpr float cxf_visible_core_first_nm = 420.0F;
inline constexpr float cxf_visible_core_last_nm = 680.0F;

// true when `count` samples from `first` nm in steps of `step` nm make sense for a colour: all finite,
// the step above 0 and at most cxf_increment_max_nm, the samples within cxf_wavelength_min_nm ..
// cxf_wavelength_max_nm and reaching from cxf_visible_core_first_nm or below to
// cxf_visible_core_last_nm or above.
[[nodiscard]] bool cxf_sampling_usable(std::int32_t count, float first, float step) noexcept;

// The spectrum's values as a one-row table of that sampling. A spectrum of more than
// cxf_spectrum_capacity values is resampled (Spectral_table::resample) onto at most that many over
// its range, at a whole multiple of its step (a 1 nm spectrum of 360 to 760 nm becomes 81 samples 5
// nm apart), so that the colour stays: every sample kept is a measured one, and the last falls short
// of the range's end by less than the new step only when no such multiple divides the range. 1; 0
// with the table untouched when storage cannot be had.
[[nodiscard]] int cxf_spectrum_to_table(const Cxf_spectrum& spectrum, float first, float step, Spectral_table* table);

// Resolves the colour page read into a document (import mode 15, its pages held as ink entries):
// each Obj of each row gets its tint from the PantoneLive colour of its Id, or from the "TINT PERCENT"
// quantity of the object of its Id; in a document named "IFS Palettes" (any letter case) each Obj
// is a full tint and a row of one target object gains the substrate object of the same Name at tint
// 0. The import mode becomes 6. Returns 1.
int cxf_document_resolve_color_page(Cxf_document& document);

// Orders two lists of triples: by count first (count_b - count_a when they differ), then triple by
// triple on the first value: -1 as soon as a's is greater, 1 as soon as b's is greater; 0 when all
// are equal.
[[nodiscard]] int cxf_float_list_compare(std::int32_t count_a, const Float3* list_a, const Float3* list_b,
                                         std::int32_t count_b) noexcept;

#endif  // LUMORA_COLOR_CXF_CXF_QUERIES_H
