// Meas_file::read_text: reading a CGATS / IT8.7 measurement file or an instrument's CSV export line by
// line, and what follows the last line (row lengths, spectra, the description, the range check).
#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_cgats_internal.h"
#include "color/measurement/meas_file_internal.h"
#include "color/measurement/meas_keywords.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/desc_compare.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/message_lookup.h"
#include "rtl/text/text_encoding.h"

namespace {

// Device values of RGB charts run to 255, of all others to 100 percent.
constexpr float rgb_value_max = 255.0F;
constexpr float percent_value_max = 100.0F;

// The description of the measuring conditions for a file that gives none: "observer, illuminant
// name, mode, filter" in the catalogue's words.
void describe_measurement(Meas_file& f)
{
    String_desc observer(dsc_type_w);
    fao_format_msg_w(&observer, tqm_observer, static_cast<std::uint32_t>(f.observer));
    String_desc illuminant(dsc_type_w);
    msg_get_text_w(tqm_illuminant, &illuminant, 1);
    const std::size_t length = dsc_length_w(&illuminant);
    if (length > 0 && dsc_unit_at_w(&illuminant, length - 1) == u':') {
        dsc_truncate_w(&illuminant, length - 1);
    }
    String_desc illuminant_name(dsc_type_w);
    dsc_decode_ansi_cstr_w(&illuminant_name, meas_illuminant_name(f.illuminant));
    String_desc condition(dsc_type_w);
    dsc_decode_ansi_w(&condition, &f.condition);
    String_desc mode(dsc_type_w);
    fao_format_msg_w(&mode, tqm_meas_illu_mode, &condition);
    String_desc filter_name(dsc_type_w);
    dsc_decode_ansi_cstr_w(&filter_name, meas_filter_name(f.filter));
    String_desc filter(dsc_type_w);
    fao_format_msg_w(&filter, tqm_filter, &filter_name);
    fao_format_w(&f.measurement, u"!AS, !AS !AS, !AS, !AS", &observer, &illuminant, &illuminant_name, &mode, &filter);
}

Cond_value read_lines(Cgats_reader& r)
{
    while (r.scanner.next_line() != 0) {
        Cond_value status = 1;
        switch (r.state) {
        case Cgats_state::header:
            status = cgats_header_line(r);
            break;
        case Cgats_state::format:
            status = cgats_format_line(r);
            break;
        case Cgats_state::data:
            status = cgats_data_line(r);
            break;
        case Cgats_state::actual_values:
            if (r.scanner.token_is(0, "END_DATA_ACTUAL_VALUES") == 0) {
                r.state = Cgats_state::header;
            } else if (r.scanner.token_is(0, "ID") == 0) {
                r.file.data_id = r.scanner.token_int(1);
            }
            break;
        case Cgats_state::emission:
            if (r.scanner.token_is(0, "END_DATA_EMISSION") == 0) {
                r.state = Cgats_state::header;
            }
            break;
        }
        if (!cond_ok(status)) {
            return status;
        }
        // A value no float holds, in a data line or in a keyword whose number the read keeps, would be
        // kept as infinite or NaN: the line cannot be read.
        if (r.value_refused) {
            return zazo_err_meas_file_format;
        }
    }
    return 1;
}

// The messages (when given) learn which line a refused file fails at: "line N; " and the status's
// message.
void report_line(const Cgats_reader& r, std::int32_t line, Cond_value status)
{
    if (r.messages == nullptr || (status != zazo_err_meas_file_format && status != zazo_err_meas_file_not_text)) {
        return;
    }
    String_desc reason(dsc_type_w);
    fao_format_msg_w(&reason, status);
    String_desc text(dsc_type_w);
    fao_format_w(&text, u"line !UL; !AS", static_cast<std::uint32_t>(line), &reason);
    if (!dsc_is_empty_w(r.messages)) {
        dsc_append_cstr_w(r.messages, u"\r\n");
    }
    dsc_append_w(r.messages, &text);
}

// What follows the last line of a read: row lengths, the description, spectra and the range check.
// 1, zazo_err_meas_file_empty when the mode's target holds nothing, or zazo_vmgeterr when storage runs
// out for the colorimetry.
Cond_value finish_read(Cgats_reader& r)
{
    Meas_file& f = r.file;
    meas_derive_row_lengths(&f);
    if (r.measurement_mode) {
        if (f.values->count() == 0) {
            return zazo_err_meas_file_empty;
        }
        if (dsc_is_empty_w(&f.measurement)) {
            describe_measurement(f);
        }
        // The colorimetry writes every record the spectra cover, those a caller's text extends too, so
        // nothing after it may fail. Its other statuses are warnings about the spectra.
        if (f.normalize_spectra(nullptr) == zazo_vmgeterr) {
            return zazo_vmgeterr;
        }
    }
    if (f.skip_range_check == 0 && !meas_chart_values_valid(f, r.measurement_mode && !r.from_text)) {
        r.checkpoint.drop_patches();
    }
    // Patches the read kept from before it carry no spot colour of an earlier file; those it read
    // have their own.
    if (!r.checkpoint.patches_dropped()) {
        f.chart->clear_spot_data();
    }
    const std::int32_t stored = r.measurement_mode ? f.values->count() : f.chart->patch_count();
    return stored == 0 ? zazo_err_meas_file_empty : 1;
}

}  // namespace

bool meas_is_csv_name(const String_desc* path)
{
    String_desc type(dsc_type_w);
    return cond_ok(path_split(path, nullptr, nullptr, &type)) && dsc_compare_nocase_cstr_w(&type, u".csv") == 0;
}

Cond_value Meas_file::read_text(int measurement_mode, const char* text, Print_settings* print_settings,
                                String_desc* messages, int reset_spectra)
{
    Cgats_reader r(*this);
    r.measurement_mode = measurement_mode != 0;
    r.from_text = text != nullptr;
    // The printer keywords go to a record of the read's own, reset as a new one is, and reach the
    // caller's only when the read succeeds.
    std::optional<Print_settings> read_settings;
    if (print_settings != nullptr) {
        r.settings = &read_settings.emplace();
    }
    r.messages = messages;
    const String_desc& file_name = r.measurement_mode ? value_file_name : chart_file_name;
    if (text != nullptr) {
        if (r.scanner.open_text(text) == 0) {
            return zazo_errreafil;
        }
    } else {
        r.scanner.csv = meas_is_csv_name(&file_name) ? 1 : 0;
        if (r.scanner.open_file(&file_name) == 0) {
            return zazo_errreafil;
        }
    }
    // A NUL would end the lines there, with the rest of the file unread.
    if (const std::int32_t line = r.scanner.not_text_line(); line > 0) {
        report_line(r, line, zazo_err_meas_file_not_text);
        return zazo_err_meas_file_not_text;
    }
    r.clear_slots();

    // A failed read keeps what the record held before it, and nothing of its own. Every change to the
    // record happens inside the run, so that storage running out anywhere in the read puts it back too.
    const Cond_value status = r.checkpoint.run([&] {
        // Table and chart as they are: each mode reserves only what it fills, at "BEGIN_DATA".
        if (values == nullptr) {
            values = std::make_unique<Meas_value_table>();
        }
        if (chart == nullptr) {
            chart = std::make_unique<Meas_chart>();
        }
        chart->color_type = meas_color_cmyk;
        chart->strip_count = 1;
        chart->row_count = 0;
        if (text == nullptr || values->count() > 0) {
            String_desc name;
            dsc_init_encode_ansi_n(&name, &file_name);
            if (r.measurement_mode) {
                dsc_assign_n(&values->name, &name);
                if (reset_spectra != 0) {
                    r.checkpoint.set_spectra_aside();
                    this->reset_spectra();
                }
            } else {
                dsc_assign_n(&chart->name, &name);
            }
        }
        dont_verify = 0;
        const Cond_value lines = read_lines(r);
        if (!cond_ok(lines)) {
            report_line(r, r.scanner.line_number(), lines);
            return lines;
        }
        return finish_read(r);
    });
    // The record is the read's now, past putting back: a hand-over that could run out of storage would
    // leave the read by an exception with the record changed (a chart carrying the new file's name).
    static_assert(std::is_nothrow_move_assignable_v<Print_settings>);
    if (cond_ok(status) && print_settings != nullptr) {
        *print_settings = std::move(*read_settings);
    }
    return status;
}

void meas_derive_row_lengths(Meas_file* file) noexcept
{
    if (file->values != nullptr && file->values->row_length <= 0) {
        std::int32_t longest = 0;
        for (std::int32_t i = 0; i < file->values->count(); ++i) {
            longest = std::max(longest, chart_label_position(&file->values->record_at(i)->name));
        }
        file->values->row_length = longest;
    }
    if (file->chart != nullptr && file->chart->row_length <= 0) {
        std::int32_t longest = 0;
        for (std::int32_t i = 0; i < file->chart->patch_count(); ++i) {
            longest = std::max(longest, chart_label_position(&file->chart->patch_at(i)->name));
        }
        file->chart->row_length = longest;
    }
}

bool meas_chart_values_valid(const Meas_file& file, bool compare_count) noexcept
{
    const Meas_chart* chart = file.chart.get();
    if (chart == nullptr || chart->patch_count() == 0) {
        return false;
    }
    if (compare_count && (file.values == nullptr || file.values->count() != chart->patch_count())) {
        return false;
    }
    const float top = chart->color_type == meas_color_rgb ? rgb_value_max : percent_value_max;
    const std::int32_t channels = chart->channel_count();
    for (std::int32_t i = 0; i < chart->patch_count(); ++i) {
        const auto& v = chart->patch_at(i)->values;
        for (std::int32_t c = 0; c < channels; ++c) {
            const float x = v[static_cast<std::size_t>(c)];
            if (!(x >= 0.0F && x <= top)) {
                return false;
            }
        }
    }
    return true;
}
