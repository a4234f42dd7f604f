// The n-colour ink limit from its XML text: whatever reads must write back to a text that reads
// again alike, describe itself, and build the action of its method, whose pixels stay within the
// working pixel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "color/calib/nclr_ink_limit.h"
#include "color/calib/nclr_ink_limit_action.h"
#include "fuzz/calib_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > calib_fuzz::text_max) {
        return 0;
    }
    const String_desc text = calib_fuzz::text_view(data, size);
    CNClrInkLimit limit;
    if (limit.ReadXmlText(&text) != 1) {
        return 0;
    }
    // 0 is the empty record, which is written and read like any other.
    const int n = limit.GetChannelCount();
    if (n < 0 || n > nclr_max_channels) {
        calib_fuzz::fail("a channel count outside 0..16 was read");
    }
    String_desc written;
    if (limit.WriteXmlText(&written, 1) != 1) {
        calib_fuzz::fail("the record does not write");
    }
    CNClrInkLimit back;
    if (back.ReadXmlText(&written) != 1 || back.GetChannelCount() != n || back.GetMethod() != limit.GetMethod()) {
        calib_fuzz::fail("the written text does not read back");
    }
    String_desc description;
    limit.Describe(&description);

    for (const std::int32_t method : {0, 1, 3}) {
        limit.SetMethod(method);
        Pixel_action* action = nullptr;
        if (ink_create_nclr_action(limit, pixel_max_channels, nullptr, &action) != 1) {
            continue;
        }
        const std::unique_ptr<Pixel_action> owner(action);
        std::array<std::uint16_t, pixel_max_channels + 4> pixel{};
        for (std::size_t k = 0; k < pixel_max_channels; ++k) {
            pixel[k] = static_cast<std::uint16_t>(k * 2000U + (size > k ? data[k] : 0U));
        }
        pixel[pixel_max_channels] = 0xA5A5;
        action->convert16(pixel.data(), pixel.data());
        if (pixel[pixel_max_channels] != 0xA5A5) {
            calib_fuzz::fail("the action wrote past the pixel");
        }
    }
    return 0;
}
