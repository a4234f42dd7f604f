// Feeds arbitrary bytes to what a proof document's information entries and output intent go
// through before anything is shown or measured: the number parsers, the approval name, the decoding
// of stored text strings, the three checksums with the signature test, and the monitor and print
// profile queries that take their answers from a profile's header and tables.
//
// The input is split at the first two zero-free separators ("\x1F") into an entry value, a signature
// and profile bytes, so each part is reached with the others held steady.
//
// Checks beyond the sanitizers: a number that parses parses again to the same value with blanks
// around it, a decoded text string never has more units than its bytes, a signature text made from
// the sums always matches them, and the grid of a walk never exceeds its limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "color/icc/profile_block.h"
#include "plugin/proof_gamut.h"
#include "plugin/proof_monitor.h"
#include "plugin/proof_values.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "proof entry invariant broken: %s\n", what);
    std::abort();
}

void numbers(std::string_view value)
{
    std::uint32_t u = 0;
    std::uint32_t u2 = 1;
    if (proof_parse_unsigned(value, &u) && (!proof_parse_unsigned(" " + std::string(value) + "\t", &u2) || u2 != u)) {
        fail("unsigned value changes with blanks");
    }
    std::int32_t s = 0;
    std::int32_t s2 = 1;
    if (proof_parse_signed(value, &s) && (!proof_parse_signed(" " + std::string(value), &s2) || s2 != s)) {
        fail("signed value changes with blanks");
    }
    std::int32_t size = 0;
    if (proof_parse_positive(value, &size) && size <= 0) {
        fail("a tile size below 1");
    }
    float real = 0.0F;
    (void)proof_parse_float(value, &real);
    std::string name;
    (void)proof_parse_release_but_name(value, &name);
}

void text_and_sums(std::string_view value, std::string_view signature, std::span<const std::uint8_t> profile)
{
    String_desc units(dsc_type_w);
    proof_decode_text_string(value, &units);
    if (dsc_length_w(&units) > value.size()) {
        fail("more units than bytes");
    }
    Proof_checksums sums;
    proof_add_text16(&sums, &units);
    proof_add_text8(&sums, value);
    proof_add_profile(&sums, profile);
    (void)proof_signature_matches(sums, signature);
    if (!proof_signature_matches(sums, proof_signature_text(sums.text16, sums.profile)) ||
        !proof_signature_matches(sums, proof_signature_text(sums.text8, sums.profile))) {
        fail("the sums' own signature does not match");
    }
}

void profile_queries(std::span<const std::uint8_t> bytes)
{
    const Profile_block_ptr block = Profile_block::from_memory(bytes, nullptr);
    if (!block) {
        return;
    }
    (void)proof_profile_creation_time(*block);
    String_desc description(dsc_type_w);
    proof_profile_description(*block, &description);
    const int channels = block->channel_count();
    for (std::int32_t intent = -1; intent <= 4; ++intent) {
        const int g = proof_grid_size(*block, intent, channels);
        std::uint64_t points = 1;
        for (int i = 0; i < channels; ++i) {
            points *= static_cast<std::uint64_t>(g);
        }
        if (g < 2 || g > 255 || (g > 2 && points > proof_max_grid_points)) {
            fail("grid outside its bounds");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t first = all.find('\x1F');
    const std::string_view value = all.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view() : all.substr(first + 1);
    const std::size_t second = rest.find('\x1F');
    const std::string_view signature = rest.substr(0, second);
    const std::string_view profile_text =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    const std::span<const std::uint8_t> profile(reinterpret_cast<const std::uint8_t*>(profile_text.data()),
                                                profile_text.size());

    numbers(value);
    text_and_sums(value, signature, profile);
    profile_queries(profile);
    profile_queries(std::span<const std::uint8_t>(data, size));
    return 0;
}
