// The colour mapping of a rule set: every part of a colour's chain is matched against the rules (colour
// rules by colour, separation rules by spot name or, for process inks, through the process table), then
// the RGB/CMYK-to-K switches, the "all" switches and the colour-book lookup apply to parts no rule took;
// the parts are joined again and, last, spot parts are converted through the spot table.
#include "color/spotconv/color_mod_map.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "color/convdata/colorant_list.h"
#include "color/spotconv/color_mod_map_internal.h"
#include "color/values/color_value_chain_ops.h"
#include "color/values/color_value_convert.h"
#include "color/spotlib/book_name.h"
#include "color/spotlib/color_catalogue.h"

namespace {

constexpr float rgb_full = 255.0F;
constexpr float rgb_per_percent = 2.55F;
constexpr std::uint32_t kind_bits = cmod_map_colour_rules | cmod_map_separation_rules;
constexpr std::uint32_t all_inks = 0x0F;

// Process inks in C, M, Y, K order: their record channel (Y, M, C, K storage) and their mask bit.
constexpr std::array<std::size_t, 4> record_channel{2, 1, 0, 3};
constexpr std::array<std::uint32_t, 4> ink_bit{1, 2, 4, 8};
constexpr std::array<const char*, 4> ink_name{"Cyan", "Magenta", "Yellow", "Black"};

bool is_kind(const Color_value& v, std::uint32_t kind) noexcept
{
    return cval_kind(&v) == kind;
}

Color_value process_of(const Cval_four& ymck) noexcept
{
    Color_value v;
    cval_set_cmyk(&v, ymck);
    return v;
}

// One part of a chain, without its alternates.
Color_value single_part(const Color_value& part) noexcept
{
    Color_value v;
    cval_assign(&v, &part);
    return v;
}

// Appends the whole chain `tail` behind the last part of `head`'s chain.
void append_chain(Color_value* head, Color_value&& tail)
{
    auto* node = new Color_value(std::move(tail));
    Color_value* last = head;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = node;
}

// The state of one mapping, shared by the steps below.
struct Mapping {
    Color_mod_rules* rules;
    std::uint32_t kinds;  // the rule kinds and switches that apply: flags bits 0 and 1, both when neither
    std::uint32_t flags;
    std::int32_t mask;
    std::int32_t overprint = 0;
    std::uint32_t knockout = 0;
    std::uint32_t clear = 0;
    bool changed = false;
    std::int32_t omitted_whole = 0;
    std::int32_t spot_outcome = cmod_spot_outcome_none;
};

// The part's inks routed through the process table (input of kind 1 or 5). True when the rule matched,
// with *candidate the routed colour.
bool route_process_inks(Mapping& m, const Color_value& part, Color_value* candidate)
{
    std::array<float, 4> inks{};  // C, M, Y, K
    std::array<bool, 4> present{};
    if (is_kind(part, cval_kind_single)) {
        inks[3] = part.channels[3];
        present[3] = true;
    } else {
        for (std::size_t i = 0; i < inks.size(); ++i) {
            inks[i] = part.channels[record_channel[i]];
            present[i] = true;
        }
    }

    Cval_four out{};  // Y, M, C, K
    bool routed = false;
    bool any_overprint = false;
    std::optional<Color_value> collected;
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        if (!present[i]) {
            continue;
        }
        const Cmod_process_entry& entry = m.rules->process_table[i];
        const bool to_process = entry.index >= 0 && entry.index < static_cast<std::int32_t>(ink_bit.size());
        const float v = inks[i];
        if (v == 0.0F) {
            if (to_process) {
                kept |= ink_bit[static_cast<std::size_t>(entry.index)];
            }
            continue;
        }
        if (to_process) {
            const auto target = static_cast<std::size_t>(entry.index);
            float& sum = out[record_channel[target]];
            sum = std::min(sum + v, cmod_full_tone);
            routed = true;
            // The first routed ink sets the overprint result; a different one later makes it mixed.
            if (!any_overprint) {
                m.overprint = entry.overprint;
                any_overprint = true;
            } else if (entry.overprint != m.overprint) {
                m.overprint = cmod_overprint_mixed;
            }
            if (entry.overprint == cmod_overprint_unchanged) {
                m.knockout |= static_cast<std::uint32_t>(m.mask) & ~ink_bit[target];
            } else if (entry.overprint == cmod_overprint_on) {
                m.knockout |= all_inks & ~ink_bit[target];
            }
            continue;
        }
        Color_value scaled(entry.value);
        cval_scale_chain(&scaled, v / cmod_full_tone);
        if (is_kind(scaled, cval_kind_cmyk)) {
            for (std::size_t c = 0; c < out.size(); ++c) {
                out[c] = std::min(out[c] + scaled.channels[c], cmod_full_tone);
            }
            routed = true;
        } else if (!collected) {
            collected.emplace(std::move(scaled));
        } else {
            static_cast<void>(cval_add_alternate(&*collected, &scaled, true));
        }
    }
    m.knockout &= kept;

    if (routed) {
        cval_free_alternates(candidate);
        cval_set_cmyk(candidate, out);
        if (collected) {
            append_chain(candidate, std::move(*collected));
        }
        return true;
    }
    if (collected) {
        *candidate = std::move(*collected);
        return true;
    }
    *candidate = part;
    return false;
}

// The rule's candidate colour for the part.
void rule_candidate(const Color_mod_rule& rule, const Color_value& part, Color_value* candidate)
{
    if (cval_is_none(&rule.target)) {
        *candidate = process_of(Cval_four{});
    } else if (rule.has_target != 0) {
        *candidate = rule.target;
        static_cast<void>(cval_fold_process_parts(candidate, 0, nullptr));
    } else if (cmod_rule_is_to_cmyk(rule)) {
        *candidate = process_of(part.channels);
    } else {
        *candidate = part;
    }
}

// Tries the rules in order on the part; true when one matched (its candidate then in *candidate).
// *drop is set when the part is a spot omitted inside a longer colour.
bool apply_rules(Mapping& m, const Color_value& part, bool more_parts, bool h_empty, Color_value* candidate, bool* drop)
{
    for (const Color_mod_rule& rule : m.rules->rules) {
        if ((m.kinds & static_cast<std::uint32_t>(rule.kind)) == 0) {
            continue;
        }
        rule_candidate(rule, part, candidate);
        bool matched = false;
        if (cval_is_registration(&part) && cval_is_registration(&rule.source)) {
            matched = true;
            if (rule.has_target != 0) {
                cval_scale_chain(candidate, part.tint / cmod_full_tone);
            }
            m.overprint = rule.overprint;
        } else if (rule.kind == cmod_kind_colour) {
            matched = cval_equal_8bit(&part, &rule.source);
            if (matched) {
                m.overprint = rule.overprint;
            }
        } else if (is_kind(part, cval_kind_spot) && is_kind(rule.source, cval_kind_spot)) {
            matched = cval_name(&part) == cval_name(&rule.source);
            if (matched) {
                if (is_kind(*candidate, cval_kind_cmyk) && rule.overprint == cmod_overprint_unchanged && m.mask != 0) {
                    // A spot laid onto process inks under a channel mask: the inks it now covers are
                    // cleared from the mask, the rest knocked out.
                    for (std::size_t i = 0; i < ink_bit.size(); ++i) {
                        if (candidate->channels[record_channel[i]] != 0.0F) {
                            m.clear |= ink_bit[i];
                        }
                    }
                    m.knockout |= static_cast<std::uint32_t>(m.mask);
                    m.overprint = cmod_overprint_mixed;
                } else {
                    m.overprint = rule.overprint;
                    if (cval_definition_differs(&part, candidate)) {
                        m.changed = true;
                    }
                }
                if (rule.has_target != 0 && part.tint != cmod_full_tone) {
                    cval_scale_chain(candidate, part.tint / cmod_full_tone);
                }
            }
        } else if (is_kind(part, cval_kind_cmyk) || is_kind(part, cval_kind_single)) {
            matched = route_process_inks(m, part, candidate);
        }
        if (!matched) {
            continue;
        }
        if (cval_is_none(&rule.target) && is_kind(part, cval_kind_spot)) {
            if (more_parts || !h_empty) {
                *drop = true;
            } else {
                m.omitted_whole = 1;
            }
        }
        return true;
    }
    return false;
}

// RGB to K and CMYK to K: a grey part becomes a single black value.
bool grey_to_black(const Mapping& m, const Color_value& part, Color_value* candidate)
{
    const Cval_four& d = part.definition;
    if (m.rules->rgb_to_k != 0 && is_kind(part, cval_kind_rgb) && d[0] == d[1] && d[1] == d[2]) {
        cval_set_single(candidate, (rgb_full - d[0]) / rgb_per_percent);
        return true;
    }
    if (m.rules->cmyk_to_k != 0 && is_kind(part, cval_kind_cmyk) && d[0] == d[1] && d[1] == d[2] && d[2] == d[3]) {
        // The common value becomes the black: the grey keeps its black ink and loses the three
        // chromatic inks, so paper white stays white and a four-colour 100 % becomes solid black.
        cval_set_single(candidate, d[3]);
        return true;
    }
    return false;
}

// The catalogue colour of a colour-book name rewritten with the configured book suffixes.
bool book_colour(const Color_mod_rules& rules, const Color_value& part, Color_value* out)
{
    const std::string_view name = cval_name(&part);
    if (name.empty() || !book_is_book_color(name)) {
        return false;
    }
    const auto suffix = [](const std::unique_ptr<String_desc>& book) -> std::optional<std::string_view> {
        if (!book) {
            return std::nullopt;
        }
        return std::string_view(book->text_n(), dsc_length_n(book.get()));
    };
    String_desc rewritten(dsc_type_n);
    static_cast<void>(book_normalize_name(name, &rewritten, suffix(rules.pantone_book), suffix(rules.hks_book)));
    const std::string key(rewritten.text_n(), dsc_length_n(&rewritten));
    Color_value found;
    if ((book_lookup(key, &found, true, true) & 1) == 0) {
        return false;
    }
    cval_set_tint(&found, part.tint);
    *out = std::move(found);
    return true;
}

// The "all" switches and the book lookup for a part no rule took. True when it counts as matched.
bool apply_all_switches(Mapping& m, const Color_value& part, bool more_parts, bool h_empty, Color_value* candidate,
                        bool* drop)
{
    Color_mod_rules& rules = *m.rules;
    if (rules.omit_all != 0) {
        *candidate = process_of(Cval_four{});
        m.overprint = rules.all_overprint;
        *drop = more_parts || !h_empty;
        m.changed = true;
        return false;
    }
    if (!is_kind(part, cval_kind_spot)) {
        return false;
    }
    if (rules.all_to_cmyk != 0) {
        *candidate = process_of(part.channels);
        m.overprint = rules.all_overprint;
        m.changed = true;
        return false;
    }
    bool matched = false;
    if (rules.all_overprint != 0) {
        *candidate = part;
        m.overprint = rules.all_overprint;
        matched = true;
    }
    if (rules.names != 0 || rules.pantone_book || rules.hks_book) {
        Color_value found;
        if (book_colour(rules, part, &found)) {
            // The book colour goes through the rules once more. Its spots are converted by this
            // mapping's own spot-table stage, so the inner mapping skips that stage (running it twice
            // would apply a spot's gradation twice).
            Cmod_map_report inner;
            const std::uint32_t inner_flags = m.flags | cmod_map_book_inner | cmod_map_no_spot_table;
            static_cast<void>(cmod_map_color(m.rules, found, 0, candidate, inner_flags, &inner));
            m.overprint = inner.overprint;
            m.spot_outcome = inner.spot_outcome;
            matched = true;
        }
    }
    return matched;
}

// Joins the part's result to the accumulated colour.
void join(Color_value* h, bool* h_empty, Color_value&& p)
{
    if (*h_empty) {
        *h = std::move(p);
        *h_empty = false;
        return;
    }
    if (!is_kind(p, cval_kind_spot)) {
        if (!is_kind(*h, cval_kind_spot)) {
            for (std::size_t c = 0; c < h->channels.size(); ++c) {
                h->channels[c] = std::clamp(h->channels[c] + p.channels[c], 0.0F, cmod_full_tone);
            }
            if (p.next != nullptr) {
                Color_value rest(*p.next);
                append_chain(h, std::move(rest));
            }
            return;
        }
        append_chain(&p, std::move(*h));
        *h = std::move(p);
        return;
    }
    if (!cval_add_alternate(h, &p, false) && !cval_is_registration(h)) {
        // A spot the colour already holds: its tints add up (at most 100) instead of the part being lost.
        // A registration colour takes no alternates and stays as it is.
        cval_merge_chains(h, &p);
    }
}

// The spot-table stage over the joined colour. True when a spot was converted.
bool spot_table_stage(Mapping& m, Color_value* h, std::uint32_t* mask, Color_value* result)
{
    static_cast<void>(cval_fold_process_parts(h, *mask, mask));
    bool converted = false;
    bool first = true;
    for (const Color_value* part = h; part != nullptr; part = part->next) {
        Color_value single = single_part(*part);
        if (is_kind(single, cval_kind_spot) && !cval_is_none(&single) && !cval_is_registration(&single)) {
            const std::int32_t outcome = cmod_convert_spot_part(m.rules, m.flags, &single);
            if (outcome != cmod_spot_outcome_none) {
                converted = true;
                if (m.spot_outcome != cmod_spot_outcome_lut) {
                    m.spot_outcome = outcome;
                }
            }
        }
        if (first) {
            *result = std::move(single);
            first = false;
        } else {
            cval_merge_chains(result, &single);
        }
    }
    return converted;
}

}  // namespace

bool cmod_map_color(Color_mod_rules* rules, const Color_value& input, std::int32_t mask, Color_value* output,
                    std::uint32_t flags, Cmod_map_report* report)
{
    Cmod_map_report unused;
    Cmod_map_report& out = report != nullptr ? *report : unused;
    out = Cmod_map_report{};
    if (!cmod_rules_on(*rules)) {
        if (output != nullptr) {
            cval_copy(output, &input);
        }
        out.mask = mask;
        return false;
    }
    if (!cmod_process_table_built(*rules)) {
        cmod_build_process_table(rules);
    }

    const std::uint32_t selected = flags & kind_bits;
    Mapping m{rules, selected == 0 ? kind_bits : selected, flags, mask};
    const bool inner = (flags & cmod_map_book_inner) != 0;
    Color_value h;
    bool h_empty = true;
    for (const Color_value* source = &input; source != nullptr; source = source->next) {
        const Color_value part = single_part(*source);
        const bool more_parts = source->next != nullptr;
        Color_value candidate(part);
        bool drop = false;
        bool matched = apply_rules(m, part, more_parts, h_empty, &candidate, &drop);
        if (!matched) {
            candidate = part;
        }
        if ((m.kinds & cmod_map_colour_rules) != 0 && !inner && !matched && grey_to_black(m, part, &candidate)) {
            matched = true;
            m.overprint = rules->all_overprint;
        }
        if ((m.kinds & cmod_map_separation_rules) != 0 && !inner && !matched && !cval_is_registration(&part)) {
            matched = apply_all_switches(m, part, more_parts, h_empty, &candidate, &drop);
        }
        if (matched) {
            m.changed = true;
        }
        if (!drop) {
            join(&h, &h_empty, std::move(candidate));
        }
    }
    if (h_empty) {
        h = process_of(Cval_four{});
    }

    std::uint32_t out_mask = m.changed ? (m.knockout & ~m.clear) : static_cast<std::uint32_t>(mask);
    bool converted = false;
    Color_value result;
    const bool stage = rules->library && (flags & cmod_map_no_spot_table) == 0 &&
                       ((m.kinds & cmod_map_separation_rules) != 0 || m.changed);
    if (stage) {
        converted = spot_table_stage(m, &h, &out_mask, &result);
    } else {
        result = std::move(h);
    }

    out.overprint = m.overprint;
    out.mask = static_cast<std::int32_t>(out_mask);
    out.omitted_whole = m.omitted_whole;
    out.spot_outcome = m.spot_outcome;
    const bool differs = cval_differs(&result, &input);
    if (output != nullptr) {
        *output = std::move(result);
    }
    return m.changed || differs || m.overprint != 0 || converted;
}

void cmod_build_process_table(Color_mod_rules* rules)
{
    Colorant_list cmyk;
    cmyk.set_cmyk();
    for (std::size_t i = 0; i < rules->process_table.size(); ++i) {
        Cmod_process_entry& entry = rules->process_table[i];
        // Writing the first index removes the unbuilt marker, so the mapping below does not build again.
        entry.index = static_cast<std::int32_t>(i);
        entry.overprint = 0;
        entry.value = Color_value();
        Color_value ink;
        cval_set_named_cmyk(&ink, ink_name[i], cmod_full_tone, cmyk.item(static_cast<std::int32_t>(i))->channels);
        Color_value mapped;
        Cmod_map_report report;
        if (cmod_map_color(rules, ink, 0, &mapped, cmod_map_separation_rules, &report)) {
            entry.index = cmyk.index_of(&mapped);
            if (entry.index < 0) {
                entry.value = mapped;
            }
            entry.overprint = report.overprint;
        }
    }
}
