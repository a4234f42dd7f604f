/*
 * Feeds small files of several formats to the catalogue readers and compares the colours,
 * description, status and messages they leave behind, then writes the catalogue out as a CMYK
 * table. The catalogue is shared state: colours from successive reads pile up while the
 * description is replaced, so tests call catalogue_reset_for_tests where a case must start empty.
 * The status matters as much as the colours, because a reader can answer rms_eof and still have
 * kept what it read.
 */
#include "color/spotlib/catalogue_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "color/spotlib/spot_library.h"
#include "color/spotlib/tests/catalogue_support.h"
#include "color/values/color_name_pool.h"
#include "tests/support/file_size_limit.h"

namespace {

using catalogue_test::cmyk;
using catalogue_test::entries;
using catalogue_test::Entry;
using catalogue_test::lab;
using text_test::str_n;

// The helpers fetch the catalogue anew on every call and return copies, so a value taken before a
// read stays valid for comparison after it.
class CatalogueReaders : public catalogue_test::Catalogue_test {
protected:
    static std::string title() { return str_n(book_catalogue().title); }
    static std::string copyright() { return str_n(book_catalogue().copyright); }
    static std::u16string catalogue_path() { return text_test::str_w(book_catalogue().path); }
};

TEST_F(CatalogueReaders, ColourTablesPreferCmykThenLabThenLch)
{
    // The table has both Lab and CMYK columns, and CMYK wins. Its columns stand in the order K Y M
    // C with the values 4 3 2 1, so getting 1, 2, 3, 4 shows that values are matched by column
    // name, not by position.
    EXPECT_EQ(read("both.vkr",
                   "Both\nCopyright: K\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B CMYK_K CMYK_Y CMYK_M CMYK_C\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\nRed : 50 60 40 4 3 2 1\nEND_DATA\n"),
              1U);
    // LCH_C and LCH_H come before LAB_C and LAB_H, whose values of 1 would give another colour.
    // Chroma 40 at hue 90 degrees gives a = 40 cos 90 = 0 and b = 40 sin 90 = 40.
    EXPECT_EQ(read("lch.vkr",
                   "LCh\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LCH_C LCH_H LAB_C LAB_H\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\nUp : 50 40 90 1 1\nEND_DATA\n"),
              1U);
    // With no LCH columns the LAB_C and LAB_H pair is used: chroma 20 at 180 degrees gives a = -20
    // and b = 0.
    EXPECT_EQ(read("labch.vkr",
                   "LabCh\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_C LAB_H\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\nLeft : 60 20 180\nEND_DATA\n"),
              1U);
    EXPECT_EQ(read("lab.vkr",
                   "Lab\nBEGIN_DATA_FORMAT\nSample_ID LAB_L LAB_A LAB_B\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\nGrey 50 0 0\nEND_DATA\n"),
              1U);
    const std::vector<Entry> got = entries();
    ASSERT_EQ(got.size(), 4U);
    EXPECT_EQ(got[0], cmyk("Red", 1, 2, 3, 4));
    EXPECT_EQ(got[1].name, "Up");
    EXPECT_EQ(got[1].space, cval_space_lab);
    EXPECT_FLOAT_EQ(got[1].definition[0], 50);
    // The polar conversion leaves rounding residue where the exact result is 0, so these values
    // are compared with a tolerance.
    EXPECT_NEAR(got[1].definition[1], 0, 1e-4);
    EXPECT_NEAR(got[1].definition[2], 40, 1e-4);
    EXPECT_NEAR(got[2].definition[1], -20, 1e-4);
    EXPECT_NEAR(got[2].definition[2], 0, 1e-4);
    EXPECT_EQ(got[3], lab("Grey", 50, 0, 0));
    EXPECT_EQ(title(), "Lab");
    EXPECT_EQ(copyright(), "");
}

TEST_F(CatalogueReaders, ColourTableDescriptionOnlyWhenSomethingWasTaken)
{
    EXPECT_EQ(read("first.vkr",
                   "First\nCopyright: One\n; c1\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C\n"
                   "END_DATA_FORMAT\nBEGIN_DATA\nX : 1\nEND_DATA\n"),
              0U);  // no usable columns, no aliases
    EXPECT_EQ(title(), "");
    EXPECT_EQ(read("aliases.vkr", "Aliases\nCopyright: Two\n; c2\nBEGIN_ALIAS_NAMES\nWeiss=White\nEND_ALIAS_NAMES\n"),
              1U);
    EXPECT_EQ(title(), "Aliases");
    EXPECT_EQ(copyright(), "Two");
    EXPECT_EQ(book_catalogue().comments.size(), 1);
    EXPECT_EQ(str_n(book_catalogue().comments[0]), "; c2");
    EXPECT_EQ(str_n(book_catalogue().aliases[0]), "Weiss=White");
    EXPECT_EQ(catalogue_path(), path("aliases.vkr"));
    // A table with a bad line is refused whole, the description kept.
    EXPECT_EQ(read("bad.vkr",
                   "Bad\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
                   "BEGIN_DATA\nA : 1 2 3 4\nB : 1\nEND_DATA\n"),
              0U);
    EXPECT_EQ(title(), "Aliases");
    // Row A was well formed, but row B has one value for four columns, and that drops A too.
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(book_read_file(&text_test::W(path("absent.vkr"))), rms_fnf);
}

// A data row before the table's format once gave the catalogue a row without the values its columns
// promise, which it then read past.
TEST_F(CatalogueReaders, ColourTableWithDataBeforeItsFormatIsRefused)
{
    // The row "Gold" comes while no columns are known. The valid format block that follows does
    // not rescue the file.
    EXPECT_EQ(read("early.vkr",
                   "Title\nBEGIN_DATA\nGold\nEND_DATA\nBEGIN_DATA_FORMAT\nSample_ID CMYK_C CMYK_M CMYK_Y CMYK_K\n"
                   "END_DATA_FORMAT\n"),
              0U);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(title(), "");
}

TEST_F(CatalogueReaders, IllustratorSwatches)
{
    // The title holds a nested pair of parentheses; it must run to the outer closing one, not stop
    // after "best".
    const std::string head =
        "%!PS-Adobe-3.0\r\n%%Creator: Adobe Illustrator(R) 8.0\r\n%%Title: (My (best) swatches)\r\n"
        "%%DocumentProcessColors: Cyan\r\n";
    // The file gives fractions and the catalogue holds percentages, so 0.5 becomes 50 and 0.25
    // becomes 25. The RGB line is no continuation and ends the block, which is why the answer is 1
    // and Red is not taken. A line without parentheses is named by its whole text.
    EXPECT_EQ(read("a.ai", head + "%%CMYKCustomColor: 0 0.5 1 0 (Orange)\r\n"
                                  "%%+ 1 0 0 0.25 (Deep Cyan)\r\n"
                                  "%%+ 0.1 0.2\r\n"
                                  "%%+\r\n"
                                  "%%RGBCustomColor: 1 0 0 (Red)\r\n"),
              1U);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("Orange", 0, 50, 100, 0), cmyk("Deep Cyan", 100, 0, 0, 25),
                                             // fewer than four numbers leave the rest 0; a bare "%%+"
                                             // line is too short to hold any
                                             cmyk("%%+ 0.1 0.2", 10, 20, 0, 0)}));
    EXPECT_EQ(title(), "My (best) swatches");
    EXPECT_EQ(catalogue_path(), path("a.ai"));

    // The file ends inside the block: the end-of-file status, the colour kept. The marker line without
    // a colon takes its numbers from the 18th character.
    spotlib_detail::catalogue_reset_for_tests();
    EXPECT_EQ(read("b.ai", head + "%%CMYKCustomColor 0 0 0 1 (Black)\n"), rms_eof);
    EXPECT_EQ(entries(), std::vector<Entry>{cmyk("Black", 0, 0, 0, 100)});

    // A marker line too short to hold its numbers gives no colour; a file without the header gives none.
    spotlib_detail::catalogue_reset_for_tests();
    // The bare marker yields no colour but still opens the block, so the "%%+" line after it is
    // read. The line "end" closes the block and gives 1 instead of the end-of-file status.
    EXPECT_EQ(read("c.ai", head + "%%CMYKCustomColor\n%%+ 0 0 0 0.5 (Half)\nend\n"), 1U);
    EXPECT_EQ(entries(), std::vector<Entry>{cmyk("Half", 0, 0, 0, 50)});
    spotlib_detail::catalogue_reset_for_tests();
    // Without the header lines the marker is never acted on, and the reader runs to the end of the
    // file.
    EXPECT_EQ(read("d.ai", "%%CMYKCustomColor: 1 1 1 1 (X)\n%%+ 0 0 0 1 (Y)\n"), rms_eof);
    EXPECT_TRUE(entries().empty());
}

TEST_F(CatalogueReaders, DeviceProfileColourLists)
{
    // Builds a profile up to the opening of its colour list. The closing braces are left to the
    // caller, so that a case can also stop in the middle of the list.
    const auto lcp = [](const std::string& count, const std::string& type, const std::string& lines) {
        return "DeviceProfile {\n Name = \"x\"\n DevColors {\n  Count = " + count + "\n  DataType = " + type +
               "\n  Colors = {\n" + lines;
    };
    // Names may contain " = " when quoted. The name with an unclosed quote and the row whose value
    // is not quoted give nothing, and "1 2" leaves the last two inks at 0. The brace on the line
    // of Last closes the list after that colour, so After is not read although only four of the
    // five announced colours were found.
    EXPECT_EQ(read("cmyk.lcp", lcp("5", "1129142603",
                                   "   Red = \"0 100 100 0\"\n"
                                   "   \"Warm = Red\" = \"0 50 100 10\"\n"
                                   "   \"Open = 10 10 10 10\n"
                                   "   NoValues = 5\n"
                                   "   Short = \"1 2\"\n"
                                   "   Last = \"1 2 3 4\" }\n"
                                   "   After = \"1 1 1 1\"\n")),
              1U);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("Red", 0, 100, 100, 0), cmyk("Warm = Red", 0, 50, 100, 10),
                                             cmyk("Short", 1, 2, 0, 0), cmyk("Last", 1, 2, 3, 4)}));
    EXPECT_EQ(title(), text_test::narrow(path("cmyk.lcp")));  // a POSIX path has no "\" or ":" to cut at

    spotlib_detail::catalogue_reset_for_tests();
    // This data type carries three values a row, and the fourth ink becomes 0. Count is a limit:
    // after two colours the reader stops with 1, and C is left out.
    EXPECT_EQ(read("cmy.lcp", lcp("2", "1129142560", "A = \"10 20 30\"\nB = \"1 2 3\"\nC = \"4 5 6\"\n")), 1U);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("A", 10, 20, 30, 0), cmyk("B", 1, 2, 3, 0)}));

    spotlib_detail::catalogue_reset_for_tests();
    // A count of 0, a data type that is not accepted and, below, an empty list answer 0 and add
    // nothing. The list cut off before its brace answers rms_eof but keeps A, which is the only
    // entry after the first three reads.
    EXPECT_EQ(read("zero.lcp", lcp("0", "1129142603", "A = \"1 2 3 4\"\n}\n")), 0U);
    EXPECT_EQ(read("rgb.lcp", lcp("1", "1380401696", "A = \"1 2 3\"\n}\n")), 0U);
    EXPECT_EQ(read("cut.lcp", lcp("3", "1129142603", "A = \"1 2 3 4\"\n")), rms_eof);
    EXPECT_EQ(entries(), std::vector<Entry>{cmyk("A", 1, 2, 3, 4)});
    EXPECT_EQ(read("none.lcp", lcp("3", "1129142603", "}\n")), 0U);

    // The title is the file name after the last "\" (else ":") of a Windows path.
    (void)book_read_lcp(&text_test::W(u"Q:\\lists\\device.lcp"));
    // The title comes from the path alone, so the status of the call is dropped.
    EXPECT_EQ(title(), "device.lcp");
    (void)book_read_lcp(&text_test::W(u"Q:device.lcp"));
    EXPECT_EQ(title(), "device.lcp");
    EXPECT_EQ(copyright(), "");
}

TEST_F(CatalogueReaders, AcfColourFiles)
{
    EXPECT_EQ(
        read("colors.acf",
             "junk\nACF 1.0\n  Kelm Colours  \nCopyright: (c) Kelm 2031 \nEntries 2\nModels CMYK\nPreferredModel CMYK\n"
             "Data\n0.1 0.2 0.3 0.4\nskipped\nFirst Colour\n1 0 0 0\nskipped\nCyan Too\n0 0 0 1\nskipped\n"),
        rms_eof);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("First Colour", 10, 20, 30, 40), cmyk("Cyan Too", 100, 0, 0, 0)}));
    EXPECT_EQ(title(), "Kelm Colours");
    EXPECT_EQ(copyright(), "(c) Kelm 2031");
    EXPECT_EQ(book_read_acf_file(&text_test::W(path("missing.acf"))), rms_fnf);
    EXPECT_EQ(catalogue_path(), path("missing.acf"));
    EXPECT_EQ(copyright(), "");
}

// A line is one line whatever its length: a long colour name reads whole (kept, as every colour
// name, to its first cval_name_length_max bytes), and a line longer than the longest refuses the file
// with its line, where it used to be read in 255-byte pieces that shifted every later group of an .acf
// file.
TEST_F(CatalogueReaders, ALineIsOneLineWhateverItsLength)
{
    const std::string long_name(260, 'n');
    const std::string kept_name = long_name.substr(0, cval_name_length_max);
    // Cyan after the long name is the real check: had the 260 bytes been read as two lines, its
    // group would have been out of step.
    EXPECT_EQ(read("long.acf", "ACF\nT\nData\n0 0 0 1\nskip\n" + long_name + "\n1 0 0 0\nskip\nCyan\n"), rms_eof);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk(kept_name, 0, 0, 0, 100), cmyk("Cyan", 100, 0, 0, 0)}));
    // A line of exactly the longest length is still accepted. Its name is cut to the same text as
    // the first file's, and both entries stay, so equal names are not merged here.
    EXPECT_EQ(read("longest.acf", "ACF\nT\nData\n0 0 0 1\nskip\n" + std::string(catalogue_line_max, 'n') +
                                      "\n0 0 1 0\nskip\nYellow\n"),
              rms_eof);
    EXPECT_EQ(entries().size(), 4U);
    EXPECT_EQ(entries()[2], cmyk(kept_name, 0, 0, 0, 100));
    EXPECT_EQ(entries()[3], cmyk("Yellow", 0, 0, 100, 0));
    EXPECT_TRUE(dsc_is_empty_w(&book_catalogue().messages));

    // Longer lines, anywhere in a file of each kind: the file gives the catalogue nothing, not even its
    // description, and the messages name the line.
    const std::string longer(catalogue_line_max + 1, 'x');
    struct Case {
        const char* file;
        std::string bytes;
        int line;
    };
    // Three of the files hold a complete colour before the long line, so an empty catalogue
    // afterwards shows that colours already read are discarded. The line numbers count from 1 and
    // include the header lines: in the first file eight lines precede the long one, hence 9.
    const Case cases[] = {
        {"a.acf", "ACF\nTitle\nData\n0 0 0 1\nskip\nFirst\n0 0 0 1\nskip\n" + longer + "\n", 9},
        {"b.acf", "ACF\nTitle\nCopyright: c\n" + longer + "\nData\n", 4},
        {"c.ai",
         "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%Title: (T)\n%%CMYKCustomColor: 0 0 0 1 (A)\n"
         "%%+ 0 0 0 1 (" +
             longer + ")\n",
         5},
        {"d.lcp",
         "DeviceProfile {\n DevColors {\n  Count = 2\n  DataType = 1129142603\n  Colors = {\n   A = \"1 2 3 4\"\n" +
             longer + "\n",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Needed for each case, because the messages are compared as a whole and must hold only
        // the line of this file.
        spotlib_detail::catalogue_reset_for_tests();
        EXPECT_EQ(read(c.file, c.bytes), 0U);
        EXPECT_TRUE(entries().empty());
        EXPECT_EQ(title(), "");
        EXPECT_TRUE(catalogue_path().empty());
        EXPECT_EQ(text_test::narrow(text_test::str_w(book_catalogue().messages)),
                  "file " + text_test::narrow(path(c.file)) + "; line " + std::to_string(c.line) +
                      "; line longer than 4095 bytes");
    }
}

// A spot-colour library gives the CMYK of its inks' 100 % entries, named in UTF-8, and its texts.
TEST_F(CatalogueReaders, SpotColourLibraries)
{
    CSpotcolorGradFileBase library;
    dsc_assign_cstr_w(&library.name, u"Golds \u00E9");
    dsc_assign_cstr_n(&library.copyright, "Kelm");
    dsc_assign_cstr_w(&library.remarks, u"first\r\nsecond");
    // Only inks with a 100 % tint reach the catalogue. Half has nothing but a 50 % tint and is
    // left out; Late starts at 10 % and gets its full tint afterwards through the returned ink, so
    // the entry is found by its percentage, not by being first.
    library.AppendSpotWithTint("Caf\xC3\xA9", 100.0F, nullptr)->SetCmyk(10, 20, 30, 40);
    library.AppendSpotWithTint("Half", 50.0F, nullptr)->SetCmyk(1, 1, 1, 1);
    CSpotInk* late = nullptr;
    library.AppendSpotWithTint("Late", 10.0F, &late);
    late->GetOrAddTint(100.0F)->SetCmyk(0, 100, 0, 0);
    const std::u16string file = path("golds.scgx");
    ASSERT_TRUE(library.WriteScgx(&text_test::W(file)));

    EXPECT_EQ(book_read_file(&text_test::W(file)), 1U);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("Caf\xC3\xA9", 10, 20, 30, 40), cmyk("Late", 0, 100, 0, 0)}));
    // The title holds é as the single ANSI byte E9, while the ink name above keeps it as the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(title(), "Golds \xE9");
    EXPECT_EQ(copyright(), "Kelm");
    // Remarks of two lines arrive as one comment with the line break inside, not as two comments.
    ASSERT_EQ(book_catalogue().comments.size(), 1);
    EXPECT_EQ(str_n(book_catalogue().comments[0]), "first\r\nsecond");
    EXPECT_EQ(catalogue_path(), file);

    // A library that does not load leaves the catalogue as it was.
    EXPECT_EQ(book_read_file(&text_test::W(path("absent.SCGX"))), 0U);
    EXPECT_EQ(entries().size(), 2U);
    EXPECT_EQ(catalogue_path(), file);
}

TEST_F(CatalogueReaders, WritesTheCatalogueAsACmykTable)
{
    const String_desc out_path = text_test::owned_w(path("out.vkr"));
    EXPECT_EQ(book_write_cmyk_table(&out_path), 0U);  // empty: nothing written
    EXPECT_EQ(folder_.read("out.vkr"), "");

    (void)book_add_cmyk("Spot a:b", Cval_four{30, 20, 99.9F, 40});
    (void)book_add_lab("Grey", std::array<float, 3>{50, 0, 0});
    Color_value process;
    cval_init_cmyk(&process, Cval_four{3, 2, 1, 4});
    // The writer must use the definition: had it taken the channels, the last row would read 9 9 9
    // 9.
    process.channels = Cval_four{9, 9, 9, 9};  // differs from the definition on purpose
    // The entry is put straight into the state, and no name is set on it, which gives the row with
    // the empty quoted name.
    spotlib_detail::catalogue_state().entries.push_back(std::make_unique<Catalogue_entry>());
    cval_copy(&spotlib_detail::catalogue_state().entries.back()->color, &process);
    dsc_assign_cstr_n(&spotlib_detail::catalogue_state().title, "Written");
    String_desc comment;
    dsc_assign_cstr_n(&comment, "note");
    spotlib_detail::catalogue_state().comments.add(comment);

    EXPECT_EQ(book_write_cmyk_table(&out_path), 1U);
    // The four values are stored as yellow, magenta, cyan, black but written cyan first: 30, 20,
    // 99.9, 40 becomes "99 20 30 40", the fraction cut off and not rounded. Comments come before
    // the title, each after a semicolon. A Lab colour has no CMYK values to give and is written as
    // zeros, and a name with a colon or no characters is put in quotes.
    EXPECT_EQ(folder_.read("out.vkr"),
              ";note\r\nWritten\r\nCopyright: \r\nBEGIN_DATA_FORMAT\r\nSample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\r\n"
              "END_DATA_FORMAT\r\nBEGIN_DATA\r\n"
              "\"Spot a:b\"\t:\t99 20 30 40\r\n"
              "Grey\t:\t0 0 0 0\r\n"
              "\"\"\t:\t1 2 3 4\r\n"
              "END_DATA\r\n");

    // A disk that fills in the middle of the rows: the caller hears why, and the old table stays whole.
    const std::string saved = folder_.read("out.vkr");
    // Each row takes at least 17 bytes, so 2000 of them come to over 34000 and pass the 1024-byte
    // limit long before the table is complete.
    for (int i = 0; i < 2000; ++i) {
        (void)book_add_cmyk("Ink " + std::to_string(i), Cval_four{1, 2, 3, 4});
    }
    Cond_value status = 1;
    {
        // The limit is confined to this block, so the checks that follow run without it.
        const File_size_limit limit(1024);
        status = book_write_cmyk_table(&out_path);
    }
    EXPECT_FALSE(cond_ok(status));
    // Zero is already the answer for an empty catalogue, so a failed save must be told apart from
    // having nothing to write.
    EXPECT_NE(status, 0U) << "a failed save names its reason";
    EXPECT_EQ(folder_.read("out.vkr"), saved);
    std::vector<std::string> names;
    // Lists the whole folder, because a partly written file under another name would not show when
    // out.vkr alone is read.
    for (const auto& file : std::filesystem::directory_iterator(folder_.path())) {
        names.push_back(file.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"out.vkr"}) << "a sibling was left";
}

}  // namespace
