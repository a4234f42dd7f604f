// Loading a library by the file kind of its path: each kind reaches its reader, whatever its case.
#include "color/spotlib/spot_library.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "color/cxf/tests/cxf_test_support.h"
#include "color/spotlib/tests/library_file_support.h"
#include "tests/support/source_tree.h"

namespace {

using library_file_test::error_of;
using library_file_test::ink_summary;

}  // namespace

// Adds one writer to the shared fixture, from which the tests also take the temporary folder, the
// path helpers and the folder's read and write calls.
class SpotLibraryLoad : public library_file_test::LibraryFiles {
protected:
    // A library of one ink "Gold" at 50 and 100 %, written to the file in the given form.
    void write_gold(const std::string& name, bool (CSpotcolorGradFileBase::*writer)(const String_desc*))
    {
        CSpotcolorGradFileBase source;
        CSpotInk* gold = nullptr;
        // The call returns the new tint entry and hands the ink back through the last argument.
        // The ink is needed on the next line to add its 50 % entry.
        source.AppendSpotWithTint("Gold", 100.0F, &gold)->SetLab(std::array<float, 3>{80.0F, 5.0F, 60.0F});
        gold->GetOrAddTint(50.0F)->SetLab(std::array<float, 3>{90.0F, 2.0F, 30.0F});
        // The writer is a pointer to a member, so the form written does not depend on the file's
        // name; this is how .scg text gets into "gold.txt" and "gold". A failed ASSERT leaves only
        // this helper, so the calling test carries on and its load of that file fails as well.
        ASSERT_TRUE((source.*writer)(&text_test::W(path(name))));
    }
};

TEST_F(SpotLibraryLoad, EachFileKindReachesItsReader)
{
    write_gold("gold.SCGX", &CSpotcolorGradFileBase::WriteScgx);
    write_gold("gold.txt", &CSpotcolorGradFileBase::WriteScg);
    write_gold("gold", &CSpotcolorGradFileBase::WriteScg);
    // With nothing to merge, the load must still return true and leave just the ink "Kept". A
    // reader that emptied the library first would show up by losing it.
    ASSERT_TRUE(CSpotcolorGradFileBase().WriteAse(&text_test::W(path("gold.Ase"))));  // an empty swatch file
    // The sample name carries no tint, and the expected "Gold: 100" shows that such a name counts
    // as the full tint.
    folder_.write("gold.LAB",
                  "Golds\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                  "BEGIN_DATA\nGold : 80 5 60\nEND_DATA\n");
    // The DevColors block is present but empty: the entry under CIEColors alone is enough to give
    // the library an ink at 100 %.
    folder_.write(
        "gold.lcp",
        "DeviceProfile = \"x.icc\"\nCIEColors = {\n  DataType = 1281450528\n  Colors = {\n    \"Gold\" = 80 5 60\n  }\n}\n"
        "DevColors = {\n  DataType = 1129142603\n  Colors = {\n  }\n}\n");
    // The fixture is copied under an upper-case kind, so the CxF reader too is picked without
    // regard to case.
    std::filesystem::copy_file(test_support::source_path("color/cxf/tests/fixtures/cxf3_spot_ink_qc.cxf"),
                               narrow_path("doc.CXFX"));

    struct Case {
        const char* file;
        std::vector<std::string> inks;
    };
    // The list of inks tells the two ways of loading apart: where "Kept" is absent the file
    // replaced the library, where it comes first the file's inks were added after it.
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
        // The flag is raised first, so that finding it down after the load proves that the load
        // itself cleared it.
        library.SetModified(1);
        EXPECT_TRUE(library.LoadFile(&text_test::W(path(c.file)))) << error_of(library);
        EXPECT_EQ(ink_summary(library), c.inks);
        EXPECT_EQ(text_test::str_w(library.file_path), path(c.file));
        EXPECT_FALSE(library.IsModified());
    }
}

// A library loads again from the path it holds: the readers that empty the library first keep the
// path apart, where the XML reader used to free it before reading from it and fail.
TEST_F(SpotLibraryLoad, ALibraryLoadsAgainFromItsOwnPath)
{
    write_gold("gold.scgx", &CSpotcolorGradFileBase::WriteScgx);
    write_gold("gold.scg", &CSpotcolorGradFileBase::WriteScg);
    // Only the two forms that replace the library's inks are tried here, since they are the ones
    // that empty it before filling it.
    for (const char* name : {"gold.scgx", "gold.scg"}) {
        SCOPED_TRACE(name);
        CSpotcolorGradFileBase library;
        dsc_assign_w(&library.file_path, &text_test::W(path(name)));
        // The argument is the library's own field, so the path and the member to be overwritten
        // are one object. The library holds no inks beforehand, so those found afterwards come
        // from the file.
        EXPECT_TRUE(library.LoadFile(&library.file_path)) << error_of(library);
        EXPECT_EQ(ink_summary(library), std::vector<std::string>{"Gold: 50 100"});
        EXPECT_EQ(text_test::str_w(library.file_path), path(name));
    }
}

// Everything a load may change, as text: the texts, flags and tolerances, the dot-gain knots, and every
// ink's entries on both ramps with their Lab values.
std::string everything(const CSpotcolorGradFileBase& library)
{
    // The error text is left out, because a failed load is expected to change it. The layout is
    // free, as a result is only compared with another from this function. A new library member
    // that a load can change has to be added here, or a change to it would go unnoticed.
    std::string out = text_test::narrow(text_test::str_w(library.name)) + "|" + text_test::str_n(library.copyright) +
                      "|" + text_test::narrow(text_test::str_w(library.icc_profile)) + "|" +
                      text_test::narrow(text_test::str_w(library.remarks)) + "|" +
                      text_test::narrow(text_test::str_w(library.file_path)) + "|" +
                      std::to_string(library.IsModified()) + std::to_string(library.proportional_merge) + "|" +
                      std::to_string(library.default_tol_caution) + " " + std::to_string(library.default_tol_error) +
                      "|" + std::to_string(library.dotgain.count()) + "\n";
    for (const CSpotInk& ink : library.spots) {
        out += text_test::narrow(text_test::str_w(ink.name)) + std::to_string(ink.live) + ":";
        // The ramps are listed by address, so the loop reads the library's own entries and copies
        // neither ramp. The bar written after each keeps an entry that moved from one ramp to the
        // other from looking the same.
        for (const Spot_tint_ramp* ramp : {&ink.tints, &ink.tints_over_black}) {
            for (const CSpotTint& entry : *ramp) {
                out += " " + std::to_string(entry.GetTint()) + "=" + std::to_string(entry.GetChannel(slib_lab_l)) +
                       "/" + std::to_string(entry.GetChannel(slib_lab_a)) + "/" + std::to_string(entry.GetOpacity());
            }
            out += " |";
        }
        out += "\n";
    }
    return out;
}

// A CxF3 document of two spot-ink entries over the same measured objects: "Kept" measured on the
// substrate, then "Other" measured over black alone, which a loose import refuses for want of a
// substrate measurement.
std::string two_entries()
{
    std::string objects;
    for (const int tint : {50, 100}) {
        std::string samples;
        // The spectrum is flat: 0.9 - 0.007 * 50 = 0.55 for the half tint and 0.2 for the full
        // one. The 31 samples start at 400 with a step of 10, as the colour specification below
        // states, and so end at 700.
        for (int j = 0; j < 31; ++j) {
            samples += std::to_string(0.9F - 0.007F * static_cast<float>(tint)) + " ";
        }
        objects += "<Object ObjectType=\"Standard\" Name=\"s" + std::to_string(tint) + "\" Id=\"s" +
                   std::to_string(tint) + "\"><ColorValues><ReflectanceSpectrum ColorSpecification=\"CS1\">" + samples +
                   "</ReflectanceSpectrum></ColorValues></Object>";
    }
    // Both entries point to the same two objects, so the ObjectRef values here must match the Ids
    // built above. Apart from the name, only the background differs between them.
    const auto entry = [](const std::string& name, const std::string& background) {
        return "<sic3:SpotInkCharacterisationSet SpotInkName=\"" + name + "\"><sic3:MeasurementSet Background=\"" +
               background +
               "\"><sic3:Measurement TintLevel=\"50\" ObjectRef=\"s50\"/><sic3:Measurement "
               "TintLevel=\"100\" ObjectRef=\"s100\"/></sic3:MeasurementSet></sic3:SpotInkCharacterisationSet>";
    };
    // The entry that can be imported stands first, so the refusal of "Other" comes after an ink
    // has already been read. An import that filled the library directly would leave that ink
    // behind.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CxF xmlns=\"" + cxf_test::core_ns + "\" xmlns:sic3=\"" +
           cxf_test::sic3_ns + "\"><Resources><ObjectCollection>" + objects +
           "</ObjectCollection><ColorSpecificationCollection><ColorSpecification Id=\"CS1\"><TristimulusSpec>"
           "<Illuminant>D50</Illuminant><Observer>2_Degree</Observer></TristimulusSpec><MeasurementSpec>"
           "<MeasurementType>Spectrum_Reflectance</MeasurementType><WavelengthRange StartWL=\"400\" "
           "Increment=\"10\"/></MeasurementSpec></ColorSpecification></ColorSpecificationCollection></Resources>"
           "<CustomResources><sic3:SpotInkCharacterisation>" +
           entry("Kept", "Substrate") + entry("Other", "Black") +
           "</sic3:SpotInkCharacterisation></CustomResources></CxF>";
}

TEST_F(SpotLibraryLoad, AFailedLoadLeavesTheLibraryAsItWas)
{
    CSpotcolorGradFileBase library;
    // An empty path and a null one are both refused before any file is named, so the library's own
    // path stays empty.
    EXPECT_FALSE(library.LoadFile(&text_test::W(u"")));
    EXPECT_EQ(error_of(library), "missing filename");
    EXPECT_FALSE(library.LoadFile(nullptr));
    EXPECT_TRUE(dsc_is_empty_w(&library.file_path));

    const std::string rows =
        "Sample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\nGood_100 : 1 2 3\nGood_50 : 1 2 3\n";
    folder_.write("broken.scg", "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\n" + rows + "Broken_100 : 1 2\n");
    folder_.write("broken.lab", "Lib\n; a remark\nCopyright: c\nBEGIN_DATA_FORMAT\n" + rows + "Broken_100 : 1 2\n");
    folder_.write("long.scg", "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\n" + rows + std::string(2000, 'n') + "\n");
    // The last brace is missing, so the text ends after its tenth line. "Gold" and "Kept" are also
    // the names of the inks held below, so that values merged too early would alter existing
    // entries.
    folder_.write("cut.lcp",
                  "DeviceProfile = \"x.icc\"\nCIEColors = {\n  Colors = {\n    \"Gold\" = 80 5 60\n  }\n}\n"
                  "DevColors = {\n  Colors = {\n    \"Kept\" = 1 2 3 4\n  }\n");
    write_gold("whole.scgx", &CSpotcolorGradFileBase::WriteScgx);
    folder_.write("cut.scgx", folder_.read("whole.scgx").substr(0, 200));
    // A directory with a library's kind: the path exists but cannot be read as a file.
    std::filesystem::create_directory(folder_ / "folder.ase");
    folder_.write("cut.cxf", two_entries().substr(0, 700));
    folder_.write("second.cxf", two_entries());
    struct Case {
        const char* file;
        std::string reason;  // a part of the error text
    };
    const Case cases[] = {
        {"broken.scg", "line 9; expected 3 components but found 2 in DATA-definition"},
        {"broken.lab", "line 10; expected 3 components but found 2 in DATA-definition"},
        {"long.scg", "line 9; line longer than 1023 bytes"},
        {"cut.lcp", "line 10; unexpected end of file"},
        {"cut.scgx", ": Error detected by XML parser"},
        {"folder.ase", ""},
        {"cut.cxf", ": Error detected by XML parser"},
        {"second.cxf", ": spot ink \"Other\": "},
        {"absent.scg", ""},
        {"absent.cxf", "absent.cxf: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CSpotcolorGradFileBase held;
        CSpotInk* kept = nullptr;
        held.AppendSpotWithTint("Kept", 100.0F, &kept)->SetLab(std::array<float, 3>{50.0F, 1.0F, 2.0F});
        held.AppendSpotWithTint("Gold", 100.0F, nullptr);
        dsc_assign_cstr_w(&held.name, u"Held");
        // The texts are set to values that the files do not contain. A remark taken over from
        // "broken.lab", for example, would make the two snapshots differ.
        dsc_assign_cstr_w(&held.remarks, u"first");
        dsc_assign_cstr_w(&held.file_path, u"held.scg");
        // A successful load clears this flag, so it is raised here to show that a failed one
        // leaves it alone.
        held.SetModified(1);
        const std::string before = everything(held);
        EXPECT_FALSE(held.LoadFile(&text_test::W(path(c.file))));
        EXPECT_EQ(everything(held), before);
        EXPECT_FALSE(error_of(held).empty());
        // An empty reason is found in any text at position 0. For "folder.ase" and "absent.scg" it
        // is therefore the check above, that there is some message, that counts.
        EXPECT_NE(error_of(held).find(c.reason), std::string::npos) << error_of(held);
    }
}

// A CxF file that does not load says why: the parser's message with its line and column, the file
// layer's message, or the import's.
TEST_F(SpotLibraryLoad, AFailedCxfLoadSaysWhy)
{
    std::string deep = "<?xml version=\"1.0\"?>\n<CxF xmlns=\"" + cxf_test::core_ns + "\">\n";
    for (int i = 0; i < 300; ++i) {
        deep += "<Resources>";
    }
    // Each entity from b to e repeats the one before it sixteen times, so a single e stands for 16
    // * 16 * 16 * 16 = 65536 copies of a. The eight in Name would grow to 524288 copies from a
    // file of a few hundred bytes.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<CxF Name=\"&e;&e;&e;&e;&e;&e;&e;&e;\"/>";
    // The text is 40 * 1024 * 1024 = 41943040 bytes long, above the limit of 33554432 named in the
    // message. The document is otherwise well formed, so its length is the only ground for
    // refusing it.
    const std::string huge_text = "<CxF><Description>" + std::string(40 * 1024 * 1024, 'x') + "</Description></CxF>";
    folder_.write("deep.cxf", deep);
    folder_.write("bomb.cxf", laughs);
    folder_.write("huge.cxf", huge_text);
    folder_.write("truncated.cxf", two_entries().substr(0, 500));
    // Well-formed XML without any colour passes the parser, so the refusal has to come from the
    // import.
    folder_.write("empty.cxf", "<Palette/>");
    folder_.write("second.cxf", two_entries());
    struct Case {
        const char* file;
        std::vector<std::string> reason;  // parts of the error text
    };
    const Case cases[] = {
        {"deep.cxf", {"elements nested too deeply", "line 3, column "}},
        {"bomb.cxf", {"Error detected by XML parser", "line 1, column "}},
        {"huge.cxf", {"element text longer than 33554432 bytes"}},
        {"truncated.cxf", {"Error detected by XML parser"}},
        {"empty.cxf", {"the document holds no colours"}},
        {"second.cxf", {"spot ink \"Other\": "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each file is loaded directly and through the choice by kind, and both ways must give the
        // same message.
        for (const bool through_load_file : {false, true}) {
            CSpotcolorGradFileBase library;
            const bool loaded = through_load_file ? library.LoadFile(&text_test::W(path(c.file)))
                                                  : library.LoadCxfFile(&text_test::W(path(c.file)), false);
            EXPECT_FALSE(loaded);
            const std::string head = "file " + message_path(c.file) + ": ";
            // The prefix is compared on its own so that the message must begin with the path; the
            // parts of the reason may stand anywhere in it.
            EXPECT_EQ(error_of(library).substr(0, head.size()), head) << error_of(library);
            for (const std::string& part : c.reason) {
                EXPECT_NE(error_of(library).find(part), std::string::npos) << error_of(library);
            }
            // This matters most for "second.cxf", whose first entry could be read before the
            // second was refused.
            EXPECT_EQ(library.spots.size(), 0);
        }
    }
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.LoadCxfFile(&text_test::W(path("absent.cxf")), false));
    // Only the length is compared: something must follow the path, whatever its wording.
    EXPECT_GT(error_of(library).size(), ("file " + message_path("absent.cxf") + ": ").size());
}
