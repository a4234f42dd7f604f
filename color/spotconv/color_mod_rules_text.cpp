// The rule text: a rule set written back in the qualifier form it is read from.
#include <string>

#include "color/spotconv/color_mod_rules.h"
#include "color/values/color_value_convert.h"
#include "color/values/color_value_format.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

namespace {

// Appends the piece after a "," when something precedes it.
void append_item(std::string* text, std::string_view piece)
{
    if (!text->empty()) {
        *text += ',';
    }
    *text += piece;
}

// Copies by the descriptor's length, so the result stays valid after a local descriptor, such as
// the one in colour_text, is gone.
std::string text_of(const String_desc& text8)
{
    return {text8.text_n(), dsc_length_n(&text8)};
}

std::string colour_text(const Color_value& v)
{
    String_desc out(dsc_type_n);
    cval_format8(&v, &out);
    return text_of(out);
}

const char* kind_text(const Color_mod_rule& rule)
{
    return rule.kind == cmod_kind_separation ? ",SEP" : ",COL";
}

// An unchanged overprint, like a value outside the two cases, writes nothing.
const char* overprint_text(std::int32_t overprint)
{
    switch (overprint) {
    case cmod_overprint_on:
        return ",OVERPRINT";
    case cmod_overprint_opaque:
        return ",OPAQUE";
    default:
        return "";
    }
}

const char* omit_or_cmyk_text(const Color_mod_rule& rule)
{
    // Conversion to CMYK is tested first, so a rule that passes it is written as CMYK even when
    // its target is "None"; the two words never appear together.
    if (cmod_rule_is_to_cmyk(rule)) {
        return ",CMYK";
    }
    return cval_is_none(&rule.target) ? ",OMIT" : "";
}

void append_all_group(const Color_mod_rules& rules, std::string* text)
{
    if (rules.all_to_cmyk == 0 && rules.omit_all == 0 && rules.all_overprint == 0 && rules.names == 0 &&
        rules.pantone_book == nullptr && rules.hks_book == nullptr) {
        return;
    }
    std::string group;
    // OMIT stands in place of the conversion, names and book items, which are not written even if
    // set; the overprint item still follows. With omit_all and names set and all_overprint on, the
    // group is ALL=(OMIT,OVERPRINT).
    if (rules.omit_all != 0) {
        group = "OMIT";
    } else {
        if (rules.all_to_cmyk != 0) {
            group = "CMYK";
        }
        if (rules.names != 0) {
            append_item(&group, "NAMES");
        }
        if (rules.pantone_book != nullptr) {
            append_item(&group, "PANTONE=\"" + text_of(*rules.pantone_book) + "\"");
        }
        if (rules.hks_book != nullptr) {
            append_item(&group, "HKS=\"" + text_of(*rules.hks_book) + "\"");
        }
    }
    if (rules.all_overprint != 0) {
        append_item(&group, rules.all_overprint == cmod_overprint_on ? "OVERPRINT" : "OPAQUE");
    }
    append_item(text, "ALL=(" + group + ")");
}

// Tells whether a rule with a real target says anything. One that maps a colour to itself with
// unchanged overprint is dropped, unless a set-wide omit, overprint or CMYK conversion is in
// force; the conversion counts only for spot sources.
bool rule_worth_writing(const Color_mod_rules& rules, const Color_mod_rule& rule)
{
    return cval_differs(&rule.source, &rule.target) || cval_definition_differs(&rule.source, &rule.target) ||
           rule.overprint != cmod_overprint_unchanged ||
           (rules.all_to_cmyk != 0 && cval_kind(&rule.source) == cval_kind_spot) || rules.all_overprint != 0 ||
           rules.omit_all != 0;
}

// Writes one rule in one of four forms, chosen by its target and by whether its source has a name,
// or nothing when a targeted rule is not worth writing. FAO's !3ZL pads the number with zeros, so
// rule 7 after other text starts with ",007=(SOURCE=".
void append_rule(const Color_mod_rules& rules, const Color_mod_rule& rule, std::int32_t number, std::string* text)
{
    const char* prefix = text->empty() ? "" : ",";
    String_desc out(dsc_type_n);
    if (rule.has_target != 0 && cval_is_none(&rule.target)) {
        fao_format(&out, "!AZ!3ZL=(SOURCE=!AZ!AZ!AZ!AZ)", prefix, number, colour_text(rule.source).c_str(),
                   kind_text(rule), overprint_text(rule.overprint), omit_or_cmyk_text(rule));
    } else if (rule.has_target != 0) {
        if (!rule_worth_writing(rules, rule)) {
            return;
        }
        fao_format(&out, "!AZ!3ZL=(SOURCE=!AZ,TARGET=!AZ!AZ!AZ)", prefix, number, colour_text(rule.source).c_str(),
                   colour_text(rule.target).c_str(), kind_text(rule), overprint_text(rule.overprint));
    } else if (cval_name(&rule.source).empty()) {
        // A source without a name is written as its colour text: the name form would read back as
        // another colour and lose what the rule says about this one.
        fao_format(&out, "!AZ!3ZL=(SOURCE=!AZ!AZ!AZ!AZ)", prefix, number, colour_text(rule.source).c_str(),
                   kind_text(rule), overprint_text(rule.overprint), omit_or_cmyk_text(rule));
    } else {
        // !AZ takes a zero-terminated string, so the name is copied into a std::string to supply
        // the terminator.
        const std::string name(cval_name(&rule.source));
        fao_format(&out, "!AZ!3ZL=(SOURCE=\"(!AZ)\"!AZ!AZ!AZ)", prefix, number, name.c_str(), kind_text(rule),
                   overprint_text(rule.overprint), omit_or_cmyk_text(rule));
    }
    *text += text_of(out);
}

}  // namespace

// Builds the colour part as narrow text and decodes it into *out, then appends the spot-table part
// in wide characters, so that the table and formula strings never pass through the narrow
// encoding. An inactive set leaves *out empty.
void cmod_write_text(const Color_mod_rules& rules, bool marked_only, bool with_spot_table,
                     std::int32_t apply_onto_final, String_desc* out)
{
    dsc_clear_w(out);
    if (!cmod_is_active(rules)) {
        return;
    }
    std::string text;
    append_all_group(rules, &text);
    if (rules.rgb_to_k != 0) {
        append_item(&text, "RGB2K");
    }
    if (rules.cmyk_to_k != 0) {
        append_item(&text, "CMYK2K");
    }
    std::int32_t number = 0;
    for (const Color_mod_rule& rule : rules.rules) {
        if (marked_only && rule.user_mark == 0) {
            continue;
        }
        // The number goes up even if append_rule then writes nothing: when the second of three
        // rules is dropped there, the text has 001 and 003. Rules skipped by marked_only use up no
        // number.
        append_rule(rules, rule, ++number, &text);
    }
    if (!text.empty()) {
        text = "COLOR=(" + text + (rules.colour_rules_on == 0 ? ",OFF" : "") + ")";
    }
    String_desc narrow(dsc_type_n);
    dsc_view_buf_n(&narrow, text.data(), text.size());
    static_cast<void>(dsc_decode_ansi_w(out, &narrow));

    if (with_spot_table && !dsc_is_empty_w(&rules.spot_table)) {
        std::u16string spot = text.empty() ? u"" : u",";
        spot += u"SPOCO=\"";
        spot.append(rules.spot_table.text_w(), dsc_length_w(&rules.spot_table));
        spot += u'"';
        if (rules.calibrate != 0) {
            spot += u",SC_CALIB";
        }
        if (rules.grad_mode == cmod_grad_cmyk) {
            spot += u",SC_GRADMODE=CMYK";
        } else if (rules.grad_mode == cmod_grad_dot_gain) {
            spot += u",SC_GRADMODE=DOTGAIN";
        }
        // The formula is written only along with SC_USE_CXF; without use_cxf it is left out even
        // if set.
        if (rules.use_cxf != 0) {
            spot += u",SC_USE_CXF";
            if (!dsc_is_empty_w(&rules.formula)) {
                spot += u",DEFORMULA=\"";
                spot.append(rules.formula.text_w(), dsc_length_w(&rules.formula));
                spot += u'"';
            }
        }
        String_desc piece(dsc_type_w);
        dsc_assign_buf_w(spot.data(), spot.size(), &piece);
        static_cast<void>(dsc_append_w(out, &piece));
    }
    // Only the value 1 writes this, and only for a set that has rules.
    if (!rules.rules.empty() && apply_onto_final == 1) {
        static_cast<void>(dsc_append_cstr_w(out, u",APPLY_ONTO_FINAL_CT"));
    }
}
