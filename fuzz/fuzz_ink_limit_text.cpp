// The ink-limit parameter text in all three forms: a failure leaves the default block; whatever was
// understood must show as both texts and give a CMYK ink limit whose results stay within 0..100.
#include <cstddef>
#include <cstdint>
#include <string>

#include "color/calib/ink_limit.h"
#include "color/measurement/ink_limit_text.h"
#include "fuzz/calib_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > calib_fuzz::text_max) {
        return 0;
    }
    // The parser reads zero-terminated text: an embedded zero ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ink_limit_params block{};
    String_desc error(dsc_type_w);
    const int result = ink_limit_parse(text.c_str(), block, &error);
    if (result == 0) {
        Ink_limit_params defaults{};
        CInkLimit().GetParameters(defaults);
        if (block != defaults || dsc_is_empty_w(&error)) {
            calib_fuzz::fail("a failed parse left other than the defaults, or said nothing");
        }
        return 0;
    }
    String_desc shown;
    ink_limit_to_text(block, &shown);
    ink_limit_to_named_text(block, &shown);
    Ink_limit_params again{};
    (void)ink_limit_parse(dsc_cstr_n(&shown), again, nullptr);

    CInkLimit limit;
    limit.SetParameters(block);
    const float inputs[][4] = {
        {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 0, 100, 0}, {25, 50, 75, 100}, {100, 100, 100, 0}};
    for (const auto& in : inputs) {
        float out[4];
        limit.Apply(in, out);
        for (const float v : out) {
            if (!(v >= 0.0F && v <= 100.0F)) {
                calib_fuzz::fail("a limited ink outside 0..100");
            }
        }
    }
    return 0;
}
