// Conversion-data actions: pixel actions that convert through a loaded conversion data file held by
// a Kelm_dat_converter (kelm_dat_converter.h): RGB, Lab and gray into CMYK, Lab into RGB, and CMYK
// into corrected CMYK through the file's CMYK correction.
//
// The CMYK correction of a converter is the CMY-64 lookup (grid_lookup_cmy64_k) when
// has_cmyk_table() holds, else the 4-D interpolation by its interpolator when has_4d_table_only()
// holds, else nothing (the pixel passes unchanged).
//
// Each action borrows its converter (or interpolator), which must outlive it; the conversion
// context owns both. A converter must be set before a pixel is converted: until then the 16-bit
// operations leave the output as it is. The 8-bit operations widen the inputs, run their own
// convert16 and narrow the outputs. Int_ymck_4d_interpol changes its interpolator's last-pixel
// cache, so it serves one thread at a time.
#ifndef LUMORA_COLOR_PIPELINE_DAT_ACTIONS_H
#define LUMORA_COLOR_PIPELINE_DAT_ACTIONS_H

#include <cstdint>

#include "color/calib/all_linear_interpolation.h"
#include "color/actions/color_converter.h"
#include "color/actions/pixel_action.h"
#include "color/convdata/kelm_dat_converter.h"

// The converter's CMYK correction of one C, M, Y, K pixel (out may be in): true when a correction
// ran, false when the converter has none and the pixel was copied.
bool cc_cmyk_correction(const Kelm_dat_converter& converter, const std::uint16_t* in, std::uint16_t* out) noexcept;

// RGB (3) to CMYK (4): the converter's convert16.
class V4_rgb_to_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V4_rgb_to_cmyk() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void set_converter(Color_converter* converter) noexcept { converter_ = converter; }

private:
    Color_converter* converter_ = nullptr;
};

// Lab (3) to RGB (3): L* = L / 655.35, a* = a / 257 - 128, b* = b / 257 - 128; Lab to XYZ with the
// D65 white (95.047, 100, 108.883); the file's XYZ-to-RGB matrix, each channel clipped to 0..1
// (Kelm_dat_converter::xyz_to_rgb); each channel c to trunc(sqrt(c) x 65535).
class V4_lab_to_rgb final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V4_lab_to_rgb() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void set_converter(const Kelm_dat_converter* converter) noexcept { converter_ = converter; }

private:
    const Kelm_dat_converter* converter_ = nullptr;
};

// Lab (3) to CMYK (4): V4_lab_to_rgb's RGB through the converter's convert16.
class V4_lab_to_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V4_lab_to_cmyk() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // The Lab floats encoded as 16-bit Lab (rounded, held to 0..65535), convert16 in place, and
    // out_count channels (held to pixel_max_channels) written as v / 65535. Returns out_count, or 0
    // when it is zero or negative. The input count is ignored: the input is always L, a, b.
    std::int32_t convert_float(std::int32_t in_count, std::int32_t out_count, const float* in, float* out) override;
    void set_converter(Kelm_dat_converter* converter) noexcept { converter_ = converter; }

private:
    Kelm_dat_converter* converter_ = nullptr;
};

// Gray (1) to CMYK (4): (0, 0, 0, gray), then through the converter's CMYK correction when the
// converter holds a record.
class V4_bw_to_ymck final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V4_bw_to_ymck() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void set_converter(const Kelm_dat_converter* converter) noexcept { converter_ = converter; }

private:
    const Kelm_dat_converter* converter_ = nullptr;
};

// CMYK (4) to CMYK (4): the CMY-64 lookup with the converter's tables (a copy when it has none).
class Int_ymck_interpol final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Int_ymck_interpol() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void set_converter(const Kelm_dat_converter* converter) noexcept { converter_ = converter; }

private:
    const Kelm_dat_converter* converter_ = nullptr;
};

// CMYK (4) to CMYK (4): the 4-D interpolation with the last-pixel cache
// (All_linear_interpolation::convert_pixel).
class Int_ymck_4d_interpol final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Int_ymck_4d_interpol() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // The converter's interpolator (Kelm_dat_converter::interpolator).
    void set_converter(All_linear_interpolation* interpolator) noexcept { interpolator_ = interpolator; }

private:
    All_linear_interpolation* interpolator_ = nullptr;
};

#endif  // LUMORA_COLOR_PIPELINE_DAT_ACTIONS_H
