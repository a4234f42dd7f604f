// In-memory spot-colour libraries for the converter, action and cache tests, and the spot colours they
// are tried with.
#ifndef LUMORA_COLOR_SPOTCONV_TESTS_SPOT_TEST_LIBRARY_H
#define LUMORA_COLOR_SPOTCONV_TESTS_SPOT_TEST_LIBRARY_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "color/actions/pixel_action.h"
#include "color/values/color_value.h"
#include "color/spotlib/spot_ink.h"
#include "color/spotlib/spot_library.h"
#include "color/spotlib/spot_tint.h"

namespace spot_test {

// C, M, Y, K of a tint that holds no ink.
inline constexpr std::array<float, 4> no_ink{0, 0, 0, 0};

// A named spot with its own recipe (C, M, Y, K in percent).
inline Color_value spot(std::string_view name, std::array<float, 4> cmyk = no_ink)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{cmyk[2], cmyk[1], cmyk[0], cmyk[3]});
    return v;
}

// The registration colour at 100 %.
inline Color_value registration()
{
    Color_value v;
    cval_set_registration(&v, 100.0F);
    return v;
}

// One tint of a fixture ink: C, M, Y, K in percent and optional other channels by code.
struct Tint {
    float tint;
    std::array<float, 4> cmyk;
    std::initializer_list<std::pair<int, float>> channels = {};
};

// Appends an ink of the tints (ascending) to the library; the ink, borrowed.
inline CSpotInk* add_ink(CSpotcolorGradFileBase& library, const char* name, std::initializer_list<Tint> tints)
{
    CSpotInk* ink = library.FindOrAppendSpot(name);
    for (const Tint& t : tints) {
        CSpotTint* entry = ink->NewTint(t.tint);
        entry->SetCmyk(t.cmyk[0], t.cmyk[1], t.cmyk[2], t.cmyk[3]);
        for (const auto& [code, value] : t.channels) {
            entry->SetChannel(code, value);
        }
    }
    return ink;
}

// A library without inks, held by one counted reference.
inline Spot_library_ptr empty_library()
{
    return Spot_library_ptr(new CSpotcolorGradFileBase());
}

// Writes a fixed pixel: every output channel i gets in[i % 4] plus offset[i] (held at 65535), so its
// output for the zero pixel (the paper) is the offsets; channels beyond the offsets stay 0.
class Offset_action : public Pixel_action {
public:
    explicit Offset_action(std::array<std::uint16_t, 8> offset) : offset_(offset) {}
    void convert16(const std::uint16_t* in, std::uint16_t* out) override
    {
        std::array<std::uint16_t, pixel_max_channels> result{};
        for (std::size_t i = 0; i < offset_.size(); ++i) {
            result[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(in[i % 4] + offset_[i], 65535U));
        }
        // Writes every channel a pixel may have, as an action with more outputs does.
        std::copy(result.begin(), result.end(), out);
    }

private:
    std::array<std::uint16_t, 8> offset_;
};

}  // namespace spot_test

#endif  // LUMORA_COLOR_SPOTCONV_TESTS_SPOT_TEST_LIBRARY_H
