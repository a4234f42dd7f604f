// Cmyk_corner_model: maps CMYK onto any number of colorants by the colorants' values at the 16
// corners of the CMYK cube, blended multilinearly in between.
//
// Corner c is the combination of the four inputs at 0 or 1: bit 8 for input 0 (C), 4 for input 1
// (M), 2 for input 2 (Y), 1 for input 3 (K); corner 0 is the paper, corner 15 all four inks at full.
// The value of output channel j at corner c is corners[j x 16 + c]. The model owns its arrays.
#ifndef LUMORA_COLOR_PROFILES_CMYK_CORNER_MODEL_H
#define LUMORA_COLOR_PROFILES_CMYK_CORNER_MODEL_H

#include <cstdint>
#include <memory>

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Cmyk_corner_model {
public:
    static constexpr std::int32_t corner_count = 16;
    // Most output channels: as many as a colour table tag of this library holds ('FCLR').
    static constexpr std::int32_t max_channels = 15;

    Cmyk_corner_model() = default;
    Cmyk_corner_model(const Cmyk_corner_model&) = delete;
    Cmyk_corner_model& operator=(const Cmyk_corner_model&) = delete;

    // New arrays for `count` outputs (1..max_channels), the first four outputs repeating the four
    // inputs and the others 0. 1; zazo_paramerr for another count (nothing changes); zazo_vmgeterr
    // without memory (the model is then empty).
    [[nodiscard]] Cond_value set_channels(std::int32_t count);
    // Corner values from a text of groups: corner letters (C 8, M 4, Y 2, K 1, either case, added
    // up; none for corner 0 at the very start), then up to n percent values (each read by
    // num_parse_float, stored x 0.01). A group ends at the first text that is not a number; the text
    // up to the next corner letter is skipped. A corner outside 0..15 (a letter given twice) is read
    // and ignored. Nothing happens for an empty text or a model without arrays.
    void parse(const String_desc* text);

    // Outside 0..15 or 0..n-1: get answers 0, set does nothing.
    float get(std::int32_t corner, std::int32_t channel) const noexcept;
    void set(std::int32_t corner, std::int32_t channel, float value) noexcept;

    // The n results for four inputs in 0..1 (input 0 the C of corner bit 8), kept in result().
    void eval(const float* cmyk) noexcept;
    // eval, then the n results to out.
    void eval_float(const float* cmyk, float* out) noexcept;
    // eval of (record[2], record[1], record[0], record[3]) (a record in Y, M, C, K order); each result
    // x 65535 + 0.5, truncated (held within 0..65535), is stored at the cursor, which moves on.
    void eval_words(const float* record, std::uint16_t*& cursor) noexcept;
    // eval of four bytes / 255; each result x 255 rounded half away from zero (held within 0..255).
    void eval_bytes(const std::uint8_t* bytes, std::uint8_t* out) noexcept;

    // Frees both arrays; the model then has 0 channels.
    void release() noexcept;

    std::int32_t channels() const noexcept { return channels_; }
    // The last evaluation's n results (null without arrays).
    const float* result() const noexcept { return result_.get(); }

private:
    std::int32_t channels_ = 0;
    std::unique_ptr<float[]> corners_;
    std::unique_ptr<float[]> result_;
};

#endif  // LUMORA_COLOR_PROFILES_CMYK_CORNER_MODEL_H
