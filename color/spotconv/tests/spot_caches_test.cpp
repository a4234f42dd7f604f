// The caches are process-wide: every test starts by handing them a fresh library, which empties them.
// The record block is allocated once (32 records of about 3.8 MB) and kept for the process, so these
// cases share one test program.
#include "color/spotconv/spot_caches.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "color/spotconv/tests/spot_test_library.h"
#include "color/spotlib/color_catalogue.h"
#include "color/spotlib/colorant_name_color.h"
#include "color/values/color_value.h"

namespace {

using spot_test::add_ink;
using spot_test::empty_library;
using spot_test::no_ink;

std::string spot_name(int i)
{
    return "Spot " + std::to_string(i);
}

// Spots "Spot 0" ... with cyan at 100 % of i + 1 percent.
Spot_library_ptr numbered_library(int count)
{
    Spot_library_ptr library = empty_library();
    for (int i = 0; i < count; ++i) {
        add_ink(*library, spot_name(i).c_str(), {{0, no_ink}, {100, {static_cast<float>(i + 1), 0, 0, 0}}});
    }
    return library;
}

std::uint16_t solid_cyan(const Spot_lut* lut)
{
    return lut->planes[spot_lut_cyan][65535];
}

std::uint16_t cyan_of(int i)
{
    return static_cast<std::uint16_t>(static_cast<float>(i + 1) * 655.35F + 0.5F);
}

TEST(SpotGradCache, SpotsWithTheirOwnDotGainGetTheirCurveOthersTheDefault)
{
    Spot_library_ptr library = empty_library();
    static_cast<void>(library->dotgain.add(50.0F, 60.0F));
    add_ink(*library, "Own", {{0, no_ink}, {100, {100, 0, 0, 0}}});
    add_ink(*library, "Off", {{0, no_ink}, {100, {100, 0, 0, 0}}});
    CSpotInk* own = &library->spots[0];
    own->dotgain_on = 1;
    static_cast<void>(own->dotgain.add(50.0F, 80.0F));
    static_cast<void>(library->spots[1].dotgain.add(50.0F, 90.0F));

    Spot_grad_cache& cache = spot_grad_cache_instance();
    ASSERT_EQ(cache.set_library(library.get()), 1);
    const float* fallback = cache.default_gradation();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NEAR(fallback[32768], 0.6F, 0.001F);

    const float* curve = cache.get("Own");
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve[32768], 0.8F, 0.001F);
    EXPECT_EQ(cache.get("Own"), curve);
    EXPECT_EQ(cache.get("Off"), fallback) << "dot gain switched off";
    EXPECT_EQ(cache.get("Unknown"), fallback);
    EXPECT_EQ(cache.get(nullptr), fallback);
    EXPECT_EQ(spot_cache_get_gradation("Own"), curve);
    EXPECT_EQ(cache.stored_count(), 4);
    EXPECT_EQ(own->dotgain.count(), 1) << "the library's knots are not completed by sampling";

    // Found once: a spot added later under a name already asked for still gets the default.
    CSpotInk* late = add_ink(*library, "Unknown", {{100, {0, 0, 0, 100}}});
    late->dotgain_on = 1;
    EXPECT_EQ(cache.get("Unknown"), fallback);

    // Another library: its default, and the previous library's curves are gone.
    Spot_library_ptr other = empty_library();
    ASSERT_EQ(cache.set_library(other.get()), 1);
    EXPECT_EQ(cache.stored_count(), 0);
    EXPECT_EQ(cache.library(), other.get());
    EXPECT_NEAR(cache.get("Own")[32768], 0.5F, 0.001F);
    ASSERT_EQ(cache.set_library(nullptr), 1);
    EXPECT_EQ(cache.get("Own"), nullptr);
}

TEST(SpotLutCache, LeastRecentlyUsedSlotIsReused)
{
    Spot_library_ptr library = numbered_library(34);
    Spot_lut_cache& cache = spot_lut_cache_instance();
    ASSERT_EQ(cache.set_library(library.get(), 7, nullptr, 0), 1);
    EXPECT_EQ(cache.mode(), 7);
    EXPECT_EQ(cache.usage_order()[0], 31);
    EXPECT_EQ(cache.usage_order()[31], 0);

    std::vector<Spot_lut*> luts;
    for (int i = 0; i < 32; ++i) {
        Spot_lut* lut = cache.get(spot_name(i).c_str());
        ASSERT_NE(lut, nullptr) << i;
        EXPECT_NEAR(solid_cyan(lut), cyan_of(i), 1) << i;
        luts.push_back(lut);
    }
    // Slots were taken 0, 1, ..., 31; the last one used is first.
    EXPECT_EQ(cache.usage_order()[0], 31);
    EXPECT_EQ(cache.usage_order()[31], 0);
    EXPECT_EQ(cache.slot_colour(5), 5);

    // Using spot 0 again moves it to the front: spot 1 is now the least recently used.
    std::int32_t bits = -1;
    EXPECT_EQ(cache.get(spot_name(0).c_str(), &bits), luts[0]);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(cache.usage_order()[0], 0);
    EXPECT_EQ(cache.usage_order()[1], 31);

    Spot_lut* newest = cache.get(spot_name(32).c_str());
    EXPECT_EQ(newest, luts[1]) << "the 33rd spot takes slot 1";
    EXPECT_NEAR(solid_cyan(newest), cyan_of(32), 1);
    EXPECT_EQ(cache.slot_colour(1), 32);
    EXPECT_NEAR(solid_cyan(cache.get(spot_name(0).c_str())), cyan_of(0), 1);

    // Spot 1 is computed again, into the slot of spot 2.
    Spot_lut* again = cache.get(spot_name(1).c_str());
    EXPECT_EQ(again, luts[2]);
    EXPECT_NEAR(solid_cyan(again), cyan_of(1), 1);
    EXPECT_EQ(cache.names().count(), 33);
}

TEST(SpotLutCache, MissingNamesAreRememberedAndANewLibraryStartsAfresh)
{
    Spot_library_ptr library = numbered_library(2);
    add_ink(*library, "Opaque White", {{0, no_ink}, {100, no_ink, {{slib_cmyk_wt, 100}}}});
    Spot_lut_cache& cache = spot_lut_cache_instance();
    ASSERT_EQ(cache.set_library(library.get(), 0, nullptr, 0), 1);

    std::int32_t bits = -1;
    EXPECT_EQ(cache.get("Nowhere", &bits), nullptr);
    EXPECT_EQ(bits, 0);
    EXPECT_TRUE(cache.is_missing("Nowhere"));
    add_ink(*library, "Nowhere", {{0, no_ink}, {100, {0, 0, 0, 100}}});
    EXPECT_EQ(cache.get("Nowhere"), nullptr) << "not looked up again";

    const Spot_lut* white = cache.get("Opaque White", &bits);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(bits, slib_ink_white);
    EXPECT_EQ(cache.slot_tint(cache.usage_order()[0]).GetWhite(), 100.0F);
    EXPECT_EQ(white->planes[spot_lut_white][65535], 65535);

    // The same library again changes nothing.
    ASSERT_EQ(cache.set_library(library.get(), 5, nullptr, 1), 1);
    EXPECT_EQ(cache.mode(), 0);
    EXPECT_TRUE(cache.is_missing("Nowhere"));

    // Another library replaces names, missing map and slots: a spot of the first is no longer given.
    Spot_library_ptr other = empty_library();
    add_ink(*other, "Nowhere", {{0, no_ink}, {100, {0, 0, 50, 0}}});
    ASSERT_EQ(cache.set_library(other.get(), 3, nullptr, 0), 1);
    EXPECT_EQ(cache.library(), other.get());
    EXPECT_EQ(cache.names().count(), 0);
    for (int slot = 0; slot < Spot_lut_cache::slot_count; ++slot) {
        EXPECT_EQ(cache.slot_colour(slot), -1) << slot;
    }
    EXPECT_EQ(cache.get(spot_name(0).c_str()), nullptr);
    const Spot_lut* found = cache.get("Nowhere");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->planes[spot_lut_yellow][65535], 32768);
}

// The cache takes the colour of a name that is no spot of the library from the catalogue of named
// colours, and finds it among the library's colorants: here its fifth, whose ink is the orange one.
// The catalogue is process-wide and loads its folder on the first lookup only: the colour is added after
// a first lookup has made that load, under a name no other test of this program asks for.
TEST(SpotLutCache, ColorantModeMakesTheExtraColorantsRamp)
{
    constexpr const char* name = "Cache Test Orange";
    const Cval_four orange_ymck{100.0F, 50.0F, 0.0F, 0.0F};
    Color_value orange;
    cval_init_named_cmyk(&orange, name, orange_ymck);
    Color_value catalogued;
    if (!cond_ok(book_lookup(name, &catalogued, true, false))) {
        ASSERT_EQ(book_add_cmyk(name, orange_ymck), 1);
    }
    ASSERT_EQ(cval_from_colorant_name(&catalogued, name), 1U);
    ASSERT_TRUE(cval_equal(&catalogued, &orange)) << "the catalogue's colour is the library's colorant";

    Spot_library_ptr library = empty_library();
    Colorant_list colorants;
    colorants.set_cmyk();
    ASSERT_EQ(colorants.add(&orange), 1);
    Float3_array colours;
    colours.set_size(5);
    library->SetColorants(colorants, colours);

    Spot_lut_cache& cache = spot_lut_cache_instance();
    ASSERT_EQ(cache.set_library(library.get(), 0, nullptr, 1), 1);
    std::int32_t bits = 0;
    const Spot_lut* lut = cache.get(name, &bits);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(bits, slib_ink_orange);
    EXPECT_EQ(lut->planes[spot_lut_orange][0], 0);
    EXPECT_NEAR(lut->planes[spot_lut_orange][32768], 32768, 2);
    EXPECT_EQ(lut->planes[spot_lut_orange][65535], 65535);
    EXPECT_EQ(lut->planes[spot_lut_cyan][65535], 0);

    // Without colorant mode the same name is no spot of the library.
    ASSERT_EQ(cache.set_library(empty_library().get(), 0, nullptr, 0), 1);
    EXPECT_EQ(cache.get(name), nullptr);
}

}  // namespace
