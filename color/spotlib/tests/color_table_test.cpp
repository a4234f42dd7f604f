/*
 * Checks a colour table kept as a line-based text file, and its columns and rows in memory. The
 * file tests write bytes to a temporary folder, read them through a table bound to that path, and
 * compare title, columns, rows and messages after conversion to plain standard types. A read gives
 * 1 when no line was in error, 0 when messages were collected, even though good rows are kept, and
 * another status when the file is missing. The write tests go the other way, comparing the saved
 * bytes and reading them back, or making the save fail. The last test needs no file at all.
 */
#include "color/spotlib/color_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/desc_literals.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

using text_test::str_n;

// A table row as plain values, so that expected rows can be written as literals. The defaulted
// comparison is exact on the floats, with no tolerance, so an expected value has to be the very
// float the parser yields.
struct Row {
    std::string name;
    std::vector<float> values;
    bool operator==(const Row&) const = default;
};

// Copies the rows in table order, so a comparison of the result checks the order as well as the
// contents.
std::vector<Row> rows_of(const Color_table& table)
{
    std::vector<Row> rows;
    for (const auto& row : table.rows) {
        rows.push_back({str_n(row->name), std::vector<float>(row->values.begin(), row->values.end())});
    }
    return rows;
}

std::vector<std::string> texts(const Desc_array_n& lines)
{
    std::vector<std::string> out;
    for (const String_desc& line : lines) {
        out.push_back(str_n(line));
    }
    return out;
}

// Every test gets a fixture of its own and so its own folder_, while the cases looped over inside
// one test share it.
class ColorTable : public ::testing::Test {
protected:
    // A table over a file of the folder holding the bytes.
    Ctab_ref table_with(const std::string& bytes, const std::string& name = "inks.vkr")
    {
        // Looped cases come here again with the same default name, so each write has to replace
        // the bytes of the case before.
        folder_.write(name, bytes);
        return Ctab_ref(ctab_new(&text_test::W(path(name))));
    }
    std::u16string path(const std::string& name) const { return text_test::wide_path(folder_ / name); }

    Temp_folder folder_{"ctab"};
};

// The sample mixes CRLF and LF line ends and starts with a byte order mark, which must not end up
// in the first comment. The title is the first line that is not a comment, trimmed of its blanks.
TEST_F(ColorTable, ReadsEveryPartOfAFile)
{
    const Ctab_ref table = table_with(
        "\xEF\xBB\xBF; made by hand\r\n"
        "  Special inks  \r\n"
        "Copyright :  Kelm 2031 \r\n"
        "BEGIN_ALIAS_NAMES\r\n"
        "Weiss=White\r\n"
        "=nothing\r\n"
        "no alias here\r\n"
        "END_ALIAS_NAMES\r\n"
        "; between blocks\n"
        "BEGIN_DATA_FORMAT\n"
        "Sample_ID:\tCMYK_C CMYK_M\tCMYK_Y  CMYK_K\n"
        "END_DATA_FORMAT\n"
        "IGNORED_KEYWORD\n"
        "BEGIN_DATA\n"
        "Opaque White : 0 0 0 0\n"
        "\"Gold Leaf\" : 1 2 3 4\n"
        "(Silver) :\t12,5 1e1 -3 x\n"
        "; inside the data\n"
        "\n"
        "END_DATA\n");
    // The status is 1 although the sample holds an unknown keyword, an alias without a left side
    // and a line without '=': these are dropped without a message.
    EXPECT_EQ(ctab_read(table.get()), 1U) << str_n(table->messages);
    EXPECT_EQ(str_n(table->title), "Special inks");
    EXPECT_EQ(str_n(table->copyright), "Kelm 2031");
    EXPECT_EQ(texts(table->comments),
              (std::vector<std::string>{"; made by hand", "; between blocks", "; inside the data"}));
    EXPECT_EQ(texts(table->aliases), std::vector<std::string>{"Weiss=White"});
    EXPECT_EQ(texts(table->columns), (std::vector<std::string>{"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}));
    // The ':' after Sample_ID lets "Opaque White" keep its blank, and enclosing quotes or brackets
    // are taken off the names. In the Silver row "12,5" reads as 12.5, "1e1" as 10, and "x", which
    // is no number, still counts as a component with the value 0.
    EXPECT_EQ(
        rows_of(*table),
        (std::vector<Row>{{"Opaque White", {0, 0, 0, 0}}, {"Gold Leaf", {1, 2, 3, 4}}, {"Silver", {12.5F, 10, -3, 0}}}))
        << str_n(table->messages);
}

// Errors do not stop the reading here: Blue follows the faulty row Two and is still stored. The
// second format is refused as a whole, so rows go on being checked against the three columns of
// the first.
TEST_F(ColorTable, ReportsBadLinesAndKeepsTheGoodRows)
{
    const Ctab_ref table = table_with(
        "BEGIN_DATA\n"  // the first line is the title, whatever it says
        "BEGIN_DATA_FORMAT\n"
        "Sample_ID LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\n"
        "BEGIN_DATA_FORMAT\n"
        "Sample_ID LAB_A\n"
        "END_DATA_FORMAT\n"
        "BEGIN_DATA\n"
        "Red 50 60 40\n"
        "Two 1 2\n"
        "Blue 30 10 -60\n"
        "END_DATA\n");
    EXPECT_EQ(ctab_read(table.get()), 0U);
    EXPECT_EQ(str_n(table->title), "BEGIN_DATA");
    EXPECT_EQ(rows_of(*table), (std::vector<Row>{{"Red", {50, 60, 40}}, {"Blue", {30, 10, -60}}}));
    const std::string file = text_test::narrow(path("inks.vkr"));
    EXPECT_EQ(str_n(table->messages), "File " + file + "(line 6):more than one DATA_FORMAT-definition\r\n" + "File " +
                                          file + "(line 10):expected 3 components but found 2 in DATA-definition");
}

// Each case breaks one rule: a format line needs something after Sample_ID, the keyword is matched
// with its case, and a row needs a name before its ':'.
TEST_F(ColorTable, DataFormatErrors)
{
    struct Case {
        const char* format;
        const char* row;
        const char* message;
    };
    const Case cases[] = {
        {"Sample_ID", "x 1", "expected \":\" in DATA_FORMAT-definition"},
        {"SAMPLE_ID : A", "x 1", "expected \"Sample_ID\" in DATA_FORMAT-definition"},
        {"Sample_ID : A", ": 1", "expected \"Color Name\" in BEGIN_DATA-definition"},
    };
    for (const Case& c : cases) {
        const Ctab_ref table = table_with(std::string("T\nBEGIN_DATA_FORMAT\n") + c.format +
                                          "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + c.row + "\nEND_DATA\n");
        EXPECT_EQ(ctab_read(table.get()), 0U) << c.format;
        const std::string messages = str_n(table->messages);
        // A search, not an equality, because the row after a refused format may add a message of
        // its own. The rfind from position 0 can match only at the start, so the text must begin
        // with the file prefix.
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_NE(messages.rfind("File ", 0), std::string::npos) << messages;
    }
}

// Every row holds one value per column: a row before the data format has no columns to hold its
// values, and a format after rows would leave them with fewer values than it names. Both lines are
// refused, with the file's name and the line.
TEST_F(ColorTable, DataAndFormatOutOfOrder)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> columns;
        std::vector<Row> rows;
        std::vector<std::pair<int, std::string>> errors;  // line and message
    };
    const std::string before = "expected DATA_FORMAT-definition before BEGIN_DATA-definition";
    const std::string after = "DATA_FORMAT-definition after BEGIN_DATA-definition";
    const std::string again = "more than one DATA_FORMAT-definition";
    const std::vector<Case> cases{
        {"a row without values, then the format",
         "Title\nBEGIN_DATA\nGold\nEND_DATA\nBEGIN_DATA_FORMAT\nSample_ID CMYK_C CMYK_M CMYK_Y CMYK_K\n"
         "END_DATA_FORMAT\n",
         {},
         {},
         {{3, before}, {6, after}}},
        {"a row with values, then the format",
         "T\nBEGIN_DATA\nGold 1 2\nEND_DATA\nBEGIN_DATA_FORMAT\nSample_ID A B\nEND_DATA_FORMAT\n",
         {},
         {},
         {{3, before}, {6, after}}},
        {"a format without columns, its rows, then a format with columns",
         "T\nBEGIN_DATA_FORMAT\nSample_ID :\nEND_DATA_FORMAT\nBEGIN_DATA\nGold :\nEND_DATA\n"
         "BEGIN_DATA_FORMAT\nSample_ID : A\nEND_DATA_FORMAT\n",
         {},
         {{"Gold", {}}},
         {{9, again}}},
        {"an empty data block before the format",
         "T\nBEGIN_DATA\nEND_DATA\nBEGIN_DATA_FORMAT\nSample_ID A\nEND_DATA_FORMAT\nBEGIN_DATA\nGold 1\nEND_DATA\n",
         {"A"},
         {{"Gold", {1}}},
         {}},
    };
    const std::string file = text_test::narrow(path("inks.vkr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ctab_ref table = table_with(c.bytes);
        EXPECT_EQ(ctab_read(table.get()), c.errors.empty() ? 1U : 0U);
        EXPECT_EQ(texts(table->columns), c.columns);
        EXPECT_EQ(rows_of(*table), c.rows);
        std::string messages;
        // Rebuilds the complete message text. Since it is compared for equality, an extra message
        // fails the case just as a missing one does.
        for (const auto& [line, message] : c.errors) {
            messages +=
                (messages.empty() ? "" : "\r\n") + ("File " + file + "(line " + std::to_string(line) + "):") + message;
        }
        EXPECT_EQ(str_n(table->messages), messages);
    }
}

// Without the ':' after Sample_ID a row's name ends at its first blank.
TEST_F(ColorTable, RowsSplitAtBlanksWithoutTheSeparator)
{
    // "(Deep Red) 1" splits into the name "(Deep" and the two values "Red)" and "1", one more than
    // the single column allows, and "Deep Red 1" fails the same way. Gold passes, as a tab
    // separates like a blank and the quotes are still taken off.
    const Ctab_ref table = table_with(
        "T\nBEGIN_DATA_FORMAT\nSample_ID A\nEND_DATA_FORMAT\nBEGIN_DATA\n(Deep Red) 1\nDeep Red 1\n\"Gold\"\t2\n"
        "END_DATA\n");
    EXPECT_EQ(ctab_read(table.get()), 0U);
    EXPECT_EQ(rows_of(*table), (std::vector<Row>{{"Gold", {2}}}));
}

// A line is one line whatever its length: the rest of a long row or comment never reads as a row of
// its own. A line of the longest length reads; a longer one is a line in error that ends the reading.
TEST_F(ColorTable, ALineIsOneLineWhateverItsLength)
{
    const std::string head =
        "T\nBEGIN_DATA_FORMAT\nSample_ID : CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    // Fills the text up with blanks to exactly the given length, which changes only the line's
    // length and not what it says.
    const auto padded = [](std::string text, std::size_t length) {
        text.resize(length, ' ');
        return text;
    };
    struct Case {
        const char* what;
        std::string bytes;
        Cond_value status;
        std::vector<Row> rows;
        std::vector<std::string> comments;
    };
    const std::string gold = padded("Gold : 10 20 30 40", ctab_line_max);
    const std::string comment = padded(";", ctab_line_max);
    // The line end does not count towards the limit: the longest row passes with CRLF after it,
    // and with no line end at all. In the longer lines "Fake : 99 99 99 99" starts exactly where a
    // buffer of the longest length would be full, so a reader working in pieces would take it for
    // a valid row. In the last case Late must be missing, as reading stops at the long line.
    const std::vector<Case> cases{
        {"a row of the longest length", head + gold + "\r\nEND_DATA\n", 1, {{"Gold", {10, 20, 30, 40}}}, {}},
        {"a comment of the longest length", head + comment + "\nEND_DATA\n", 1, {}, {";"}},
        {"a longest row ending the file", head + gold, 1, {{"Gold", {10, 20, 30, 40}}}, {}},
        {"a longer row", head + gold + "Fake : 99 99 99 99\nEND_DATA\n", 0, {}, {}},
        {"a longer comment", head + comment + "Fake : 99 99 99 99\nEND_DATA\n", 0, {}, {}},
        {"the rows before a longer line stay",
         head + "Good : 1 2 3 4\n" + std::string(10000, 'x') + "\nLate : 5 6 7 8\nEND_DATA\n",
         0,
         {{"Good", {1, 2, 3, 4}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ctab_ref table = table_with(c.bytes);
        EXPECT_EQ(ctab_read(table.get()), c.status) << str_n(table->messages);
        EXPECT_EQ(rows_of(*table), c.rows);
        if (c.status == 1) {
            // Comments are trimmed like every line.
            EXPECT_EQ(texts(table->comments), c.comments);
        } else {
            const std::string line = c.rows.empty() ? "6" : "7";
            EXPECT_EQ(str_n(table->messages), "File " + text_test::narrow(path("inks.vkr")) + "(line " + line +
                                                  "):line longer than 4095 bytes");
        }
    }
}

TEST_F(ColorTable, MissingFileLeavesTheTableAlone)
{
    // Creating a table for an absent file succeeds. The missing file shows only when it is read.
    const Ctab_ref table(ctab_new(&text_test::W(path("absent.vkr"))));
    EXPECT_EQ(ctab_read(table.get()), rms_fnf);
    EXPECT_TRUE(table->rows.empty());
}

TEST_F(ColorTable, WritesWhatItReadsBack)
{
    const Ctab_ref table(ctab_new(&text_test::W(path("out.vkr"))));
    dsc_assign_cstr_n(&table->copyright, "Kelm");
    String_desc line;
    dsc_assign_cstr_n(&line, "; note");
    table->comments.add(line);
    dsc_assign_cstr_n(&line, "Weiss=White");
    table->aliases.add(line);
    EXPECT_EQ(ctab_add_column(table.get(), "LAB_L", -1), 0);
    // The CMYK columns go in front of the LAB_L column already there, so in the rows below
    // values[0] is CMYK_C and values[4] is LAB_L.
    ctab_add_cmyk_columns(table.get());
    // One name for each way of writing it: brackets around a name that has brackets or quotes
    // itself, quotes around one with a leading blank, a ':' or no characters, and nothing around a
    // plain one.
    const std::vector<std::string> names = {"(Boxed)", " Lead", "Say \"hi\"", "Plain", "a:b", ""};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A new row gets one value per column the table has at that moment, so the columns have to
        // be complete first.
        auto row = ctab_new_row(table.get());
        dsc_assign_cstr_n(&row->name, names[i].c_str());
        row->values[0] = 12.345F;
        row->values[4] = 50.0F + static_cast<float>(i);
        (void)ctab_insert_row(table.get(), -1, *row);
    }
    EXPECT_EQ(ctab_write(table.get()), 1U);
    // The title was never set, so a placeholder takes its line; otherwise the next line would be
    // read as the title. Numbers are rounded on the way out, 12.345 to 12.35.
    EXPECT_EQ(folder_.read("out.vkr"),
              "*no*name*\r\nCopyright: Kelm\r\n; note\r\nBEGIN_ALIAS_NAMES\r\nWeiss=White\r\nEND_ALIAS_NAMES\r\n"
              "BEGIN_DATA_FORMAT\r\nSample_ID\t:\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\r\nEND_DATA_FORMAT\r\n"
              "BEGIN_DATA\r\n"
              "((Boxed))\t:\t12.35\t0\t0\t0\t50\r\n"
              "\" Lead\"\t:\t12.35\t0\t0\t0\t51\r\n"
              "(Say \"hi\")\t:\t12.35\t0\t0\t0\t52\r\n"
              "Plain\t:\t12.35\t0\t0\t0\t53\r\n"
              "\"a:b\"\t:\t12.35\t0\t0\t0\t54\r\n"
              "\"\"\t:\t12.35\t0\t0\t0\t55\r\n"
              "END_DATA\r\n");

    const Ctab_ref back(ctab_new(&text_test::W(path("out.vkr"))));
    // 0 because of the "a:b" row alone; the other five rows are stored.
    EXPECT_EQ(ctab_read(back.get()), 0U);
    EXPECT_EQ(str_n(back->title), "*no*name*");
    EXPECT_EQ(str_n(back->copyright), "Kelm");
    EXPECT_EQ(texts(back->columns), texts(table->columns));
    // Every name comes back except the one holding ':', which is cut there and so leaves its row with
    // too many values.
    std::vector<std::string> back_names;
    for (const Row& row : rows_of(*back)) {
        back_names.push_back(row.name);
    }
    EXPECT_EQ(back_names, (std::vector<std::string>{"(Boxed)", " Lead", "Say \"hi\"", "Plain", ""}));
    EXPECT_EQ(rows_of(*back)[3], (Row{"Plain", {12.35F, 0, 0, 0, 53}}));
    EXPECT_NE(str_n(back->messages).find("(line 15):expected 5 components but found 7"), std::string::npos)
        << str_n(back->messages);
}

TEST_F(ColorTable, AFailedSaveKeepsThePreviousFile)
{
    const Ctab_ref table(ctab_new(&text_test::W(path("out.vkr"))));
    ctab_add_cmyk_columns(table.get());
    const auto add_row = [&table](const std::string& name) {
        auto row = ctab_new_row(table.get());
        dsc_assign_cstr_n(&row->name, name.c_str());
        row->values[0] = 10.0F;
        (void)ctab_insert_row(table.get(), -1, *row);
    };
    add_row("First");
    ASSERT_EQ(ctab_write(table.get()), 1U);
    const std::string saved = folder_.read("out.vkr");

    // A disk that fills in the middle of the rows: the caller hears why, and the old table stays whole.
    for (int i = 0; i < 2000; ++i) {
        add_row("Ink " + std::to_string(i));
    }
    Cond_value status = 1;
    {
        // The block ends the limit before the checks that follow, so only the save runs under it.
        const File_size_limit limit(1024);
        status = ctab_write(table.get());
    }
    EXPECT_FALSE(cond_ok(status));
    EXPECT_NE(status, 0U) << "a failed save names its reason";
    EXPECT_EQ(folder_.read("out.vkr"), saved);
    // The folder may hold out.vkr and nothing else, so a partly written file under another name
    // would be counted here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1) << "a sibling was left";
}

TEST_F(ColorTable, ColumnAndRowOperations)
{
    const Ctab_ref table(ctab_new(&text_test::W(u"unused.vkr")));
    EXPECT_EQ(ctab_add_column(table.get(), "A", -1), 0);
    // An index beyond the end appends, as -1 does, and the result is the index the column really
    // got.
    EXPECT_EQ(ctab_add_column(table.get(), "B", 7), 1);
    auto row = ctab_new_row(table.get());
    row->values[0] = 1;
    row->values[1] = 2;
    dsc_assign_cstr_n(&row->name, "Red");
    // Returns the stored row, which is a copy: renaming *row to Blue afterwards leaves this one
    // Red. The pointer is used as the row's identity in the checks below.
    Ctab_row* red = ctab_insert_row(table.get(), 5, *row);
    dsc_assign_cstr_n(&row->name, "Blue");
    (void)ctab_insert_row(table.get(), 0, *row);
    EXPECT_EQ(ctab_add_column(table.get(), "a", 0), 0);  // exists, case ignored
    // Inserting a column also inserts a 0 at that place in every row, so {1, 2} becomes {1, 0, 2}
    // and the values stay under their columns.
    EXPECT_EQ(ctab_add_column(table.get(), "Mid", 1), 1);
    EXPECT_EQ(rows_of(*table), (std::vector<Row>{{"Blue", {1, 0, 2}}, {"Red", {1, 0, 2}}}));
    EXPECT_EQ(ctab_add_column(table.get(), "b", 0), 2);
    (void)ctab_add_column(table.get(), "B2", -1);
    String_desc name;
    ctab_column_name(table.get(), 3, &name);
    EXPECT_EQ(str_n(name), "B2");
    ctab_column_name(table.get(), 4, &name);
    EXPECT_EQ(str_n(name), "");

    // Two columns of one name: the later one is found.
    String_desc twin;
    dsc_assign_cstr_n(&twin, "a");
    // Added to the array directly, because ctab_add_column would return the existing "A" and add
    // nothing. The rows get no value for this fifth column.
    table->columns.add(twin);
    EXPECT_EQ(ctab_find_column(table.get(), "A"), 4);
    EXPECT_EQ(ctab_find_column(table.get(), "none"), -1);

    EXPECT_EQ(ctab_find_row(table.get(), "red", true), nullptr);
    // red is still the same row after Blue was put in front of it and columns were added, so
    // neither step moves stored rows in memory.
    EXPECT_EQ(ctab_find_row(table.get(), "red", false), red);
    EXPECT_EQ(ctab_get_row(table.get(), 1), red);
    EXPECT_EQ(ctab_get_row(table.get(), 2), nullptr);
    EXPECT_EQ(ctab_get_row(table.get(), -1), nullptr);

    auto wrong = ctab_new_row(table.get());  // five values for five columns
    EXPECT_EQ(ctab_set_row(table.get(), 0, *wrong), 1);
    // A row whose number of values differs from the number of columns is refused with 0, which
    // keeps one value per column.
    wrong->values.set_size(2);
    EXPECT_EQ(ctab_set_row(table.get(), 0, *wrong), 0);
    EXPECT_EQ(ctab_set_row(table.get(), 2, *row), 0);
    // Gives the index the row had, 1, and -1 once the table no longer holds it. The index form
    // then finds only row 0 left, so 1 is out of range.
    EXPECT_EQ(ctab_remove_row_ptr(table.get(), red), 1);
    EXPECT_EQ(ctab_remove_row_ptr(table.get(), red), -1);
    EXPECT_EQ(ctab_remove_row(table.get(), 1), -1);
    EXPECT_EQ(ctab_remove_row(table.get(), 0), 0);
    EXPECT_TRUE(table->rows.empty());

    // Counted references: the table lives while a holder has it.
    Color_table* second = ctab_add_ref(table.get());
    EXPECT_EQ(table->references, 2);
    // Release takes the address of the pointer and clears it, so this holder cannot go on using
    // the table. The table itself stays, because the Ctab_ref still counts as one reference.
    ctab_release(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(table->references, 1);
}

}  // namespace
