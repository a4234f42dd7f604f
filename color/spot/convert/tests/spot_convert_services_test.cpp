/*
 * Drives the spot services through the hooks that registration installs, as the conversion
 * pipeline would. A one-ink library goes to disk, and a merger is created, set up from that file,
 * prepared, reset and deleted through the service table. Libraries are reference counted, so the
 * test pairs its retains and lookups with releases by hand.
 */
#include "color/spot/convert/spot_convert_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "color/convert/context/context_spot_services.h"
#include "color/convert/data/colorant_list.h"
#include "color/convert/pipeline/spot_channel_kinds.h"
#include "color/spot/convert/spot_merger.h"
#include "color/spot/convert/tests/spot_test_library.h"
#include "color/spot/values/spot_services.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

namespace {

using text_test::W;

// Channels are stored as Y, M, C, K, so the second value makes every colour built here pure
// magenta, whatever its name.
Color_value named(std::string_view name)
{
    Color_value v;
    cval_init_named_cmyk(&v, name, Cval_four{0, 100, 0, 0});
    return v;
}

// Once registered, the pipeline's channel kinds and the context's merger calls reach this library.
TEST(SpotConvertServices, ThePipelineReachesTheMergerAndTheKinds)
{
    // Both registrations come first, because the calls below go through what they install.
    spot_register_services();
    spot_convert_register_services();
    EXPECT_EQ(cc_spot_channel_kind_of(named("Hexachrome Green"), nullptr), 9);
    EXPECT_EQ(cc_spot_channel_kind_index(10), 6);

    const Cc_context_spot_services* services = cc_context_spot_services();
    ASSERT_NE(services, nullptr);

    Spot_library_ptr written = spot_test::empty_library();
    // Recipes here run C, M, Y, K, unlike in the helper above. This Red is magenta plus yellow
    // while the separation's own is magenta alone, so the two are matched by name.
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
    EXPECT_FALSE(services->holds_separations(*merger, separations));
    const Cond_value status = services->setup_from_library(*merger, separations, device, &W(path.c_str()), 0, 1,
                                                           nullptr, Cc_spot_values{1, 0, 0});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(merger->CountLibrarySpots(), 1);
    // The lower-case query finds "Red", so case does not matter; CMYK takes indexes 0 to 3.
    EXPECT_EQ(merger->FindLibrarySpot("red"), 4) << "after the process separations";
    EXPECT_EQ(services->prepare_spots(*merger, nullptr), 1);
    // Separation 4 is the first spot, hence spot index 0.
    EXPECT_EQ(merger->SpotIndex(4), 0);

    CSpotcolorGradFileBase* library = services->merger_library(*merger);
    ASSERT_NE(library, nullptr);
    const std::int32_t references = library->RefCount();
    services->library_retain(library);
    EXPECT_EQ(library->RefCount(), references + 1);
    services->library_release(library);
    // One release undoes the retain, the other returns the reference obtained from merger_library.
    services->library_release(library);

    CSpotcolorGradFileBase* built = services->library_get_or_build(&W(u"services test key"), Cc_spot_values{});
    ASSERT_NE(built, nullptr) << "no streams build an empty library";
    CSpotcolorGradFileBase* again = services->library_get_or_build(&W(u"services test key"), Cc_spot_values{});
    EXPECT_EQ(again, built) << "the cache keeps one library per key";
    // Each lookup gave its own reference; the one in built is still needed below.
    services->library_release(again);
    services->library_append_parent(built, services->merger_library(*merger));
    EXPECT_NE(built->Parent(), nullptr);
    services->library_release(built);

    services->reset_merger(*merger);
    EXPECT_EQ(merger->CountLibrarySpots(), 0);
    // Resetting empties the merger but does not free it.
    services->delete_merger(merger);
}

}  // namespace
