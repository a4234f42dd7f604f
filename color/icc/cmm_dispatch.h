// The colour-management module (CMM) dispatch: the one process-wide table through which transform
// handles (transform_handle.h) reach the module that converts their pixels.
//
// Four modules are known by number: 1 the outside colour-management library, 2 the Windows colour
// system, 3 Little CMS (lcms_backend.h) and 4 the Adobe CMM reached through the Windows colour system.
// cmm_current always names Little CMS, so every transform of this system runs there; the others stay
// selectable through cmm_select. Little CMS is built into this module. The outside library and the
// Windows colour system are separate back ends that register themselves (cmm_register_outside_backend,
// cmm_register_icm_backend) when the library starts; a module whose back end is not registered cannot be bound, and selecting it
// fails as a missing library would.
//
// Selecting a module overwrites the table entry by entry; entries the module does not provide keep
// what an earlier selection put there. A transform handle therefore copies the entries when it is
// created and calls only its own copy, so a later selection never hands a foreign module's record to
// another module.
//
// The table, its flags and the registrations are process-wide and unlocked: one thread at a time.
#ifndef LUMORA_COLOR_ICC_CMM_DISPATCH_H
#define LUMORA_COLOR_ICC_CMM_DISPATCH_H

#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class Profile_ref;

// ---- Module numbers and signatures.

inline constexpr std::int32_t cmm_module_outside = 1;
inline constexpr std::int32_t cmm_module_icm = 2;
inline constexpr std::int32_t cmm_module_lcms = 3;
inline constexpr std::int32_t cmm_module_adobe = 4;

inline constexpr std::uint32_t cmm_signature_win = 0x57696E20;    // 'Win '
inline constexpr std::uint32_t cmm_signature_adobe = 0x41444245;  // 'ADBE'
inline constexpr std::uint32_t cmm_space_lab = 0x4C616220;        // 'Lab '

// ---- Answers of the module entries (16-bit; 0 is success).

inline constexpr std::uint16_t cmm_answer_ok = 0;
inline constexpr std::uint16_t cmm_answer_refused = 2001;
// 5010 to 5013: the module wants the profiles as blocks; the caller loads them and asks again.
inline constexpr std::uint16_t cmm_answer_load_first = 5010;
inline constexpr std::uint16_t cmm_answer_load_last = 5013;

// ---- The option word handed to create_transform.

inline constexpr std::uint32_t cmm_option_intent_mask = 0x7;       // the requested intent and 7
inline constexpr std::uint32_t cmm_option_16bit = 0x8;             // 16-bit samples
inline constexpr std::uint32_t cmm_option_standard = 0x1E0;        // always set by the handle's creators
inline constexpr std::uint32_t cmm_option_extra_channel = 0x1000;  // output pixels carry one more channel
inline constexpr std::uint32_t cmm_option_device_link = 0x2000;    // a single device link, no Lab output added

// ---- The entries.
//
// create_transform: `input_space` and `output_space` are 0 or 'Lab ' (non-zero: Lab on that side);
// `profiles` is an array of `count` references (borrowed for the call); `intents` holds three 16-bit
// intents, -1 where none is given; `options` the option word. On success the new transform is stored
// in *transform and the answer is 0; otherwise *transform is null. `context` is module-specific (null
// from this module's callers); `signature` is the dispatch's signature.
using Cmm_create_transform_fn = std::uint16_t (*)(std::uint32_t input_space, std::uint32_t output_space,
                                                  std::int32_t count, const Profile_ref* const* profiles,
                                                  const std::int16_t* intents, std::uint32_t options, void** transform,
                                                  const void* context, std::uint32_t signature);
// Converts `count` pixels; the gaps are extra bytes after each pixel (0: packed).
using Cmm_translate_colors_fn = std::uint16_t (*)(void* transform, std::int32_t count, const void* input, void* output,
                                                  std::int16_t input_gap, std::int16_t output_gap, std::int16_t param,
                                                  std::int32_t reserved);
using Cmm_delete_transform_fn = std::uint16_t (*)(void* transform);
// The match transforms of the outside module (module 1 only).
using Cmm_new_transform_ptr_fn = void* (*)();
using Cmm_create_match_transform_fn = std::uint16_t (*)(void* match, std::uint32_t input_space,
                                                        std::uint32_t output_space, std::int32_t count,
                                                        const Profile_ref* const* profiles,
                                                        const std::int16_t* intents);
using Cmm_match_colors_fn = std::uint16_t (*)(void* match, std::uint32_t options, const void* input, void* output,
                                              std::int32_t count, std::int32_t in_channels, std::int32_t out_channels,
                                              std::int16_t input_gap, std::int16_t output_gap, std::int16_t sample_size,
                                              std::int16_t param);
using Cmm_dispose_match_transform_fn = void (*)(void* match);

// The entries of one module; null where the module has none.
struct Cmm_entries {
    Cmm_create_transform_fn create_transform = nullptr;
    Cmm_create_match_transform_fn create_match_transform = nullptr;
    Cmm_translate_colors_fn translate_colors = nullptr;
    Cmm_match_colors_fn match_colors = nullptr;
    Cmm_new_transform_ptr_fn new_transform_ptr = nullptr;
    Cmm_delete_transform_fn delete_transform = nullptr;
    Cmm_dispose_match_transform_fn dispose_match_transform = nullptr;
};

struct Cmm_dispatch {
    std::int32_t module = 0;      // the selected module; 0 until a selection succeeds
    bool selected = false;        // set when cmm_init_default / cmm_init selected successfully
    std::uint32_t signature = 0;  // 'Win ' for module 2, 'ADBE' for module 4, else 0
    Cmm_entries entries;
};

// The process-wide table.
Cmm_dispatch& cmm_dispatch() noexcept;

// ---- Back ends of modules 1 and 2.
//
// `bind` loads the back end's library once and answers 1 when it is usable, 0 when not. Module 2 also
// serves module 4: `signature` is 0, 'Win ' or 'ADBE', the CMM to ask the Windows colour system for,
// and *selected (when given) receives the CMM it selected (0 for its default). The outside module
// ignores both. `entries` are what cmm_select copies into the table for the module: the outside
// module fills all seven, the Windows colour system create, translate and delete.
struct Cmm_backend {
    Cond_value (*bind)(std::uint32_t signature, std::uint32_t* selected) = nullptr;
    Cmm_entries entries;
};

// Register the back end of module 1 (the outside library) or of module 2 (the Windows colour system),
// which is borrowed: it must outlive its registration; true. Null removes it. A back end without
// `bind` is refused with false, and what was registered stays.
bool cmm_register_outside_backend(const Cmm_backend* backend) noexcept;
bool cmm_register_icm_backend(const Cmm_backend* backend) noexcept;

// ---- Selection.

// Fills the table for module 1 to 4 and makes it the selected module; the binding's status (odd:
// success). Module 4 keeps the Windows colour system's entries only when that system selected the
// Adobe CMM; otherwise Little CMS serves in its place (the signature stays 'ADBE'). Any other number
// answers 0 with only the signature changed (to 0). A failed binding leaves `module` as it was.
[[nodiscard]] Cond_value cmm_select(std::int32_t module);
// The module this system uses: always Little CMS.
std::int32_t cmm_current() noexcept;
// 1 when a selection has already succeeded; otherwise cmm_select(cmm_current()), remembered in
// `selected` when it succeeds (a failure is tried again by the next call).
[[nodiscard]] Cond_value cmm_init_default();
// The same for a given module.
[[nodiscard]] Cond_value cmm_init(std::int32_t module);
std::int32_t cmm_module() noexcept;

// ---- Names.

// The modules' names: 2 "ICM", 3 "LCMS", 4 "AdobeCMM", 1 "LOGOSYNC".
// The module's name (a static text), or `fallback` for a number without one.
const char16_t* cmm_name_of(std::int32_t module, const char16_t* fallback) noexcept;
// The number whose name equals the 16-bit text ignoring case, or `fallback`.
std::int32_t cmm_number_of(const String_desc* name, std::int32_t fallback);

// The registry value "DEFAULT_CMM" below `key_path` (a 16-bit text; null or empty: "software\Vrk"),
// opened under HKEY_LOCAL_MACHINE or, failing that, HKEY_CURRENT_USER: set to the module's name as a
// REG_SZ, or deleted when the number has no name. A key that cannot be opened changes nothing;
// nothing is reported.
void cmm_store_default(std::int32_t module, const String_desc* key_path);

// Fills `names` with the display names of the modules a chooser offers (the message texts of
// zazo_windows_icm and zazo_little_cms; tqm_adobe_cmm when the Adobe CMM is available;
// tqm_logosync_cmm when `current` is 1) and `numbers` with their module numbers, both emptied first.
// The position of `current` in the list, or -1 when it is not listed.
std::int32_t cmm_list_modules(std::int32_t current, Desc_array& names, Dyn_array<std::int32_t>& numbers);

// ---- Capabilities.

// Always 0: this system never reaches the Adobe CMM.
int cmm_adobe_available() noexcept;
// True for a value up to 3, except 3 with `flag` set; otherwise true unless the current module is the
// Windows colour system (decided once per process).
bool cmm_accepts(std::int32_t value, bool flag) noexcept;
// True unless the current module is the Adobe CMM, which refuses abstract, device-link, named-colour
// and colour-space profiles and spaces of 9 to 16 channels.
bool cmm_accepts_profile(std::uint32_t device_class, std::uint32_t color_space) noexcept;

#endif  // LUMORA_COLOR_ICC_CMM_DISPATCH_H
