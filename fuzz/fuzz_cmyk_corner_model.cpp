// Corner-model texts: byte 0 picks the channel count (1 to 15), the rest is the text. Whatever the
// text holds, the model must stay evaluable: every corner reads back, and a small CMYK-to-n table
// filled through the model gives one defined word per channel and node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "color/profiles/cmyk_corner_model.h"
#include "color/profiles/icc_link_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::int32_t channels = 1 + data[0] % Cmyk_corner_model::max_channels;
    Cmyk_corner_model model;
    if (model.set_channels(channels) != 1) {
        std::abort();
    }
    String_desc text;
    dsc_view_buf_n(&text, reinterpret_cast<const char*>(data + 1), size - 1);
    model.parse(&text);
    for (std::int32_t corner = -1; corner <= Cmyk_corner_model::corner_count; ++corner) {
        for (std::int32_t channel = -1; channel <= channels; ++channel) {
            static_cast<void>(model.get(corner, channel));
        }
    }

    Icc_lut16_tables lut;
    if (!lut.allocate(4, channels, 3, 2, 2)) {
        std::abort();
    }
    icc_fill_cmyk_ncolor_tables(lut, nullptr, nullptr, nullptr, model);
    const std::uint8_t bytes[4] = {data[0], 0, 128, 255};
    std::uint8_t out[Cmyk_corner_model::max_channels] = {};
    model.eval_bytes(bytes, out);
    return 0;
}
