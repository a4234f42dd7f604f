// The working state of one Meas_file::read_text: the scanner over the text, the checkpoint that puts
// the record back when the read fails, the column slots of the current data format, the spot columns,
// and what the header announced. Private to the module.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_CGATS_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_CGATS_INTERNAL_H

#include <array>
#include <cstdint>
#include <string_view>

#include "color/measurement/meas_file.h"
#include "color/measurement/meas_read_checkpoint_internal.h"
#include "color/measurement/meas_text_scanner.h"
#include "color/measurement/print_settings.h"
#include "color/measurement/spot_column.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/number_text.h"

// Column slots: the 0-based column of each quantity in the current data format, -1 when absent.
enum Cgats_slot : std::int32_t {
    slot_id = 0,
    slot_name = 1,
    slot_channel_1 = 2,  // channels 1 .. 32 in slots 2 .. 33
    slot_lab_l = 34,
    slot_lab_a,
    slot_lab_b,
    slot_xyz_x,
    slot_xyz_y,
    slot_xyz_z,
    slot_density,
    slot_target_l,
    slot_target_a,
    slot_target_b,
    slot_tol_caution,
    slot_tol_error,
    slot_gray,
    slot_is_spot,
    slot_target2_l,
    slot_target2_a,
    slot_target2_b,
    cgats_slot_count
};

enum class Cgats_state { header, format, data, actual_values, emission };

struct Cgats_reader {
    Meas_file& file;
    bool measurement_mode = false;
    bool from_text = false;  // scanning a caller's text rather than the file
    Print_settings* settings = nullptr;
    String_desc* messages = nullptr;
    // Taken before the read changes the record; the read announces to it what it replaces.
    Meas_read_checkpoint checkpoint;
    Meas_text_scanner scanner;
    Spot_column_array spots;
    std::array<std::int32_t, cgats_slot_count> slots{};
    std::int32_t first_spectral = -1;  // the first spectral column, -1 without
    // Columns the lines of the current data format named so far: CGATS numbers the fields of a format
    // spread over several lines in one sequence.
    std::int32_t format_columns = 0;
    float spectral_scale = 1.0F;
    std::int32_t expected = -1;  // data lines "NUMBER_OF_SETS" announced, -1 unknown
    bool store_patches = false;
    // Set when a value the current line gives was refused (read_real): the line, and so the file, is
    // then refused.
    bool value_refused = false;
    bool ink_limit_16_seen = false;
    Cgats_state state = Cgats_state::header;

    explicit Cgats_reader(Meas_file& target) : file(target), checkpoint(target) {}

    Meas_chart& chart() const noexcept { return *file.chart; }
    Meas_value_table& values() const noexcept { return *file.values; }
    // Token 1, or the empty text.
    const char* value() const noexcept;
    std::string_view value_view() const noexcept { return scanner.token_view(1); }
    // The float that begins the text by the measurement files' number rule (meas_read_real, the
    // library's one reader of data values); 0 when it begins with no number. A value no float holds
    // (beyond the float range, "inf", "nan") reads 0 and sets value_refused.
    float read_real(std::string_view text);
    // read_real of the token in the column; 0 when the column is -1 or the line is shorter.
    float column_float(std::int32_t column);
    // column_float of the slot's column.
    float slot_float(std::int32_t slot) { return column_float(slots[static_cast<std::size_t>(slot)]); }
    bool has(std::int32_t slot) const noexcept { return slots[static_cast<std::size_t>(slot)] >= 0; }
    void clear_slots() noexcept { slots.fill(-1); }
};

// The header state: one line; the state may change. 1, or the status that ends the read.
[[nodiscard]] Cond_value cgats_header_line(Cgats_reader& reader);
// The keywords of the header table; true when the line was one of them.
bool meas_read_header_keyword(Cgats_reader& reader);
// The "Vrk_" printer keywords into the reader's print settings; true when the line was one of them.
bool meas_read_printer_keyword(Cgats_reader& reader);
// The format state and the instrument column header: one line. 1, or the status that ends the read.
[[nodiscard]] Cond_value cgats_format_line(Cgats_reader& reader);
[[nodiscard]] Cond_value cgats_instrument_header(Cgats_reader& reader);
// "BEGIN_DATA": room for the rows the data block holds and the choice of what the data lines fill.
[[nodiscard]] Cond_value cgats_begin_data(Cgats_reader& reader);
// The data state: one line. 1, or the status that ends the read.
[[nodiscard]] Cond_value cgats_data_line(Cgats_reader& reader);

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_CGATS_INTERNAL_H
