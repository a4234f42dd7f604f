/*
 * Builds the one-line records and reads their key=value bodies back into the caller's fields.
 * Writing wraps the body format in tag, tab and quotes and expands the whole in one formatter
 * call. For reading, meas_read_pairs hands a callback to meas_info_pairs, which cuts the body into
 * views; the callback finds the field by its key and converts the value by the field's type.
 */
#include "color/measurement/meas_record_text.h"

#include <string>

#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

void meas_record_line(String_desc* out, const char* tag, const char* body_format, Fao_arg_list args)
{
    // With tag "T" and body format "a=!UL" the string is T!_"a=!UL", where !_ is the directive for
    // a tab. The tag is thus part of the format, and a '!' in it would be taken as a directive.
    std::string format(tag);
    format += "!_\"";
    format += body_format;
    format += '"';
    String_desc format_text;
    dsc_view_buf_n(&format_text, format.data(), format.size());
    fao_format_va(out, &format_text, args);
}

void meas_info_pairs(const String_desc* body,
                     const std::function<void(const String_desc& key, const String_desc& value)>& visit)
{
    const std::string_view text = meas_text_view(body);
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t equals = text.find('=', position);
        if (equals == std::string_view::npos) {
            return;
        }
        const std::size_t value_start = equals + 1;
        std::size_t value_end = text.find_first_of(" \t", value_start);
        if (value_end == std::string_view::npos) {
            value_end = text.size();
        }
        const String_desc key = meas_view_of(text.substr(position, equals - position));
        const String_desc value = meas_view_of(text.substr(value_start, value_end - value_start));
        visit(key, value);
        // In "A=1 B=2" the first value ends at 3 and the next key starts at 4. After a value that
        // runs to the end, the position is past the text and the loop stops.
        position = value_end + 1;
    }
}

bool meas_read_pairs(const String_desc* body, std::span<const Meas_pair_field> fields)
{
    bool refused = false;
    meas_info_pairs(body, [fields, &refused](const String_desc& key, const String_desc& value) {
        for (const Meas_pair_field& field : fields) {
            if (dsc_compare_nocase_cstr_n(&key, field.key) != 0) {
                continue;
            }
            if (float* const* real = std::get_if<float*>(&field.target)) {
                const std::string_view text = meas_text_view(&value);
                const Num_real read = num_read_real(text);
                refused = refused || read.status == Num_real_status::refused;
                if (read.status == Num_real_status::number &&
                    text.find_first_not_of(" \t", read.used) == std::string_view::npos) {
                    **real = read.value;
                }
            } else if (std::uint32_t* const* whole = std::get_if<std::uint32_t*>(&field.target)) {
                std::int32_t read = 0;
                if (num_parse_int_whole(&value, &read)) {
                    **whole = static_cast<std::uint32_t>(read);
                }
            } else {
                String_desc* text = std::get<String_desc*>(field.target);
                if (text->type == dsc_type_w) {
                    dsc_decode_ansi_w(text, &value);
                } else {
                    dsc_assign_n(text, &value);
                }
            }
            // Leaves the callback, not the walk: the first field with this key takes the value,
            // and the next pair follows.
            return;
        }
    });
    return !refused;
}
