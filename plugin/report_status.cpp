#include "plugin/report_status.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "plugin/host_binding.h"
#include "plugin/host_holders.h"
#include "plugin/proof_info.h"
#include "plugin/proof_monitor.h"
#include "plugin/resource_module.h"
#include "plugin/shown_text.h"
#include "plugin/storage_watch.h"
#include "plugin/string_ids.h"
#include "plugin/tile_grid.h"
#include "plugin/tile_worker.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/text_encoding.h"

using namespace host_abi;

namespace {

// The About box's contact blocks, in order.
constexpr std::array<win::UINT, 3> about_contacts{ids_about_supplier, ids_about_contact, ids_about_support};

// The icon kind of every alert of the report.
constexpr std::int32_t alert_icon_note = 3;

// The status with which a proxy asks for credentials.
constexpr std::uint32_t http_status_proxy_credentials = 407;

// The information values of a valid proof, in report order: the string naming the key, then its label.
struct Report_key {
    win::UINT key;
    win::UINT label;
};
constexpr std::array<Report_key, 19> report_keys{{
    {ids_key_version, ids_label_version},
    {ids_key_profile_description, ids_label_profile_description},
    {ids_key_original_file_name, ids_label_original_file_name},
    {ids_key_original_title, ids_label_original_title},
    {ids_key_original_creator, ids_label_original_creator},
    {ids_key_original_author, ids_label_original_author},
    {ids_key_original_creation_date, ids_label_original_creation_date},
    {ids_key_original_producer, ids_label_original_producer},
    {ids_key_print_profile, ids_label_print_profile},
    {ids_key_resolution_dpi, ids_label_resolution_dpi},
    {ids_key_width_pt, ids_label_width_pt},
    {ids_key_height_pt, ids_label_height_pt},
    {ids_key_hires_resolution_dpi, ids_label_hires_resolution_dpi},
    {ids_key_hires_file_name, ids_label_hires_file_name},
    {ids_key_hires_date, ids_label_hires_date},
    {ids_key_print_hotfolder, ids_label_print_hotfolder},
    {ids_key_signature, ids_label_signature},
    {ids_key_email, ids_label_email},
    {ids_key_valid_time, ids_label_valid_time},
}};

bool append_text(win::UINT id, String_desc* out)
{
    String_desc text(dsc_type_w);
    if (!res_load_text16(id, &text)) return false;
    dsc_append_w(out, &text);
    return true;
}

// The entry used as a format for the arguments, appended to `out`; nothing when it is missing.
template <class... Args>
void append_formatted(win::UINT id, String_desc* out, const Args&... args)
{
    String_desc format(dsc_type_w);
    if (!res_load_text16(id, &format)) return;
    String_desc line(dsc_type_w);
    fao_format_desc_w(&line, &format, args...);
    dsc_append_w(out, &line);
}

// Why no tiles load when the tile location leads out of the proof's folder.
void report_tile_location_refused(const Proof_record& record, String_desc* out)
{
    if (record.tile_location_refused == 0) return;
    if (dsc_is_empty_n(&record.tile_location)) {
        if (append_text(ids_report_tiles_beside_refused, out)) dsc_append_cstr_w(out, u"\r\n");
    } else if (append_text(ids_report_tiles_refused, out)) {
        String_desc location(dsc_type_w);
        dsc_decode_ansi_w(&location, &record.tile_location);
        shown_text_mark_controls(&location);
        proof_info_cut_for_display(&location);
        dsc_append_w(out, &location);
        dsc_append_cstr_w(out, u"\r\n");
    }
}

// The start of the line that names a tile not placed, by why.
void append_missing_reason(const Proof_record::Missing_tile& tile, String_desc* out)
{
    switch (tile.reason) {
    case Tile_missing::too_large:
        append_formatted(ids_report_tile_too_large, out, tile_max_bytes / (1024U * 1024U));
        return;
    case Tile_missing::status:
        // Only a proxy asks for credentials with 407 (RFC 9110, 15.5.8): the tile's server never saw the
        // request.
        if (tile.status == http_status_proxy_credentials) {
            append_text(ids_report_tile_proxy_credentials, out);
        } else {
            append_formatted(ids_report_tile_status, out, tile.status);
        }
        return;
    case Tile_missing::cut_short:
        append_text(ids_report_tile_cut_short, out);
        return;
    case Tile_missing::no_answer:
        append_text(ids_report_tile_no_answer, out);
        return;
    case Tile_missing::unreadable:
        append_text(ids_report_tile_unreadable, out);
        return;
    case Tile_missing::redirect_failed:
        append_formatted(ids_report_tile_redirect_failed, out, tile.status);
        return;
    case Tile_missing::certificate_refused:
        append_text(ids_report_tile_certificate_refused, out);
        return;
    case Tile_missing::not_a_tile:
    case Tile_missing::none:
        append_text(ids_report_tile_not_a_tile, out);
        return;
    }
}

// A tile's name as the line that names it ends: its control characters made visible, cut for display.
void append_tile_name(String_desc* name, String_desc* out)
{
    shown_text_mark_controls(name);
    proof_info_cut_for_display(name);
    dsc_append_w(out, name);
    dsc_append_cstr_w(out, u"\r\n");
}

// The tiles asked for that are still on their way (tile_cell_asked), named while the report has room
// for lines naming tiles (`lines` of proof_named_missing_tiles are taken, and counts those added); how
// many there are.
std::uint32_t report_tiles_on_their_way(const Proof_record& record, std::size_t& lines, String_desc* out)
{
    std::uint32_t on_their_way = 0;
    for (std::int32_t page = 0; page < record.tile_grids.size(); ++page) {
        const Tile_grid& grid = *record.tile_grids.element(page);
        if (grid.coverage == nullptr) continue;
        for (std::int32_t row = 0; row < grid.rows; ++row) {
            for (std::int32_t column = 0; column < grid.columns; ++column) {
                const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.columns) +
                                         static_cast<std::size_t>(column);
                if (grid.coverage[cell] != tile_cell_asked) continue;
                // Counted as far as 32 bits go, as the record counts the tiles missing.
                if (on_their_way < std::numeric_limits<std::uint32_t>::max()) ++on_their_way;
                if (lines >= proof_named_missing_tiles) continue;
                ++lines;
                append_text(ids_report_tile_on_its_way, out);
                String_desc name(dsc_type_w);
                tile_cell_name(&grid.base, column, row, &name);
                String_desc shown(dsc_type_w);
                tile_shown_name(&name, &shown);
                append_tile_name(&shown, out);
            }
        }
    }
    return on_their_way;
}

// The tiles asked for and not placed: one line naming each tile the record names and why, then those
// still on their way while lines are left, then one counting the rest (saying that they are too large,
// when all of them are).
void report_missing_tiles(const Proof_record& record, String_desc* out)
{
    std::uint32_t named_too_large = 0;
    for (const Proof_record::Missing_tile& tile : record.tiles_missing_named) {
        append_missing_reason(tile, out);
        named_too_large += tile.reason == Tile_missing::too_large ? 1 : 0;
        String_desc name(dsc_type_w);
        dsc_assign_buf_w(tile.name.data(), tile.name.size(), &name);
        append_tile_name(&name, out);
    }
    std::size_t lines = record.tiles_missing_named.size();
    const std::uint32_t on_their_way = report_tiles_on_their_way(record, lines, out);
    const std::uint64_t all = std::uint64_t{record.tiles_missing} + on_their_way;
    if (all <= lines) return;
    const auto more =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(all - lines, std::numeric_limits<std::uint32_t>::max()));
    if (record.tiles_too_large - named_too_large == more) {
        append_formatted(ids_report_more_tiles_too_large, out, more, tile_max_bytes / (1024U * 1024U));
    } else {
        append_formatted(ids_report_more_tiles_missing, out, more);
    }
    dsc_append_cstr_w(out, u"\r\n");
}

Doc_view active_view()
{
    Doc_view view = nullptr;
    host_guarded([&] { view = host_call<Table_id::AcroView, acroview_active_view>(); });
    return view;
}

}  // namespace

Doc report_active_document()
{
    Doc doc = nullptr;
    host_guarded([&] {
        if (Doc_view view = host_call<Table_id::AcroView, acroview_active_view>()) {
            doc = host_call<Table_id::AcroView, acroview_doc_of_view>(view);
        }
    });
    return doc;
}

std::int32_t alert_map_result(std::uint16_t button_set, std::int32_t result) noexcept
{
    // Rows: button sets 1 to 4; columns: viewer results 1 to 3.
    constexpr std::array<std::array<std::int32_t, 3>, 4> answers{{{1, 0, 0}, {1, 2, 0}, {3, 4, 0}, {3, 4, 2}}};
    if (button_set < 1 || button_set > answers.size() || result < 1 || result > 3) return 0;
    return answers[button_set - 1U][static_cast<std::size_t>(result - 1)];
}

std::int32_t Alert_box::show(std::int32_t icon, std::uint16_t button_set, Host_text message, Host_text first,
                             Host_text second, Host_text third, std::uint16_t seventh)
{
    params_ = Alert_params{};
    params_.size = alert_params_size;
    params_.owner = owner_;
    params_.icon = icon;
    params_.message = message;
    params_.check_flag = seventh;
    params_.button1 = first;
    params_.button2 = second;
    params_.button3 = third;
    params_.button_set = button_set;
    std::int32_t result = 0;
    if (!host_guarded([&] { result = host_call<Table_id::AcroView, acroview_alert>(&params_); })) return 0;
    return result;
}

std::int32_t Alert_box::ask(std::int32_t icon, std::uint16_t button_set, Host_text message, Host_text first,
                            Host_text second, Host_text third, std::uint16_t seventh)
{
    return alert_map_result(button_set, show(icon, button_set, message, first, second, third, seventh));
}

void report_alert(const String_desc* text)
{
    std::u16string message(text->text_w() != nullptr ? text->text_w() : u"", dsc_length_w(text));
    Alert_box box(active_view());
    Host_text_holder host_text;
    const auto make_text = [&] {
        host_text.reset(host_call<Table_id::ASExtra, asextra_text_from_utf16>(message.c_str(), 1));
    };
    if (!host_guarded(make_text)) return;
    (void)box.ask(alert_icon_note, 1, host_text.get(), nullptr, nullptr, nullptr, 0);
}

void report_document_name(Doc doc, String_desc* out)
{
    dsc_clear_w(out);
    if (doc == nullptr) return;
    String_desc key;
    if (!res_load_text8(ids_key_original_title, &key)) dsc_assign_cstr_n(&key, "Vrk_Lumora_OrigTitle");
    std::string key_text(key.text_n() != nullptr ? key.text_n() : "", dsc_length_n(&key));
    String_desc title(dsc_type_w);
    if (proof_info_shown_text(doc, key_text.c_str(), &title) && dsc_length_w(&title) != 0) {
        dsc_assign_w(out, &title);
        return;
    }
    // Without a stored title the file's own name is shown.
    host_guarded([&] {
        Host_file file = host_call<Table_id::PDModel, pdmodel_doc_file>(doc);
        const Host_path_holder path(host_call<Table_id::AcroSupport, acrosupport_file_path>(file));
        const Host_text_holder text(host_call<Table_id::ASExtra, asextra_new_text>());
        host_call<Table_id::AcroSupport, 98>(nullptr, path.get(), text.get());
        dsc_assign_cstr_w(out, host_call<Table_id::ASExtra, asextra_text_utf16>(text.get(), 1));
    });
    // A file name may hold line breaks as well.
    shown_text_mark_controls(out);
}

void report_proof_lines(const Proof_status* status, Doc doc, String_desc* out)
{
    append_text(ids_report_proof_label, out);
    const bool valid = doc != nullptr && proof_is_valid(status, doc) != 0;
    append_text(doc == nullptr ? ids_report_no_document : valid ? ids_report_valid_proof : ids_report_not_a_proof, out);
    dsc_append_cstr_w(out, u"\r\n");
    if (!valid) return;
    for (const Report_key& entry : report_keys) {
        if (!proof_info_report_line(doc, entry.key, entry.label, out)) return;
    }
    const Proof_record* record = proof_find_record(status, doc);
    if (record == nullptr) return;
    report_tile_location_refused(*record, out);
    report_missing_tiles(*record, out);
}

void report_color_lines(const Proof_status* status, String_desc* out)
{
    append_text(ids_report_color_label, out);
    dsc_append_cstr_w(out, u"\r\n  - ");
    if (!report_append_monitor_paragraph(status, {u"\r\n", u"  - ", u"\r\n\r\n", true}, out)) return;

    append_text(ids_report_settings_label, out);
    const char* setting = nullptr;
    host_guarded([&] { setting = host_call<Table_id::AcroView, acroview_preference>(pref_color_management); });
    if (setting != nullptr) {
        String_desc setting_text(dsc_type_w);
        dsc_decode_ansi_cstr_w(&setting_text, setting);
        dsc_append_w(out, &setting_text);
    }
    dsc_append_cstr_w(out, u"\r\n");
    append_text(ids_report_monitor_profile_label, out);
    // The description is the profile maker's text, as the monitor's profile file holds it.
    String_desc description(dsc_type_w);
    dsc_assign_w(&description, &status->monitor_description);
    shown_text_mark_controls(&description);
    dsc_append_w(out, &description);
    dsc_append_cstr_w(out, u"\r\n");
    append_text(ids_report_profile_date_label, out);
    String_desc date(dsc_type_w);
    proof_monitor_time_text(status->monitor_created, &date);
    dsc_append_w(out, &date);
    dsc_append_cstr_w(out, u"\r\n");
}

void report_gamut_lines(const Proof_status* status, Doc, String_desc* out)
{
    append_formatted(ids_report_minimum_gamut, out, status->minimum_gamut);
    dsc_append_cstr_w(out, u"\r\n");
    const bool approved = status->approved != 0;
    // Profiles that could not be compared give neither a match nor a difference, and an approval does
    // not make either one that was measured: the 0 they hold is no result.
    if (status->difference_unmeasured) {
        append_text(ids_report_gamut_unmeasured, out);
    } else {
        append_formatted(approved || proof_gamut_ok(status) ? ids_report_gamut_ok : ids_report_gamut_failed, out,
                         status->gamut_match);
    }
    dsc_append_cstr_w(out, u"\r\n");
    if (status->difference_unmeasured) {
        append_text(ids_report_difference_unmeasured, out);
    } else if (approved || proof_difference_ok(status)) {
        append_formatted(ids_report_difference_ok, out, status->max_difference);
    } else {
        append_formatted(ids_report_difference_failed, out, status->max_difference, status->tolerance);
    }
    dsc_append_cstr_w(out, u"\r\n");
}

void report_text(const Proof_status* status, Doc doc, const String_desc* name, String_desc* out)
{
    dsc_clear_w(out);
    append_text(ids_report_file_label, out);
    if (name != nullptr && dsc_length_w(name) != 0) {
        dsc_append_w(out, name);
    } else {
        append_text(ids_report_no_file, out);
    }
    dsc_append_cstr_w(out, u"\r\n\r\n");
    report_proof_lines(status, doc, out);
    dsc_append_cstr_w(out, u"\r\n");
    report_color_lines(status, out);
    report_gamut_lines(status, doc, out);
}

void report_build(const Proof_status* status, Doc doc, const String_desc* name)
{
    // A report put together while storage was refused may lack a line, or show a value read another
    // way in place of the one the document holds: it is not shown.
    const Storage_watch storage;
    String_desc text(dsc_type_w);
    report_text(status, doc, name, &text);
    storage.raise_if_refused();
    report_alert(&text);
}

void report_show(const Proof_status* status)
{
    if (status == nullptr) return;
    const Storage_watch storage;
    Doc doc = report_active_document();
    String_desc name(dsc_type_w);
    report_document_name(doc, &name);
    storage.raise_if_refused();
    report_build(status, doc, &name);
}

void report_about_text(String_desc* out)
{
    dsc_clear_w(out);
    append_text(ids_about_title, out);
    dsc_append_cstr_w(out, u"\r\n\r\n");
    append_text(ids_about_version_label, out);
    dsc_append_cstr_w(out, u" ");
    String_desc version(dsc_type_w);
    res_product_version(&version);
    dsc_append_w(out, &version);
    String_desc special(dsc_type_w);
    res_special_build(&special);
    dsc_append_w(out, &special);
    dsc_append_cstr_w(out, u"\r\n\r\n");
    for (std::size_t i = 0; i < about_contacts.size(); ++i) {
        if (append_text(about_contacts[i], out) && i + 1 < about_contacts.size()) dsc_append_cstr_w(out, u"\r\n\r\n");
    }
}

void report_show_about()
{
    String_desc text(dsc_type_w);
    report_about_text(&text);
    report_alert(&text);
}
