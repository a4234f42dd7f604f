// Spot-ink characterisation records: Cxf_spot_ink holds one ink measured at eleven tint levels
// (slot i normally 10 x i %), each printed on the substrate and over black, with the texts around the
// measurement (names, substrate, document, instrument and conditions, tolerance, recipe) and a list
// of earlier measurements of the same ink as references. Cxf_job is a list of such records with the
// CxF tool's job settings; the same record holds an ink's references.
//
// The import fills the records from a CxF document, the CxF3 writer writes them and the spot-colour
// library builds its tints from them. This header holds the records, their construction and reset,
// and the operations that read or adjust their own fields; cxf_spot_ink_ops.h holds the rest.
//
// Both records own every text, table and list they hold; copies are deep. A record may be assigned
// from one of its own references. Texts are owned 16-bit descriptors (the trailing 8-bit text
// excepted) and start empty. Storage that runs out raises std::bad_alloc, as everywhere in the
// library; a spectral table that cannot be copied stays as it was (Spectral_table::assign).
//
// Slots count from 0 to 10. Routines that take a slot leave its range to the caller unless a line
// says otherwise (debug builds assert it).
#ifndef LUMORA_COLOR_CXF_CXF_SPOT_INK_H
#define LUMORA_COLOR_CXF_CXF_SPOT_INK_H

#include <cstdint>
#include <memory>

#include "color/cxf/cxf_records.h"
#include "color/measurement/spectral_table.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

// The tint slots of a record: 0, 10, ... 100 %.
inline constexpr std::int32_t cxf_slot_count = 11;
// The slot of the solid.
inline constexpr std::int32_t cxf_solid_slot = 10;

// Levels within this distance of a value are that value for cxf_spot_ink_level_index.
inline constexpr double cxf_level_match = 1e-8;

// The kind of the reference list of a reset record.
inline constexpr std::uint32_t cxf_references_kind = 3;

struct Cxf_spot_ink;
struct Cxf_job;

// Illuminant ids (cxf_tool_settings.h) in order: a job's metamerism lists.
using Cxf_illuminant_list = Cxf_list<std::int32_t>;

// The references of an ink: a Cxf_job whose ink list holds earlier measurements of the ink, newest
// first. The job is made on first need, so that a fresh record allocates nothing (lists construct
// their new elements where nothing may throw); until then the list reads as empty and its kind is
// kept here. Copies are deep.
class Cxf_references {
public:
    Cxf_references() noexcept = default;
    ~Cxf_references();
    Cxf_references(const Cxf_references& other);
    // The other's list is copied apart first, so it may be one held inside this one.
    Cxf_references& operator=(const Cxf_references& other);
    // Moving hands the job over; the source reads as an empty list of the same kind.
    Cxf_references(Cxf_references&& other) noexcept;
    Cxf_references& operator=(Cxf_references&& other) noexcept;

    // The number of references.
    std::int32_t count() const noexcept;
    // Reference i, or null when i is not below count(). Borrowed until the list next changes.
    const Cxf_spot_ink* at(std::int32_t i) const noexcept;
    Cxf_spot_ink* at(std::int32_t i) noexcept;
    // The job, made (empty, of the kept kind) when it is not there yet.
    Cxf_job& job();
    // The job when it has been made, else null.
    const Cxf_job* job_if_made() const noexcept { return job_.get(); }

    std::uint32_t kind() const noexcept;
    void set_kind(std::uint32_t kind) noexcept;

private:
    std::unique_ptr<Cxf_job> job_;
    std::uint32_t kind_ = 0;  // the job's kind while it is not made
};

// One spot ink's characterisation. The fields keep the order of the record the tool has always used.
struct Cxf_spot_ink {
    // 0 after reset; cxf_spot_ink_set_state with a non-zero value also empties the trailing texts.
    std::uint32_t state = 0;
    float tint_levels[cxf_slot_count] = {};  // percent; reset to 0, 10, ... 100
    bool on_substrate[cxf_slot_count] = {};  // slot measured printed on the substrate
    bool over_black[cxf_slot_count] = {};    // slot measured printed over black
    // Id of the CxF object measured for each slot.
    String_desc object_ids_substrate[cxf_slot_count] = {
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    String_desc object_ids_black[cxf_slot_count] = {
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w),
        String_desc(dsc_type_w), String_desc(dsc_type_w), String_desc(dsc_type_w)};
    // Reflectance of each slot (one row).
    Spectral_table spectra_substrate[cxf_slot_count];
    Spectral_table spectra_black[cxf_slot_count];
    Float3 lab_substrate[cxf_slot_count];
    Float3 lab_black[cxf_slot_count];
    // XYZ (white Y = 100); valid only after a recomputation from the spectra (cxf_spot_ink_ops.h).
    Float3 xyz_substrate[cxf_slot_count];
    Float3 xyz_black[cxf_slot_count];
    bool certify[cxf_slot_count] = {};             // held against the tolerance; after reset the solid only
    bool halftone_predicted[cxf_slot_count] = {};  // a prediction, not a measured patch
    Cxf_references references;                     // earlier measurements, newest first
    // Above 0: the record counts as used only when `selected` is non-zero. Records with a non-zero
    // mode are removed by cxf_spot_ink_list_remove_selected.
    std::int32_t selection_mode = 0;
    std::uint32_t spare_after_mode = 0;
    std::uint32_t selected = 0;
    std::uint32_t integer_triple[3] = {255, 255, 255};  // kept and copied; nothing here reads them
    std::uint32_t spare_after_triple[2] = {};
    String_desc name{dsc_type_w};           // SpotInkName without the entry suffix
    String_desc document_name{dsc_type_w};  // the name the writer gives its document or objects
    std::uint32_t spare_before_entry = 0;
    // The spectrum index n of an entry name (cxf_spot_ink_entry_name), else 0.
    std::int32_t entry_number = 0;
    // Given by the importing caller; records of one group belong to one measurement run.
    std::uint32_t group = 0;
    String_desc substrate_name{dsc_type_w};
    String_desc substrate_type{dsc_type_w};
    String_desc inventory_id{dsc_type_w};
    String_desc print_process{dsc_type_w};
    String_desc surface_finish{dsc_type_w};
    // FileInformation of the source document.
    String_desc creator{dsc_type_w};
    String_desc creation_date{dsc_type_w};
    String_desc description{dsc_type_w};
    String_desc comment{dsc_type_w};
    String_desc brand_owner{dsc_type_w};
    String_desc brand_owner_contact{dsc_type_w};
    String_desc measurement_date{dsc_type_w};  // ISO 8601, of the solid's object; orders the references
    String_desc measurement_comment{dsc_type_w};
    float tolerance = 0.0F;                 // allowed colour difference; 0 = none
    String_desc tolerance_key{dsc_type_w};  // "dE2000Tol" and the like; empty means "dE2000Tol"
    float lratio = 1.0F;                    // lightness weight of the tolerance
    float metameric_index = 0.0F;
    // The instrument and the measurement conditions.
    String_desc manufacturer{dsc_type_w};
    String_desc model{dsc_type_w};
    String_desc serial_number{dsc_type_w};
    String_desc device_illumination{dsc_type_w};  // a measurement-condition name (cxf_tool_settings.h)
    std::int32_t device_polarization = 0;
    String_desc observer{dsc_type_w};    // an observer name
    String_desc illuminant{dsc_type_w};  // an illuminant name
    String_desc method{dsc_type_w};
    String_desc device_filter{dsc_type_w};
    String_desc calibration_date{dsc_type_w};
    String_desc geometry{dsc_type_w};  // "d/8", or measurement and illumination angle ("0.0/45.0")
    String_desc sphere_geometry{dsc_type_w};
    String_desc aperture{dsc_type_w};
    String_desc backing{dsc_type_w};
    float gloss = 0.0F;
    std::int32_t gloss_angle = 0;  // degrees; 0 = no gloss data
    std::int32_t measurement_count = 0;
    std::uint32_t lab_only = 0;  // the slots carry Lab values and no spectra
    Cxf_recipe recipe;           // of the solid's object
    String_desc trailing_text{dsc_type_w};
    String_desc trailing_text_n{dsc_type_n};

    // Every text, table and the recipe empty, no references, then cxf_spot_ink_reset.
    Cxf_spot_ink() noexcept;
    ~Cxf_spot_ink() = default;
    Cxf_spot_ink(const Cxf_spot_ink& other) = default;
    // Copies every field. The source may be one of this record's references: it is copied apart
    // first and the copy moved in.
    Cxf_spot_ink& operator=(const Cxf_spot_ink& other);
    Cxf_spot_ink& operator=(Cxf_spot_ink&& other) = default;

    // ---- Per-slot access.
    void set_on_substrate(std::int32_t slot, bool measured) noexcept;
    void set_over_black(std::int32_t slot, bool measured) noexcept;
    String_desc* object_id_substrate(std::int32_t slot) noexcept;
    String_desc* object_id_black(std::int32_t slot) noexcept;
    void set_object_id_substrate(std::int32_t slot, const String_desc* id);
    void set_object_id_black(std::int32_t slot, const String_desc* id);
    Spectral_table* spectrum_substrate(std::int32_t slot) noexcept;
    Spectral_table* spectrum_black(std::int32_t slot) noexcept;
    // 1, or 0 with the slot's table as it was when the copy gets no storage.
    [[nodiscard]] int set_spectrum_substrate(std::int32_t slot, const Spectral_table& spectrum);
    [[nodiscard]] int set_spectrum_black(std::int32_t slot, const Spectral_table& spectrum);
    Float3* lab_substrate_at(std::int32_t slot) noexcept;
    Float3* lab_black_at(std::int32_t slot) noexcept;
    Float3* xyz_substrate_at(std::int32_t slot) noexcept;
    Float3* xyz_black_at(std::int32_t slot) noexcept;
    void set_lab_substrate(std::int32_t slot, float l, float a, float b) noexcept;
    void set_lab_black(std::int32_t slot, float l, float a, float b) noexcept;
    void set_xyz_substrate(std::int32_t slot, float x, float y, float z) noexcept;
    void set_xyz_black(std::int32_t slot, float x, float y, float z) noexcept;
    bool is_certified(std::int32_t slot) const noexcept;
    void set_certified(std::int32_t slot, bool certified) noexcept;
    bool is_predicted(std::int32_t slot) const noexcept;
    void set_predicted(std::int32_t slot, bool predicted) noexcept;
};

// A list of records: the library's growable array with deep copies.
using Cxf_spot_ink_list = Cxf_list<Cxf_spot_ink>;

// The CxF tool's job: its inks and settings (the FileInformation tags of cxf_tool_settings.h).
struct Cxf_job {
    Cxf_spot_ink_list inks;
    std::uint32_t kind = 0;  // 0 after a job reset; cxf_references_kind in an ink's references
    String_desc spare_text{dsc_type_w};
    String_desc job_name{dsc_type_w};
    String_desc icc_profile{dsc_type_w};
    std::uint32_t icc_profile_enabled = 0;
    std::uint32_t hide_ignored_patches = 1;
    std::uint32_t media_relative = 0;
    // Illuminant ids of the metamerism check.
    Cxf_illuminant_list reference_illuminants;
    Cxf_illuminant_list test_illuminants;
    std::uint32_t spare[2] = {};

    // Empty texts and lists, then cxf_job_reset.
    Cxf_job() noexcept;
    ~Cxf_job() = default;
    Cxf_job(const Cxf_job& other) = default;
    Cxf_job& operator=(const Cxf_job& other) = default;
};

// ---- Construction and reset.

// The list hooks: a record constructed in zero-filled storage (the constructor), and destroyed.
Cxf_spot_ink* cxf_spot_ink_init(void* storage) noexcept;
void cxf_spot_ink_destroy(Cxf_spot_ink* ink) noexcept;
Cxf_job* cxf_job_init(void* storage) noexcept;
void cxf_job_destroy(Cxf_job* job) noexcept;

// Slot i: tint level 10 x i, not measured, Lab (0, 0, 0), not certified, not predicted; then the
// solid certified, LRatio 1, tolerance, metameric index, gloss, gloss angle, measurement count, Lab
// only, polarisation, state, selection mode, selected and the spares 0, the integer triple 255,
// entry number 0, and the references' kind cxf_references_kind. Texts, spectra, XYZ values, the
// recipe and the references themselves stay as they are.
void cxf_spot_ink_reset(Cxf_spot_ink& ink) noexcept;
// No inks, empty texts, kind 0, ICC profile enabled 0, hide ignored patches 1, media relative 0,
// both illuminant lists empty and freed, the spares 0.
void cxf_job_reset(Cxf_job& job) noexcept;
// Reference illuminants {D50}, test illuminants {A, C, F11}; earlier contents are freed.
void cxf_job_set_default_illuminants(Cxf_job& job);

// ---- Queries.

// Bit i set when the flag of slot i is set; the mask goes to `mask` when given. true when it is not 0.
bool cxf_spot_ink_substrate_mask(const Cxf_spot_ink& ink, std::uint32_t* mask = nullptr) noexcept;
bool cxf_spot_ink_black_mask(const Cxf_spot_ink& ink, std::uint32_t* mask = nullptr) noexcept;
bool cxf_spot_ink_predicted_mask(const Cxf_spot_ink& ink, std::uint32_t* mask = nullptr) noexcept;
[[nodiscard]] std::uint32_t cxf_spot_ink_certify_mask(const Cxf_spot_ink& ink) noexcept;
// The number of slots measured on the substrate.
[[nodiscard]] std::int32_t cxf_spot_ink_substrate_count(const Cxf_spot_ink& ink) noexcept;

// The first slot, in slot order, whose level lies within cxf_level_match of the value (in double
// precision); -1 when none does, and as soon as a level above the value is met.
[[nodiscard]] std::int32_t cxf_spot_ink_level_index(const Cxf_spot_ink& ink, double value) noexcept;
// Every tint level divided by 100.
void cxf_spot_ink_level_fractions(const Cxf_spot_ink& ink, float fractions[cxf_slot_count]) noexcept;
// The slot whose level equals the value exactly, scanning in slot order and stopping at the first
// greater level; -1 when none.
[[nodiscard]] std::int32_t cxf_spot_ink_slot_at(const Cxf_spot_ink& ink, float level) noexcept;
// The measured flag of cxf_spot_ink_slot_at's slot; false when there is none.
[[nodiscard]] bool cxf_spot_ink_has_substrate_at(const Cxf_spot_ink& ink, float level) noexcept;
[[nodiscard]] bool cxf_spot_ink_has_black_at(const Cxf_spot_ink& ink, float level) noexcept;

// How opaque the ink is at the slot, under the colour-difference metric (delta_e_metrics.h): the
// difference between black and the ink over black, divided by that between black and the ink on the
// substrate, black being slot 0 over black. 0 when slot 0 was not measured over black. A slot that
// lacks either measurement (or lies outside 0..10) is replaced by the solid when the solid has both,
// else the opacity is 0. 0 when the divisor is 0; NaN under a metric without a formula.
[[nodiscard]] float cxf_spot_ink_opacity(const Cxf_spot_ink& ink, std::int32_t slot, std::int32_t metric) noexcept;

// true when every slot measured on the substrate has a spectrum with samples whose first row lies
// within 0..1, and every slot measured over black a spectrum whose first row does (an empty one
// passes there).
[[nodiscard]] bool cxf_spot_ink_spectra_valid(const Cxf_spot_ink& ink) noexcept;

// true when the creator text begins with the text of message zazo_cxf_creator: the document was
// written by the library's own CxF tool.
[[nodiscard]] bool cxf_spot_ink_is_own_creator(const Cxf_spot_ink& ink);

// Reference i, or null when there is none. Borrowed until the references next change.
[[nodiscard]] const Cxf_spot_ink* cxf_spot_ink_reference(const Cxf_spot_ink& ink, std::int32_t i) noexcept;
[[nodiscard]] const Cxf_spot_ink* cxf_spot_ink_first_reference(const Cxf_spot_ink& ink) noexcept;

// ---- Changes.

// state = value; a non-zero value also empties the trailing texts.
void cxf_spot_ink_set_state(Cxf_spot_ink& ink, std::uint32_t value) noexcept;
// Each predicted slot loses its measured flags and the spectra behind them (now empty tables) and
// its predicted flag; Lab, XYZ and object ids stay.
void cxf_spot_ink_drop_predicted(Cxf_spot_ink& ink) noexcept;
// A deep copy of the record becomes reference 0.
void cxf_spot_ink_push_reference(Cxf_spot_ink& ink, const Cxf_spot_ink& reference);
// A deep copy of the record goes before the first reference whose measurement date (ISO 8601) is
// not later than its own, else to the end: the list stays newest first, and a record goes before
// those of the same date. A date that does not parse counts as the earliest time.
void cxf_spot_ink_add_reference_by_date(Cxf_spot_ink& ink, const Cxf_spot_ink& reference);
// Every reference takes the record's tolerance key, metameric index, tolerance and LRatio; one whose
// illuminant or observer text differs also takes both and has its colours recomputed from its
// spectra (cxf_spot_ink_compute_substrate and _black for every slot). 1, or 0 when a recomputation
// failed (cxf_spot_ink_ops.h).
int cxf_spot_ink_share_conditions(Cxf_spot_ink& ink);

// ---- Lists. A record given may be an element of the list.

// Appends a deep copy; its position (-1 when the list is full).
std::int32_t cxf_job_append_ink(Cxf_spot_ink_list& list, const Cxf_spot_ink& ink);
// Copies the record into position i, growing the list to i + 1 when needed; a negative i does nothing.
void cxf_job_set_ink(Cxf_spot_ink_list& list, std::int32_t i, const Cxf_spot_ink& ink);
// n copies of the record from position i on: inside the list the records from i move up by n; at or
// past the end the list grows to i + n. A negative i or an n below 1 does nothing.
void cxf_job_insert_inks(Cxf_spot_ink_list& list, std::int32_t i, const Cxf_spot_ink& ink, std::int32_t n);
// Copy-assigns n consecutive records, first to last.
void cxf_spot_ink_copy_range(Cxf_spot_ink* destination, const Cxf_spot_ink* source, std::int32_t n);
// Removes every record whose selection mode is not 0, the others keeping their order.
void cxf_spot_ink_list_remove_selected(Cxf_spot_ink_list& list) noexcept;

// ---- Entry names: one entry per spectrum of an object that carries several.

// The label "SP<n>" and the entry name "<name> Swkit:SP<n>".
void cxf_spot_ink_entry_name(const String_desc* name, std::uint32_t n, String_desc* entry, String_desc* label);
// Finds the first "Swkit:SP" in the text. The integer that begins the text after it is n; the text
// before it, trimmed, goes to `name`. n is -1 when the text after it begins with no integer, or with
// one beyond 32 bits (the text comes from files), and when there is no "Swkit:SP" at all (`name` is
// then untouched). true when n >= 0.
bool cxf_spot_ink_entry_name_parse(const String_desc* text, String_desc* name, std::int32_t* n);

#endif  // LUMORA_COLOR_CXF_CXF_SPOT_INK_H
