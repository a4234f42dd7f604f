// Key tables of the library's own facilities (0x801 to 0x809). Only the keys the program uses by
// name are spelled out; facility_keys.h synthesises the others at their positions.
#include "rtl/text/facility_keys.h"

namespace {

using facility_keys::keys_v;
using facility_keys::Named;

// The order of the entries is free, since keys() places each one by its value: the offset from the
// base, severity aside, divided by 8. In the table based at 0x08018008 the value 0x08018408 lands
// at 0x400 / 8 = position 128. The array size must match the number of entries: with too few, the
// rest are zero values, which lie below the base and stop the compilation.
constexpr std::array<Named, 62> zazo_known{{
    {zazo_version_prefix, "version_prefix"},
    {zazo_link_date, "link_date"},
    {zazo_copyright, "copyright"},
    {zazo_cannot_open, "cannot_open"},
    {zazo_unknformpic, "unknformpic"},
    {zazo_not_kelm_dat, "not_kelm_dat"},
    {zazo_little_cms, "little_cms"},
    {zazo_windows_icm, "windows_icm"},
    {zazo_iccprofembedded, "iccprofembedded"},
    {zazo_iccprofdesc, "iccprofdesc"},
    {zazo_priparam_substcol, "priparam_substcol"},
    {zazo_vmgeterr, "vmgeterr"},
    {zazo_errwrifil, "errwrifil"},
    {zazo_err_create_existing_folder, "err_create_existing_folder"},
    {zazo_error_is_dir, "error_is_dir"},
    {zazo_errcrefil, "errcrefil"},
    {zazo_illcnf, "illcnf"},
    {zazo_nonexdir, "nonexdir"},
    {zazo_errreafil, "errreafil"},
    {zazo_dtblimout, "dtblimout"},
    {zazo_invymckrgb, "invymckrgb"},
    {zazo_noymckrgb, "noymckrgb"},
    {zazo_experr_strict_colortable, "experr_strict_colortable"},
    {zazo_erropiccprof, "erropiccprof"},
    {zazo_erriccprof_nogray, "erriccprof_nogray"},
    {zazo_erriccprof_norgb, "erriccprof_norgb"},
    {zazo_erriccprof_nocmyk, "erriccprof_nocmyk"},
    {zazo_erriccprof_ingray, "erriccprof_ingray"},
    {zazo_erriccprof_inrgb, "erriccprof_inrgb"},
    {zazo_erriccprof_incmyk, "erriccprof_incmyk"},
    {zazo_errreadspococc, "errreadspococc"},
    {zazo_nospococc, "nospococc"},
    {zazo_floleqzero, "floleqzero"},
    {zazo_nooutcctab, "nooutcctab"},
    {zazo_erropccfil, "erropccfil"},
    {zazo_iccnoembedprof, "iccnoembedprof"},
    {zazo_erricc_outprof_nogray, "erricc_outprof_nogray"},
    {zazo_erricc_outprof_norgb, "erricc_outprof_norgb"},
    {zazo_erricc_outprof_nocmyk, "erricc_outprof_nocmyk"},
    {zazo_erriccprof_output, "erriccprof_output"},
    {zazo_erricc_inprof_nonclr, "erricc_inprof_nonclr"},
    {zazo_erriccprof_innclr, "erriccprof_innclr"},
    {zazo_erricc_inprof_nogray, "erricc_inprof_nogray"},
    {zazo_erricc_inprof_norgb, "erricc_inprof_norgb"},
    {zazo_erricc_inprof_nocmyk, "erricc_inprof_nocmyk"},
    {zazo_erriccprof_lumora, "erriccprof_lumora"},
    {zazo_paramerr, "paramerr"},
    {zazo_erriccprof_inmulti, "erriccprof_inmulti"},
    {zazo_erriccprof_monitor, "erriccprof_monitor"},
    {zazo_spoco_notgiven, "spoco_notgiven"},
    {zazo_spoco_notfound, "spoco_notfound"},
    {zazo_cxf_notfound_detail, "cxf_notfound_detail"},
    {zazo_cxf_notfound, "cxf_notfound"},
    {zazo_unknowncolor, "unknowncolor"},
    {zazo_nameempty, "nameempty"},
    {zazo_picvmbadblo, "picvmbadblo"},
    {zazo_ink_not_match_profile, "ink_not_match_profile"},
    {zazo_erriccprof_incmykmulti, "erriccprof_incmykmulti"},
    {zazo_erriccprof_nocmykmulti, "erriccprof_nocmykmulti"},
    {zazo_err_read_cxf_from_pdf, "err_read_cxf_from_pdf"},
    {zazo_err_no_cxf, "err_no_cxf"},
    // The mail-text key behind zazo_transform_failed is named by the message files only.
    {zazo_transform_failed, "msg_8408"},
}};

// Keys of the table based at 0x0801B700.
constexpr std::array<Named, 12> zazo_b700_known{{
    {zazo_cxf_creator, "cxf_creator"},
    {zazo_cxf_spectrum_no_colour, "cxf_spectrum_no_colour"},
    {zazo_err_meas_file_format, "err_meas_file_format"},
    {zazo_err_meas_file_empty, "err_meas_file_empty"},
    {zazo_err_meas_file_not_text, "err_meas_file_not_text"},
    {zazo_cxf_err_no_color_present, "cxf_err_no_color_present"},
    {zazo_cxf_no_substrate_patch, "cxf_no_substrate_patch"},
    {zazo_cxf_no_spectral_data, "cxf_no_spectral_data"},
    {zazo_cxf_no_solid_on_substrate, "cxf_no_solid_on_substrate"},
    {zazo_cxf_bad_wavelengths, "cxf_bad_wavelengths"},
    {zazo_cxf_spectrum_too_long, "cxf_spectrum_too_long"},
    {zazo_cxf_wavelengths_unwritable, "cxf_wavelengths_unwritable"},
}};

// The keys are written without "prlm_", which each table row holds apart as its prefix. This array
// goes to the table based at 0x08048008 with 149 keys, so its values must lie from 0x08048008 to
// 0x080484A8, severity aside.
constexpr std::array<Named, 16> prlm_known{{
    {prlm_status_init_icc_cmm, "status_init_icc_cmm"},
    {prlm_failed_load_cc, "failed_load_cc"},
    {prlm_tc_not_suitable, "tc_not_suitable"},
    {prlm_prof_mis_patch, "prof_mis_patch"},
    {prlm_nclr_mismatch, "nclr_mismatch"},
    {prlm_opti_target_de, "opti_target_de"},
    {prlm_opti_target_de94, "opti_target_de94"},
    {prlm_opti_target_de2000, "opti_target_de2000"},
    {prlm_opti_target_de96, "opti_target_de96"},
    {prlm_opti_target_de_cmc_11, "opti_target_de_cmc_11"},
    {prlm_opti_target_de_cmc_21, "opti_target_de_cmc_21"},
    {prlm_opti_target_de_2000_211, "opti_target_de_2000_211"},
    {prlm_opti_target_de_hue_first, "opti_target_de_hue_first"},
    {prlm_rfp_create_limit0, "rfp_create_limit0"},
    {prlm_rfp_create_limit1, "rfp_create_limit1"},
    {prlm_rfp_create_limit2, "rfp_create_limit2"},
}};

// The report words of the n-colour ink limit, in the third proofing table.
constexpr std::array<Named, 8> prlm_report_known{{
    {prlm_exceptions, "exceptions"},
    {prlm_legacy, "legacy"},
    {prlm_no_sse, "no_sse"},
    {prlm_spectral_not_found, "spectral_not_found"},
    {prlm_spectral_guess_range, "spectral_guess_range"},
    {prlm_spectral_negative, "spectral_negative"},
    {prlm_gamut_in, "gamut_in"},
    {prlm_gamut_out, "gamut_out"},
}};

// These go to the table based at 0x08049000. The known prlm keys are split over three arrays
// because keys() refuses a value outside the table it fills, so a new key belongs in the array of
// the table whose range holds its value.
constexpr std::array<Named, 5> prlm_intent_known{{
    {prlm_ri_perceptual, "ri_perceptual"},
    {prlm_ri_rel_coloritetric, "ri_rel_coloritetric"},
    {prlm_ri_saturation, "ri_saturation"},
    {prlm_ri_abs_coloritetric, "ri_abs_coloritetric"},
    {prlm_ri_media_rel, "ri_media_rel"},
}};

// The table has 12 positions, from 0x08068008 to 0x08068060. Two entries with the same value would
// still compile: keys() writes them in array order, so the later key would stay.
constexpr std::array<Named, 6> tqm_known{{
    {tqm_monitor_colpdisp, "monitor_colpdisp"},
    {tqm_logosync_cmm, "logosync_cmm"},
    {tqm_adobe_cmm, "adobe_cmm"},
    {tqm_unif_results, "unif_results"},
    {tqm_failed_install_profile, "failed_install_profile"},
    {tqm_no_standard_profile, "no_standard_profile"},
}};

// The words of a measurement's description, in the second table.
constexpr std::array<Named, 4> tqm_description_known{{
    {tqm_illuminant, "illuminant"},
    {tqm_observer, "observer"},
    {tqm_filter, "filter"},
    {tqm_meas_illu_mode, "meas_illu_mode"},
}};

}  // namespace

// Each row gives its base and key count twice, once as its own fields and once as arguments of
// keys_v, and nothing compares the two pairs. Change them together, or the row points at keys for
// other values. A row ends at base + 8 * (count - 1): the last one at 0x0801B700 + 8 * 302 =
// 0x0801C070. The bases do not ascend, as 0x0801D140 comes second.
constinit const Msg_facility msg_tables_zazo[6] = {
    {0x08018008, 335, "zazo_", keys_v<0x08018008, 335, zazo_known>.data()},
    {0x0801D140, 883, "zazo_", keys_v<0x0801D140, 883>.data()},
    {0x08019000, 287, "zazo_", keys_v<0x08019000, 287>.data()},
    {0x08019DB0, 433, "zazo_", keys_v<0x08019DB0, 433>.data()},
    {0x0801AEE0, 213, "zazo_", keys_v<0x0801AEE0, 213>.data()},
    {0x0801B700, 303, "zazo_", keys_v<0x0801B700, 303, zazo_b700_known>.data()},
};

// The first row ends at 0x08048008 + 8 * 148 = 0x080484A8 and the fourth starts at the very next
// value, 0x080484B0, so the first cannot grow without running into it.
constinit const Msg_facility msg_tables_prlm[5] = {
    {0x08048008, 149, "prlm_", keys_v<0x08048008, 149, prlm_known>.data()},
    {0x080488A0, 26, "prlm_", keys_v<0x080488A0, 26>.data()},
    {0x0804A000, 1239, "prlm_", keys_v<0x0804A000, 1239, prlm_report_known>.data()},
    {0x080484B0, 117, "prlm_", keys_v<0x080484B0, 117>.data()},
    {0x08049000, 131, "prlm_", keys_v<0x08049000, 131, prlm_intent_known>.data()},
};

// constinit makes the compiler refuse an initialiser that would need code at start-up, so the rows
// are complete before constructors of other static objects can read them. The values between the
// two rows, 0x08068068 to 0x080683F8, belong to neither.
constinit const Msg_facility msg_tables_tqm[2] = {
    {0x08068008, 12, "tqm_", keys_v<0x08068008, 12, tqm_known>.data()},
    {0x08068400, 1016, "tqm_", keys_v<0x08068400, 1016, tqm_description_known>.data()},
};

// Without a third argument keys_v takes the empty array none, so every key here is synthesised.
// The three of the first row are "msg_8008", "msg_8010" and "msg_8018".
constinit const Msg_facility msg_tables_prlp[2] = {
    {0x08058008, 3, "prlp_", keys_v<0x08058008, 3>.data()},
    {0x08058400, 2277, "prlp_", keys_v<0x08058400, 2277>.data()},
};

// The last of the 547 keys belongs to 0x0809A000 + 8 * 546 = 0x0809B110 and reads "msg_b110".
constinit const Msg_facility msg_tables_prls[1] = {
    {0x0809A000, 547, "prls_", keys_v<0x0809A000, 547>.data()},
};

// The array size also stands in the extern declaration in facility_keys.h, so adding a row means
// changing both.
constinit const Msg_facility msg_tables_cxfm[1] = {
    {0x08078008, 843, "cxfm_", keys_v<0x08078008, 843>.data()},
};

// A synthesised key holds only the low 16 bits of its value, so "msg_8008" occurs here and in the
// cxfm table too. The prefix is what tells the two apart.
constinit const Msg_facility msg_tables_cxfs[1] = {
    {0x08088008, 255, "cxfs_", keys_v<0x08088008, 255>.data()},
};
