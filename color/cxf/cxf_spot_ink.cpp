/*
 * Keeps the records of spot inks: builds, resets, copies, queries and edits them, and splits or
 * joins the names of their entries. A record is a set of parallel arrays with one index, the slot,
 * and its measured flags say which slots of the spectra and colours count. References are records
 * of the same type held in a job that is made on first need, so a copy of a record goes down
 * through its references as well. Because a source may sit inside the very list being changed,
 * code that replaces or inserts records first takes a copy apart. Construction runs the reset
 * last, since the member initialisers alone leave the tint levels at 0 and the solid uncertified.
 */
#include "color/cxf/cxf_spot_ink.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "color/cxf/cxf_spot_ink_ops.h"
#include "color/colorimetry/delta_e_metrics.h"
#include "color/measurement/spectral_builtin.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/iso8601.h"
#include "rtl/text/message_lookup.h"

namespace {

// The marker between an object's name and a spectrum label in an entry name.
constexpr char16_t entry_marker[] = u"Swkit:SP";

// Called only from assert, so a build with NDEBUG has no use of it; the attribute keeps the
// compiler from warning there.
[[maybe_unused]] bool in_slots(std::int32_t slot) noexcept
{
    return slot >= 0 && slot < cxf_slot_count;
}

// Slot i goes to bit i, so the 11 flags fit well within 32 bits: slots 0 and 10 alone give 1 +
// 1024 = 1025. A null mask is for callers that only ask whether a flag is set.
bool flag_mask(const bool (&flags)[cxf_slot_count], std::uint32_t* mask) noexcept
{
    std::uint32_t bits = 0;
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (flags[i]) {
            bits |= 1U << i;
        }
    }
    if (mask != nullptr) {
        *mask = bits;
    }
    return bits != 0;
}

// The integer that begins the text as the whole-text parse reads it (blanks and tabs, an optional
// "-", decimal digits), or -1 when none begins it or it does not fit in 32 bits.
std::int32_t entry_index(const char16_t* text, std::size_t length) noexcept
{
    std::size_t at = 0;
    while (at < length && (text[at] == u' ' || text[at] == u'\t')) {
        ++at;
    }
    const bool negative = at < length && text[at] == u'-';
    if (negative) {
        ++at;
    }
    // The sum is kept in 64 bits and tested after each digit. The value before a step is at most
    // 2147483648, so ten times that plus 9 cannot overflow.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; at < length && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        value = value * 10 + (text[at] - u'0');
        // A minus sign allows one more, because 2147483648 negated is the lowest 32-bit integer.
        if (value > limit + (negative ? 1 : 0)) {
            return -1;
        }
    }
    // A text such as "-" or "x3" ends here, having no digit where the number should begin.
    if (digits == 0) {
        return -1;
    }
    // Text after the digits is ignored: "12 b" gives 12. "-5" gives -5 and not -1, so a caller has
    // to test for below 0 rather than for -1.
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

// ---- The references.

Cxf_references::~Cxf_references() = default;

// Copying the job copies its ink list, and each ink there copies its own references in turn, so
// the cost grows with the whole nested tree.
Cxf_references::Cxf_references(const Cxf_references& other)
    : job_(other.job_ ? std::make_unique<Cxf_job>(*other.job_) : nullptr), kind_(other.kind_)
{
}

Cxf_references& Cxf_references::operator=(const Cxf_references& other)
{
    if (this != &other) {
        // The copy is finished before anything here changes. If storage runs out, the exception
        // leaves this list as it was.
        std::unique_ptr<Cxf_job> copy = other.job_ ? std::make_unique<Cxf_job>(*other.job_) : nullptr;
        const std::uint32_t kind = other.kind_;
        job_ = std::move(copy);  // may destroy `other`, which is not read again
        kind_ = kind;
    }
    return *this;
}

Cxf_references::Cxf_references(Cxf_references&& other) noexcept : job_(std::move(other.job_)), kind_(other.kind_)
{
    // The job is already here, so kind() reads the job's own value. The source gets that one, as
    // its kept kind may be out of date if the job's field was written directly.
    other.kind_ = kind();
}

Cxf_references& Cxf_references::operator=(Cxf_references&& other) noexcept
{
    if (this != &other) {
        // Read through kind() while the source still has its job; after the move only its kept
        // kind would be left to ask.
        const std::uint32_t kind = other.kind();
        job_ = std::move(other.job_);
        kind_ = kind;
        other.kind_ = kind;
    }
    return *this;
}

std::int32_t Cxf_references::count() const noexcept
{
    return job_ ? job_->inks.size() : 0;
}

const Cxf_spot_ink* Cxf_references::at(std::int32_t i) const noexcept
{
    // Without a job count() is 0, so the range test also keeps the null job from being
    // dereferenced.
    return i >= 0 && i < count() ? job_->inks.element(i) : nullptr;
}

Cxf_spot_ink* Cxf_references::at(std::int32_t i) noexcept
{
    return i >= 0 && i < count() ? job_->inks.element(i) : nullptr;
}

Cxf_job& Cxf_references::job()
{
    if (!job_) {
        job_ = std::make_unique<Cxf_job>();
        // The job's constructor resets its kind to 0, so the kept kind has to be written after
        // construction.
        job_->kind = kind_;
    }
    return *job_;
}

std::uint32_t Cxf_references::kind() const noexcept
{
    // Once the job exists its field decides, and the kept kind is only a fallback.
    return job_ ? job_->kind : kind_;
}

// Does not make a job. The kept value is what job() later hands to a new one.
void Cxf_references::set_kind(std::uint32_t kind) noexcept
{
    kind_ = kind;
    if (job_) {
        job_->kind = kind;
    }
}

// ---- Construction.

Cxf_spot_ink::Cxf_spot_ink() noexcept
{
    cxf_spot_ink_reset(*this);
}

// Copying apart and then moving covers a source that lives in this record's own references, which
// the assignment destroys. An exception from the copy comes before any field is changed.
Cxf_spot_ink& Cxf_spot_ink::operator=(const Cxf_spot_ink& other)
{
    if (this != &other) {
        Cxf_spot_ink copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Cxf_job::Cxf_job() noexcept
{
    cxf_job_reset(*this);
}

Cxf_spot_ink* cxf_spot_ink_init(void* storage) noexcept
{
    // Builds in place and allocates no memory for the record itself. The storage must be large
    // enough and aligned for the type, and it stays the caller's.
    return ::new (storage) Cxf_spot_ink();
}

// Runs the destructor only; the storage is not freed, matching cxf_spot_ink_init.
void cxf_spot_ink_destroy(Cxf_spot_ink* ink) noexcept
{
    std::destroy_at(ink);
}

Cxf_job* cxf_job_init(void* storage) noexcept
{
    return ::new (storage) Cxf_job();
}

void cxf_job_destroy(Cxf_job* job) noexcept
{
    std::destroy_at(job);
}

void cxf_spot_ink_reset(Cxf_spot_ink& ink) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        // These products are exact in float, so after a reset cxf_spot_ink_slot_at finds 30.0F in
        // slot 3 by plain equality.
        ink.tint_levels[i] = 10.0F * static_cast<float>(i);
        ink.on_substrate[i] = false;
        ink.over_black[i] = false;
        ink.lab_substrate[i] = Float3{};
        ink.lab_black[i] = Float3{};
        ink.certify[i] = false;
        ink.halftone_predicted[i] = false;
    }
    // Has to follow the loop, which clears the certify flag of every slot.
    ink.certify[cxf_solid_slot] = true;
    ink.lratio = 1.0F;
    ink.tolerance = 0.0F;
    ink.metameric_index = 0.0F;
    ink.gloss = 0.0F;
    ink.gloss_angle = 0;
    ink.measurement_count = 0;
    ink.lab_only = 0;
    ink.device_polarization = 0;
    ink.state = 0;
    ink.selection_mode = 0;
    ink.spare_after_mode = 0;
    ink.selected = 0;
    ink.integer_triple[0] = 255;
    ink.integer_triple[1] = 255;
    ink.integer_triple[2] = 255;
    ink.spare_after_triple[0] = 0;
    ink.spare_after_triple[1] = 0;
    ink.spare_before_entry = 0;
    ink.entry_number = 0;
    // Also relabels a job that already exists; the inks in it are kept.
    ink.references.set_kind(cxf_references_kind);
}

void cxf_job_reset(Cxf_job& job) noexcept
{
    job.inks.remove_all();
    dsc_clear_w(&job.spare_text);
    dsc_clear_w(&job.job_name);
    dsc_clear_w(&job.icc_profile);
    job.kind = 0;
    job.icc_profile_enabled = 0;
    job.hide_ignored_patches = 1;
    job.media_relative = 0;
    job.reference_illuminants.remove_all();
    job.test_illuminants.remove_all();
    job.spare[0] = 0;
    job.spare[1] = 0;
}

void cxf_job_set_default_illuminants(Cxf_job& job)
{
    // Emptied first so that a second call does not add the same illuminants again.
    job.reference_illuminants.remove_all();
    job.reference_illuminants.add(spec_illuminant_d50);
    job.test_illuminants.remove_all();
    job.test_illuminants.add(spec_illuminant_a);
    job.test_illuminants.add(spec_illuminant_c);
    job.test_illuminants.add(spec_illuminant_f11);
}

// ---- Per-slot access.

void Cxf_spot_ink::set_on_substrate(std::int32_t slot, bool measured) noexcept
{
    // Changes the flag alone. The spectrum has to be set separately: cxf_spot_ink_spectra_valid
    // returns false for a flagged substrate slot whose table is empty.
    assert(in_slots(slot));
    on_substrate[slot] = measured;
}

void Cxf_spot_ink::set_over_black(std::int32_t slot, bool measured) noexcept
{
    assert(in_slots(slot));
    over_black[slot] = measured;
}

// The pointer leads into this record, so writing through it changes the record, and it ends with
// the record.
String_desc* Cxf_spot_ink::object_id_substrate(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &object_ids_substrate[slot];
}

String_desc* Cxf_spot_ink::object_id_black(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &object_ids_black[slot];
}

void Cxf_spot_ink::set_object_id_substrate(std::int32_t slot, const String_desc* id)
{
    dsc_assign_w(object_id_substrate(slot), id);
}

void Cxf_spot_ink::set_object_id_black(std::int32_t slot, const String_desc* id)
{
    dsc_assign_w(object_id_black(slot), id);
}

Spectral_table* Cxf_spot_ink::spectrum_substrate(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &spectra_substrate[slot];
}

Spectral_table* Cxf_spot_ink::spectrum_black(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &spectra_black[slot];
}

int Cxf_spot_ink::set_spectrum_substrate(std::int32_t slot, const Spectral_table& spectrum)
{
    return spectrum_substrate(slot)->assign(spectrum);
}

int Cxf_spot_ink::set_spectrum_black(std::int32_t slot, const Spectral_table& spectrum)
{
    return spectrum_black(slot)->assign(spectrum);
}

Float3* Cxf_spot_ink::lab_substrate_at(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &lab_substrate[slot];
}

Float3* Cxf_spot_ink::lab_black_at(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &lab_black[slot];
}

Float3* Cxf_spot_ink::xyz_substrate_at(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &xyz_substrate[slot];
}

Float3* Cxf_spot_ink::xyz_black_at(std::int32_t slot) noexcept
{
    assert(in_slots(slot));
    return &xyz_black[slot];
}

// Stores the values as given; neither the spectrum nor the XYZ of the slot follows.
void Cxf_spot_ink::set_lab_substrate(std::int32_t slot, float l, float a, float b) noexcept
{
    *lab_substrate_at(slot) = Float3{l, a, b};
}

void Cxf_spot_ink::set_lab_black(std::int32_t slot, float l, float a, float b) noexcept
{
    *lab_black_at(slot) = Float3{l, a, b};
}

void Cxf_spot_ink::set_xyz_substrate(std::int32_t slot, float x, float y, float z) noexcept
{
    *xyz_substrate_at(slot) = Float3{x, y, z};
}

void Cxf_spot_ink::set_xyz_black(std::int32_t slot, float x, float y, float z) noexcept
{
    *xyz_black_at(slot) = Float3{x, y, z};
}

bool Cxf_spot_ink::is_certified(std::int32_t slot) const noexcept
{
    assert(in_slots(slot));
    return certify[slot];
}

void Cxf_spot_ink::set_certified(std::int32_t slot, bool certified) noexcept
{
    assert(in_slots(slot));
    certify[slot] = certified;
}

bool Cxf_spot_ink::is_predicted(std::int32_t slot) const noexcept
{
    assert(in_slots(slot));
    return halftone_predicted[slot];
}

void Cxf_spot_ink::set_predicted(std::int32_t slot, bool predicted) noexcept
{
    assert(in_slots(slot));
    halftone_predicted[slot] = predicted;
}

// ---- Queries.

bool cxf_spot_ink_substrate_mask(const Cxf_spot_ink& ink, std::uint32_t* mask) noexcept
{
    return flag_mask(ink.on_substrate, mask);
}

bool cxf_spot_ink_black_mask(const Cxf_spot_ink& ink, std::uint32_t* mask) noexcept
{
    return flag_mask(ink.over_black, mask);
}

bool cxf_spot_ink_predicted_mask(const Cxf_spot_ink& ink, std::uint32_t* mask) noexcept
{
    return flag_mask(ink.halftone_predicted, mask);
}

// The result of flag_mask is dropped because 0 is a valid answer here. A freshly reset record
// gives 1024, the solid's bit.
std::uint32_t cxf_spot_ink_certify_mask(const Cxf_spot_ink& ink) noexcept
{
    std::uint32_t mask = 0;
    flag_mask(ink.certify, &mask);
    return mask;
}

std::int32_t cxf_spot_ink_substrate_count(const Cxf_spot_ink& ink) noexcept
{
    std::int32_t count = 0;
    for (const bool measured : ink.on_substrate) {
        count += measured ? 1 : 0;
    }
    return count;
}

// Relies on levels that rise with the slot. With the reset levels, 35 passes 0 to 30 and stops at
// 40 with -1.
std::int32_t cxf_spot_ink_level_index(const Cxf_spot_ink& ink, double value) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        const double level = ink.tint_levels[i];
        const double distance = level > value ? level - value : value - level;
        // Tested before the stop below, so a level a hair above the value still matches: for
        // 29.999999995 the level 30 is 5e-9 away and gives slot 3.
        if (distance <= cxf_level_match) {
            return i;
        }
        if (level > value) {
            return -1;
        }
    }
    // Reached when the value lies above the last level, or is NaN, for which every comparison
    // fails.
    return -1;
}

void cxf_spot_ink_level_fractions(const Cxf_spot_ink& ink, float fractions[cxf_slot_count]) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        fractions[i] = ink.tint_levels[i] / 100.0F;
    }
}

// No tolerance, unlike cxf_spot_ink_level_index: the caller must pass the same float that is
// stored. The early stop needs rising levels here too.
std::int32_t cxf_spot_ink_slot_at(const Cxf_spot_ink& ink, float level) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (ink.tint_levels[i] == level) {
            return i;
        }
        if (ink.tint_levels[i] > level) {
            return -1;
        }
    }
    return -1;
}

bool cxf_spot_ink_has_substrate_at(const Cxf_spot_ink& ink, float level) noexcept
{
    const std::int32_t slot = cxf_spot_ink_slot_at(ink, level);
    // The test for -1 must come first, as it guards the index.
    return slot >= 0 && ink.on_substrate[slot];
}

bool cxf_spot_ink_has_black_at(const Cxf_spot_ink& ink, float level) noexcept
{
    const std::int32_t slot = cxf_spot_ink_slot_at(ink, level);
    return slot >= 0 && ink.over_black[slot];
}

float cxf_spot_ink_opacity(const Cxf_spot_ink& ink, std::int32_t slot, std::int32_t metric) noexcept
{
    // Slot 0 over black is the bare black that both differences are measured from, so without it
    // there is no ratio.
    if (!ink.over_black[0]) {
        return 0.0F;
    }
    const auto has_both = [&ink](std::int32_t i) {
        return i >= 0 && i < cxf_slot_count && ink.on_substrate[i] && ink.over_black[i];
    };
    // The range is checked inside the lambda, so a slot outside the arrays falls through to the
    // solid instead of being used as an index.
    if (!has_both(slot)) {
        if (!has_both(cxf_solid_slot)) {
            return 0.0F;
        }
        slot = cxf_solid_slot;
    }
    const Float3& black = ink.lab_black[0];
    // Black is the first argument in both calls, so a metric that is not symmetric treats both
    // differences alike. Differences of 45 over black and 60 on the substrate give 0.75. The ratio
    // is not clamped and can exceed 1.
    const double over_black = cie_delta_e_by_metric(metric, black, ink.lab_black[slot]);
    const double on_substrate = cie_delta_e_by_metric(metric, black, ink.lab_substrate[slot]);
    if (on_substrate == 0.0) {
        return 0.0F;
    }
    return static_cast<float>(over_black / on_substrate);
}

bool cxf_spot_ink_spectra_valid(const Cxf_spot_ink& ink) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (ink.on_substrate[i]) {
            const Spectral_table& spectrum = ink.spectra_substrate[i];
            // Rows and samples are tested separately because the range test accepts an empty
            // table. A record that has only Lab values therefore fails here as soon as a substrate
            // slot is flagged.
            if (spectrum.rows() == 0 || spectrum.samples() == 0 || spectrum.values_in_range(0.0F, 1.0F) == 0) {
                return false;
            }
        }
    }
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        if (ink.over_black[i] && ink.spectra_black[i].values_in_range(0.0F, 1.0F) == 0) {
            return false;
        }
    }
    return true;
}

bool cxf_spot_ink_is_own_creator(const Cxf_spot_ink& ink)
{
    const String_desc product = msg_make_text_w(zazo_cxf_creator, msg_flag_no_prefix);
    // Only the beginning is compared, so the creator may carry further text after the product
    // name.
    return dsc_starts_with_w(&ink.creator, &product, 0) != 0;
}

const Cxf_spot_ink* cxf_spot_ink_reference(const Cxf_spot_ink& ink, std::int32_t i) noexcept
{
    return ink.references.at(i);
}

const Cxf_spot_ink* cxf_spot_ink_first_reference(const Cxf_spot_ink& ink) noexcept
{
    return ink.references.at(0);
}

// ---- Changes.

void cxf_spot_ink_set_state(Cxf_spot_ink& ink, std::uint32_t value) noexcept
{
    ink.state = value;
    // Going back to 0 leaves the trailing texts alone; what an earlier non-zero state emptied does
    // not return.
    if (value != 0) {
        dsc_clear_w(&ink.trailing_text);
        dsc_clear_n(&ink.trailing_text_n);
    }
}

void cxf_spot_ink_drop_predicted(Cxf_spot_ink& ink) noexcept
{
    for (std::int32_t i = 0; i < cxf_slot_count; ++i) {
        // One predicted flag serves both sides of a slot, so a predicted slot loses its substrate
        // and its over-black data together.
        if (!ink.halftone_predicted[i]) {
            continue;
        }
        if (ink.on_substrate[i]) {
            ink.on_substrate[i] = false;
            ink.spectra_substrate[i] = Spectral_table();
        }
        if (ink.over_black[i]) {
            ink.over_black[i] = false;
            ink.spectra_black[i] = Spectral_table();
        }
        ink.halftone_predicted[i] = false;
    }
}

void cxf_spot_ink_push_reference(Cxf_spot_ink& ink, const Cxf_spot_ink& reference)
{
    const Cxf_spot_ink copy(reference);  // the record may be one of the references, or the ink itself
    // Goes to the front whatever its date, so the caller must know it is the newest;
    // cxf_spot_ink_add_reference_by_date relies on that order. The copy brings its own references
    // along, one level deeper.
    ink.references.job().inks.insert_at(0, copy);
}

void cxf_spot_ink_add_reference_by_date(Cxf_spot_ink& ink, const Cxf_spot_ink& reference)
{
    // Copied before the list is touched, since an insertion may move or overwrite the element that
    // was passed in.
    const Cxf_spot_ink copy(reference);
    const Date_time time = date_parse_iso8601_w(&copy.measurement_date, false);
    Cxf_spot_ink_list& list = ink.references.job().inks;
    for (std::int32_t i = 0; i < list.size(); ++i) {
        // With references of 2021-05-01 and 2020-03-01, a new record of 2020-03-01 stops at index
        // 1 and goes before its equal, while one of 2019 meets no match and is appended.
        if (date_parse_iso8601_w(&list[i].measurement_date, false) <= time) {
            list.insert_at(i, copy);
            return;
        }
    }
    list.add(copy);
}

int cxf_spot_ink_share_conditions(Cxf_spot_ink& ink)
{
    int result = 1;
    for (std::int32_t i = 0; i < ink.references.count(); ++i) {
        Cxf_spot_ink& reference = *ink.references.at(i);
        dsc_assign_w(&reference.tolerance_key, &ink.tolerance_key);
        reference.metameric_index = ink.metameric_index;
        reference.tolerance = ink.tolerance;
        reference.lratio = ink.lratio;
        // When both texts agree, the stored colours already belong to these conditions and the
        // recomputation is skipped.
        if (dsc_equals_w(&reference.illuminant, &ink.illuminant) != 0 &&
            dsc_equals_w(&reference.observer, &ink.observer) != 0) {
            continue;
        }
        // The new texts must be in place before the two calls below, which are given only the
        // reference and the slots.
        dsc_assign_w(&reference.illuminant, &ink.illuminant);
        dsc_assign_w(&reference.observer, &ink.observer);
        // A failure is noted but does not end the work: the over-black side and the remaining
        // references are still handled.
        if (cxf_spot_ink_compute_substrate(reference, cxf_all_slots) == 0) {
            result = 0;
        }
        if (cxf_spot_ink_compute_black(reference, cxf_all_slots) == 0) {
            result = 0;
        }
    }
    return result;
}

// ---- Lists.

std::int32_t cxf_job_append_ink(Cxf_spot_ink_list& list, const Cxf_spot_ink& ink)
{
    return list.add(ink);
}

void cxf_job_set_ink(Cxf_spot_ink_list& list, std::int32_t i, const Cxf_spot_ink& ink)
{
    list.set_at_grow(i, ink);
}

void cxf_job_insert_inks(Cxf_spot_ink_list& list, std::int32_t i, const Cxf_spot_ink& ink, std::int32_t n)
{
    list.insert_at(i, ink, n);
}

void cxf_spot_ink_copy_range(Cxf_spot_ink* destination, const Cxf_spot_ink* source, std::int32_t n)
{
    // With overlapping ranges the destination must start below the source. With destination =
    // source + 1 and n = 3, record 0 would be copied into all three places.
    for (std::int32_t i = 0; i < n; ++i) {
        destination[i] = source[i];
    }
}

void cxf_spot_ink_list_remove_selected(Cxf_spot_ink_list& list) noexcept
{
    // Goes from the end so that a removal shifts only records already looked at. Going upwards,
    // removing record 1 would bring record 2 to its place and skip it.
    for (std::int32_t i = list.size() - 1; i >= 0; --i) {
        if (list[i].selection_mode != 0) {
            list.remove_range(i, 1);
        }
    }
}

// ---- Entry names.

void cxf_spot_ink_entry_name(const String_desc* name, std::uint32_t n, String_desc* entry, String_desc* label)
{
    // The label is built first because the entry name contains it, and it is moved out only after
    // that use. "Cyan" with n = 3 gives "SP3" and "Cyan Swkit:SP3". The wording must stay in step
    // with entry_marker, which the parse searches for.
    String_desc spectrum(dsc_type_w);
    fao_format_w(&spectrum, u"SP!UL", n);
    fao_format_w(entry, u"!AS Swkit:!AS", name, &spectrum);
    *label = std::move(spectrum);
}

bool cxf_spot_ink_entry_name_parse(const String_desc* text, String_desc* name, std::int32_t* n)
{
    String_desc marker(dsc_type_w);
    dsc_view_cstr_w(&marker, entry_marker);
    const int at = dsc_find_text_w(text, &marker, 0);
    if (at < 0) {
        *n = -1;
        return false;
    }
    // In "Cyan Swkit:SP12" the marker is at 5 and has 8 units, so the number starts at 13 and 2 of
    // the 15 units remain, giving 12.
    const std::size_t after = static_cast<std::size_t>(at) + dsc_length_w(&marker);
    const std::int32_t index = entry_index(dsc_unit_ptr_w(text, after), dsc_length_w(text) - after);
    String_desc before = dsc_left_w(text, at);
    // Takes off the blank that cxf_spot_ink_entry_name puts before the marker.
    dsc_trim_w(&before);
    *name = std::move(before);
    *n = index;
    // With a marker but no usable number the result is false, yet the name and n have both been
    // written.
    return index >= 0;
}
