// Condition values: the 32-bit status every library routine reports, and the facility tables that give
// each value its message key.
//
// Layout (bits):
//   0-2    severity: 0 warning, 1 success, 2 error, 3 informational, 4 severe; odd means success
//   3-15   message number (bit 15 marks a facility-specific message)
//   16-27  facility: 0 system, 1 file services, 0x801-0x809 the library's own (bit 27 set)
//   28-31  control bits, zero in every value the library makes
// Callers test bit 0 only.
//
// Message keys: each facility table lists the keys of consecutive messages; the key of message j of a
// table is keys[j] and its value is the table's base plus j << 3, plus the severity. A key's full name
// is its table's prefix followed by the key ("zazo_vmgeterr"). The texts themselves come from message
// files only; the program carries keys, not texts.
//
// Constants are named after their full key. The prefixes "ss__" and "rms__" are written with a single
// underscore in C++ names (`rms_eof` for "rms__eof"), since C++ reserves names holding "__".
#ifndef LUMORA_RTL_TEXT_COND_VALUE_H
#define LUMORA_RTL_TEXT_COND_VALUE_H

#include <cstddef>
#include <cstdint>
#include <span>

using Cond_value = std::uint32_t;

inline constexpr Cond_value cond_severity_warning = 0;
inline constexpr Cond_value cond_severity_success = 1;
inline constexpr Cond_value cond_severity_error = 2;
inline constexpr Cond_value cond_severity_info = 3;
inline constexpr Cond_value cond_severity_severe = 4;

constexpr bool cond_ok(Cond_value value) noexcept
{
    return (value & 1U) != 0;
}
constexpr std::uint32_t cond_severity(Cond_value value) noexcept
{
    return value & 7U;
}
constexpr std::uint32_t cond_message_number(Cond_value value) noexcept
{
    return (value >> 3) & 0x1FFFU;
}
constexpr std::uint32_t cond_facility(Cond_value value) noexcept
{
    return (value >> 16) & 0xFFFU;
}
// The value without its severity: what a facility table counts from.
constexpr Cond_value cond_without_severity(Cond_value value) noexcept
{
    return value & ~7U;
}

// "WSEIFM?P": the letter of each severity value 0-7.
constexpr char cond_severity_letter(Cond_value value) noexcept
{
    return "WSEIFM?P"[value & 7U];
}

constexpr Cond_value cond_make(std::uint32_t facility, std::uint32_t number, std::uint32_t severity) noexcept
{
    return ((facility & 0xFFFU) << 16) | ((number & 0x1FFFU) << 3) | (severity & 7U);
}

// ---- Facility 0: the engine statuses of the formatter and the system messages.

inline constexpr Cond_value cond_normal = 1;          // success
inline constexpr Cond_value cond_bad_param = 20;      // number 2, severe: a malformed directive
inline constexpr Cond_value cond_buffer_full = 1537;  // 0x601, number 0xC0, success: the output is full
inline constexpr Cond_value ss_accvio = 0x0000000C;
inline constexpr Cond_value ss_endoffile = 0x00000870;

// The statuses of the table-driven parser (argument block too short, syntax error, bad token type).
inline constexpr Cond_value cond_parse_block_short = 276;
inline constexpr Cond_value cond_parse_syntax = 0x00158284;
inline constexpr Cond_value cond_parse_token_type = 0x0015828C;

// ---- Facility 1: file services.

inline constexpr Cond_value rms_rtb = 98728;   // record longer than the buffer
inline constexpr Cond_value rms_eof = 98938;   // end of file
inline constexpr Cond_value rms_flk = 98954;   // file locked
inline constexpr Cond_value rms_fnf = 98962;   // file not found
inline constexpr Cond_value rms_prv = 98970;   // no privilege
inline constexpr Cond_value rms_nmf = 99018;   // no more files
inline constexpr Cond_value rms_ful = 99652;   // device full
inline constexpr Cond_value rms_isi = 99716;   // no stream behind the handle
inline constexpr Cond_value rms_rsz = 100004;  // record size
inline constexpr Cond_value rms_syn = 100052;  // path syntax
inline constexpr Cond_value rms_dpe = 114746;  // device positioning error
inline constexpr Cond_value rms_dnf = 114762;  // directory not found
inline constexpr Cond_value rms_rer = 114932;  // read error (0x0001C0F4)

// ---- The library's own facilities: the values other parts of the library name.

inline constexpr Cond_value zazo_version_prefix = 0x08018009;
inline constexpr Cond_value zazo_link_date = 0x08018019;
inline constexpr Cond_value zazo_copyright = 0x08018049;
inline constexpr Cond_value zazo_cannot_open = 0x08018051;  // a file cannot be opened (argument: its path)
inline constexpr Cond_value zazo_unknformpic = 0x080180FB;
inline constexpr Cond_value zazo_not_kelm_dat = 0x08018103;  // informational: not a conversion data file
inline constexpr Cond_value zazo_little_cms = 0x0801810B;
inline constexpr Cond_value zazo_windows_icm = 0x08018113;
inline constexpr Cond_value zazo_iccprofembedded = 0x0801811B;
inline constexpr Cond_value zazo_iccprofdesc = 0x08018123;
// A separation named in place of a process ink (arguments: the process name, the separation name).
inline constexpr Cond_value zazo_priparam_substcol = 0x0801812B;
// A key of the mail texts (its key text is not one the program knows by name); the plug-in returns
// this value when a transform cannot be built.
inline constexpr Cond_value zazo_transform_failed = 0x0801840A;
inline constexpr Cond_value zazo_vmgeterr = 0x0801841A;  // memory allocation failed
inline constexpr Cond_value zazo_errwrifil = 0x08018422;
inline constexpr Cond_value zazo_err_create_existing_folder = 0x0801842A;
inline constexpr Cond_value zazo_error_is_dir = 0x08018432;
inline constexpr Cond_value zazo_errcrefil = 0x0801843A;
inline constexpr Cond_value zazo_illcnf = 0x08018442;  // a text does not match its pattern
inline constexpr Cond_value zazo_nonexdir = 0x08018462;
inline constexpr Cond_value zazo_errreafil = 0x0801846A;   // a file cannot be read, or not as its format
inline constexpr Cond_value zazo_dtblimout = 0x08018472;   // a table's entry limit was passed
inline constexpr Cond_value zazo_invymckrgb = 0x0801849A;  // a device model of a type the previews cannot use
inline constexpr Cond_value zazo_noymckrgb = 0x080184A2;
// STRICT conversion set-up without the output profile or conversion data file it names.
inline constexpr Cond_value zazo_experr_strict_colortable = 0x080184AA;
inline constexpr Cond_value zazo_erropiccprof = 0x080184B2;
inline constexpr Cond_value zazo_erriccprof_nogray = 0x080184BA;
inline constexpr Cond_value zazo_erriccprof_norgb = 0x080184C2;
inline constexpr Cond_value zazo_erriccprof_nocmyk = 0x080184CA;
inline constexpr Cond_value zazo_erriccprof_ingray = 0x080184D2;
inline constexpr Cond_value zazo_erriccprof_inrgb = 0x080184DA;
inline constexpr Cond_value zazo_erriccprof_incmyk = 0x080184E2;
inline constexpr Cond_value zazo_errreadspococc = 0x080184EA;  // a spot-colour library cannot be read
inline constexpr Cond_value zazo_nospococc = 0x080184F2;       // a spot-colour library is needed but none is named
inline constexpr Cond_value zazo_floleqzero = 0x080184FA;      // a required routine or value is missing
inline constexpr Cond_value zazo_nooutcctab = 0x08018502;      // a conversion data file without output table
inline constexpr Cond_value zazo_erropccfil = 0x0801850A;      // a conversion data file cannot be opened or read
inline constexpr Cond_value zazo_iccnoembedprof = 0x08018532;  // the policy asks for an embedded profile
inline constexpr Cond_value zazo_erricc_outprof_nogray = 0x0801853A;
inline constexpr Cond_value zazo_erricc_outprof_norgb = 0x08018542;
inline constexpr Cond_value zazo_erricc_outprof_nocmyk = 0x0801854A;
inline constexpr Cond_value zazo_erriccprof_output = 0x08018552;
inline constexpr Cond_value zazo_erricc_inprof_nonclr = 0x0801855A;
inline constexpr Cond_value zazo_erriccprof_innclr = 0x08018562;
inline constexpr Cond_value zazo_erricc_inprof_nogray = 0x0801856A;
inline constexpr Cond_value zazo_erricc_inprof_norgb = 0x08018572;
inline constexpr Cond_value zazo_erricc_inprof_nocmyk = 0x0801857A;
inline constexpr Cond_value zazo_erriccprof_lumora = 0x08018582;
inline constexpr Cond_value zazo_paramerr = 0x0801858A;  // an argument is missing or out of range
inline constexpr Cond_value zazo_erriccprof_inmulti = 0x08018592;
inline constexpr Cond_value zazo_erriccprof_monitor = 0x0801859A;
// Spot colours missing and replaced by their recipes; warnings of the spot-colour merger.
inline constexpr Cond_value zazo_spoco_notgiven = 0x080185A0;       // no library (argument: the spots)
inline constexpr Cond_value zazo_spoco_notfound = 0x080185AA;       // arguments: the spots, the library
inline constexpr Cond_value zazo_cxf_notfound_detail = 0x080185B2;  // argument: the spots
inline constexpr Cond_value zazo_cxf_notfound = 0x080185BA;
inline constexpr Cond_value zazo_unknowncolor = 0x080185D2;  // no colour of that name is known
// A writer was given no file, folder, text or element to write to.
inline constexpr Cond_value zazo_nameempty = 0x08018722;
inline constexpr Cond_value zazo_picvmbadblo = 0x0801881A;  // a measurement record cannot grow
// The destination's inks are not the output profile's colorants in the same order.
inline constexpr Cond_value zazo_ink_not_match_profile = 0x0801887A;
inline constexpr Cond_value zazo_erriccprof_incmykmulti = 0x08018882;
inline constexpr Cond_value zazo_erriccprof_nocmykmulti = 0x0801888A;
// A spot-colour library built from CxF streams met one it could not read or import.
inline constexpr Cond_value zazo_err_read_cxf_from_pdf = 0x08018A42;
// A spot-colour library's profile or measurement-file reference names no file, as written or beside it.
inline constexpr Cond_value zazo_err_no_cxf = 0x08018A52;
// The product name that begins the Creator text of the CxF documents the library writes.
inline constexpr Cond_value zazo_cxf_creator = 0x0801BEA3;
// A CxF spot ink refused, the message naming it, for a spectrum whose values are so large that its
// colour leaves the float range.
inline constexpr Cond_value zazo_cxf_spectrum_no_colour = 0x0801C022;
// Measurement files: a data format the reader cannot take, a file that yields no patch, and a file
// that is not 8-bit text (it holds a NUL byte, or begins with a UTF-16 byte-order mark).
inline constexpr Cond_value zazo_err_meas_file_format = 0x0801C02A;
inline constexpr Cond_value zazo_err_meas_file_empty = 0x0801C032;
inline constexpr Cond_value zazo_err_meas_file_not_text = 0x0801C03A;
// A CxF document without the spot-ink entry asked for, and an entry without a measurement set on
// the substrate (or, imported strictly, without any slot measured there).
inline constexpr Cond_value zazo_cxf_err_no_color_present = 0x0801C042;
inline constexpr Cond_value zazo_cxf_no_substrate_patch = 0x0801C04A;
// A spot ink without any measured spectrum, and one whose solid was not measured on the substrate:
// nothing that the CxF tool can characterise.
inline constexpr Cond_value zazo_cxf_no_spectral_data = 0x0801C052;
inline constexpr Cond_value zazo_cxf_no_solid_on_substrate = 0x0801C05A;
// A CxF spot ink refused, the message naming it: spectra whose wavelengths make no sense (no step, or
// outside any range an instrument measures), a spectrum longer than can be kept, and spectra a CxF3
// document cannot hold (a start outside 360 to 400 nm, or wavelengths that are not whole).
inline constexpr Cond_value zazo_cxf_bad_wavelengths = 0x0801C062;
inline constexpr Cond_value zazo_cxf_spectrum_too_long = 0x0801C06A;
inline constexpr Cond_value zazo_cxf_wavelengths_unwritable = 0x0801C072;
inline constexpr Cond_value prlm_status_init_icc_cmm = 0x0804800A;
inline constexpr Cond_value prlm_failed_load_cc = 0x080483EA;  // a conversion table's text is malformed
// Measured sets: no patch suits the request, a chart lacks a solid or overprint combination (the
// message takes the combination's text), and a channel count the combination check has no letters for.
inline constexpr Cond_value prlm_tc_not_suitable = 0x080483F2;
inline constexpr Cond_value prlm_prof_mis_patch = 0x0804840A;
inline constexpr Cond_value prlm_nclr_mismatch = 0x08048452;
inline constexpr Cond_value tqm_monitor_colpdisp = 0x0806800B;
inline constexpr Cond_value tqm_logosync_cmm = 0x08068013;
inline constexpr Cond_value tqm_adobe_cmm = 0x0806801B;
inline constexpr Cond_value tqm_failed_install_profile = 0x08068032;
inline constexpr Cond_value tqm_no_standard_profile = 0x0806803A;
// The colour-difference metrics' localized names.
inline constexpr Cond_value prlm_opti_target_de = 0x080480AB;
inline constexpr Cond_value prlm_opti_target_de94 = 0x080480A3;
inline constexpr Cond_value prlm_opti_target_de2000 = 0x0804809B;
inline constexpr Cond_value prlm_opti_target_de96 = 0x08048093;
inline constexpr Cond_value prlm_opti_target_de_cmc_11 = 0x0804808B;
inline constexpr Cond_value prlm_opti_target_de_cmc_21 = 0x08048083;
inline constexpr Cond_value prlm_opti_target_de_2000_211 = 0x0804807B;
inline constexpr Cond_value prlm_opti_target_de_hue_first = 0x08048073;
inline constexpr Cond_value tqm_unif_results = 0x08068023;
// The words of a measurement's description: observer, illuminant, measuring mode and filter.
inline constexpr Cond_value tqm_observer = 0x0806888B;
inline constexpr Cond_value tqm_illuminant = 0x08068883;
inline constexpr Cond_value tqm_meas_illu_mode = 0x08069B7B;
inline constexpr Cond_value tqm_filter = 0x08069203;
// The clean-up of spectra read from measurement files.
inline constexpr Cond_value prlm_spectral_not_found = 0x0804C3DA;
inline constexpr Cond_value prlm_spectral_guess_range = 0x0804C3E2;
inline constexpr Cond_value prlm_spectral_negative = 0x0804C3EA;
// The print-scale levels of measurement files' print settings.
inline constexpr Cond_value prlm_rfp_create_limit0 = 0x080480C3;
inline constexpr Cond_value prlm_rfp_create_limit1 = 0x080480BB;
inline constexpr Cond_value prlm_rfp_create_limit2 = 0x080480B3;
// Words of the n-colour ink limit's report text.
inline constexpr Cond_value prlm_exceptions = 0x0804B673;
inline constexpr Cond_value prlm_legacy = 0x0804B67B;
inline constexpr Cond_value prlm_no_sse = 0x0804B683;
// The gamut cells of the spot-colour library's separations report: within and beyond tolerance.
inline constexpr Cond_value prlm_gamut_in = 0x0804B0D3;
inline constexpr Cond_value prlm_gamut_out = 0x0804B0DB;
// The rendering intents' display names.
inline constexpr Cond_value prlm_ri_perceptual = 0x0804912B;
inline constexpr Cond_value prlm_ri_rel_coloritetric = 0x08049133;
inline constexpr Cond_value prlm_ri_saturation = 0x0804913B;
inline constexpr Cond_value prlm_ri_abs_coloritetric = 0x08049143;
inline constexpr Cond_value prlm_ri_media_rel = 0x0804914B;

// ---- Facility tables.

// One table of message keys (16 bytes in the 32-bit layout): the value of its first message with
// severity 0, the number of keys, the facility prefix and the keys, all static.
struct Msg_facility {
    Cond_value base;
    std::uint32_t key_count;
    const char* prefix;
    const char* const* keys;  // key_count entries
};

// The 31 tables in lookup order, followed by a null entry.
extern const Msg_facility* const msg_facility_list[];
inline constexpr std::size_t msg_facility_count = 31;

// The tables without the null entry.
std::span<const Msg_facility* const> msg_facilities() noexcept;

// The value (severity 0) of key j of a table.
constexpr Cond_value msg_facility_value(const Msg_facility& table, std::uint32_t j) noexcept
{
    return table.base + (j << 3);
}

#endif  // LUMORA_RTL_TEXT_COND_VALUE_H
