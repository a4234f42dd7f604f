// The separations report: tab-separated text for a spreadsheet that sets each spot's target Lab beside
// the Lab its separation values give through the library's device transform (and, when a callback
// supplies it, the actual measured or simulated Lab), with CIE 1976 and CIEDE2000 differences and
// whether the difference lies within the spot's tolerance.
#include <algorithm>
#include <array>

#include "color/colorimetry/delta_e_metrics.h"
#include "color/spotlib/library_export_internal.h"
#include "color/spotlib/library_text_writer_internal.h"
#include "color/spotlib/spot_library.h"
#include "rtl/text/fao_format.h"

namespace {

// The tolerance in dE2000 when neither the entry nor the library gives one.
constexpr float fallback_tolerance = 5.0F;
// Channel columns: an entry holds C, M, Y, K and four extra inks, so colorants past the eighth have no
// value to show.
constexpr std::int32_t max_channel_columns = slib_max_process_channels;

// Appends the formatted cells to the row.
template <class... Args>
void append(String_desc* row, const char* format, const Args&... args)
{
    String_desc cells;
    fao_format(&cells, format, args...);
    dsc_append_n(row, &cells);
}

// dE, dE2000 and the gamut text of one Lab against the target.
void append_difference(String_desc* row, const Float3& target, const Float3& lab, float tolerance)
{
    const float de = cie_delta_e_by_metric(cie_metric_de76, target, lab);
    const float de2000 = cie_delta_e_by_metric(cie_metric_de2000, target, lab);
    const Cond_value gamut = de2000 > tolerance ? prlm_gamut_out : prlm_gamut_in;
    append(row, "!_!.2F!_!.2F!_!M", de, de2000, gamut);
}

void append_lab(String_desc* row, const Float3& lab)
{
    append(row, "!_!.2F!_!.2F!_!.2F", lab.x, lab.y, lab.z);
}

}  // namespace

bool CSpotcolorGradFileBase::WriteSeparationsReport(const String_desc* path, Slib_actual_lab_fn callback, void* context)
{
    spotlib_detail::Library_text_writer out(this, path);
    if (!out.open()) {
        return false;
    }
    std::int32_t colorant_count = 0;
    Colorant_list colorants;
    GetColorants(0, &colorant_count, nullptr, nullptr, &colorants);
    const std::int32_t columns = std::min(colorant_count, max_channel_columns);
    const int mask = UsedInkMaskAll();
    const bool white = (mask & slib_ink_white) != 0;
    const bool silver = (mask & slib_ink_silver) != 0;

    String_desc header;
    fao_format(&header, "sep=!_!/Name");
    for (std::int32_t i = 0; i < columns; ++i) {
        String_desc colorant_name;
        (void)colorants.item_name(i, &colorant_name);
        append(&header, "!_!AS", &colorant_name);
    }
    if (white) {
        append(&header, "!_White");
    }
    if (silver) {
        append(&header, "!_Silver");
    }
    append(&header, "!_L trg.!_a trg.!_b trg.!_L est.!_a est.!_b est.!_dE est.!_dE00 est.!_Gamut est.");
    if (callback != nullptr) {
        append(&header, "!_L act.!_a act.!_b act.!_dE act.!_dE00 act.!_Gamut act.");
    }
    out.line(header);

    H_icc_s* transform = DeviceTransform();
    // GetChannels gives at least the four process values and at most eight.
    const auto device_values = static_cast<std::size_t>(std::clamp(colorant_count, 4, max_channel_columns));
    const float library_tolerance = default_tol_error;
    spotlib_detail::for_each_solid(*this, [&](const CSpotInk& ink, const CSpotTint& entry) {
        const String_desc ink_name = spotlib_detail::ansi_name(ink);
        String_desc row;
        fao_format(&row, "\"!AS\"", &ink_name);

        std::array<float, slib_max_process_channels> channels{};
        entry.GetChannels(channels.data(), colorant_count);
        for (std::int32_t i = 0; i < columns; ++i) {
            append(&row, "!_!.2F", channels[static_cast<std::size_t>(i)]);
        }
        if (white) {
            append(&row, "!_!.2F", entry.GetWhite());
        }
        if (silver) {
            append(&row, "!_!.2F", entry.GetSilver());
        }

        const Float3 target{entry.GetChannel(slib_lab_l), entry.GetChannel(slib_lab_a), entry.GetChannel(slib_lab_b)};
        std::array<float, 3> estimate{};
        if (transform != nullptr &&
            !slib_device_to_lab(*transform, std::span<const float>(channels.data(), device_values), estimate)) {
            estimate = {};
        }
        float tolerance = entry.GetTolError();
        if (!(tolerance > 0.0F)) {
            tolerance = library_tolerance > 0.0F ? library_tolerance : fallback_tolerance;
        }
        append_lab(&row, target);
        append_lab(&row, Float3{estimate[0], estimate[1], estimate[2]});
        append_difference(&row, target, Float3{estimate[0], estimate[1], estimate[2]}, tolerance);

        if (callback != nullptr) {
            std::array<float, 3> actual{};
            if (callback(context, &ink, &entry, actual.data()) != 0) {
                const Float3 actual_lab{actual[0], actual[1], actual[2]};
                append_lab(&row, actual_lab);
                append_difference(&row, target, actual_lab, tolerance);
            } else {
                // Empty cells keep the row as wide as the header.
                append(&row, "!_!_!_!_!_!_");
            }
        }
        out.line(row);
    });
    return out.finish();
}
