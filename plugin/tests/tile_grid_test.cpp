// Page tile grids: the cell geometry the tile loader ranks by, and grids built from real proofs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugin/proof_status.h"
#include "plugin/tests/proof_fixture.h"
#include "plugin/report_status.h"
#include "plugin/tile_grid.h"
#include "rtl/text/text_encoding.h"
#include "tests/support/wide_text.h"
#include "tests/support/wide_path.h"

namespace {

// Tiles of 1024 pixels at 300 dpi: 245.76 points square.
Tile_grid a4_grid(float left = 0.0F, float bottom = 0.0F)
{
    Tile_grid grid;
    grid.page_left = left;
    grid.page_bottom = bottom;
    grid.tile_width = 1024;
    grid.tile_height = 1024;
    grid.tile_dpi = 300.0F;
    grid.resolution_dpi = 150.0F;
    grid.columns = 3;
    grid.rows = 4;
    return grid;
}

TEST(Tile_geometry, CellOfAPointCountsFromThePageOriginAndGoesNegativeBeforeIt)
{
    struct Case {
        float x, y;
        std::int32_t column, row;
    } cases[] = {
        {0.0F, 0.0F, 0, 0},
        {245.0F, 245.0F, 0, 0},
        {245.77F, 0.0F, 1, 0},
        {595.0F, 842.0F, 2, 3},
        {-0.5F, 10.0F, -1, 0},
        {10.0F, -300.0F, 0, -2},
        {1e30F, -1e30F, 2147483647, -2147483647 - 1},
    };
    const Tile_grid grid = a4_grid();
    for (const auto& c : cases) {
        std::int32_t column = 99;
        std::int32_t row = 99;
        grid.cell_at(c.x, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
    // A media box that does not start at 0, 0 moves the cells with it.
    const Tile_grid moved = a4_grid(100.0F, 50.0F);
    std::int32_t column = 0;
    std::int32_t row = 0;
    moved.cell_at(100.0F, 50.0F, &column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    moved.cell_at(99.0F, 49.0F, &column, &row);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
}

TEST(Tile_geometry, VisibleShareWeighsTheTileByItsVisiblePart)
{
    const Tile_grid grid = a4_grid();
    const float w = 245.76F;
    const double full = static_cast<double>(w) * w;
    struct Case {
        const char* name;
        Tile_rect visible;
        std::int32_t column, row;
        double share;
    } cases[] = {
        {"whole tile visible", {0, 0, 600, 900}, 0, 0, full},
        {"left half cut", {w / 2, 0, 600, 900}, 0, 0, full / 2},
        {"right quarter shown", {0, 0, w + w / 4, 900}, 1, 0, full / 4},
        // Each clipped side contributes its own factor (w - 10) / w: a ranking, not the exact area.
        {"top and bottom clipped", {0, w + 10, 600, 2 * w - 10}, 0, 1, (w - 10.0) * (w - 10.0)},
        {"entirely right of the view", {0, 0, 100, 900}, 1, 0, 0.0},
        {"entirely below the view", {0, w, 600, 900}, 0, 0, 0.0},
        {"touching edge only", {w, 0, 600, 900}, 0, 0, 0.0},
        {"negative cell", {-1000, -1000, 1000, 1000}, -1, 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(grid.visible_share(c.visible, c.column, c.row), c.share, full * 1e-5) << c.name;
    }
}

TEST(Tile_geometry, CoverageIsReachedOnlyInsideTheGrid)
{
    Tile_grid grid = a4_grid();
    EXPECT_EQ(grid.coverage_at(0, 0), nullptr);  // not built
    std::uint8_t map[12] = {};
    grid.coverage = map;
    EXPECT_EQ(grid.coverage_at(2, 3), &map[11]);
    EXPECT_EQ(grid.coverage_at(1, 2), &map[7]);
    EXPECT_EQ(grid.coverage_at(3, 0), nullptr);
    EXPECT_EQ(grid.coverage_at(0, 4), nullptr);
    EXPECT_EQ(grid.coverage_at(-1, 0), nullptr);
    grid.coverage = nullptr;
}

TEST(Tile_geometry, BaseLocationLosesAFinalPdfEndingInAnyCase)
{
    struct Case {
        const char* path;
        const char16_t* base;
    } cases[] = {
        {"C:\\Proofs\\Job.PDF", u"C:\\Proofs\\Job"},
        {"/srv/proofs/job.pdf", u"/srv/proofs/job"},
        {"http://host/p/Job.Pdf", u"http://host/p/Job"},
        {"/srv/proofs/job.pdf.bak", u"/srv/proofs/job.pdf.bak"},
        {".pdf", u""},
        {"M\xFCller.pdf", u"M\u00FCller"},  // ANSI text
    };
    for (const auto& c : cases) {
        String_desc base(dsc_type_w);
        tile_base_from_path(c.path, &base);
        EXPECT_EQ(std::u16string(dsc_cstr_w(&base)), std::u16string(c.base)) << c.path;
    }
}

TEST(Tile_geometry, GridArrayFreesWhatItsGridsHold)
{
    // Run under the sanitizer: a leak or a double free of coverage maps or bases fails here.
    Tile_grid_array grids;
    grids.set_size(3);
    grids[1].coverage = new std::uint8_t[12]();
    dsc_decode_ansi_cstr_w(&grids[1].base, "/tiles/job");
    grids.set_size(40);  // moves the built grid
    EXPECT_NE(grids[1].coverage, nullptr);
    EXPECT_EQ(grids[0].coverage, nullptr);
    grids.set_at_grow(41, grids[1]);
    EXPECT_NE(grids[41].coverage, grids[1].coverage);
    grids.set_size(1);
}

// ---- Grids of real proofs.
class Page_grids : public Proof_test {
protected:
    void SetUp() override
    {
        Proof_test::SetUp();
        use_display({});
    }

    static const proof_fixture::Bytes& print_profile()
    {
        static const proof_fixture::Bytes bytes = proof_fixture::linear_rgb_profile(5, 25.0);
        return bytes;
    }

    // A valid proof with these entries added, evaluated by `status`.
    host_abi::Doc evaluated(Proof_status* status, const std::vector<proof_fixture::Entry>& entries,
                            const std::string& name = "Job.PDF")
    {
        proof_fixture::Proof proof = proof_fixture::standard_proof(print_profile());
        for (const auto& e : entries) proof_fixture::set_entry(&proof, e.key, e.bytes);
        host_abi::Doc d = open_proof(proof, name);
        EXPECT_NE(proof_evaluate_document(status, d), proof_state_none);
        return d;
    }
};

TEST_F(Page_grids, A4PageWithDefaultTilesHasThreeColumnsAndFourRows)
{
    Proof_status status;
    host_abi::Doc d = evaluated(&status, {});
    Tile_grid* grid = tile_page_grid(&status, d, 0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns, 3);
    EXPECT_EQ(grid->rows, 4);
    EXPECT_FLOAT_EQ(grid->page_left, 0.0F);
    EXPECT_FLOAT_EQ(grid->page_bottom, 0.0F);
    EXPECT_FLOAT_EQ(grid->resolution_dpi, 150.0F);
    EXPECT_EQ(grid->tile_width, 1024);
    ASSERT_NE(grid->coverage, nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(grid->coverage[i], 0);
    // The document's file without its ending.
    const std::string expected = (folder / "Job").string();
    EXPECT_EQ(std::u16string(dsc_cstr_w(&grid->base)), text_test::wide_path(expected));

    // Asked again: the same grid, not built anew from the page (whose box now differs).
    grid->coverage[5] = 1;
    view().doc->pages.at(0).replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 100 100]"));
    EXPECT_EQ(tile_page_grid(&status, d, 0), grid);
    EXPECT_EQ(grid->columns, 3);
    EXPECT_EQ(grid->coverage[5], 1);
    EXPECT_EQ(tile_built_grid(&status, d, 0), grid);
}

// Tiles pasted in an earlier session are part of the page: their cells are marked when the grid is
// built. Only an upright image at a cell's corner, no larger than a tile, counts as one.
TEST_F(Page_grids, CellsWhoseTileThePageAlreadyShowsAreMarked)
{
    Proof_status status;
    host_abi::Doc d = evaluated(&status, {});
    QPDF& pdf = *view().doc->pdf;
    auto page = view().doc->pages.at(0);
    auto image = QPDFObjectHandle::newStream(&pdf, "tile");
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    auto form = QPDFObjectHandle::newStream(&pdf, "");
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    xobjects.replaceKey("/Fm1", form);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    std::string nested;  // deeper than the viewer follows: the reading stops there
    for (int i = 0; i < 300; ++i) nested += "q ";
    nested += "245.76 0 0 245.76 491.52 0 cm /Im1 Do\n";
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(
                        &pdf,
                        "Q\n"                                                           // unbalanced: ignored
                        "q 595 0 0 842 0 0 cm /Im1 Do Q\n"                              // the page's own picture
                        "q 245.76 0 0 245.76 245.76 491.52 cm /Im1 Do Q\n"              // cell (1, 2)
                        "q 2 0 0 2 0 0 cm q 61.44 0 0 30.72 0 122.88 cm /Im1 Do Q Q\n"  // half-size tile of cell (0, 1)
                        "q 100 0 0 100 491.52 0 cm /Fm1 Do Q\n"              // a form at cell (2, 0)'s corner
                        "q 245.76 0 0 245.76 10 737.28 cm /Im1 Do Q\n"       // beside cell (0, 3)'s corner
                        "q 0 245.76 -245.76 0 737.28 737.28 cm /Im1 Do Q\n"  // turned
                        "/Missing Do\n" +
                            nested));
    Tile_grid* grid = tile_page_grid(&status, d, 0);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columns * grid->rows, 12);
    std::vector<int> marked;
    for (int i = 0; i < 12; ++i) {
        if (grid->coverage[i] != 0) marked.push_back(i);
    }
    EXPECT_EQ(marked, (std::vector<int>{1 * 3 + 0, 2 * 3 + 1}));
}

// A web address or an absolute path is the producer's own storage and is used as it stands. Any
// other location is read against the proof's folder (never the viewer's current one) and may not
// climb out of it; one that would gets no grid, and the record says so for the report.
TEST_F(Page_grids, DeclaredLocationIsReadAgainstTheProofsFolder)
{
    const std::string beside = folder.path() + "/";
    struct Case {
        std::string location;
        std::string base;    // empty: no grid
        std::string inside;  // the folder the tiles must lie in, empty: any
    };
    const Case cases[] = {
        {"", beside + "Job", beside},  // none: beside the proof
        {"http://tiles.example/job.pdf", "http://tiles.example/job.pdf", ""},
        {"/srv/tiles/job", "/srv/tiles/job", ""},
        {"\\\\server\\tiles\\job", "\\\\server\\tiles\\job", ""},
        {"D:\\tiles\\job", "D:\\tiles\\job", ""},
        {"tiles/job", beside + "tiles/job", beside},
        {"./tiles\\..\\job", beside + "./tiles\\..\\job", beside},
        {"..", "", ""},
        {"../outside/stolen", "", ""},
        {"tiles/../../outside/stolen", "", ""},
        {"tiles\\..\\..\\stolen", "", ""},
        {"D:stolen", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Proof_status status;
        host_abi::Doc d = evaluated(&status, {{"Vrk_Lumora_TileLocationURL", c.location}});
        const Proof_record* record = proof_find_record(&status, d);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->tile_location_refused != 0, c.base.empty());
        Tile_grid* grid = tile_page_grid(&status, d, 0);
        String_desc report(dsc_type_w);
        report_proof_lines(&status, d, &report);
        const std::u16string why = u"   Tiles not loaded, their location leads out of the proof's folder: " +
                                   text_test::widen(c.location) + u"\r\n";
        EXPECT_EQ(std::u16string(dsc_cstr_w(&report)).find(why) != std::u16string::npos, c.base.empty());
        if (c.base.empty()) {
            EXPECT_EQ(grid, nullptr);
        } else {
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(std::u16string(dsc_cstr_w(&grid->base)), text_test::wide_path(c.base));
            EXPECT_EQ(std::u16string(dsc_cstr_w(&grid->folder)), text_test::wide_path(c.inside));
        }
        ASSERT_TRUE(viewer.close());
    }
}

TEST_F(Page_grids, NoGridForMissingRecordsPagesOrUnusableSizes)
{
    Proof_status status;
    host_abi::Doc d = evaluated(&status, {});
    EXPECT_EQ(tile_page_grid(&status, nullptr, 0), nullptr);
    EXPECT_EQ(tile_page_grid(&status, d, -1), nullptr);
    EXPECT_EQ(tile_page_grid(&status, d, 1), nullptr);   // the proof has one page
    EXPECT_EQ(tile_built_grid(&status, d, 0), nullptr);  // nothing built yet

    Proof_status other;
    EXPECT_EQ(tile_page_grid(&other, d, 0), nullptr);  // no record there

    // A document may declare absurd tile sizes; they make no grid rather than a huge one.
    Proof_record* record = proof_find_record(&status, d);
    ASSERT_NE(record, nullptr);
    for (float dpi : {0.0F, -300.0F, NAN, INFINITY, 1e9F}) {
        record->tile_dpi = dpi;
        EXPECT_EQ(tile_page_grid(&status, d, 0), nullptr) << dpi;
    }
    record->tile_dpi = 300.0F;
    record->tile_width = 1;
    record->tile_height = 1;  // 1 pixel at 300 dpi: about 4.4 million cells on an A4 page
    EXPECT_EQ(tile_page_grid(&status, d, 0), nullptr);
    record->tile_width = 0;
    EXPECT_EQ(tile_page_grid(&status, d, 0), nullptr);
    record->tile_width = 1024;
    record->tile_height = 1024;
    record->resolution_dpi = 0.0F;
    EXPECT_EQ(tile_page_grid(&status, d, 0), nullptr);
    record->resolution_dpi = 150.0F;
    EXPECT_NE(tile_page_grid(&status, d, 0), nullptr);
}

}  // namespace
