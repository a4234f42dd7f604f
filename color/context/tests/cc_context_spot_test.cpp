// The context's spot-colour side on the real merger and libraries: the merger's set-up from the set-up
// record's spot table, its reuse for the same separations, the CxF callback with the library
// references, failures that delete the merger, and mergers a reset dropped.
#include "color/context/cc_context.h"

#include <gtest/gtest.h>

#include <string>

#include "color/spotconv/spot_merger.h"
#include "color/spotconv/tests/spot_test_library.h"
#include "tests/support/temp_folder.h"
#include "tests/support/desc_literals.h"
// Includes Little CMS, whose TRUE and FALSE macros would disturb headers after it.
#include "color/context/tests/context_test_support.h"

namespace {

using namespace context_test;

std::string text_of(const String_desc& d)
{
    return text_test::narrow(std::u16string_view(d.text_w(), dsc_length_w(&d)));
}

// What the CxF callback saw, and what it answers.
struct Cxf_seen {
    int calls = 0;
    CSpotcolorGradFileBase* context_library = nullptr;
    CSpotcolorGradFileBase* merger_library = nullptr;
    std::int32_t context_references = 0;
    std::int32_t merger_references = 0;
    std::string de_formula;
    std::int32_t spot_option = -1;
    std::int32_t zero = -1;
    Cond_value status = cond_normal;
};

Cxf_seen* seen_ = nullptr;

Cond_value record_cxf(Spot_library_ptr context_library, Spot_library_ptr merger_library, const String_desc* de_formula,
                      std::int32_t spot_option, std::int32_t zero)
{
    ++seen_->calls;
    seen_->context_library = context_library.get();
    seen_->merger_library = merger_library.get();
    seen_->context_references = context_library ? context_library->RefCount() : 0;
    seen_->merger_references = merger_library ? merger_library->RefCount() : 0;
    seen_->de_formula = text_of(*de_formula);
    seen_->spot_option = spot_option;
    seen_->zero = zero;
    return seen_->status;
}

// A set-up record whose spot table is a library on disk holding the first spot of cmyk_plus.
class Context_spot_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen_ = &seen;
        Spot_library_ptr written = spot_test::empty_library();
        spot_test::add_ink(*written, "Spot 0", {{0, spot_test::no_ink}, {100, {0, 100, 100, 0}}});
        ASSERT_TRUE(written->WriteScg(&table));
        dsc_assign_w(&setup.spocotable, &table);
    }
    void TearDown() override { seen_ = nullptr; }

    Temp_folder folder{"lumora_context_spot"};
    const String_desc table = text_test::path_w(folder / "inks.scg");
    // The key of a library of no streams in the process-wide cache, which no other test shares.
    const String_desc key = text_test::path_w(folder / "cxf");
    Cc_setup setup;
    Cxf_seen seen;
};

TEST_F(Context_spot_test, MergerIsSetUpOncePerSeparationList)
{
    {
        Cc_context context;
        // No default conversion data here: the set-up's status does not matter to the spot side.
        static_cast<void>(context.setup(setup, cc_model_cmyk, nullptr, nullptr));
        const Colorant_list one = cmyk_plus(1);
        SpocoMerger* merger = context.setup_spot_merger(one, nullptr, {});
        ASSERT_NE(merger, nullptr);
        EXPECT_EQ(context.spot_merger(), merger);
        EXPECT_EQ(context.last_status(), cond_normal);
        EXPECT_EQ(text_of(merger->LibraryName()), text_of(table)) << "the record's spot table";
        EXPECT_EQ(merger->CountLibrarySpots(), 1);
        EXPECT_EQ(merger->SpotIndex(4), 0) << "the library spot is prepared";

        // The same list: the set-up is kept (a mark a new set-up would clear stays), the spots are
        // prepared again.
        merger->SetProcessNames("", "", "", "Key");
        EXPECT_EQ(context.setup_spot_merger(one, nullptr, {}), merger);
        EXPECT_EQ(merger->CountLibrarySpots(), 2);
        EXPECT_NE(merger->SpotIndex(3), -1) << "the marked separation is prepared too";

        // Another list: the same merger, set up anew.
        EXPECT_EQ(context.setup_spot_merger(cmyk_plus(2), nullptr, {}), merger);
        EXPECT_EQ(context.last_status(), cond_normal);
        EXPECT_EQ(merger->SeparationCount(), 6);
        EXPECT_EQ(merger->SeparationName(3), "Black");
        EXPECT_EQ(merger->CountLibrarySpots(), 2);

        // A reset keeps the merger alive (actions may use it) until the context goes; the address
        // sanitizer would fail a freed one here.
        context.reset();
        EXPECT_EQ(context.spot_merger(), nullptr);
        EXPECT_EQ(merger->CountLibrarySpots(), 2);
    }

    // The merger is set up against the context's colorants: they come before the spots.
    Colorant_list device = cmyk_plus(0);
    Color_value gold;
    cval_set_named_cmyk(&gold, "Gold", 100.0F, Cval_four{0.0F, 40.0F, 0.0F, 0.0F});
    ASSERT_EQ(device.add(&gold), 1);
    Cc_context context;
    static_cast<void>(context.setup(setup, cc_model_ncolor, &device, nullptr));
    SpocoMerger* merger = context.setup_spot_merger(cmyk_plus(1), nullptr, {});
    ASSERT_NE(merger, nullptr);
    EXPECT_EQ(merger->SeparationName(4), "Gold");
    EXPECT_EQ(merger->SeparationName(5), "Spot 0");
}

TEST_F(Context_spot_test, AFailedSetUpDeletesTheMerger)
{
    const String_desc missing = text_test::path_w(folder / "missing.scg");
    dsc_assign_w(&setup.spocotable, &missing);
    Cc_context context;
    static_cast<void>(context.setup(setup, cc_model_cmyk, nullptr, nullptr));
    EXPECT_EQ(context.setup_spot_merger(cmyk_plus(1), nullptr, {}), nullptr);
    EXPECT_EQ(context.last_status(), zazo_errreadspococc);
    EXPECT_EQ(context.spot_merger(), nullptr);

    // No spot table: the merger has no library to be set up from.
    Cc_context without;
    static_cast<void>(without.setup(Cc_setup(), cc_model_cmyk, nullptr, nullptr));
    EXPECT_EQ(without.setup_spot_merger(cmyk_plus(1), nullptr, {}), nullptr);
    EXPECT_EQ(without.last_status(), zazo_nospococc);
}

TEST_F(Context_spot_test, CxfCallbackGetsBothLibraries)
{
    setup.sc_use_cxf = 1;
    setup.spot_option = 7;
    const String_desc formula = wide("CIEDE2000");
    dsc_assign_w(&setup.deformula, &formula);
    CSpotcolorGradFileBase* own = nullptr;
    std::int32_t own_references = 0;
    {
        Cc_context context;
        static_cast<void>(context.setup(setup, cc_model_cmyk, nullptr, nullptr));
        ASSERT_EQ(context.set_spot_library(&key, {}), cond_normal);
        own = context.spot_library();
        ASSERT_NE(own, nullptr);
        own_references = own->RefCount();

        SpocoMerger* merger = context.setup_spot_merger(cmyk_plus(1), record_cxf, {});
        ASSERT_NE(merger, nullptr);
        EXPECT_EQ(seen.calls, 1);
        const Spot_library_ptr merger_library = merger->GetLibrary();
        ASSERT_TRUE(merger_library);
        EXPECT_EQ(seen.context_library, own);
        EXPECT_EQ(seen.merger_library, merger_library.get());
        EXPECT_EQ(merger_library->Parent(), own) << "the context's library is appended as a parent";
        EXPECT_EQ(seen.de_formula, "CIEDE2000");
        EXPECT_EQ(seen.spot_option, 7);
        EXPECT_EQ(seen.zero, 0);
        EXPECT_EQ(merger->SpotIndex(4), 0) << "the spots are prepared after the callback";
        // The callback's references came back: the context's library keeps one for the parent link.
        EXPECT_EQ(seen.context_references, own_references + 2);
        EXPECT_EQ(own->RefCount(), own_references + 1);
        EXPECT_EQ(merger_library->RefCount(), seen.merger_references) << "this holder in place of the callback's";

        // A failing callback fails the set-up, which deletes the merger.
        seen.status = zazo_paramerr;
        EXPECT_EQ(context.setup_spot_merger(cmyk_plus(2), record_cxf, {}), nullptr);
        EXPECT_EQ(context.last_status(), zazo_paramerr);
        EXPECT_EQ(context.spot_merger(), nullptr);
        EXPECT_EQ(seen.calls, 2);
        EXPECT_EQ(own->RefCount(), own_references + 1) << "already a parent: nothing more is held";
    }
    // The context's own reference went with it; the cache and the parent link keep the library.
    EXPECT_EQ(own->RefCount(), own_references);
}

TEST_F(Context_spot_test, LibraryComesFromTheCacheOrNotAtAll)
{
    Cc_context context;
    ASSERT_EQ(context.set_spot_library(&key, {}), cond_normal);
    CSpotcolorGradFileBase* first = context.spot_library();
    ASSERT_NE(first, nullptr);
    const std::int32_t references = first->RefCount();

    // The same key: the cached library again, one reference for the context as before.
    ASSERT_EQ(context.set_spot_library(&key, {}), cond_normal);
    EXPECT_EQ(context.spot_library(), first);
    EXPECT_EQ(first->RefCount(), references);

    // A stream that is no CxF document builds nothing: the context keeps the library it had.
    String_desc stream(dsc_type_n);
    dsc_assign_cstr_n(&stream, "not a CxF document");
    const String_desc other = text_test::path_w(folder / "other");
    EXPECT_EQ(context.set_spot_library(&other, Cc_cxf_sources{{}, {&stream, 1}, {}}), zazo_vmgeterr);
    EXPECT_EQ(context.spot_library(), first);

    context.reset();
    EXPECT_EQ(context.spot_library(), nullptr);
    EXPECT_EQ(first->RefCount(), references - 1);
}

}  // namespace
