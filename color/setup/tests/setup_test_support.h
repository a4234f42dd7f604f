// Helpers of the set-up tests: 16-bit texts and profiles made with Little CMS and written as files.
#ifndef LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_SUPPORT_H
#define LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "color/icc/profile_block.h"
#include "color/icc/profile_ref.h"
#include "rtl/text/string_desc.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/desc_literals.h"

// Little CMS defines TRUE and FALSE as macros: its header comes after those that declare them, and
// test files include this header last.
#include <lcms2.h>

namespace setup_test {

inline String_desc wide(std::string_view text)
{
    const std::u16string units = text_test::widen(text);
    String_desc d(dsc_type_w);
    dsc_assign_buf_w(units.data(), units.size(), &d);
    return d;
}

inline Profile_ref named_profile(std::string_view name)
{
    const String_desc text = wide(name);
    return Profile_ref(&text);
}

inline std::string narrow(const String_desc& d)
{
    return text_test::narrow(std::u16string_view(d.text_w(), dsc_length_w(&d)));
}

// The image of a profile of the colour space, with a colorant table of these names when given.
inline std::string profile_image(cmsColorSpaceSignature space, const std::vector<std::string>& colorants = {})
{
    std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(cmsCreateProfilePlaceholder(nullptr), &cmsCloseProfile);
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    // Little CMS saves nothing for the n-colour spaces: the header is written as CMYK and its colour
    // space patched below.
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    if (!colorants.empty()) {
        // colorantTableType (ICC.1 clause 10.4): signature, reserved word, count, then per colorant a
        // 32-byte name and three 16-bit PCS values.
        std::string tag = "clrt";
        tag.append(4, '\0');
        const auto count = static_cast<std::uint32_t>(colorants.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            tag.push_back(static_cast<char>((count >> shift) & 0xFF));
        }
        for (const std::string& name : colorants) {
            std::string field = name.substr(0, 31);
            field.resize(32, '\0');
            tag += field;
            tag += std::string("\x80\x00\x80\x00\x80\x00", 6);
        }
        cmsWriteRawTag(profile.get(), cmsSigColorantTableTag, tag.data(), static_cast<cmsUInt32Number>(tag.size()));
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    std::string image(size, '\0');
    cmsSaveProfileToMem(profile.get(), image.data(), &size);
    for (int i = 0; i < 4; ++i) {
        image.at(16 + static_cast<std::size_t>(i)) =
            static_cast<char>((static_cast<std::uint32_t>(space) >> (24 - 8 * i)) & 0xFF);
    }
    return image;
}

inline Profile_block_ptr profile_block(cmsColorSpaceSignature space, const std::vector<std::string>& colorants = {})
{
    const std::string image = profile_image(space, colorants);
    return Profile_block::from_memory(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()),
                                      nullptr);
}

// Profiles as files in a temporary folder.
class Profile_folder {
public:
    String_desc write(const std::string& name, cmsColorSpaceSignature space,
                      const std::vector<std::string>& colorants = {}) const
    {
        folder_.write(name, profile_image(space, colorants));
        return path(name);
    }
    String_desc path(const std::string& name) const { return text_test::path_w(folder_ / name); }
    std::string path_text(const std::string& name) const { return (folder_ / name).string(); }
    const Temp_folder& folder() const noexcept { return folder_; }

private:
    Temp_folder folder_{"lumora_setup"};
};

}  // namespace setup_test

#endif  // LUMORA_COLOR_SETUP_TESTS_SETUP_TEST_SUPPORT_H
