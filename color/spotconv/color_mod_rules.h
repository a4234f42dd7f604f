// Colour-modification rules: the rule set a colour conversion carries. It replaces colours by others,
// maps spot or process separations onto other separations, omits colours, turns spots into their CMYK,
// resolves spot names through colour books, turns grey RGB or grey CMYK into a single black, and names
// the spot-colour table (a spot-colour library) through which spots are converted.
//
// The set is filled from a conversion's qualifiers (cmod_read_settings), written back as rule text
// (cmod_write_text), copied (cmod_assign) and merged (cmod_merge_from) between conversions.
//
// Ownership: a rule set owns its rules (each with deep copies of its colours), its book names, its
// spot-colour merger and its separation holder; it holds a counted reference to its library. The
// calibration action is borrowed from the caller (cmod_set_calibration_action in
// color/spotconv/color_mod_spot_table.h), who keeps it alive while the set or any copy of it uses it.
#ifndef LUMORA_COLOR_SPOTCONV_COLOR_MOD_RULES_H
#define LUMORA_COLOR_SPOTCONV_COLOR_MOD_RULES_H

#include <array>
#include <cstdint>
#include <memory>

#include "color/actions/pixel_action.h"
#include "color/convdata/colorant_list.h"
#include "color/setup/color_mod_settings.h"
#include "color/spotconv/spot_merge_actions.h"
#include "color/values/color_value.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

class Qualifier_source;
class SpocoMerger;

// ---- Rule entries.

inline constexpr std::int32_t cmod_kind_colour = 1;      // matches by colour ("COL")
inline constexpr std::int32_t cmod_kind_separation = 2;  // matches spots by name, process inks by the table ("SEP")

inline constexpr std::int32_t cmod_overprint_unchanged = 0;
inline constexpr std::int32_t cmod_overprint_opaque = 1;
inline constexpr std::int32_t cmod_overprint_on = 2;

struct Color_mod_rule {
    Color_value source;  // a spot source has tint 100
    Color_value target;  // without a given target a copy of the source
    std::int32_t kind = cmod_kind_colour;
    std::int32_t overprint = cmod_overprint_unchanged;
    std::int32_t has_target = 0;
    std::int32_t user_mark = 0;  // selects the rule for the marked-only rule text
    std::int32_t to_cmyk = 0;    // 1: the spot becomes its own CMYK
};

// A rule of deep copies of both colours (the target a copy of the source when none is given); each
// of them that is a named spot gets tint 100.
[[nodiscard]] Color_mod_rule cmod_rule_new(const Color_value& source, const Color_value* target, std::int32_t kind,
                                           std::int32_t overprint, std::int32_t user_mark, std::int32_t to_cmyk);

// Rules live in a Dyn_array: a Color_value owns only heap chains, never a pointer into itself, so a
// rule may be moved by its bytes. New entries are kind 1 with the other words 0.
struct Color_mod_rule_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(Color_mod_rule* e) noexcept { ::new (static_cast<void*>(e)) Color_mod_rule(); }
    static void destroy(Color_mod_rule* e) noexcept { std::destroy_at(e); }
    static void assign(Color_mod_rule& target, const Color_mod_rule& source) { target = source; }
};
using Color_mod_rule_array = Dyn_array<Color_mod_rule, Color_mod_rule_traits>;

// ---- Conversion kind codes, handed in by the caller of a spot-table set-up.

// The low four bits are the subtype (15: none); the bit of value 0x10 is a flag.
inline constexpr std::int32_t cmod_kind_subtype_mask = 0x0F;
inline constexpr std::int32_t cmod_kind_flag = 0x10;
inline constexpr std::int32_t cmod_kind_dot_gain_subtype = 3;
// The code used when the spot table is read without the MODIFY prefix while MODIFY is present, and
// the code of a table read with it.
inline constexpr std::int32_t cmod_kind_code_modify = 0x12;
inline constexpr std::int32_t cmod_kind_code_none = 0x0F;

// The code of a kind index (0..41 and 255); 0 for any other index.
[[nodiscard]] std::int32_t cmod_kind_code(std::int32_t index) noexcept;
// The low four bits, 15 read as -1.
[[nodiscard]] std::int32_t cmod_kind_subtype(std::int32_t code) noexcept;
// Flag bit clear and subtype 3; every other code is a CMYK kind.
[[nodiscard]] bool cmod_is_dot_gain_kind(std::int32_t code) noexcept;

// ---- The rule set.

// Merge modes and gradation modes: the conversion set-up's (color/setup/color_mod_settings.h).
inline constexpr std::int32_t cmod_merge_mode_default = cc_merge_mode1;
inline constexpr std::int32_t cmod_grad_none = cc_grad_none;
inline constexpr std::int32_t cmod_grad_dot_gain = cc_grad_dotgain;
inline constexpr std::int32_t cmod_grad_cmyk = cc_grad_cmyk;

// The first process-table entry's index holds this marker while the table is not built.
inline constexpr std::int32_t cmod_process_table_marker = 0x01020304;
inline constexpr std::size_t cmod_process_ink_count = 4;

// What cyan, magenta, yellow and black become under the separation rules.
struct Cmod_process_entry {
    std::int32_t index = 0;
    std::int32_t overprint = 0;
    Color_value value;
};
using Cmod_process_table = std::array<Cmod_process_entry, cmod_process_ink_count>;

// The CMYK-plus-spots mapping record: its pixel action (owned, deleted through its virtual
// destructor), its output colorant list and that list's count.
struct Cmod_separation_holder {
    std::unique_ptr<Pixel_action> action;
    Colorant_list colorants;
    std::int32_t count = 0;
};

struct Spoco_merger_deleter {
    void operator()(SpocoMerger* merger) const noexcept;
};

// The spot-colour settings (spot table, merge and gradation modes, calibration and CxF switches,
// colour-difference formula, strict matching) are the base record, which the conversion set-up and the
// separation mappers below this library read.
class Color_mod_rules : public Color_mod_settings {
public:
    // cmod_init: the defaults below.
    Color_mod_rules();
    // cmod_destroy: the merger, the book names, the separation holder (action first, then its list),
    // the library reference, the texts, the process table and the rules.
    ~Color_mod_rules();
    // Copying goes through cmod_assign, which leaves the merger and the holder alone.
    Color_mod_rules(const Color_mod_rules&) = delete;
    Color_mod_rules& operator=(const Color_mod_rules&) = delete;

    Color_mod_rule_array rules;
    std::int32_t all_to_cmyk = 0;    // every spot without a rule becomes its CMYK
    std::int32_t omit_all = 0;       // every colour without a rule is omitted
    std::int32_t all_overprint = 0;  // 1 opaque, 2 overprint
    std::int32_t names = 0;          // spots without a rule are looked up in colour books
    std::int32_t rgb_to_k = 0;
    std::int32_t cmyk_to_k = 0;
    std::unique_ptr<String_desc> pantone_book;  // 8-bit suffix, or none
    std::unique_ptr<String_desc> hks_book;      // 8-bit suffix, or none
    Cmod_process_table process_table;
    std::int32_t reserved = 0;
    Spot_library_ptr library;
    // The spot-colour calibration action (cmod_set_calibration_action), borrowed from the caller;
    // null: none.
    Pixel_action* calibration_holder = nullptr;
    std::unique_ptr<SpocoMerger, Spoco_merger_deleter> merger;  // created lazily
    Merge_neugebauer_cmyk cmyk_merge_action{nullptr, nullptr, static_cast<std::int32_t>(cmod_process_ink_count)};
    std::unique_ptr<Cmod_separation_holder> separation_holder;
    std::int32_t colour_rules_on = 1;
};

// Puts the process table back into its unbuilt state (the marker in the first index).
void cmod_reset_process_table(Color_mod_rules* rules);
[[nodiscard]] bool cmod_process_table_built(const Color_mod_rules& rules) noexcept;

// Copies every field but the merger (the target keeps its own) and the separation holder (the target
// keeps its own: one holder is never owned by two rule sets). The library is taken through
// cmod_set_library with a new reference; its status is the result. Assigning to itself does nothing.
[[nodiscard]] Cond_value cmod_assign(Color_mod_rules* target, const Color_mod_rules& source);
// When the source's colour rules are on: its "all" switches, colour rules on and book names, then its
// rules appended.
void cmod_merge_from(Color_mod_rules* target, const Color_mod_rules& source);

// ---- Rule array operations; rules are copied deeply.
void cmod_clear_rules(Color_mod_rules* rules);
void cmod_append_rule(Color_mod_rules* rules, const Color_mod_rule& rule);
// Index 0..size-1 replaces a rule; any other index changes nothing (false).
[[nodiscard]] bool cmod_set_rule(Color_mod_rules* rules, std::int32_t index, const Color_mod_rule& rule);
void cmod_append_rules(Color_mod_rules* rules, const Color_mod_rule_array& more);
void cmod_replace_rules(Color_mod_rules* rules, const Color_mod_rule_array& replacement);

// The index of the first rule whose source equals the rule's source (equal and no definition
// difference) and, when both have targets, whose target equals the same way; -1 when none.
[[nodiscard]] std::int32_t cmod_find_rule(const Color_mod_rule_array& rules, const Color_mod_rule& rule);
// A spot source whose target is process with the source's channels, or the to-CMYK word set.
[[nodiscard]] bool cmod_rule_is_to_cmyk(const Color_mod_rule& rule);
// True when any rule changes something, any "all" switch is on, or a spot table is named.
[[nodiscard]] bool cmod_is_active(const Color_mod_rules& rules);

// ---- Settings.

// Fills the set from the qualifiers. The "all" switches and book names are reset, then read from
// MODIFY.COLOR.ALL (.CMYK, .OMIT, .NAMES, .PANTONE, .HKS, .OVERPRINT, .OPAQUE); MODIFY.COLOR.OFF / .ON,
// .RGB2K, .CMYK2K; colour rules MODIFY.COLOR.001.. (.SOURCE, .TARGET, .OMIT, .CMYK, .COLOR, .SEPARATION,
// .OVERPRINT, .OPAQUE), appended; with SPOT, the SPOT.ALL switches and spot rules SPOT.001.. (.NAME,
// .OMIT, .OVERPRINT, .IGNORE), which update a rule of the same spot name; STRICT (.VALUE). The process
// table goes back to unbuilt, the spot-table settings are cleared and then read from MODIFY.SPOCOTABLE.
// With a second rule set and MODIFY.APPLY_ONTO_FINAL_CT or PPE present, that set reads the settings
// first and this one then reads no numbered colour rules. 1, or zazo_paramerr for a rule without a readable source, an
// unreadable target or a spot rule without a name (rules read before stay); the spot table's status
// (zazo_errreadspococc) when it names a library that cannot be opened.
[[nodiscard]] Cond_value cmod_read_settings(Color_mod_rules* rules, Qualifier_source& qualifiers,
                                            Color_mod_rules* second);
// The spot-table keys under the prefix ("" or "MODIFY"). 1, or the library's open status.
[[nodiscard]] Cond_value cmod_read_spot_table(Color_mod_rules* rules, const char* prefix, Qualifier_source& qualifiers,
                                              std::int32_t kind_code);
// The spot table read without prefix when only SPOCOTABLE is given, then the gradation modes for the
// conversion kind.
[[nodiscard]] Cond_value cmod_read_spot_table_for_kind(Color_mod_rules* rules, Qualifier_source& qualifiers,
                                                       std::int32_t kind_code);
// Stores a 16-bit name that differs from the one held and reloads the library (cmod_set_library).
[[nodiscard]] Cond_value cmod_set_spot_table_name(Color_mod_rules* rules, const String_desc* name);
// With a table name: takes the given library (a new reference), or opens the named one through the
// library cache (zazo_errreadspococc when it cannot be opened, the library then none); without a name:
// drops the library. The library gets the strict flag and is handed to the process-wide spot
// lookup-table cache (with the merge mode, no action, colorant mode 1), whose status is then the result.
[[nodiscard]] Cond_value cmod_set_library(Color_mod_rules* rules, CSpotcolorGradFileBase* library);

// ---- Rule text.

// The rule text into the 16-bit *out (replaced): empty when the set is not active. marked_only writes
// only rules with the user mark; with_spot_table adds the spot-table settings; apply_onto_final 1 adds
// ",APPLY_ONTO_FINAL_CT" when rules exist.
void cmod_write_text(const Color_mod_rules& rules, bool marked_only, bool with_spot_table,
                     std::int32_t apply_onto_final, String_desc* out);

// ---- Accessors.
[[nodiscard]] inline bool cmod_rules_on(const Color_mod_rules& rules) noexcept
{
    return rules.colour_rules_on != 0;
}
[[nodiscard]] inline std::int32_t cmod_effective_grad_mode(const Color_mod_rules& rules) noexcept
{
    return rules.effective_grad_mode;
}
inline void cmod_set_grad_modes(Color_mod_rules* rules, std::int32_t mode) noexcept
{
    rules->grad_mode = mode;
    rules->effective_grad_mode = mode;
}
// Borrowed from the set; null before one is created.
[[nodiscard]] inline SpocoMerger* cmod_merger(const Color_mod_rules& rules) noexcept
{
    return rules.merger.get();
}
// A new reference to the set's library (empty when none).
[[nodiscard]] inline Spot_library_ptr cmod_library(const Color_mod_rules& rules)
{
    return rules.library;
}
[[nodiscard]] inline bool cmod_has_separation_action(const Color_mod_rules& rules) noexcept
{
    return rules.separation_holder != nullptr && rules.separation_holder->action != nullptr;
}

#endif  // LUMORA_COLOR_SPOTCONV_COLOR_MOD_RULES_H
