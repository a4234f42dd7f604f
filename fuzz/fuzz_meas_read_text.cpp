// Meas_file::read_text on any text: CGATS in measurement and chart mode from a caller's text, and the
// same bytes as an instrument's ".csv" export read from a file, with and without print settings. The
// first byte chooses; whatever was read must hold together (counts within capacities, row lengths
// decided), a read that fails must leave the record as it found it (the same chart and table, counts
// and room), and one that succeeds keeps no keyword value a float cannot hold.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "color/measurement/meas_file.h"
#include "color/measurement/print_settings.h"
#include "fuzz_scratch.h"
#include "meas_fuzz_support.h"
#include "rtl/text/text_encoding.h"

namespace {

// Texts longer than this add nothing a shorter one does not show.
constexpr std::size_t text_max = 1 << 16;

void check(const Meas_file& file)
{
    if (file.values == nullptr || file.chart == nullptr) {
        return;
    }
    if (file.values->count() > file.values->capacity() || file.chart->patch_count() > file.chart->capacity() ||
        file.chart->channel_count() > meas_max_channels) {
        std::abort();
    }
}

// The objects of a record and the counts and room of its storage.
struct Shape {
    const void* chart = nullptr;
    const void* values = nullptr;
    std::int32_t patches = 0;
    std::int32_t patch_room = 0;
    std::int32_t ink_rows = 0;
    std::int32_t ink_room = 0;
    std::int32_t records = 0;
    std::int32_t record_room = 0;
    std::int32_t spectral_rows = 0;
    std::int32_t spectral_room = 0;
    std::int32_t samples = 0;
    std::size_t density = 0;
    std::size_t gray = 0;
    bool operator==(const Shape&) const = default;
};

Shape shape_of(const Meas_file& f)
{
    Shape s;
    s.chart = f.chart.get();
    s.values = f.values.get();
    if (f.chart != nullptr) {
        s.patches = f.chart->patch_count();
        s.patch_room = f.chart->capacity();
        s.ink_rows = f.chart->ink_spectra.rows();
        s.ink_room = f.chart->ink_spectra.capacity();
    }
    if (f.values != nullptr) {
        s.records = f.values->count();
        s.record_room = f.values->capacity();
    }
    s.spectral_rows = f.spectra.rows();
    s.spectral_room = f.spectra.capacity();
    s.samples = f.spectra.samples();
    s.density = f.density.size();
    s.gray = f.gray.size();
    return s;
}

// The values a read takes from the text's keywords as they stand, which no float it refused reaches:
// the printer keywords, and the channels' ink spectra and CMYK substitutes.
void check_finite(const Meas_file& file, const Print_settings* settings)
{
    const auto finite = [](float v) { return std::isfinite(v); };
    if (settings != nullptr) {
        const Print_settings& p = *settings;
        bool all = std::all_of(p.max_density.begin(), p.max_density.end(), finite) &&
                   std::all_of(p.raster_angle_user.begin(), p.raster_angle_user.end(), finite) && finite(p.scale) &&
                   finite(p.white_ink_duty) && finite(p.white_ink_amount);
        for (const Knot_curve& curve : p.gradation) {
            for (std::int32_t i = 0; i < curve.count(); ++i) {
                float x = 0.0F;
                float y = 0.0F;
                curve.get_knot(i, &x, &y);
                all = all && finite(x) && finite(y);
            }
        }
        if (!all) {
            std::abort();
        }
    }
    if (file.chart == nullptr) {
        return;
    }
    const Meas_chart& chart = *file.chart;
    for (const auto& cmyk : chart.channel_cmyk) {
        if (!std::all_of(cmyk.begin(), cmyk.end(), finite)) {
            std::abort();
        }
    }
    for (std::int32_t row = 0; row < chart.ink_spectra.rows(); ++row) {
        for (std::int32_t s = 0; s < chart.ink_spectra.samples(); ++s) {
            if (!finite(chart.ink_spectra.value(row, s))) {
                std::abort();
            }
        }
    }
}

void checked_read(Meas_file& file, int measurement_mode, const char* text, Print_settings* settings,
                  String_desc* messages, int reset_spectra)
{
    const Shape before = shape_of(file);
    if (!cond_ok(file.read_text(measurement_mode, text, settings, messages, reset_spectra))) {
        if (!(shape_of(file) == before)) {
            std::abort();
        }
        return;
    }
    check_finite(file, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > text_max) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    const int measurement_mode = (choice & 1) != 0 ? 1 : 0;
    const bool from_file = (choice & 2) != 0;
    Print_settings settings;
    Print_settings* wanted = (choice & 4) != 0 ? &settings : nullptr;
    String_desc messages(dsc_type_w);
    Meas_file file = meas_fuzz::new_input_record();
    if (from_file) {
        static const fuzz_scratch::File input(fuzz_scratch::folder("meas_read_text") + "export.csv");
        if (!input.replace(data + 1, size - 1)) {
            return 0;
        }
        String_desc& name = measurement_mode != 0 ? file.value_file_name : file.chart_file_name;
        dsc_decode_ansi_cstr_w(&name, input.path().c_str());
        checked_read(file, measurement_mode, nullptr, wanted, &messages, choice & 8);
    } else {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        checked_read(file, measurement_mode, text.c_str(), wanted, &messages, 0);
        check(file);
        // A second text extends what the first one left.
        checked_read(file, measurement_mode, text.c_str(), wanted, &messages, 0);
    }
    check(file);
    return 0;
}
