// The chart-export description of a test chart ("ICCOLOR_CSV"): the measuring conditions and the
// geometry a chart-export tool needs to write the chart as a CSV chart (chart size, position bars, the
// patch array), and the check of a chart-export reference text.
//
// The description is sectioned text whose lines are joined by '|' so that it fits one record line.
#ifndef LUMORA_COLOR_MEASUREMENT_ICCOLOR_CSV_H
#define LUMORA_COLOR_MEASUREMENT_ICCOLOR_CSV_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

// Longest word of the description that parse keeps; a longer word is cut.
inline constexpr std::size_t iccolor_csv_word_max = 15;
// Longest of the three "Export-Format" words extract_csv_from_ref keeps.
inline constexpr std::size_t csv_ref_word_max = 63;

// The texts of the record (8-bit), by their number 1..24 less one.
enum Iccolor_csv_text : std::size_t {
    csv_density_standard = 0,
    csv_observer = 1,
    csv_illumination = 2,
    // 3 and 4: two texts that neither text form carries.
    csv_chart_size_x = 5,
    csv_chart_size_y,
    csv_small_bar_pos_x,
    csv_small_bar_pos_y,
    csv_small_bar_size_x,
    csv_small_bar_size_y,
    csv_large_bar_pos_x,
    csv_large_bar_pos_y,
    csv_large_bar_size_x,
    csv_large_bar_size_y,
    csv_last_valid_patch,
    csv_patch_array_a,
    csv_patch_array_b,
    csv_first_patch_pos_x,
    csv_first_patch_pos_y,
    csv_last_patch_pos_x,
    csv_last_patch_pos_y,
    csv_patch_size_x,
    csv_patch_size_y,
    csv_text_count,
};

struct Iccolor_csv_info {
    std::array<String_desc, csv_text_count> texts{};
    // The record's value as the CGATS reader found it.
    String_desc raw_line;

    // Empties the 24 texts (not the raw line).
    void reset() noexcept;
    // Any of the 24 texts non-empty.
    bool is_set() const noexcept;
    void set_raw_line(const String_desc* line);
    // `out` (8-bit) becomes the chart-export description: "[File]|Application=CSVMaker|..." with the
    // density standard, illumination, observer and texts 6 to 24 in their places.
    void export_text(String_desc* out) const;
    // `out` becomes the "ICCOLOR_CSV" line carrying the description.
    void write(String_desc* out) const;
    // Reads a description (its '|' taken as blanks) word by word against the fixed form: the 22 texts
    // the form carries become the words found in their places (cut to iccolor_csv_word_max
    // characters) or empty where the text ends or stops matching the form. Returns 1.
    int parse(const String_desc* description);
};

// Checks a chart-export reference text (lines separated by LF) for what an export needs: the chart
// type, file extension, export format, optics, density standard, illumination, observer, and a patch
// array or patch ids. `messages` (16-bit, optional) is emptied first.
//   zazo_erriccprof_norgb  no export format or no density standard ("extract_csv_from_ref bad CSV
//                          format"), or, without `strict`, an export format other than CIE-Lab,
//                          CIE-LCh, XYZ, Spectrum or Density ("... unknown export format ..."), or
//                          Density with a density standard other than ANSIA, ANSIM, ANSIT, DIN, DINNB
//                          ("... unknown density standard ..."); the message in `messages`
//   1                      the reference serves
//   0                      with `strict`: a working value is missing, or neither patch array nor ids
// Nothing else is changed.
[[nodiscard]] Cond_value extract_csv_from_ref(const String_desc* reference, std::uint8_t strict, String_desc* messages);

#endif  // LUMORA_COLOR_MEASUREMENT_ICCOLOR_CSV_H
