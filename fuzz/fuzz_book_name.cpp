// Colour-book names: arbitrary 16-bit text split into two names, parsed and scored. The number part must
// lie inside its text, and a name scores 100 against itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/spotlib/book_name.h"

namespace {

void check_inside(const Book_name& name, const std::vector<char16_t>& text)
{
    if (name.number.empty()) {
        return;
    }
    if (name.number.data() < text.data() || name.number.data() + name.number.size() > text.data() + text.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte says where the first name ends; the units after it are little-endian.
    const std::size_t units = (size - 1) / 2;
    const std::size_t split = units == 0 ? 0 : data[0] % (units + 1);
    std::vector<char16_t> a;
    std::vector<char16_t> b;
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
        (i < split ? a : b).push_back(unit);
    }
    // Exact-size copies, so that a read past a name's end is a read past its storage.
    const std::u16string_view va(a.data(), a.size());
    const std::u16string_view vb(b.data(), b.size());
    Book_name pa;
    Book_name pb;
    book_parse_name(&pa, va);
    book_parse_name(&pb, vb);
    check_inside(pa, a);
    check_inside(pb, b);
    std::int32_t score = -1;
    (void)book_score(va, vb, &score);
    if (score != 0 && score != 50 && score != 75 && score != 100) {
        std::abort();
    }
    (void)book_score(va, va, &score);
    if (score != 100) {
        std::abort();
    }
    return 0;
}
