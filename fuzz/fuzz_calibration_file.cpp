// Calibration files of every version through CCalibrationFile::Read, and the paths a file read goes
// down: writing it again and reading that back, the grid as a Grid_4d, the extra-curve tables, and
// the calibration's pixel actions on a few pixels.
//
// Input: byte 0 holds flags (bit 0 applies the ink limit on reading; bit 1 makes the file of bytes 1
// to 8 (magic and version), then a grid of 262144 bytes made here, then the rest of the input, so the
// fuzzer spends its bytes on what follows the grid; bits 2-3 the extra curves asked of the chain).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/calib/calib_action.h"
#include "color/calib/calib_file.h"
#include "fuzz/calib_fuzz_support.h"

namespace {

String_desc path_name(const std::u16string& path)
{
    String_desc name(dsc_type_w);
    dsc_view_cstr_w(&name, path.c_str());
    return name;
}

// The grid that flag bit 1 puts into the file: the same for every input, so made once.
const std::vector<std::uint8_t>& made_grid()
{
    static const std::vector<std::uint8_t> grid = [] {
        std::vector<std::uint8_t> bytes(cal_grid_bytes);
        for (std::size_t i = 0; i < cal_grid_bytes; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 13 + (i >> 10)) & 0xFF);
        }
        return bytes;
    }();
    return grid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4 * 1024 * 1024) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    // The file's bytes are laid out in one buffer kept between inputs, so that an input costs no
    // fresh mapping of a quarter megabyte; every input replaces all of its content.
    static std::vector<std::uint8_t> bytes;
    if ((flags & 2U) != 0) {
        const std::size_t head = size - 1 < 8 ? size - 1 : 8;
        const std::vector<std::uint8_t>& grid = made_grid();
        bytes.assign(data + 1, data + 1 + head);
        bytes.resize(8);
        bytes.insert(bytes.end(), grid.begin(), grid.end());
        bytes.insert(bytes.end(), data + 1 + head, data + size);
    } else {
        bytes.assign(data + 1, data + size);
    }
    const std::string path = calib_fuzz::write_input(bytes.data(), bytes.size());
    if (path.empty()) {
        return 0;
    }
    const std::u16string in_path(path.begin(), path.end());
    const String_desc name = path_name(in_path);
    CCalibrationFile cal;
    if (cal.Read(&name, flags & 1U) != 1) {
        if (!dsc_is_empty_w(&cal.GetFileName())) {
            calib_fuzz::fail("a failed read kept the file name");
        }
        return 0;
    }
    const std::int32_t channels = cal.GetChannelCount();
    if (channels < 1 || channels > cal_max_channel_curves) {
        calib_fuzz::fail("a read channel count outside 1..37");
    }

    // Written again, the file reads back to the same grid and channel count.
    const std::string out_file = calib_fuzz::scratch_folder() + "out.cal";
    const std::u16string out_path(out_file.begin(), out_file.end());
    const String_desc out_name = path_name(out_path);
    if (cal.Write(&out_name) == 1) {
        CCalibrationFile back;
        if (back.Read(&out_name, 0) != 1 || back.GetChannelCount() != channels) {
            calib_fuzz::fail("a written file does not read back");
        }
        if (std::memcmp(back.Grid(), cal.Grid(), cal_grid_bytes) != 0) {
            calib_fuzz::fail("the grid changed on its way through a file");
        }
    }

    Grid_4d grid;
    std::int32_t axis_flag = 0;
    if (cal.LoadGrid(&grid, &axis_flag) != 1 || cal.StoreGrid(grid, cal_grid_points, axis_flag) != 1) {
        calib_fuzz::fail("the grid does not go through a Grid_4d");
    }
    std::array<std::uint8_t, 256> bytes8{};
    std::array<std::uint16_t, 256> words{};
    for (const std::int32_t value : {cal_extra_curve1, cal_extra_curve2, cal_extra_curve4}) {
        (void)cal.SampleExtraCurve(nullptr, value, bytes8.data(), 255, 1.0F);
        (void)cal.SampleExtraCurve(nullptr, value, words.data(), 65535, 1.0F);
        if (const Knot_curve* curve = cal.GetExtraCurve(value); curve->count() > 0) {
            Knot_curve copy(*curve);
            calib_fuzz::exercise(copy);
        }
    }

    // The gradation tables cost 65536 curve evaluations per channel: a few channels show every path.
    const std::int32_t pixel_channels = channels < 4 ? 4 : (channels > 8 ? 8 : channels);
    Pixel_action* raw = nullptr;
    if (channels <= 8 && cal.CreatePixelAction(pixel_channels + ((flags >> 2) & 1U), (flags >> 2) & 1U,
                                               (flags >> 3) & 1U, 0, &raw) == 1) {
        const std::unique_ptr<Pixel_action> action(raw);
        std::array<std::uint16_t, pixel_max_channels> pixel{};
        for (const std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
            pixel.fill(v);
            action->convert16(pixel.data(), pixel.data());
        }
    }
    return 0;
}
