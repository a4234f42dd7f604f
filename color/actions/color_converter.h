// Color_converter: converts one RGB pixel (R, G, B) into one CMYK pixel (C, M, Y, K), 16 bits per
// channel. The conversion-data converter is its implementation; device actions borrow one through
// their set_converter.
#ifndef LUMORA_COLOR_ACTIONS_COLOR_CONVERTER_H
#define LUMORA_COLOR_ACTIONS_COLOR_CONVERTER_H

#include <cstdint>

class Color_converter {
public:
    Color_converter() = default;
    Color_converter(const Color_converter&) = delete;
    Color_converter& operator=(const Color_converter&) = delete;

    // The operations keep the slot order of the interface; the reserved ones carry no meaning, are
    // never overridden and never called.
    virtual std::int32_t reserved_query_a() { return 0; }
    virtual std::int32_t reserved_query_b() { return 0; }
    virtual void reserved_hook_a(std::int32_t, std::int32_t, std::int32_t) {}
    virtual ~Color_converter() = default;
    virtual void reserved_hook_b(std::int32_t, std::int32_t) {}
    // One pixel, three channels in and four out. The base does nothing.
    virtual void convert16(const std::uint16_t* rgb, std::uint16_t* cmyk)
    {
        static_cast<void>(rgb);
        static_cast<void>(cmyk);
    }
};

#endif  // LUMORA_COLOR_ACTIONS_COLOR_CONVERTER_H
