// The mscms.dll stand-in itself, bound as its callers bind it: profile handles, headers, transforms
// over COLOR records and their encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "color/icc/icc_read.h"
#include "color/icc/lcms_backend.h"
#include "color/icc/system_module.h"
#include "color/icc/tests/icc_test_support.h"
#include "tests/support/scoped_env.h"
#include "win/files.h"
#include "win/mscms.h"

namespace {

// Entry points of the module, looked up by name at run time. Each one stays null until SetUp has
// bound it, and the tests call through them without checking again.
struct Mscms {
    win::OpenColorProfileW_proc open = nullptr;
    win::IsColorProfileValid_proc valid = nullptr;
    win::GetColorProfileHeader_proc header = nullptr;
    win::CloseColorProfile_proc close = nullptr;
    win::CreateMultiProfileTransform_proc create = nullptr;
    win::DeleteColorTransform_proc remove = nullptr;
    win::TranslateColors_proc translate = nullptr;
    win::InstallColorProfileW_proc install = nullptr;
};

class Mscms_module_test : public Icc_file_test {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because root_ comes from it and the display path below is
        // built from root_.
        Icc_file_test::SetUp();
        display_ = std::make_unique<Scoped_env>("LUMORA_DISPLAY_DIR", (root_ + "/display").c_str());
        const win::HMODULE module = icc_load_system_module(u"mscms.dll");
        ASSERT_NE(module, nullptr);
        // The chain stops at the first name that does not bind. A fatal failure in SetUp makes
        // gtest skip the test body, so no test gets to call a null entry.
        ASSERT_TRUE(icc_bind_entry(module, "OpenColorProfileW", m.open) &&
                    icc_bind_entry(module, "IsColorProfileValid", m.valid) &&
                    icc_bind_entry(module, "GetColorProfileHeader", m.header) &&
                    icc_bind_entry(module, "CloseColorProfile", m.close) &&
                    icc_bind_entry(module, "CreateMultiProfileTransform", m.create) &&
                    icc_bind_entry(module, "DeleteColorTransform", m.remove) &&
                    icc_bind_entry(module, "TranslateColors", m.translate) &&
                    icc_bind_entry(module, "InstallColorProfileW", m.install));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the scoped variable goes before the base fixture
        // is torn down.
        display_.reset();
        Icc_file_test::TearDown();
    }
    // Gives a handle the caller must close, or null when the image is refused. Some callers pass a
    // temporary Bytes, so their handles are used after the image itself is gone.
    win::HPROFILE open_memory(const Bytes& image) const
    {
        const win::PROFILE profile{win::PROFILE_MEMBUFFER, image.data(), static_cast<win::DWORD>(image.size())};
        return m.open(&profile, win::PROFILE_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
    }

    Mscms m;
    std::unique_ptr<Scoped_env> display_;
};

TEST_F(Mscms_module_test, ProfilesOpenFromMemoryOrByNameAndGiveTheirHeader)
{
    const Bytes srgb = fixture_srgb(2.1);
    const win::HPROFILE from_memory = open_memory(srgb);
    ASSERT_NE(from_memory, nullptr);
    win::PROFILEHEADER header{};
    ASSERT_TRUE(m.header(from_memory, &header));
    EXPECT_EQ(header.phSize, srgb.size());
    EXPECT_EQ(header.phClass, icc_signature("mntr"));
    EXPECT_EQ(header.phDataColorSpace, icc_signature("RGB "));
    EXPECT_EQ(header.phConnectionSpace, icc_signature("XYZ "));
    EXPECT_EQ(header.phSignature, icc_signature("acsp"));
    // The major version is the top byte of the word, so the 2.1 profile gives 2 after the shift.
    EXPECT_EQ(header.phVersion >> 24, 2U);
    win::BOOL valid = win::FALSE;
    ASSERT_TRUE(m.valid(from_memory, &valid));
    EXPECT_TRUE(valid);
    EXPECT_TRUE(m.close(from_memory));
    // Closed: the handle is no longer one.
    EXPECT_FALSE(m.valid(from_memory, &valid));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(m.close(from_memory));

    // A bare name is looked for in the colour folder; the size counts the name's bytes, no terminator.
    put("sRGB.icc", srgb);
    ASSERT_TRUE(m.install(nullptr, u"T:\\sRGB.icc"));
    // The trailing X stands where a terminator might be expected. The size passed is 8 * 2 = 16
    // bytes, which ends at the last c; a reader that ran on would look for another name.
    const char16_t name[] = {u's', u'R', u'G', u'B', u'.', u'i', u'c', u'c', u'X'};
    const win::PROFILE by_name{win::PROFILE_FILENAME, name, 8 * sizeof(char16_t)};
    const win::HPROFILE from_file = m.open(&by_name, win::PROFILE_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
    ASSERT_NE(from_file, nullptr);
    m.close(from_file);

    // Refused: other access, no profile, a missing file.
    const win::PROFILE memory{win::PROFILE_MEMBUFFER, srgb.data(), static_cast<win::DWORD>(srgb.size())};
    EXPECT_EQ(m.open(&memory, 2, win::FILE_SHARE_READ, win::OPEN_EXISTING), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    // 200 bytes are more than the 128 of an ICC header, so it is the content and not a short
    // header that is refused.
    EXPECT_EQ(open_memory(Bytes(200, 'x')), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PROFILE);
    const char16_t missing[] = u"T:\\missing.icc";
    // sizeof counts the terminator: 15 units are 30 bytes, less 2 leaves the 28 bytes of the name.
    const win::PROFILE missing_file{win::PROFILE_FILENAME, missing, sizeof missing - sizeof(char16_t)};
    EXPECT_EQ(m.open(&missing_file, win::PROFILE_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST_F(Mscms_module_test, LabRecordsHoldVersionTwoWords)
{
    // Lab through two Lab profiles comes back as it went in, in the records' own encoding.
    const auto image = lcms_lab_profile_image();
    const Bytes lab(image.begin(), image.end());
    win::HPROFILE chain[2] = {open_memory(lab), open_memory(lab)};
    const win::DWORD intent = win::INTENT_RELATIVE_COLORIMETRIC;
    const win::HTRANSFORM transform = m.create(chain, 2, &intent, 1, win::BEST_MODE, win::INDEX_DONT_CARE);
    // Both profiles are closed before the transform is used, so it has to work without their
    // handles. Closing ahead of the assertion also releases them when creation fails.
    m.close(chain[0]);
    m.close(chain[1]);
    ASSERT_NE(transform, nullptr);
    win::COLOR in[3] = {};
    in[0].words[0] = 0xFF00;  // L 100
    in[0].words[1] = 0x8000;
    in[0].words[2] = 0x8000;
    // In these words L is word / 652.8 and a and b are word / 256 - 128. This record is therefore
    // about L 25.1, a -96, b 64, three different values that would show a swapped channel.
    in[1].words[0] = 0x4000;
    in[1].words[1] = 0x2000;
    in[1].words[2] = 0xC000;
    in[2].words[3] = 0x1234;  // not a channel: written 0
    win::COLOR out[3];
    // Filled with a pattern so that the zero expected in the fourth word must have been written by
    // the call.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_TRUE(m.translate(transform, in, 3, win::COLOR_Lab, out, win::COLOR_Lab));
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[i].words[c], in[i].words[c], 1) << i << " " << c;
        }
        EXPECT_EQ(out[i].words[3], 0) << i;
    }
    // A colour type that does not suit the spaces converts nothing.
    EXPECT_FALSE(m.translate(transform, in, 3, win::COLOR_RGB, out, win::COLOR_Lab));
    EXPECT_EQ(win::GetLastError(), win::ERROR_COLORSPACE_MISMATCH);
    EXPECT_TRUE(m.remove(transform));
    EXPECT_FALSE(m.translate(transform, in, 1, win::COLOR_Lab, out, win::COLOR_Lab));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(Mscms_module_test, ChainsThatCannotBeMadeAreRefused)
{
    const win::HPROFILE srgb = open_memory(fixture_srgb());
    const win::HPROFILE gray = open_memory(fixture_gray());
    // Used in slices: intents + 1 with a count of 2 is the pair 0 and 5, while intents with a
    // count of 1 is only the valid 0.
    const win::DWORD intents[3] = {0, 0, 5};
    // One profile that is not a link, an intent out of range, a closed handle.
    EXPECT_EQ(m.create(&srgb, 1, intents, 1, win::BEST_MODE, 0), nullptr);
    const win::HPROFILE pair[2] = {srgb, gray};
    EXPECT_EQ(m.create(pair, 2, intents + 1, 2, win::BEST_MODE, 0), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    // Three intents for two profiles are neither one shared by the chain nor one for each profile.
    EXPECT_EQ(m.create(pair, 2, intents, 3, win::BEST_MODE, 0), nullptr);
    m.close(gray);
    // The single intent is valid here, and the error code tells the closed handle apart from the
    // bad parameter above.
    EXPECT_EQ(m.create(pair, 2, intents, 1, win::BEST_MODE, 0), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    m.close(srgb);
}

}  // namespace
