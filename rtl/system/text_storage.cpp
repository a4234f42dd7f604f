// ISO 8859-1 conversions and the enciphered base64 form of texts kept in settings.
#include "rtl/system/text_storage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/system/registry_values_internal.h"
#include "rtl/system/sys_text_internal.h"
#include "rtl/text/text_encoding.h"

namespace {

// Converts narrow texts between ANSI and ISO 8859-1, and turns wide texts into an enciphered
// base64 form and back. Encoding goes from wide text to ANSI bytes, through the cipher, then into
// groups of four characters; decoding runs the same steps backwards. Each call starts a fresh
// cipher, whose key depends on all bytes before the current one, so bytes must be processed in
// order from the first. Null inputs to the narrow conversions count as empty text.
std::string_view view_n(const String_desc* d)
{
    if (d == nullptr || d->pointer == nullptr) {
        return {};
    }
    return {d->text_n(), dsc_length_n(d)};
}

void set_n(String_desc* out, std::string_view bytes)
{
    // The copy lets bytes point into the old text of out, which the allocation may replace.
    const std::string copy(bytes);
    char* units = dsc_alloc_n(out, copy.size());
    if (units != nullptr) {
        copy.copy(units, copy.size());
    }
}

// The byte cipher of Type 1 font eexec sections (Adobe Type 1 Font Format, section 7.1): each byte
// is combined with the high byte of a 16-bit key that the cipher byte then advances.
class Eexec_cipher {
public:
    // The first key is 0xD971, so "a" (0x61) becomes 0x61 ^ 0xD9 = 0xB8. Advancing with 0xB8 gives
    // the key 0x3A34 for the next byte.
    std::uint8_t encrypt(std::uint8_t plain)
    {
        const auto cipher = static_cast<std::uint8_t>(plain ^ (key_ >> 8));
        advance(cipher);
        return cipher;
    }
    std::uint8_t decrypt(std::uint8_t cipher)
    {
        const auto plain = static_cast<std::uint8_t>(cipher ^ (key_ >> 8));
        // The key advances with the cipher byte, not the plain one, so both directions go through
        // the same keys.
        advance(cipher);
        return plain;
    }

private:
    // The product can reach about 3.48 billion, too much for a signed int but within 32 unsigned
    // bits. The cast then keeps the low 16 bits.
    void advance(std::uint8_t cipher) { key_ = static_cast<std::uint16_t>((cipher + key_) * multiplier + increment); }

    static constexpr std::uint32_t multiplier = 52845;
    static constexpr std::uint32_t increment = 22719;
    std::uint16_t key_ = 55665;
};

// RFC 4648 section 5: the URL- and file-name-safe alphabet.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::uint32_t alphabet_index(char c)
{
    const std::size_t found = alphabet.find(c);
    // A character outside the alphabet counts as 0, as the padding sign does, so decoding goes on
    // without an error.
    return found == std::string_view::npos ? 0 : static_cast<std::uint32_t>(found);
}

}  // namespace

// Returns 0 at the first character above U+00FF, before out is touched. In code page 1252, byte
// 0x80 is the euro sign, U+20AC, and fails this way.
int text_ansi_to_latin1_n(const String_desc* text, String_desc* out)
{
    String_desc wide(dsc_type_w);
    if (text != nullptr) {
        dsc_decode_ansi_w(&wide, text);
    }
    std::string latin1;
    for (const char16_t unit : sys_detail::view_w(&wide)) {
        if (unit > 0xFF) {
            return 0;
        }
        latin1.push_back(static_cast<char>(unit));
    }
    if (out != nullptr) {
        set_n(out, latin1);
    }
    return 1;
}

int text_latin1_to_ansi_n(const String_desc* text, String_desc* out)
{
    std::u16string units;
    for (const char byte : view_n(text)) {
        // Going through unsigned char keeps 0xE9 as U+00E9; where char is signed, a direct cast
        // would give U+FFE9.
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
    }
    String_desc wide(dsc_type_w);
    sys_detail::set_w(&wide, units);
    sys_detail::assign_ansi_n(out, &wide);
    return 1;
}

void text_encode_base64url(const String_desc* text, String_desc* out)
{
    // The cipher works on ANSI bytes, so a character the code page lacks cannot come back when
    // decoded.
    String_desc ansi;
    dsc_init_encode_ansi_n(&ansi, text);
    const std::string_view plain = view_n(&ansi);
    Eexec_cipher cipher;
    std::vector<std::uint8_t> bytes;
    for (const char c : plain) {
        bytes.push_back(cipher.encrypt(static_cast<std::uint8_t>(c)));
    }
    // Filling up to a multiple of three keeps bytes[i + 2] in range. The zeros are enciphered too,
    // so the bits left over in the last character before the padding are usually not zero.
    while (bytes.size() % 3 != 0) {
        bytes.push_back(cipher.encrypt(0));
    }
    std::u16string encoded;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (const int shift : {18, 12, 6, 0}) {
            encoded.push_back(static_cast<char16_t>(alphabet[(group >> shift) & 0x3F]));
        }
    }
    // Counts the text's own bytes, without the filling: "abcd" leaves 1, so the last two of its
    // eight characters become padding signs.
    const std::size_t left_over = plain.size() % 3;
    if (left_over != 0) {
        encoded.replace(encoded.size() - (3 - left_over), 3 - left_over, 3 - left_over, u'=');
    }
    sys_detail::set_w(out, encoded);
}

void text_decode_base64url(const String_desc* text, String_desc* out)
{
    String_desc ansi;
    dsc_init_encode_ansi_n(&ansi, text);
    const std::string_view encoded = view_n(&ansi);
    // One to three characters after the last whole group are ignored.
    const std::size_t groups = encoded.size() / 4;
    std::size_t count = groups * 3;
    // At most two signs at the end shorten the result: "uFiNpW==" has two groups, 6 bytes, less 2
    // gives 4. The test for zero keeps the count of an input such as "=" from wrapping round.
    for (std::size_t back = 1; back <= 2 && back <= encoded.size(); ++back) {
        if (encoded[encoded.size() - back] == '=' && count > 0) {
            --count;
        }
    }
    Eexec_cipher cipher;
    std::string plain;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            group = (group << 6) | alphabet_index(encoded[4 * g + k]);
        }
        for (const int shift : {16, 8, 0}) {
            plain.push_back(static_cast<char>(cipher.decrypt(static_cast<std::uint8_t>(group >> shift))));
        }
    }
    // Cuts off the filling bytes, which were deciphered with the rest. The count never exceeds
    // three per group, so this only shortens.
    plain.resize(count);
    String_desc narrow;
    set_n(&narrow, plain);
    String_desc wide(dsc_type_w);
    dsc_decode_ansi_w(&wide, &narrow);
    dsc_swap_w(out, &wide);
}
