// What colour values need of the colour-conversion pipeline, which sits above this library: the
// built-in default conversions, used where no transform set is given. The conversion data library fills
// the record and registers it through its one start-up call (convdata_register_services).
//
// Until the record is registered the conversions answer failure and leave their outputs untouched
// (cval_update_cmyk then keeps clamped channels). Nothing crashes.
#ifndef LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H
#define LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H

#include <cstdint>
#include <span>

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

// Register for the life of the process (the record is borrowed); null unregisters. A record with a
// missing entry is refused with false.
bool cval_register_default_conversions(const Cval_default_conversions* record) noexcept;

#endif  // LUMORA_COLOR_VALUES_COLOR_VALUE_SERVICES_H
