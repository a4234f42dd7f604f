// Matches wildcard patterns against texts, both taken from the input: the bytes before the first 0
// byte are the pattern, the rest the text. A reported capture lies inside the text, and the 16-bit
// matcher agrees with the 8-bit one on the same units.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtl/text/wildcard.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "wildcard invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Matching is pattern length times text length at worst; this keeps every run quick.
    if (size > 4096) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string pattern(input.substr(0, split));
    const std::string text(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    std::size_t start = 0;
    std::size_t end = 0;
    const int matched = scan_wildcard_core(pattern, text, &start, &end);
    if (matched != 0 && (start > end || end > text.size())) {
        fail("capture outside the text");
    }

    std::u16string wide_text;
    for (const char c : text) {
        wide_text += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    std::u16string wide_pattern_units;
    for (const char c : pattern) {
        wide_pattern_units += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    std::size_t wide_start = 0;
    std::size_t wide_end = 0;
    const int wide_matched = scan_wildcard_core_w(wide_pattern_units, wide_text, &wide_start, &wide_end);
    if (wide_matched != matched || (matched != 0 && (wide_start != start || wide_end != end))) {
        fail("16-bit matcher disagrees");
    }
    return 0;
}
