// Profile images for the ICC tests, made with Little CMS (well-formed profiles of each kind the
// library meets) or laid out by hand (for tags and directories Little CMS would never write).
#ifndef LUMORA_COLOR_ICC_TESTS_ICC_FIXTURES_H
#define LUMORA_COLOR_ICC_TESTS_ICC_FIXTURES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// ---- Made with Little CMS. Creation dates are set to 2009-03-14 15:09:26 so the bytes do not
// depend on the day the tests run.

// The built-in sRGB profile with the given version (4.3: 'mluc' description, 2.1: 'desc' description
// and a 'text' copyright). Description "sRGB built-in".
Bytes fixture_srgb(double version = 4.3);
// A gray profile with a gamma-2.2 'kTRC', version 4.3.
Bytes fixture_gray();
// An output profile CMYK -> Lab, version 2.1, whose 'A2B0' and 'B2A0' are lut16 ('mft2') tags with
// 9 grid points; description "Synthetic CMYK", copyright "Kelm test data".
Bytes fixture_cmyk_lut16();
// A 6-colour ('6CLR') output profile, version 4.3, whose 'A2B0' is an 'mAB ' tag with a 5-point CLUT.
Bytes fixture_six_channel();

// ---- Laid out by hand.

// A profile header (version 2.1, 'mntr', 'RGB ', 'XYZ ', "acsp") followed by the directory of the
// tags in the order given and their data, each padded to a multiple of 4. The size word is right.
Bytes raw_profile(const std::vector<std::pair<std::uint32_t, Bytes>>& tags);

// Tag data of each text type. `mluc_tag` takes (language+country, text) records.
Bytes text_tag(const std::string& text, bool terminated = true);
Bytes desc_tag(const std::string& ascii, std::uint32_t unicode_count = 0);
Bytes mluc_tag(const std::vector<std::pair<std::string, std::u16string>>& records);

// The English description as Little CMS reads it from the image ("" when it cannot open it).
std::u16string lcms_description(const Bytes& image);

// Big-endian words in a byte vector (the vector must be large enough).
void put_be32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void put_be16(Bytes& bytes, std::size_t offset, std::uint16_t value);
std::uint32_t get_be32(const Bytes& bytes, std::size_t offset);

#endif  // LUMORA_COLOR_ICC_TESTS_ICC_FIXTURES_H
