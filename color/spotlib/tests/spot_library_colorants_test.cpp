/*
 * Checks how a spot-colour library arrives at its list of process colorants and how it answers ink
 * questions against that list. The tests fill libraries in memory through add_tint; where a
 * reference file matters, they write a real ICC profile or measurement text into a temporary
 * folder and point the library's file_path at a name in that folder. BuildColorants takes the list
 * from the reference file if it can, and otherwise from the extra inks the spots use; names_of
 * turns the result into strings to compare. A built list stays until RebuildColorants, so the
 * tests use a fresh library or rebuild explicitly.
 */
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "color/convdata/convdata_services.h"
#include "color/values/static_colors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

// Little CMS defines TRUE and FALSE as macros: its header comes after those that declare them.
#include <lcms2.h>

using text_test::narrow;

namespace {

void add_tint(CSpotcolorGradFileBase& library, const char* spot, float tint, int code, float value)
{
    // Relies on GetTint making the spot and its tint entry when the library has neither, since
    // callers start from empty libraries. A second call for the same spot and tint sets another
    // channel on the same entry.
    library.GetTint(spot, tint)->SetChannel(code, value);
}

std::vector<std::string> names_of(const Colorant_list& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        String_desc name;
        // An item whose name cannot be read becomes "?", so the result keeps the list's length and
        // positions and a mismatch shows where it occurred.
        out.emplace_back(list.item_name(i, &name) ? std::string(name.text_n(), dsc_length_n(&name)) : "?");
    }
    return out;
}

// A six-colour output profile whose colorant table names the inks.
void write_six_colour_profile(const std::string& path)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSig6colorData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsNAMEDCOLORLIST* colorants = cmsAllocNamedColorList(nullptr, 6, 6, "", "");
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
    for (const char* name : names) {
        // The tests look at the table's names and count, so all six inks can share one mid-range
        // PCS value and zero device values.
        cmsUInt16Number pcs[3] = {0x8000, 0x8000, 0x8000};
        cmsUInt16Number device[cmsMAXCHANNELS] = {};
        // ASSERT_TRUE needs a void function and returns from this one alone: after a failure here
        // the calling test still runs on, without a complete profile.
        ASSERT_TRUE(cmsAppendNamedColor(colorants, name, pcs, device));
    }
    ASSERT_TRUE(cmsWriteTag(profile, cmsSigColorantTableTag, colorants));
    // cmsWriteTag has stored its own copy of the list, so the list can go before the profile is
    // saved. The profile handle itself must stay open until the save is done.
    cmsFreeNamedColorList(colorants);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
}

}  // namespace

// Registers the conversion services before each test. A fatal failure in SetUp makes GoogleTest
// skip the test body, so no test runs without them.
class SpotLibraryColorants : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(convdata_register_services()); }
};

TEST_F(SpotLibraryColorants, FallbackCountFollowsTheHighestExtraInk)
{
    struct Case {
        int code;
        std::vector<std::string> names;
    };
    const std::vector<std::string> cmyk = {"Cyan", "Magenta", "Yellow", "Black"};
    // One extra ink brings in the inks listed before it: violet alone gives seven names, with
    // Orange and Green among them although no spot uses those. White and silver add nothing and
    // leave the four CMYK inks.
    const Case cases[] = {
        {slib_cmyk_violet, {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green", "Violet"}},
        {slib_cmyk_8th, {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green", "Violet", "8th Color"}},
        {slib_cmyk_or, {"Cyan", "Magenta", "Yellow", "Black", "Orange"}},
        {slib_cmyk_wt, cmyk},
        {slib_cmyk_si, cmyk},
    };
    for (const Case& c : cases) {
        CSpotcolorGradFileBase library;
        // Not only the 100 % entries count.
        add_tint(library, "Ink", 50.0F, c.code, 10.0F);
        library.BuildColorants();
        EXPECT_EQ(names_of(library.Colorants()), c.names) << c.code;
        EXPECT_TRUE(library.ColorantColours().empty());
    }

    // A built list stays, even when the spots change since.
    CSpotcolorGradFileBase library;
    // With no spots the list has the four CMYK inks. The green added next is ignored by the second
    // BuildColorants, which finds a list already there; RebuildColorants discards it and gets to
    // six: CMYK, Orange and Green.
    library.BuildColorants();
    add_tint(library, "Ink", 100.0F, slib_cmyk_gr, 1.0F);
    library.BuildColorants();
    EXPECT_EQ(library.Colorants().count(), 4);
    library.RebuildColorants();
    EXPECT_EQ(library.Colorants().count(), 6);
}

TEST_F(SpotLibraryColorants, ProfileIsFoundBesideTheLibrary)
{
    Temp_folder folder("spotlib");
    write_six_colour_profile((folder / "press6.icc").string());
    CSpotcolorGradFileBase library;
    // The library file is not written, as its folder is what counts. The profile's stored folder
    // does not exist, so it can be found solely by its last name, press6.icc, beside the library.
    dsc_assign_cstr_w(&library.file_path, text_test::wide_path(folder / "inks.scg").c_str());
    dsc_assign_cstr_w(&library.icc_profile, u"/no/such/folder/press6.icc");

    String_desc resolved(dsc_type_w);
    ASSERT_EQ(library.ResolveReferencePath(&resolved), 1);
    EXPECT_NE(narrow(std::u16string_view(resolved.text_w(), dsc_length_w(&resolved))).find("press6.icc"),
              std::string::npos);
    // The library has no spots, so the fallback would give four names; six show that the profile
    // was read.
    library.BuildColorants();
    EXPECT_EQ(names_of(library.Colorants()),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"}));
    EXPECT_EQ(library.ColorantColours().size(), 6);
    EXPECT_EQ(library.ColorantInkBit(&cval_static_colors().green), 2);

    dsc_assign_cstr_w(&library.icc_profile, u"/no/such/folder/missing.icc");
    // A failed lookup must leave the caller's text as it was, which the preset "keep" makes
    // visible.
    String_desc untouched(dsc_type_w);
    dsc_assign_cstr_w(&untouched, u"keep");
    EXPECT_EQ(library.ResolveReferencePath(&untouched), zazo_err_no_cxf);
    EXPECT_EQ(narrow(std::u16string_view(untouched.text_w(), dsc_length_w(&untouched))), "keep");
}

// A measurement file is not a profile: its channels become the colorants and its measured solids
// their colours. The library's violet ink would make the fallback list seven long.
TEST_F(SpotLibraryColorants, MeasurementFileIsFoundBesideTheLibrary)
{
    Temp_folder folder("spotlib");
    // The rows are paper, the four solids and one overprint of 70 % magenta and yellow. Neither
    // paper nor overprint is a solid, so four colours are expected from six rows.
    std::ofstream((folder / "press.txt").string()) << "CGATS.17\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
                                                      "CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                                                      "END_DATA_FORMAT\nNUMBER_OF_SETS 6\nBEGIN_DATA\n"
                                                      "0 0 0 0 95 0 -2\n"
                                                      "100 0 0 0 55 -37 -50\n"
                                                      "0 100 0 0 48 74 -3\n"
                                                      "0 0 100 0 89 -5 93\n"
                                                      "0 0 0 100 16 0 0\n"
                                                      "0 70 70 0 50 65 45\n"
                                                      "END_DATA\n";
    CSpotcolorGradFileBase library;
    add_tint(library, "Spot", 100.0F, slib_cmyk_violet, 20.0F);
    dsc_assign_cstr_w(&library.file_path, text_test::wide_path(folder / "inks.scg").c_str());
    dsc_assign_cstr_w(&library.icc_profile, u"/no/such/folder/press.txt");

    library.BuildColorants();
    EXPECT_EQ(names_of(library.Colorants()), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    const Float3_array& colours = library.ColorantColours();
    ASSERT_EQ(colours.size(), 4);
    // The solids stand in colorant order, C, M, Y, K, so index i must pair each colour with the
    // name at the same place.
    const Float3 solids[] = {{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {16, 0, 0}};
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(colours[i].x, solids[i].x) << i;
        EXPECT_FLOAT_EQ(colours[i].y, solids[i].y) << i;
        EXPECT_FLOAT_EQ(colours[i].z, solids[i].z) << i;
    }

    // A file that reads as neither leaves the list to the fallback.
    std::ofstream((folder / "notes.txt").string()) << "no measurements here\n";
    dsc_assign_cstr_w(&library.icc_profile, u"/no/such/folder/notes.txt");
    // BuildColorants would keep the four names already built from press.txt. The rebuild reads the
    // new reference, and the violet spot then gives the seven-name fallback.
    library.RebuildColorants();
    EXPECT_EQ(library.Colorants().count(), 7);
    EXPECT_EQ(library.ColorantColours().size(), 0);
}

TEST_F(SpotLibraryColorants, InkMasksAndInkBits)
{
    Spot_library_ptr parent(new CSpotcolorGradFileBase());
    CSpotcolorGradFileBase library;
    add_tint(*parent, "Spot A", 100.0F, slib_cmyk_or, 30.0F);
    // Both channels land on the same 100 % entry. Orange is bit 1 and white adds 4, which makes
    // the mask of 5 expected below.
    add_tint(*parent, "Spot A", 100.0F, slib_cmyk_wt, 10.0F);
    add_tint(library, "Local", 50.0F, slib_cmyk_gr, 1.0F);
    ASSERT_TRUE(library.AppendParent(parent));

    Colorant_list list;
    list.set_cmyk();
    Color_value spot;
    cval_init_named_cmyk(&spot, "Spot A", {0, 0, 0, 0});
    static_cast<void>(list.add(&spot));
    Color_value absent;
    cval_init_named_cmyk(&absent, "Nowhere", {0, 0, 0, 0});
    static_cast<void>(list.add(&absent));
    // The CMYK names and the unknown "Nowhere" add nothing, so the 5 comes from "Spot A" alone,
    // which is found through the parent.
    EXPECT_EQ(library.UsedInkMask(list), 5);
    EXPECT_EQ(library.UsedInkMaskOf("Spot A"), 5);
    EXPECT_EQ(library.UsedInkMaskOf("Local"), 0);  // no 100 % entry
    EXPECT_EQ(library.UsedInkMaskAll(), 2);        // own spots only
    EXPECT_EQ(library.UsedInkMask(Colorant_list()), 0);

    // The fallback list is C, M, Y, K, Orange, Green: Orange is a colorant, Violet is not.
    EXPECT_EQ(library.ColorantInkBit(&cval_static_colors().orange), 1);
    EXPECT_EQ(library.ColorantInkBit(&cval_static_colors().violet), 0);
    EXPECT_EQ(library.ColorantInkBit(&cval_static_colors().cyan), 0);
    // A library without extra inks has a four-name list, so even orange has no bit. No
    // BuildColorants call comes first: the query must obtain the list itself.
    CSpotcolorGradFileBase plain;
    EXPECT_EQ(plain.ColorantInkBit(&cval_static_colors().orange), 0);
}

TEST_F(SpotLibraryColorants, ClassifySeparationsByMergeType)
{
    CSpotcolorGradFileBase library;
    add_tint(library, "Spot A", 100.0F, slib_cmyk_c, 50.0F);
    Colorant_list separations;
    separations.set_cmyk();
    Color_value spot;
    cval_init_named_cmyk(&spot, "Spot A", {0, 0, 0, 0});
    static_cast<void>(separations.add(&spot));
    Colorant_list excluded;
    static_cast<void>(excluded.add(&cval_static_colors().magenta));

    struct Case {
        int merge_type;
        std::int32_t count;
        std::vector<std::string> colorants;
        std::vector<std::string> list;
    };
    // The excluded Magenta leads both lists. Merge type 1 adds no process inks and counts 0; types
    // 0 and 2 append the remaining CMYK inks without repeating Magenta and count 4. The spot comes
    // last in the full list and is absent from the colorants.
    const Case cases[] = {
        {1, 0, {"Magenta"}, {"Magenta", "Spot A"}},
        {0, 4, {"Magenta", "Cyan", "Yellow", "Black"}, {"Magenta", "Cyan", "Yellow", "Black", "Spot A"}},
        {2, 4, {"Magenta", "Cyan", "Yellow", "Black"}, {"Magenta", "Cyan", "Yellow", "Black", "Spot A"}},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that all three counts are written, even where the answer is 0.
        std::int32_t count = -1;
        std::int32_t white = -1;
        std::int32_t silver = -1;
        Colorant_list list;
        Colorant_list colorants;
        library.ClassifySeparations(&separations, excluded, c.merge_type, &count, &white, &silver, &list, &colorants);
        EXPECT_EQ(count, c.count) << c.merge_type;
        EXPECT_EQ(white, 0);
        EXPECT_EQ(silver, 0);
        EXPECT_EQ(names_of(colorants), c.colorants) << c.merge_type;
        EXPECT_EQ(names_of(list), c.list) << c.merge_type;
    }

    Color_value out;
    ASSERT_TRUE(library.SpotAsProcessColor(0, &out));
    // The 50 % cyan of "Spot A" arrives in element 2 of the channels, not element 0. Index 1 is
    // past the single spot and must be refused.
    EXPECT_EQ(out.channels[2], 50.0F);
    EXPECT_FALSE(library.SpotAsProcessColor(1, &out));
}
