// Reading a rule set from the qualifiers of a conversion.
//
// Keys are a base and a suffix ("MODIFY.COLOR.ALL" + ".CMYK"); numbered rules are "MODIFY.COLOR.001"
// to "MODIFY.COLOR.999" and "SPOT.001" to "SPOT.999", read in order up to the first number missing.
#include <string>
#include <string_view>

#include "color/convdata/colorant_list.h"
#include "color/setup/cc_setup.h"
#include "color/setup/qualifier_source.h"
#include "color/spotconv/color_mod_rules.h"
#include "color/values/color_value_parse.h"
#include "color/spotlib/color_catalogue.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_quote.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

// The highest rule number of the three-digit keys.
constexpr std::int32_t max_rule_number = 999;
// STRICT and STRICT.VALUE ask for strict library matching by this bit of their integer value.
constexpr std::int32_t strict_library_bit = 0x200000;

constexpr char none_spot_name[] = "None";

// Turns the source's condition values into plain booleans and takes keys as strings, so that
// callers can join base and suffix. It holds a reference, so the source must outlive the reader.
class Settings_reader {
public:
    explicit Settings_reader(Qualifier_source& source) : source_(source) {}

    bool present(const std::string& key) { return cond_ok(source_.present(key.c_str())); }

    // The 16-bit value of the key into *out; false (out emptied) when it has none.
    bool text16(const std::string& key, String_desc* out)
    {
        // Emptied before the read and again after a failed one, so callers can use one descriptor
        // for several keys without seeing the text of an earlier key.
        dsc_clear_w(out);
        if (cond_ok(source_.get_text(key.c_str(), out))) {
            return true;
        }
        dsc_clear_w(out);
        return false;
    }

    // The value as 8-bit (Windows-1252) text.
    bool text8(const std::string& key, String_desc* out)
    {
        // The value is read into a local first, so when the key has no value *out keeps its old
        // text, unlike with text16.
        String_desc wide(dsc_type_w);
        if (!text16(key, &wide)) {
            return false;
        }
        String_desc narrow(dsc_type_n);
        static_cast<void>(dsc_init_encode_ansi_n(&narrow, &wide));
        dsc_assign_n(out, &narrow);
        return true;
    }

private:
    Qualifier_source& source_;
};

std::string numbered_key(const char* base, std::int32_t number)
{
    // The number is padded with zeros to three digits: base "SPOT" and number 7 give "SPOT.007".
    // The width is why the rule loops stop at max_rule_number.
    String_desc key(dsc_type_n);
    fao_format(&key, "!AZ.!3ZL", base, number);
    return std::string(key.text_n(), dsc_length_n(&key));
}

std::string_view view_of(const String_desc& text8)
{
    // The view points into the descriptor's own text, so it holds only while the descriptor lives
    // and is not changed.
    return {text8.text_n(), dsc_length_n(&text8)};
}

// Omission is stored as an ordinary target, a spot named None with zero CMYK, so an omit rule
// needs no field of its own.
void set_none_spot(Color_value* v)
{
    cval_init_named_cmyk(v, none_spot_name, Cval_four{});
}

// The first word of a book value, its quotes removed.
std::unique_ptr<String_desc> book_name_of(Settings_reader& reader, const std::string& key)
{
    String_desc wide(dsc_type_w);
    // Null is returned only when the key has no value. A value without any word still gives a
    // book, an empty one, and read_all_switches then turns the name lookup on.
    if (!reader.text16(key, &wide)) {
        return nullptr;
    }
    dsc_trim_w(&wide);
    static_cast<void>(scan_unquote_w(&wide));
    std::u16string word(wide.text_w(), dsc_length_w(&wide));
    // Without a blank the search returns npos and the whole text is kept; "CV extra" is cut to
    // "CV".
    word = word.substr(0, word.find_first_of(u" \t"));
    String_desc word_desc(dsc_type_w);
    dsc_assign_buf_w(word.data(), word.size(), &word_desc);
    auto book = std::make_unique<String_desc>(dsc_type_n);
    String_desc narrow(dsc_type_n);
    static_cast<void>(dsc_init_encode_ansi_n(&narrow, &word_desc));
    dsc_assign_n(book.get(), &narrow);
    return book;
}

void read_all_switches(Color_mod_rules* rules, Settings_reader& reader)
{
    const std::string base = "MODIFY.COLOR.ALL";
    // The base key is the gate: without it, suffix keys such as .CMYK are not looked at and the
    // switches keep the values the caller reset them to.
    if (!reader.present(base)) {
        return;
    }
    rules->all_to_cmyk = reader.present(base + ".CMYK") ? 1 : 0;
    rules->omit_all = reader.present(base + ".OMIT") ? 1 : 0;
    rules->names = reader.present(base + ".NAMES") ? 1 : 0;
    rules->pantone_book = book_name_of(reader, base + ".PANTONE");
    rules->hks_book = book_name_of(reader, base + ".HKS");
    // Naming a book asks for the name lookup by itself, even where .NAMES is missing.
    if (rules->pantone_book != nullptr || rules->hks_book != nullptr) {
        rules->names = 1;
    }
    if (reader.present(base + ".OVERPRINT")) {
        rules->all_overprint = cmod_overprint_on;
    } else if (reader.present(base + ".OPAQUE")) {
        rules->all_overprint = cmod_overprint_opaque;
    }
}

// When both keys are present, .OVERPRINT wins over .OPAQUE, the same precedence as for the "all"
// switch.
std::int32_t overprint_of(Settings_reader& reader, const std::string& base)
{
    if (reader.present(base + ".OVERPRINT")) {
        return cmod_overprint_on;
    }
    return reader.present(base + ".OPAQUE") ? cmod_overprint_opaque : cmod_overprint_unchanged;
}

// A colour text as a rule colour; *text keeps the value for the quoted-reference resolution.
bool parse_rule_colour(Settings_reader& reader, const std::string& key, Color_value* out, String_desc* text)
{
    return reader.text8(key, text) && cval_parse8_update(out, text) != 0;
}

// A quoted reference "\"(Name)\"" becomes the process or catalogue colour of the name.
void resolve_rule_colour(const String_desc& text, Color_value* v)
{
    static_cast<void>(book_resolve_quoted_name(view_of(text), v));
}

// The rule is built from locals and appended as the last step, so a source or target that cannot
// be read leaves no partial rule behind.
Cond_value read_colour_rule(Color_mod_rules* rules, Settings_reader& reader, const std::string& base)
{
    Color_value source;
    String_desc text(dsc_type_n);
    if (!parse_rule_colour(reader, base + ".SOURCE", &source, &text)) {
        return zazo_paramerr;
    }
    // The default kind comes from the colour as written, before the quoted reference is resolved,
    // because resolving may turn a spot into a process colour. An explicit .COLOR or .SEPARATION
    // overrides it, .COLOR first.
    std::int32_t kind = cval_kind(&source) == cval_kind_spot ? cmod_kind_separation : cmod_kind_colour;
    if (reader.present(base + ".COLOR")) {
        kind = cmod_kind_colour;
    } else if (reader.present(base + ".SEPARATION")) {
        kind = cmod_kind_separation;
    }
    // This has to happen before the target is read, which reuses the same text descriptor and
    // would overwrite the source's reference.
    resolve_rule_colour(text, &source);
    Color_value target;
    bool has_target = false;
    std::int32_t to_cmyk = 0;
    // The first key present decides, in the order .OMIT, .CMYK, .TARGET. Beside .OMIT or .CMYK a
    // .TARGET is not read at all, so a bad one raises no error there.
    if (reader.present(base + ".OMIT")) {
        set_none_spot(&target);
        has_target = true;
    } else if (reader.present(base + ".CMYK")) {
        to_cmyk = 1;
    } else if (reader.present(base + ".TARGET")) {
        if (!parse_rule_colour(reader, base + ".TARGET", &target, &text)) {
            return zazo_paramerr;
        }
        resolve_rule_colour(text, &target);
        has_target = true;
    }
    const std::int32_t overprint = overprint_of(reader, base);
    cmod_append_rule(rules, cmod_rule_new(source, has_target ? &target : nullptr, kind, overprint, 0, to_cmyk));
    return 1;
}

// The source of a spot rule: the process colour of a process name as a spot of that name, else the
// catalogue colour of the name, else a spot carrying only the name.
void spot_rule_source(std::string_view name, Color_value* out)
{
    // This is the fallback, a spot with the name, tint 100 and zero CMYK. The lookup below may
    // replace it with a process or catalogue colour, which is why the tint is set again
    // afterwards.
    cval_set_named_cmyk(out, name, 100.0F, Cval_four{});
    const std::string reference = "\"(" + std::string(name) + ")\"";
    static_cast<void>(book_resolve_quoted_name(reference, out));
    cval_set_tint(out, 100.0F);
}

Cond_value read_spot_rule(Color_mod_rules* rules, Settings_reader& reader, const std::string& base)
{
    // Tested before the name, so an ignored rule may lack one without causing an error. It returns
    // success, and the caller goes on to the next number.
    if (reader.present(base + ".IGNORE")) {
        return 1;
    }
    String_desc wide(dsc_type_w);
    if (!reader.text16(base + ".NAME", &wide)) {
        return zazo_paramerr;
    }
    static_cast<void>(scan_unquote_w(&wide));
    String_desc name(dsc_type_n);
    static_cast<void>(dsc_init_encode_ansi_n(&name, &wide));
    const std::string_view name_view = view_of(name);
    // A name that is empty once its quotes are removed skips the rule quietly, whereas a missing
    // .NAME value above is an error.
    if (name_view.empty()) {
        return 1;
    }
    Colorant_list process;
    process.set_cmyk();
    // The four process names are recognised here so that .OVERPRINT is ignored for them; it takes
    // effect for real spots only.
    const bool is_process = process.find_name(name_view) >= 0;
    const std::int32_t overprint =
        !is_process && reader.present(base + ".OVERPRINT") ? cmod_overprint_on : cmod_overprint_unchanged;
    const bool omit = reader.present(base + ".OMIT");
    Color_value none;
    set_none_spot(&none);

    // A spot that already has a rule, for instance from MODIFY.COLOR, is updated in place, and
    // only its first rule is touched. The overprint is replaced even when .OVERPRINT is absent,
    // while the target stays unless .OMIT is given.
    for (Color_mod_rule& rule : rules->rules) {
        if (cval_kind(&rule.source) == cval_kind_spot && cval_name(&rule.source) == name_view) {
            rule.overprint = overprint;
            rule.kind = cmod_kind_separation;
            if (omit) {
                rule.target = none;
                rule.has_target = 1;
            }
            return 1;
        }
    }
    Color_value source;
    spot_rule_source(name_view, &source);
    cmod_append_rule(rules, cmod_rule_new(source, omit ? &none : nullptr, cmod_kind_separation, overprint, 0, 0));
    return 1;
}

void read_spot_all(Color_mod_rules* rules, Settings_reader& reader)
{
    const std::string base = "SPOT.ALL";
    // SPOT.ALL keeps spots without a numbered rule as spots, optionally omitted or overprinting.
    // Without the key, or with .IGNORE, the lines below turn such spots into their CMYK instead.
    if (reader.present(base) && !reader.present(base + ".IGNORE")) {
        rules->all_to_cmyk = 0;
        rules->omit_all = reader.present(base + ".OMIT") ? 1 : 0;
        rules->all_overprint = reader.present(base + ".OVERPRINT") ? cmod_overprint_on : cmod_overprint_unchanged;
        return;
    }
    rules->all_to_cmyk = 1;
    rules->omit_all = 0;
    rules->all_overprint = 0;
}

Cond_value read_spot_rules(Color_mod_rules* rules, Settings_reader& reader)
{
    if (!reader.present("SPOT")) {
        return 1;
    }
    // MODIFY.COLOR.ALL has priority: its switches were read earlier by read_all_switches, and
    // read_spot_all would overwrite them.
    if (!reader.present("MODIFY.COLOR.ALL")) {
        read_spot_all(rules, reader);
    }
    for (std::int32_t number = 1; number <= max_rule_number; ++number) {
        const std::string base = numbered_key("SPOT", number);
        if (!reader.present(base)) {
            break;
        }
        const Cond_value status = read_spot_rule(rules, reader, base);
        if (!cond_ok(status)) {
            return status;
        }
    }
    return 1;
}

void read_strict(Color_mod_rules* rules, Settings_reader& reader)
{
    rules->strict = 0;
    if (!reader.present("STRICT")) {
        return;
    }
    String_desc value(dsc_type_w);
    // STRICT.VALUE is tried first, and STRICT's own value only when that has none. 2097152 is
    // 0x200000 and sets strict; 1 lacks the bit and leaves it 0.
    if (!reader.text16("STRICT.VALUE", &value) && !reader.text16("STRICT", &value)) {
        return;
    }
    std::int32_t number = 0;
    if (num_parse_int_whole_w(&value, &number) && (number & strict_library_bit) != 0) {
        rules->strict = 1;
    }
}

}  // namespace

Cond_value cmod_read_settings(Color_mod_rules* rules, Qualifier_source& qualifiers, Color_mod_rules* second)
{
    Settings_reader reader(qualifiers);
    bool read_colour_rules = true;
    // The second set is read with no second of its own, so the recursion goes one level deep. If
    // it fails, this set has not been touched yet. On success this set still reads its switches,
    // spot rules and table.
    if (second != nullptr && (reader.present("MODIFY.APPLY_ONTO_FINAL_CT") || reader.present("PPE"))) {
        const Cond_value status = cmod_read_settings(second, qualifiers, nullptr);
        if (!cond_ok(status)) {
            return status;
        }
        read_colour_rules = false;
    }

    rules->all_to_cmyk = 0;
    rules->omit_all = 0;
    rules->all_overprint = 0;
    rules->names = 0;
    rules->rgb_to_k = 0;
    rules->cmyk_to_k = 0;
    rules->pantone_book.reset();
    rules->hks_book.reset();
    read_all_switches(rules, reader);

    const std::string colour = "MODIFY.COLOR";
    // .OFF wins over .ON. When none of these keys is present, the switch keeps the value it had
    // before the call.
    if (reader.present(colour + ".OFF")) {
        rules->colour_rules_on = 0;
    } else if (reader.present(colour) || reader.present(colour + ".ON")) {
        rules->colour_rules_on = 1;
    }
    if (reader.present(colour + ".RGB2K")) {
        rules->rgb_to_k = 1;
    }
    if (reader.present(colour + ".CMYK2K")) {
        rules->cmyk_to_k = 1;
    }
    for (std::int32_t number = 1; read_colour_rules && number <= max_rule_number; ++number) {
        const std::string base = numbered_key("MODIFY.COLOR", number);
        if (!reader.present(base)) {
            break;
        }
        const Cond_value status = read_colour_rule(rules, reader, base);
        if (!cond_ok(status)) {
            return status;
        }
    }
    // Spot rules come after the colour rules because read_spot_rule searches the rules read so far
    // for the same spot name; in the other order a spot could end up with two rules.
    const Cond_value spot_status = read_spot_rules(rules, reader);
    if (!cond_ok(spot_status)) {
        return spot_status;
    }
    // Must be read before the spot table, since cmod_set_library copies the strict flag into the
    // library when it opens it.
    read_strict(rules, reader);

    // The table reflects the separation rules, which may just have changed, so a table built
    // earlier can no longer be used.
    cmod_reset_process_table(rules);
    String_desc empty(dsc_type_w);
    // Clearing the name drops the library and makes the later name count as new even if it is the
    // old one, so the library is opened again under the strict flag just read. With an empty name
    // the call can only return 1.
    static_cast<void>(cmod_set_spot_table_name(rules, &empty));
    dsc_clear_w(&rules->formula);
    rules->calibrate = 0;
    rules->use_cxf = 0;
    rules->merge_mode = cmod_merge_mode_default;
    if (reader.present("MODIFY.SPOCOTABLE")) {
        return cmod_read_spot_table(rules, "MODIFY", qualifiers, cmod_kind_code_none);
    }
    return 1;
}

Cond_value cmod_read_spot_table(Color_mod_rules* rules, const char* prefix, Qualifier_source& qualifiers,
                                std::int32_t kind_code)
{
    Settings_reader reader(qualifiers);
    std::string p = prefix != nullptr ? prefix : "";
    if (p.empty()) {
        // The unprefixed table gives way to MODIFY.SPOCOTABLE: when that is present nothing is
        // read here, not even the merge or gradation mode.
        if (!reader.present("SPOCOTABLE") || reader.present("MODIFY.SPOCOTABLE")) {
            return 1;
        }
    } else {
        p += '.';
    }
    Cond_value status = 1;
    // With .NONE or the value none, in any case and with or without quotes, the name already held
    // is left as it is.
    if (!reader.present(p + "SPOCOTABLE.NONE")) {
        String_desc name(dsc_type_w);
        if (reader.text16(p + "SPOCOTABLE", &name)) {
            static_cast<void>(scan_unquote_w(&name));
            if (dsc_compare_nocase_cstr_w(&name, u"none") != 0) {
                // A failed open does not stop the reading: the remaining settings are still taken,
                // and the status is returned at the end.
                status = cmod_set_spot_table_name(rules, &name);
            }
        }
    }
    String_desc value(dsc_type_w);
    if (reader.text16(p + "SC_MERGEMODE", &value)) {
        rules->merge_mode = cc_merge_mode_from_name(&value);
    }
    // Only the unprefixed table takes its gradation mode from the conversion kind, and it does so
    // before SC_GRADMODE, which can override it. Code 0x12 gives CMYK, 0x43 dot gain.
    if (p.empty()) {
        rules->grad_mode = cmod_is_dot_gain_kind(kind_code) ? cmod_grad_dot_gain : cmod_grad_cmyk;
    }
    if (reader.present(p + "SC_GRADMODE")) {
        if (reader.present(p + "SC_GRADMODE.CMYK")) {
            rules->grad_mode = cmod_grad_cmyk;
        } else if (reader.present(p + "SC_GRADMODE.DOTGAIN") || reader.present(p + "SC_GRADMODE.NONE")) {
            // NONE reads as dot gain (1), not as no gradation: stored settings rely on it.
            rules->grad_mode = cmod_grad_dot_gain;
        }
    }
    if (reader.text16(p + "DEFORMULA", &value)) {
        // The rule text writes the name between quotation marks; they are not part of it.
        static_cast<void>(scan_unquote_w(&value));
        dsc_assign_w(&rules->formula, &value);
    }
    // Presence can only switch this on; cmod_read_settings sets it and the CxF switch to 0 before
    // it reads a table.
    if (reader.present(p + "SC_CALIBRATE")) {
        rules->calibrate = 1;
    }
    if (reader.present(p + "SC_USE_CXF")) {
        rules->use_cxf = 1;
    }
    return status;
}

Cond_value cmod_read_spot_table_for_kind(Color_mod_rules* rules, Qualifier_source& qualifiers, std::int32_t kind_code)
{
    Settings_reader reader(qualifiers);
    Cond_value status = 1;
    if (!reader.present("MODIFY.SPOCOTABLE") && reader.present("SPOCOTABLE")) {
        status =
            cmod_read_spot_table(rules, "", qualifiers, reader.present("MODIFY") ? cmod_kind_code_modify : kind_code);
    }
    // The modes are also set when the library failed to open, because its name is stored by then,
    // and for a table that came from MODIFY.
    if (!dsc_is_empty_w(&rules->spot_table)) {
        // The caller's kind decides here, not the MODIFY code. With kind 0x43 and MODIFY present,
        // an unprefixed table gets grad_mode CMYK unless SC_GRADMODE says otherwise, and the
        // effective mode still becomes dot gain.
        if (cmod_is_dot_gain_kind(kind_code)) {
            rules->effective_grad_mode = cmod_grad_dot_gain;
            if (rules->grad_mode == cmod_grad_none) {
                rules->grad_mode = cmod_grad_dot_gain;
            }
        } else {
            // For CMYK kinds both modes are forced, so an SC_GRADMODE.DOTGAIN read before has no
            // effect.
            rules->grad_mode = cmod_grad_cmyk;
            rules->effective_grad_mode = cmod_grad_cmyk;
        }
    }
    return status;
}
