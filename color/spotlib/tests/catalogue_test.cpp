/*
 * Checks how colour tables get from disk into the catalogue and what lookups by name then answer.
 * The tests write small tables to drive Q or to the fixture's own folder, trigger a load, and
 * compare status, name and entry list. The first lookup loads the colour-data folder, so its
 * tables must be written before that call. The catalogue and the data root are shared by the whole
 * process, so the fixture sets them up before each test and restores them afterwards.
 */
#include "color/spotlib/color_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/spotlib/tests/catalogue_support.h"
#include "rtl/system/data_folders.h"

namespace {

using catalogue_test::cmyk;
using catalogue_test::cmyk_table;
using catalogue_test::entries;
using catalogue_test::Entry;
using catalogue_test::lab;

// The colour-data folder is "CC" below a data root on a drive of its own.
class Catalogue : public catalogue_test::Catalogue_test {
protected:
    void SetUp() override
    {
        Catalogue_test::SetUp();
        dir_set_data_root(&text_test::W(u"Q:\\"));
    }
    // Runs while drive_ still exists, so the data root stops naming Q before the drive goes away.
    void TearDown() override
    {
        dir_set_data_root(&text_test::W(u""));
        Catalogue_test::TearDown();
    }

    // Returns the name held by the colour that was filled in, which means something only when the
    // status is 1; check the status first.
    static std::string lookup(std::string_view name, bool exact_only, bool use_cache, Cond_value* status)
    {
        Color_value out;
        *status = book_lookup(name, &out, exact_only, use_cache);
        return std::string(cval_name(&out));
    }

    Temp_drive drive_{'Q', "colour-data"};
};

TEST_F(Catalogue, FirstLookupLoadsTheColourTablesOnce)
{
    drive_.write("CC/books.vkr", cmyk_table("Books",
                                            "PANTONE 185 M : 0 91 76 0\nWarm Red : 0 75 90 0\n"
                                            "PANTONE_185_U : 0 80 60 0\n"));
    // The upper-case file type must be accepted too, and Slate must come after the three rows of
    // books.vkr.
    drive_.write("CC/MORE.VKR",
                 "More\nBEGIN_DATA_FORMAT\nSample_ID : LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                 "BEGIN_DATA\nSlate : 40 -2 -10\nEND_DATA\n");
    drive_.write("CC/skip.dat", cmyk_table("Skip", "Dat Colour : 1 1 1 1\n"));
    drive_.write("CC/notes.txt", cmyk_table("Notes", "Text Colour : 1 1 1 1\n"));

    Cond_value status = 0;
    EXPECT_EQ(lookup("warm red", false, false, &status), "Warm Red");
    EXPECT_EQ(status, 1U);
    // The helper takes C, M, Y, K as in the table but stores Y, M, C, K: the row 0 91 76 0 is held
    // as 76, 91, 0, 0.
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("PANTONE 185 M", 0, 91, 76, 0), cmyk("Warm Red", 0, 75, 90, 0),
                                             cmyk("PANTONE_185_U", 0, 80, 60, 0), lab("Slate", 40, -2, -10)}));

    struct Case {
        const char* name;
        bool exact_only;
        const char* found;  // null: unknown
    };
    // With exact_only set, case is ignored but an underscore is not a space, so "PANTONE 185 U"
    // misses PANTONE_185_U while "pantone_185_u" finds it.
    const Case cases[] = {
        {"PANTONE 185 U", false, "PANTONE_185_U"},  // 75 beats the earlier 50
        {"Pantone 185 C", false, "PANTONE 185 M"},  // 50 twice: the earlier entry
        {"PANTONE 185 U", true, nullptr},
        {"pantone_185_u", true, "PANTONE_185_U"},
        {"PANTONE 186 U", false, nullptr},
        {"Slate", true, "Slate"},
        {"Dat Colour", false, nullptr},
        {"Text Colour", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string found = lookup(c.name, c.exact_only, false, &status);
        if (c.found == nullptr) {
            EXPECT_EQ(status, zazo_unknowncolor) << c.name;
        } else {
            EXPECT_EQ(status, 1U) << c.name;
            EXPECT_EQ(found, c.found) << c.name;
        }
    }

    // The folder is never read again.
    drive_.write("CC/late.vkr", cmyk_table("Late", "Late Colour : 1 2 3 4\n"));
    (void)lookup("Late Colour", false, false, &status);
    EXPECT_EQ(status, zazo_unknowncolor);
}

TEST_F(Catalogue, TheNameCacheRemembersMisses)
{
    drive_.write("CC/a.vkr", cmyk_table("A", "Gold : 0 20 80 10\n"));
    Cond_value status = 0;
    (void)lookup("Silver", false, true, &status);
    EXPECT_EQ(status, zazo_unknowncolor);
    EXPECT_EQ(lookup("gold", false, true, &status), "Gold");

    // Appending a file leaves the name cache alone. The entries are now Gold, Silver, Gold, yet
    // Silver is still answered from its cached miss until a lookup goes without the cache.
    EXPECT_EQ(read("b.vkr", cmyk_table("B", "Silver : 0 0 0 40\nGold : 1 1 1 1\n")), 1U);
    (void)lookup("Silver", false, true, &status);
    EXPECT_EQ(status, zazo_unknowncolor);  // remembered
    EXPECT_EQ(lookup("Silver", false, false, &status), "Silver");
    EXPECT_EQ(status, 1U);
    Color_value gold;
    EXPECT_EQ(book_lookup("gold", &gold, false, true), 1U);
    EXPECT_EQ(gold.definition, (Cval_four{80, 20, 0, 10}));  // the cached first entry
}

TEST_F(Catalogue, AnEmptyColourDataFolderFailsTheFirstLookupOnly)
{
    drive_.write("CC/readme.txt", "nothing to see\n");
    Cond_value status = 0;
    (void)lookup("Gold", false, false, &status);
    // The failed load still counts as the one load: the second lookup searches the empty catalogue
    // and reports an unknown colour instead.
    EXPECT_EQ(status, rms_fnf);
    (void)lookup("Gold", false, false, &status);
    EXPECT_EQ(status, zazo_unknowncolor);
}

TEST_F(Catalogue, AFolderPathWithoutTypeListsEveryFileButDat)
{
    drive_.write("lists/a.vkr", cmyk_table("A", "From Vkr : 1 2 3 4\n"));
    drive_.write("lists/b.DAT", cmyk_table("B", "From Dat : 1 2 3 4\n"));
    drive_.write("lists/c.txt", cmyk_table("C", "From Txt : 1 2 3 4\n"));
    // The type is compared without regard to case, so b.DAT is left out as well.
    EXPECT_EQ(book_load_folder(&text_test::W(u"Q:\\lists\\")), 1U);
    EXPECT_EQ(entries(), (std::vector<Entry>{cmyk("From Vkr", 1, 2, 3, 4), cmyk("From Txt", 1, 2, 3, 4)}));
    EXPECT_EQ(book_load_folder(&text_test::W(u"Q:\\none\\*.vkr")), rms_fnf);
}

TEST_F(Catalogue, QuotedReferences)
{
    drive_.write("CC/a.vkr", cmyk_table("A", "Warm Red : 0 75 90 0\nPANTONE 185 C : 0 91 76 0\n"));
    Color_value out;
    // Starts from a colour that no expected answer has, so an output left unwritten would show.
    cval_init_cmyk(&out, Cval_four{1, 1, 1, 1});

    EXPECT_EQ(book_resolve_quoted_name("\"(Spektacolor Magenta)\"", &out), 1);
    EXPECT_EQ(cval_name(&out), "Spektacolor Magenta");
    EXPECT_EQ(out.definition, (Cval_four{0, 100, 0, 0}));
    EXPECT_EQ(book_catalogue().entries.size(), 0U);  // the catalogue was not consulted

    EXPECT_EQ(book_resolve_quoted_name("\"(warm red)\"", &out), 1);
    // The result keeps the spelling from the reference, unlike book_lookup, which gives the
    // entry's own "Warm Red".
    EXPECT_EQ(cval_name(&out), "warm red");
    EXPECT_EQ(out.definition, (Cval_four{90, 75, 0, 0}));

    const Color_value before = out;
    // The 1 says that the text has the quoted form, not that a colour was found. On a miss the
    // output keeps its former value.
    EXPECT_EQ(book_resolve_quoted_name("\"(PANTONE 185 U)\"", &out), 1);  // exact only: a miss
    EXPECT_TRUE(cval_equal(&out, &before));
    // Both the opening quote with parenthesis and the closing pair are required; the
    // three-character text has only the opening one.
    for (const char* text : {"Magenta", "\"Magenta\"", "(Magenta)", "\"(\"", "\"(Magenta\"", ""}) {
        EXPECT_EQ(book_resolve_quoted_name(text, &out), 0) << text;
    }
}

TEST_F(Catalogue, SingleFileOperations)
{
    drive_.write("CC/a.vkr", cmyk_table("A", "Warm Red : 0 75 90 0\n"));
    String_desc text;
    EXPECT_EQ(book_lookup_text("Warm Red", &text), 1U);
    EXPECT_NE(text_test::str_n(text).find("Warm Red"), std::string::npos) << text_test::str_n(text);
    EXPECT_EQ(book_lookup_text("Nothing", &text), zazo_unknowncolor);

    folder_.write("b.vkr", cmyk_table("B", "Blue : 100 60 0 0\nCyan Like : 100 0 0 0\n"));
    const String_desc b = text_test::owned_w(path("b.vkr"));
    const Color_value* blue = book_read_file_lookup(&b, "Blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->definition, (Cval_four{0, 60, 100, 0}));
    EXPECT_EQ(book_read_file_lookup(&b, "blue"), nullptr);  // exactly this name

    Color_value cached;
    // Puts Warm Red into the name cache before the reload drops its entry; the last checks depend
    // on this order.
    EXPECT_EQ(book_lookup("Warm Red", &cached, false, true), 1U);
    std::vector<const Color_value*> list;
    EXPECT_EQ(book_reload_file(&list, &b), 1U);
    ASSERT_EQ(list.size(), 2U);
    // Cyan Like, the second row, is 100 0 0 0 and so stored as 0, 0, 100, 0, giving index 1. Half
    // a percent more black is already no match.
    EXPECT_EQ(book_find_by_cmyk(list, Cval_four{0, 0, 100, 0}), 1);
    EXPECT_EQ(book_find_by_cmyk(list, Cval_four{0, 0, 100, 0.5F}), -1);
    // Colours taken out of the list stay valid for the name cache.
    EXPECT_EQ(book_lookup("Warm Red", &cached, false, true), 1U);
    EXPECT_EQ(cval_name(&cached), "Warm Red");
    // Without the cache the search sees only the reloaded entries, and the colour-data folder is
    // not loaded again to bring Warm Red back.
    EXPECT_EQ(book_lookup("Warm Red", &cached, false, false), zazo_unknowncolor);
}

}  // namespace
