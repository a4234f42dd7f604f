// Pieces the line-oriented library readers share (.scg, .lab, .lcp): the record loop over a text
// stream, numbers as the library texts write them, the data-format line and the data row.
#ifndef LUMORA_COLOR_SPOTLIB_LIBRARY_ROWS_INTERNAL_H
#define LUMORA_COLOR_SPOTLIB_LIBRARY_ROWS_INTERNAL_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/spotlib_text_internal.h"
#include "color/spotlib/tint_batch_internal.h"
#include "rtl/system/file_stream.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"

namespace spotlib_detail {

// A record is read into a buffer of this size, so a line holds at most 1023 bytes.
inline constexpr std::size_t slib_line_buffer = 1024;

inline constexpr const char16_t* msg_expected_sample_id =
    u"file !AS; line !UL; expected \"Sample_ID\" in DATA_FORMAT-definition";
inline constexpr const char16_t* msg_expected_format_colon =
    u"file !AS; line !UL; expected \":\" in DATA_FORMAT-definition";
inline constexpr const char16_t* msg_more_than_one_format = u"file !AS; line !UL; more than one DATA_FORMAT-definition";
inline constexpr const char16_t* msg_expected_begin_format = u"file !AS; line !UL; expected \"BEGIN_DATA_FORMAT\"";
inline constexpr const char16_t* msg_expected_data_colon = u"file !AS; line !UL; expected \":\" in DATA-definition";
inline constexpr const char16_t* msg_tint_range = u"file !AS; line !UL; tint out of range";
inline constexpr const char16_t* msg_component_count =
    u"file !AS; line !UL; expected !UL components but found !UL in DATA-definition";

// A number as the library texts write it (num_read_real, white space skipped, a comma taken as the
// decimal point): a value no float holds is refused.
[[nodiscard]] Num_real read_number(std::string_view text);

// The data-format line "Sample_ID : NAME ...": its further words, upper-cased, appended to the columns.
// Null, or the message of the fault.
[[nodiscard]] const char16_t* read_format_line(std::string_view line, std::vector<std::string>* columns);

// The reading of data rows: the columns in force and the ink the rows go into.
struct Data_rows {
    CSpotcolorGradFileBase* library = nullptr;
    std::vector<std::string> columns;
    std::int32_t current_ink = -1;     // index of the ink the last row created; -1 before the first row
    bool trim_identifier_end = false;  // .lab: the sample identifier is trimmed at both ends
    // The current ink's later rows, placed into its first ramp when another ink starts or the
    // reading ends (place_rows).
    Tint_batch pending;
    // A row's values, all read before the row changes the library; kept for the next row's.
    std::vector<float> values;
};

// The outcome of a data row: no message, or the message with its counts.
struct Row_fault {
    const char16_t* message = nullptr;
    std::uint32_t expected = 0;
    std::uint32_t found = 0;
};

// One data row "NAME_TINT : v1 v2 ..." into the library (see the readers for the rules). A row that
// is refused (no ":", a tint outside 0..100, a value no float holds, a value count other than the
// column count) changes nothing: every check is made before the row adds its ink or entry.
[[nodiscard]] Row_fault read_data_row(Data_rows* rows, std::string_view line);
// Places the rows still pending into the current ink. The readers call it when the reading ends.
void place_rows(Data_rows* rows);

// The library's error text := the message with the path and the line number, then further numbers.
template <class... Counts>
void set_line_error(CSpotcolorGradFileBase* library, const String_desc& path, const char16_t* message,
                    std::uint32_t line, Counts... counts)
{
    fao_format_w(&library->error_text, message, &path, line, counts...);
}

// The library's error text := "file PATH; line N; " and the stream's message for a record that could not
// be read.
void set_read_error(CSpotcolorGradFileBase* library, const String_desc& path, std::uint32_t line, Cond_value status);

// The record loop of the text readers: every non-empty record of the stream goes to
// `line(text, number)` until the end of the file. True at the end; false when `line` refuses a record,
// when a line is longer than 1023 bytes, or when a record cannot be read (the error text then says why:
// only the end completes a file).
// *lines_read, when given, is the number of records read.
template <class Line>
bool feed_record_lines(CSpotcolorGradFileBase* library, const String_desc& path, File_stream* stream, Line&& line,
                       std::uint32_t* lines_read = nullptr)
{
    std::array<char, slib_line_buffer> buffer{};
    Record_lines lines(stream, buffer);
    for (;;) {
        std::string_view text;
        const Cond_value status = lines.next(&text);
        text = trim(text);
        if (lines_read != nullptr) {
            *lines_read = lines.number();
        }
        if (status == rms_eof) {
            return true;
        }
        if (status == rms_rtb) {
            set_line_error(library, path, msg_line_too_long, lines.number(),
                           static_cast<std::uint32_t>(lines.longest()));
            return false;
        }
        if (!cond_ok(status)) {
            set_read_error(library, path, lines.number() + 1, status);
            return false;
        }
        if (!text.empty() && !line(text, lines.number())) {
            return false;
        }
    }
}

}  // namespace spotlib_detail

#endif  // LUMORA_COLOR_SPOTLIB_LIBRARY_ROWS_INTERNAL_H
