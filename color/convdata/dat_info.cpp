// The provenance record's pair form, file values, stamping and the rules both forms share.
#include "color/convdata/dat_info.h"

#include <memory>

#include "color/convdata/dat_file.h"
#include "color/convdata/dat_info_internal.h"
#include "color/convdata/rendering_intent_names.h"
#include "rtl/system/fs_ops.h"
#include "rtl/system/install_key.h"
#include "rtl/system/os_services.h"
#include "rtl/text/checksum.h"
#include "rtl/text/desc_hash.h"
#include "rtl/text/desc_search.h"
#include "rtl/text/desc_substr.h"
#include "rtl/text/desc_trim.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/param_text.h"

namespace dat_info_detail {

namespace {

// The position of a name is the value of its type constant, for writing and reading alike, so the
// entries must stay in the order of the constants.
constexpr const char16_t* cc_type_names[] = {u"NONE", u"STD", u"DEVLINK"};
constexpr const char16_t* sep_type_names[] = {u"STD", u"TIFF", u"ICC"};

// The search starts at 1 because 0 already is the answer for no match. An unknown name thus reads
// as the first entry: NONE for a conversion, STD for a separation. With the conversion names,
// DEVLINK gives 2.
std::int32_t index_of(const String_desc* name, std::span<const char16_t* const> names)
{
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (dsc_equals_cstr_w(name, names[i]) != 0) {
            return static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

}  // namespace

// Writing, parsing and stamping all take their files from here, so a file added to one of these
// lists takes part in all three. A type without files gives an empty span, and their loops then do
// nothing.
std::span<const File_key> cc_files(const Dat_info& info) noexcept
{
    if (info.cc_type == dat_cc_standard) {
        return cc_standard_files;
    }
    return info.cc_type == dat_cc_device_link ? std::span<const File_key>(device_link_files)
                                              : std::span<const File_key>();
}

std::span<const File_key> sep_files(const Dat_info& info) noexcept
{
    if (info.sep_type == dat_sep_tiff) {
        return sep_tiff_files;
    }
    return info.sep_type == dat_sep_icc ? std::span<const File_key>(sep_icc_files) : std::span<const File_key>();
}

const char16_t* cc_type_name(std::int32_t type) noexcept
{
    // The test also guards the index: a value outside the known types gets entry 0 instead of a
    // read past the table.
    return type == dat_cc_standard || type == dat_cc_device_link ? cc_type_names[type] : cc_type_names[0];
}

const char16_t* sep_type_name(std::int32_t type) noexcept
{
    return type == dat_sep_tiff || type == dat_sep_icc ? sep_type_names[type] : sep_type_names[0];
}

std::int32_t cc_type_of(const String_desc* name)
{
    return index_of(name, cc_type_names);
}

std::int32_t sep_type_of(const String_desc* name)
{
    return index_of(name, sep_type_names);
}

// Without a conversion the count is 0 whatever the field holds; otherwise a field of 0 stands for
// the default count.
std::int32_t written_grid_points(const Dat_info& info) noexcept
{
    if (info.cc_type == dat_cc_none) {
        return 0;
    }
    return info.grid_points != 0 ? info.grid_points : dat_default_grid_points;
}

// The black fields are written together or not at all: if either text is empty, KEEP_PURE_BLACK is
// left out as well.
bool writes_black_fields(const Dat_info& info) noexcept
{
    return info.cc_type == dat_cc_standard && !dsc_is_empty_w(&info.start_point_black) &&
           !dsc_is_empty_w(&info.cmy_reduction);
}

// Half a stamp counts as none, so a date without a checksum is not written.
bool has_stamp(const Dat_file_ref& ref) noexcept
{
    return !dsc_is_empty_w(&ref.date) && !dsc_is_empty_w(&ref.checksum);
}

const char16_t* done_text(std::int32_t done) noexcept
{
    return done != 0 ? u"DONE" : u"NONE";
}

bool is_done(const String_desc* text)
{
    return dsc_equals_cstr_w(text, u"DONE") != 0;
}

// On failure *out keeps its value, so callers set their default beforehand.
bool parse_int(const String_desc* text, std::int32_t* out)
{
    std::int32_t value = 0;
    if (!num_parse_int_whole_w(text, &value)) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace dat_info_detail

using namespace dat_info_detail;

namespace {

// The value of the key in a pair-form text: true with it in *value when the key is there.
bool param(const String_desc* text, const char16_t* key, String_desc* value)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, key);
    return util_get_param_value_w(value, text, &name, nullptr) != 0;
}

void append(String_desc* out, const char16_t* text)
{
    dsc_append_cstr_w(out, text);
}

// The blank after the value separates this pair from the next.
void append_pair(String_desc* out, const char16_t* key, const String_desc* value)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, key);
    String_desc pair(dsc_type_w);
    fao_format_w(&pair, u"!AS=!AS ", &name, value);
    dsc_append_w(out, &pair);
}

void append_pair(String_desc* out, const char16_t* key, const char16_t* value)
{
    String_desc text(dsc_type_w);
    dsc_view_cstr_w(&text, value);
    append_pair(out, key, &text);
}

void append_number(String_desc* out, const char16_t* key, std::int32_t value)
{
    String_desc text(dsc_type_w);
    fao_format_w(&text, u"!UL", static_cast<std::uint32_t>(value));
    append_pair(out, key, &text);
}

// KEY="name @UD:<date> CS:checksum" with a stamp, else KEY="name "; nothing for an empty name. No
// blank follows the closing quote.
void append_file(String_desc* out, const char16_t* key, const Dat_file_ref& ref)
{
    if (dsc_is_empty_w(&ref.name)) {
        return;
    }
    append(out, key);
    append(out, u"=\"");
    dsc_append_w(out, &ref.name);
    if (has_stamp(ref)) {
        append(out, u" @UD:<");
        dsc_append_w(out, &ref.date);
        append(out, u"> CS:");
        dsc_append_w(out, &ref.checksum);
    } else {
        // dat_info_split_file_value trims this blank off the name when the text is read back.
        append(out, u" ");
    }
    append(out, u"\"");
}

void append_files(String_desc* out, const Dat_info& info, std::span<const File_key> files)
{
    for (const File_key& file : files) {
        append_file(out, file.key, info.*file.ref);
    }
}

// Each type goes before the fields it governs. With no conversion and a standard separation the
// text is "CC_TYPE=NONE CC_GPOINTS=0 SEP_TYPE=STD ", with the last blank kept.
void write_pairs(String_desc* out, const Dat_info& info)
{
    String_desc text(dsc_type_w);
    append_pair(&text, u"CC_TYPE", cc_type_name(info.cc_type));
    append_number(&text, u"CC_GPOINTS", written_grid_points(info));
    append_files(&text, info, cc_files(info));
    if (info.cc_type == dat_cc_standard) {
        append_pair(&text, u"CMYK_ICC_RI", dat_intent_name(info.cmyk_intent));
        append_pair(&text, u"CMYK_FT", done_text(info.cmyk_done));
        if (writes_black_fields(info)) {
            append_number(&text, u"KEEP_PURE_BLACK", info.keep_pure_black);
            append_pair(&text, u"START_POINT_BLACK", &info.start_point_black);
            append_pair(&text, u"CMY_REDUCTION", &info.cmy_reduction);
        }
    }
    append_pair(&text, u"SEP_TYPE", sep_type_name(info.sep_type));
    append_files(&text, info, sep_files(info));
    if (info.sep_type == dat_sep_icc) {
        append_pair(&text, u"SEP_ICC_RI", dat_intent_name(info.sep_intent));
    }
    // The text is built aside and swapped in, so it replaces what *out held rather than being
    // added to it.
    dsc_swap_w(out, &text);
}

// The two types are read before their files, since they choose which keys are looked up. A file,
// black field or intent whose key is not looked up, and a file or black text whose key is missing,
// keeps what *info held. Pass a fresh or reset Dat_info if old values must not show through.
void parse_pairs(const String_desc* text, Dat_info* info)
{
    String_desc value(dsc_type_w);
    info->cc_type = param(text, u"CC_TYPE", &value) ? cc_type_of(&value) : dat_cc_none;
    info->grid_points = 0;
    if (param(text, u"CC_GPOINTS", &value)) {
        // The result can be ignored: a number that does not parse leaves the 0 set above, which
        // the next step turns into the default when there is a conversion.
        static_cast<void>(parse_int(&value, &info->grid_points));
    }
    if (info->cc_type != dat_cc_none && info->grid_points == 0) {
        info->grid_points = dat_default_grid_points;
    }
    for (const File_key& file : cc_files(*info)) {
        dat_info_get_file_value(text, file.key, &(info->*file.ref));
    }
    if (info->cc_type == dat_cc_standard) {
        info->cmyk_intent = dat_intent_param(text, u"CMYK_ICC_RI");
        info->cmyk_done = dat_param_is_done(text, u"CMYK_FT") ? 1 : 0;
        if (param(text, u"KEEP_PURE_BLACK", &value) && !dsc_is_empty_w(&value)) {
            static_cast<void>(parse_int(&value, &info->keep_pure_black));
        }
        if (param(text, u"START_POINT_BLACK", &value)) {
            dsc_swap_w(&info->start_point_black, &value);
        }
        if (param(text, u"CMY_REDUCTION", &value)) {
            dsc_swap_w(&info->cmy_reduction, &value);
        }
    }
    info->sep_type = param(text, u"SEP_TYPE", &value) ? sep_type_of(&value) : dat_sep_standard;
    for (const File_key& file : sep_files(*info)) {
        dat_info_get_file_value(text, file.key, &(info->*file.ref));
    }
    if (info->sep_type == dat_sep_icc) {
        info->sep_intent = dat_intent_param(text, u"SEP_ICC_RI");
    }
}

// The fixed UTC form of a file time's text.
constexpr char16_t automatic_test_date[] = u"2013-11-11 11:11:11";

}  // namespace

void Dat_info::reset()
{
    *this = Dat_info();
}

// The form is recognised from the start of the text alone. The pair form does not reset *info
// first.
void dat_info_parse(const String_desc* text, Dat_info* info)
{
    String_desc xml_start(dsc_type_w);
    dsc_view_cstr_w(&xml_start, u"<?xml");
    if (dsc_starts_with_w(text, &xml_start, 0) != 0) {
        parse_xml(text, info);
    } else {
        parse_pairs(text, info);
    }
}

// Stamping works on a copy, so the caller's record keeps its own dates and checksums. With
// dat_info_no_stamp those are written as they stand; without it, a selected file that cannot be
// read loses its old stamp in the output.
Cond_value dat_info_write(String_desc* out, const Dat_info& info, std::uint32_t flags)
{
    Dat_info copy = info;
    if ((flags & dat_info_no_stamp) == 0) {
        dat_info_stamp_all(&copy);
    }
    if ((flags & dat_info_xml) != 0) {
        return write_xml(out, copy);
    }
    write_pairs(out, copy);
    return 1;
}

// For "a.icc @UD:<2013-11-11 11:11:11> CS:0A1B2C3D" the marker is at 6, the date runs from 11 up
// to the bracket at 30, and the checksum starts at 35, after the "CS:" at 32. The value must not
// be one of the outputs, as they change while it is still being read.
void dat_info_split_file_value(const String_desc* value, String_desc* name, String_desc* date, String_desc* checksum)
{
    constexpr int marker_length = 5;
    // Cleared first because the early returns below leave them as they are: a value with no
    // marker, or with no closing bracket, yields a name without a stamp.
    dsc_clear_w(date);
    dsc_clear_w(checksum);
    String_desc marker(dsc_type_w);
    dsc_view_cstr_w(&marker, u"@WD:<");
    int at = dsc_find_text_w(value, &marker, 0);
    const bool universal = at < 0;
    if (universal) {
        dsc_view_cstr_w(&marker, u"@UD:<");
        at = dsc_find_text_w(value, &marker, 0);
    }
    if (at < 0) {
        dsc_assign_w(name, value);
        dsc_trim_right_w(name);
        return;
    }
    String_desc before = dsc_left_w(value, at);
    dsc_trim_right_w(&before);
    dsc_swap_w(name, &before);
    const int close = dsc_find_char_from_w(value, u'>', at + marker_length);
    if (close < 0) {
        return;
    }
    String_desc found = dsc_mid_w(value, at + marker_length, close - (at + marker_length));
    win::FILETIME instant{};
    String_desc local(dsc_type_w);
    // Only an @UD date is parsed and formatted anew. If either call fails, the text between the
    // brackets is kept as found.
    if (universal && cond_ok(os_parse_date_time(&found, &instant)) && os_format_date_time(&local, &instant) != 0) {
        dsc_swap_w(&found, &local);
    }
    dsc_swap_w(date, &found);
    String_desc cs_marker(dsc_type_w);
    dsc_view_cstr_w(&cs_marker, u"CS:");
    // Searching from the closing bracket keeps a "CS:" inside the file name from being taken for
    // the checksum.
    const int cs = dsc_find_text_w(value, &cs_marker, close);
    if (cs >= 0) {
        String_desc rest = dsc_tail_w(value, cs + 3);
        dsc_swap_w(checksum, &rest);
    }
}

// A missing key leaves *ref untouched, whereas a key that is there replaces all three parts,
// clearing a stamp the value lacks.
void dat_info_get_file_value(const String_desc* text, const char16_t* key, Dat_file_ref* ref)
{
    String_desc value(dsc_type_w);
    if (param(text, key, &value)) {
        dat_info_split_file_value(&value, &ref->name, &ref->date, &ref->checksum);
    }
}

// Both outputs are filled only after the checksum and the time have been obtained, so a failure
// leaves both empty and has_stamp false. The name must not share a descriptor with either output,
// since they are cleared before it is read.
void dat_info_stamp_file(const String_desc* name, String_desc* date, String_desc* checksum)
{
    dsc_clear_w(date);
    dsc_clear_w(checksum);
    std::uint32_t sum = util_adler32_start;
    String_desc time(dsc_type_w);
    // The order matters: an empty name stops before any file is touched, and the time is asked for
    // only once the checksum has worked.
    if (dsc_is_empty_w(name) || file_adler32(name, &sum) == 0 || !cond_ok(file_format_time(name, &time, true))) {
        return;
    }
    // A fixed date keeps test output independent of the file's time. It is put in after the real
    // time was read, so an unreadable file still gets no stamp, and the checksum remains that of
    // the file.
    if (os_is_automatic_test() != 0) {
        dsc_assign_cstr_w(&time, automatic_test_date);
    }
    dsc_swap_w(date, &time);
    fao_format_w(checksum, u"!XL", sum);
}

// Only files the two types select are stamped; the other references keep what they hold.
void dat_info_stamp_all(Dat_info* info)
{
    for (const std::span<const File_key> files : {cc_files(*info), sep_files(*info)}) {
        for (const File_key& file : files) {
            Dat_file_ref& ref = info->*file.ref;
            dat_info_stamp_file(&ref.name, &ref.date, &ref.checksum);
        }
    }
}

// *out stays empty when the file cannot be read or has no info text. It must not be the descriptor
// of dat_name, which is read after the clearing.
void dat_info_source_profile(const String_desc* dat_name, String_desc* out)
{
    dsc_clear_w(out);
    std::unique_ptr<Dat_record> record;
    // The status is tested first because the record may be dereferenced only after a successful
    // read.
    if (!cond_ok(dat_read_info(dat_name, &record)) || dsc_is_empty_w(&record->info_text)) {
        return;
    }
    Dat_info info;
    dat_info_parse(&record->info_text, &info);
    // The fresh Dat_info leaves cmyk_in empty when the text does not supply it, and the
    // separation's output profile is then the answer, which may be empty too.
    dsc_assign_w(out, dsc_is_empty_w(&info.cmyk_in.name) ? &info.sep_out.name : &info.cmyk_in.name);
}

// A missing key counts as not done, like a value other than DONE.
bool dat_param_is_done(const String_desc* text, const char16_t* key)
{
    String_desc value(dsc_type_w);
    return param(text, key, &value) && is_done(&value);
}

// The fallback here covers a missing key; a name that is present is left to dat_intent_by_name to
// judge.
std::int32_t dat_intent_param(const String_desc* text, const char16_t* key)
{
    String_desc value(dsc_type_w);
    return param(text, key, &value) ? dat_intent_by_name(&value) : dat_intent_fallback;
}
