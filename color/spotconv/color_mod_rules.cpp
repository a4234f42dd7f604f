// The rule set's lifecycle, its rule array and the tests of what its rules change.
#include "color/spotconv/color_mod_rules.h"

#include <iterator>

#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_merger.h"
#include "color/values/color_value_convert.h"
#include "color/spotlib/spot_library_cache.h"

namespace {

// Kind index to conversion kind code; index 255 is the code without a subtype.
constexpr std::int32_t kind_codes[] = {
    0xD0, 0xD2, 0xE0, 0xE2, 0x4F, 0xE5, 0x10, 0x12, 0xB2, 0x15, 0xC2, 0xC5, 0xA2, 0xA5,
    0x35, 0x30, 0x32, 0x45, 0x40, 0x42, 0x55, 0x50, 0x14, 0x54, 0x22, 0x43, 0x13, 0x23,
    0x11, 0x41, 0x62, 0x63, 0x60, 0x65, 0x75, 0x70, 0x72, 0x73, 0x80, 0x85, 0x90, 0x95,
};
constexpr std::int32_t kind_index_none = 255;
// The lookup-table cache also answers for the library's extra colorants (orange, green, ...).
constexpr std::int32_t cmod_lut_colorant_mode = 1;

// Named spots alone are raised: a spot without a name and colours of other kinds keep their
// values. cmod_rule_new sends both colours through here, so a named spot given at tint 40 is
// stored at 100.
void set_spot_full_tint(Color_value* v)
{
    if (cval_kind(v) == cval_kind_spot && !cval_name(v).empty()) {
        cval_set_tint(v, 100.0F);
    }
}

std::unique_ptr<String_desc> copy_book(const std::unique_ptr<String_desc>& book)
{
    // Null means that no book was given and must stay null in the copy: cmod_is_active tests the
    // pointer, so an empty descriptor in its place would make the set count as active.
    if (book == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<String_desc>(dsc_type_n);
    dsc_assign_n(copy.get(), book.get());
    return copy;
}

// The "all" switches and the book names (deep).
void copy_all_switches(Color_mod_rules* target, const Color_mod_rules& source)
{
    target->all_to_cmyk = source.all_to_cmyk;
    target->omit_all = source.omit_all;
    target->all_overprint = source.all_overprint;
    target->names = source.names;
    target->rgb_to_k = source.rgb_to_k;
    target->cmyk_to_k = source.cmyk_to_k;
    target->pantone_book = copy_book(source.pantone_book);
    target->hks_book = copy_book(source.hks_book);
}

// Equal as the rule lookup compares colours: equal, and no difference in the spot's definition.
bool same_colour(const Color_value* a, const Color_value* b)
{
    return cval_equal(a, b) && !cval_definition_differs(a, b);
}

// A rule whose target is a plain copy of its source, with overprint unchanged and no to-CMYK,
// yields false. The none test stands on its own because a rule from None to None shows no
// difference between its colours, yet still counts as a change.
bool rule_changes_colour(const Color_mod_rule& rule)
{
    return cval_differs(&rule.source, &rule.target) || cval_definition_differs(&rule.source, &rule.target) ||
           rule.overprint != cmod_overprint_unchanged || cval_is_none(&rule.target) || cmod_rule_is_to_cmyk(rule);
}

}  // namespace

// The header only declares SpocoMerger, and deleting an incomplete type would skip its destructor,
// so the delete sits here, where spot_merger.h supplies the full class.
void Spoco_merger_deleter::operator()(SpocoMerger* merger) const noexcept
{
    delete merger;
}

Color_mod_rule cmod_rule_new(const Color_value& source, const Color_value* target, std::int32_t kind,
                             std::int32_t overprint, std::int32_t user_mark, std::int32_t to_cmyk)
{
    Color_mod_rule rule;
    rule.source = source;
    rule.target = target != nullptr ? *target : source;
    // The tint is raised on the rule's own copies, so the caller's colours keep theirs.
    set_spot_full_tint(&rule.source);
    set_spot_full_tint(&rule.target);
    rule.kind = kind;
    rule.overprint = overprint;
    // The target is filled either way, so this word alone tells a given target equal to the source
    // from none given; cmod_find_rule depends on it.
    rule.has_target = target != nullptr ? 1 : 0;
    rule.user_mark = user_mark;
    rule.to_cmyk = to_cmyk;
    return rule;
}

std::int32_t cmod_kind_code(std::int32_t index) noexcept
{
    // Index 255 lies outside the table, so it has to be caught before the range test, which would
    // turn it into 0.
    if (index == kind_index_none) {
        return cmod_kind_code_none;
    }
    if (index < 0 || index >= static_cast<std::int32_t>(std::size(kind_codes))) {
        return 0;
    }
    return kind_codes[index];
}

std::int32_t cmod_kind_subtype(std::int32_t code) noexcept
{
    const std::int32_t subtype = code & cmod_kind_subtype_mask;
    return subtype == cmod_kind_subtype_mask ? -1 : subtype;
}

bool cmod_is_dot_gain_kind(std::int32_t code) noexcept
{
    // For example, 0x43 has the flag bit clear and subtype 3, so it is a dot-gain kind; 0x13 and
    // 0x73 also have subtype 3, but their flag bit is set.
    return (code & cmod_kind_flag) == 0 && cmod_kind_subtype(code) == cmod_kind_dot_gain_subtype;
}

Color_mod_rules::Color_mod_rules()
{
    // A fresh entry has index 0, which cmod_process_table_built would read as built, so the marker
    // must be set from the start.
    cmod_reset_process_table(this);
}

Color_mod_rules::~Color_mod_rules()
{
    // The merger may hold actions over the library, so it goes before the library reference.
    merger.reset();
    pantone_book.reset();
    hks_book.reset();
    // Members are destroyed in reverse order of declaration, so the holder by itself would drop
    // its colorant list before the action. Resetting the action first keeps the list alive while
    // the action goes.
    if (separation_holder != nullptr) {
        separation_holder->action.reset();
        separation_holder.reset();
    }
    library.reset();
}

void cmod_reset_process_table(Color_mod_rules* rules)
{
    for (Cmod_process_entry& entry : rules->process_table) {
        entry = Cmod_process_entry{};
    }
    rules->process_table[0].index = cmod_process_table_marker;
}

bool cmod_process_table_built(const Color_mod_rules& rules) noexcept
{
    return rules.process_table[0].index != cmod_process_table_marker;
}

Cond_value cmod_assign(Color_mod_rules* target, const Color_mod_rules& source)
{
    if (target == &source) {
        return 1;
    }
    copy_all_switches(target, source);
    // Only the base record is assigned here. It brings the table name, the strict flag and the
    // merge mode, which cmod_set_library reads below, so it must come before that call.
    static_cast<Color_mod_settings&>(*target) = source;
    target->reserved = source.reserved;
    target->colour_rules_on = source.colour_rules_on;
    target->calibration_holder = source.calibration_holder;
    target->process_table = source.process_table;
    cmod_replace_rules(target, source.rules);
    // When the source names a table but holds no library, this opens the table by name and can
    // fail; the fields above are copied by then and stay.
    return cmod_set_library(target, source.library.get());
}

void cmod_merge_from(Color_mod_rules* target, const Color_mod_rules& source)
{
    if (source.colour_rules_on == 0) {
        return;
    }
    copy_all_switches(target, source);
    target->colour_rules_on = source.colour_rules_on;
    // The target's own rules stay in front. cmod_find_rule returns the first match, so they win
    // over appended rules for the same colour.
    cmod_append_rules(target, source.rules);
}

void cmod_clear_rules(Color_mod_rules* rules)
{
    rules->rules.set_size(0);
}

void cmod_append_rule(Color_mod_rules* rules, const Color_mod_rule& rule)
{
    // The rule may be one of this array's own, which the growth would move: copy it first.
    Color_mod_rule copy = rule;
    const std::int32_t n = rules->rules.size();
    rules->rules.set_size(n + 1);
    rules->rules[n] = std::move(copy);
}

bool cmod_set_rule(Color_mod_rules* rules, std::int32_t index, const Color_mod_rule& rule)
{
    if (index < 0 || index >= rules->rules.size()) {
        return false;
    }
    if (&rules->rules[index] != &rule) {
        rules->rules[index] = rule;
    }
    return true;
}

void cmod_append_rules(Color_mod_rules* rules, const Color_mod_rule_array& more)
{
    // Appending an array to itself grows it during the walk, so the count is fixed beforehand and
    // entries are reached by index: three rules become six, and the loop ends.
    if (&rules->rules == &more) {
        const std::int32_t n = more.size();
        for (std::int32_t i = 0; i < n; ++i) {
            cmod_append_rule(rules, rules->rules[i]);
        }
        return;
    }
    for (const Color_mod_rule& rule : more) {
        cmod_append_rule(rules, rule);
    }
}

void cmod_replace_rules(Color_mod_rules* rules, const Color_mod_rule_array& replacement)
{
    // Clearing first would destroy the very rules that are about to be copied.
    if (&rules->rules == &replacement) {
        return;
    }
    cmod_clear_rules(rules);
    cmod_append_rules(rules, replacement);
}

std::int32_t cmod_find_rule(const Color_mod_rule_array& rules, const Color_mod_rule& rule)
{
    for (std::int32_t i = 0; i < rules.size(); ++i) {
        const Color_mod_rule& candidate = rules[i];
        if (!same_colour(&candidate.source, &rule.source)) {
            continue;
        }
        // Targets are compared when both rules were given one. If either has none, the source
        // decides alone, since its stored target is merely a copy of the source.
        if (candidate.has_target != 0 && rule.has_target != 0 && !same_colour(&candidate.target, &rule.target)) {
            continue;
        }
        return i;
    }
    return -1;
}

bool cmod_rule_is_to_cmyk(const Color_mod_rule& rule)
{
    // The to-CMYK word has no effect on a source that is not a spot.
    if (cval_kind(&rule.source) != cval_kind_spot) {
        return false;
    }
    if (rule.to_cmyk != 0) {
        return true;
    }
    return cval_kind(&rule.target) == cval_kind_cmyk && rule.target.channels == rule.source.channels;
}

bool cmod_is_active(const Color_mod_rules& rules)
{
    for (const Color_mod_rule& rule : rules.rules) {
        if (rule_changes_colour(rule)) {
            return true;
        }
    }
    return rules.all_to_cmyk != 0 || rules.omit_all != 0 || rules.all_overprint != 0 || rules.names != 0 ||
           rules.rgb_to_k != 0 || rules.cmyk_to_k != 0 || rules.pantone_book != nullptr || rules.hks_book != nullptr ||
           !dsc_is_empty_w(&rules.spot_table);
}

Cond_value cmod_set_spot_table_name(Color_mod_rules* rules, const String_desc* name)
{
    // Lengths are compared first so that the text comparison stays within both names. An unchanged
    // name returns without opening the library again.
    if (dsc_length_w(name) == dsc_length_w(&rules->spot_table) &&
        std::equal(name->text_w(), name->text_w() + dsc_length_w(name), rules->spot_table.text_w())) {
        return 1;
    }
    dsc_assign_w(&rules->spot_table, name);
    // The name is stored before the library is opened, so after a failed open the set still holds
    // the new name, with no library.
    return cmod_set_library(rules, nullptr);
}

Cond_value cmod_set_library(Color_mod_rules* rules, CSpotcolorGradFileBase* library)
{
    if (dsc_is_empty_w(&rules->spot_table)) {
        rules->library.reset();
        return 1;
    }
    Spot_library_ptr taken = library != nullptr ? Spot_library_ptr(library) : slib_cache_open(&rules->spot_table);
    if (!taken) {
        // The earlier library is dropped too, so the set never pairs the new table name with the
        // library of the old one.
        rules->library.reset();
        return zazo_errreadspococc;
    }
    // Written for both values of strict, so a library that comes back from the cache does not keep
    // a flag set earlier.
    taken->strict_book_match = rules->strict != 0 ? 1U : 0U;
    rules->library = std::move(taken);
    // The single-colour spot conversion reads its lookup tables and gradations from the process-wide
    // caches, which follow the library the last set-up named.
    return spot_lut_cache_instance().set_library(rules->library.get(), rules->merge_mode, nullptr,
                                                 cmod_lut_colorant_mode);
}
