/*
 * Recomputes the colours of spot-ink records from their spectra, compares and classifies records,
 * searches lists of them, and derives the ids and texts written for them. Both colour computations
 * go through one slot loop, which takes its conditions from the illuminant and observer texts in
 * the record, so those texts must be in place before a computation runs. Comparison is driven by
 * tables that pair a mask bit with a pointer to a member. Id assignment searches the pairs already
 * handed out for an ink with equal conditions, and that search relies on the sampling of the
 * highest slot measured on the substrate.
 */
#include "color/cxf/cxf_spot_ink_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "color/cxf/cxf_tool_settings.h"
#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"

namespace {

// ---- Colours from spectra.

using Slot_flags = bool[cxf_slot_count];

// The colours of the given slots whose flag is set, from their spectra, into the Lab and XYZ slots.
int compute_slots(const Slot_flags& measured, const Spectral_table (&spectra)[cxf_slot_count],
                  Float3 (&lab)[cxf_slot_count], Float3 (&xyz)[cxf_slot_count], std::int32_t slot,
                  std::int32_t illuminant, std::int32_t observer)
{
    // One slot becomes a range of length one, so a single loop serves both requests: slot 3 runs
    // 3..3, and cxf_all_slots runs 0..10. Any other value outside the range returns 1 before an
    // array is indexed.
    std::int32_t first = slot;
    std::int32_t last = slot;
    if (slot == cxf_all_slots) {
        first = 0;
        last = cxf_slot_count - 1;
    } else if (slot < 0 || slot >= cxf_slot_count) {
        return 1;
    }
    // A failure is remembered but does not end the loop, so the slots after it still get their
    // colours. An unmeasured slot is skipped and does not count as a failure.
    int result = 1;
    for (std::int32_t i = first; i <= last; ++i) {
        if (!measured[i]) {
            continue;
        }
        // A slot's spectrum is one row; room for every row keeps a longer table from failing.
        const std::size_t rows = static_cast<std::size_t>(std::max(spectra[i].rows(), std::int32_t{1}));
        // The conversion writes into these temporaries, not into the record. Lab and XYZ are
        // copied over together only on success, so a failed slot keeps its old pair.
        std::vector<Float3> row_lab(rows);
        std::vector<Float3> row_xyz(rows);
        // The empty table is tested first, so the conversion is never called for it; the one-row
        // minimum above would otherwise hide that there is no spectrum.
        if (spectra[i].rows() == 0 || spec_to_xyz_and_lab(spectra[i], illuminant, observer, row_lab, row_xyz) == 0) {
            result = 0;
            continue;
        }
        lab[i] = row_lab[0];
        xyz[i] = row_xyz[0];
    }
    return result;
}

// ---- Comparison.

struct Text_field {
    // Pairs a mask bit with the text it selects. A text joins the comparison by gaining an entry
    // in the table below, with no change to the loop that reads it.
    std::uint32_t bit;
    String_desc Cxf_spot_ink::*field;
};

// The array length is written out and must follow the entries: one entry too many fails to
// compile, while one too few leaves a trailing element with bit 0, which no mask selects.
constexpr std::array<Text_field, 25> text_fields{{
    {cxf_equal_name, &Cxf_spot_ink::name},
    {cxf_equal_substrate_name, &Cxf_spot_ink::substrate_name},
    {cxf_equal_substrate_type, &Cxf_spot_ink::substrate_type},
    {cxf_equal_creator, &Cxf_spot_ink::creator},
    {cxf_equal_measurement_date, &Cxf_spot_ink::measurement_date},
    {cxf_equal_description, &Cxf_spot_ink::description},
    {cxf_equal_measurement_comment, &Cxf_spot_ink::measurement_comment},
    {cxf_equal_brand_owner, &Cxf_spot_ink::brand_owner},
    {cxf_equal_brand_owner_contact, &Cxf_spot_ink::brand_owner_contact},
    {cxf_equal_inventory_id, &Cxf_spot_ink::inventory_id},
    {cxf_equal_print_process, &Cxf_spot_ink::print_process},
    {cxf_equal_surface_finish, &Cxf_spot_ink::surface_finish},
    {cxf_equal_tolerance_key, &Cxf_spot_ink::tolerance_key},
    {cxf_equal_manufacturer, &Cxf_spot_ink::manufacturer},
    {cxf_equal_model, &Cxf_spot_ink::model},
    {cxf_equal_serial_number, &Cxf_spot_ink::serial_number},
    {cxf_equal_device_illumination, &Cxf_spot_ink::device_illumination},
    {cxf_equal_device_filter, &Cxf_spot_ink::device_filter},
    {cxf_equal_calibration_date, &Cxf_spot_ink::calibration_date},
    {cxf_equal_observer, &Cxf_spot_ink::observer},
    {cxf_equal_illuminant, &Cxf_spot_ink::illuminant},
    {cxf_equal_method, &Cxf_spot_ink::method},
    {cxf_equal_geometry, &Cxf_spot_ink::geometry},
    {cxf_equal_aperture, &Cxf_spot_ink::aperture},
    {cxf_equal_backing, &Cxf_spot_ink::backing},
}};

struct Float_field {
    std::uint32_t bit;
    float Cxf_spot_ink::*field;
};

// These compare with != and no tolerance, so 1.5 and 1.5001 differ, and a NaN differs even from
// itself.
constexpr std::array<Float_field, 3> float_fields{{
    {cxf_equal_tolerance, &Cxf_spot_ink::tolerance},
    {cxf_equal_metameric_index, &Cxf_spot_ink::metameric_index},
    {cxf_equal_gloss, &Cxf_spot_ink::gloss},
}};

// x holds L in a Lab value. The measured flags are not consulted, so what is stored in an
// unmeasured slot also takes part.
bool same_lightness(const Float3 (&a)[cxf_slot_count], const Float3 (&b)[cxf_slot_count]) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (a[i].x != b[i].x) {
            return false;
        }
    }
    return true;
}

// ---- Measurement conditions.

// The texts two inks must share to share a ColorSpecification.
constexpr std::array<String_desc Cxf_spot_ink::*, 12> condition_texts{
    &Cxf_spot_ink::illuminant,
    &Cxf_spot_ink::observer,
    &Cxf_spot_ink::method,
    &Cxf_spot_ink::geometry,
    &Cxf_spot_ink::aperture,
    &Cxf_spot_ink::manufacturer,
    &Cxf_spot_ink::model,
    &Cxf_spot_ink::calibration_date,
    &Cxf_spot_ink::serial_number,
    &Cxf_spot_ink::device_filter,
    &Cxf_spot_ink::device_illumination,
    &Cxf_spot_ink::backing,
};

// The zero defaults stand for an ink with no spectrum on the substrate, so two such inks agree in
// sampling, while one with a non-zero first wavelength or step does not match them.
struct Sampling {
    float first = 0.0F;
    float step = 0.0F;
};

Sampling sampling_of(const Cxf_spot_ink& ink) noexcept
{
    const Spectral_table* spectrum = cxf_spot_ink_sampling_spectrum(ink);
    return spectrum != nullptr ? Sampling{spectrum->first(), spectrum->step()} : Sampling{};
}

bool same_conditions(const Cxf_spot_ink& a, const Cxf_spot_ink& b) noexcept
{
    // Each element is dereferenced as a member pointer with no bit to guard it, so the length of
    // condition_texts must equal its number of entries; a spare element would be a null member
    // pointer.
    for (String_desc Cxf_spot_ink::*text : condition_texts) {
        if (dsc_equals_w(&(a.*text), &(b.*text)) == 0) {
            return false;
        }
    }
    if (a.gloss_angle != b.gloss_angle || a.gloss != b.gloss) {
        return false;
    }
    const Sampling first = sampling_of(a);
    const Sampling second = sampling_of(b);
    return first.first == second.first && first.step == second.step;
}

// The geometry a Lab-only ink's ColorSpecification states.
bool same_geometry(const Cxf_spot_ink& a, const Cxf_spot_ink& b) noexcept
{
    return dsc_equals_w(&a.geometry, &b.geometry) != 0 && dsc_equals_w(&a.sphere_geometry, &b.sphere_geometry) != 0;
}

// The wildcard works one way only: a wanted group of 0 accepts any record, but a record whose own
// group is 0 is not found when group 2 is wanted.
bool group_matches(std::uint32_t wanted, std::uint32_t group) noexcept
{
    return wanted == 0 || wanted == group;
}

}  // namespace

const Spectral_table* cxf_spot_ink_sampling_spectrum(const Cxf_spot_ink& ink) noexcept
{
    // The search runs downwards from slot 10, so with slots 0, 5 and 8 measured the spectrum of
    // slot 8 is returned.
    for (std::int32_t i = cxf_slot_count - 1; i >= 0; --i) {
        if (ink.on_substrate[i]) {
            return &ink.spectra_substrate[i];
        }
    }
    return nullptr;
}

// ---- Colours from spectra.

int cxf_spot_ink_compute_substrate(Cxf_spot_ink& ink, std::int32_t slot)
{
    const std::int32_t illuminant = cxf_illuminant_id(&ink.illuminant);
    const std::int32_t observer = cxf_observer_id(&ink.observer);
    return compute_slots(ink.on_substrate, ink.spectra_substrate, ink.lab_substrate, ink.xyz_substrate, slot,
                         illuminant, observer);
}

int cxf_spot_ink_compute_black(Cxf_spot_ink& ink, std::int32_t slot)
{
    const std::int32_t illuminant = cxf_illuminant_id(&ink.illuminant);
    const std::int32_t observer = cxf_observer_id(&ink.observer);
    return compute_slots(ink.over_black, ink.spectra_black, ink.lab_black, ink.xyz_black, slot, illuminant, observer);
}

int cxf_spot_ink_set_conditions(Cxf_spot_ink& ink, const String_desc* illuminant, const String_desc* observer)
{
    const bool same_illuminant = illuminant == nullptr || dsc_equals_w(illuminant, &ink.illuminant) != 0;
    const bool same_observer = observer == nullptr || dsc_equals_w(observer, &ink.observer) != 0;
    // This shortcut looks at the texts only. After a change to the spectra under unchanged
    // conditions, the compute functions have to be called directly.
    if (same_illuminant && same_observer) {
        return 1;
    }
    // The texts are replaced before the computations because those read the conditions back from
    // the record. They stay replaced even when 0 is returned.
    if (illuminant != nullptr) {
        dsc_assign_w(&ink.illuminant, illuminant);
    }
    if (observer != nullptr) {
        dsc_assign_w(&ink.observer, observer);
    }
    // Both results are stored before they are combined, so a failure on the substrate does not
    // keep the colours over black from being computed.
    const int substrate = cxf_spot_ink_compute_substrate(ink, cxf_all_slots);
    const int black = cxf_spot_ink_compute_black(ink, cxf_all_slots);
    return substrate != 0 && black != 0 ? 1 : 0;
}

// ---- Comparison and classification.

int cxf_spot_ink_equal(const Cxf_spot_ink& a, const Cxf_spot_ink& b, std::uint32_t mask)
{
    for (const Text_field& text : text_fields) {
        if ((mask & text.bit) != 0 && dsc_equals_w(&(a.*text.field), &(b.*text.field)) == 0) {
            return 0;
        }
    }
    for (const Float_field& number : float_fields) {
        if ((mask & number.bit) != 0 && a.*number.field != b.*number.field) {
            return 0;
        }
    }
    if ((mask & cxf_equal_gloss_angle) != 0 && a.gloss_angle != b.gloss_angle) {
        return 0;
    }
    if ((mask & cxf_equal_lightness) != 0 &&
        (!same_lightness(a.lab_substrate, b.lab_substrate) || !same_lightness(a.lab_black, b.lab_black))) {
        return 0;
    }
    if ((mask & cxf_equal_references) != 0) {
        const std::int32_t count = a.references.count();
        if (count != b.references.count()) {
            return 0;
        }
        // References are paired by position, so the same references in another order compare as
        // different. The mask passed down still holds the references bit, so references of
        // references are compared too.
        for (std::int32_t i = 0; i < count; ++i) {
            if (cxf_spot_ink_equal(*a.references.at(i), *b.references.at(i), mask) == 0) {
                return 0;
            }
        }
    }
    return 1;
}

std::int32_t cxf_spot_ink_ladder_kind(const Cxf_spot_ink& ink) noexcept
{
    if (!ink.on_substrate[cxf_solid_slot]) {
        return 0;
    }
    constexpr std::array<float, 3> ladder{0.0F, 50.0F, 100.0F};
    for (const float level : ladder) {
        // Every level must pass on the substrate before black is considered, so a gap here gives 5
        // whatever was measured over black.
        if (!cxf_spot_ink_has_substrate_at(ink, level)) {
            return 5;
        }
    }
    // With only 0, 50 and 100 % measured on both backings, the count is 3 rather than 11, so the
    // result is 2; without the 50 % over black it is 4.
    const bool every_tint = cxf_spot_ink_substrate_count(ink) == cxf_slot_count;
    const bool over_black = std::all_of(ladder.begin(), ladder.end(),
                                        [&ink](float level) { return cxf_spot_ink_has_black_at(ink, level); });
    if (over_black) {
        return every_tint ? 1 : 2;
    }
    return every_tint ? 3 : 4;
}

// ---- Lookups in lists.

std::int32_t cxf_spot_ink_list_find(const Cxf_spot_ink_list& list, const String_desc* name, std::uint32_t group,
                                    std::int32_t entry_number) noexcept
{
    for (std::int32_t i = 0; i < list.size(); ++i) {
        const Cxf_spot_ink& ink = list[i];
        // All three conditions must hold, so records that share a name and group are told apart by
        // entry number; with full duplicates the lowest position wins.
        if (group_matches(group, ink.group) && dsc_equals_w(&ink.name, name) != 0 && ink.entry_number == entry_number) {
            return i;
        }
    }
    return -1;
}

std::int32_t cxf_spot_ink_list_find_selection(const Cxf_spot_ink_list& list, std::int32_t value) noexcept
{
    for (std::int32_t i = 0; i < list.size(); ++i) {
        if (list[i].selection_mode == value) {
            return i;
        }
    }
    return -1;
}

std::int32_t cxf_spot_ink_list_find_inventory(const Cxf_spot_ink_list& list, const String_desc* inventory_id,
                                              std::uint32_t group) noexcept
{
    for (std::int32_t i = 0; i < list.size(); ++i) {
        const Cxf_spot_ink& ink = list[i];
        if (group_matches(group, ink.group) && dsc_equals_w(&ink.inventory_id, inventory_id) != 0) {
            return i;
        }
    }
    return -1;
}

std::int32_t cxf_spot_ink_list_count_spectral(const Cxf_spot_ink_list& list) noexcept
{
    std::int32_t count = 0;
    for (const Cxf_spot_ink& ink : list) {
        count += ink.lab_only == 0 ? 1 : 0;
    }
    return count;
}

// ---- ColorSpecification ids.

std::int32_t cxf_spot_ink_list_find_conditions(const Cxf_spec_id_list& ids, const Cxf_spot_ink& ink) noexcept
{
    for (std::int32_t i = 0; i < ids.size(); ++i) {
        // The ink pointer is followed without a test, so each pair in the list must hold a live
        // record.
        const Cxf_spot_ink& other = *ids[i].ink;
        // An ink only ever matches one of its own sort: Lab-only inks are compared by geometry
        // texts alone, the others by the full set of conditions.
        if (ink.lab_only != 0) {
            if (other.lab_only != 0 && same_geometry(ink, other)) {
                return i;
            }
        } else if (other.lab_only == 0 && same_conditions(ink, other)) {
            return i;
        }
    }
    return -1;
}

std::int32_t cxf_id_list_find(const Cxf_spec_id_list& ids, const String_desc* id) noexcept
{
    for (std::int32_t i = 0; i < ids.size(); ++i) {
        if (dsc_equals_w(&ids[i].id, id) != 0) {
            return i;
        }
    }
    return -1;
}

void cxf_spot_ink_spec_id(const Cxf_spec_id_list& ids, const Cxf_spot_ink& ink, int shared, std::uint32_t next_number,
                          String_desc* out)
{
    // Without sharing, the list and the number are ignored and every ink gets the same id.
    if (shared == 0) {
        dsc_assign_cstr_w(out, u"CS001");
        return;
    }
    const std::int32_t found = cxf_spot_ink_list_find_conditions(ids, ink);
    if (found >= 0) {
        dsc_assign_w(out, &ids[found].id);
        return;
    }
    // Nothing is stored here: the caller has to add the new pair to the list for a later ink to
    // find it, and to advance the number. With next_number 4 the id is "CS5", without zero
    // padding.
    fao_format_w(out, u"CS!UL", next_number + 1);
}

// ---- Illuminant lists.

void cxf_illuminant_list_text(String_desc* out, std::span<const std::int32_t> ids)
{
    dsc_clear_w(out);
    String_desc name(dsc_type_w);
    for (const std::int32_t id : ids) {
        // The test is on the text so far, not on the position. Names X, empty and Y give "X,,Y",
        // while an empty name in front of X gives just "X".
        if (!dsc_is_empty_w(out)) {
            dsc_append_cstr_w(out, u",");
        }
        cxf_illuminant_name(id, &name);
        dsc_append_w(out, &name);
    }
}

int cxf_job_default_illuminants(const Cxf_job& job) noexcept
{
    constexpr std::array<std::int32_t, 1> reference{spec_illuminant_d50};
    constexpr std::array<std::int32_t, 3> test{spec_illuminant_a, spec_illuminant_c, spec_illuminant_f11};
    const auto same = [](const Cxf_illuminant_list& list, std::span<const std::int32_t> wanted) {
        // The form of std::equal with both end iterators also compares lengths, so a list that is
        // shorter, longer or in another order is not the default.
        return std::equal(list.begin(), list.end(), wanted.begin(), wanted.end());
    };
    return same(job.reference_illuminants, reference) && same(job.test_illuminants, test) ? 1 : 0;
}
