// Color_table: the colour-table text files of the colour-data folder (".vkr"). A title, a copyright line,
// comment lines, an optional block of alias lines, a data-format line naming the value columns, and rows
// of a name and one number per column, in the manner of the CGATS.17 data-exchange text ("Sample_ID"
// column head, keyword blocks):
//
//     Special inks
//     Copyright: Kelm
//     ; a comment, allowed anywhere
//     BEGIN_ALIAS_NAMES
//     Weiss=White
//     END_ALIAS_NAMES
//     BEGIN_DATA_FORMAT
//     Sample_ID   :   CMYK_C  CMYK_M  CMYK_Y  CMYK_K
//     END_DATA_FORMAT
//     BEGIN_DATA
//     Opaque White :  0   0   0   0
//     END_DATA
//
// With the ":" after "Sample_ID" a row name runs to the row's first ":" and may hold blanks; without it
// the name ends at the first tab or blank. Values take "," as well as "." for the decimal point; a word
// that begins with no number reads 0.
//
// Tables are shared by counted references: ctab_new hands out the first, ctab_release drops one and the
// last frees the table with its rows. Rows returned by the queries are borrowed from the table and valid
// until it next changes.
#ifndef LUMORA_COLOR_SPOTLIB_COLOR_TABLE_H
#define LUMORA_COLOR_SPOTLIB_COLOR_TABLE_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// The longest line a table may hold, in bytes. A longer line is a line in error that ends the reading,
// never read piece by piece as several lines.
inline constexpr std::size_t ctab_line_max = 4095;
// The row name of a table written without a title.
inline constexpr std::string_view ctab_untitled = "*no*name*";

struct Ctab_row {
    String_desc name;    // 8-bit
    Float_array values;  // one per column, in column order
};

struct Color_table {
    std::int32_t references = 0;
    String_desc path{dsc_type_w};
    String_desc messages;  // the errors of the last read, separated by CR LF
    String_desc title;
    String_desc copyright;
    Desc_array_n comments;  // lines beginning with ";", kept whole
    Desc_array_n aliases;   // name=alias lines of the alias block
    std::vector<std::unique_ptr<Ctab_row>> rows;
    Desc_array_n columns;  // the data format's column names, without "Sample_ID"
};

// A new empty table for the 16-bit path, with one reference.
[[nodiscard]] Color_table* ctab_new(const String_desc* path);
// One more reference; the table.
Color_table* ctab_add_ref(Color_table* table) noexcept;
// Drops the holder's reference and nulls the holder; the last one frees the table.
void ctab_release(Color_table** holder) noexcept;

struct Ctab_releaser {
    void operator()(Color_table* table) const noexcept { ctab_release(&table); }
};
// A holder of one reference.
using Ctab_ref = std::unique_ptr<Color_table, Ctab_releaser>;

// Reads the file of the table's path. Messages, columns and rows start empty; title, copyright, comments
// and aliases are overwritten or appended to. The open's status when every line was good; 0 when any
// line was in error (the messages say which; good rows stay); the open's failure status, the table then
// unchanged; zazo_vmgeterr when the line buffer cannot be had. Every row kept holds one value per
// column: a row whose value count is not the column count, a row with a value no float holds
// (num_read_real: beyond the float range, "inf", "nan"), a row before the data format and a data-format
// line after a row are lines in error. A line longer than ctab_line_max is in error and ends the
// reading.
[[nodiscard]] Cond_value ctab_read(Color_table* table);
// Writes the table to its path (see the header comment for the form), as a new file that replaces the
// old one only when it was written whole: a failed save leaves the previous file as it was. 1; else the
// open's failure status, the status of the first failed write, the close's or the replacement's.
[[nodiscard]] Cond_value ctab_write(const Color_table* table);

// The name as a file writes it: between double quotes when it is empty, begins or ends with white space
// or holds one of the special characters; else between parentheses when it holds a double quote or
// begins with "(" and ends with ")"; else unchanged.
void ctab_quote_name(std::string_view name, std::string_view specials, String_desc* out);

// Row i, borrowed; null outside 0..count-1.
[[nodiscard]] Ctab_row* ctab_get_row(Color_table* table, std::int32_t i) noexcept;
// The first row of the name: byte for byte when exact, else without regard to case; null when none.
[[nodiscard]] Ctab_row* ctab_find_row(Color_table* table, std::string_view name, bool exact);
// The index of the last column of the name (case ignored); -1 when none.
[[nodiscard]] std::int32_t ctab_find_column(const Color_table* table, std::string_view name);
// *out = column i's name; empty outside the range.
void ctab_column_name(const Color_table* table, std::int32_t i, String_desc* out);
// The index of the column of that name; a new column is inserted at the position (the end when it is
// negative or not below the column count), every row getting a 0 there.
std::int32_t ctab_add_column(Color_table* table, std::string_view name, std::int32_t position);
// Puts CMYK_C, CMYK_M, CMYK_Y and CMYK_K in front where they are missing.
void ctab_add_cmyk_columns(Color_table* table);
// A new unattached row with an empty name and a 0 for every column.
[[nodiscard]] std::unique_ptr<Ctab_row> ctab_new_row(const Color_table* table);
// Inserts a copy of the row at i (the end when i is negative or above the row count); the copy.
Ctab_row* ctab_insert_row(Color_table* table, std::int32_t i, const Ctab_row& row);
// Replaces row i by a copy of the row: 1; 0 when i is outside the rows or the row's value count is not
// the column count.
int ctab_set_row(Color_table* table, std::int32_t i, const Ctab_row& row);
// Frees row i: i, or -1 outside the range.
std::int32_t ctab_remove_row(Color_table* table, std::int32_t i) noexcept;
// Frees the given row (searched from the end): its index, or -1 when the table does not hold it.
std::int32_t ctab_remove_row_ptr(Color_table* table, const Ctab_row* row) noexcept;

#endif  // LUMORA_COLOR_SPOTLIB_COLOR_TABLE_H
