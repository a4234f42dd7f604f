// The colour of a colorant name: the process inks by their names, every other name from the catalogue
// of named colours, which loads its colour-data folder on the first lookup.
#include "color/spotlib/colorant_name_color.h"

#include <gtest/gtest.h>

#include "color/spotlib/tests/catalogue_support.h"
#include "color/values/static_colors.h"
#include "rtl/system/data_folders.h"

namespace {

using catalogue_test::cmyk_table;

// A colour-data folder ("CC" below a data root on a drive of its own) with one colour table, which
// names a colour "Yellow" too.
class ColorantNameColor : public catalogue_test::Catalogue_test {
protected:
    void SetUp() override
    {
        Catalogue_test::SetUp();
        dir_set_data_root(&text_test::W(u"Q:\\"));
        drive_.write("CC/a.vkr", cmyk_table("A", "Warm Red : 0 75 90 0\nYellow : 10 10 10 10\n"));
    }
    void TearDown() override
    {
        dir_set_data_root(&text_test::W(u""));
        Catalogue_test::TearDown();
    }

    static Color_value before()
    {
        Color_value v;
        cval_init_named_cmyk(&v, "Before", Cval_four{1.0F, 2.0F, 3.0F, 4.0F});
        return v;
    }

    Temp_drive drive_{'Q', "colorant-names"};
};

TEST_F(ColorantNameColor, ProcessNamesGiveTheProcessColours)
{
    const Cval_static_colors& s = cval_static_colors();
    struct Process_name {
        const char* name;
        const Color_value* expected;
    } rows[] = {{"GELB", &s.yellow}, {"yellow", &s.yellow}, {"Magenta", &s.magenta}, {"CYAN", &s.cyan},
                {"Key", &s.black},   {"schwarz", &s.black}, {"Graublau", &s.black},  {"grey", &s.black},
                {"Black", &s.black}, {"GRAU", &s.black}};
    for (const Process_name& row : rows) {
        Color_value v = before();
        EXPECT_EQ(cval_from_colorant_name(&v, row.name), 1U) << row.name;
        EXPECT_TRUE(cval_equal(&v, row.expected)) << row.name;
    }
    // The catalogue's own "Yellow" is never asked for.
    EXPECT_EQ(book_catalogue().entries.size(), 0U) << "no lookup reached the catalogue";
}

TEST_F(ColorantNameColor, OtherNamesComeFromTheCatalogue)
{
    Color_value v = before();
    EXPECT_EQ(cval_from_colorant_name(&v, "warm red"), 1U);
    EXPECT_EQ(cval_name(&v), "Warm Red");
    EXPECT_EQ(v.definition, (Cval_four{90.0F, 75.0F, 0.0F, 0.0F}));
    EXPECT_EQ(cval_from_colorant_name(&v, "Yellow"), 1U);
    EXPECT_TRUE(cval_equal(&v, &cval_static_colors().yellow)) << "process names never ask the catalogue";

    // Names the catalogue lacks, a short "Gra" among them, leave the colour as it was.
    const Color_value original = before();
    for (const char* name : {"Gold", "Gra", "Yellowish"}) {
        Color_value missing = before();
        EXPECT_EQ(cval_from_colorant_name(&missing, name), zazo_unknowncolor) << name;
        EXPECT_TRUE(cval_equal(&missing, &original)) << name;
    }
}

}  // namespace
