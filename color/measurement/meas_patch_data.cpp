// The "PATCH_DATA" text of a chart-measuring tool: header keywords, each with its value in token 0 of
// the line after it, then, from the line "PATCH_DATA" to the end of the text, one patch per line with
// three colour values. Only CMYK charts are read; their values are taken as Lab.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>

#include "color/measurement/chart_labels.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_file_internal.h"
#include "color/measurement/meas_read_checkpoint_internal.h"
#include "color/measurement/meas_text_scanner.h"
#include "rtl/text/text_encoding.h"

namespace {

// Keywords whose value line is read and not kept.
constexpr std::string_view ignored_keywords[] = {"VERSION",   "DEVICE_ID",    "COLOR_SPACE_ID",
                                                 "IS_LINEAR", "IS_SCRAMBLED", "DEVICE_NAME"};
// Records the table makes room for at least when it grows line by line.
constexpr std::int32_t first_record_room = 64;

enum class Patch_data_state { before_header, header, data };

struct Patch_data_reader {
    Meas_file& file;
    Meas_text_scanner scanner;
    bool from_text = false;
    bool has_columns = false;  // "COLOR_SPACE_NAME" was CMYK: tokens 0, 1 and 2 are Lab
    std::int32_t patch_count = 0;
};

bool is_ignored_keyword(const Meas_text_scanner& s)
{
    return std::any_of(std::begin(ignored_keywords), std::end(ignored_keywords),
                       [&s](std::string_view keyword) { return s.token_is(0, keyword) == 0; });
}

// The records a text holds when its PATCH_COUNT is right; a bound only (see records_to_reserve).
std::int32_t announced_patch_count(const Patch_data_reader& r)
{
    std::int64_t n = std::max(r.scanner.token_int(0), 0);
    if (r.from_text) {
        n += r.file.values->count();
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, Meas_value_table::max_records));
}

// The records "PATCH_DATA" makes room for: those announced, but no more than the lines that follow
// (a header cannot make a small text take a large block; rows beyond grow the table as they come).
std::int32_t records_to_reserve(const Patch_data_reader& r)
{
    const std::int32_t first_row = r.from_text ? r.file.values->count() : 0;
    return first_row + r.scanner.count_lines_until({}, std::max(r.patch_count - first_row, 0));
}

// One header line (the keyword's value line consumed with it): 1 to go on, 0 to end the read with 0,
// 2 when the data part begins.
int header_line(Patch_data_reader& r)
{
    Meas_text_scanner& s = r.scanner;
    if (is_ignored_keyword(s)) {
        static_cast<void>(s.next_line());
        return 1;
    }
    if (s.token_is(0, "COLOR_SPACE_NAME") == 0) {
        if (s.next_line() == 0 || s.token_is(0, "CMYK") != 0) {
            return 0;
        }
        r.has_columns = true;
        return 1;
    }
    if (s.token_is(0, "PATCH_COUNT") == 0) {
        r.patch_count = s.next_line() != 0 ? announced_patch_count(r) : (r.from_text ? r.file.values->count() : 0);
        return 1;
    }
    if (s.token_is(0, "PATCH_DATA") == 0) {
        // The reader fills value records only; the chart keeps what it had. A text adds records after
        // those the table holds and leaves them as they are (a file's were set aside before the read).
        if (r.file.values->reserve(records_to_reserve(r)) == 0) {
            throw std::bad_alloc();
        }
        if (!r.from_text) {
            r.file.values->set_count(0);
        }
        return 2;
    }
    return 1;
}

// One data line: a record labelled A<n>. false when a value lies beyond the float range or the table
// is full; std::bad_alloc when storage cannot be had.
bool data_line(Patch_data_reader& r)
{
    Meas_value_table& table = *r.file.values;
    const std::int32_t index = table.count();
    if (index >= table.capacity()) {
        if (index >= Meas_value_table::max_records) {
            return false;
        }
        const std::int32_t room = std::max(
            first_record_room, index < Meas_value_table::max_records / 2 ? index * 2 : Meas_value_table::max_records);
        if (table.reserve(room) == 0) {
            throw std::bad_alloc();
        }
    }
    Meas_value* record = table.record_at(index);
    record->reset_values();
    record->row = 1;
    record->position = static_cast<std::int16_t>(std::min<std::int32_t>(index + 1, INT16_MAX));
    chart_patch_label(index + 1, 1, &record->name);
    if (r.has_columns) {
        const Num_real l = r.scanner.token_real(0);
        const Num_real a = r.scanner.token_real(1);
        const Num_real b = r.scanner.token_real(2);
        if (l.status == Num_real_status::refused || a.status == Num_real_status::refused ||
            b.status == Num_real_status::refused) {
            return false;
        }
        record->lab = {l.value, a.value, b.value};
    }
    table.set_count(index + 1);
    return true;
}

// The lines of the text: false when one ends the read (a colour space other than CMYK, a value beyond
// the float range), and when the text ends before its data part: lines
// that never reach "PATCH_HEADER" are not patch data, and a header that never reaches "PATCH_DATA" is
// cut short. Either would otherwise pass for a chart of no patches. A text without a line that holds
// a token is an empty chart.
bool read_lines(Patch_data_reader& r)
{
    Patch_data_state state = Patch_data_state::before_header;
    bool any_line = false;
    while (r.scanner.next_line() != 0) {
        any_line = true;
        switch (state) {
        case Patch_data_state::before_header:
            if (r.scanner.token_is(0, "PATCH_HEADER") == 0) {
                state = Patch_data_state::header;
            }
            break;
        case Patch_data_state::header: {
            const int step = header_line(r);
            if (step == 0) {
                return false;
            }
            if (step == 2) {
                state = Patch_data_state::data;
            }
            break;
        }
        case Patch_data_state::data:
            if (!data_line(r)) {
                return false;
            }
            break;
        }
    }
    return state == Patch_data_state::data || !any_line;
}

}  // namespace

int Meas_file::read_patch_data(const char* text)
{
    // A failed read, or one that runs out of storage, leaves the record as it was.
    Meas_read_checkpoint checkpoint(*this);
    Patch_data_reader r{*this, {}, text != nullptr, false, 0};
    if (text != nullptr) {
        if (r.scanner.open_text(text) == 0 || values == nullptr) {
            return 0;
        }
    } else {
        r.scanner.csv = meas_is_csv_name(&value_file_name) ? 1 : 0;
        if (r.scanner.open_file(&value_file_name) == 0) {
            return 0;
        }
    }
    // A NUL would end the lines there, with the rest of the file unread.
    if (r.scanner.not_text_line() > 0) {
        return 0;
    }
    const Cond_value status = checkpoint.run([&]() -> Cond_value {
        if (text == nullptr) {
            // A file fills a table of its own: the records the table had are set aside, as is its row
            // length.
            if (values == nullptr) {
                values = std::make_unique<Meas_value_table>();
            } else {
                checkpoint.drop_records();
                values->row_length = 0;
            }
        }
        String_desc name;
        dsc_init_encode_ansi_n(&name, &value_file_name);
        dsc_assign_n(&values->name, &name);
        return read_lines(r) ? 1 : 0;
    });
    if (!cond_ok(status)) {
        return 0;
    }
    meas_derive_row_lengths(this);
    return 1;
}
