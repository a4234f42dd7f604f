// Device conversion actions: pixel actions (color/actions/pixel_action.h) that convert between
// gray, RGB, CMYK and Lab without an ICC profile and without the tables of a conversion data file:
// fixed formulas, the process-wide default Lab-to-display conversion (default_conversions.h) and the
// preview table of the built-in device model (preview_table.h), which simulates printed CMYK on
// screen. The conversion context chooses them when no conversion data file is loaded, when the
// destination is an RGB preview or a single black channel, and for CMYK that needs no conversion.
//
// Channel orders are the pixel orders: gray is an amount of black, CMYK is C, M, Y, K, 16-bit Lab is
// L x 655.35, (a + 128) x 257, (b + 128) x 257 and 8-bit Lab L x 2.55, a + 128, b + 128. The 8-bit
// operations widen their inputs (x 257), convert as the 16-bit ones do and narrow the results
// (((v + 129) x 255) >> 16). Integer divisions by 65535 are exact floor divisions of non-negative
// values.
//
// The actions own nothing. The two preview actions borrow the table their set_converter gives; its
// owner (the conversion context) outlives them. Without a table they use the formula. No operation
// can fail or allocates; an action may serve several threads as long as nobody re-points its table
// meanwhile.
#ifndef LUMORA_COLOR_PIPELINE_DEVICE_ACTIONS_H
#define LUMORA_COLOR_PIPELINE_DEVICE_ACTIONS_H

#include <cstdint>

#include "color/actions/pixel_action.h"
#include "color/convdata/preview_table.h"

// Gray (1) to RGB (3): the CMYK pixel (0, 0, 0, gray) through the preview table; without one
// R = G = B = 65535 - gray.
class Bw_to_rgb_cc final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    Bw_to_rgb_cc() = default;
    ~Bw_to_rgb_cc() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    // The borrowed preview table, or null for the formula.
    void set_converter(const Preview_table* table) noexcept { table_ = table; }

private:
    const Preview_table* table_ = nullptr;
};

// CMYK (4) to RGB (3): preview_lookup through the table; without one R = (65535 - C) x (65535 - K) /
// 65535, G from M, B from Y.
class Cmyk_to_rgb_cc final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    Cmyk_to_rgb_cc() = default;
    ~Cmyk_to_rgb_cc() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
    void set_converter(const Preview_table* table) noexcept { table_ = table; }

private:
    const Preview_table* table_ = nullptr;
};

// Gray (1) to CMYK (4): (0, 0, 0, gray).
class Simple_bw_to_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Simple_bw_to_cmyk() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// RGB (3) to CMYK (4): the inverted channels, K = 0.
class V1_rgb_to_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V1_rgb_to_cmyk() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// Lab (3) to CMYK (4): the default Lab-to-display RGB (cc_default_lab_to_display_rgb, floats 0..255)
// inverted, K = 0. 16-bit C = 65535 - trunc(r x 257 + 0.5); 8-bit C = 255 - trunc(r + 0.5).
class V1_lab_to_cmyk final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V1_lab_to_cmyk() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// Lab (3) to RGB (3): the default Lab-to-display RGB; 16-bit trunc(r x 257 + 0.5), 8-bit
// trunc(r + 0.5).
class V1_lab_to_rgb final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~V1_lab_to_rgb() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// CMYK (4) to CMYK (4): a copy.
class Cmyk_dummy_cc final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Cmyk_dummy_cc() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// RGB (3) to K (1): rgb16_to_k.
class Rgb_to_k final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Rgb_to_k() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// CMYK (4) to K (1): the darkness K + (65535 - K) x d / 65535 with
// d = min(65535, (420 C + 512 M + 184 Y + 512) >> 10) (cc_cmyk16_to_gray).
class Ymck_to_k final : public Pixel_action {
public:
    LUMORA_PIXEL_ROWS_BY_PIXEL()
    ~Ymck_to_k() override;
    void convert8(const std::uint8_t* in, std::uint8_t* out) override;
    void convert16(const std::uint16_t* in, std::uint16_t* out) override;
};

// ---- The formulas on their own.

// 65535 - s with s = ((R + G + B) x 348 + 512) >> 10 held to 65535: white gives 0, black 65535.
std::uint16_t rgb16_to_k(std::uint16_t r, std::uint16_t g, std::uint16_t b) noexcept;
// The Ymck_to_k darkness of a byte pixel stored Y, M, C, K, as a byte.
std::uint8_t ymck8_to_k8(const std::uint8_t ymck[4]) noexcept;
// The darkness of four percent values Y, M, C, K: each p becomes trunc((p x 65535 + 50) / 100) (held
// to 0..65535), then the Ymck_to_k formula, then / 655.35.
float ymck_percent_to_k_percent(const float ymck[4]) noexcept;

#endif  // LUMORA_COLOR_PIPELINE_DEVICE_ACTIONS_H
