/*
 * Drives the .scg writer and reader of CSpotcolorGradFileBase through real files in a test folder.
 * A library is filled in memory and saved with WriteScg, or text is laid down with file_with, and
 * ReadScg then loads it; the checks look at the bytes on disk, the library's fields and the error
 * text. Two rules run through the failure tests: a refused read leaves the library as it was, and
 * a failed save leaves the modified flag, the recorded path and the earlier file alone. Expected
 * line numbers count from 1 and include blank lines, so editing a fixture shifts them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/tests/library_file_support.h"
#include "tests/support/file_size_limit.h"

namespace {

using library_file_test::error_of;
using library_file_test::ink_summary;
using text_test::narrow;
using text_test::str_n;
using text_test::str_w;
using text_test::W;

using Strings = std::vector<std::string>;

// Lines 1 to 6 of the reader fixtures; data rows start at line 7.
const std::string two_columns =
    "Lib\n"
    "IccProfile: x.icc\n"
    "BEGIN_DATA_FORMAT\n"
    "Sample_ID : LAB_L LAB_A\n"
    "END_DATA_FORMAT\n"
    "BEGIN_DATA\n";

}  // namespace

class ScgFile : public library_file_test::LibraryFiles {
protected:
    // "file PATH; line N; " and the message, as the reader reports it for inks.scg.
    std::string message_at(int line, const std::string& text) const
    {
        // Builds the whole message rather than a fragment, so a comparison with error_of also pins
        // the line number and the separators. It suits only reads of inks.scg; a test that reads
        // another file has to build its own prefix.
        return "file " + message_path("inks.scg") + "; line " + std::to_string(line) + "; " + text;
    }
};

// A full round trip: the exact bytes are checked first and the read second, so a writer and a
// reader that share the same mistake cannot hide it from each other.
TEST_F(ScgFile, WritesTheDocumentedLinesAndReadsThemBack)
{
    CSpotcolorGradFileBase library;
    dsc_assign_cstr_w(&library.name, u"Metallic inks \u00e9");
    dsc_assign_cstr_n(&library.copyright, "Kelm 2031");
    dsc_assign_cstr_w(&library.icc_profile, u"Coated.icc");
    dsc_assign_cstr_w(&library.remarks, u"first\r\nsecond");
    CSpotInk* gold = nullptr;
    CSpotTint* full = library.AppendSpotWithTint("Gold", 100.0F, &gold);
    // Pairs with codes by position, in the order of the file's columns. No two neighbouring values
    // are equal, so a shift by one column shows up in the bytes and in the read.
    const float values[] = {80.5F, 2.25F, -3.0F, 10.0F, 20.0F, 30.0F, 40.0F, 55.5F, 3.0F, 1.5F, 3.0F};
    const int codes[] = {slib_lab_l,  slib_lab_a,   slib_lab_b, slib_cmyk_c,      slib_cmyk_m,   slib_cmyk_y,
                         slib_cmyk_k, slib_opacity, slib_order, slib_tol_caution, slib_tol_error};
    // The bound is the length of both arrays, here and in the loop after the read. A column added
    // to one array needs the other array and both loops changed too.
    for (int i = 0; i < 11; ++i) {
        full->SetChannel(codes[i], values[i]);
    }
    full->SetChannel(slib_cmyk_or, 9.0F);  // not a column of the format: dropped
    // The 50 tint is created after the 100 tint yet must come first in the file, because tints are
    // kept in ascending order. Its value has more digits than the format carries: 90.123456 is
    // written as 90.12346, seven significant digits, and that rounded figure is what the read is
    // compared with.
    gold->NewTint(50.0F)->SetChannel(slib_lab_l, 90.123456F);
    library.AppendSpotWithTint("Gr\xC3\xBCn", 100.0F, nullptr)->SetChannel(slib_lab_l, 60.0F);
    library.dotgain.add(50.0F, 55.5F);
    library.default_tol_caution = 2.0F;
    library.default_tol_error = 4.0F;
    // Set by hand so that the cleared flag after the save is the work of WriteScg and not just the
    // state the library started in.
    library.SetModified(1);

    ASSERT_TRUE(library.WriteScg(&W(path("inks.scg")))) << error_of(library);
    EXPECT_FALSE(library.IsModified());
    EXPECT_EQ(str_w(library.file_path), path("inks.scg"));
    // The library name is expected in UTF-8 (C3 A9) while the ink name is expected as the single
    // ANSI byte FC. The break inside the remarks becomes a bare line feed followed by a new
    // semicolon, though the line itself ends in CR LF; the read below turns it back into CR LF.
    EXPECT_EQ(
        read("inks.scg"),
        "Metallic inks \xC3\xA9\r\n"
        "Copyright: Kelm 2031\r\n"
        "IccProfile: Coated.icc\r\n"
        ";first\n;second\r\n"
        "BEGIN_DATA_FORMAT\r\n"
        "Sample_ID\t:\tLAB_L\tLAB_A\tLAB_B\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tOPACITY\tORDER\tTOL_CAUTION\tTOL_ERROR\r\n"
        "END_DATA_FORMAT\r\n"
        "BEGIN_DATA\r\n"
        "Gold_50\t:\t90.12346\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\r\n"
        "Gold_100\t:\t80.5\t2.25\t-3\t10\t20\t30\t40\t55.5\t3\t1.5\t3\r\n"
        "Gr\xFCn_100\t:\t60\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\r\n"
        "END_DATA\r\n"
        "BEGIN_DOTGAIN_FORMAT\r\nCMYK_K\t:\tCMYK_K\r\nEND_DOTGAIN_FORMAT\r\n"
        "BEGIN_DOTGAIN\r\n50\t:\t55.5\r\nEND_DOTGAIN\r\n"
        "BEGIN_TOLERANCE_FORMAT\r\nTolerance\t:\tValue\r\nEND_TOLERANCE_FORMAT\r\n"
        "BEGIN_TOLERANCE\r\nTOL_CAUTION\t:\t2\r\nTOL_ERROR\t:\t4\r\nEND_TOLERANCE\r\n");

    CSpotcolorGradFileBase back;
    // An ink that is not in the file, so the summary further down proves that a read replaces the
    // contents and does not add to them.
    back.AppendSpotWithTint("Stale", 100.0F, nullptr);
    // Checks the starting value, since the later expectation of 0 shows an effect of the read only
    // if the flag was 1 before it.
    ASSERT_EQ(back.proportional_merge, 1);
    ASSERT_TRUE(back.ReadScg(&W(path("inks.scg")))) << error_of(back);
    EXPECT_EQ(str_w(back.name), u"Metallic inks \u00e9");
    EXPECT_EQ(str_n(back.copyright), "Kelm 2031");
    EXPECT_EQ(str_w(back.icc_profile), u"Coated.icc");
    EXPECT_EQ(str_w(back.remarks), u"first\r\nsecond");
    EXPECT_EQ(ink_summary(back), (Strings{"Gold: 50 100", "Gr\xFCn: 100"}));
    // Index 1 is the 100 tint, as the 50 tint sorts before it.
    const CSpotTint& read_full = back.spots[0].tints[1];
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(read_full.GetChannel(codes[i]), values[i], 1e-5) << i;
    }
    EXPECT_EQ(read_full.GetChannel(slib_cmyk_or), 0.0F);
    EXPECT_NEAR(back.spots[0].tints[0].GetChannel(slib_lab_l), 90.12346F, 1e-5);
    ASSERT_EQ(back.dotgain.count(), 1);
    EXPECT_EQ(back.dotgain.x[0], 50.0F);
    EXPECT_EQ(back.dotgain.y[0], 55.5F);
    EXPECT_EQ(back.default_tol_caution, 2.0F);
    EXPECT_EQ(back.default_tol_error, 4.0F);
    EXPECT_EQ(back.proportional_merge, 0);
    EXPECT_EQ(str_w(back.file_path), path("inks.scg"));
}

// The smallest file the writer makes. An empty name still takes its line, because the reader finds
// the name by position, and the tolerance block is written even when both values are 0, unlike the
// dot gain block.
TEST_F(ScgFile, WritesNoDotGainBlockWithoutKnotsAndNoRemarkLineWithoutRemarks)
{
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(library.WriteScg(&W(path("inks.scg"))));
    EXPECT_EQ(
        read("inks.scg"),
        "\r\nCopyright: \r\nIccProfile: \r\n"
        "BEGIN_DATA_FORMAT\r\n"
        "Sample_ID\t:\tLAB_L\tLAB_A\tLAB_B\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tOPACITY\tORDER\tTOL_CAUTION\tTOL_ERROR\r\n"
        "END_DATA_FORMAT\r\nBEGIN_DATA\r\nEND_DATA\r\n"
        "BEGIN_TOLERANCE_FORMAT\r\nTolerance\t:\tValue\r\nEND_TOLERANCE_FORMAT\r\n"
        "BEGIN_TOLERANCE\r\nTOL_CAUTION\t:\t0\r\nTOL_ERROR\t:\t0\r\nEND_TOLERANCE\r\n");
}

TEST_F(ScgFile, ReaderAcceptsTheVariationsAndReportsEachFault)
{
    // One row of the table. Rows that succeed leave out the last two members and get 0 and an
    // empty text; rows that fail give an empty ink list, which is not compared.
    struct Case {
        const char* what;
        std::string bytes;
        Strings inks;        // when the read succeeds
        int error_line = 0;  // 0: the read succeeds
        std::string error = {};
    };
    // Well past the limit of 1023 bytes. The row before it in the table shows that the line ending
    // does not count towards that limit: 1023 letters plus CR LF are accepted.
    const std::string long_name(1500, 'n');
    const std::vector<Case> cases{
        {"name and profile only", "Lib\nIccProfile:\n", {}},
        {"byte-order mark, blank lines, no copyright", "\xEF\xBB\xBFLib\n\n  \nIccProfile: p\n", {}},
        {"neither copyright nor profile", "Lib\n\nCopyright: c\nOops\n", {}, 4, "expected \"IccProfile:\""},
        {"a line of the longest length is one line", std::string(1023, 'n') + "\r\nIccProfile:\n", {}},
        {"a longer line is refused as one line, not read as pieces",
         long_name + "\nIccProfile:\n",
         {},
         1,
         "line longer than 1023 bytes"},
        {"ink names with blanks and underscores",
         two_columns + "Deep Blue_1_50.00000 : 1 2\nSpot_Red : 1 2\nGreen_ 7 : 1 2\n",
         // Trailing white space of an identifier without a tint stays in the name.
         {"Deep Blue_1: 50", "Spot_Red : 100", "Green: 7"}},
        {"an ink continues by name ignoring case, a returning name starts a second ink",
         two_columns + "A_10 : 1 2\na_20 : 1 2\nB_10 : 1 2\nA_30 : 1 2\n",
         {"A: 10 20", "B: 10", "A: 30"}},
        {"the same tint twice leaves one entry", two_columns + "A_10 : 1 2\nA_10 : 3 4\n", {"A: 10"}},
        {"a file ending inside a block keeps what it holds", two_columns + "A_10 : 1 2\n", {"A: 10"}},
        {"a second format line extends the columns",
         "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L\nSample_ID\t:\tLAB_A\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\nA_100 : 1 2\nEND_DATA\n",
         {"A: 100"}},
        {"data without a format takes rows without values", "Lib\nIccProfile:\nBEGIN_DATA\nA_1 :\n", {"A: 1"}},
        {"data without a format refuses values",
         "Lib\nIccProfile:\nBEGIN_DATA\nA : 1\n",
         {},
         4,
         "expected 0 components but found 1 in DATA-definition"},
        {"tint above 100", two_columns + "Red_120 : 1 2\n", {}, 7, "tint out of range"},
        {"tint below 0", two_columns + "Red_-1 : 1 2\n", {}, 7, "tint out of range"},
        {"tint beyond the float range", two_columns + "Red_1e999 : 1 2\n", {}, 7, "tint out of range"},
        // A tint begins with a number: words the C library reads as infinity or NaN are part of the name.
        {"a word after the last underscore is part of the name",
         two_columns + "Deep_Nanoblue: 1 2\nCool_Infrared_50 : 1 2\nRed_nan: 1 2\n",
         {"Deep_Nanoblue: 100", "Cool_Infrared: 50", "Red_nan: 100"}},
        {"one value too many",
         two_columns + "Red : 1 2 3\n",
         {},
         7,
         "expected 2 components but found 3 in DATA-definition"},
        {"row without colon", two_columns + "Red 1 2\n", {}, 7, "expected \":\" in DATA-definition"},
        {"second format block",
         two_columns + "END_DATA\nBEGIN_DATA_FORMAT\n",
         {},
         8,
         "more than one DATA_FORMAT-definition"},
        {"alias names", "Lib\nIccProfile:\nBEGIN_ALIAS_NAMES\n", {}, 3, "\"BEGIN_ALIAS_NAMES\" not allowed in .scg"},
        {"keywords are case-sensitive", "Lib\nIccProfile:\nbegin_data\n", {}, 3, "expected \"BEGIN_DATA_FORMAT\""},
        {"format without Sample_ID",
         "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\nSample : LAB_L\n",
         {},
         4,
         "expected \"Sample_ID\" in DATA_FORMAT-definition"},
        {"format without colon",
         "Lib\nIccProfile:\nBEGIN_DATA_FORMAT\nSample_ID LAB_L\n",
         {},
         4,
         "expected \":\" in DATA_FORMAT-definition"},
        {"knot without colon",
         "Lib\nIccProfile:\nBEGIN_DOTGAIN\n50 55\n",
         {},
         4,
         "expected \":\" in DOTGAIN-definition"},
        {"knot without value",
         "Lib\nIccProfile:\nBEGIN_DOTGAIN\n50 :\n",
         {},
         4,
         "expected value for dot gain in DOTGAIN-definition"},
        {"tolerance without colon",
         "Lib\nIccProfile:\nBEGIN_TOLERANCE\nTOL_ERROR 3\n",
         {},
         4,
         "expected \":\" in TOLERANCE-definition"},
        {"unknown tolerance",
         "Lib\nIccProfile:\nBEGIN_TOLERANCE\nTOL_OTHER : 3\n",
         {},
         4,
         "expected value for tolerance in TOLERANCE-definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case goes to the same file name, which message_at relies on.
        const std::u16string file = file_with(c.bytes, "inks.scg");
        // A new library for each case, because a refused read keeps the old contents and inks of
        // an earlier case would otherwise linger.
        CSpotcolorGradFileBase library;
        const bool ok = library.ReadScg(&W(file));
        if (c.error_line == 0) {
            EXPECT_TRUE(ok) << error_of(library);
            EXPECT_EQ(ink_summary(library), c.inks);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error_of(library), message_at(c.error_line, c.error));
        }
    }
}

TEST_F(ScgFile, RowsOutOfOrderTakeTheirPlacesAndAFailedReadKeepsNothing)
{
    const std::string rows =
        two_columns + "A_50 : 5 0\nA_10 : 1 0\na_50 : 6 0\nA_30 : 3 0\nB_20 : 2 0\nb_10 : 1 0\nB_20 : 7 0\n";
    CSpotcolorGradFileBase library;
    ASSERT_TRUE(library.ReadScg(&W(file_with(rows, "inks.scg")))) << error_of(library);
    EXPECT_EQ(ink_summary(library), (Strings{"A: 10 30 50", "B: 10 20"}));
    // Collected ink by ink and tint by tint, so the list checks sorting and replacement together:
    // A gives 1, 3 and 6, the 6 from "a_50" having replaced 5, and B gives 1 and 7, the 7 having
    // replaced 2.
    std::vector<float> lightness;
    for (const CSpotInk& ink : library.spots) {
        for (const CSpotTint& entry : ink.tints) {
            lightness.push_back(entry.GetChannel(slib_lab_l));
        }
    }
    // A repeated tint holds the values of its last row.
    EXPECT_EQ(lightness, (std::vector<float>{1, 3, 6, 1, 7}));

    // The same rows and then a refused one: the read fails and leaves the library as the first read
    // left it, where it used to keep the rows before the fault, and the ink of the refused row.
    for (const std::string& bad : {std::string("C_120 : 0 0\n"), std::string("C_100 : 0\n")}) {
        SCOPED_TRACE(bad);
        // The first bad row has a tint above 100, the second has one value for two columns. A
        // valid row follows, so the fault is in the middle of the data and not at its end.
        EXPECT_FALSE(library.ReadScg(&W(file_with(rows + bad + "D_10 : 0 0\n", "bad.scg"))));
        const std::string head = "file " + message_path("bad.scg") + "; line 14; ";
        // Only the head is compared, as the two faults have different message texts but the same
        // file and line.
        EXPECT_EQ(error_of(library).substr(0, head.size()), head);
        EXPECT_EQ(ink_summary(library), (Strings{"A: 10 30 50", "B: 10 20"}));
        // The path still names the file of the last successful read, not the one that was refused.
        EXPECT_EQ(str_w(library.file_path), path("inks.scg"));
    }
}

TEST_F(ScgFile, ReaderTakesColumnsByNameRemarksAnywhereAndLenientNumbers)
{
    // The blocks are deliberately not in the writer's order, column and tolerance names vary in
    // case, and EXTRA is an unknown column whose value must be skipped without shifting CMYK_8TH
    // after it.
    file_with(
        "; before the name\r\n"
        "Spot book\r\n"
        "Copyright:   Kelm  \r\n"
        "IccProfile:    Coated v2.icc\r\n"
        "BEGIN_TOLERANCE\r\nTOL_CAUTION : 1.5\r\ntol_error : many\r\nEND_TOLERANCE\r\n"
        "BEGIN_DATA_FORMAT\r\n"
        "Sample_ID : rgb_b LAB_L EXTRA CMYK_8TH\r\n"
        "END_DATA_FORMAT\r\n"
        "BEGIN_DATA\r\n"
        "Ink_40 : 7 55,25 99 oops\r\n"
        ";   between rows  \r\n"
        "Ink_40 : 8 56 99 1e1\r\n"
        "END_DATA\r\n"
        "BEGIN_DOTGAIN_FORMAT\r\nanything\r\nEND_DOTGAIN_FORMAT\r\n"
        "BEGIN_DOTGAIN\r\n 40,5 :\t45\r\nEND_DOTGAIN\r\n",
        "inks.scg");
    CSpotcolorGradFileBase library;
    // A value other than 0, so that the 0 expected later has to come from the unreadable "many"
    // and not from an untouched field.
    library.default_tol_error = 9.0F;
    ASSERT_TRUE(library.ReadScg(&W(path("inks.scg")))) << error_of(library);
    EXPECT_EQ(str_w(library.name), u"Spot book");
    EXPECT_EQ(str_n(library.copyright), "Kelm");
    EXPECT_EQ(str_w(library.icc_profile), u"Coated v2.icc");
    // Remarks are gathered in file order and joined with CR LF, without the semicolon and the
    // blanks after it, wherever they stand.
    EXPECT_EQ(str_w(library.remarks), u"before the name\r\nbetween rows");
    ASSERT_EQ(ink_summary(library), Strings{"Ink: 40"});
    // The second row replaced the first: its values, and defaults where it has no column.
    const CSpotTint& entry = library.spots[0].tints[0];
    // Traced from "8 56 99 1e1": 8 goes to rgb_b, 56 to LAB_L, 99 is dropped with EXTRA, and 1e1
    // is 10. The red channel has no column and keeps its default of -1.
    EXPECT_EQ(entry.GetChannel(slib_rgb_b), 8.0F);
    EXPECT_EQ(entry.GetChannel(slib_lab_l), 56.0F);
    EXPECT_EQ(entry.GetChannel(slib_cmyk_8th), 10.0F);
    EXPECT_EQ(entry.GetChannel(slib_rgb_r), -1.0F);
    EXPECT_EQ(library.default_tol_caution, 1.5F);
    EXPECT_EQ(library.default_tol_error, 0.0F);  // not a number
    ASSERT_EQ(library.dotgain.count(), 1);
    EXPECT_EQ(library.dotgain.x[0], 40.5F);
    EXPECT_EQ(library.dotgain.y[0], 45.0F);

    // A comma decimal and a word that is no number, in the row that was replaced.
    file_with(two_columns + "Ink_40 : 55,25 oops\n", "inks.scg");
    ASSERT_TRUE(library.ReadScg(&W(path("inks.scg"))));
    EXPECT_EQ(library.spots[0].tints[0].GetChannel(slib_lab_l), 55.25F);
    EXPECT_EQ(library.spots[0].tints[0].GetChannel(slib_lab_a), 0.0F);
}

TEST_F(ScgFile, FailuresToOpenReadOrWriteAreReportedAndLeaveTheLibrary)
{
    // An ink, a path and a set modified flag give the failures below something to damage.
    CSpotcolorGradFileBase library;
    library.AppendSpotWithTint("Kept", 100.0F, nullptr);
    dsc_assign_cstr_w(&library.file_path, u"before.scg");
    library.SetModified(1);

    EXPECT_FALSE(library.ReadScg(&W(path("missing.scg"))));
    EXPECT_EQ(error_of(library), library_file_test::cannot_open_text(path("missing.scg")));
    EXPECT_EQ(ink_summary(library), Strings{"Kept: 100"});

    EXPECT_FALSE(library.WriteScg(&W(path("no/such/folder/x.scg"))));
    EXPECT_EQ(error_of(library), library_file_test::cannot_open_text(path("no/such/folder/x.scg")));

    // A device that takes no bytes: the records or the close fail, and the save must say so.
    EXPECT_FALSE(library.WriteScg(&W(u"/dev/full")));
    // Looks for the path alone, because the failure may surface while writing or while closing and
    // the wording need not be the same.
    EXPECT_NE(error_of(library).find("/dev/full"), std::string::npos) << error_of(library);
    EXPECT_EQ(str_w(library.file_path), u"before.scg");
    EXPECT_TRUE(library.IsModified());
}

TEST_F(ScgFile, InkNamesBeyondAsciiReadBackAsWritten)
{
    // Names ANSI holds (written in ANSI), names it cannot hold (written in UTF-8), a name whose ANSI
    // bytes would read as UTF-8, and names ending in a letter whose ANSI byte leads a UTF-8 sequence.
    const std::vector<std::u16string> samples{
        u"Ros\u00E9",        u"Wei\u00DF",    u"\u00C4",      u"Caf\u00E9 cr\u00E8me", u"\u65E5\u672C",
        u"Rot \u0420\u043E", u"\u00C3\u00A9", u"Euro \u20AC", u"\xD83D\xDE00 smile",   u"Plain",
    };
    CSpotcolorGradFileBase library;
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < 10000; ++i) {
        // Each sample alone, then with a number after it (the letter beyond ASCII inside the name) and
        // before it (the letter at the end of the name).
        const std::u16string& sample = samples[i % samples.size()];
        const std::u16string number = text_test::widen(std::to_string(i));
        // The first ten names are the bare samples. After that the number makes names distinct: 10
        // gives the first sample followed by " 10", 11 gives "11 " followed by the second. Equal
        // neighbours would be read back as one ink and break the count below.
        names.push_back(i < samples.size() ? sample : i % 2 == 0 ? sample + u" " + number : number + u" " + sample);
        library.AppendSpotWithTint(&W(names.back()), 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
    }
    ASSERT_TRUE(library.WriteScg(&W(path("names.scg")))) << error_of(library);
    // No sample and no fixed text of the format contains a question mark, so finding one means a
    // letter was lost in conversion.
    EXPECT_EQ(read("names.scg").find('?'), std::string::npos) << "a name was written as question marks";
    // Names ANSI holds stay in ANSI, for tools that read the file so.
    EXPECT_NE(read("names.scg").find("\nRos\xE9_100\t:"), std::string::npos);

    CSpotcolorGradFileBase back;
    ASSERT_TRUE(back.ReadScg(&W(path("names.scg")))) << error_of(back);
    // Must hold before the loop, which indexes the inks read by the position of the name written.
    ASSERT_EQ(back.spots.size(), static_cast<std::int32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(str_w(back.spots[static_cast<std::int32_t>(i)].name), names[i]) << i;
    }
}

TEST_F(ScgFile, AFailedSaveKeepsThePreviousFile)
{
    CSpotcolorGradFileBase library;
    library.AppendSpotWithTint("First", 100.0F, nullptr)->SetChannel(slib_lab_l, 50.0F);
    ASSERT_TRUE(library.WriteScg(&W(path("inks.scg"))));
    // The bytes of the good save, kept for comparison after the failed one.
    const std::string saved = read("inks.scg");
    ASSERT_FALSE(saved.empty());

    // A disk that fills in the middle of the records.
    for (int i = 0; i < 2000; ++i) {
        // A row takes at least 35 bytes: name, "_100", a tab and colon, eleven tabs with a digit,
        // and CR LF. That makes 2000 rows some 70000 bytes, far beyond the limit of 8192.
        library.AppendSpotWithTint(("Ink " + std::to_string(i)).c_str(), 100.0F, nullptr);
    }
    {
        // The limit lives in a block of its own, so it is gone before the checks that follow.
        const File_size_limit limit(8192);
        EXPECT_FALSE(library.WriteScg(&W(path("inks.scg"))));
    }
    EXPECT_NE(error_of(library).find(message_path("inks.scg")), std::string::npos) << error_of(library);
    EXPECT_EQ(read("inks.scg"), saved);
    // The directory iterator skips the dot entries, so a count of 1 means inks.scg alone, with no
    // partly written file beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1U) << "a sibling was left behind";
}
