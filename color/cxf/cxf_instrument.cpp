#include "color/cxf/cxf_instrument.h"

#include <array>

#include "rtl/text/desc_case.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/wildcard.h"

namespace {

// One form of instrument description: wildcard patterns capturing the model, the serial number and
// the manufacturer; an empty pattern captures nothing. Fields of the second form end at a tab.
struct Instrument_form {
    const char16_t* model;
    const char16_t* serial_number;
    const char16_t* manufacturer;
};

constexpr std::array<Instrument_form, 3> instrument_forms{{
    {u"(*); Serial number *", u"*; Serial number (*)", u""},
    {u"*Model=(*)\t*", u"*DeviceID=(*)", u"*Manufacturer=(*)\t*"},
    {u"(*),*,*", u"", u""},
}};

struct Instrument_row {
    const char16_t* key;  // upper case
    const char16_t* manufacturer;
    const char16_t* geometry;
};

// Rows are tried in order and the first key found anywhere in the model wins, so "CI64UV" is found
// by the row "CI64" (whose values are the same).
constexpr std::array<Instrument_row, 15> instrument_table{{
    {u"I1IO", u"X-Rite", u"0.0/45.0"},
    {u"I1PRO 2", u"X-Rite", u"0.0/45.0"},
    {u"I1PRO", u"X-Rite", u"0.0/45.0"},
    {u"CI61", u"X-Rite", u"d/8"},
    {u"CI64L", u"X-Rite", u"d/8"},
    {u"CI64", u"X-Rite", u"d/8"},
    {u"CI64UV", u"X-Rite", u"d/8"},
    {u"EXACT", u"X-Rite", u"0.0/45.0"},
    {u"EYE-ONE", u"X-Rite", u"0.0/45.0"},
    {u"XRITE", u"X-Rite", u"0.0/45.0"},
    {u"TECHKON", u"TECHKON", u"0.0/45.0"},
    {u"SPECTRODENS", u"TECHKON", u"0.0/45.0"},
    {u"600", u"Datacolor", u"d/8"},
    {u"650", u"Datacolor", u"d/8"},
    {u"SPECTROEYE", u"X-Rite", u"0.0/45.0"},
}};

// The trimmed capture of the pattern in the text, or empty when the pattern is empty or does not
// match.
String_desc capture(const char16_t* pattern, const String_desc* text)
{
    String_desc out(dsc_type_w);
    if (pattern[0] == u'\0') {
        return out;
    }
    String_desc pattern_desc(dsc_type_w);
    dsc_view_cstr_w(&pattern_desc, pattern);
    int offset = 0;
    int length = 0;
    if (scan_match_wildcard_w(&pattern_desc, text, &offset, &length) == 0) {
        return out;
    }
    String_desc tail = dsc_tail_w(text, offset);
    out = dsc_left_w(&tail, length);
    dsc_trim_w(&out);
    return out;
}

void assign_if_not_empty(String_desc* out, const String_desc& value)
{
    if (!dsc_is_empty_w(&value)) {
        dsc_assign_w(out, &value);
    }
}

}  // namespace

void cxf_instrument_parse(const String_desc* text, String_desc* manufacturer, String_desc* model,
                          String_desc* serial_number)
{
    for (const Instrument_form& form : instrument_forms) {
        String_desc model_pattern(dsc_type_w);
        dsc_view_cstr_w(&model_pattern, form.model);
        if (scan_match_wildcard_w(&model_pattern, text, nullptr, nullptr) == 0) {
            continue;
        }
        // Every part is taken before any output changes: the text may be one of the outputs.
        const String_desc found_model = capture(form.model, text);
        const String_desc found_serial = capture(form.serial_number, text);
        const String_desc found_manufacturer = capture(form.manufacturer, text);
        assign_if_not_empty(model, found_model);
        assign_if_not_empty(serial_number, found_serial);
        assign_if_not_empty(manufacturer, found_manufacturer);
        return;
    }
}

void cxf_instrument_lookup(const String_desc* model, String_desc* manufacturer, String_desc* geometry)
{
    String_desc upper(*model);
    dsc_upper_w(&upper);
    for (const Instrument_row& row : instrument_table) {
        String_desc key(dsc_type_w);
        dsc_view_cstr_w(&key, row.key);
        if (dsc_find_text_w(&upper, &key, 0) < 0) {
            continue;
        }
        if (manufacturer != nullptr) {
            dsc_assign_cstr_w(manufacturer, row.manufacturer);
        }
        if (geometry != nullptr) {
            dsc_assign_cstr_w(geometry, row.geometry);
        }
        return;
    }
}

void cxf_instrument_manufacturer(const String_desc* model, String_desc* out)
{
    dsc_clear_w(out);
    cxf_instrument_lookup(model, out, nullptr);
}

void cxf_instrument_geometry(const String_desc* model, String_desc* out)
{
    dsc_clear_w(out);
    cxf_instrument_lookup(model, nullptr, out);
    if (dsc_is_empty_w(out)) {
        dsc_assign_cstr_w(out, cxf_default_geometry);
    }
}
