// Operations on spot-ink records (cxf_spot_ink.h) that the import and the CxF3 writer use: colours
// recomputed from the spectra under the record's conditions, a field-by-field comparison under a
// mask, the kind of tint ladder that was measured, lookups in lists of records, and the writer's
// ColorSpecification ids and illuminant-list texts.
//
// Texts compare exactly and numbers by value unless a line says otherwise. Lookups answer a
// position, or -1 when nothing matches, and change nothing.
#ifndef LUMORA_COLOR_CXF_CXF_SPOT_INK_OPS_H
#define LUMORA_COLOR_CXF_CXF_SPOT_INK_OPS_H

#include <cstdint>
#include <span>

#include "color/cxf/cxf_records.h"
#include "color/cxf/cxf_spot_ink.h"
#include "rtl/text/string_desc.h"

// The slot argument that asks for every slot.
inline constexpr std::int32_t cxf_all_slots = -1;

// The spectrum on the substrate of the highest slot measured there, whose sampling stands for the
// ink's; null when no slot was measured on the substrate. Borrowed from the record.
[[nodiscard]] const Spectral_table* cxf_spot_ink_sampling_spectrum(const Cxf_spot_ink& ink) noexcept;

// ---- Colours from spectra.

// For the slot (or, with cxf_all_slots, each slot) measured on the substrate: its XYZ and Lab on
// the substrate from its spectrum (spec_to_xyz_and_lab, first row) under the illuminant and observer
// the record names (cxf_illuminant_id, cxf_observer_id: a name not in the tables gives the default
// conditions). A slot outside 0..10 or not measured computes nothing. 1; 0 when a slot's colours
// could not be computed (an empty spectrum, a sampling outside the observer's range, storage),
// whose values then stay as they were.
int cxf_spot_ink_compute_substrate(Cxf_spot_ink& ink, std::int32_t slot);
// The same for the slots measured over black.
int cxf_spot_ink_compute_black(Cxf_spot_ink& ink, std::int32_t slot);
// The texts given (a null one is not given) replace the record's illuminant and observer, and both
// computations run for every slot; when every text given equals the current one, nothing happens
// (1). The result of the computations otherwise.
int cxf_spot_ink_set_conditions(Cxf_spot_ink& ink, const String_desc* illuminant, const String_desc* observer);

// ---- Comparison and classification.

// Bits of the comparison mask: each selects a field, or group of fields, compared in this order.
inline constexpr std::uint32_t cxf_equal_name = 0x1;
inline constexpr std::uint32_t cxf_equal_lightness = 0x2;  // L of each Lab, on substrate then over black
inline constexpr std::uint32_t cxf_equal_substrate_name = 0x4;
inline constexpr std::uint32_t cxf_equal_substrate_type = 0x8;
inline constexpr std::uint32_t cxf_equal_creator = 0x10;
inline constexpr std::uint32_t cxf_equal_measurement_date = 0x20;
inline constexpr std::uint32_t cxf_equal_description = 0x40;
inline constexpr std::uint32_t cxf_equal_measurement_comment = 0x80;
inline constexpr std::uint32_t cxf_equal_brand_owner = 0x100;
inline constexpr std::uint32_t cxf_equal_brand_owner_contact = 0x200;
inline constexpr std::uint32_t cxf_equal_inventory_id = 0x400;
inline constexpr std::uint32_t cxf_equal_print_process = 0x800;
inline constexpr std::uint32_t cxf_equal_surface_finish = 0x1000;
inline constexpr std::uint32_t cxf_equal_tolerance = 0x2000;
inline constexpr std::uint32_t cxf_equal_tolerance_key = 0x4000;
inline constexpr std::uint32_t cxf_equal_metameric_index = 0x8000;
// Equal counts of references, then each pair compared under the same mask.
inline constexpr std::uint32_t cxf_equal_references = 0x10000;
inline constexpr std::uint32_t cxf_equal_manufacturer = 0x20000;
inline constexpr std::uint32_t cxf_equal_model = 0x40000;
inline constexpr std::uint32_t cxf_equal_serial_number = 0x80000;
inline constexpr std::uint32_t cxf_equal_device_illumination = 0x100000;
inline constexpr std::uint32_t cxf_equal_device_filter = 0x200000;
inline constexpr std::uint32_t cxf_equal_calibration_date = 0x400000;
inline constexpr std::uint32_t cxf_equal_observer = 0x800000;
inline constexpr std::uint32_t cxf_equal_illuminant = 0x1000000;
inline constexpr std::uint32_t cxf_equal_method = 0x2000000;
inline constexpr std::uint32_t cxf_equal_geometry = 0x4000000;
inline constexpr std::uint32_t cxf_equal_aperture = 0x8000000;
inline constexpr std::uint32_t cxf_equal_backing = 0x10000000;
inline constexpr std::uint32_t cxf_equal_gloss = 0x20000000;
inline constexpr std::uint32_t cxf_equal_gloss_angle = 0x40000000;

// 1 when every field the mask selects is equal in both records, 0 at the first difference. With
// mask 0 every pair is equal.
[[nodiscard]] int cxf_spot_ink_equal(const Cxf_spot_ink& a, const Cxf_spot_ink& b, std::uint32_t mask);

// Which tints were measured:
//   0  the solid (slot 10) is not measured on the substrate;
//   5  0, 50 or 100 % lacks its slot (cxf_spot_ink_slot_at) or its measurement on the substrate;
//   1  all eleven slots on the substrate, and 0, 50 and 100 % over black;
//   2  fewer slots on the substrate, and 0, 50 and 100 % over black;
//   3  all eleven slots on the substrate, one of 0, 50 and 100 % missing over black;
//   4  fewer slots on the substrate, one of 0, 50 and 100 % missing over black.
[[nodiscard]] std::int32_t cxf_spot_ink_ladder_kind(const Cxf_spot_ink& ink) noexcept;

// ---- Lookups in lists. A group of 0 matches every record.

// The first record whose group matches, whose name equals the name and whose entry number equals n.
[[nodiscard]] std::int32_t cxf_spot_ink_list_find(const Cxf_spot_ink_list& list, const String_desc* name,
                                                  std::uint32_t group, std::int32_t entry_number) noexcept;
// The first record whose selection mode equals the value.
[[nodiscard]] std::int32_t cxf_spot_ink_list_find_selection(const Cxf_spot_ink_list& list, std::int32_t value) noexcept;
// The first record whose group matches and whose inventory id equals the text.
[[nodiscard]] std::int32_t cxf_spot_ink_list_find_inventory(const Cxf_spot_ink_list& list,
                                                            const String_desc* inventory_id,
                                                            std::uint32_t group) noexcept;
// The number of records that carry spectra (Lab only 0).
[[nodiscard]] std::int32_t cxf_spot_ink_list_count_spectral(const Cxf_spot_ink_list& list) noexcept;

// ---- ColorSpecification ids of a document being written.

// An ink written into the document and the id of the ColorSpecification written for it. The ink is
// borrowed: it must outlive the list.
struct Cxf_spec_id {
    const Cxf_spot_ink* ink = nullptr;
    String_desc id{dsc_type_w};
};
using Cxf_spec_id_list = Cxf_list<Cxf_spec_id>;

// The first pair whose ink was measured under the same conditions as the given one. A Lab-only ink
// matches the first Lab-only ink of the same geometry texts (geometry and sphere geometry), which its
// ColorSpecification states. Any other matches the first ink with spectra whose illuminant,
// observer, method, geometry, aperture, manufacturer, model, calibration date, serial number, device
// filter, device illumination and backing texts, gloss angle, gloss and spectral sampling (first
// wavelength and step of the spectrum on the substrate of the highest slot measured there; 0 and 0
// without one) are all equal.
[[nodiscard]] std::int32_t cxf_spot_ink_list_find_conditions(const Cxf_spec_id_list& ids,
                                                             const Cxf_spot_ink& ink) noexcept;
// The first pair whose id equals the text.
[[nodiscard]] std::int32_t cxf_id_list_find(const Cxf_spec_id_list& ids, const String_desc* id) noexcept;
// The ink's ColorSpecification id: "CS001" when the document does not share ColorSpecification elements
// (shared 0); else the id of the pair cxf_spot_ink_list_find_conditions finds, or, when none,
// "CS" and next_number + 1.
void cxf_spot_ink_spec_id(const Cxf_spec_id_list& ids, const Cxf_spot_ink& ink, int shared, std::uint32_t next_number,
                          String_desc* out);

// ---- Illuminant lists.

// The names of the ids joined by ",": each id appends "," when the text is not empty, then its name
// (empty for an id not in the illuminant table).
void cxf_illuminant_list_text(String_desc* out, std::span<const std::int32_t> ids);
// 1 when the job's lists are the defaults (cxf_job_set_default_illuminants), else 0.
[[nodiscard]] int cxf_job_default_illuminants(const Cxf_job& job) noexcept;

#endif  // LUMORA_COLOR_CXF_CXF_SPOT_INK_OPS_H
