/*
 * Checks how a spot colour library takes in two kinds of text colour list, .lab through ReadLab
 * and .lcp through ReadLcp. Each test builds a file as a string, writes it with the fixture's
 * file_with, which returns its path, and reads it into a CSpotcolorGradFileBase. After a good read
 * the tests compare inks, tint channels and text fields; after a bad one they compare the whole
 * error text, line number included. Those numbers are counted from the strings, so a line added to
 * a shared head shifts the cases built on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/tests/library_file_support.h"

namespace {

using library_file_test::error_of;
using library_file_test::ink_summary;
using text_test::str_n;
using text_test::str_w;
using text_test::W;

using Strings = std::vector<std::string>;

const std::string lcp_head =
    "DeviceProfile = \"Press 'A'.icc\"\n"
    "CIEColors = {\n"
    "  DataType = 1281450528\n"
    "  Colors = {\n"
    "    \"Gold\" = 80 2,5 -3\n"
    "    \"Sky\" = \"60\t-10 -40\"\n"
    "  }\n"
    "}\n";

}  // namespace

class LabListRead : public library_file_test::LibraryFiles {
protected:
    // Lines count from 1. The path has to come from message_path, in the 8-bit form the library's
    // messages use, because the message is compared as a whole.
    std::string message_at(const std::string& name, int line, const std::string& text) const
    {
        return "file " + message_path(name) + "; line " + std::to_string(line) + "; " + text;
    }
};

TEST_F(LabListRead, LabFileAddsInksToWhatTheLibraryHolds)
{
    // An ink, a file path and a remark are set before the read, so the checks below can tell what
    // the reader adds to, replaces or leaves alone.
    CSpotcolorGradFileBase library;
    library.AppendSpotWithTint("Gold", 100.0F, nullptr);
    dsc_assign_cstr_w(&library.file_path, u"kept.scg");
    dsc_assign_cstr_w(&library.remarks, u"old");
    // The UTF-8 mark at the start does not settle the encoding of the name line: its lone byte E9
    // is no valid UTF-8 and must still read as é. In the rows, the suffix of Gold_50 gives the
    // tint 50, and a name without a suffix, like gold, stands for the full tint 100.
    const std::u16string file = file_with(
        "\xEF\xBB\xBF; list of golds\n"
        "Gold list \xE9\n"
        "Copyright:  Kelm \n"
        "BEGIN_DATA_FORMAT\n"
        "Sample_ID : LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\n"
        "BEGIN_DATA\n"
        "  Gold_50   : 90 1 2\n"
        "gold : 80 3 4\n"
        "END_DATA\n"
        "BEGIN_DATA_FORMAT\n"
        "Sample_ID : CMYK_C\n"
        "END_DATA_FORMAT\n"
        "BEGIN_DATA\n"
        "Silver : 5\n"
        "END_DATA\n",
        "golds.lab");
    ASSERT_TRUE(library.ReadLab(&W(file))) << error_of(library);
    EXPECT_EQ(str_w(library.name), u"Gold list \u00e9");
    EXPECT_EQ(str_n(library.copyright), "Kelm");
    // The file's comment line goes below the remark already there, joined by CR LF, without its
    // semicolon.
    EXPECT_EQ(str_w(library.remarks), u"old\r\nlist of golds");
    // The first row starts a new ink although one of that name exists; the next continues it.
    EXPECT_EQ(ink_summary(library), (Strings{"Gold: 100", "Gold: 50 100", "Silver: 100"}));
    // Tints stand in ascending order, so index 1 is the full tint from the row "gold : 80 3 4",
    // whose third value is 4. That row joined the ink Gold although the case differs.
    EXPECT_EQ(library.spots[1].tints[1].GetChannel(slib_lab_b), 4.0F);
    // The second format block's columns.
    EXPECT_EQ(library.spots[2].tints[0].GetChannel(slib_cmyk_c), 5.0F);
    // Silver's format block names no Lab column, and a lightness of -1 marks the value as unset.
    EXPECT_EQ(library.spots[2].tints[0].GetChannel(slib_lab_l), -1.0F);
    EXPECT_EQ(str_w(library.file_path), u"kept.scg");
    EXPECT_EQ(library.proportional_merge, 1);
}

TEST_F(LabListRead, LabFileFaults)
{
    struct Case {
        const char* what;
        std::string bytes;
        int line;
        std::string error;
    };
    const std::string head = "Name\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L\n";
    const std::vector<Case> cases{
        {"alias names", "Name\nBEGIN_ALIAS_NAMES\n", 2, "\"BEGIN_ALIAS_NAMES\" not allowed in .lab"},
        {"unknown section after the name", "Name\nIccProfile: x\n", 2, "expected \"BEGIN_DATA_FORMAT\""},
        {"two format lines in one block", head + "Sample_ID : LAB_A\n", 4, "more than one DATA_FORMAT-definition"},
        {"format without Sample_ID", "Name\nBEGIN_DATA_FORMAT\nID : LAB_L\n", 3,
         "expected \"Sample_ID\" in DATA_FORMAT-definition"},
        {"too few values", head + "END_DATA_FORMAT\nBEGIN_DATA\nA :\n", 6,
         "expected 1 components but found 0 in DATA-definition"},
        {"tint out of range", head + "END_DATA_FORMAT\nBEGIN_DATA\nA_101 : 1\n", 6, "tint out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string file = file_with(c.bytes, "x.lab");
        CSpotcolorGradFileBase library;
        EXPECT_FALSE(library.ReadLab(&W(file)));
        EXPECT_EQ(error_of(library), message_at("x.lab", c.line, c.error));
    }

    // A file that cannot be opened has no line to name, so the message differs in form from the
    // ones message_at builds.
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.ReadLab(&W(path("missing.lab"))));
    EXPECT_EQ(error_of(library), "failed to open file \"" + message_path("missing.lab") + "\" for reading");
}

TEST_F(LabListRead, LcpFileJoinsLabAndCmykColoursByName)
{
    // The device block writes gold in lower case and must still meet Gold from the Lab block,
    // while Copper has no partner there. The text after the last closing brace must not count as a
    // fault.
    const std::u16string file = file_with(lcp_head +
                                              "DevColors = {\n"
                                              "  DataType = 1129142603\n"
                                              "  Colors = {\n"
                                              "    \"gold\" = 10 20 30 40\n"
                                              "    \"Copper\" = \"1 2 3 4\"\n"
                                              "  }\n"
                                              "}\n"
                                              "anything after the end\n",
                                          "list.lcp");
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(library.ReadLcp(&W(file))) << error_of(library);
    EXPECT_EQ(str_w(library.icc_profile), u"Press 'A'.icc");
    // Unlike ReadLab above, which kept the earlier path, this reader takes the path of the file it
    // read.
    EXPECT_EQ(str_w(library.file_path), file);
    EXPECT_EQ(ink_summary(library), (Strings{"Gold: 100", "Sky: 100", "Copper: 100"}));
    // One tint now carries both blocks: lightness 80 from the Lab line and black 40 from the
    // device line.
    const CSpotTint& gold = library.spots[0].tints[0];
    EXPECT_EQ(gold.GetChannel(slib_lab_l), 80.0F);
    EXPECT_EQ(gold.GetChannel(slib_lab_a), 2.5F);
    EXPECT_EQ(gold.GetChannel(slib_cmyk_k), 40.0F);
    EXPECT_EQ(library.spots[1].tints[0].GetChannel(slib_lab_b), -40.0F);
    // A CMYK colour without a Lab colour: a new ink, lightness unset, the library modified.
    const CSpotTint& copper = library.spots[2].tints[0];
    EXPECT_EQ(copper.GetChannel(slib_lab_l), -1.0F);
    EXPECT_EQ(copper.GetChannel(slib_cmyk_y), 3.0F);
    EXPECT_TRUE(library.IsModified());
}

TEST_F(LabListRead, LcpFileFaults)
{
    struct Case {
        const char* what;
        std::string bytes;
        int line;
        std::string error;
    };
    const std::vector<Case> cases{
        {"no profile line", "CIEColors = {\n", 1, "expected \"DeviceProfile = \""},
        {"no Lab block", "DeviceProfile = x\n\nColors = {\n", 3, "expected \"CIEColors = {\""},
        {"CMYK type in the Lab block", "DeviceProfile = x\nCIEColors = {\nDataType = 1129142603\n", 3,
         "CIEColorspace must be Lab"},
        {"no device block", lcp_head + "Colors = {\n", 9, "expected \"DevColors = {\""},
        {"Lab type in the device block", lcp_head + "DevColors = {\nDataType = 1281450528\n", 10,
         "DevColorspace must be CMYK"},
        {"ends after the Lab block", lcp_head + "\n", 9, "unexpected end of file"},
        {"a line longer than the longest is one bad line",
         "DeviceProfile = x\nCIEColors = {\nColors = {\n" + std::string(1024, 'n') + "\n}\n", 4,
         "line longer than 1023 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string file = file_with(c.bytes, "x.lcp");
        CSpotcolorGradFileBase library;
        EXPECT_FALSE(library.ReadLcp(&W(file)));
        EXPECT_EQ(error_of(library), message_at("x.lcp", c.line, c.error));
    }

    // Colours of a device block nested in the Lab block count as Lab colours and complete the file.
    const std::u16string nested =
        file_with("DeviceProfile = 'p'\nCIEColors = {\nDevColors = {\n\"N\" = 1 2 3\n}\n", "nested.lcp");
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(library.ReadLcp(&W(nested))) << error_of(library);
    EXPECT_EQ(str_w(library.icc_profile), u"p");
    EXPECT_EQ(library.spots[0].tints[0].GetChannel(slib_lab_b), 3.0F);

    EXPECT_FALSE(library.ReadLcp(&W(path("missing.lcp"))));
    // ReadLcp reports a missing file with the loaded cannot-open message, so the expected text is
    // formatted from that message and not written out as it is for ReadLab.
    EXPECT_EQ(error_of(library), library_file_test::cannot_open_text(path("missing.lcp")));
}

TEST_F(LabListRead, AnLcpLineWithoutALineEndIsRefusedWithoutMakingInks)
{
    // Colour lines of 4 MB without a line end: read piece by piece, each piece would be an ink.
    std::string line = "\"Gold\" = 80 2 -3 ";
    std::string bytes = "DeviceProfile = x\nCIEColors = {\nColors = {\n";
    while (bytes.size() < 4 * 1024 * 1024) {
        bytes += line;
    }
    const std::u16string file = file_with(bytes, "huge.lcp");
    CSpotcolorGradFileBase library;
    EXPECT_FALSE(library.ReadLcp(&W(file)));
    EXPECT_EQ(library.spots.size(), 0);
    EXPECT_EQ(error_of(library), message_at("huge.lcp", 4, "line longer than 1023 bytes"));
}

TEST_F(LabListRead, NamesInAnsiOrUtf8ReadBackAsWritten)
{
    // Names in the ANSI code page (the .lab form) and in UTF-8, each ending in a letter beyond ASCII.
    const std::vector<std::pair<std::string, std::u16string>> names{
        {"Ros\xE9", u"Ros\u00E9"},     {"Wei\xDF", u"Wei\u00DF"},
        {"Ros\xC3\xA9", u"Ros\u00E9"}, {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"\xC4", u"\u00C4"},
    };
    // Both files are built from the same names, so one set of expected texts serves both readers.
    // The first and third entries are the same name in two encodings.
    std::string lab = "Name\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    std::string lcp = "DeviceProfile = x\nCIEColors = {\nColors = {\n";
    for (const auto& [bytes, name] : names) {
        // The suffix _100 is the tint and must be gone from the ink's name; the .lcp form has no
        // tint suffix.
        lab += bytes + "_100 : 50\n";
        lcp += "\"" + bytes + "\" = 50 0 0\n";
    }
    // CMYK colours join the Lab colour of their name, or make an ink of their own under that name.
    lcp += "}\n}\nDevColors = {\nColors = {\n\"\xE6\x97\xA5\xE6\x9C\xAC\" = 1 2 3 4\n\"Gr\xC3\xBCn\" = 5 6 7 8\n}\n}\n";
    for (const auto& [kind, text] : {std::pair{"x.lab", lab}, std::pair{"x.lcp", lcp}}) {
        SCOPED_TRACE(kind);
        const std::u16string file = file_with(text, kind);
        CSpotcolorGradFileBase library;
        ASSERT_TRUE(std::string(kind) == "x.lab" ? library.ReadLab(&W(file)) : library.ReadLcp(&W(file)))
            << error_of(library);
        const bool lcp_file = std::string(kind) == "x.lcp";
        // Five names make five inks, the two spellings of one name staying separate. The .lcp file
        // has a sixth, since one of its two device colours finds its name at index 3 and the other
        // becomes index 5.
        ASSERT_EQ(library.spots.size(), static_cast<std::int32_t>(names.size() + (lcp_file ? 1 : 0)));
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(str_w(library.spots[static_cast<std::int32_t>(i)].name), names[i].second) << i;
        }
        if (lcp_file) {
            EXPECT_EQ(library.spots[3].tints[0].GetChannel(slib_cmyk_k), 4.0F);
            EXPECT_EQ(str_w(library.spots[5].name), u"Gr\u00FCn");
        }
    }
}
