// Feeds arbitrary bytes to the UTF-8 reader and the encodings around it. The decoder accepts any
// bytes, never gives more units than bytes, decodes alike into a descriptor and into a buffer, and
// what it gives comes back unchanged through the unit-by-unit encoder; the input read as 16-bit
// units must survive that round trip too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/text/string_desc.h"
#include "rtl/text/text_encoding.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "text encoding invariant broken: %s\n", what);
    std::abort();
}

std::u16string units_of(const String_desc& d)
{
    const std::size_t n = dsc_length_w(&d);
    return n == 0 ? std::u16string() : std::u16string(d.text_w(), n);
}

// decode(encode(units)) must give the units back, whatever they are.
void check_round_trip(const String_desc& units)
{
    String_desc bytes(dsc_type_n);
    if (dsc_encode_utf8_n(&bytes, &units) != 1) {
        fail("encoding failed");
    }
    if (dsc_is_valid_utf8(&bytes) != 1) {
        fail("encoder output fails the UTF-8 test");
    }
    String_desc back(dsc_type_w);
    if (dsc_decode_utf8_w(&back, &bytes) != 1) {
        fail("decoding encoder output failed");
    }
    if (units_of(back) != units_of(units)) {
        fail("units changed in the round trip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Longer inputs find nothing new and only slow the run down.
    if (size > 4096) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    String_desc source(dsc_type_n);
    dsc_view_buf_n(&source, input.data(), input.size());

    String_desc decoded(dsc_type_w);
    if (dsc_decode_utf8_w(&decoded, &source) != 1) {
        fail("decoding failed");
    }
    if (dsc_length_w(&decoded) > size) {
        fail("more units than bytes");
    }
    // Decoding into a buffer of as many units as bytes gives the same units.
    std::u16string into(size, u'#');
    into.resize(dsc_decode_utf8_into(input, into));
    if (into != units_of(decoded)) {
        fail("decoding into a buffer differs");
    }
    check_round_trip(decoded);

    String_desc chosen(dsc_type_w);
    if (dsc_decode_utf8_or_ansi_w(&chosen, &source) != 1) {
        fail("UTF-8 or ANSI decoding failed");
    }
    String_desc bom(dsc_type_w);
    if (dsc_decode_bom_or_ansi_w(&bom, &source) != 1) {
        fail("byte-order-mark decoding failed");
    }

    // The same bytes as 16-bit units.
    std::u16string wide(size / 2, u'\0');
    if (!wide.empty()) {
        std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
    }
    String_desc units(dsc_type_w);
    dsc_view_buf_w(&units, wide.data(), wide.size());
    check_round_trip(units);
    alignas(String_desc) unsigned char raw[sizeof(String_desc)];
    auto* ansi = reinterpret_cast<String_desc*>(raw);
    // Windows-1252 holds one byte a unit at most (a surrogate pair becomes one '?').
    if (dsc_init_encode_ansi_n(ansi, &units) != 1 || dsc_length_n(ansi) > wide.size()) {
        fail("ANSI encoding gave more bytes than units");
    }
    ansi->~String_desc();
    return 0;
}
