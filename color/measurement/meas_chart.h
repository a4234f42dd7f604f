// A measured test chart: the patches that were printed and measured, each with the device values it
// was printed with, and what describes the chart as a whole: its layout in rows and strips, its colour
// type and channels, the names, CMYK equivalents and ink spectra of its channels, the layout records of
// the measuring devices it was prepared for, and the tolerances of the proof standard that applies.
//
// A measurement file (meas_file.h) owns one chart and keeps the measured values of its patches in a
// parallel value table. Readers fill charts; the chart's own queries (labels and geometry, patch
// classes) work on the device values.
//
// Device values are percent 0..100 (0..255 for RGB charts), in channel order C, M, Y, K and then the
// further inks (R, G, B for RGB charts; the one gray channel for K charts). A first value of -1 marks
// a patch, or a CMYK equivalent, that was never set.
//
// Ownership: a chart owns its patches, texts, spectra and records. One thread at a time.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_CHART_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_CHART_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "color/measurement/device_layouts.h"
#include "color/measurement/iccolor_csv.h"
#include "color/measurement/proof_tolerance.h"
#include "color/measurement/spectral_table.h"
#include "color/colorimetry/float3.h"
#include "rtl/text/string_desc.h"

// Channels a patch and a chart describe.
inline constexpr std::int32_t meas_max_channels = 32;
// The marker of a value, triple or CMYK equivalent that was never set.
inline constexpr float meas_unset = -1.0F;

// Colour types of a chart.
inline constexpr std::uint32_t meas_color_rgb = 0;
inline constexpr std::uint32_t meas_color_cmyk = 1;
inline constexpr std::uint32_t meas_color_ncolor = 2;
inline constexpr std::uint32_t meas_color_gray = 3;

// Four values stored Y, M, C, K: the record order of colour values.
using Meas_ymck = std::array<float, 4>;

struct Meas_patch {
    std::int32_t id = 0;        // the file's sample id, or a running number
    String_desc name;           // label such as A1, or the file's sample name
    std::int16_t row = 1;       // 1-based row in the chart layout (the label's letter)
    std::int16_t position = 1;  // 1-based place in the row (the label's number)
    std::array<float, meas_max_channels> values{meas_unset};
    String_desc spot_name;    // the spot colour the patch shows
    float spot_value = 0.0F;  // its tint, percent

    Meas_patch() noexcept = default;
    // Copies every field.
    void assign(const Meas_patch& other);
    // The first four values stored Y, M, C, K (the third, second, first and fourth value).
    Meas_ymck cmyk_record() const noexcept;
    bool has_spot_name() const noexcept;
    // The first three values (an RGB chart's R, G, B).
    Float3 first_three_values() const noexcept;
};

// The largest of the four values.
float cmyk_record_max(const Meas_ymck& record) noexcept;

// The name an unnamed channel takes: the name of entry `channel` of the default colour table
// (cval_special_colors: "Cyan", "Magenta", "Yellow", "Black", "Orange", "Green", "Violet", "Silver",
// "White", "Varnish", "Coldfoil"). False, with `out` untouched, for a channel past the table.
bool meas_default_channel_name(std::int32_t channel, String_desc* out);

class Meas_chart {
public:
    // Most patch slots a chart holds: their bytes stay within a signed 32-bit count, so that a patch
    // count taken from a file cannot ask for an impossible block.
    static constexpr std::int32_t max_patches = 0x7FFFFFFF / 256;

    std::int32_t row_length = 0;      // patches per row ("LGOROWLENGTH"); 0 not given; -1 IT8.7/3
    std::int32_t row_count = 0;       // rows ("LGONUMCOLUMNS"); raised by append_patch
    std::int32_t strip_count = 1;     // strips or pages ("NumberOfStrips")
    std::int32_t file_set_count = 0;  // measured sets the file was averaged from
    std::int32_t sequential = 0;      // above 0: a strip's measurements are one patch apart
    String_desc name;                 // the chart's file name, or the name of its value table
    String_desc target_type;          // "TARGET_TYPE", or the IT8.7 chart family
    std::uint32_t color_type = meas_color_cmyk;
    std::int32_t channels = 0;                                           // channel count of an n-colour chart
    std::array<String_desc, meas_max_channels> channel_names{};          // empty: unnamed
    std::array<std::array<float, 4>, meas_max_channels> channel_cmyk{};  // C, M, Y, K; first -1 unset
    Spectral_table ink_spectra;                                          // row i: reflectance of channel i's ink
    Isis_info isis_info;
    Hpdjz_info hpdjz_info;
    Epsonsp_info epsonsp_info;
    Canonspm_info canonspm_info;
    Iccolor_csv_info csv_info;
    Kmfd9_info kmfd9_info;
    Proof_tolerance tolerance;

    // CMYK, no patches, one strip, every CMYK equivalent unset.
    Meas_chart();
    Meas_chart(const Meas_chart&) = delete;
    Meas_chart& operator=(const Meas_chart&) = delete;
    ~Meas_chart();

    // ---- Patches.

    std::int32_t patch_count() const noexcept { return patch_count_; }
    std::int32_t capacity() const noexcept { return capacity_; }
    // Makes room for n patches: nothing when the capacity is enough (it never shrinks); otherwise new
    // slots, empty patches, receive the patches in use. 1, or 0 with the chart unchanged for more than
    // max_patches or when storage cannot be had.
    [[nodiscard]] int reserve_patches(std::int32_t n);
    // Frees every patch slot: no patches, capacity 0.
    void free_patches() noexcept;
    // Sets the patches in use, kept within 0 .. capacity (for readers that fill reserved slots).
    void set_patch_count(std::int32_t n) noexcept;
    // The patch in slot i (0 .. capacity - 1); null outside. Borrowed until the chart's patches next
    // change (append, reserve, remove, assign, free): a patch written through the pointer, its id
    // included, must be written before then for append_patch to number after it.
    Meas_patch* patch_at(std::int32_t i) noexcept;
    const Meas_patch* patch_at(std::int32_t i) const noexcept;
    // Removes n patches from `first` on (both kept within the patches in use); later slots move down
    // and the freed slots at the end become empty patches.
    void remove_patches(std::int32_t first, std::int32_t n);
    // Removes the patches at the given indexes (in any order; negative ones, ones past the patches in
    // use and repeats are passed over) in one pass, as removing each of them once from the highest down
    // would.
    void remove_patches(std::span<const std::int32_t> indexes);
    // Appends a patch: when full, grows by half its capacity (by one slot when that much cannot be
    // had); id = 1 + the largest id in use (wrapping past the largest int32); row and position from
    // `row_length` (one row when it is not above 0); the spot name (null: none) and tint and the first
    // channel_count() values (as many as given); the name, or the patch's label when null. 1, or 0
    // with the chart unchanged when it cannot grow.
    [[nodiscard]] int append_patch(const String_desc* patch_name, const String_desc* spot, float spot_tint,
                                   std::span<const float> device_values);

    // ---- Copies and comparison.

    // Copies the whole chart: patches in use, layout, names, channels, ink spectra, records and
    // tolerances (slots past the other's patches keep what they held). 1, or 0 with the chart unchanged
    // when the slots cannot be had; std::bad_alloc when the texts or the ink spectra cannot be copied.
    [[nodiscard]] int assign(const Meas_chart& other);
    // Copies everything but the patches: layout, names, channels, ink spectra, records and tolerances.
    // std::bad_alloc when the texts or the ink spectra cannot be copied.
    void assign_description(const Meas_chart& other);
    // Exchanges everything assign_description copies with the other chart, in constant time and
    // without storage; the patches stay. A reader sets a chart's description aside this way and puts
    // it back when its read fails.
    void swap_description(Meas_chart& other) noexcept;
    // Exchanges the patch slots (patches in use, capacity, the largest id) with the other chart; the
    // descriptions stay. A reader sets a chart's patches aside this way, in constant time, to put them
    // back when its read fails.
    void swap_patches(Meas_chart& other) noexcept;
    // Equal patch count and row length, and every device value of this chart's channels within 0.1
    // (strictly) of the other's. Names, spectra and records are not compared.
    bool equals(const Meas_chart& other) const noexcept;

    // ---- Channels.

    // RGB 3, CMYK 4, n-colour `channels` (at most meas_max_channels), K 1, other types 0.
    std::int32_t channel_count() const noexcept;
    // `channels` = n; 3 makes the chart RGB, 4 CMYK, any other count n-colour (1 too). Counts outside
    // 1 .. meas_max_channels are refused: false, chart unchanged.
    [[nodiscard]] bool set_channel_count(std::int32_t n) noexcept;
    // Names channel i; an index outside 0 .. meas_max_channels - 1 is ignored.
    void set_channel_name(std::int32_t i, const char* text);
    void set_channel_name(std::int32_t i, const String_desc* text);
    // The name of channel i decoded from the system code page into `out` (16-bit); empty for an index
    // outside the chart's channels.
    void channel_name_w(std::int32_t i, String_desc* out) const;

    // ---- Spot colours.

    // Patches in use with a spot name.
    std::int32_t spot_patch_count() const noexcept;
    // A copy of patch i's spot name into `out` (8-bit); empty for i outside the patches in use.
    void spot_name(std::int32_t i, String_desc* out) const;
    // The first patch in use whose spot name equals the text ignoring case; -1 when none.
    std::int32_t find_spot_name(const String_desc* text) const;
    // Empties the spot name and zeroes the spot tint of every patch in use.
    void clear_spot_data() noexcept;

    // ---- Geometry, labels and the device-value text of a patch (chart_geometry.cpp).

    // With more than one row and more than one strip, the row length on the last strip: (patches -
    // (strips - 1) x row length x rows) / rows; otherwise `row_length`.
    std::int32_t last_strip_row_length() const noexcept;
    // True when there are patches and each patch in use lies in its row (1 .. the rows the patch count
    // needs) and at a position (1 .. the row length, at least 1).
    bool layout_is_valid() const noexcept;
    // `out` (8-bit) becomes the short text naming the non-zero values: per channel the letter (the first
    // of the channel's name, or, for channel 3 and unnamed channels, the letter of the colour type's
    // table "RGB", "CMYK", "CMYKOG789abcdef" or "K") and the value with "!G " ("C100 Y50 "); "RGB0"
    // for an all-zero RGB patch and "K0" for any other.
    void device_value_text(std::span<const float> device_values, String_desc* out) const;

    // ---- Patch classes (patch_classes.cpp), from the device values of patch i alone.
    //
    // The CMYK rule: a CMYK chart is judged by the first four values (cyan, magenta, yellow, black); an
    // n-colour chart likewise when every further channel is <= 0, else false; an RGB chart only where a
    // predicate names an RGB condition; a K chart never. Comparisons are exact unless a range is given.
    // A predicate with a name output sets it (16-bit) when the answer is true. Patches outside the
    // patches in use are no class.

    bool is_pure_cyan(std::int32_t i) const noexcept;                             // C != 0, others 0; RGB (0, 255, 255)
    bool is_pure_magenta(std::int32_t i) const noexcept;                          // M != 0, others 0; RGB (255, 0, 255)
    bool is_pure_yellow(std::int32_t i) const noexcept;                           // Y != 0, others 0; RGB (255, 255, 0)
    bool is_pure_black(std::int32_t i) const noexcept;                            // K != 0, others 0; RGB (0, 0, 0)
    bool is_paper(std::int32_t i) const noexcept;                                 // all 0; RGB (255, 255, 255)
    bool is_solid_cyan(std::int32_t i, String_desc* class_name = nullptr) const;  // C 100, "C"
    bool is_solid_magenta(std::int32_t i, String_desc* class_name = nullptr) const;  // M 100, "M"
    bool is_solid_yellow(std::int32_t i, String_desc* class_name = nullptr) const;   // Y 100, "Y"
    bool is_solid_black(std::int32_t i, String_desc* class_name = nullptr) const;    // K 100, "K"
    bool is_mid_cyan(std::int32_t i) const noexcept;                                 // 30 <= C <= 70, others 0
    bool is_mid_magenta(std::int32_t i) const noexcept;
    bool is_mid_yellow(std::int32_t i) const noexcept;
    bool is_mid_black(std::int32_t i) const noexcept;
    bool is_cyan_98(std::int32_t i) const noexcept;  // C 98, others 0
    bool is_magenta_98(std::int32_t i) const noexcept;
    bool is_yellow_98(std::int32_t i) const noexcept;
    bool is_black_98(std::int32_t i) const noexcept;
    bool is_cyan_3(std::int32_t i) const noexcept;  // C 3, others 0
    bool is_magenta_3(std::int32_t i) const noexcept;
    bool is_yellow_3(std::int32_t i) const noexcept;
    bool is_black_3(std::int32_t i) const noexcept;
    bool is_overprint_blue(std::int32_t i,
                           String_desc* class_name = nullptr) const;  // C = M = 100; RGB (0, 0, 255); "B"
    bool is_overprint_green(std::int32_t i,
                            String_desc* class_name = nullptr) const;  // C = Y = 100; RGB (0, 255, 0); "G"
    bool is_overprint_red(std::int32_t i,
                          String_desc* class_name = nullptr) const;  // M = Y = 100; RGB (255, 0, 0); "R"
    bool is_cmy_solid(std::int32_t i) const noexcept;                // C = M = Y = 100, K 0
    // K 0; with `strict`, C = M = Y is rejected; |M - Y| <= 3 and 59 < 100 M / C <= 100 (0 for C <= 0).
    bool is_gray_balance(std::int32_t i, bool strict) const noexcept;
    // One of the 226 value sets of the chromatic reference steps (paper; one of C, M, Y alone in 3..100
    // steps; two of them at 10, 20, 40, 70, 100; one at 100 with black; two with black, one at 100);
    // an RGB patch with any channel at 255.
    bool is_chromatic_step(std::int32_t i) const noexcept;
    // n-colour charts only, no further channel above 0: C != 0 and C = M = Y = K.
    bool is_equal_cmyk(std::int32_t i) const noexcept;
    // The CMYK rule alone: a CMYK chart, or an n-colour chart whose further channels are all <= 0.
    bool is_cmyk_only(std::int32_t i) const noexcept;
    // Whether patch i is the solid of one channel: CMYK charts by the solid predicates (C, M, Y, K; no
    // index), RGB charts by the overprints (R, G, B; no index), n-colour charts when exactly one channel
    // is 100 and every other 0 (its name, or "C", "M", "Y", "K" for unnamed process channels and "S"
    // with the channel number less 3 for the others; and its index); K charts never.
    bool solid_channel(std::int32_t i, String_desc* channel_name, std::int32_t* channel_index) const;

private:
    // 0 or the largest id of the patches in use, recounted when a change may have moved it.
    std::int32_t largest_id() noexcept;
    // A removal of the patches in use from `first` to `end` (exclusive) forgets the largest id when one
    // of them holds it.
    void forget_largest_id_in(std::int32_t first, std::int32_t end) noexcept;

    // The patch's values when the CMYK rule lets it be judged by them.
    const float* cmyk_values(std::int32_t i) const noexcept;
    // The patch's values when the chart is RGB.
    const float* rgb_values(std::int32_t i) const noexcept;

    std::int32_t patch_count_ = 0;
    std::int32_t capacity_ = 0;
    std::unique_ptr<Meas_patch[]> patches_;
    // append_patch numbers after the largest id in use. Kept as patches come and go so that appending
    // needs no look through every patch; a change it cannot follow (ids written through patch_at, the
    // patches in use set by a reader) clears largest_id_known_ and the next append counts again.
    std::int32_t largest_id_ = 0;
    bool largest_id_known_ = true;
};

// Gray balance of a four-value record stored Y, M, C, K: only for mode 1; the black truncated must be
// 0; truncated C, M, Y all equal is rejected for kind 72; then |M - Y| <= 3 and 59 < 100 M / C <= 100
// (0 for C <= 0).
bool meas_is_gray_balance(const Meas_ymck& record, std::int32_t kind, std::int32_t mode) noexcept;

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_CHART_H
