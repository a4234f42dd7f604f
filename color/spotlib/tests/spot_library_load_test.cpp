// Loading a library by the file kind of its path: each kind reaches its reader, whatever its case.
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "color/spotlib/tests/library_file_support.h"
#include "tests/support/source_tree.h"

namespace {

using library_file_test::error_of;
using library_file_test::ink_summary;

}  // namespace

class SpotLibraryLoad : public library_file_test::LibraryFiles {
protected:
    // A library of one ink "Gold" at 50 and 100 %, written to the file in the given form.
    void write_gold(const std::string& name, bool (CSpotcolorGradFileBase::*writer)(const String_desc*))
    {
        CSpotcolorGradFileBase source;
        CSpotInk* gold = nullptr;
        source.AppendSpotWithTint("Gold", 100.0F, &gold)->SetLab(std::array<float, 3>{80.0F, 5.0F, 60.0F});
        gold->GetOrAddTint(50.0F)->SetLab(std::array<float, 3>{90.0F, 2.0F, 30.0F});
        ASSERT_TRUE((source.*writer)(&text_test::W(path(name))));
    }
};

TEST_F(SpotLibraryLoad, EachFileKindReachesItsReader)
{
    write_gold("gold.SCGX", &CSpotcolorGradFileBase::WriteScgx);
    write_gold("gold.txt", &CSpotcolorGradFileBase::WriteScg);
    write_gold("gold", &CSpotcolorGradFileBase::WriteScg);
    ASSERT_TRUE(CSpotcolorGradFileBase().WriteAse(&text_test::W(path("gold.Ase"))));  // an empty swatch file
    folder_.write("gold.LAB",
                  "Golds\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                  "BEGIN_DATA\nGold : 80 5 60\nEND_DATA\n");
    folder_.write(
        "gold.lcp",
        "DeviceProfile = \"x.icc\"\nCIEColors = {\n  DataType = 1281450528\n  Colors = {\n    \"Gold\" = 80 5 60\n  }\n}\n"
        "DevColors = {\n  DataType = 1129142603\n  Colors = {\n  }\n}\n");
    std::filesystem::copy_file(test_support::source_path("color/cxf/tests/fixtures/cxf3_spot_ink_qc.cxf"),
                               narrow_path("doc.CXFX"));

    struct Case {
        const char* file;
        std::vector<std::string> inks;
    };
    const Case cases[] = {
        {"gold.SCGX", {"Gold: 50 100"}},  // the XML form: the library is replaced
        {"gold.txt", {"Gold: 50 100"}},   // an unknown kind is read as .scg text
        {"gold", {"Gold: 50 100"}},       // so is a path without a kind
        {"gold.Ase", {"Kept: 100"}},      // swatches are merged into what the library holds
        {"gold.LAB", {"Kept: 100", "Gold: 100"}},
        {"gold.lcp", {"Kept: 100", "Gold: 100"}},
        {"doc.CXFX", {"Kept: 100", "Orange 021: 0 50 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CSpotcolorGradFileBase library;
        library.AppendSpotWithTint("Kept", 100.0F, nullptr);
        library.SetModified(1);
        EXPECT_TRUE(library.LoadFile(&text_test::W(path(c.file)))) << error_of(library);
        EXPECT_EQ(ink_summary(library), c.inks);
        EXPECT_EQ(text_test::str_w(library.file_path), path(c.file));
        EXPECT_FALSE(library.IsModified());
    }
}

TEST_F(SpotLibraryLoad, FailedAndEmptyLoads)
{
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.LoadFile(&text_test::W(u"")));
    EXPECT_EQ(error_of(library), "missing filename");
    EXPECT_FALSE(library.LoadFile(nullptr));
    EXPECT_TRUE(dsc_is_empty_w(&library.file_path));

    // A failed read still leaves the path and clears the modified flag; a path already held is kept.
    for (const char* name : {"absent.scg", "absent.cxf", "absent.lab"}) {
        SCOPED_TRACE(name);
        CSpotcolorGradFileBase failed;
        failed.SetModified(1);
        EXPECT_FALSE(failed.LoadFile(&text_test::W(path(name))));
        EXPECT_EQ(text_test::str_w(failed.file_path), path(name));
        EXPECT_FALSE(failed.IsModified());
    }
    folder_.write("list.lab",
                  "Golds\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\nGold : 80\nEND_DATA\n");
    dsc_assign_cstr_w(&library.file_path, u"kept.scg");
    EXPECT_TRUE(library.LoadFile(&text_test::W(path("list.lab"))));
    EXPECT_EQ(text_test::str_w(library.file_path), u"kept.scg");
}
