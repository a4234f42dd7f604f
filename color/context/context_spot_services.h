// What the conversion context needs of the spot-colour conversion and the spot-colour libraries
// above it: the spot-colour merger's life and set-up, and the library cache. Those libraries fill
// the record and register it through one explicit call at start-up; until then the context's spot
// calls answer zazo_vmgeterr and make no merger.
#ifndef LUMORA_COLOR_CONVERT_CONTEXT_CONTEXT_SPOT_SERVICES_H
#define LUMORA_COLOR_CONVERT_CONTEXT_CONTEXT_SPOT_SERVICES_H

#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Records of the spot-colour libraries, only passed through here.
class SpocoMerger;
class CSpotcolorGradFileBase;
class Colorant_list;
class Pixel_action;

// Three caller values handed through to the merger's set-up and the library builder unchanged.
struct Cc_spot_values {
    std::intptr_t a = 0;
    std::intptr_t b = 0;
    std::intptr_t c = 0;
};

struct Cc_context_spot_services {
    // A new empty merger, or null without memory; its deletion.
    SpocoMerger* (*create_merger)();
    void (*delete_merger)(SpocoMerger* merger);
    // Whether the merger holds a separation list equal to the given one.
    bool (*holds_separations)(const SpocoMerger& merger, const Colorant_list& separations);
    void (*reset_merger)(SpocoMerger& merger);
    // SpocoMerger::SetupFromLibrary with three zeros after the caller values.
    Cond_value (*setup_from_library)(SpocoMerger& merger, const Colorant_list& separations,
                                     const Colorant_list& output, const String_desc* spot_table,
                                     std::int32_t grad_mode, std::int32_t merge_mode, Pixel_action* calibration,
                                     const Cc_spot_values& values);
    // SpocoMerger::PrepareSpots with four zeros; flags is the caller's 32-byte result record.
    Cond_value (*prepare_spots)(SpocoMerger& merger, void* flags);
    // The merger's library with one reference for the caller, or null.
    CSpotcolorGradFileBase* (*merger_library)(const SpocoMerger& merger);
    // The cached or newly built library under the key with one reference for the caller, or null.
    CSpotcolorGradFileBase* (*library_get_or_build)(const String_desc* key, const Cc_spot_values& values);
    // One more reference; one fewer (the last frees the library).
    void (*library_retain)(CSpotcolorGradFileBase* library);
    void (*library_release)(CSpotcolorGradFileBase* library);
    // Appends the parent (its reference passes to the call, which releases it) to the library.
    void (*library_append_parent)(CSpotcolorGradFileBase* library, CSpotcolorGradFileBase* parent);
};

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cc_register_context_spot_services(const Cc_context_spot_services* record) noexcept;
// The registered record, or null.
const Cc_context_spot_services* cc_context_spot_services() noexcept;

// The CxF callback of Cc_context::setup_spot_merger: the context's library and the merger's library,
// each with one reference the callback releases (null: none), the colour-difference formula name, the
// spot option and 0. Its status becomes the set-up's.
using Cc_cxf_callback = Cond_value (*)(CSpotcolorGradFileBase* context_library, CSpotcolorGradFileBase* merger_library,
                                       const String_desc* de_formula, std::int32_t spot_option, std::int32_t zero);

#endif  // LUMORA_COLOR_CONVERT_CONTEXT_CONTEXT_SPOT_SERVICES_H
