// The layouts of the measuring devices and printers a test chart was made for: sheet and patch
// geometry, alignment bars, start positions and flags, one record per device. A chart holds one of
// each; a measurement file carries each as a one-line record ("iSis_INFO", "HPDJZ_INFO",
// "EPSONSP_INFO", "CANONSPM_INFO", "KMFD9_INFO"): the tag, a tab and the body in double quotes, as
// meas_record_line writes it. `write` gives that whole line; `parse` takes the body without its quotes.
//
// Every record is constructed empty (texts empty, numbers 0). Lengths are in mm. `parse` reads the
// numbers by the one reader of data values (num_read_real): a length no float holds (beyond the float
// range, "inf", "nan") is not taken, and sets *refused when `refused` is given, so that a reader can
// refuse the line.
#ifndef LUMORA_COLOR_MEASUREMENT_DEVICE_LAYOUTS_H
#define LUMORA_COLOR_MEASUREMENT_DEVICE_LAYOUTS_H

#include <cstdint>

#include "rtl/text/string_desc.h"

// Longest device text of an "EPSONSP_INFO" body; a longer word is cut.
inline constexpr std::size_t epsonsp_device_max = 63;

// "iSis_INFO" (also read from "DSCA_INFO"). The text form names three distances measured to centre
// lines (DistBarToFirstLine, MarkersDistance, DistancePaperEdgeToBar); the record keeps the gaps they
// stand for, and writes the distances, with BarSizeX, MarkerPatchDistance and ChartSizeX, from them.
struct Isis_info {
    String_desc DensityStandard;
    String_desc Observer;
    String_desc Illumination;
    String_desc ColorSpace;
    String_desc Type;
    std::uint32_t NumberOfRows = 0;
    std::uint32_t NumberOfColumns = 0;
    float PatchSizeX = 0.0F;
    float PatchSizeY = 0.0F;
    float BarSizeY = 0.0F;
    float bar_gap = 0.0F;      // between the bar and the first patch line (DistBarToFirstLine)
    float side_margin = 0.0F;  // beside the patch rows (MarkersDistance)
    float edge_gap = 0.0F;     // between the paper edge and the bar (DistancePaperEdgeToBar)

    // Empty texts, zero numbers.
    void reset() noexcept;
    // Any text non-empty or any number non-zero.
    bool is_set() const noexcept;
    // `out` becomes the "iSis_INFO" line.
    void write(String_desc* out) const;
    // Clears the record, then reads the key=value body (meas_info_pairs): the texts, the counts as
    // whole integers, the lengths as whole reals (a value that does not read leaves 0), and derives the
    // gaps from the distances. BarSizeX, MarkerPatchDistance and ChartSizeX are read and not kept.
    // Returns 1.
    int parse(const String_desc* body, bool* refused = nullptr);
    // The layout of a chart description: texts "ANSIA", "TwoDegree", "D50", "CIELab", "0" and the
    // numbers given.
    void set_from_layout(std::uint32_t rows, std::uint32_t columns, float patch_width, float patch_height,
                         float bar_thickness, float bar_gap_mm, float side_margin_mm, float edge_gap_mm);
    // The default layout of `patch_count` patches on `rows` rows: columns = patch_count / rows, rows
    // and columns exchanged when the columns are fewer than 4 and fewer than the rows; patches of 6 mm
    // when there are more than 500 or more than 26 columns, else 8 mm; bar 6 mm, bar gap 6 mm, side
    // margin 15 mm, edge gap 32 mm. With fewer than one row the record stays as it was.
    void set_defaults(std::int32_t rows, std::int32_t patch_count);
};

// Lengths that follow from an "iSis_INFO" layout.
float isis_row_width(const Isis_info& info) noexcept;               // columns x PatchSizeX
float isis_row_width_with_margins(const Isis_info& info) noexcept;  // row width + 2 side margins
float isis_markers_distance(const Isis_info& info) noexcept;        // row width + side margin
float isis_first_patch_offset(const Isis_info& info) noexcept;      // side margin / 2 + PatchSizeX / 2
float isis_bar_to_first_line(const Isis_info& info) noexcept;       // BarSizeY / 2 + bar gap + PatchSizeY / 2
float isis_edge_to_bar(const Isis_info& info) noexcept;             // BarSizeY / 2 + edge gap

// "HPDJZ_INFO".
struct Hpdjz_info {
    std::uint32_t Flags = 0;
    float OriginX = 0.0F;
    float OriginY = 0.0F;
    float PatchSizeX = 0.0F;
    float PatchSizeY = 0.0F;
    float DeltaX = 0.0F;
    float DeltaY = 0.0F;
    float AlignerX = 0.0F;
    float AlignerY = 0.0F;
    float Spacing = 0.0F;

    void reset() noexcept { *this = Hpdjz_info{}; }
    bool is_set() const noexcept;
    void write(String_desc* out) const;
    // Reads the fixed body straight into the fields; the fields from the first one that does not read
    // on keep their values. Returns 1.
    int parse(const String_desc* body, bool* refused = nullptr);
};

// "EPSONSP_INFO".
struct Epsonsp_info {
    std::uint32_t Flags = 0;
    float StartPositionX = 0.0F;
    float StartPositionY = 0.0F;
    float PatchSizeX = 0.0F;
    float PatchSizeY = 0.0F;
    float PatchSpace = 0.0F;
    float LineSpace = 0.0F;
    String_desc Device;

    void reset() noexcept;
    // Any number non-zero (the device text is not looked at).
    bool is_set() const noexcept;
    // " Device=..." is written only for a device text.
    void write(String_desc* out) const;
    // 1 when the seven numbers read (and then the device word too, when the body names one); 0 with the
    // record unchanged otherwise.
    [[nodiscard]] int parse(const String_desc* body, bool* refused = nullptr);
};

// "CANONSPM_INFO".
struct Canonspm_info {
    std::uint32_t Flags = 0;
    float StartPositionX = 0.0F;
    float StartPositionY = 0.0F;
    float PatchSizeX = 0.0F;
    float PatchSizeY = 0.0F;
    float StartPosbarX = 0.0F;
    float StartPosbarY = 0.0F;
    std::uint32_t StartPos = 0;
    std::uint32_t DirectPos = 0;
    std::uint32_t BwsHeight = 0;

    void reset() noexcept { *this = Canonspm_info{}; }
    bool is_set() const noexcept;
    void write(String_desc* out) const;
    // 1 when all ten fields read, and only then are they stored; 0 with the record unchanged otherwise.
    [[nodiscard]] int parse(const String_desc* body, bool* refused = nullptr);
};

// "KMFD9_INFO".
struct Kmfd9_info {
    float SheetWidth = 0.0F;
    float SheetHeight = 0.0F;
    float LeftTopX = 0.0F;
    float LeftTopY = 0.0F;
    float PatchWidth = 0.0F;
    float PatchHeight = 0.0F;
    float PatchGapWidth = 0.0F;
    float PatchGapHeight = 0.0F;

    void reset() noexcept { *this = Kmfd9_info{}; }
    // All eight values above 0.
    bool is_valid() const noexcept;
    void set(float sheet_width, float sheet_height, float left_top_x, float left_top_y, float patch_width,
             float patch_height, float patch_gap_width, float patch_gap_height) noexcept;
    void write(String_desc* out) const;
    // Zeroes the values, then reads the key=value body (whole reals). Returns 1.
    int parse(const String_desc* body, bool* refused = nullptr);
};

#endif  // LUMORA_COLOR_MEASUREMENT_DEVICE_LAYOUTS_H
