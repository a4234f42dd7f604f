// Meas_file: everything read from one measurement file: the header texts and measuring conditions,
// the paper white, the chart with its patches, and the measured values of the patches in a value
// table that runs parallel to the chart (record i and spectral row i belong to patch i), with
// per-record density, gray and auxiliary values.
//
// The record owns its chart, value table, spectra and arrays. One thread at a time. Storage: the
// growing operations report a failure as a result and leave the record as it was; copying texts may
// raise std::bad_alloc as every text of the library does.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_FILE_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_FILE_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "color/measurement/meas_chart.h"
#include "color/measurement/meas_value.h"
#include "color/measurement/spectral_table.h"
#include "color/measurement/meas_info.h"
#include "rtl/text/cond_value.h"
#include "rtl/text/dyn_array.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

class Colorant_list;
struct Print_settings;

// Four auxiliary values a strip reader keeps per patch.
using Meas_aux_record = std::array<float, 4>;

// One strip of measurements for Meas_file::store_strip.
struct Meas_strip {
    std::int32_t count = 0;          // n, the measurements of the strip
    std::span<const Float3> labs;    // n Lab values; empty: nothing is stored
    std::span<const float> spectra;  // n rows of `samples` values; empty: none
    std::int32_t samples = 0;
    float first_nm = 0.0F;  // wavelength of the first sample
    float step_nm = 0.0F;
    std::span<const Meas_aux_record> aux;  // n records; empty: none
    std::int32_t start = 0;                // where the strip starts
    std::int32_t total = 0;                // measured from the end: the count start is taken from
    std::int32_t scale = 1;
    bool one_apart = false;  // the strip's patches lie one apart
    bool reverse = false;    // the strip was measured from its end
};

// What a measurement file record says besides its storage of patches and values: the names of the
// files read, the header texts, the measuring conditions and the flags. A record of values, copied as
// a whole (a reader keeps a copy to put back when its read fails).
struct Meas_file_description {
    String_desc value_file_name{dsc_type_w};  // the file read as measured values
    String_desc chart_file_name{dsc_type_w};  // the file read as a chart description
    std::int32_t illuminant = 5;              // D50 (spectral_builtin.h numbers)
    std::int32_t observer = 2;                // 2 or 10 degrees
    std::int32_t filter = 1;
    String_desc condition;                   // measuring condition such as "M2"
    Float3 paper_white = meas_unset_triple;  // Lab ("Vrk_PAPER_WHITE"); L* -1: not given
    std::int32_t data_id = -1;               // "BEGIN_DATA_ACTUAL_VALUES" block id
    String_desc target_name{dsc_type_w};
    String_desc measurement{dsc_type_w};
    String_desc user{dsc_type_w};
    String_desc customer{dsc_type_w};
    String_desc job{dsc_type_w};
    String_desc info{dsc_type_w};
    String_desc proofer{dsc_type_w};
    String_desc created_text;       // "CREATED"
    std::int64_t created_time = 0;  // seconds since 1970
    String_desc device;             // "DEVICE" / "INSTRUMENTATION", serial number appended
    String_desc originator{dsc_type_w};
    String_desc serial_number{dsc_type_w};
    String_desc de_formula{dsc_type_w};
    String_desc filter_text{dsc_type_w};
    String_desc sample_backing{dsc_type_w};
    Meas_info printer_info;
    std::int32_t has_printer_info = 0;
    std::int32_t has_spot_values = 0;
    std::int32_t dont_verify = 0;
    std::int32_t media_relative_d50 = 0;
    std::int32_t skip_range_check = 0;
    std::int32_t set_count = 1;  // measured sets averaged into the values
    String_desc descriptor{dsc_type_w};
};

class Meas_file : public Meas_file_description {
public:
    // Spectra of a new or reset record: 36 samples from 380 nm in 10 nm steps, room for 2048 rows.
    static constexpr std::int32_t default_samples = 36;
    static constexpr float default_first_nm = 380.0F;
    static constexpr float default_step_nm = 10.0F;
    static constexpr std::int32_t default_spectral_rows = 2048;
    // Room a record without a chart makes for its first patch, and the growth of a full one.
    static constexpr std::int32_t first_patch_room = 512;
    static constexpr float patch_growth = 1.1F;

    std::unique_ptr<Meas_chart> chart;
    std::unique_ptr<Meas_value_table> values;
    Spectral_table spectra;                   // row i: the spectrum of patch i
    std::vector<float> density;               // "DENSITY" per record; empty: none
    std::vector<Meas_aux_record> aux_values;  // per record, from store_strip's caller; empty: none
    std::vector<float> gray;                  // "GRAY" / "GREY" per record; empty: none

    // A new record: every field at its default, spectra at the default sampling with room for
    // default_spectral_rows rows.
    Meas_file();
    // The same with room for `spectral_rows` rows (0 or more): a caller making many records that read
    // few spectra (the fuzz targets) spares the default room, which the readers grow into as they need.
    explicit Meas_file(std::int32_t spectral_rows);
    Meas_file(const Meas_file&) = delete;
    Meas_file& operator=(const Meas_file&) = delete;
    ~Meas_file();

    // Every field back to its default, chart, table and arrays freed, the printer block reset;
    // originator, serial_number, de_formula, sample_backing and descriptor keep their texts (they carry
    // over to the next file read into the record unless it sets them).
    void reset();
    // Room for n patches in chart and table (n raised to what they already hold), creating a missing
    // table and chart. 1, or 0 when storage cannot be had.
    [[nodiscard]] int reserve(std::int32_t n);
    // Copies the other record except serial_number, de_formula, sample_backing, the printer block and
    // its flag, and skip_range_check; chart, table and arrays follow the other's (freed where it has
    // none). 1, or 0 when storage runs out (the record is then partly copied).
    [[nodiscard]] int assign(const Meas_file& other);
    // Resets the record and takes a copy of the chart under the chart file name. 1, or 0 with no chart
    // when storage cannot be had.
    [[nodiscard]] int set_chart(const Meas_chart& source, const String_desc* name);
    // The other's chart file name and a copy of its chart (or no chart). 1, or 0 when storage cannot be
    // had.
    [[nodiscard]] int copy_chart_of(const Meas_file& other);
    // Room for the other chart's patches, then its colour type, channel count, channel names and CMYK
    // equivalents. 1; 0 without another chart or when storage cannot be had.
    [[nodiscard]] int copy_channels_of(const Meas_file& other);

    // Appends a patch (growing by first_patch_room, then by patch_growth): its device values (the
    // chart's channel count of them; empty: unset), measured Lab, spectrum (row `spectrum_row` of
    // `spectrum`, whose sampling the record's spectra take on), name (for patch and record), id (the
    // patch's index when negative) and reference Lab, each optional. 1, or zazo_picvmbadblo when the
    // record cannot grow.
    [[nodiscard]] Cond_value add_patch(std::span<const float> device_values, const Float3* lab,
                                       const Spectral_table* spectrum, std::int32_t spectrum_row,
                                       const String_desc* patch_name, std::int32_t id, const Float3* target_lab);
    // add_patch with a CMYK record stored Y, M, C, K; 0 unless a record is given and the chart is (or,
    // missing, will be) CMYK.
    [[nodiscard]] Cond_value add_cmyk_patch(const Meas_ymck* ymck, const Float3* lab, const Spectral_table* spectrum,
                                            std::int32_t spectrum_row, const String_desc* patch_name, std::int32_t id,
                                            const Float3* target_lab);
    // Removes n patches from `first` on from the chart, the value table, the spectra and the
    // per-record arrays (each kept within what it holds). Returns 1.
    int remove_patches(std::int32_t first, std::int32_t n);
    // Removes the patches at the given indexes (in any order; repeats count once) from the chart, the
    // value table, the spectra and the per-record arrays (each only the indexes it holds) in one pass,
    // as removing each of them from the highest down would.
    void remove_patches(std::span<const std::int32_t> indexes);
    // A new value table for the chart's patches (row length and name the chart's; record i named and
    // placed as patch i; count 0) and zeroed auxiliary values. 1; 0 without a chart or when storage
    // cannot be had (the old table is then gone).
    [[nodiscard]] int rebuild_value_table();
    // Deletes the value table, set_count 1, the spectra emptied to the default sampling.
    void drop_values();
    // Places the measurements of one strip into the chart's patches, in the order the strip was
    // measured in: for a CMYK chart with Lab values the order whose colours lie nearer the CMYK model's
    // estimate of the patches' device values (ties keep the forward order). Only patches the chart
    // has get values. 1, with `forward` (when given) telling the order used; 0 without a chart or
    // patches, for a strip whose spans are shorter than its count, or when storage cannot be had.
    [[nodiscard]] int store_strip(const Meas_strip& strip, bool* forward);
    // Puts patches and values into the order of the other chart, matching patches by their first four
    // device values exactly. 1; 0 with nothing changed unless the record has a chart of the other's
    // patch count and values for it and every patch of the other chart finds its match.
    [[nodiscard]] int reorder_like(const Meas_chart& other);
    // XYZ and Lab of every spectral row into the value records in use, under the illuminant and
    // observer given (0: the record's own). The result of spec_to_xyz_and_lab_status (1; zazo_vmgeterr
    // when storage runs out; 0, nothing written, for a sampling outside the observer's range); 0
    // without a value table.
    [[nodiscard]] Cond_value compute_colorimetry(std::int32_t illuminant_number, std::int32_t observer_number);

    // ---- Reading CGATS / IT8.7 text and instrument CSV exports (meas_cgats_reader.cpp).

    // Reads the file named by value_file_name (measurement mode, `measurement_mode` not 0) or
    // chart_file_name (chart mode), or, when `text` (NUL-terminated) is given, that text instead; a
    // caller's text extends what the record holds. Measurement mode fills the value table, spectra,
    // density and gray arrays, and the chart's patches when the data format gives every device
    // channel; chart mode fills the chart's patches. A file whose kind is ".csv" reads as an
    // instrument export. With `print_settings`, a read that succeeds replaces that record with the "Vrk_"
    // printer keywords it read over reset values (else they are ignored); ink-limit texts that do not read append their error text to
    // `messages` (16-bit, optional). With `reset_spectra` the spectra return to the default sampling
    // when the file name is taken over.
    // 1; zazo_err_meas_file_empty when nothing was read into the mode's target; zazo_dtblimout for a
    // data block of more rows than a value table or chart holds (Meas_value_table::max_records);
    // zazo_errreafil when the file cannot be read, or the file or text is larger than
    // Meas_text_scanner::max_text_bytes;
    // zazo_err_meas_file_not_text for a text that is not 8-bit text (it holds a NUL byte, as UTF-16
    // text does, or begins with a UTF-16 byte-order mark), refused before anything is read;
    // zazo_err_meas_file_format for a refused wavelength, missing value columns, a chart without a
    // column for every channel, a data format or data line of more columns than a line keeps
    // (Meas_text_scanner::max_tokens), which is refused rather than read in part, or a data value
    // beyond the float range ("1e999"). For these two `messages` receives "line N; " and the status's
    // message. Storage running out anywhere in the read, the colorimetry of its spectra included,
    // raises std::bad_alloc; it never becomes a status. A read that fails or runs out of storage
    // leaves the record as it was before the read: its description, chart (or none), value table (or
    // none), spectra and arrays, each in the object it was, with the same room; what the read stored
    // or reserved is freed. Storage follows the rows read: "BEGIN_DATA" makes room for the
    // lines the data block holds ("NUMBER_OF_SETS", when it announces fewer, for those), each mode
    // reserves only what it fills, and density and gray keep a value for every row read.
    [[nodiscard]] Cond_value read_text(int measurement_mode, const char* text, Print_settings* print_settings,
                                       String_desc* messages, int reset_spectra);

    // ---- Further readers of chart-measuring tools.

    // Reads a "PATCH_DATA" text: the file named by value_file_name (a new value table), or, when
    // `text` (NUL-terminated) is given, that text, which extends the value table the record has. Lines
    // before "PATCH_HEADER" are skipped; header keywords take their value from the next line; every
    // line after "PATCH_DATA" becomes a record labelled A1, A2, ... whose Lab comes from its first
    // three tokens when "COLOR_SPACE_NAME" was "CMYK". Row lengths are then derived from the labels.
    // 1 (also for a text without a line that holds a token: no records); 0 when the file or text
    // cannot be opened or is not 8-bit text (it holds a NUL byte or begins with a UTF-16 byte-order
    // mark), for a text without a value table, for lines that never reach "PATCH_HEADER" or a header
    // that never reaches "PATCH_DATA", for a colour space other than CMYK, and for a data line whose
    // value lies beyond the float range. Storage running out raises std::bad_alloc. A read that fails
    // or runs out of storage leaves the record as it was before it.
    [[nodiscard]] int read_patch_data(const char* text);
    // Reads the XML chart description named by chart_file_name (a strip reader's test chart): the
    // colour space of the root ("rgb", "cmyk", else n-colour with "channelCount" channels, 6 when
    // absent), the pages with the first page's columns and rows, each page's empty positions last in
    // its filling order, and the device values and ids of the used positions. Short strips (fewer
    // than 4 rows, and fewer rows than columns) are turned into rows. Patches and value records are
    // labelled by page and column; a "DeviceClass" of "iSis" sets the chart's isis_info. The load's
    // status; zazo_err_meas_file_format for a channel count outside 1 .. meas_max_channels, a first
    // page without positions or with more than the document can describe, or a length or device value
    // that no float holds (beyond the float range, "inf", "nan"; every number is read by num_read_real).
    // Storage running out raises std::bad_alloc. A read that fails or runs out of storage leaves the
    // record as it was before it: its chart (or none) with the same patches, its value table (or
    // none) with the same records and room.
    [[nodiscard]] Cond_value read_isis_xml();

    // Called for each negative spectral sample normalize_spectra clears: prlm_spectral_negative, the
    // value file name, the row, the wavelength and the value.
    using Spectral_report = void (*)(Cond_value status, const String_desc* file_name, std::int32_t row,
                                     float wavelength, float value);
    // Brings spectra read in percent or another power of ten to reflectance 0..1: over the rows that
    // have patches, a largest sample above 10 divides every sample by 100 when it is at most 200,
    // else by the power of ten (from 1000) that brings it within 2 (prlm_spectral_guess_range); then
    // negative samples become 0 (prlm_spectral_negative when one is -0.005 or below, `report` called
    // for each), and XYZ and Lab of the value records are computed from the spectra. zazo_vmgeterr
    // when storage runs out for the colorimetry; else the first failure status, else the
    // colorimetry's; prlm_spectral_not_found without spectral rows.
    [[nodiscard]] Cond_value normalize_spectra(Spectral_report report);

    // ---- The measured set as a whole (meas_set_analysis.cpp, meas_thinning.cpp, meas_channel_colors.cpp).

    // Device values within this of the given ones count as the same patch, Lab within this as the same
    // measurement.
    static constexpr float match_tolerance = 0.005F;

    // The first patch from `from` on whose values of every chart channel lie within match_tolerance
    // (strictly) of `device_values`; -1 when none, without a chart or for fewer values than channels.
    std::int32_t find_patch(std::span<const float> device_values, std::int32_t from) const noexcept;
    // The first value record whose L*, a* and b* each lie within match_tolerance of `lab`; -1 when none.
    std::int32_t find_lab(const Float3& lab) const noexcept;
    // The mean Lab of the patches whose values equal `device_values` exactly on every chart channel.
    // 1; prlm_tc_not_suitable (`lab` untouched) when no patch with a value record matches.
    [[nodiscard]] Cond_value average_lab_of(std::span<const float> device_values, Float3* lab) const noexcept;
    // average_lab_of for a four-value record stored Y, M, C, K.
    [[nodiscard]] Cond_value average_lab_of_cmyk(const Meas_ymck& ymck, Float3* lab) const noexcept;
    // Patches this close in device space (Euclidean, strictly) to the lightest or darkest one measure
    // the same paper or the same darkest colour.
    static constexpr float paper_distance = 0.1F;
    // The mean Lab of the records whose patches lie within paper_distance of the lightest record's
    // patch, and likewise around the darkest. Each output is optional; one that no record qualifies
    // for becomes (0, 0, 0). Patches and records pair while both exist.
    void paper_and_darkest(Float3* paper, Float3* dark) const noexcept;
    // The largest sum of a patch's channel values (total coverage, percent); 0 without patches.
    float max_coverage() const noexcept;
    // Averages the other record's spectra into these, weighted by both set counts, and adds its set
    // count. 1; 0 (nothing changed) unless both hold spectral rows of the same count and sampling.
    [[nodiscard]] int blend_spectra(const Meas_file& other);
    // Merges patches whose device values are equal on every channel into the first of them: its Lab
    // and spectrum become the mean of all, the others are removed. A value table or spectra that do not
    // run parallel to the chart are emptied first and not averaged.
    void merge_duplicates();
    // Removes patches that lie closer than `distance` (device space) to another one, of each close
    // pair the one whose tint values weigh less (meas_tint_weight_sum); equal weights drop the one
    // whose next-nearest neighbour is closer. Nothing is removed when its working arrays (of the order
    // of the device values) cannot be had.
    void thin_out(float distance);
    // Whether every combination of 0 and 100 of the channels has a patch (meas_check_combinations on
    // the patches' values, a CMYK chart's taken Y, M, C, K). Texts for the missing ones go to
    // `missing` (optional, 16-bit).
    [[nodiscard]] Cond_value check_combinations(Desc_array* missing) const;
    // Per channel: its name (a default colour's for an unnamed one among the first eleven; empty names
    // are skipped) and its Lab (from its CMYK equivalent when set, else the measured solid, else
    // (0, 0, 0)). Each output is optional and appended to.
    void get_channel_colors(Desc_array_n* names, Float3_array* labs) const;
    // The chart's channels as colorants: default colours for unnamed channels and the named special
    // inks, else a named CMYK colour whose CMYK is the channel's equivalent, the process solid, or that
    // of the CMYK patch measured nearest to the channel's colour. Appended to `list`.
    void build_colorant_list(Colorant_list* list) const;

    // The spectra hold rows.
    bool has_spectra() const noexcept { return spectra.rows() > 0; }
    // 0 when chart and value table exist and agree in patch count and row length, else 1.
    int value_table_mismatch() const noexcept;

private:
    // The spectra emptied to the default sampling.
    void reset_spectra();
    // What reset() does but for the spectra.
    void reset_all_but_spectra();
};

// Rescales the measured XYZ of the value records so that the chart's paper white (the patch whose
// first four values are all 0) maps onto `target_white` and its black (all four 100) stays, then
// recomputes every Lab against the tabulated white point of `illuminant_number`. Without such patches
// the brightest record (every component above the others') serves as white and the darkest as black; a
// component whose white and black coincide is left as it is. Patches and records are paired while
// both exist. Returns 1.
int meas_scale_xyz_to_white(const Meas_chart* chart, Meas_value_table* table, std::int32_t illuminant_number,
                            const Float3& target_white);

// Rearranges the chart's runs of row_length patches (row_count runs, or as many as the patches in use
// hold) so that place s of run q becomes place q of run s: by columns the runs keep their order,
// otherwise they are taken in reverse. row_length becomes the run count, a non-zero row_count the old
// row length. 1 (also without a row length); 0 without a chart or when the copy cannot be had.
[[nodiscard]] int meas_transpose_chart(Meas_file* file, bool by_columns);

// Row lengths from the labels: a value table or chart whose row_length is not above 0 takes the
// largest label position (chart_label_position) among its records' or patches' names.
void meas_derive_row_lengths(Meas_file* file) noexcept;
// Whether the chart's device values can be used: it has patches, as many as the value table has
// records when `compare_count` is set, and every value of every channel lies in 0..100 (0..255 for
// RGB charts).
bool meas_chart_values_valid(const Meas_file& file, bool compare_count) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_FILE_H
