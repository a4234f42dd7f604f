// Dat_info: the provenance record a conversion data file carries in its info text: what kind of
// conversion it is, how many grid points were used, which files went into it (each with its date and
// checksum), the rendering intents and the separation and black settings.
//
// Two text forms: an XML document with the root "Kelm_dat_info", and blank-separated KEY=value pairs.
// A file value of the pair form is the name in double quotes, with " @UD:<date> CS:checksum" before
// the closing quote when both are known (the date universal, "YYYY-MM-DD hh:mm:ss"); the XML form
// keeps them in the attributes KEY, KEY_DATE and KEY_CS. The parser reads either and reports nothing:
// fields whose keys are absent keep their values.
#ifndef LUMORA_COLOR_CONVDATA_DAT_INFO_H
#define LUMORA_COLOR_CONVDATA_DAT_INFO_H

#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// A file that went into the conversion: its name, date text and checksum text.
struct Dat_file_ref {
    String_desc name{dsc_type_w};
    String_desc date{dsc_type_w};
    String_desc checksum{dsc_type_w};
};

// CC types and separation types.
inline constexpr std::int32_t dat_cc_none = 0;
inline constexpr std::int32_t dat_cc_standard = 1;
inline constexpr std::int32_t dat_cc_device_link = 2;
inline constexpr std::int32_t dat_sep_standard = 0;
inline constexpr std::int32_t dat_sep_tiff = 1;
inline constexpr std::int32_t dat_sep_icc = 2;
// The grid points a conversion of a CC type other than none has when none are given.
inline constexpr std::int32_t dat_default_grid_points = 11;

class Dat_info {
public:
    std::int32_t cc_type = dat_cc_none;
    Dat_file_ref cc_source;        // "CC"
    std::int32_t grid_points = 0;  // "CC_GPOINTS"
    Dat_file_ref cmyk_in;          // "CMYK_ICC_IN"
    Dat_file_ref cmyk_out;         // "CMYK_ICC_OUT"
    std::int32_t cmyk_intent = 3;  // "CMYK_ICC_RI"
    std::int32_t cmyk_done = 0;    // "CMYK_FT": "DONE" or "NONE"
    Dat_file_ref grad_in;          // "GRD_IN"
    Dat_file_ref grad_out;         // "GRD_OUT"
    Dat_file_ref device_link;      // "DEVICE_LINK"
    std::int32_t sep_type = dat_sep_standard;
    Dat_file_ref sep_tiff;                      // "SEP_TIFF"
    Dat_file_ref sep_in;                        // "SEP_ICC_IN"
    Dat_file_ref sep_out;                       // "SEP_ICC_OUT"
    std::int32_t sep_intent = 0;                // "SEP_ICC_RI"
    std::int32_t keep_pure_black = 0;           // "KEEP_PURE_BLACK"
    String_desc start_point_black{dsc_type_w};  // "START_POINT_BLACK"
    String_desc cmy_reduction{dsc_type_w};      // "CMY_REDUCTION"

    // Every field at its initial value: types, grid points and intents 0 except the CMYK intent 3,
    // every text empty.
    void reset();
};

// Fills the record from a provenance text: the XML form when the text starts with "<?xml", else the
// pair form. A text that is neither leaves the record as it was, except that XML which does not parse
// sets both types to 0. File names lose their trailing blanks; universal dates become local date and
// time text (dat_info_split_file_value).
void dat_info_parse(const String_desc* text, Dat_info* info);

// Flags of dat_info_write.
inline constexpr std::uint32_t dat_info_xml = 1;       // the XML form, else the pair form
inline constexpr std::uint32_t dat_info_no_stamp = 2;  // keep the dates and checksums the record has

// The record as provenance text in *out. Unless dat_info_no_stamp is given, every file the record's
// types use is stamped first (on a copy; the caller's record is not changed). 1, or zazo_vmgeterr
// with *out unchanged when the XML text cannot be made.
[[nodiscard]] Cond_value dat_info_write(String_desc* out, const Dat_info& info, std::uint32_t flags);

// Splits a pair-form file value into name, date and checksum. Date and checksum are emptied first.
// The name is the text before " @WD:<" or " @UD:<" (trailing blanks removed), or the whole value
// without a marker; the date lies between "<" and ">", and a universal one ("@UD:") is shown as the
// user's local date and time text of that instant; the checksum is what follows "CS:" after the ">".
void dat_info_split_file_value(const String_desc* value, String_desc* name, String_desc* date, String_desc* checksum);
// The file value of the key in a pair-form text, split into *ref; *ref unchanged when the key is absent.
void dat_info_get_file_value(const String_desc* text, const char16_t* key, Dat_file_ref* ref);

// The file's last-write time in UTC ("YYYY-MM-DD hh:mm:ss"; "2013-11-11 11:11:11" while the logical
// name "Vrk_AUTOMATIC_TEST" is "1") and its Adler-32 checksum in hexadecimal. Both stay empty for an
// empty name or a file that cannot be read.
void dat_info_stamp_file(const String_desc* name, String_desc* date, String_desc* checksum);
// Stamps the files the record's types use.
void dat_info_stamp_all(Dat_info* info);

// The profile a conversion data file was made from: the CMYK input profile of its provenance, else
// the separation output profile; empty when the file cannot be read.
void dat_info_source_profile(const String_desc* dat_name, String_desc* out);

// Pair-form values: whether the key's value is "DONE"; the intent key of the key's value
// (dat_intent_fallback when absent or unknown).
bool dat_param_is_done(const String_desc* text, const char16_t* key);
std::int32_t dat_intent_param(const String_desc* text, const char16_t* key);

#endif  // LUMORA_COLOR_CONVDATA_DAT_INFO_H
