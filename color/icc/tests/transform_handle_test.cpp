#include "color/icc/transform_handle.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "color/colorimetry/cie_convert.h"
#include "color/icc/icc_read.h"
#include "color/icc/pixel_encoding.h"
#include "color/icc/tests/fake_cmm.h"
#include "color/icc/tests/transform_test_support.h"

namespace {

// A profile whose colour space no channel table knows.
Bytes unknown_space_profile()
{
    Bytes image = raw_profile({});
    put_be32(image, 16, icc_signature("HSV "));
    return image;
}

// Handles owned by the test: each holds the reference icc_get_transform counted for its caller.
using Handle = Ref_ptr<H_icc_s>;

// ---- Against a recording module.

class Handle_request_test : public Transform_test {
protected:
    void SetUp() override
    {
        Transform_test::SetUp();
        use_fake_cmm(cmm_module_icm);
    }
    const Fake_call& last_create() const { return fake_cmm.creates.back(); }
};

TEST_F(Handle_request_test, NeitherSideIsLabToLab)
{
    std::uint32_t in_space = 0;
    std::uint32_t out_space = 0;
    const Handle h = Handle::adopt(icc_get_transform(nullptr, nullptr, 1, nullptr, 3, 1, 2, &in_space, &out_space));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(in_space, icc_space_lab);
    EXPECT_EQ(out_space, icc_space_lab);
    EXPECT_EQ(h->input_channels(), 3);
    EXPECT_EQ(h->output_channels(), 3);
    EXPECT_EQ(h->reserved_query(), 0);
    EXPECT_EQ(h->in_pixel_bytes, 6);
    EXPECT_EQ(h->kind, icc_kind_transform);
    ASSERT_EQ(fake_cmm.creates.size(), 1U);
    EXPECT_EQ(last_create().count, 0);
    EXPECT_EQ(last_create().input_space, icc_space_lab);
    EXPECT_EQ(last_create().output_space, icc_space_lab);
    EXPECT_EQ(last_create().options, 0x1E9U);
    EXPECT_EQ(last_create().signature, cmm_signature_win);
}

TEST_F(Handle_request_test, ChannelsAndSpacesOfEachSide)
{
    const Profile_ref unknown = block_ref(unknown_space_profile());
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Profile_ref empty;
    std::uint32_t in_space = 0;
    std::uint32_t out_space = 0;

    // A space outside the table counts 3 channels on either side.
    const Handle a(icc_get_transform(&unknown, &unknown, 0, nullptr, 3, 1, 1, &in_space, &out_space));
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(a->in_channels, 3);
    EXPECT_EQ(a->out_channels, 3);
    EXPECT_EQ(in_space, icc_signature("HSV "));

    // An empty source is Lab input.
    const Handle b(icc_get_transform(&empty, &printer, 0, nullptr, 3, 1, 2, &in_space, &out_space));
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(in_space, icc_space_lab);
    EXPECT_EQ(out_space, icc_space_cmyk);
    EXPECT_EQ(b->out_channels, 4);
    EXPECT_EQ(b->out_pixel_bytes, 8);
    EXPECT_EQ(last_create().count, 1);
    EXPECT_EQ(last_create().input_space, icc_space_lab);

    // An empty destination cannot be read: no handle, but the source's space is reported.
    in_space = out_space = 77;
    EXPECT_EQ(icc_get_transform(&printer, &empty, 0, nullptr, 3, 1, 2, &in_space, &out_space), nullptr);
    EXPECT_EQ(in_space, icc_space_cmyk);
    EXPECT_EQ(out_space, 0U);
}

TEST_F(Handle_request_test, IntentListAndOptionWord)
{
    const Profile_ref source = block_ref(fixture_srgb());
    const Profile_ref proof = block_ref(fixture_cmyk_model());
    const Profile_ref destination = block_ref(fixture_srgb(2.1));
    struct Case {
        const char* what;
        std::int32_t intent;
        const Profile_ref* source;
        const Profile_ref* proof;
        const Profile_ref* destination;
        std::int32_t count;
        std::array<std::int16_t, 3> intents;
        std::uint32_t options;
    };
    const Case cases[] = {
        {"device to device", 2, &source, nullptr, &destination, 2, {2, -1, -1}, 0x1EA},
        {"scaling bit stripped", 0x13, nullptr, nullptr, &destination, 1, {3, -1, -1}, 0x1EB},
        {"0x12 is perceptual to the module", 0x12, &source, nullptr, &destination, 2, {0, -1, -1}, 0x1EA},
        {"to Lab", 1, &source, nullptr, nullptr, 1, {1, -1, -1}, 0x1E9},
        // Source to proof at the proof intent, proof to destination absolute colorimetric.
        {"proof between", 0, &source, &proof, &destination, 3, {2, 3, -1}, 0x1E8},
        // Without a source the destination's intent lands where the proof's was.
        {"proof from Lab", 0, nullptr, &proof, &destination, 2, {3, -1, -1}, 0x1E8},
    };
    for (const Case& c : cases) {
        const Handle h =
            Handle::adopt(icc_get_transform(c.source, c.destination, c.intent, c.proof, 2, 1, 2, nullptr, nullptr));
        ASSERT_NE(h.get(), nullptr) << c.what;
        EXPECT_EQ(last_create().count, c.count) << c.what;
        EXPECT_EQ(last_create().intents, c.intents) << c.what;
        EXPECT_EQ(last_create().options, c.options) << c.what;
        EXPECT_EQ(h->intent, c.intent) << c.what;
    }
}

TEST_F(Handle_request_test, BlackPointBitMeasuresTheLabSide)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Handle input_side(icc_get_transform(nullptr, &printer, 0x13, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(input_side.get(), nullptr);
    EXPECT_EQ(input_side->scale_input, 1);
    EXPECT_EQ(input_side->scale_output, 0);
    // The measurement went through the module: two single-profile transforms before the handle's.
    ASSERT_EQ(fake_cmm.creates.size(), 3U);
    EXPECT_EQ(fake_cmm.creates[0].options, 0x1EBU);
    EXPECT_EQ(fake_cmm.creates[0].output_space, icc_space_lab);
    EXPECT_EQ(fake_cmm.creates[1].input_space, icc_space_lab);
    EXPECT_EQ(fake_cmm.live, 1);  // both measuring transforms deleted again

    const Handle output_side(icc_get_transform(&printer, nullptr, 0x11, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(output_side.get(), nullptr);
    EXPECT_EQ(output_side->scale_input, 0);
    EXPECT_EQ(output_side->scale_output, 1);

    // Both sides given: nothing to scale.
    const Handle both(icc_get_transform(&printer, &printer, 0x11, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(both.get(), nullptr);
    EXPECT_EQ(both->scale_input + both->scale_output, 0);

    // A measurement the module refuses takes the fallback black, whose scale is 1.
    fake_cmm.refuse_measurement = true;
    const Handle fallback(icc_get_transform(nullptr, &printer, 0x10, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(fallback.get(), nullptr);
    EXPECT_FLOAT_EQ(fallback->black_scale.scale, 1.0F);
    EXPECT_NEAR(fallback->black_scale.offset_y, 0.0F, 1e-4F);
}

TEST_F(Handle_request_test, NamesAreLoadedWhenTheModuleAsks)
{
    put("printer.icc", fixture_cmyk_model());
    fake_cmm.load_request = true;
    const Profile_ref by_name = named_ref(u"T:\\printer.icc");
    const Handle h = Handle::adopt(icc_get_transform(&by_name, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(h.get(), nullptr);
    ASSERT_EQ(fake_cmm.creates.size(), 2U);
    EXPECT_FALSE(fake_cmm.creates[0].had_block[0]);
    EXPECT_TRUE(fake_cmm.creates[1].had_block[0]);
    // The handle keeps the reference as given (by name), not the loaded block.
    EXPECT_FALSE(h->source.block());
    EXPECT_EQ(text_of(h->source.name()), u"T:\\printer.icc");

    // A name that cannot be loaded is asked about once more, as it stands, and fails.
    const Profile_ref missing = named_ref(u"T:\\missing.icc");
    H_icc_s handle;
    EXPECT_EQ(handle.create(&missing, nullptr, nullptr, icc_kind_transform, 0x1E8, 2, 0, 4, 3, 0, 3, 0, nullptr), 0U);
    EXPECT_EQ(fake_cmm.creates.size(), 4U);
    EXPECT_EQ(handle.reference_count(), 0);
}

TEST_F(Handle_request_test, RefusalsBecomeConditionValues)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    fake_cmm.answer = cmm_answer_refused;
    H_icc_s refused;
    EXPECT_EQ(refused.create(&srgb, nullptr, nullptr, icc_kind_transform, 0x1E8, 2, 0, 3, 3, 0, 3, 0, nullptr),
              prlm_status_init_icc_cmm);
    EXPECT_EQ(refused.cmm_transform, nullptr);
    fake_cmm.answer = 7;
    EXPECT_EQ(refused.create(&srgb, nullptr, nullptr, icc_kind_transform, 0x1E8, 2, 0, 3, 3, 0, 3, 0, nullptr), 0U);
    EXPECT_EQ(icc_get_transform(&srgb, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr), nullptr);
    EXPECT_EQ(icc_transform_cache().size(), 0);
    // Sample sizes other than 8 and 16 bits make no pixels the module could agree on.
    fake_cmm.answer = cmm_answer_ok;
    EXPECT_EQ(refused.create(&srgb, nullptr, nullptr, icc_kind_transform, 0x1E8, 3, 0, 3, 3, 0, 3, 0, nullptr), 0U);
}

TEST_F(Handle_request_test, HandleCallsOnlyTheModuleItWasMadeWith)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    H_icc_s* h = icc_get_transform(&srgb, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // Another module is selected meanwhile; the handle's record still goes to the fake only.
    ASSERT_TRUE(cond_ok(cmm_select(cmm_module_lcms)));
    std::array<std::uint16_t, 3> in = {1, 2, 3};
    std::array<std::uint16_t, 3> out{};
    EXPECT_TRUE(h->translate(in.data(), out.data(), 0, 0, 1));
    EXPECT_EQ(fake_cmm.translates.size(), 1U);
    h->release();
    EXPECT_EQ(fake_cmm.deletes, 1);
    EXPECT_EQ(fake_cmm.live, 0);
}

TEST_F(Handle_request_test, GapsFromStrides)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Handle h = Handle::adopt(icc_get_transform(&printer, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(h.get(), nullptr);
    std::vector<std::uint8_t> in(400);
    std::vector<std::uint8_t> out(400);
    // One pixel: the strides do not matter.
    EXPECT_TRUE(h->translate(in.data(), out.data(), -5, 0, 1));
    EXPECT_EQ(fake_cmm.translates.back().input_gap, 0);
    EXPECT_TRUE(h->translate(in.data(), out.data(), 10, 9, 3));
    EXPECT_EQ(fake_cmm.translates.back().input_gap, 2);
    EXPECT_EQ(fake_cmm.translates.back().output_gap, 3);
    // Strides shorter than a pixel, or gaps the 16-bit gap cannot hold, are refused.
    const std::size_t before = fake_cmm.translates.size();
    EXPECT_FALSE(h->translate(in.data(), out.data(), 7, 6, 3));
    EXPECT_FALSE(h->translate(in.data(), out.data(), 8, 6 + 32768, 3));
    EXPECT_FALSE(h->translate(in.data(), out.data(), 8, 6, -1));
    EXPECT_EQ(fake_cmm.translates.size(), before);
}

TEST_F(Handle_request_test, MatchTransformsOfTheOutsideModule)
{
    use_fake_cmm(cmm_module_outside);
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    {
        const Handle h = Handle::adopt(icc_get_transform(nullptr, &printer, 1, nullptr, 3, 1, 2, nullptr, nullptr));
        ASSERT_NE(h.get(), nullptr);
        EXPECT_EQ(h->kind, icc_kind_match);
        EXPECT_NE(h->match_transform, nullptr);
        EXPECT_EQ(h->cmm_transform, nullptr);
        EXPECT_EQ(last_create().input_space, icc_space_lab);
        EXPECT_EQ(last_create().intents, (std::array<std::int16_t, 3>{1, -1, -1}));
        std::vector<std::uint16_t> in(12);
        std::vector<std::uint16_t> out(16);
        EXPECT_TRUE(h->translate(in.data(), out.data(), 8, 8, 2));
        const Fake_translate& t = fake_cmm.translates.back();
        EXPECT_EQ(t.count, 2);
        EXPECT_EQ(t.input_gap, 2);
        EXPECT_EQ(t.output_gap, 0);
        EXPECT_EQ(t.sample_size, 2);
        EXPECT_EQ(t.in_channels, 3);
        EXPECT_EQ(t.out_channels, 4);
        EXPECT_EQ(t.options, 0x1E9U);
    }
    EXPECT_EQ(fake_cmm.disposes, 1);
    EXPECT_EQ(fake_cmm.live, 0);

    // No match transform to be had: no handle.
    fake_cmm.no_match_transform = true;
    EXPECT_EQ(icc_get_transform(nullptr, &printer, 2, nullptr, 3, 1, 2, nullptr, nullptr), nullptr);
}

// ---- The cache.

TEST_F(Handle_request_test, EqualRequestsShareOneHandle)
{
    const Bytes image = fixture_srgb();
    const Profile_ref first = block_ref(image);
    const Profile_ref copy = block_ref(image);  // another block, the same profile
    H_icc_s* a = icc_get_transform(&first, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr);
    H_icc_s* b = icc_get_transform(&copy, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->reference_count(), 2);
    EXPECT_EQ(fake_cmm.creates.size(), 1U);

    // The scaling bit, the depth or another side make another handle.
    H_icc_s* scaled = icc_get_transform(&first, nullptr, 0x11, nullptr, 3, 1, 2, nullptr, nullptr);
    H_icc_s* eight = icc_get_transform(&first, nullptr, 1, nullptr, 3, 1, 1, nullptr, nullptr);
    EXPECT_NE(scaled, a);
    EXPECT_NE(eight, a);
    EXPECT_EQ(icc_transform_cache().size(), 3);

    a->release();
    EXPECT_EQ(icc_transform_cache().size(), 3);
    EXPECT_EQ(icc_find_cached_transform(&first, nullptr, nullptr, icc_kind_transform, 0x1E9, 2, 0, 3, 3, 1, 3, 0), a);
    a->release();
    a->release();
    EXPECT_EQ(icc_transform_cache().size(), 2);
    EXPECT_EQ(icc_transform_cache()[0], scaled);  // later entries move up
    icc_release_transform(scaled);
    icc_release_transform(eight);
    icc_release_transform(nullptr);
    EXPECT_EQ(icc_transform_cache().size(), 0);
    EXPECT_EQ(fake_cmm.live, 0);

    // Holders that adopt the callers' references share the handle; the last one to go takes it out of
    // the cache, and a look-up finds nothing after it.
    {
        const Handle held = Handle::adopt(icc_get_transform(&first, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr));
        Handle second = held;
        const Handle again = Handle::adopt(icc_get_transform(&copy, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr));
        EXPECT_EQ(again, held);
        EXPECT_EQ(held->reference_count(), 3);
        second.reset();
        EXPECT_EQ(held->reference_count(), 2);
        EXPECT_EQ(icc_transform_cache().size(), 1);
    }
    EXPECT_EQ(icc_transform_cache().size(), 0);
    EXPECT_EQ(icc_find_cached_transform(&first, nullptr, nullptr, icc_kind_transform, 0x1E9, 2, 0, 3, 3, 1, 3, 0),
              nullptr);
    EXPECT_EQ(fake_cmm.live, 0);
}

TEST_F(Handle_request_test, NamesShareWithoutRegardToCase)
{
    put("printer.icc", fixture_cmyk_model());
    const String_desc lower = wide(u"t:\\printer.icc");
    const String_desc upper = wide(u"T:\\PRINTER.ICC");
    const String_desc none = wide(u"");
    H_icc_s* a = icc_get_transform_by_names(&lower, &none, 0, &none, 3, 1, 2, nullptr, nullptr);
    H_icc_s* b = icc_get_transform_by_names(&upper, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->reference_count(), 2);
    EXPECT_EQ(a->destination_space, icc_space_lab);

    // Clearing the cache destroys whatever it holds, references or not.
    icc_clear_transform_cache();
    EXPECT_EQ(icc_transform_cache().size(), 0);
    EXPECT_EQ(fake_cmm.live, 0);
}

// A handle's last release drops its count outside the cache's lock and then waits for the lock to take
// the handle out of the cache. Here this thread holds the lock across that gap and clears the cache in
// it: the handle is the release's to delete, and deleted exactly once.
class Transform_cache_threads : public Handle_request_test {};

TEST_F(Transform_cache_threads, ClearingLeavesAHandleInItsLastReleaseToThatRelease)
{
    H_icc_s* handle = icc_get_transform(nullptr, nullptr, 1, nullptr, 3, 1, 2, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    H_icc_s* other = icc_get_transform(nullptr, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(fake_cmm.live, 2);
    std::thread releaser;
    {
        const std::scoped_lock guard(icc_transform_cache_lock());
        releaser = std::thread([handle] { icc_release_transform(handle); });
        while (handle->reference_count() != 0) {
            std::this_thread::yield();
        }
        // The release has dropped the count and waits for this lock.
        icc_clear_transform_cache();
        EXPECT_EQ(icc_transform_cache().size(), 0);
        // A handle still held is deleted with the cache, as before.
        EXPECT_EQ(fake_cmm.live, 1);
    }
    releaser.join();
    EXPECT_EQ(fake_cmm.live, 0);
}

// ---- On Little CMS.

class Handle_lcms_test : public Transform_test {};

TEST_F(Handle_lcms_test, DeviceToLabThroughTheCache)
{
    const Profile_ref srgb = block_ref(fixture_srgb());
    const Handle h = Handle::adopt(icc_get_transform(&srgb, nullptr, 0, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(h.get(), nullptr);
    const std::array<std::uint16_t, 3> red = {0xFFFF, 0, 0};
    std::array<std::uint16_t, 3> out{};
    ASSERT_TRUE(h->translate(red.data(), out.data(), 0, 0, 1));
    EXPECT_NEAR(out[0] / 655.35, 54.3, 1.0);
    // 8-bit device to Lab is refused by Little CMS: no handle.
    EXPECT_EQ(icc_get_transform(&srgb, nullptr, 0, nullptr, 3, 1, 1, nullptr, nullptr), nullptr);
}

TEST_F(Handle_lcms_test, ThreadsAskingAtOnceShareTheCache)
{
    // Each thread has blocks of its own over the same images, so equal requests of different threads
    // meet in the cache and a handle made for one thread is released by another.
    const Bytes rgb_image = fixture_srgb();
    const Bytes cmyk_image = fixture_cmyk_model();
    std::atomic<int> failures{0};
    const auto ask = [&] {
        const Profile_ref source = block_ref(rgb_image);
        const Profile_ref destination = block_ref(cmyk_image);
        for (int i = 0; i < 40; ++i) {
            H_icc_s* h = icc_get_transform(&source, &destination, i % 2, nullptr, 0, 1, 2, nullptr, nullptr);
            if (h == nullptr || h->output_channels() != 4) {
                ++failures;
            }
            icc_release_transform(h);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(ask);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    const std::scoped_lock guard(icc_transform_cache_lock());
    EXPECT_EQ(icc_transform_cache().size(), 0);
}

TEST_F(Handle_lcms_test, BlackPointOfAPrinter)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    std::array<float, 3> black{};
    icc_measure_black_point(&printer, black);
    // The model's full ink reflects 3 % of the white.
    EXPECT_NEAR(black[0], 96.42F * 0.03F, 0.3F);
    EXPECT_NEAR(black[1], 3.0F, 0.3F);
    EXPECT_NEAR(black[2], 82.49F * 0.03F, 0.3F);

    const Profile_ref empty;
    icc_measure_black_point(&empty, black);
    EXPECT_EQ(black, icc_fallback_black);
}

TEST(Black_scale, MapsTheBlackAndKeepsTheWhite)
{
    const Black_scale identity = Black_scale::from_black(icc_fallback_black[1]);
    EXPECT_FLOAT_EQ(identity.scale, 1.0F);
    EXPECT_NEAR(identity.offset_y, 0.0F, 1e-5F);

    const Black_scale map = Black_scale::from_black(3.0F);
    EXPECT_FLOAT_EQ(map.scale, static_cast<float>(99.6526899933815 / 97.0));
    std::array<float, 3> white = {96.42F, 100.0F, 82.49F};
    map.forward(white);
    EXPECT_NEAR(white[0], 96.42F, 1e-3F);
    EXPECT_NEAR(white[1], 100.0F, 1e-3F);
    EXPECT_NEAR(white[2], 82.49F, 1e-3F);
    std::array<float, 3> black = {2.9F, 3.0F, 2.5F};
    map.forward(black);
    EXPECT_NEAR(black[1], 0.34731F, 1e-4F);
    map.inverse(black);
    EXPECT_NEAR(black[1], 3.0F, 1e-4F);

    // A black as light as the white cannot be mapped.
    EXPECT_FLOAT_EQ(Black_scale::from_black(100.0F).scale, 1.0F);
    EXPECT_FLOAT_EQ(Black_scale::from_black(150.0F).scale, 1.0F);
}

// What the scaled handle must give for one Lab pixel: the pixel mapped by hand, then through the
// unscaled handle.
std::array<std::uint16_t, 4> expected_ink(H_icc_s& plain, const Black_scale& map, std::array<std::uint16_t, 3> lab16)
{
    std::array<float, 3> lab_f{};
    std::array<float, 3> xyz{};
    icc_lab16_to_lab(lab16, lab_f);
    cie_lab_to_xyz_d50(lab_f, xyz);
    map.forward(xyz);
    cie_xyz_to_lab_d50(xyz, lab_f);
    icc_lab_to_lab16(lab_f, lab16);
    std::array<std::uint16_t, 4> ink{};
    EXPECT_TRUE(plain.translate(lab16.data(), ink.data(), 0, 0, 1));
    return ink;
}

TEST_F(Handle_lcms_test, LabInputIsScaledIntoTheScratchBuffer)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Handle scaled(icc_get_transform(nullptr, &printer, 0x13, nullptr, 3, 1, 2, nullptr, nullptr));
    const Handle plain(icc_get_transform(nullptr, &printer, 3, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(scaled.get(), nullptr);
    ASSERT_NE(plain.get(), nullptr);
    ASSERT_NE(scaled.get(), plain.get());
    EXPECT_GT(scaled->black_scale.scale, 1.0F);

    // Three Lab pixels 8 bytes apart; the caller's input stays unchanged.
    std::vector<std::uint16_t> in = {0xFFFF, 0x8080, 0x8080, 0xEEEE, 0x4000, 0x7000,
                                     0x9000, 0xEEEE, 0x1000, 0x8080, 0x8080, 0xEEEE};
    const std::vector<std::uint16_t> before = in;
    std::vector<std::uint16_t> out(12);
    ASSERT_TRUE(scaled->translate(in.data(), out.data(), 8, 8, 3));
    EXPECT_EQ(in, before);
    EXPECT_GE(scaled->scratch_capacity, 16384);
    for (std::size_t p = 0; p < 3; ++p) {
        const auto ink = expected_ink(*plain.get(), scaled->black_scale, {in[4 * p], in[4 * p + 1], in[4 * p + 2]});
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(out[4 * p + c], ink[c], 1) << p << "/" << c;
        }
    }
}

TEST_F(Handle_lcms_test, LabOutputIsScaledInPlaceAtItsStride)
{
    const Profile_ref printer = block_ref(fixture_cmyk_model());
    const Handle h = Handle::adopt(icc_get_transform(&printer, nullptr, 0x13, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(h.get(), nullptr);
    ASSERT_EQ(h->scale_output, 1);
    const std::vector<std::uint16_t> ink = {0, 0, 0, 0, 0, 0, 0, 0xFFFF, 30000, 5000, 20000, 1000};
    // Packed pixel by pixel...
    std::vector<std::uint16_t> single(9);
    for (std::size_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(h->translate(&ink[4 * p], &single[3 * p], 0, 0, 1));
    }
    // ...and all at once with 4 bytes between output pixels, which stay untouched.
    std::vector<std::uint16_t> strided(15, 0xEEEE);
    ASSERT_TRUE(h->translate(ink.data(), strided.data(), 8, 10, 3));
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(strided[5 * p + c], single[3 * p + c]) << p;
        }
        EXPECT_EQ(strided[5 * p + 3], 0xEEEE);
        EXPECT_EQ(strided[5 * p + 4], 0xEEEE);
    }
    // Each is the unscaled conversion with the inverse map applied by hand.
    const Handle plain(icc_get_transform(&printer, nullptr, 3, nullptr, 3, 1, 2, nullptr, nullptr));
    ASSERT_NE(plain.get(), nullptr);
    for (std::size_t p = 0; p < 3; ++p) {
        std::array<std::uint16_t, 3> lab16{};
        ASSERT_TRUE(plain->translate(&ink[4 * p], lab16.data(), 0, 0, 1));
        std::array<float, 3> lab_f{};
        std::array<float, 3> xyz{};
        icc_lab16_to_lab(lab16, lab_f);
        cie_lab_to_xyz_d50(lab_f, xyz);
        h->black_scale.inverse(xyz);
        cie_xyz_to_lab_d50(xyz, lab_f);
        icc_lab_to_lab16(lab_f, lab16);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(single[3 * p + k], lab16[k], 1) << p << "/" << k;
        }
    }
}

// ---- Channel tables.

TEST(Icc_channels, CountsBySpace)
{
    struct Case {
        const char* space;
        std::int32_t count;
        std::int32_t found;
    };
    const Case cases[] = {
        {"1CLR", 1, 1},  {"2CLR", 2, 1},  {"CMY ", 3, 1}, {"CMYK", 4, 1},     {"5CLR", 5, 1}, {"9CLR", 9, 1},
        {"ACLR", 10, 1}, {"GCLR", 16, 1}, {"3CLR", 3, 1}, {"Lab ", 3, 1},     {"RGB ", 3, 1}, {"XYZ ", 3, 1},
        {"4CLR", 4, 1},  {"GRAY", 1, 1},  {"HSV ", 4, 0}, {"\0\0\0\0", 4, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t sig = (static_cast<std::uint32_t>(static_cast<unsigned char>(c.space[0])) << 24) |
                                  (static_cast<std::uint32_t>(static_cast<unsigned char>(c.space[1])) << 16) |
                                  (static_cast<std::uint32_t>(static_cast<unsigned char>(c.space[2])) << 8) |
                                  static_cast<unsigned char>(c.space[3]);
        std::int32_t found = -1;
        EXPECT_EQ(icc_space_channel_count(sig, &found), c.count) << c.space;
        EXPECT_EQ(found, c.found) << c.space;
    }
    EXPECT_EQ(icc_ncolor_signature(3), icc_signature("CMY "));
    EXPECT_EQ(icc_ncolor_signature(4), icc_space_cmyk);
    EXPECT_EQ(icc_ncolor_signature(16), icc_signature("GCLR"));
    EXPECT_EQ(icc_ncolor_signature(0), icc_space_cmyk);
    EXPECT_EQ(icc_ncolor_signature(17), icc_space_cmyk);
}

TEST(Icc_channels, OfAReference)
{
    std::uint32_t space = 1;
    std::int32_t channels = 1;
    EXPECT_EQ(icc_ref_space_channels(nullptr, &space, &channels), cond_normal);
    EXPECT_EQ(space, 1U);
    const Profile_ref srgb = block_ref(fixture_srgb());
    EXPECT_EQ(icc_ref_space_channels(&srgb, &space, &channels), cond_normal);
    EXPECT_EQ(space, icc_space_rgb);
    EXPECT_EQ(channels, 3);
    const Profile_ref unknown = block_ref(unknown_space_profile());
    EXPECT_EQ(icc_ref_space_channels(&unknown, &space, &channels), cond_normal);
    EXPECT_EQ(channels, 3);
    const Profile_ref empty;
    EXPECT_FALSE(cond_ok(icc_ref_space_channels(&empty, &space, &channels)));
}

}  // namespace
