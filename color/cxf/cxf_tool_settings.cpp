/*
 * Translates between the names CxF files use and the numeric ids of the built-in colorimetry, and
 * applies a document's settings tags to a job. The lookups share constant tables searched from the
 * front, so the order of pairs decides which one answers when a name repeats. 16-bit names are
 * narrowed to ANSI before the search, and the lookups for import then replace a result of 0 with
 * the current default conditions. The settings reader resets the plain settings, walks the tags
 * once, and sends illuminant lists through the same table.
 */
#include "color/cxf/cxf_tool_settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "color/measurement/spectral_builtin.h"
#include "color/measurement/spectral_colorimetry.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/desc_fields.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

struct Name_id {
    const char* name;
    std::int32_t id;
};

// The measurement conditions of ISO 13655 (M0 to M3) and the further DeviceIllumination values.
constexpr std::array<Name_id, 11> conditions{{
    {"", 0},
    {"M0_Incandescent", 1},
    {"M1_Daylight", 2},
    {"M2_UVExcluded", 3},
    {"M3_Polarized", 4},
    {"Flash", 5},
    {"LED", 6},
    {"Ambient", 7},
    {"Custom", 8},
    {"Custom", 9},
    {"Custom", 10},
}};

constexpr std::array<Name_id, 5> filters{{
    {"", 0},
    {"Filter_None", 1},
    {"Filter_Custom", 2},
    {"Filter_UVD65", 3},
    {"Filter_UVExcluded", 4},
}};

constexpr std::array<Name_id, 3> observers{{
    {"", 0},
    {"2_Degree", spec_observer_2deg},
    {"10_Degree", spec_observer_10deg},
}};

// The names are the texts looked for in files, not the spellings of the constants: "9300" gives
// spec_illuminant_d93 and "UL30" gives spec_illuminant_u30.
constexpr std::array<Name_id, 16> illuminants{{
    {"", 0},
    {"A", spec_illuminant_a},
    {"B", spec_illuminant_b},
    {"C", spec_illuminant_c},
    {"D50", spec_illuminant_d50},
    {"D55", spec_illuminant_d55},
    {"D65", spec_illuminant_d65},
    {"D75", spec_illuminant_d75},
    {"E", spec_illuminant_e},
    {"F2", spec_illuminant_f2},
    {"F7", spec_illuminant_f7},
    {"F10", spec_illuminant_f10},
    {"F11", spec_illuminant_f11},
    {"F12", spec_illuminant_f12},
    {"9300", spec_illuminant_d93},
    {"UL30", spec_illuminant_u30},
}};

bool name_of(std::span<const Name_id> table, std::int32_t id, String_desc* out)
{
    for (const Name_id& pair : table) {
        if (pair.id == id) {
            dsc_decode_ansi_cstr_w(out, pair.name);
            return true;
        }
    }
    // Emptying on a miss keeps a reused `out` from still holding the name of an earlier lookup.
    dsc_clear_w(out);
    return false;
}

// The first match wins, so translating an id to a name and back can change it: condition ids 9 and
// 10 both give "Custom", and "Custom" comes back as 8.
std::int32_t id_of(std::span<const Name_id> table, const String_desc* name)
{
    String_desc empty(dsc_type_n);
    const String_desc* key = name != nullptr ? name : &empty;
    for (const Name_id& pair : table) {
        if (dsc_compare_nocase_cstr_n(key, pair.name) == 0) {
            return pair.id;
        }
    }
    return 0;
}

// The id of a 16-bit name in the table, by its ANSI form.
std::int32_t id_of_w(std::span<const Name_id> table, const String_desc* name)
{
    String_desc narrow(dsc_type_n);
    if (name != nullptr) {
        dsc_init_encode_ansi_n(&narrow, name);
    }
    return id_of(table, &narrow);
}

struct Default_conditions {
    std::int32_t illuminant = spec_default_illuminant;
    std::int32_t observer = spec_default_observer;
};

// The conditions of CxF imports that name none, read each time: the setting may change.
Default_conditions default_conditions()
{
    // The members start at the built-in defaults, so both hold a defined value before the call
    // below receives their addresses.
    Default_conditions defaults;
    spec_default_cxf_conditions(&defaults.illuminant, &defaults.observer);
    return defaults;
}

bool tag_is(const String_desc* name, const char16_t* key) noexcept
{
    return dsc_equals_cstr_w(name, key) != 0;
}

std::uint32_t whole_integer(const String_desc* text)
{
    std::int32_t value = 0;
    (void)num_parse_int_whole_w(text, &value);  // the integer that begins the text counts
    // The cast wraps a negative number modulo 2^32: -1 would be returned as 4294967295.
    return static_cast<std::uint32_t>(value);
}

// The order is the numbering: process_colour_index returns a place in this array and
// process_colour_name reads it back, so moving an entry changes what stored positions mean.
constexpr std::array<const char*, 4> process_colours{"Cyan", "Magenta", "Yellow", "Black"};

}  // namespace

bool cxf_is_tool_collection(const String_desc* name) noexcept
{
    return dsc_equals_cstr_w(name, cxf_tool_collection) != 0 || dsc_equals_cstr_w(name, cxf_tool_collection_long) != 0;
}

// ---- Name tables.

bool cxf_condition_name(std::int32_t id, String_desc* out)
{
    return name_of(conditions, id, out);
}

bool cxf_filter_name(std::int32_t id, String_desc* out)
{
    return name_of(filters, id, out);
}

bool cxf_observer_name(std::int32_t id, String_desc* out)
{
    return name_of(observers, id, out);
}

bool cxf_illuminant_name(std::int32_t id, String_desc* out)
{
    return name_of(illuminants, id, out);
}

std::int32_t cxf_condition_id(const String_desc* name)
{
    return id_of(conditions, name);
}

std::int32_t cxf_filter_id(const String_desc* name)
{
    return id_of(filters, name);
}

std::int32_t cxf_observer_id_n(const String_desc* name)
{
    return id_of(observers, name);
}

std::int32_t cxf_illuminant_id_n(const String_desc* name)
{
    return id_of(illuminants, name);
}

std::int32_t cxf_illuminant_id(const String_desc* name)
{
    const std::int32_t id = id_of_w(illuminants, name);
    // The setting is consulted only when the table gives 0, so a name the table knows is
    // unaffected by it.
    return id != 0 ? id : default_conditions().illuminant;
}

std::int32_t cxf_observer_id(const String_desc* name)
{
    const std::int32_t id = id_of_w(observers, name);
    return id != 0 ? id : default_conditions().observer;
}

void cxf_illuminant_list_parse(const String_desc* text, Cxf_illuminant_list* list)
{
    list->remove_all();
    String_desc comma(dsc_type_w);
    dsc_view_cstr_w(&comma, u",");
    String_desc field(dsc_type_w);
    for (int n = 0; dsc_get_field_w(&field, n, &comma, text) != 0; ++n) {
        const std::int32_t id = id_of_w(illuminants, &field);
        // 0 is the answer for a name that is not found, so it must not enter the list. For
        // "D50,xyz,A" the list gets the ids of D50 and A, and xyz leaves no gap.
        if (id != 0) {
            list->add(id);
        }
    }
}

int cxf_job_read_settings(const Cxf_document& document, Cxf_job& job)
{
    // Clearing first matters when a job is filled again: a setting whose tag is absent must not
    // keep the value of the previous document.
    dsc_clear_w(&job.job_name);
    dsc_clear_w(&job.icc_profile);
    job.icc_profile_enabled = 0;
    job.hide_ignored_patches = 0;
    job.media_relative = 0;
    // Names and values are parallel arrays paired by index; the smaller size bounds the loop so
    // that neither is read past its end.
    const std::int32_t count = std::min(document.tag_names.size(), document.tag_values.size());
    // Tags are applied in order, and each assignment replaces the one before, so the last of
    // several tags with the same name counts. This holds for the illuminant lists too, because the
    // parse empties the list first.
    for (std::int32_t i = 0; i < count; ++i) {
        const String_desc* name = &document.tag_names[i];
        const String_desc* value = &document.tag_values[i];
        if (tag_is(name, cxf_tag_job)) {
            dsc_assign_w(&job.job_name, value);
        } else if (tag_is(name, cxf_tag_icc_profile)) {
            dsc_assign_w(&job.icc_profile, value);
        } else if (tag_is(name, cxf_tag_icc_profile_enabled)) {
            job.icc_profile_enabled = whole_integer(value);
        } else if (tag_is(name, cxf_tag_hide_ignored_patches)) {
            job.hide_ignored_patches = whole_integer(value);
        } else if (tag_is(name, cxf_tag_media_relative)) {
            job.media_relative = whole_integer(value);
        } else if (tag_is(name, cxf_tag_reference_illuminants)) {
            cxf_illuminant_list_parse(value, &job.reference_illuminants);
        } else if (tag_is(name, cxf_tag_test_illuminants)) {
            cxf_illuminant_list_parse(value, &job.test_illuminants);
        }
    }
    return 1;
}

// ---- Process colours.

std::int32_t process_colour_index(const String_desc* name) noexcept
{
    for (std::size_t i = 0; i < process_colours.size(); ++i) {
        if (dsc_equals_cstr_n(name, process_colours[i]) != 0) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void process_colour_name(std::int32_t i, String_desc* out)
{
    if (i >= 0 && i < static_cast<std::int32_t>(process_colours.size())) {
        dsc_assign_cstr_n(out, process_colours[static_cast<std::size_t>(i)]);
        return;
    }
    // The cast makes a negative position a large number: the -1 that process_colour_index gives
    // for an unknown name is written as "4294967295".
    fao_format(out, "!UL", static_cast<std::uint32_t>(i));
}
