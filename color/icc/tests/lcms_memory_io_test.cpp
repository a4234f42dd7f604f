#include "color/icc/lcms_memory_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "color/icc/lcms_backend.h"

namespace {

struct Closer {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, Closer>;

std::span<const std::uint8_t> lab_image()
{
    return lcms_lab_profile_image();
}

// The white point Little CMS reads from the profile, or nothing.
std::vector<double> white_of(cmsHPROFILE profile)
{
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    return white == nullptr ? std::vector<double>() : std::vector<double>{white->X, white->Y, white->Z};
}

// The profile holds a count on the block, so the image outlives every other owner; closing the
// profile gives the count back.
TEST(LcmsMemoryIo, BlockStaysAliveWhileTheProfileIsOpen)
{
    Profile_block_ptr block = Profile_block::from_memory(lab_image(), nullptr);
    ASSERT_TRUE(block);
    Profile_block* raw = block.get();
    Profile profile(lcms_open_block(block));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(raw->reference_count(), 2);
    block.reset();  // the profile's count is now the only one

    Profile reference(cmsOpenProfileFromMem(lab_image().data(), static_cast<cmsUInt32Number>(lab_image().size())));
    ASSERT_NE(reference, nullptr);
    EXPECT_FALSE(white_of(profile.get()).empty());
    EXPECT_EQ(white_of(profile.get()), white_of(reference.get()));
    EXPECT_EQ(cmsGetColorSpace(profile.get()), cmsGetColorSpace(reference.get()));
}

// Cut images: a header or tag table that does not fit fails the open; no read goes past the bytes
// (the sanitizers watch the exact-size buffer) and nothing leaks, whether Little CMS closed the
// handler or the open never started.
TEST(LcmsMemoryIo, CutImagesFailWithoutReadingPastTheEnd)
{
    const std::size_t whole = lab_image().size();
    struct Case {
        std::size_t size;
        bool opens;
    };
    const Case cases[] = {{0, false}, {100, false}, {130, false}, {whole / 2, true}, {whole, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto buffer = std::make_unique<std::uint8_t[]>(c.size == 0 ? 1 : c.size);
        std::memcpy(buffer.get(), lab_image().data(), c.size);
        Profile profile(lcms_open_buffer(std::move(buffer), static_cast<std::uint32_t>(c.size)));
        EXPECT_EQ(profile != nullptr, c.opens);
        // Every tag the directory keeps reads within the bytes (tags reaching past the end are dropped).
        for (cmsInt32Number i = 0; profile && i < cmsGetTagCount(profile.get()); ++i) {
            (void)cmsReadTag(profile.get(), cmsGetTagSignature(profile.get(), static_cast<cmsUInt32Number>(i)));
        }
    }
}

}  // namespace
