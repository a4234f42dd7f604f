// What the writer and builder tests share: the registry the program reads its logical names from,
// written profiles opened with Little CMS, and big-endian reads of written images.
#ifndef LUMORA_COLOR_PROFILES_TESTS_WRITER_FIXTURES_H
#define LUMORA_COLOR_PROFILES_TESTS_WRITER_FIXTURES_H

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/profiles/tests/lut_fixtures.h"
#include "color/icc/icc_reader.h"
#include "color/icc/profile_block.h"
#include "rtl/text/string_desc.h"

namespace writer_test {

// The owner of a Little CMS profile is the table fixtures' own.
using lut_test::Lcms_profile;

// The block opened by Little CMS (null when it refuses it).
inline Lcms_profile open_lcms(const Profile_block& block)
{
    return Lcms_profile(cmsOpenProfileFromMem(block.data(), block.size()));
}

// The tag signatures of the image in directory order, as four-character texts.
inline std::vector<std::string> tag_order(const Profile_block& block)
{
    std::vector<std::string> order;
    for (std::int32_t i = 0;; ++i) {
        const Icc_tag tag = block.tag_at(i);
        if (!tag.found()) {
            break;
        }
        std::string name;
        for (int shift = 24; shift >= 0; shift -= 8) {
            name += static_cast<char>((tag.signature >> shift) & 0xFF);
        }
        order.push_back(name);
    }
    return order;
}

// An sRGB profile as Little CMS writes it, with its 'mluc' description.
inline std::vector<std::uint8_t> lcms_rgb_profile()
{
    Lcms_profile profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    std::uint32_t v = 0;
    (void)Icc_reader(bytes).u32(offset, v);
    return v;
}

inline std::uint16_t be16(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    std::uint16_t v = 0;
    (void)Icc_reader(bytes).u16(offset, v);
    return v;
}

// An owned 16-bit descriptor of an ASCII text.
inline String_desc wide(std::string_view text)
{
    const std::u16string units(text.begin(), text.end());
    String_desc d(dsc_type_w);
    dsc_assign_buf_w(units.data(), units.size(), &d);
    return d;
}

}  // namespace writer_test

#endif  // LUMORA_COLOR_PROFILES_TESTS_WRITER_FIXTURES_H
