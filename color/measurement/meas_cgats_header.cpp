// The header lines of a CGATS / IT8.7 measurement file (ANSI CGATS.17 keyword lines) and of the
// header block of instrument CSV exports: texts, measuring conditions, chart layout, channel
// descriptions, the printer description and the device layout records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "color/measurement/meas_cgats_internal.h"
#include "color/measurement/meas_dates.h"
#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_scan_internal.h"
#include "color/values/color_value_text_parse.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

namespace {

// Channel numbers a "LGOMCCHANNEL" line may name (from 1) and a "ChannelInfo" line (from 0).
constexpr std::int32_t mcc_last_channel = 31;
// A "ChannelInfo" number is itself the index of the channel name, while a "LGOMCCHANNEL" number n
// goes to index n - 1. The two ranges therefore reach indexes 0 .. 31 and 0 .. 30.
constexpr std::int32_t channel_info_last = 31;
// The first word of a "WEIGHTING_FUNCTION" value is read up to this length; a longer word is cut.
constexpr std::size_t weighting_word_max = 127;
// Spectral samples of a channel's solid in a "LGOMCCHANNEL" line.
constexpr std::int32_t ink_sample_max = Meas_file::default_samples;

// The rest of a keyword after its prefix as a whole decimal in first .. last; -1 otherwise.
std::int32_t numbered(const char* rest, std::int32_t first, std::int32_t last)
{
    if (rest == nullptr) {
        return -1;
    }
    const String_desc view = meas_view_of(rest);
    std::int32_t n = 0;
    // The whole rest must be the number: "LGOMCCHANNEL5" gives 5, while "LGOMCCHANNEL5x" and
    // "LGOMCCHANNEL32" give -1. The callers test the sign before they form an index, so such a
    // line counts as handled but changes nothing.
    if (!num_parse_int_whole(&view, &n) || n < first || n > last) {
        return -1;
    }
    return n;
}

void set_text_w(String_desc* target, const char* text)
{
    dsc_decode_ansi_cstr_w(target, text);
}

// The next blank-separated word of the text, and the text after it.
std::string_view next_word(std::string_view* text) noexcept
{
    std::string_view s = meas_trim_blanks(*text);
    // Without a blank the search gives npos, which min turns into the text's size: the last word
    // is returned whole and the text becomes empty. "10 20" gives "10" and leaves " 20", whose
    // leading blank the next call trims. The result points into the caller's text and is not
    // zero-terminated, hence the std::string copies where a C string is needed.
    const std::size_t end = std::min(s.find_first_of(" \t"), s.size());
    *text = s.substr(end);
    return s.substr(0, end);
}

// A "LGOMCCHANNEL" line: the channel's ink name, the spectrum of its solid and its CMYK substitute.
void read_mcc_channel(Cgats_reader& r, std::int32_t n, std::string_view value)
{
    Meas_chart& chart = r.chart();
    const auto t = static_cast<std::size_t>(n - 1);
    std::string_view part;
    if (meas_wildcard_capture("*InkName = '(*)'*", value, &part)) {
        chart.set_channel_name(n - 1, std::string(part).c_str());
    }
    if (meas_wildcard_capture("*InkSample = '[(*)]*", value, &part)) {
        // A table that holds spectra keeps them: a copied chart (or one a failed read put back) has
        // room for its rows in use only, and gets room for every channel beside them.
        Spectral_table& spectra = chart.ink_spectra;
        // Only a table without samples is initialised. Doing it for each line would lose the
        // spectra that earlier "LGOMCCHANNEL" lines stored for other channels.
        if (spectra.samples() == 0) {
            static_cast<void>(spectra.init(Meas_file::default_samples, Meas_file::default_first_nm,
                                           Meas_file::default_step_nm, meas_max_channels));
        } else {
            static_cast<void>(spectra.reserve_rows(meas_max_channels));
        }
        // One number per comma: "0.1, 0.2" stores 0.1 as sample 0, leaves " 0.2", and stores 0.2
        // as sample 1. Numbers beyond ink_sample_max are ignored, and a trailing comma adds no
        // sample.
        for (std::int32_t s = 0; s < ink_sample_max && !part.empty(); ++s) {
            const std::size_t comma = std::min(part.find(','), part.size());
            spectra.set_value(n - 1, s, r.read_real(meas_trim_blanks(part.substr(0, comma))));
            // The last number has no comma after it, so comma + 1 would exceed the size, which
            // remove_prefix does not allow.
            part.remove_prefix(std::min(comma + 1, part.size()));
        }
    }
    if (meas_wildcard_capture("*InkSubstitution = '(*)'*", value, &part)) {
        // The position of a word decides its ink; its first character is dropped unread. "C10 M20"
        // gives 10, 20, 0, 0, since missing words clear the remaining values. The test for an
        // empty word must stay, because substr(1) on an empty view throws.
        for (std::size_t k = 0; k < 4; ++k) {
            const std::string_view word = next_word(&part);
            chart.channel_cmyk[t][k] = word.empty() ? 0.0F : r.read_real(word.substr(1));
        }
    }
}

// "WEIGHTING_FUNCTION": "ILLUMINANT, D50" or "OBSERVER, 2 degree".
void read_weighting(Meas_file& file, std::string_view value)
{
    // The comma belongs to the first word, so it is part of the names compared below. Of
    // "OBSERVER, 2 degree" only "2" is passed on. Any other first word leaves illuminant and
    // observer as they were.
    const std::string_view first = next_word(&value).substr(0, weighting_word_max);
    if (first == "ILLUMINANT,") {
        file.illuminant = meas_illuminant_from_name(std::string(next_word(&value)).c_str());
    } else if (first == "OBSERVER,") {
        file.observer = meas_observer_from_text(std::string(next_word(&value)).c_str());
    }
}

// "Measurement Parameters" of an instrument export: token 5 names illuminant and observer, "D50_2".
void read_measurement_parameters(Cgats_reader& r)
{
    if (r.scanner.token_count() < 6) {
        return;
    }
    const std::string_view word = r.scanner.token_view(5);
    const std::size_t underscore = word.find('_');
    if (underscore != std::string_view::npos) {
        r.file.observer = meas_observer_from_text(std::string(word.substr(underscore + 1)).c_str());
    }
    // "D50_2" gives observer "2" and illuminant "D50". Without an underscore the position is npos,
    // so the whole word names the illuminant and the observer keeps its value.
    r.file.illuminant = meas_illuminant_from_name(std::string(word.substr(0, underscore)).c_str());
}

// Each entry must remain a string literal: the matching one is later passed on through data() as a
// C string and needs its terminating zero.
constexpr std::array<std::string_view, 9> chart_families{
    "IT8.7", "IT8.7/1", "IT8.7/2", "IT8.7/4", "LOGO_ECI2002", "IS12642", "LOGO_IS12642", "LOGO_IS126422", "ISO12642-2",
};

// True when the line was one of the printer keywords, even if its values could not be used, so
// that cgats_header_line looks no further. Every keyword handled here also marks the file as
// having a printer description.
bool read_printer_description(Cgats_reader& r)
{
    Meas_info& info = r.file.printer_info;
    const Meas_text_scanner& s = r.scanner;
    static constexpr std::array<std::pair<std::string_view, String_desc Meas_info::*>, 7> texts{{
        {"PRINTER_MODEL", &Meas_info::printer_model},
        {"PRINTER_SERIAL", &Meas_info::serial_number},
        {"PRINTER_STATE", &Meas_info::state},
        {"PRINTER_TIME", &Meas_info::time},
        {"PRINTER_PAPER", &Meas_info::paper},
        {"PRINTER_ICC_TARGET", &Meas_info::icc_target},
        {"PRINTER_CC_TABLE", &Meas_info::conversion_table},
    }};
    for (const auto& [keyword, field] : texts) {
        // token_is gives 0 for a match, in the manner of strcmp, here and in all the tests below.
        if (s.token_is(0, keyword) == 0) {
            set_text_w(&(info.*field), r.value());
            r.file.has_printer_info = 1;
            return true;
        }
    }
    if (s.token_is(0, "PRINTER_FINISHER") == 0) {
        set_text_w(&info.finisher, r.value());
        info.finisher_values = {s.token_int(2), s.token_int(3)};
        r.file.has_printer_info = 1;
        return true;
    }
    if (s.token_is(0, "PRINTER_INK") == 0) {
        const std::int32_t n = s.token_int(1);
        // The ink number comes from the file and becomes an array index, so it is checked first. A
        // line with a number out of range stores no ink but still counts as handled.
        if (n >= 0 && n < meas_info_max_inks) {
            Meas_info_ink& ink = info.inks[static_cast<std::size_t>(n)];
            set_text_w(&ink.name, s.token(2) != nullptr ? s.token(2) : "");
            ink.values = {s.token_int(3), s.token_int(4)};
            info.ink_count = n + 1;
        }
        r.file.has_printer_info = 1;
        return true;
    }
    return false;
}

// The layout records: a length no float holds refuses the line (Cgats_reader::value_refused).
bool read_layout_record(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    Meas_chart& chart = r.chart();
    if (s.token_is(0, "iSis_INFO") == 0 || s.token_is(0, "DSCA_INFO") == 0) {
        // A value written without quotes arrives in several tokens.
        std::string body(r.value());
        // A blank in the first value token shows that the value was quoted and is complete.
        // Otherwise the later tokens are joined with single blanks: tokens "1", "2", "3" after the
        // keyword become "1 2 3".
        if (body.find(' ') == std::string::npos) {
            for (std::int32_t i = 2; i < s.token_count(); ++i) {
                body += ' ';
                body += s.token_view(i);
            }
        }
        const String_desc view = meas_view_of(body);
        // The parser's result is dropped because the line counts as handled either way; a refused
        // number is reported through value_refused alone. The view borrows body, which must
        // outlive the call.
        static_cast<void>(chart.isis_info.parse(&view, &r.value_refused));
        return true;
    }
    const String_desc value = meas_view_of(r.value_view());
    if (s.token_is(0, "Tolerance_INFO") == 0) {
        static_cast<void>(chart.tolerance.parse_info(&value, &r.value_refused));
    } else if (s.token_is(0, "HPDJZ_INFO") == 0) {
        static_cast<void>(chart.hpdjz_info.parse(&value, &r.value_refused));
    } else if (s.token_is(0, "EPSONSP_INFO") == 0) {
        static_cast<void>(chart.epsonsp_info.parse(&value, &r.value_refused));
    } else if (s.token_is(0, "CANONSPM_INFO") == 0) {
        static_cast<void>(chart.canonspm_info.parse(&value, &r.value_refused));
    } else if (s.token_is(0, "KMFD9_INFO") == 0) {
        static_cast<void>(chart.kmfd9_info.parse(&value, &r.value_refused));
    } else if (s.token_is(0, "ICCOLOR_CSV") == 0) {
        chart.csv_info.set_raw_line(&value);
    } else {
        return false;
    }
    return true;
}

bool read_texts(Cgats_reader& r)
{
    Meas_file& f = r.file;
    static constexpr std::array<std::pair<std::string_view, String_desc Meas_file::*>, 12> texts{{
        {"TARGET_NAME", &Meas_file::target_name},
        {"DESCRIPTOR", &Meas_file::descriptor},
        {"MEASUREMENT", &Meas_file::measurement},
        {"FILTER", &Meas_file::filter_text},
        {"USER", &Meas_file::user},
        {"CUSTOMER", &Meas_file::customer},
        {"JOB", &Meas_file::job},
        {"PROOFER", &Meas_file::proofer},
        {"INFO", &Meas_file::info},
        {"ORIGINATOR", &Meas_file::originator},
        {"CP_SERIAL_NUM", &Meas_file::serial_number},
        {"DE_FORMULA", &Meas_file::de_formula},
    }};
    const Meas_text_scanner& s = r.scanner;
    for (const auto& [keyword, field] : texts) {
        if (s.token_is(0, keyword) == 0) {
            set_text_w(&(f.*field), r.value());
            return true;
        }
    }
    const bool csv = s.csv != 0;
    // An absent token is null, so it is replaced by an empty text before it reaches the text and
    // date functions below.
    const char* t2 = s.token(2) != nullptr ? s.token(2) : "";
    if (s.token_is(0, "CREATED") == 0) {
        dsc_assign_cstr_n(&f.created_text, r.value());
        dsc_append_cstr_n(&f.created_text, " ");
        dsc_append_cstr_n(&f.created_text, t2);
        // The text was already put together from tokens 1 and 2, so no text target is passed. The
        // "Date & Time" line below hands over created_text instead.
        f.created_time = meas_parse_date(r.value(), t2, nullptr);
    } else if (csv && s.token_is(0, "Date & Time") == 0) {
        f.created_time = meas_parse_date(r.value(), t2, &f.created_text);
    } else if (s.token_is(0, "DEVICE") == 0 || s.token_is(0, "INSTRUMENTATION") == 0) {
        dsc_assign_cstr_n(&f.device, r.value());
    } else if (csv && s.token_is(0, "Instrument Configuration") == 0) {
        dsc_assign_cstr_n(&f.device, r.value());
        dsc_append_cstr_n(&f.device, " ; Serial number ");
        dsc_append_cstr_n(&f.device, t2);
    } else {
        return false;
    }
    return true;
}

// "SPOT_ID": "id name", or a name alone whose id is its place among the spot columns.
void read_spot_id(Cgats_reader& r)
{
    // These lines must precede the data format: format_column looks up each "SPOT_" column by the
    // id stored here and skips a column whose id it does not find.
    const std::string_view value = r.value_view();
    const std::size_t blank = value.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        // With two spots already listed, a bare name gets the id "3" and is then matched by the
        // column "SPOT_3".
        const std::string id = std::to_string(r.spots.size() + 1);
        r.spots.set_or_add(id.c_str(), std::string(value).c_str());
        return;
    }
    // "7 Orange" has its blank at 1 and its name at 2, giving id "7" and name "Orange". If only
    // blanks follow the id, min keeps the start within the text and the name is empty.
    const std::size_t name = std::min(value.find_first_not_of(" \t", blank), value.size());
    r.spots.set_or_add(std::string(value.substr(0, blank)).c_str(), std::string(value.substr(name)).c_str());
}

}  // namespace

// Never null, so callers can build a std::string or a view from it directly; a line with the
// keyword alone gives an empty text.
const char* Cgats_reader::value() const noexcept
{
    const char* t = scanner.token(1);
    return t != nullptr ? t : "";
}

float Cgats_reader::read_real(std::string_view text)
{
    const Num_real number = meas_read_real(text);
    // The flag is only ever raised here, so a later good number on the line cannot hide an earlier
    // refused one. Unlike wavelength_of, this also raises it for a refused word without digits.
    value_refused = value_refused || number.status == Num_real_status::refused;
    return number.value;
}

float Cgats_reader::column_float(std::int32_t column)
{
    // A negative column means that the format does not have it. It reads as 0 and does not raise
    // value_refused.
    return column < 0 ? 0.0F : read_real(scanner.token_view(column));
}

// True when the keyword belongs here, even if its value was unusable or does not apply in the
// current mode. False leaves the line to the other readers of cgats_header_line.
bool meas_read_header_keyword(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    Meas_file& f = r.file;
    Meas_chart& chart = r.chart();
    const bool m = r.measurement_mode;
    // In measurement mode the length goes to the value table, and cgats_begin_data copies it to
    // the chart if patches are stored too. With a length of 10, place puts entry 23 in row 3 at
    // position 4. A length below 1, such as the -1 set for "IT8.7/3", puts all entries in row 1.
    if (s.token_is(0, "LGOROWLENGTH") == 0) {
        (m ? r.values().row_length : chart.row_length) = s.token_int(1);
    } else if (s.token_is(0, "LGONUMCOLUMNS") == 0) {
        if (!m) {
            chart.row_count = s.token_int(1);
        }
    } else if (s.token_is(0, "IT8.7/3") == 0) {
        (m ? r.values().row_length : chart.row_length) = -1;
    } else if (s.token_is(0, "NumberOfStrips") == 0) {
        chart.strip_count = s.token_int(1);
    } else if (s.token_is(0, "Vrk_NUMBER_OF_SETS_ORIG") == 0) {
        chart.file_set_count = s.token_int(1);
    } else if (s.token_is(0, "NUMBER_OF_SETS") == 0) {
        // Taken as an upper bound only: "BEGIN_DATA" reserves no more rows than its block holds lines.
        std::int64_t n = std::max<std::int64_t>(s.token_int(1), -1);
        if (r.from_text) {
            // A caller's text in measurement mode adds to the records already held, so the bound
            // becomes a total: 20 records and 50 announced sets give 70. first_room subtracts the
            // held records again. The sum is made in 64 bits and capped before it is narrowed.
            n += m ? r.values().count() : chart.patch_count();
        }
        r.expected = static_cast<std::int32_t>(std::min<std::int64_t>(n, Meas_value_table::max_records));
    } else if (s.token_is(0, "MEASUREMENT_SOURCE") == 0) {
        // The parser gets a writable copy of its own, so the scanner's token stays as it was read.
        std::string text(r.value());
        static_cast<void>(meas_parse_source(text.data(), &f.illuminant, &f.observer, &f.filter, &f.condition));
    } else if (s.csv != 0 && s.token_is(0, "Measurement Parameters") == 0) {
        read_measurement_parameters(r);
    } else if (s.token_is(0, "ILLUMINANT") == 0 || s.token_is(0, "Illumination") == 0 ||
               s.token_is(0, "ILLUMINATION_NAME") == 0) {
        // Illuminant and observer can be set by several keywords, "WEIGHTING_FUNCTION" among them.
        // Each assignment replaces the previous one, so the order of the lines in the file
        // matters.
        f.illuminant = meas_illuminant_from_name(r.value());
    } else if (s.token_is(0, "OBSERVER") == 0 || s.token_is(0, "OBSERVER_ANGLE") == 0) {
        f.observer = meas_observer_from_text(r.value());
    } else if (s.token_is(0, "CONDITION") == 0 || s.token_is(0, "MEASUREMENT_CONDITION") == 0 ||
               s.token_is(0, "MEASUREMENT_MODE") == 0) {
        dsc_assign_cstr_n(&f.condition, r.value());
    } else if (s.token_is(0, "WEIGHTING_FUNCTION") == 0) {
        read_weighting(f, r.value_view());
    } else if (s.token_is(0, "TARGET_TYPE") == 0) {
        dsc_assign_cstr_n(&chart.target_type, r.value());
    } else if (s.token_is(0, "SAMPLE_BACKING") == 0) {
        set_text_w(&f.sample_backing, r.value());
    } else if (const char* rest = s.token_has_prefix(0, "LGOMCCHANNEL")) {
        const std::int32_t n = numbered(rest, 1, mcc_last_channel);
        if (n > 0) {
            read_mcc_channel(r, n, r.value_view());
        }
    } else if (const char* info = s.token_has_prefix(0, "ChannelInfo")) {
        const std::int32_t n = numbered(info, 0, channel_info_last);
        // This name only fills a gap: one already set, for example by "INKNAME_" or
        // "LGOMCCHANNEL", is kept, whereas those two overwrite. The test of n comes first because
        // it guards the index. The name ends at the first comma.
        if (n >= 0 && dsc_is_empty_n(&chart.channel_names[static_cast<std::size_t>(n)])) {
            const std::string_view value = r.value_view();
            chart.set_channel_name(n, std::string(value.substr(0, std::min(value.find(','), value.size()))).c_str());
        }
    } else if (const char* ink = s.token_has_prefix(0, "INKNAME_")) {
        const std::int32_t n = numbered(ink, 1, meas_max_channels);
        if (n > 0) {
            chart.set_channel_name(n - 1, r.value());
        }
    } else {
        const auto family = std::find_if(chart_families.begin(), chart_families.end(),
                                         [&s](std::string_view name) { return s.token_is(0, name) == 0; });
        if (family == chart_families.end()) {
            return false;
        }
        dsc_assign_cstr_n(&chart.target_type, family->data());
    }
    return true;
}

// Tries the readers in turn until one takes the line. The branches with empty bodies have done
// their work in the condition. Block keywords change r.state, which decides how the following
// lines are read. An unknown keyword is skipped with status 1; errors come only from failed
// storage, the instrument header and the start of the data block.
Cond_value cgats_header_line(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    Meas_file& f = r.file;
    if (meas_read_header_keyword(r)) {
        return 1;
    }
    if (s.token_is(0, "SPOT_ID") == 0) {
        read_spot_id(r);
    } else if (read_layout_record(r)) {
    } else if (s.token_is(0, "BEGIN_DATA_ACTUAL_VALUES") == 0) {
        r.state = Cgats_state::actual_values;
    } else if (s.token_is(0, "DONTVERIFY") == 0) {
        f.dont_verify = 1;
    } else if (s.token_is(0, "MEDIA_RELATIV_WP") == 0) {
        f.media_relative_d50 = r.value_view().find("D50") != std::string_view::npos ? 1 : 0;
    } else if (read_texts(r) || read_printer_description(r)) {
    } else if (s.token_is(0, "Vrk_PAPER_WHITE") == 0) {
        // A Lab text ("L95.2A0.3B-2.1"); one that does not read, a number no float holds among them,
        // refuses the line rather than giving a paper white the file does not state. Blank: not given.
        const std::string_view text = meas_trim_blanks(r.value_view());
        const String_desc value = meas_view_of(text);
        std::array<float, 3> lab{};
        // The paper white is replaced only after a complete read: "L95.2A0.3B-2.1" gives 95.2,
        // 0.3, -2.1. A failed read leaves the earlier one in place.
        if (cval_parse_lab8(lab, &value) == 1) {
            f.paper_white = {lab[0], lab[1], lab[2]};
        } else if (!text.empty()) {
            r.value_refused = true;
        }
    } else if (s.token_is(0, "BEGIN_DATA_FORMAT") == 0) {
        // A new format starts without the columns of an earlier one, which would otherwise point
        // at the wrong tokens of the new data lines.
        r.clear_slots();
        if (r.measurement_mode) {
            // The spectra must be set aside before init empties the table, since the checkpoint
            // could not keep them afterwards. The wavelengths are then appended one by one as the
            // format names its spectral columns.
            r.checkpoint.set_spectra_aside();
            if (f.spectra.init(0, 0.0F, 0.0F, 0) == 0) {
                return zazo_vmgeterr;
            }
        }
        // add_spectral records the first spectral column only while this is negative, and
        // add_value counts its samples from that column.
        r.first_spectral = -1;
        // Columns are numbered on across the lines of one format: after a first line of 5 names,
        // the second line starts at column 5.
        r.format_columns = 0;
        r.state = Cgats_state::format;
    } else if (s.csv != 0 && s.token_view(0).starts_with("Patch")) {
        return cgats_instrument_header(r);
    } else if (s.token_is(0, "BEGIN_DATA") == 0) {
        return cgats_begin_data(r);
    } else if (s.token_is(0, "BEGIN_DATA_EMISSION") == 0) {
        r.state = Cgats_state::emission;
    } else if (r.settings != nullptr) {
        // Reached only by lines that nothing above has taken, and only if the caller wants printer
        // settings. The result is dropped because an unknown keyword is no error.
        static_cast<void>(meas_read_printer_keyword(r));
    }
    return 1;
}
