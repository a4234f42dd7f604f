// Saving a library by the file kind of its path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/tests/library_file_support.h"

namespace {

using library_file_test::error_of;
using text_test::str_n;
using text_test::str_w;
using text_test::W;

// Adds one ink with a full tint of 100 % magenta and yellow, the values that the expected file
// texts below repeat.
void fill(CSpotcolorGradFileBase* library)
{
    library->AppendSpotWithTint("Red", 100.0F, nullptr)->SetCmyk(0.0F, 100.0F, 100.0F, 0.0F);
}

// A callback that supplies no actual values: it returns 0 and leaves the float array untouched.
// The context must point to an int, which counts the calls.
int no_actual(void* context, const CSpotInk*, const CSpotTint*, float*)
{
    ++*static_cast<int*>(context);
    return 0;
}

}  // namespace

class LibrarySave : public library_file_test::LibraryFiles {
protected:
    bool exists(const std::string& name) const { return std::filesystem::exists(narrow_path(name)); }
};

TEST_F(LibrarySave, KindPicksTheWriterIgnoringCase)
{
    struct Case {
        const char* file;
        std::uint32_t mode;
        const char* begins;  // the file's first bytes
    };
    // Within one kind the mode picks the form, as the two .csv and the two .spot cases show. A
    // path without a kind is written like .xff. In the .Xkn text 100 % becomes 255, and the .csv
    // heading starts with the file's stem "e" although the library is named "Lib".
    const Case cases[] = {
        {"a.VKR", 0, "Lib\r\nCopyright: Kelm Lumora\r\n; Used Icc"},
        {"b.xff", 0, "Red|0,100,100,0|0,0,0|2"},
        {"c", 0, "Red|0,100,100,0|0,0,0|2"},
        {"d.Xkn", 0, "Red\r\n0 255 255 0"},
        {"e.csv", 0, "e,Cyan,Magenta,Yellow,Black\r\nRed,0.0,100.0,100.0,0.0"},
        {"f.CSV", slib_save_mode_report, "sep=\t\r\nName\t"},
        {"g.oce", 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<library "},
        {"h.spot", slib_spot_mode_lab,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SpotColorLibraryList strVersion=\"3.0.0.0\">\r\n\t<LabSpotColorLibrary"},
        {"i.spot", 0,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SpotColorLibraryList strVersion=\"3.0.0.0\">\r\n\t<CMYK16SpotColorLibrary"},
        {"j.SCGX", 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kelm_spotcolor_color_correction"},
        {"k.scg", 0, "Lib\r\nCopyright: Own\r\nIccProfile:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CSpotcolorGradFileBase library;
        fill(&library);
        dsc_assign_cstr_w(&library.name, u"Lib");
        if (std::string(c.file) == "k.scg") {
            dsc_assign_cstr_n(&library.copyright, "Own");
        }
        ASSERT_TRUE(library.Save(&W(path(c.file)), c.mode, nullptr, nullptr)) << error_of(library);
        EXPECT_EQ(read(c.file).substr(0, std::string(c.begins).size()), c.begins);
    }
}

// The path is written as given: dropping ".xff" would write "x" and could overwrite an unrelated file.
TEST_F(LibrarySave, XffPathKeepsItsKind)
{
    folder_.write("list", "unrelated");
    CSpotcolorGradFileBase library;
    fill(&library);
    ASSERT_TRUE(library.Save(&W(path("list.xff")), 0, nullptr, nullptr)) << error_of(library);
    EXPECT_EQ(read("list.xff"), "Red|0,100,100,0|0,0,0|2\r\n");
    EXPECT_EQ(read("list"), "unrelated");
}

TEST_F(LibrarySave, NameAndCopyrightAreFilledEvenForAnUnknownKind)
{
    CSpotcolorGradFileBase library;
    fill(&library);
    // The text set here must survive: a path of unknown kind makes Save return false without a
    // message of its own.
    dsc_assign_cstr_w(&library.error_text, u"earlier");
    EXPECT_FALSE(library.Save(&W(path("Plates.txt")), 0, nullptr, nullptr));
    EXPECT_FALSE(exists("Plates.txt"));
    EXPECT_EQ(error_of(library), "earlier");
    // The name is the file's stem, so "Plates.txt" gives "Plates". It is filled in although
    // nothing was written.
    EXPECT_EQ(str_w(library.name), u"Plates");
    EXPECT_EQ(str_n(library.copyright), "Kelm Lumora");

    // Texts already there stay.
    ASSERT_TRUE(library.Save(&W(path("Other.scg")), 0, nullptr, nullptr));
    EXPECT_EQ(str_w(library.name), u"Plates");
    EXPECT_EQ(read("Other.scg").substr(0, 32), "Plates\r\nCopyright: Kelm Lumora\r\n");

    EXPECT_FALSE(library.Save(&W(u""), 0, nullptr, nullptr));
}

TEST_F(LibrarySave, SaveToPathUsesTheLibrarysPathModeAndCallback)
{
    CSpotcolorGradFileBase library;
    fill(&library);
    dsc_assign_w(&library.file_path, &W(path("report.csv")));
    // The path supplies the kind and this member the form, so SaveToPath needs neither as an
    // argument.
    library.save_mode = slib_save_mode_report;
    int calls = 0;
    ASSERT_TRUE(library.SaveToPath(no_actual, &calls)) << error_of(library);
    // The library has one ink with one tint, hence a single call. The column of actual values is
    // headed in the report even though the callback supplied none.
    EXPECT_EQ(calls, 1);
    const std::string text = read("report.csv");
    EXPECT_EQ(text.substr(0, 6), "sep=\t\r");
    EXPECT_NE(text.find("\tGamut act."), std::string::npos);
}
