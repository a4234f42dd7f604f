// The data format and data blocks of CGATS / IT8.7 measurement files (ANSI CGATS.17: the column
// names between BEGIN_DATA_FORMAT and END_DATA_FORMAT, one line per patch between BEGIN_DATA and
// END_DATA), and the column header of instrument CSV exports.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_cgats_internal.h"
#include "color/measurement/meas_file_internal.h"
#include "color/measurement/meas_keywords.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/number_text.h"

namespace {

// What a column name says of the chart besides its slot.
enum class Type_effect { none, cmyk, cmy, rgb, gray };

struct Column_name {
    std::string_view name;
    std::int32_t slot;
    Type_effect effect = Type_effect::none;
};

// The first row whose name matches (ignoring case) wins; the second target set is read after the
// first, so a line carrying both keeps the second.
constexpr std::array<Column_name, 35> column_names{{
    {"SampleID", slot_id},
    {"Sample_ID", slot_id},
    {"SampleName", slot_name},
    {"Sample_Name", slot_name},
    {"CMYK_C", slot_channel_1, Type_effect::cmyk},
    {"CMYK_M", slot_channel_1 + 1},
    {"CMYK_Y", slot_channel_1 + 2},
    {"CMYK_K", slot_channel_1 + 3},
    {"CMY_C", slot_channel_1, Type_effect::cmy},
    {"CMY_M", slot_channel_1 + 1},
    {"CMY_Y", slot_channel_1 + 2},
    {"RGB_R", slot_channel_1, Type_effect::rgb},
    {"RGB_G", slot_channel_1 + 1},
    {"RGB_B", slot_channel_1 + 2},
    {"LAB_L", slot_lab_l},
    {"LAB_A", slot_lab_a},
    {"LAB_B", slot_lab_b},
    {"LAB_L2", slot_lab_l},
    {"LAB_A2", slot_lab_a},
    {"LAB_B2", slot_lab_b},
    {"XYZ_X", slot_xyz_x},
    {"XYZ_Y", slot_xyz_y},
    {"XYZ_Z", slot_xyz_z},
    {"DENSITY", slot_density},
    {"TARGET_LAB_L", slot_target_l},
    {"TARGET_LAB_A", slot_target_a},
    {"TARGET_LAB_B", slot_target_b},
    {"TOL_CAUTION", slot_tol_caution},
    {"TOL_ERROR", slot_tol_error},
    {"GRAY", slot_gray, Type_effect::gray},
    {"GREY", slot_gray, Type_effect::gray},
    {"IS_SPOT", slot_is_spot},
    {"LAB_L_TARGET", slot_target2_l},
    {"LAB_A_TARGET", slot_target2_a},
    {"LAB_B_TARGET", slot_target2_b},
}};

// Spectral column prefixes, tried in this order; the first that matches decides.
constexpr std::array<std::string_view, 5> spectral_prefixes{"NM_", "NM", "SPECTRAL_NM_", "SPECTRAL_NM", "SPECTRAL_"};

// Wavelengths a spectral column may name, both exclusive.
constexpr float spectral_lowest_nm = 0.0F;
constexpr float spectral_highest_nm = 1000.0F;
// The scale of an instrument export's spectral values, which it writes in percent.
constexpr float instrument_spectral_scale = 0.01F;
// Room a full table or chart grows by, at least, when the header announced fewer lines.
constexpr std::int32_t least_growth = 256;
// One row limit serves the value table and the chart alike (first_room).
static_assert(Meas_chart::max_patches == Meas_value_table::max_records);

void apply(Meas_chart& chart, Type_effect effect) noexcept
{
    switch (effect) {
    case Type_effect::cmyk:
        chart.color_type = meas_color_cmyk;
        chart.channels = 4;
        break;
    case Type_effect::cmy:
        chart.color_type = meas_color_cmyk;
        chart.channels = 3;
        break;
    case Type_effect::rgb:
        chart.color_type = meas_color_rgb;
        chart.channels = 3;
        break;
    case Type_effect::gray:
        chart.color_type = meas_color_gray;
        chart.channels = 1;
        break;
    case Type_effect::none:
        break;
    }
}

bool in_spectral_range(float nm) noexcept
{
    return nm > spectral_lowest_nm && nm < spectral_highest_nm;
}

// The wavelength a column name (or the part after a spectral prefix) gives, 0 when it gives none: a
// word ("Info", "nan") names no wavelength, but a number beyond the float range ("1e999") is a value
// no float holds, and refuses the line.
float wavelength_of(Cgats_reader& r, std::string_view name)
{
    const Num_real nm = meas_read_real(name);
    // A refused number holds digits, a refused word none.
    const std::string_view refused = nm.status == Num_real_status::refused ? name.substr(0, nm.used) : "";
    if (refused.find_first_of("0123456789") != std::string_view::npos) {
        r.value_refused = true;
    }
    return nm.value;
}

// A whole decimal of 1 .. meas_max_channels, else -1.
std::int32_t channel_number(std::string_view text)
{
    const String_desc view = meas_view_of(text);
    std::int32_t n = 0;
    return num_parse_int_whole(&view, &n) && n >= 1 && n <= meas_max_channels ? n : -1;
}

// An n-colour column: n channels, this one channel k.
void set_ncolor_column(Cgats_reader& r, std::int32_t n, std::int32_t k, std::int32_t column) noexcept
{
    r.chart().color_type = meas_color_ncolor;
    r.chart().channels = n;
    r.slots[static_cast<std::size_t>(slot_channel_1 + k - 1)] = column;
}

// A spectral column at `column`: 0 when its wavelength is refused.
[[nodiscard]] bool add_spectral(Cgats_reader& r, float nm, std::int32_t column)
{
    if (r.first_spectral < 0) {
        r.first_spectral = column;
    }
    return r.file.spectra.append_wavelength(nm) != 0;
}

// Token m of the format line names data column `column`.
Cond_value format_column(Cgats_reader& r, std::int32_t m, std::int32_t column)
{
    const Meas_text_scanner& s = r.scanner;
    const std::string_view name = s.token_view(m);
    for (const Column_name& row : column_names) {
        if (meas_same_word(name, row.name)) {
            r.slots[static_cast<std::size_t>(row.slot)] = column;
            apply(r.chart(), row.effect);
            return 1;
        }
    }
    if (r.measurement_mode) {
        for (std::string_view prefix : spectral_prefixes) {
            if (const char* rest = s.token_has_prefix(m, prefix)) {
                const float nm = wavelength_of(r, rest);
                if (in_spectral_range(nm)) {
                    return add_spectral(r, nm, column) ? 1 : zazo_err_meas_file_format;
                }
                break;
            }
        }
    }
    if (const char* spot_id = s.token_has_prefix(m, "SPOT_")) {
        if (Spot_column* spot = r.spots.find(spot_id)) {
            spot->column = column;
        }
        return 1;
    }
    std::string before;
    if (const char* after = s.token_split_at(m, "CLR_", &before)) {
        const std::int32_t n = channel_number(before);
        const std::int32_t k = channel_number(after);
        if (n > 0 && k > 0) {
            set_ncolor_column(r, n, k, column);
        }
        return 1;
    }
    if (const char* rest = s.token_has_prefix(m, "PC")) {
        const std::string_view text(rest);
        const std::size_t underscore = text.find('_');
        if (underscore != std::string_view::npos) {
            const std::int32_t n = channel_number(text.substr(0, underscore));
            const std::int32_t k = channel_number(text.substr(underscore + 1));
            if (n > 0 && k > 0) {
                set_ncolor_column(r, n, k, column);
            }
        }
    }
    return 1;
}

// "END_DATA_FORMAT": spot columns stand in for missing process channels; a chart needs a column for
// every channel.
Cond_value end_format(Cgats_reader& r)
{
    Meas_chart& chart = r.chart();
    const bool process_channel = std::any_of(r.slots.begin() + slot_channel_1, r.slots.begin() + slot_channel_1 + 4,
                                             [](std::int32_t column) { return column >= 0; });
    if (!process_channel && r.spots.size() > 3) {
        // A chart holds at most meas_max_channels channels (slots 2 .. 33).
        if (r.spots.size() > meas_max_channels || !chart.set_channel_count(r.spots.size())) {
            return zazo_err_meas_file_format;
        }
        for (std::int32_t i = 0; i < r.spots.size(); ++i) {
            chart.set_channel_name(i, &r.spots[i].color_name);
            r.slots[static_cast<std::size_t>(slot_channel_1 + i)] = r.spots[i].column;
        }
        r.spots.clear();
    }
    if (!r.measurement_mode) {
        for (std::int32_t c = 0; c < chart.channel_count(); ++c) {
            if (!r.has(slot_channel_1 + c)) {
                return zazo_err_meas_file_format;
            }
        }
    }
    r.state = Cgats_state::header;
    return 1;
}

// Room for one more entry beyond `count`, growing by an eighth (at least least_growth) so that a file
// without a line count still reads in linear time. 1; zazo_dtblimout when the storage already holds
// `max` entries; zazo_vmgeterr when storage cannot be had.
template <class Reserve>
Cond_value room_for_one(std::int32_t count, std::int32_t capacity, std::int32_t max, Reserve reserve)
{
    if (count < capacity) {
        return 1;
    }
    if (count >= max) {
        return zazo_dtblimout;
    }
    const std::int64_t wanted = std::int64_t{count} + std::max(count / 8, least_growth);
    return reserve(static_cast<std::int32_t>(std::min<std::int64_t>(wanted, max))) != 0 ? 1 : zazo_vmgeterr;
}

// Entry i of a per-record array (density, gray), which grows to the value table's capacity when it is
// shorter, so that it keeps a value for every row read whatever the header announced. False when
// storage cannot be had.
bool hold_entry(std::vector<float>& array, std::int32_t i, std::int32_t capacity)
{
    const auto at = static_cast<std::size_t>(i);
    return at < array.size() || meas_resize_array(array, std::max(at + 1, static_cast<std::size_t>(capacity)));
}

// The rows "BEGIN_DATA" makes room for: the lines the data block holds, counted ahead, or as many as
// were announced when that is fewer (a header cannot make a small file take a large block; rows beyond
// grow the storage as they come). A file that announces nothing gets room for its lines all the same,
// rather than growing row by row. zazo_dtblimout in `status` when the block holds more lines than a
// value table or chart takes, so that such a file is refused before anything is reserved for it.
std::int32_t first_room(const Cgats_reader& r, Cond_value* status)
{
    // A caller's text in measurement mode adds its rows after the records already held.
    const std::int32_t first_row = r.measurement_mode && r.from_text ? r.values().count() : 0;
    const std::int32_t limit = Meas_value_table::max_records - first_row;
    const std::int32_t lines = r.scanner.count_lines_until("END_DATA", limit + 1);
    *status = lines > limit ? zazo_dtblimout : 1;
    if (r.expected < 0) {
        return first_row + std::min(lines, limit);
    }
    return first_row + std::min(lines, std::max(r.expected - first_row, 0));
}

// Before the density or gray array is written: the checkpoint keeps the record's own. False when
// storage cannot be had.
bool may_write_arrays(Cgats_reader& r)
{
    return !(r.has(slot_density) || r.has(slot_gray)) || r.checkpoint.keep_arrays();
}

// Row and position of entry i in rows of r patches (one row when r is below 1).
void place(std::int32_t i, std::int32_t r, std::int32_t* row, std::int32_t* position) noexcept
{
    if (r >= 1) {
        *row = i / r + 1;
        *position = i % r + 1;
    } else {
        *row = 1;
        *position = i + 1;
    }
}

std::int16_t narrow16(std::int32_t v) noexcept
{
    return static_cast<std::int16_t>(std::min<std::int32_t>(v, std::numeric_limits<std::int16_t>::max()));
}

// The triple's components whose columns exist.
void read_triple(Cgats_reader& r, std::int32_t first_slot, Float3* out)
{
    float* parts[] = {&out->x, &out->y, &out->z};
    for (std::int32_t c = 0; c < 3; ++c) {
        if (r.has(first_slot + c)) {
            *parts[c] = r.slot_float(first_slot + c);
        }
    }
}

void read_name(const Cgats_reader& r, std::int32_t row, std::int32_t position, String_desc* name)
{
    if (r.has(slot_name)) {
        meas_set_text(name, r.scanner.token_view(r.slots[slot_name]));
    } else {
        chart_patch_label(position, row, name);
    }
}

Cond_value add_value(Cgats_reader& r)
{
    Meas_value_table& table = r.values();
    const std::int32_t i = table.count();
    const Cond_value room = room_for_one(i, table.capacity(), Meas_value_table::max_records,
                                         [&table](std::int32_t n) { return table.reserve(n); });
    if (!cond_ok(room)) {
        return room;
    }
    Meas_value& v = *table.record_at(i);
    std::int32_t row = 1;
    std::int32_t position = 1;
    place(i, table.row_length, &row, &position);
    v.row = narrow16(row);
    v.position = narrow16(position);
    const Meas_patch* patch = r.chart().patch_at(i);
    if (r.from_text && patch != nullptr && i < r.chart().patch_count() && !dsc_is_empty_n(&patch->name)) {
        dsc_assign_n(&v.name, &patch->name);
    } else {
        read_name(r, row, position, &v.name);
    }
    read_triple(r, slot_lab_l, &v.lab);
    read_triple(r, slot_xyz_x, &v.xyz);
    Meas_file& f = r.file;
    if (r.first_spectral >= 0) {
        // Grown with the records; set_value would otherwise grow the table by a fixed step.
        static_cast<void>(room_for_one(i, f.spectra.capacity(), Meas_value_table::max_records,
                                       [&f](std::int32_t n) { return f.spectra.reserve_rows(n); }));
        const float scale = r.spectral_scale;
        for (std::int32_t s = 0; s < f.spectra.samples(); ++s) {
            f.spectra.set_value(i, s, r.column_float(r.first_spectral + s) * scale);
        }
    }
    const auto at = static_cast<std::size_t>(i);
    if (!may_write_arrays(r)) {
        return zazo_vmgeterr;
    }
    for (auto [slot, array] : {std::pair{slot_density, &f.density}, std::pair{slot_gray, &f.gray}}) {
        if (r.has(slot)) {
            if (!hold_entry(*array, i, table.capacity())) {
                return zazo_vmgeterr;
            }
            (*array)[at] = r.slot_float(slot);
        }
    }
    read_triple(r, slot_target_l, &v.target_lab);
    read_triple(r, slot_target2_l, &v.target_lab);
    v.tol_caution = r.slot_float(slot_tol_caution);
    v.tol_error = r.slot_float(slot_tol_error);
    table.set_count(i + 1);
    return 1;
}

Cond_value add_patch(Cgats_reader& r)
{
    Meas_chart& chart = r.chart();
    const std::int32_t k = chart.patch_count();
    const Cond_value room = room_for_one(k, chart.capacity(), Meas_chart::max_patches,
                                         [&chart](std::int32_t n) { return chart.reserve_patches(n); });
    if (!cond_ok(room)) {
        return room;
    }
    Meas_patch& patch = *chart.patch_at(k);
    const Meas_text_scanner& s = r.scanner;
    patch.id = r.has(slot_id) ? s.token_int(r.slots[slot_id]) : k + 1;
    std::int32_t row = 1;
    std::int32_t position = 1;
    place(k, chart.row_length, &row, &position);
    patch.row = narrow16(row);
    patch.position = narrow16(position);
    read_name(r, row, position, &patch.name);
    const std::int32_t channels = chart.channel_count();
    for (std::int32_t c = 0; c < channels; ++c) {
        std::int32_t slot = slot_channel_1 + c;
        // A gray chart's one channel may come from the gray column.
        if (channels == 1 && !r.has(slot)) {
            slot = slot_gray;
        }
        patch.values[static_cast<std::size_t>(c)] = r.slot_float(slot);
    }
    // A slot reused from an earlier data block keeps no spot of its own.
    dsc_clear_n(&patch.spot_name);
    patch.spot_value = 0.0F;
    for (const Spot_column& spot : r.spots) {
        if (spot.column < 0) {
            continue;
        }
        const float tint = r.column_float(spot.column);
        if (tint > 0.0F) {
            dsc_assign_n(&patch.spot_name, &spot.color_name);
            patch.spot_value = tint;
            r.file.has_spot_values = 1;
        }
    }
    if (r.has(slot_is_spot) && s.token_int(r.slots[slot_is_spot]) == 1) {
        dsc_assign_n(&patch.spot_name, &patch.name);
        patch.spot_value = 100.0F;
        r.file.has_spot_values = 1;
    }
    chart.set_patch_count(k + 1);
    return 1;
}

// Whether the format gives the chart's device values: every channel, or for one channel the gray
// column.
bool format_has_channels(const Cgats_reader& r)
{
    const std::int32_t n = r.chart().channel_count();
    if (n < 1) {
        return false;
    }
    if (n == 1) {
        return r.has(slot_gray) || r.has(slot_channel_1);
    }
    for (std::int32_t c = 0; c < n; ++c) {
        if (!r.has(slot_channel_1 + c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Cond_value cgats_format_line(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    if (s.token_is(0, "END_DATA_FORMAT") == 0) {
        return end_format(r);
    }
    // A data line keeps no more columns than a line keeps tokens, so a longer format could only be
    // read in part.
    if (s.line_cut() || r.format_columns > Meas_text_scanner::max_tokens - s.token_count()) {
        return zazo_err_meas_file_format;
    }
    for (std::int32_t m = 0; m < s.token_count(); ++m) {
        const Cond_value status = format_column(r, m, r.format_columns + m);
        if (!cond_ok(status)) {
            return status;
        }
    }
    r.format_columns += s.token_count();
    return 1;
}

Cond_value cgats_instrument_header(Cgats_reader& r)
{
    const Meas_text_scanner& s = r.scanner;
    if (s.line_cut()) {
        return zazo_err_meas_file_format;
    }
    Meas_file& f = r.file;
    r.clear_slots();
    r.checkpoint.set_spectra_aside();
    if (f.spectra.init(0, 0.0F, 0.0F, 0) == 0) {
        return zazo_vmgeterr;
    }
    r.first_spectral = -1;
    r.spectral_scale = instrument_spectral_scale;
    r.slots[slot_name] = 0;
    // Exports carry one block of columns per measuring condition; only M2 (UV excluded, ISO 13655) is
    // read.
    bool reading = false;
    for (std::int32_t m = 1; m < s.token_count(); ++m) {
        std::string_view name = s.token_view(m);
        if (name.starts_with("(M")) {
            reading = name.starts_with("(M2)");
            if (!reading) {
                continue;
            }
            dsc_assign_cstr_n(&f.condition, "M2");
            name.remove_prefix(4);
        }
        if (!reading) {
            continue;
        }
        static constexpr std::array<std::pair<std::string_view, std::int32_t>, 6> quantities{{
            {"L*", slot_lab_l},
            {"a*", slot_lab_a},
            {"b*", slot_lab_b},
            {"X", slot_xyz_x},
            {"Y", slot_xyz_y},
            {"Z", slot_xyz_z},
        }};
        const auto* q = std::find_if(quantities.begin(), quantities.end(),
                                     [name](const auto& entry) { return entry.first == name; });
        if (q != quantities.end()) {
            r.slots[static_cast<std::size_t>(q->second)] = m;
            continue;
        }
        // Chart mode reads no spectra, so the name is not read as a wavelength.
        if (r.measurement_mode) {
            const float nm = wavelength_of(r, name);
            if (in_spectral_range(nm) && !add_spectral(r, nm, m)) {
                return zazo_err_meas_file_format;
            }
        }
    }
    r.state = Cgats_state::data;
    return 1;
}

Cond_value cgats_begin_data(Cgats_reader& r)
{
    Meas_file& f = r.file;
    Cond_value status = 1;
    const std::int32_t room = first_room(r, &status);
    if (!cond_ok(status)) {
        return status;
    }
    r.state = Cgats_state::data;
    if (!r.measurement_mode) {
        // Chart mode fills the chart's patches only, in place of those it had.
        r.checkpoint.drop_patches();
        if (r.chart().reserve_patches(room) == 0) {
            return zazo_vmgeterr;
        }
        r.store_patches = true;
        return 1;
    }
    const bool spectral = r.first_spectral >= 0 && f.spectra.samples() > 0;
    const bool lab = r.has(slot_lab_l) && r.has(slot_lab_a) && r.has(slot_lab_b);
    const bool xyz = r.has(slot_xyz_x) && r.has(slot_xyz_y) && r.has(slot_xyz_z);
    if (!spectral && !lab && !xyz) {
        return zazo_err_meas_file_format;
    }
    // Measurement mode reserves the value records (a file's in place of those the table had, a caller's
    // text after them, leaving those as they are), and the chart's patches only when the format gives
    // the device values that fill them: a patch takes more room than a value record.
    if (!r.from_text) {
        r.checkpoint.drop_records();
    }
    if (r.values().reserve(room) == 0) {
        return zazo_vmgeterr;
    }
    const auto n = static_cast<std::size_t>(room);
    if (!may_write_arrays(r) || (r.has(slot_density) && f.density.size() < n && !meas_resize_array(f.density, n)) ||
        (r.has(slot_gray) && f.gray.size() < n && !meas_resize_array(f.gray, n))) {
        return zazo_vmgeterr;
    }
    if (spectral) {
        // Only spares the table its growth steps; set_value still grows it when this fails.
        static_cast<void>(f.spectra.reserve_rows(room));
    }
    if (r.store_patches || format_has_channels(r)) {
        r.store_patches = true;
        r.checkpoint.drop_patches();
        Meas_chart& chart = r.chart();
        if (chart.reserve_patches(room) == 0) {
            return zazo_vmgeterr;
        }
        chart.row_length = r.values().row_length;
        dsc_assign_n(&chart.name, &r.values().name);
    }
    return 1;
}

Cond_value cgats_data_line(Cgats_reader& r)
{
    if (r.scanner.token_is(0, "END_DATA") == 0) {
        r.state = Cgats_state::header;
        return 1;
    }
    // Values from a row missing its last columns would pass for measurements.
    if (r.scanner.line_cut()) {
        return zazo_err_meas_file_format;
    }
    if (r.measurement_mode) {
        const Cond_value status = add_value(r);
        if (!cond_ok(status)) {
            return status;
        }
    }
    return r.store_patches ? add_patch(r) : 1;
}
