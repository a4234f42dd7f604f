/*
 * Turns the NUL-terminated names of the three public calls into text descriptors and hands each to
 * the matching virtual slot, whose answer goes back unchanged; the descriptor lives only for that
 * call.
 */
#include "color/setup/qualifier_source.h"

namespace {

String_desc name_text(const char* name)
{
    String_desc text;
    dsc_view_cstr_n(&text, name);
    return text;
}

}  // namespace

Cond_value Qualifier_source::present(const char* name)
{
    const String_desc text = name_text(name);
    return do_present(text);
}

Cond_value Qualifier_source::get_text(const char* name, String_desc* out)
{
    const String_desc text = name_text(name);
    return do_get_text(text, out);
}

Cond_value Qualifier_source::get_value(const char* name, String_desc* out)
{
    const String_desc text = name_text(name);
    return do_get_value(text, out);
}
