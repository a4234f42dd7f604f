/*
 * Checks the records of function pointers through which other parts of the colour code reach the
 * spot conversion. The first test takes the context's record through a merger's whole life:
 * create, set up from a library file, prepare, reset, delete. The fixture builds a rule set that
 * names a library file, and its test runs separation mappers with and without the registered
 * services. Registrations are process-wide, so a test that replaces or clears one has to put it
 * back for the tests that follow.
 */
#include "color/spotconv/spot_convert_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "color/context/context_spot_services.h"
#include "color/convdata/colorant_list.h"
#include "color/pipeline/separation_mapper.h"
#include "color/pipeline/separation_rule_services.h"
#include "color/pipeline/spot_channel_kinds.h"
#include "color/setup/spot_rule_services.h"
#include "color/setup/tests/qualifier_text_source.h"
#include "color/spotconv/color_mod_spot_table.h"
#include "color/spotconv/spot_caches.h"
#include "color/spotconv/spot_merger.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

namespace {

using text_test::W;

// Each name gets the same full magenta, so a result that differs between two names comes from the
// name lookup and not from the ink values.
Color_value named(std::string_view name)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{0, 100, 0, 0});
    return v;
}

// Once registered, the pipeline's channel kinds and the context's merger calls reach this library.
TEST(SpotConvertServices, ThePipelineReachesTheMergerAndTheKinds)
{
    spot_convert_register_services();
    EXPECT_EQ(cc_spot_channel_kind_of(named("Hexachrome Green"), nullptr), 9);
    EXPECT_EQ(cc_spot_channel_kind_index(10), 6);

    const Cc_context_spot_services* services = cc_context_spot_services();
    ASSERT_NE(services, nullptr);

    Spot_library_ptr written = spot_test::empty_library();
    spot_test::add_ink(*written, "Red", {{0, {0, 0, 0, 0}}, {100, {0, 100, 100, 0}}});
    const Temp_folder folder("lumora_spot_services");
    const std::u16string path = text_test::widen((folder / "inks.scg").string());
    ASSERT_TRUE(written->WriteScg(&W(path.c_str())));

    SpocoMerger* merger = services->create_merger();
    ASSERT_NE(merger, nullptr);
    Colorant_list separations;
    separations.set_cmyk();
    const Color_value red = named("Red");
    separations.add(&red);
    Colorant_list device;
    device.set_cmyk();
    // A merger that was just created has no separations to compare, so the answer is false before
    // the set-up.
    EXPECT_FALSE(services->holds_separations(*merger, separations));
    const Cond_value status = services->setup_from_library(*merger, separations, device, &W(path.c_str()), 0, 1,
                                                           nullptr, Cc_spot_values{1, 0, 0});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(merger->CountLibrarySpots(), 1);
    // C, M, Y and K take separations 0 to 3, so the first spot is 4. The lower-case query also
    // shows that the lookup ignores case.
    EXPECT_EQ(merger->FindLibrarySpot("red"), 4) << "after the process separations";
    EXPECT_EQ(services->prepare_spots(*merger, nullptr), 1);
    // Separation 4 holds the first spot, which has spot index 0. The index is read after
    // prepare_spots, not straight after the set-up.
    EXPECT_EQ(merger->SpotIndex(4), 0);

    CSpotcolorGradFileBase* library = services->merger_library(*merger);
    ASSERT_NE(library, nullptr);
    const std::int32_t references = library->RefCount();
    services->library_retain(library);
    EXPECT_EQ(library->RefCount(), references + 1);
    services->library_release(library);
    // The second release gives back the reference that came with merger_library; the first one
    // pairs with the retain above.
    services->library_release(library);

    CSpotcolorGradFileBase* built = services->library_get_or_build(&W(u"services test key"), Cc_spot_values{});
    ASSERT_NE(built, nullptr) << "no streams build an empty library";
    CSpotcolorGradFileBase* again = services->library_get_or_build(&W(u"services test key"), Cc_spot_values{});
    EXPECT_EQ(again, built) << "the cache keeps one library per key";
    // Each library_get_or_build hands out its own reference, even for the same object. This
    // returns the second one, and built stays usable until its own release below.
    services->library_release(again);
    services->library_append_parent(built, services->merger_library(*merger));
    EXPECT_NE(built->Parent(), nullptr);
    services->library_release(built);

    services->reset_merger(*merger);
    EXPECT_EQ(merger->CountLibrarySpots(), 0);
    services->delete_merger(merger);
}

// The separation mappers read the rule set's gradation mode through the set-up's record; a stand-in
// answers it here, and the real registrations are restored afterwards.
const Cc_spot_rule_services grad_mode_rules{
    [](const Color_mod_rules& rules) { return &rules.spot_table; },
    [](const Color_mod_rules& rules) { return rules.merge_mode; },
    [](const Color_mod_rules& rules) { return cmod_effective_grad_mode(rules); },
    [](const Color_mod_rules& rules) { return rules.use_cxf; },
    [](const Color_mod_rules&) { return 0; },
    [](const Color_mod_rules&, String_desc*) {},
    [](const Color_mod_rules&, const void*, const Color_value&, Color_value*, std::uint32_t) { return 0; },
    [](const SpocoMerger& merger) { return merger.CountLibrarySpots(); },
};

// Holds a rule set read from a MODIFY qualifier that names a real library file. SetUp writes the
// file before it reads the settings, because the path inside the qualifier must lead to a library
// by then.
class SeparationServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        spot_convert_register_services();
        ASSERT_TRUE(cc_register_spot_rule_services(&grad_mode_rules));
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Red", {{0, {0, 0, 0, 0}}, {100, {0, 100, 100, 0}}});
        ASSERT_TRUE(written->WriteScg(&W(path_.c_str())));
        setup_test::Qualifier_text_source source(u"/MODIFY=(SPOCOTABLE=\"" + path_ + u"\",SC_CALIBRATE)");
        ASSERT_EQ(cmod_read_settings(&rules_, source, nullptr), 1);
        cmod_set_calibration_action(&rules_, &calibration_);
    }
    void TearDown() override
    {
        static_cast<void>(cc_register_spot_rule_services(nullptr));
        spot_convert_register_services();
    }

    const Temp_folder folder_{"lumora_separation_services"};
    // Members are initialised in declaration order, so folder_ has to stay above path_.
    const std::u16string path_ = text_test::widen((folder_ / "inks.scg").string());
    // The test compares only the address of this action. It is declared before rules_, so it
    // outlives the rule set that points to it.
    spot_test::Offset_action calibration_{std::array<std::uint16_t, 8>{}};
    Color_mod_rules rules_;
};

// Under the dot-gain gradation a mapped spot takes its tint curve from the process-wide gradation
// cache; under the CMYK gradation a spread spot records the rule set's calibration action.
TEST_F(SeparationServices, TheMappersGetCurvesAndCalibrationThroughTheRecord)
{
    Colorant_list spots;
    const Color_value red = named("Red");
    spots.add(&red);
    const float* const curve = spot_cache_get_gradation("Red");
    ASSERT_NE(curve, nullptr);

    cmod_set_grad_modes(&rules_, cmod_grad_dot_gain);
    Separation_mapper_action mapper;
    // Source and target are the same list, so no channel moves; the tint curve alone makes this a
    // build with work to do.
    ASSERT_EQ(mapper.build(spots, spots, sep_unmatched_drop, &rules_), sep_build_work);
    EXPECT_EQ(mapper.entries()[0].tint_curve, curve);

    Colorant_list cmyk;
    cmyk.set_cmyk();
    cmod_set_grad_modes(&rules_, cmod_grad_cmyk);
    // The CMYK target has no channel for Red, which makes it an unmatched spot, and the spread
    // mode sends it to the process channels.
    ASSERT_EQ(mapper.build(spots, cmyk, sep_unmatched_spread, &rules_), sep_build_work);
    EXPECT_EQ(mapper.entries()[0].position, sep_position_spread);
    EXPECT_EQ(mapper.entries()[0].calibration, &calibration_);

    // Unregistered, the mappers move channels without curves or calibration.
    ASSERT_TRUE(cc_register_separation_services(nullptr));
    // Back to the gradation of the first build, whose lists and mode are repeated here. With no
    // curve available the same mapping is now an identity.
    cmod_set_grad_modes(&rules_, cmod_grad_dot_gain);
    EXPECT_EQ(mapper.build(spots, spots, sep_unmatched_drop, &rules_), sep_build_identity);
    EXPECT_EQ(mapper.entries()[0].tint_curve, nullptr);
}

}  // namespace
