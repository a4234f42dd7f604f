/*
 * Turns the chart layout records of several measuring devices into named text lines and reads such
 * lines back. Writers pass a format and its values, in matching order, to a shared line builder.
 * The iSis and KMFD9 readers match fields by name; the others scan a fixed sequence of fields.
 * They treat incomplete input differently: the Epson and Canon readers return 0 and leave the
 * record alone, while the rest return 1 regardless. The iSis record stores gaps and margins but
 * exchanges distances, so its reader and writer convert between the two.
 */
#include "color/measurement/device_layouts.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "color/measurement/meas_record_text.h"
#include "color/measurement/meas_scan_internal.h"
#include "rtl/text/fao_format.h"

// ---- iSis_INFO.

void Isis_info::reset() noexcept
{
    *this = Isis_info{};
}

// One non-empty text or one non-zero number is enough, so a record that holds only the default
// zeros and empty texts counts as not set.
bool Isis_info::is_set() const noexcept
{
    for (const String_desc* text : {&DensityStandard, &Observer, &Illumination, &ColorSpace, &Type}) {
        if (!dsc_is_empty_n(text)) {
            return true;
        }
    }
    return NumberOfRows != 0 || NumberOfColumns != 0 || PatchSizeX != 0.0F || PatchSizeY != 0.0F || BarSizeY != 0.0F ||
           bar_gap != 0.0F || side_margin != 0.0F || edge_gap != 0.0F;
}

// The patches alone, without side margins; 26 columns of 8 give 208. The other horizontal measures
// build on this.
float isis_row_width(const Isis_info& info) noexcept
{
    return static_cast<float>(info.NumberOfColumns) * info.PatchSizeX;
}

float isis_row_width_with_margins(const Isis_info& info) noexcept
{
    return isis_row_width(info) + 2.0F * info.side_margin;
}

// Adds one side margin in total, half at either end: 208 + 15 = 223, against 238 for the width
// with both margins.
float isis_markers_distance(const Isis_info& info) noexcept
{
    return isis_row_width(info) + info.side_margin;
}

// From the middle of the side margin to the centre of the first patch, for example 7.5 + 4 = 11.5.
// This is the same half margin that isis_markers_distance counts at each end.
float isis_first_patch_offset(const Isis_info& info) noexcept
{
    return info.side_margin / 2.0F + info.PatchSizeX / 2.0F;
}

// Measured from centre to centre: a bar of 6, a gap of 6 and a patch of 8 give 3 + 6 + 4 = 13.
float isis_bar_to_first_line(const Isis_info& info) noexcept
{
    return info.BarSizeY / 2.0F + info.bar_gap + info.PatchSizeY / 2.0F;
}

// Reaches the centre of the bar, not its near side: 3 + 32 = 35 for a bar of 6 and an edge gap of
// 32.
float isis_edge_to_bar(const Isis_info& info) noexcept
{
    return info.BarSizeY / 2.0F + info.edge_gap;
}

// Writes centre distances in place of the stored gaps; parse undoes this. A change to one of the
// distance helpers must be matched in parse, or a written record no longer reads back to the same
// gaps.
void Isis_info::write(String_desc* out) const
{
    const float bar_size_x = isis_row_width(*this);
    // The slots follow the placeholders of the format below one by one, so a field added or moved
    // in one must be moved in the other.
    const auto slots = fao_slots(
        &DensityStandard, &Illumination, &Observer, &ColorSpace, &Type, NumberOfRows, NumberOfColumns, PatchSizeX,
        PatchSizeY, bar_size_x, BarSizeY, isis_bar_to_first_line(*this), isis_markers_distance(*this),
        isis_first_patch_offset(*this), isis_edge_to_bar(*this), isis_row_width_with_margins(*this));
    meas_record_line(out, "iSis_INFO",
                     "DensityStandard=!AS Illumination=!AS Observer=!AS ColorSpace=!AS Type=!AS NumberOfRows=!UL "
                     "NumberOfColumns=!UL PatchSizeX=!G PatchSizeY=!G BarSizeX=!G BarSizeY=!G "
                     "DistBarToFirstLine=!G MarkersDistance=!G MarkerPatchDistance=!G "
                     "DistancePaperEdgeToBar=!G ChartSizeX=!G",
                     slots);
}

int Isis_info::parse(const String_desc* body, bool* refused)
{
    // Clears what an earlier record left, so fields missing from this body do not keep old values.
    reset();
    float bar_to_first_line = 0.0F;
    float markers_distance = 0.0F;
    float edge_to_bar = 0.0F;
    float ignored = 0.0F;
    // The last three names share one throwaway variable: write computes these sizes from the other
    // fields, so nothing needs to be kept.
    const std::array<Meas_pair_field, 16> fields{{
        {"DensityStandard", &DensityStandard},
        {"Observer", &Observer},
        {"Illumination", &Illumination},
        {"ColorSpace", &ColorSpace},
        {"Type", &Type},
        {"NumberOfRows", &NumberOfRows},
        {"NumberOfColumns", &NumberOfColumns},
        {"PatchSizeX", &PatchSizeX},
        {"PatchSizeY", &PatchSizeY},
        {"BarSizeY", &BarSizeY},
        {"DistBarToFirstLine", &bar_to_first_line},
        {"MarkersDistance", &markers_distance},
        {"DistancePaperEdgeToBar", &edge_to_bar},
        {"BarSizeX", &ignored},
        {"MarkerPatchDistance", &ignored},
        {"ChartSizeX", &ignored},
    }};
    // The flag is only ever raised here, never cleared, so a caller can carry one flag through
    // several records but must start it at false. The return value stays 1 either way.
    if (!meas_read_pairs(body, fields) && refused != nullptr) {
        *refused = true;
    }
    // Solved only after all pairs are read, because the sizes they need may come later in the
    // text. With the distances 13, 223 and 35, a bar of 6 and 26 patches of 8 by 8, this gives 13
    // - 3 - 4 = 6, 223 - 208 = 15 and 35 - 3 = 32.
    bar_gap = bar_to_first_line - BarSizeY / 2.0F - PatchSizeY / 2.0F;
    side_margin = markers_distance - isis_row_width(*this);
    edge_gap = edge_to_bar - BarSizeY / 2.0F;
    return 1;
}

// Takes gaps and margins as the record stores them, not the centre distances found in the text.
// The five descriptive texts are fixed and replace whatever was there.
void Isis_info::set_from_layout(std::uint32_t rows, std::uint32_t columns, float patch_width, float patch_height,
                                float bar_thickness, float bar_gap_mm, float side_margin_mm, float edge_gap_mm)
{
    meas_set_text(&DensityStandard, "ANSIA");
    meas_set_text(&Observer, "TwoDegree");
    meas_set_text(&Illumination, "D50");
    meas_set_text(&ColorSpace, "CIELab");
    meas_set_text(&Type, "0");
    NumberOfRows = rows;
    NumberOfColumns = columns;
    PatchSizeX = patch_width;
    PatchSizeY = patch_height;
    BarSizeY = bar_thickness;
    bar_gap = bar_gap_mm;
    side_margin = side_margin_mm;
    edge_gap = edge_gap_mm;
}

void Isis_info::set_defaults(std::int32_t rows, std::int32_t patch_count)
{
    // Guards the division below; the record stays unchanged.
    if (rows < 1) {
        return;
    }
    std::int32_t columns = patch_count / rows;
    // Turns a narrow, tall layout on its side: 90 patches in 30 rows give 3 columns, which become
    // 3 rows of 30.
    if (columns < 4 && columns < rows) {
        std::swap(rows, columns);
    }
    // Must follow the swap, since it tests the final column count: the 30 columns of that example
    // get patches of 6. At the limit of 26 columns, patches of 8 make a row 208 wide.
    const float patch_size = patch_count > 500 || columns > 26 ? 6.0F : 8.0F;
    // In order after the patch sizes: bar thickness 6, gap between bar and patches 6, side margin
    // 15, edge gap 32.
    set_from_layout(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns), patch_size, patch_size, 6.0F,
                    6.0F, 15.0F, 32.0F);
}

// ---- HPDJZ_INFO.

bool Hpdjz_info::is_set() const noexcept
{
    return Flags != 0 || OriginX != 0.0F || OriginY != 0.0F || PatchSizeX != 0.0F || PatchSizeY != 0.0F ||
           DeltaX != 0.0F || DeltaY != 0.0F || AlignerX != 0.0F || AlignerY != 0.0F || Spacing != 0.0F;
}

void Hpdjz_info::write(String_desc* out) const
{
    // Two blanks before DeltaX: the form the devices' files have always carried.
    meas_record_line(
        out, "HPDJZ_INFO",
        "Flags=!XL OriginX=!7.3G OriginY=!7.3G PatchSizeX=!7.3G PatchSizeY=!7.3G  DeltaX=!7.3G "
        "DeltaY=!7.3G AlignerX=!7.3G AlignerY=!7.3G Spacing=!7.3G",
        fao_slots(Flags, OriginX, OriginY, PatchSizeX, PatchSizeY, DeltaX, DeltaY, AlignerX, AlignerY, Spacing));
}

// Scans straight into the members and ignores the number of fields read, so a member the scan does
// not store keeps its earlier value and the result is 1 regardless. The targets must stay in the
// order of the conversions.
int Hpdjz_info::parse(const String_desc* body, bool* refused)
{
    const std::array<Meas_scan_target, 10> targets{&Flags,  &OriginX, &OriginY,  &PatchSizeX, &PatchSizeY,
                                                   &DeltaX, &DeltaY,  &AlignerX, &AlignerY,   &Spacing};
    (void)meas_scan_format(meas_text_view(body),
                           "Flags=%x OriginX=%f OriginY=%f PatchSizeX=%f PatchSizeY=%f DeltaX=%f DeltaY=%f "
                           "AlignerX=%f AlignerY=%f Spacing=%f",
                           targets, refused);
    return 1;
}

// ---- EPSONSP_INFO.

void Epsonsp_info::reset() noexcept
{
    *this = Epsonsp_info{};
}

// The device name is not looked at: a record with only Device filled counts as not set.
bool Epsonsp_info::is_set() const noexcept
{
    return Flags != 0 || StartPositionX != 0.0F || StartPositionY != 0.0F || PatchSizeX != 0.0F || PatchSizeY != 0.0F ||
           PatchSpace != 0.0F || LineSpace != 0.0F;
}

namespace {

constexpr const char* epsonsp_format =
    "Flags=!XL StartPositionX=!7.3G StartPositionY=!7.3G PatchSizeX=!7.3G "
    "PatchSizeY=!7.3G PatchSpace=!7.3G LineSpace=!7.3G";
constexpr const char* epsonsp_device_format =
    "Flags=!XL StartPositionX=!7.3G StartPositionY=!7.3G "
    "PatchSizeX=!7.3G PatchSizeY=!7.3G PatchSpace=!7.3G "
    "LineSpace=!7.3G Device=!AS";

}  // namespace

void Epsonsp_info::write(String_desc* out) const
{
    // An empty name selects the format without the Device field. The name is still passed as the
    // last slot, where the shorter format has no directive for it.
    const bool with_device = !dsc_is_empty_n(&Device);
    meas_record_line(
        out, "EPSONSP_INFO", with_device ? epsonsp_device_format : epsonsp_format,
        fao_slots(Flags, StartPositionX, StartPositionY, PatchSizeX, PatchSizeY, PatchSpace, LineSpace, &Device));
}

int Epsonsp_info::parse(const String_desc* body, bool* refused)
{
    const std::string_view text = meas_text_view(body);
    // Scanned into a local record first, so that a failed parse leaves this one untouched.
    Epsonsp_info read;
    std::string device;
    const std::array<Meas_scan_target, 8> targets{
        &read.Flags,      &read.StartPositionX, &read.StartPositionY, &read.PatchSizeX,
        &read.PatchSizeY, &read.PatchSpace,     &read.LineSpace,      &device};
    // The Device conversion joins the format only when the text contains that field, so bodies in
    // both written forms can be read. The width in the conversion limits the name to
    // epsonsp_device_max characters.
    const bool names_device = text.find("Device=") != std::string_view::npos;
    const std::string format = std::string(
                                   "Flags=%x StartPositionX=%f StartPositionY=%f PatchSizeX=%f "
                                   "PatchSizeY=%f PatchSpace=%f LineSpace=%f") +
                               (names_device ? " Device=%" + std::to_string(epsonsp_device_max) + "s" : "");
    const int fields = meas_scan_format(text, format, targets, refused);
    // The seven numeric fields are required; the name is optional.
    if (fields < 7) {
        return 0;
    }
    Flags = read.Flags;
    StartPositionX = read.StartPositionX;
    StartPositionY = read.StartPositionY;
    PatchSizeX = read.PatchSizeX;
    PatchSizeY = read.PatchSizeY;
    PatchSpace = read.PatchSpace;
    LineSpace = read.LineSpace;
    // Without a name that was read, Device keeps its earlier content, so a record used again can
    // still carry the previous name.
    if (fields == 8) {
        meas_set_text(&Device, device);
    }
    return 1;
}

// ---- CANONSPM_INFO.

bool Canonspm_info::is_set() const noexcept
{
    return Flags != 0 || StartPositionX != 0.0F || StartPositionY != 0.0F || PatchSizeX != 0.0F || PatchSizeY != 0.0F ||
           StartPosbarX != 0.0F || StartPosbarY != 0.0F || StartPos != 0 || DirectPos != 0 || BwsHeight != 0;
}

void Canonspm_info::write(String_desc* out) const
{
    meas_record_line(out, "CANONSPM_INFO",
                     "Flags=!XL StartPositionX=!7.3G StartPositionY=!7.3G PatchSizeX=!7.3G PatchSizeY=!7.3G "
                     "StartPosbarX=!7.3G StartPosbarY=!7.3G StartPos=!XL DirectPos=!XL BwsHeight=!XL",
                     fao_slots(Flags, StartPositionX, StartPositionY, PatchSizeX, PatchSizeY, StartPosbarX,
                               StartPosbarY, StartPos, DirectPos, BwsHeight));
}

// All or nothing: the ten fields are scanned into a local record, which replaces this one only
// when the count matches the number of targets. The last three fields are hexadecimal, as write
// puts them out.
int Canonspm_info::parse(const String_desc* body, bool* refused)
{
    Canonspm_info read;
    const std::array<Meas_scan_target, 10> targets{
        &read.Flags,        &read.StartPositionX, &read.StartPositionY, &read.PatchSizeX, &read.PatchSizeY,
        &read.StartPosbarX, &read.StartPosbarY,   &read.StartPos,       &read.DirectPos,  &read.BwsHeight};
    const int fields = meas_scan_format(meas_text_view(body),
                                        "Flags=%x StartPositionX=%f StartPositionY=%f PatchSizeX=%f PatchSizeY=%f "
                                        "StartPosbarX=%f StartPosbarY=%f StartPos=%x DirectPos=%x BwsHeight=%x",
                                        targets, refused);
    if (fields != static_cast<int>(targets.size())) {
        return 0;
    }
    *this = read;
    return 1;
}

// ---- KMFD9_INFO.

bool Kmfd9_info::is_valid() const noexcept
{
    // Stricter than the is_set tests of the other records: all eight sizes must be above zero, so
    // a layout without gaps between patches is not valid. A NaN fails as well.
    return SheetWidth > 0.0F && SheetHeight > 0.0F && LeftTopX > 0.0F && LeftTopY > 0.0F && PatchWidth > 0.0F &&
           PatchHeight > 0.0F && PatchGapWidth > 0.0F && PatchGapHeight > 0.0F;
}

// Stores the values unchecked; is_valid is the separate test for them.
void Kmfd9_info::set(float sheet_width, float sheet_height, float left_top_x, float left_top_y, float patch_width,
                     float patch_height, float patch_gap_width, float patch_gap_height) noexcept
{
    SheetWidth = sheet_width;
    SheetHeight = sheet_height;
    LeftTopX = left_top_x;
    LeftTopY = left_top_y;
    PatchWidth = patch_width;
    PatchHeight = patch_height;
    PatchGapWidth = patch_gap_width;
    PatchGapHeight = patch_gap_height;
}

void Kmfd9_info::write(String_desc* out) const
{
    meas_record_line(
        out, "KMFD9_INFO",
        "SheetWidth=!G SheetHeight=!G LeftTopX=!G LeftTopY=!G PatchWidth=!G PatchHeight=!G "
        "PatchGapWidth=!G PatchGapHeight=!G",
        fao_slots(SheetWidth, SheetHeight, LeftTopX, LeftTopY, PatchWidth, PatchHeight, PatchGapWidth, PatchGapHeight));
}

// Returns 1 even when the pair reader reports failure, which shows only in `refused`. A caller
// that needs a complete layout has to ask is_valid afterwards.
int Kmfd9_info::parse(const String_desc* body, bool* refused)
{
    reset();
    const std::array<Meas_pair_field, 8> fields{{
        {"SheetWidth", &SheetWidth},
        {"SheetHeight", &SheetHeight},
        {"LeftTopX", &LeftTopX},
        {"LeftTopY", &LeftTopY},
        {"PatchWidth", &PatchWidth},
        {"PatchHeight", &PatchHeight},
        {"PatchGapWidth", &PatchGapWidth},
        {"PatchGapHeight", &PatchGapHeight},
    }};
    if (!meas_read_pairs(body, fields) && refused != nullptr) {
        *refused = true;
    }
    return 1;
}
