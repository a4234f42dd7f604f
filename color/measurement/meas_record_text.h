// The one-line text form shared by the records a measurement file carries for its chart (device
// layouts, tolerances, the chart-export description): a tag, a tab and the body in double quotes.
// Bodies are either fixed formats written by the directive formatter, or blank-separated key=value
// pairs read by meas_info_pairs.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_RECORD_TEXT_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_RECORD_TEXT_H

#include <cstdint>
#include <functional>
#include <span>
#include <variant>

#include "rtl/text/fao_slot.h"
#include "rtl/text/string_desc.h"

// `out` (8-bit) becomes the record line: the tag, a tab, a double quote, the body format filled with
// the arguments (fao_format.h), a double quote.
void meas_record_line(String_desc* out, const char* tag, const char* body_format, Fao_arg_list args);

// Walks the key=value pairs of an 8-bit body: from the position, the key runs to the next '=' and
// the value from after it to the next blank or tab (or the end); the next pair starts one character
// after the value. So pairs are separated by exactly one blank or tab: a further blank becomes part of
// the next key, which then matches nothing. The walk ends when no '=' follows. `visit` receives views
// of key and value, valid during the call.
void meas_info_pairs(const String_desc* body,
                     const std::function<void(const String_desc& key, const String_desc& value)>& visit);

// A field that a pair may fill: a real or an unsigned integer (stored only when the whole value reads
// as one, by the one reader of data values, num_read_real / num_parse_int_whole; otherwise the field
// keeps what it held), or a text (an 8-bit target takes the value as it stands, a 16-bit one decodes
// it from the system code page).
using Meas_pair_target = std::variant<float*, std::uint32_t*, String_desc*>;
struct Meas_pair_field {
    const char* key;
    Meas_pair_target target;
};

// meas_info_pairs into the fields whose key equals the pair's ignoring case (dsc_compare_nocase);
// pairs that name no field are skipped, and a key met twice keeps its last value. True; false when
// the value of a real field begins with a number no float holds (beyond the float range, "inf",
// "nan"), which that field does not take (the other pairs are read).
[[nodiscard]] bool meas_read_pairs(const String_desc* body, std::span<const Meas_pair_field> fields);

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_RECORD_TEXT_H
