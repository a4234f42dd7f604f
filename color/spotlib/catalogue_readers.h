// The catalogue's file readers and its writer. Each reader takes the 16-bit path of one file, appends
// its named colours to the catalogue (color_catalogue.h) and sets the catalogue's description fields
// (path, title, copyright, comment and alias lines) from it. Results: 1 when at least one colour was
// taken, 0 when none was or the content was refused, otherwise the file layer's status (the open's
// failure, rms_eof at the end of the file) as each reader states. Colours taken before such a status
// stay in the catalogue.
//
// Each reader empties the catalogue's messages first. A refused file gives the catalogue nothing, its
// description fields included, and its messages say why with the file and the line: a colour table in
// error (the table's messages), a library that does not load (its error text), and for the .ai, .lcp
// and .acf readers a line longer than catalogue_line_max bytes (a line is one line, never read piece
// by piece as several) or a value no float holds (num_read_real: beyond the float range, "inf",
// "nan"), both answered 0. These three look for their marker texts anywhere in a line.
#ifndef LUMORA_COLOR_SPOTLIB_CATALOGUE_READERS_H
#define LUMORA_COLOR_SPOTLIB_CATALOGUE_READERS_H

#include <cstddef>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// The longest line of an .ai, .lcp or .acf file, in bytes: as long as a colour table's.
inline constexpr std::size_t catalogue_line_max = 4095;

// A colour table (color_table.h): CMYK when it has CMYK_C, CMYK_M, CMYK_Y and CMYK_K; else Lab from
// LAB_L, LAB_A, LAB_B; else Lab from LAB_L with chroma and hue in degrees (LCH_C or LAB_C, LCH_H or
// LAB_H). A failed read is returned as it is and changes nothing. The description fields are taken only
// when a colour was taken or the table has alias lines.
[[nodiscard]] Cond_value book_read_color_table(const String_desc* path);
// An Illustrator swatch export: the "%%CMYKCustomColor" block after the "%!PS-Adobe-3.0",
// "%%Creator: Adobe Illustrator" and "%%Title:" lines; cyan, magenta, yellow and black 0..1 and the
// name in parentheses. 1 or 0 when a line ends the block; rms_eof when the file ends first.
[[nodiscard]] Cond_value book_read_ai(const String_desc* path);
// A device-profile colour list: the CMYK (or CMY) "Colors = {" block of the "DevColors" part, as many
// colour lines as its "Count" announces (or to the "}"); 0 for a count below 1 or another data type.
[[nodiscard]] Cond_value book_read_lcp(const String_desc* path);
// An ACF colour file: after the "ACF" line the title, header lines to "Data", then groups of three lines
// (cyan, magenta, yellow and black 0..1; a skipped line; the name). Ends only with the failed line
// read's status (rms_eof at the end of the file).
[[nodiscard]] Cond_value book_read_acf_file(const String_desc* path);

// A spot-colour library of any kind the library loads (CSpotcolorGradFileBase::LoadFile): each ink with
// a 100 % entry on its first ramp gives a CMYK entry of that entry's values, named with the ink's name
// in UTF-8; the catalogue takes the library's name, copyright, remarks (one comment line) and path.
// 0 when the library does not load (the catalogue untouched) or a name cannot be encoded (the entries
// taken before it stay); else 1, also when no ink has a 100 % entry.
[[nodiscard]] Cond_value book_read_scgx(const String_desc* path);

// Writes the catalogue as a colour table with the columns CMYK_C, CMYK_M, CMYK_Y and CMYK_K in whole
// percent (truncated): a process colour's definition values, any other entry's channels. The new
// file replaces the old one only when it was written whole: a failed save leaves the previous file as
// it was. 0 for an empty catalogue (nothing written); 1; else the status of the open, of the first
// failed line, of the close or of the replacement.
[[nodiscard]] Cond_value book_write_cmyk_table(const String_desc* path);

#endif  // LUMORA_COLOR_SPOTLIB_CATALOGUE_READERS_H
