// What colour values need of the colour-conversion pipeline and of the spot-colour catalogue, which
// both sit above this library: the built-in default conversions (used where no transform set is
// given) and the catalogue lookup of a colour by name.
// Each higher library fills its record and registers it through its one start-up call
// (convdata_register_services, spotlib_register_services).
//
// Until a record is registered its routines answer failure: the conversions leave their outputs
// untouched (cval_update_cmyk then keeps clamped channels) and the lookup reports an unknown colour.
// Nothing crashes.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H

#include <cstdint>
#include <span>
#include <string_view>

#include "rtl/text/cond_value.h"

struct Color_value;

// The pipeline's default conversions. CMYK is four percent floats stored Y, M, C, K; RGB floats and
// integers run 0..255; XYZ 0..100. Every entry must be set.
struct Cval_default_conversions {
    // RGB to the four percent channels of a colour value.
    void (*rgb_to_cmyk)(std::span<const float, 3> rgb, std::span<float, 4> ymck);
    // Three integers to four integers 0..255 stored Y, M, C, K.
    void (*rgb_to_cmyk8)(std::span<const std::int32_t, 3> rgb, std::span<std::int32_t, 4> ymck);
    // The CMYK-to-RGB preview.
    void (*cmyk_to_rgb)(std::span<const float, 4> ymck, std::span<float, 3> rgb);
    // Lab to RGB through the preview model.
    void (*lab_to_rgb)(std::span<const float, 3> lab, std::span<float, 3> rgb);
    // RGB to XYZ through the preview model.
    void (*rgb_to_xyz)(std::span<const std::int32_t, 3> rgb, std::span<float, 3> xyz);
    // The darkness of a pixel of 8-bit Y, M, C, K from the lowest byte to the highest.
    std::uint8_t (*cmyk8_to_gray_k)(std::uint32_t ymck_pixel);
};

// The catalogue of named colours: completes *out with the catalogue colour of the 8-bit name (match
// mode 0, without the name cache); 1 when found, else the catalogue's failure status.
struct Cval_catalogue {
    Cond_value (*lookup)(std::string_view name, Color_value* out);
};

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cval_register_default_conversions(const Cval_default_conversions* record) noexcept;
bool cval_register_catalogue(const Cval_catalogue* record) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H
