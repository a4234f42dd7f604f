/*
 * Checks how a transform set builds its handles, shares them through the process-wide transform
 * cache, and converts colours through them. The tests give a set its own or main profile first,
 * then call the build functions, which answer 1 on success, and only then convert or inspect the
 * handles. Tests on the recording module look at identity, reference counts and failure codes,
 * while the last test looks at real colour values. The default profiles come from the process's
 * settings, which the tests change.
 */
#include "color/icc/transform_set.h"

#include <gtest/gtest.h>

#include <array>

#include "color/icc/icc_read.h"
#include "color/icc/icc_settings.h"
#include "color/icc/tests/fake_cmm.h"
#include "color/icc/tests/transform_test_support.h"

// Sets and the process's settings, put back as they were after each test.
class Set_test : public Transform_test {
protected:
    void TearDown() override
    {
        // The settings outlive a test, so a CMYK name left here would let the builds succeed that
        // DefaultsWithoutNamesFailAndLeaveNoHandle expects to fail.
        icc_settings() = Icc_settings{};
        Transform_test::TearDown();
    }
    // The default CMYK profile is the model printer under T:.
    void use_default_cmyk()
    {
        // The setting holds only a name, so the image must be stored under the matching file name
        // for a build to find it.
        put("printer.icc", fixture_cmyk_model());
        icc_settings().cmyk_profile = wide(u"T:\\printer.icc");
    }
};

class Set_fake_test : public Set_test {
protected:
    void SetUp() override
    {
        Set_test::SetUp();
        use_fake_cmm(cmm_module_icm);
    }
};

TEST_F(Set_fake_test, DefaultsWithoutNamesFailAndLeaveNoHandle)
{
    Icc_transform_set set(icc_set_rgb);
    ASSERT_EQ(set.set_own_profile(block_ref(fixture_srgb())), 1U);
    // The own profile alone is not enough: these three builds also need the default CMYK profile,
    // which this test leaves unset.
    EXPECT_EQ(set.build_cmyk_to_lab(), zazo_erropiccprof);
    EXPECT_EQ(set.build_lab_to_cmyk(3), zazo_erropiccprof);
    EXPECT_EQ(set.build_rgb_to_cmyk(), zazo_erropiccprof);
    EXPECT_EQ(set.cmyk_to_lab_handle, nullptr);
    // Converting through a handle that was never built answers false instead of crashing.
    std::array<float, 3> out{};
    EXPECT_FALSE(set.cmyk_to_lab(Ymck_record{}, out));
    std::array<std::int32_t, 4> ymck{};
    EXPECT_FALSE(set.rgb_to_cmyk(std::array<std::int32_t, 3>{1, 2, 3}, ymck));
    // The same call depends on the set's mode: the RGB set reports the profile error, the Lab set
    // answers 0. Callers must therefore compare with 1, as the error code is not 1 either.
    EXPECT_EQ(set.build_own_to_cmyk_direct(nullptr, 0), zazo_erropiccprof);
    Icc_transform_set lab_set(icc_set_lab);
    EXPECT_EQ(lab_set.build_own_to_cmyk_direct(nullptr, 0), 0U);
    EXPECT_EQ(lab_set.set_own_profile(Profile_ref{}), 0U);
}

TEST_F(Set_fake_test, SharedHandlesCountTheirHolders)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    auto* set = new Icc_transform_set(icc_set_lab);
    ASSERT_EQ(set->build_main(&srgb, 1, nullptr, -1, 0), 1U);
    EXPECT_EQ(Icc_transform_set::main_of(set), set->main_handle);
    EXPECT_EQ(set->main_handle->source_space, icc_space_lab);
    ASSERT_EQ(set->build_lab_to_rgb(3), 1U);
    // The build asks with 3 where the main handle was made with 1, yet it takes the main handle
    // and adds a reference, so two fields now hold one handle.
    EXPECT_EQ(set->lab_to_rgb_handle, set->main_handle);
    EXPECT_EQ(set->main_handle->reference_count(), 2);
    // A second build keeps what is there.
    ASSERT_EQ(set->build_main(&srgb, 0, nullptr, -1, 0), 1U);
    EXPECT_EQ(set->main_handle->reference_count(), 2);

    // Mode 1 takes RGB to Lab from the main handle's destination.
    ASSERT_EQ(set->build_rgb_to_lab(), 1U);
    EXPECT_EQ(set->rgb_to_lab_handle->source_space, icc_signature("RGB "));
    EXPECT_EQ(set->rgb_to_lab_handle->intent, 3);
    EXPECT_EQ(Icc_transform_set::main_of(nullptr), nullptr);
    // The set must give back a reference for each field, two of them on the main handle. One left
    // over would keep that handle in the cache and fail the size check below.
    icc_delete_transform_set(set);
    icc_delete_transform_set(nullptr);
    EXPECT_EQ(icc_transform_cache().size(), 0);
}

TEST_F(Set_fake_test, ResetRebuildsOnlyWhatExisted)
{
    use_default_cmyk();
    const Profile_ref srgb = block_ref(fixture_srgb());
    Icc_transform_set set(icc_set_rgb);
    EXPECT_EQ(set.reset(nullptr, 0, nullptr, nullptr, -1, 0), 0U);
    ASSERT_EQ(set.set_own_profile(srgb), 1U);
    ASSERT_EQ(set.build_own_to_cmyk(nullptr, 0), 1U);
    ASSERT_EQ(set.build_rgb_to_cmyk(), 1U);
    // In an RGB set the own profile is also the RGB source, so both fields end up with the same
    // handle.
    EXPECT_EQ(set.rgb_to_cmyk_handle, set.own_to_cmyk);
    ASSERT_EQ(set.build_cmyk_to_lab(), 1U);

    // A new own profile: the CMYK printer; the own-to-CMYK handle goes and is not rebuilt, the rest
    // are made afresh from it, and what was never built stays unbuilt.
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    ASSERT_EQ(set.reset(&printer, 0, nullptr, nullptr, -1, 0), 1U);
    EXPECT_EQ(set.own_to_cmyk, nullptr);
    EXPECT_EQ(set.main_handle, nullptr);
    EXPECT_EQ(set.lab_to_rgb_handle, nullptr);
    ASSERT_NE(set.rgb_to_cmyk_handle, nullptr);
    // The source follows the new own profile, so this handle now starts from CMYK in spite of its
    // field's name.
    EXPECT_EQ(set.rgb_to_cmyk_handle->source_space, icc_signature("CMYK"));
    ASSERT_NE(set.cmyk_to_lab_handle, nullptr);
    // If the reset kept its earlier reference and the new request came out equal, the cached
    // handle would count 2 here.
    EXPECT_EQ(set.cmyk_to_lab_handle->reference_count(), 1);
}

TEST_F(Set_test, ConversionsOfAnRgbSet)
{
    use_default_cmyk();
    put("srgb.icc", fixture_srgb());
    icc_settings().rgb_profile = wide(u"T:\\srgb.icc");
    Icc_transform_set set(icc_set_rgb);
    // All six handles are built before the first conversion, because converting through one not
    // yet built would answer false.
    ASSERT_EQ(set.set_own_profile(block_ref(fixture_srgb())), 1U);
    ASSERT_EQ(set.build_rgb_to_lab(), 1U);
    ASSERT_EQ(set.build_rgb_to_cmyk(), 1U);
    ASSERT_EQ(set.build_cmyk_to_rgb(), 1U);
    ASSERT_EQ(set.build_cmyk_to_lab(), 1U);
    ASSERT_EQ(set.build_lab_to_cmyk(3), 1U);
    ASSERT_EQ(set.build_lab_to_rgb(1), 1U);

    std::array<float, 3> white{};
    ASSERT_TRUE(set.rgb_to_lab(std::array<std::int32_t, 3>{255, 255, 255}, white));
    EXPECT_NEAR(white[0], 100.0F, 0.05F);
    std::array<std::int32_t, 3> white_i{};
    ASSERT_TRUE(set.rgb_to_lab_int(std::array<std::int32_t, 3>{255, 255, 255}, white_i));
    // The integer form cuts the fraction off instead of rounding: a lightness of 99.97 passes the
    // check above and must give 99 here, not 100.
    EXPECT_EQ(white_i[0], static_cast<std::int32_t>(white[0]));

    std::array<std::int32_t, 4> ink{};
    ASSERT_TRUE(set.rgb_to_cmyk(std::array<std::int32_t, 3>{255, 255, 255}, ink));
    EXPECT_EQ(ink, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    ASSERT_TRUE(set.rgb_to_cmyk(std::array<std::int32_t, 3>{0, 0, 0}, ink));
    EXPECT_GT(ink[3], 200);  // full grey-component replacement: black is K

    std::array<std::int32_t, 3> rgb{};
    ASSERT_TRUE(set.cmyk_to_rgb(Ymck_record{0, 0, 0, 0}, rgb));
    for (const std::int32_t v : rgb) {
        // One step below 255 is allowed for rounding on the way through the profiles.
        EXPECT_GE(v, 254);
    }
    std::array<float, 3> paper{};
    ASSERT_TRUE(set.cmyk_to_lab(Ymck_record{0, 0, 0, 0}, paper));
    EXPECT_NEAR(paper[0], 100.0F, 0.5F);
    std::array<std::int32_t, 3> paper_i{};
    ASSERT_TRUE(set.cmyk_to_lab_int(Ymck_record{0, 0, 0, 0}, paper_i));
    EXPECT_EQ(paper_i[0], static_cast<std::int32_t>(paper[0]));

    Ymck_record cmyk;
    ASSERT_TRUE(set.lab_to_cmyk(std::array<float, 3>{50, 0, 0}, cmyk));
    // Only a lower bound is checked: a neutral mid grey must carry some black ink, and the exact
    // amount is left to the model profile.
    EXPECT_GT(cmyk.k, 10.0F);
    ASSERT_TRUE(set.lab_to_rgb(std::array<float, 3>{100, 0, 0}, rgb));
    EXPECT_GE(rgb[0], 254);
}
