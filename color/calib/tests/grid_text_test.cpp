// grid_read_text: the FLAGS header, decimal commas, the node order of the lines, header lines
// between nodes, and every way a file can fail, which leaves the grid as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "color/calib/grid_4d.h"
#include "tests/support/desc_literals.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

// A grid text with n points per axis whose node line i carries i in its first channel.
std::string numbered_grid(int n, const std::string& header)
{
    std::string text = header;
    // The text must hold one line for each of the n⁴ nodes; at 11 points that is 14641.
    const int count = n * n * n * n;
    for (int i = 0; i < count; ++i) {
        // A data line has two leading fields that do not go into the node, then four values in
        // percent.
        text += "Y" + std::to_string(i) + " x " + std::to_string(i) + " 0 0 100\n";
    }
    return text;
}

class Grid_text_file {
public:
    // folder_ is initialised before this body runs, even though it is declared at the end of the
    // class.
    explicit Grid_text_file(const std::string& text) { folder_.write("grid.txt", text); }
    Cond_value read(Grid_4d* grid, std::uint32_t* flags = nullptr) const
    {
        // The path needs a variable of its own: name is only a view, and a temporary would be gone
        // before the read.
        const std::u16string path = text_test::wide_path(folder_.path() + "/grid.txt");
        const String_desc name = text_test::view_w(path);
        return grid_read_text(&name, grid, flags);
    }

private:
    Temp_folder folder_{"lumora_grid"};
};

TEST(GridReadText, FlagsLineSetsTheSizeFromItsTopByte)
{
    struct Case {
        std::string header;
        int n;
        std::uint32_t flags;
    };
    // The top byte gives the points per axis and is taken off the flags returned: 0x05000003 means
    // 5 points and flags 3. A top byte of 0 falls back to 11 points, the same as a file without
    // the line.
    const Case cases[] = {
        {"! a grid\n## FLAGS\t: 0x05000003\n", 5, 3},
        {"## FLAGS\t: 0x00000003\n", 11, 3},
        {"; no flags\n# comment\n", 11, 0xABCDEF},  // flags out untouched without the line
        {"## OTHER\t: 0x05000003\n", 11, 0xABCDEF},
    };
    for (const Case& c : cases) {
        const Grid_text_file file(numbered_grid(c.n, c.header));
        Grid_4d grid;
        // A marker value that no header here contains shows whether the reader wrote to flags at
        // all.
        std::uint32_t flags = 0xABCDEF;
        ASSERT_EQ(file.read(&grid, &flags), 1U) << c.header;
        EXPECT_EQ(grid.n(), c.n);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(GridReadText, LinesFillNodesFirstIndexFastestInPercent)
{
    // The comma in 10,5 is a decimal sign and not a separator, so the line still has its six
    // fields and the first value is stored as 0.105.
    std::string text = "## FLAGS\t: 0x02000000\nY0 x 10,5 20 30 40\n";
    for (int i = 1; i < 16; ++i) {
        // The extra line stands before node 5. If it were counted as a node, the values from there
        // on would move up by one.
        text += (i == 5 ? "; between nodes\n" : "");
        text += "Y" + std::to_string(i) + " x " + std::to_string(i) + " 0 0 0\n";
    }
    const Grid_text_file file(text);
    Grid_4d grid;
    ASSERT_EQ(file.read(&grid), 1U);
    ASSERT_EQ(grid.n(), 2);
    const float* first = grid.node_ptr(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(first[0], 0.105F);
    EXPECT_FLOAT_EQ(first[1], 0.2F);
    EXPECT_FLOAT_EQ(first[2], 0.3F);
    EXPECT_FLOAT_EQ(first[3], 0.4F);
    EXPECT_FLOAT_EQ(grid.node_ptr(1, 0, 0, 0)[0], 0.01F);
    EXPECT_FLOAT_EQ(grid.node_ptr(0, 1, 0, 0)[0], 0.02F);
    EXPECT_FLOAT_EQ(grid.node_ptr(1, 0, 1, 0)[0], 0.05F);  // after the header line
    EXPECT_FLOAT_EQ(grid.node_ptr(1, 1, 1, 1)[0], 0.15F);
}

TEST(GridReadText, FailuresLeaveTheGridAsItWas)
{
    const std::string two = "## FLAGS\t: 0x02000000\n";
    const std::string good = "a b 1 2 3 4\n";
    // A grid of 2 points needs 16 lines. These 15 let a bad line come either first or last, and
    // the last position checks that nodes already read do not reach the grid.
    std::string fifteen;
    for (int i = 0; i < 15; ++i) {
        fifteen += good;
    }
    struct Case {
        const char* what;
        std::string text;
        Cond_value status;
    };
    // 0xFF announces 255 points, over 4 billion nodes, yet the two lines must end in rms_eof and
    // not in a failed allocation. 1e99 and -3.5e38 are finite as doubles but overflow a float, so
    // the range check has to be made against float. An empty line is no header line and fails as a
    // data line without fields.
    const Case cases[] = {
        {"only header lines", "! header\n## FLAGS\t: 0x02000000\n", rms_eof},
        {"empty file", "", rms_eof},
        {"ends before the last node", two + fifteen, rms_eof},
        {"a large grid announced, two lines given", "## FLAGS\t: 0xFF000000\n" + good + good, rms_eof},
        {"five fields", two + "a b 1 2 3\n" + fifteen, prlm_failed_load_cc},
        {"a word for a number", two + fifteen + "a b 1 two 3 4\n", prlm_failed_load_cc},
        {"not a number", two + "a b nan 2 3 4\n" + fifteen, prlm_failed_load_cc},
        {"infinite", two + "a b 1 2 3 1e99\n" + fifteen, prlm_failed_load_cc},
        {"beyond the float range", two + fifteen + "a b 1 -3.5e38 3 4\n", prlm_failed_load_cc},
        {"infinity", two + "a b 1 2 -Infinity 4\n" + fifteen, prlm_failed_load_cc},
        {"an empty data line", two + "\n" + fifteen, prlm_failed_load_cc},
        {"a grid of one point", "## FLAGS\t: 0x01000000\n" + good, prlm_failed_load_cc},
    };
    for (const Case& c : cases) {
        const Grid_text_file file(c.text);
        Grid_4d grid;
        // The size differs from those the texts announce, so a reader that resized the grid before
        // it had read all lines would be caught by n().
        ASSERT_EQ(grid.set_size(3), 1);
        grid.set_identity();
        EXPECT_EQ(file.read(&grid), c.status) << c.what;
        EXPECT_EQ(grid.n(), 3) << c.what;
        EXPECT_EQ(grid.node_ptr(2, 0, 0, 0)[0], 1.0F) << c.what;
    }
    Grid_4d grid;
    const std::u16string missing = u"/nonexistent/lumora/grid.txt";
    const String_desc name = text_test::view_w(missing);
    // Only failure as such is checked here, not a particular status.
    EXPECT_FALSE(cond_ok(grid_read_text(&name, &grid, nullptr)));
}

TEST(GridReadText, NumbersReadAsTheOtherTextFormatsReadThem)
{
    // A number too small for a float reads 0, as in every text format, where such a line used to
    // refuse the file; a '+' before a number is passed over.
    std::string text = "## FLAGS\t: 0x02000000\nY0 x 1e-50 +20 -0 4e1\n";
    for (int i = 1; i < 16; ++i) {
        text += "Y x 0 0 0 0\n";
    }
    const Grid_text_file file(text);
    Grid_4d grid;
    ASSERT_EQ(file.read(&grid), 1U);
    const float* first = grid.node_ptr(0, 0, 0, 0);
    EXPECT_EQ(first[0], 0.0F);
    EXPECT_FLOAT_EQ(first[1], 0.2F);
    EXPECT_EQ(first[2], 0.0F);
    EXPECT_FLOAT_EQ(first[3], 0.4F);
}

TEST(GridReadText, ASizeEqualToTheGridsKeepsItsStoredAxes)
{
    const Grid_text_file file(numbered_grid(2, "## FLAGS\t: 0x02000000\n"));
    Grid_4d grid;
    ASSERT_EQ(grid.set_size(2), 1);
    const float axis[2] = {0.0F, 100.0F};
    // The axes are stored before the read, and the file announces the same 2 points, so the nodes
    // are replaced while the axes remain.
    ASSERT_EQ(grid.set_axis(axis), 1);
    ASSERT_EQ(file.read(&grid), 1U);
    EXPECT_NE(grid.axes(), nullptr);
    EXPECT_FLOAT_EQ(grid.node_ptr(1, 1, 1, 1)[0], 0.15F);
}

}  // namespace
