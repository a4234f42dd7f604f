// Internal to the conversion-data library: the keys of the provenance record's fields and the rules
// that the pair form and the XML form share.
#ifndef LUMORA_COLOR_CONVDATA_DAT_INFO_INTERNAL_H
#define LUMORA_COLOR_CONVDATA_DAT_INFO_INTERNAL_H

#include <span>

#include "color/convdata/dat_info.h"

namespace dat_info_detail {

struct File_key {
    const char16_t* key;
    Dat_file_ref Dat_info::*ref;
};

// The files of each type, in the order they are written and stamped.
inline constexpr File_key cc_standard_files[] = {
    {u"GRD_IN", &Dat_info::grad_in},      {u"CC", &Dat_info::cc_source},          {u"GRD_OUT", &Dat_info::grad_out},
    {u"CMYK_ICC_IN", &Dat_info::cmyk_in}, {u"CMYK_ICC_OUT", &Dat_info::cmyk_out},
};
inline constexpr File_key device_link_files[] = {{u"DEVICE_LINK", &Dat_info::device_link}};
inline constexpr File_key sep_tiff_files[] = {{u"SEP_TIFF", &Dat_info::sep_tiff}};
inline constexpr File_key sep_icc_files[] = {{u"SEP_ICC_IN", &Dat_info::sep_in}, {u"SEP_ICC_OUT", &Dat_info::sep_out}};

// The files that the record's CC type and separation type use.
std::span<const File_key> cc_files(const Dat_info& info) noexcept;
std::span<const File_key> sep_files(const Dat_info& info) noexcept;

// "NONE", "STD", "DEVLINK" and "STD", "TIFF", "ICC" (an unknown type writes as the first).
const char16_t* cc_type_name(std::int32_t type) noexcept;
const char16_t* sep_type_name(std::int32_t type) noexcept;
std::int32_t cc_type_of(const String_desc* name);
std::int32_t sep_type_of(const String_desc* name);

// The grid points as written: 0 for CC type none, else the value or dat_default_grid_points for 0.
std::int32_t written_grid_points(const Dat_info& info) noexcept;
// Whether the three black fields are written: CC type standard with both texts non-empty.
bool writes_black_fields(const Dat_info& info) noexcept;
// The file's date and checksum are written (both non-empty).
bool has_stamp(const Dat_file_ref& ref) noexcept;

// The CMYK done flag's text, and whether a text sets it.
const char16_t* done_text(std::int32_t done) noexcept;
bool is_done(const String_desc* text);
// A decimal int of the whole text into *out; false with *out untouched otherwise.
bool parse_int(const String_desc* text, std::int32_t* out);

// The XML form.
void parse_xml(const String_desc* text, Dat_info* info);
[[nodiscard]] Cond_value write_xml(String_desc* out, const Dat_info& info);

}  // namespace dat_info_detail

#endif  // LUMORA_COLOR_CONVDATA_DAT_INFO_INTERNAL_H
