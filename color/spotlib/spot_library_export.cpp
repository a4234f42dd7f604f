// The flat text exports of a spot-colour library for other systems: the CMYK colour table (.vkr), the
// CMYK lists .xff and .xkn, and the comma-separated .csv. None is read back by this system.
#include <array>
#include <string>

#include "color/spotlib/library_export_internal.h"
#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spot_library.h"
#include "rtl/system/path_parts.h"
#include "rtl/text/fao_format.h"
#include "rtl/text/number_text.h"
#include "rtl/text/text_encoding.h"

using spotlib_detail::for_each_solid;
using spotlib_detail::Library_text_writer;
using spotlib_detail::percent_to_byte;
using spotlib_detail::view_of;

namespace spotlib_detail {

String_desc ansi_name(const CSpotInk& ink)
{
    String_desc name;
    (void)dsc_init_encode_ansi_n(&name, &ink.name);
    return name;
}

String_desc file_name_part(const String_desc* path)
{
    String_desc name(dsc_type_w);
    if (!cond_ok(path_split(path, &name, nullptr, nullptr))) {
        dsc_clear_w(&name);
    }
    return name;
}

}  // namespace spotlib_detail

namespace {

// C, M, Y, K of the entry as integer percent, or scaled to 0..255.
std::array<std::int32_t, 4> process_integers(const CSpotTint& entry, float scale)
{
    return {slib_round_to_int(entry.GetChannel(slib_cmyk_c) * scale),
            slib_round_to_int(entry.GetChannel(slib_cmyk_m) * scale),
            slib_round_to_int(entry.GetChannel(slib_cmyk_y) * scale),
            slib_round_to_int(entry.GetChannel(slib_cmyk_k) * scale)};
}

// The .csv's extra-ink columns after C, M, Y, K: orange and green when any extra ink is used, violet
// when violet or the eighth colour is, the eighth colour when it is.
int csv_extra_columns(const CSpotcolorGradFileBase& library)
{
    bool orange_green = false;
    bool violet = false;
    bool eighth = false;
    for_each_solid(library, [&](const CSpotInk&, const CSpotTint& entry) {
        orange_green = orange_green || entry.GetChannel(slib_cmyk_or) > 0.0F || entry.GetChannel(slib_cmyk_gr) > 0.0F;
        violet = violet || entry.GetChannel(slib_cmyk_violet) > 0.0F;
        eighth = eighth || entry.GetChannel(slib_cmyk_8th) > 0.0F;
    });
    if (eighth) {
        return 4;
    }
    if (violet) {
        return 3;
    }
    return orange_green ? 2 : 0;
}

}  // namespace

bool CSpotcolorGradFileBase::WriteVkr(const String_desc* path)
{
    if (dsc_is_empty_w(path)) {
        return false;
    }
    Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    // The maker's line goes into the file only: the library keeps its own copyright for its next save.
    out.line(spotlib_detail::utf8_of(name));
    out.line("Copyright: " + std::string(slib_maker_line));
    out.line("; Used Icc profile for conversion: " + spotlib_detail::utf8_of(icc_profile));
    if (dsc_length_w(&remarks) > 0) {
        out.line(spotlib_detail::remark_record(remarks));
    }
    out.line("BEGIN_DATA_FORMAT");
    out.line("Sample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K");
    out.line("END_DATA_FORMAT");
    out.line("BEGIN_DATA");
    for_each_solid(*this, [&out](const CSpotInk& ink, const CSpotTint& entry) {
        const String_desc ink_name = spotlib_detail::ansi_name(ink);
        const auto cmyk = process_integers(entry, 1.0F);
        String_desc row;
        fao_format(&row, "!AS\t:\t!SL !SL !SL !SL", &ink_name, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        out.line(row);
    });
    out.line("END_DATA");
    if (!out.finish()) {
        return false;
    }
    SetModified(0);
    return true;
}

bool CSpotcolorGradFileBase::WriteXff(const String_desc* path)
{
    Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    for_each_solid(*this, [&out](const CSpotInk& ink, const CSpotTint& entry) {
        const String_desc ink_name = spotlib_detail::ansi_name(ink);
        const auto cmyk = process_integers(entry, 1.0F);
        String_desc row;
        fao_format(&row, "!AS|!SL,!SL,!SL,!SL|0,0,0|2", &ink_name, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        out.line(row);
    });
    return out.finish();
}

bool CSpotcolorGradFileBase::WriteXkn(const String_desc* path)
{
    Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    for_each_solid(*this, [&out](const CSpotInk& ink, const CSpotTint& entry) {
        out.line(spotlib_detail::ansi_name(ink));
        const auto cmyk = process_integers(entry, percent_to_byte);
        String_desc row;
        fao_format(&row, "!SL !SL !SL !SL", cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        out.line(row);
    });
    return out.finish();
}

bool CSpotcolorGradFileBase::WriteCsv(const String_desc* path)
{
    static constexpr std::array<const char*, 4> extra_headers{",HPIndigoOrange", ",HPIndigoGreen", ",HPIndigoViolet",
                                                              ",HPIndigoMagentaC"};
    Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    const int extras = csv_extra_columns(*this);
    const String_desc title_w = spotlib_detail::file_name_part(path);
    String_desc title;
    (void)dsc_init_encode_ansi_n(&title, &title_w);
    std::string header = std::string(view_of(title)) + ",Cyan,Magenta,Yellow,Black";
    for (int i = 0; i < extras; ++i) {
        header += extra_headers[static_cast<std::size_t>(i)];
    }
    out.line(header);
    for_each_solid(*this, [&out, extras](const CSpotInk& ink, const CSpotTint& entry) {
        // C, M, Y, K, orange, green, violet, eighth: the extended channel order.
        std::array<float, slib_max_process_channels> values{};
        entry.GetChannels(values.data(), slib_max_process_channels);
        std::string row(view_of(spotlib_detail::ansi_name(ink)));
        for (int i = 0; i < 4 + extras; ++i) {
            // "%.1f": one decimal always, as spreadsheets and the outside tools read it.
            std::array<char, num_fixed_chars_max + 1> number{};
            const char* end = num_float_to_fixed_chars(values[static_cast<std::size_t>(i)], number.data(), 1, 0);
            row += ',';
            row.append(number.data(), static_cast<std::size_t>(end - number.data()));
        }
        out.line(row);
    });
    return out.finish();
}
