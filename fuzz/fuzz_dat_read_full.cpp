// A conversion data file: the input is written to a file and read whole, then taken through what its
// users do next: the converter loads it and converts pixels (through the CMY-64 or 4-D correction
// where it has one), the record is cloned and its colorimetry completed, its provenance parsed, and
// its model part fills a device model that converts colours, hostile ones included.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "color/calib/all_linear_interpolation.h"
#include "color/convdata/dat_file.h"
#include "color/convdata/dat_info.h"
#include "color/convdata/device_model.h"
#include "color/convdata/kelm_dat_converter.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The input as a ".dat" file of this process; its 16-bit path.
std::u16string write_input(const std::uint8_t* data, std::size_t size)
{
    // The name is built once per process, so later runs overwrite the same file, and the process
    // id keeps parallel fuzzers apart. Opening with "wb" truncates, so a short input leaves no
    // tail of a longer one before it.
    static const std::string path = "/tmp/lumora_fuzz_dat_" + std::to_string(getpid()) + ".dat";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return {};
    }
    if (size > 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
    // Copying char by char into 16-bit units is enough because the path is pure ASCII: a fixed
    // prefix, digits and the extension.
    return {path.begin(), path.end()};
}

// Loads the file again by name instead of taking the record already read, so the converter's own
// load path runs too.
void exercise_converter(const String_desc* name)
{
    Kelm_dat_converter converter;
    if (!cond_ok(converter.load(name))) {
        // The pixel loop below chooses a correction by these two queries, so after a failed load
        // both must be false.
        if (converter.has_cmyk_table() || converter.has_4d_table_only()) {
            fail("a failed load offers a correction");
        }
        return;
    }
    for (int a = 0; a < 3; ++a) {
        // 65535 is 255 * 257, so this step takes 256 samples and lands exactly on both ends, 0 and
        // 65535.
        for (std::uint32_t v = 0; v < 65536; v += 257) {
            if (converter.input_curve(a)[v] > Kelm_dat_converter::curve_max) {
                fail("input curve entry past the table");
            }
        }
    }
    const std::uint16_t pixels[][3] = {{0, 0, 0}, {65535, 65535, 65535}, {32768, 1, 65534}, {12345, 54321, 777}};
    for (const auto& rgb : pixels) {
        std::uint16_t cmyk[4];
        converter.convert16(rgb, cmyk);
        std::uint16_t corrected[4];
        // The CMY-64 table is asked for first and the 4-D table only without it. With neither,
        // corrected stays unset and nothing reads it.
        if (converter.has_cmyk_table()) {
            grid_lookup_cmy64_k(converter.cmy64_table(), converter.k_table(), cmyk, corrected);
        } else if (converter.has_4d_table_only()) {
            converter.interpolator()->convert_pixel(cmyk, corrected);
        }
    }
    const float xyz[3] = {50.0F, 40.0F, 30.0F};
    float rgb[3];
    static_cast<void>(converter.xyz_to_rgb(xyz, rgb));
    converter.reset();
}

void exercise_model(const Dat_record& record)
{
    Device_model model;
    if (!model.load_record(record)) {
        return;
    }
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, u"fuzzed");
    model.set_name(&name);
    // NaN passes through ordinary range comparisons as false, so it tests clamping that the
    // out-of-range numbers beside it do not.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[][4] = {{0, 0, 0, 0},      {100, 100, 100, 100},  {-15, 5, 250, -3}, {50, 50, 50, 180},
                               {nan, 10, 10, 10}, {1e30F, -1e30F, 0, 0}, {33, 66, 99, 0}};
    for (const auto& ymck : inputs) {
        float rgb[3] = {};
        model.cmyk_to_rgb(std::span<const float, 4>(ymck), rgb);
    }
    const std::int32_t device[3] = {-5, 128, 300};
    float xyz[3] = {};
    model.rgb_to_xyz(device, xyz);
    float linear[3] = {};
    static_cast<void>(model.xyz_to_rgb(xyz, linear));
    for (const float v : linear) {
        // Written as a negated range test so that NaN, which fails both comparisons, is caught
        // too. The zeros set above keep the check valid when xyz_to_rgb writes nothing.
        if (!(v >= 0.0F && v <= 1.0F)) {
            fail("xyz_to_rgb gave a channel outside 0..1");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string path = write_input(data, size);
    if (path.empty()) {
        return 0;
    }
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, path.c_str());

    std::unique_ptr<Dat_record> record;
    // The status is dropped because the pointer alone decides: a null record skips the record's
    // users.
    static_cast<void>(dat_read_full(&name, &record));
    if (record != nullptr) {
        std::unique_ptr<Dat_record> copy;
        if (cond_ok(dat_clone_record(*record, &copy))) {
            // Completion works on the clone, so the model below still gets the record as it was
            // read.
            static_cast<void>(copy->complete_colorimetry());
            static_cast<void>(dat_copy_aux_blocks(*record, copy.get()));
        }
        Dat_info info;
        dat_info_parse(&record->info_text, &info);
        exercise_converter(&name);
        exercise_model(*record);
    }
    std::int32_t dulvent = 0;
    std::int32_t corvane = 0;
    // Runs even when no record came back, so the probe also meets files that the full read
    // rejects.
    static_cast<void>(dat_probe_usage(&name, &dulvent, &corvane));
    return 0;
}
