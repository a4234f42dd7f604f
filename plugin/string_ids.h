// The plug-in's string-table entries, each named once (resources/lumora.rc; the German module holds
// the same ids with German texts). Every load of a string goes through one of these names.
//
// Atom texts ("Vrk:...") and information keys ("Vrk_Lumora_...") are names the viewer and the proof
// documents know; translations keep them as they are. A command's id is the id of its menu item's
// atom text (commands.h).
#ifndef LUMORA_PLUGIN_STRING_IDS_H
#define LUMORA_PLUGIN_STRING_IDS_H

#include "win/types.h"

// ---- Atom texts: the plug-in, its menu items, buttons and tools.
inline constexpr win::UINT ids_plugin_name = 1;  // also the prefix of the tool types
inline constexpr win::UINT ids_menu_name = 2;
inline constexpr win::UINT ids_toolbar_atom = 3;
inline constexpr win::UINT ids_tools_atom = 4;
inline constexpr win::UINT ids_stamp_tool_atom = 5;
inline constexpr win::UINT ids_status_item = 6;
inline constexpr win::UINT ids_about_item = 8;
inline constexpr win::UINT ids_status_button = 9;
inline constexpr win::UINT ids_about_button = 11;
inline constexpr win::UINT ids_approve_item = 74;
inline constexpr win::UINT ids_approve_button = 77;
inline constexpr win::UINT ids_delete_stamps_item = 94;
inline constexpr win::UINT ids_send_status_item = 105;
inline constexpr win::UINT ids_send_status_button = 106;  // the send menu item's name too
inline constexpr win::UINT ids_reject_item = 109;
inline constexpr win::UINT ids_reject_button = 111;  // the reject menu item's name too
inline constexpr win::UINT ids_approve_but_item = 113;
inline constexpr win::UINT ids_approve_but_button = 115;  // the approve-but menu item's name too

// ---- Menu titles, button labels and window titles.
inline constexpr win::UINT ids_submenu_title = 12;
inline constexpr win::UINT ids_toolbar_title = 14;
inline constexpr win::UINT ids_status_item_title = 16;
inline constexpr win::UINT ids_about_item_title = 18;
inline constexpr win::UINT ids_status_button_label = 19;
inline constexpr win::UINT ids_about_button_label = 21;
inline constexpr win::UINT ids_toolbar_window_title = 22;
inline constexpr win::UINT ids_approve_item_title = 75;
inline constexpr win::UINT ids_approve_button_label = 76;
inline constexpr win::UINT ids_delete_stamps_item_title = 95;
inline constexpr win::UINT ids_send_status_title = 107;  // menu title, button label, alert title
inline constexpr win::UINT ids_reject_item_title = 110;
inline constexpr win::UINT ids_reject_button_label = 112;
inline constexpr win::UINT ids_approve_but_item_title = 114;
inline constexpr win::UINT ids_approve_but_button_label = 116;

// ---- The PDF/X identification namespace.
inline constexpr win::UINT ids_pdfx_namespace = 23;

// ---- Information keys of a proof document, and the report labels of their values.
inline constexpr win::UINT ids_key_version = 24;
inline constexpr win::UINT ids_key_original_file_name = 25;
inline constexpr win::UINT ids_key_original_title = 26;
inline constexpr win::UINT ids_key_original_creator = 27;
inline constexpr win::UINT ids_key_original_author = 28;
inline constexpr win::UINT ids_key_original_creation_date = 29;
inline constexpr win::UINT ids_key_original_producer = 30;
inline constexpr win::UINT ids_key_print_profile = 31;
inline constexpr win::UINT ids_key_resolution_dpi = 32;
inline constexpr win::UINT ids_key_width_pt = 33;
inline constexpr win::UINT ids_key_height_pt = 34;
inline constexpr win::UINT ids_key_hires_resolution_dpi = 35;
inline constexpr win::UINT ids_key_hires_file_name = 36;
inline constexpr win::UINT ids_key_hires_date = 37;
inline constexpr win::UINT ids_key_print_hotfolder = 38;
inline constexpr win::UINT ids_key_signature = 39;
inline constexpr win::UINT ids_key_profile_description = 71;
inline constexpr win::UINT ids_key_email = 85;
inline constexpr win::UINT ids_key_valid_time = 86;
inline constexpr win::UINT ids_key_minimum_gamut = 98;
inline constexpr win::UINT ids_key_server_url = 104;
inline constexpr win::UINT ids_key_server_approvals = 108;

inline constexpr win::UINT ids_label_version = 40;
inline constexpr win::UINT ids_label_original_file_name = 42;
inline constexpr win::UINT ids_label_original_title = 43;
inline constexpr win::UINT ids_label_original_creator = 44;
inline constexpr win::UINT ids_label_original_author = 45;
inline constexpr win::UINT ids_label_original_creation_date = 46;
inline constexpr win::UINT ids_label_original_producer = 47;
inline constexpr win::UINT ids_label_print_profile = 48;
inline constexpr win::UINT ids_label_resolution_dpi = 49;
inline constexpr win::UINT ids_label_width_pt = 50;
inline constexpr win::UINT ids_label_height_pt = 51;
inline constexpr win::UINT ids_label_hires_resolution_dpi = 52;
inline constexpr win::UINT ids_label_hires_file_name = 53;
inline constexpr win::UINT ids_label_hires_date = 54;
inline constexpr win::UINT ids_label_print_hotfolder = 55;
inline constexpr win::UINT ids_label_signature = 56;
inline constexpr win::UINT ids_label_profile_description = 72;
inline constexpr win::UINT ids_label_email = 87;
inline constexpr win::UINT ids_label_valid_time = 88;

// ---- The status report.
inline constexpr win::UINT ids_report_proof_label = 57;
inline constexpr win::UINT ids_report_no_document = 58;
inline constexpr win::UINT ids_report_not_a_proof = 59;
inline constexpr win::UINT ids_report_valid_proof = 60;
inline constexpr win::UINT ids_report_file_label = 61;
inline constexpr win::UINT ids_report_no_file = 62;
inline constexpr win::UINT ids_report_color_label = 63;
inline constexpr win::UINT ids_report_color_management_off = 64;
inline constexpr win::UINT ids_report_settings_label = 68;
inline constexpr win::UINT ids_report_monitor_profile_label = 69;
inline constexpr win::UINT ids_report_profile_date_label = 70;
inline constexpr win::UINT ids_report_paper_white_disabled = 83;
inline constexpr win::UINT ids_report_gamut_ok = 96;            // !SL: the match in per cent
inline constexpr win::UINT ids_report_gamut_failed = 99;        // !SL: the match in per cent
inline constexpr win::UINT ids_report_minimum_gamut = 100;      // !SL: the minimum in per cent
inline constexpr win::UINT ids_report_difference_ok = 118;      // !.2F: the largest dE
inline constexpr win::UINT ids_report_difference_failed = 119;  // !.2F twice: largest dE, tolerance
inline constexpr win::UINT ids_report_difference_unmeasured = 136;
inline constexpr win::UINT ids_report_gamut_unmeasured = 137;
inline constexpr win::UINT ids_report_paper_white_unknown = 134;
inline constexpr win::UINT ids_report_tiles_refused = 140;         // followed by the tile location
inline constexpr win::UINT ids_report_tiles_beside_refused = 141;  // without a tile location
inline constexpr win::UINT ids_report_tile_too_large = 143;        // !UL: the limit in MiB; followed by the tile
inline constexpr win::UINT ids_report_more_tiles_too_large = 144;  // !UL twice: how many more, the limit in MiB
// Tiles asked for and not placed, by why (Tile_missing); each followed by the tile.
inline constexpr win::UINT ids_report_tile_cut_short = 152;
inline constexpr win::UINT ids_report_tile_status = 153;  // !UL: the HTTP status
inline constexpr win::UINT ids_report_tile_no_answer = 154;
inline constexpr win::UINT ids_report_tile_not_a_tile = 155;
inline constexpr win::UINT ids_report_tile_unreadable = 156;
inline constexpr win::UINT ids_report_more_tiles_missing = 157;        // !UL: how many more, of any reason
inline constexpr win::UINT ids_report_tile_redirect_failed = 158;      // !UL: the redirect's HTTP status
inline constexpr win::UINT ids_report_tile_certificate_refused = 159;  // after a redirect
inline constexpr win::UINT ids_report_tile_on_its_way = 160;           // asked for, not back yet
inline constexpr win::UINT ids_report_tile_proxy_credentials = 161;    // status 407

// The monitor states 0 to 3 (proof_monitor.h).
inline constexpr win::UINT ids_monitor_none = 65;
inline constexpr win::UINT ids_monitor_unreadable = 73;
inline constexpr win::UINT ids_monitor_outdated = 66;
inline constexpr win::UINT ids_monitor_usable = 67;

// ---- Stamp contents, messages and alerts.
inline constexpr win::UINT ids_unable_to_save = 80;
inline constexpr win::UINT ids_gamut_failed_notice = 101;  // a report line and stamp contents
inline constexpr win::UINT ids_hotfolder_copied = 102;
inline constexpr win::UINT ids_page_suffix = 103;                     // !SL: the page number
inline constexpr win::UINT ids_page_counts = 117;                     // !SL four times: pages and verdicts
inline constexpr win::UINT ids_tolerance_exceeded_notice = 120;       // stamp contents
inline constexpr win::UINT ids_http_status = 135;                     // !UL: the HTTP status code
inline constexpr win::UINT ids_jmf_return_code = 142;                 // before " = " and a refused return code
inline constexpr win::UINT ids_send_name_not_ansi = 145;              // followed by the proof's path
inline constexpr win::UINT ids_send_name_unavailable = 146;           // followed by the proof's path
inline constexpr win::UINT ids_send_proof_replaced = 147;             // followed by the proof's path
inline constexpr win::UINT ids_send_answer_too_large = 148;           // !UL: the most of an answer read, in MiB
inline constexpr win::UINT ids_send_not_answered = 149;               // after the system's text for the error
inline constexpr win::UINT ids_send_proof_replaced_redirected = 150;  // followed by the proof's path
inline constexpr win::UINT ids_send_answer_coded = 151;               // after the system's text for the error

// ---- The About box.
inline constexpr win::UINT ids_about_title = 121;
inline constexpr win::UINT ids_about_web = 122;
inline constexpr win::UINT ids_about_version_label = 123;
inline constexpr win::UINT ids_about_purpose = 124;
inline constexpr win::UINT ids_about_greyed_out_note = 125;
inline constexpr win::UINT ids_about_supplier = 126;
inline constexpr win::UINT ids_about_contact = 127;
inline constexpr win::UINT ids_about_support = 128;

// ---- Texts of the table that no code shows.
inline constexpr win::UINT ids_product_name = 129;
inline constexpr win::UINT ids_color_status_label = 130;
inline constexpr win::UINT ids_monitor_status_label = 131;
inline constexpr win::UINT ids_ok = 132;
inline constexpr win::UINT ids_export = 133;

#endif  // LUMORA_PLUGIN_STRING_IDS_H
