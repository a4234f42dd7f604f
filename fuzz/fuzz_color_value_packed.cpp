// Packed colour values from arbitrary bytes. Whatever the reader accepts is packed and read again:
// the writer's bytes must read back, into a value that packs to the same bytes and equals the first
// read-back. (The first read may hold VAX words of exponent field 2, which read as IEEE subnormals
// and are written as zero, so the comparison of values starts from the first read-back.)
//
// Input: the whole input is the buffer; its size, not a length field, tells short and long form apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "color/values/color_value_packed.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::vector<std::uint8_t> packed(const Color_value& v)
{
    std::vector<std::uint8_t> bytes(cval_packed_size(&v));
    check(cval_pack(&v, bytes) == bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Color_value first;
    if (!cval_unpack(std::span<const std::uint8_t>(data, size), &first)) {
        return 0;
    }
    const std::vector<std::uint8_t> first_bytes = packed(first);
    Color_value second;
    check(cval_unpack(first_bytes, &second));
    const std::vector<std::uint8_t> second_bytes = packed(second);
    check(second_bytes == first_bytes);
    Color_value third;
    check(cval_unpack(second_bytes, &third));
    check(cval_equal(&third, &second));
    check(cval_chain_length(&third) == cval_chain_length(&first));
    return 0;
}
