// Two repairs that prepare measured data for the spot-ink characterisation:
//
// - Tint completion on a read CxF document: a measurement set that lacks some of the levels 10, 20,
//   ... 100 % gains spectra interpolated between its neighbouring measurements, where those lie at
//   most cxf_completion_max_gap apart, so that an ink measured at fewer levels still fills the ladder.
// - Patch-record merging on a list of imported spot-ink records that came from files in which each
//   patch was a colour of its own (one record per patch, holding only a solid): records named like
//   the substrate ("PAPER", "METAL"), like a tint ("10" ... "90") or like the ink with a black suffix
//   ("Blue_K", "Blue_SPI/SPE") are folded into the ink's own record as its substrate, tint or
//   over-black measurement.
//
// Merges whose rule needs force (the caller's explicit consent) are not made without it: the pending
// flag then tells the caller to ask and repeat with force. Storage that runs out raises
// std::bad_alloc.
#ifndef LUMORA_COLOR_CXF_TINT_COMPLETION_H
#define LUMORA_COLOR_CXF_TINT_COMPLETION_H

#include <cstdint>
#include <span>

#include "color/cxf/cxf_document.h"
#include "color/cxf/cxf_spot_ink.h"

// ---- Tint completion.

// Levels further apart than this (in percent) are not interpolated between.
inline constexpr float cxf_completion_max_gap = 25.0F;

// For every ink entry, in order: its first measurement set with Background "Substrate", then its
// first with "Process_Black", each completed by cxf_measurement_set_complete_tints.
void cxf_document_complete_tints(Cxf_document& document);

// Completes one set, whose measurements are in ascending tint order: for each level L = 10 ... 100
// that is missing, the measurements just below (lo) and above (hi) L, when lo exists and hi - lo is
// at most cxf_completion_max_gap, give a spectrum interpolated linearly at L from their spectra
// (cxf_document_measurement_spectrum; a sample one lacks counts as 0) on lo's sampling. It is named
// "Swkit_<L>", refers to lo's ColorSpecification, is appended to the object of lo's ObjectRef, and
// a measurement {L, lo's ObjectRef, that name} is inserted in tint order. A level whose spectra
// cannot be had is left out.
void cxf_measurement_set_complete_tints(Cxf_document& document, Cxf_measurement_set& set);

// ---- Patch-record merging.

// A name (whole, or a suffix) and the slot of the record it fills.
struct Cxf_patch_rule {
    const char16_t* text;
    bool on_substrate;  // else over black
    std::int32_t slot;
    bool needs_force;
};

// Suffixes, in order: "_K" (over black, solid, needs force), "_SPI/SPE" (over black, solid).
std::span<const Cxf_patch_rule> cxf_suffix_rules() noexcept;
// Whole names, in order, all on the substrate and needing force: "METAL" and "PAPER" slot 0, "10"
// ... "90" slots 1 to 9.
std::span<const Cxf_patch_rule> cxf_group_rules() noexcept;

// true when the record's only measurement is its solid on the substrate.
[[nodiscard]] bool cxf_spot_ink_is_lone_solid(const Cxf_spot_ink& ink) noexcept;

// Moves the solid of record `source` (a lone solid) into the rule's slot and side of record `target`
// and removes the source from the list (later records move down by one). Nothing happens when the
// target has that slot measured already, nor when the rule needs force and `force` is false (then
// *pending = 1). *pending (when given) is 0 otherwise. 1 when the merge was made, else 0.
int cxf_spot_ink_list_merge_patch(Cxf_spot_ink_list& list, std::int32_t source, std::int32_t target,
                                  const Cxf_patch_rule& rule, bool force, int* pending);

// Record `index`, a lone solid whose upper-cased name ends with a suffix rule's text, is merged into
// the last lone solid of its group named exactly like it without the suffix. 1 when such a target
// was found (the merge itself may wait for force), else 0.
int cxf_spot_ink_list_merge_suffix(Cxf_spot_ink_list& list, std::int32_t index, bool force, int* pending);

// Record `index`, a lone solid named like a group rule (ignoring case), is merged into its group's
// solid: the one record of the group named like no rule. 0 when the group has more than 11 records,
// two records of one slot, or not exactly one solid, or when the record is that solid. When force
// is given and the rule fills slot 0 still free, the solid's substrate name becomes the record's
// name. 1 when the merge was attempted (it may wait for force), else 0.
int cxf_spot_ink_list_merge_group(Cxf_spot_ink_list& list, std::int32_t index, bool force, int* pending);

#endif  // LUMORA_COLOR_CXF_TINT_COMPLETION_H
