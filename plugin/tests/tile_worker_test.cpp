// High-resolution tiles end to end: a proof zoomed beyond its resolution, tiles served from files
// beside it or over HTTP from 127.0.0.1, the worker thread fetching them and the viewer's loop placing
// them in the page. And the JPEG frame reader the worker sizes tiles with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "viewer_internal.h"
#include "plugin/proof_status.h"
#include "plugin/report_status.h"
#include "plugin/resource_module.h"
#include "plugin/tests/proof_fixture.h"
#include "plugin/tests/sized_refusal.h"
#include "plugin/tile_grid.h"
#include "plugin/tile_worker.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_certificates.h"
#include "tests/support/wide_path.h"
#include "tests/support/wide_text.h"
#include "win/modules.h"
#include "win/wininet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes jpeg(int width, int height, int components = 4, std::uint8_t frame_marker = 0xC0)
{
    return proof_fixture::jpeg_head(width, height, components, frame_marker);
}

// How the report gives the size of a tile past the cap: tile_max_bytes in whole MiB.
std::u16string larger_than_the_cap()
{
    return u"larger than " + text_test::widen(std::to_string(tile_max_bytes / (1024U * 1024U))) + u" MiB";
}

TEST(Tile_jpeg, FrameHeaderGivesSizeAndComponents)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int found, width, height, components;
    };
    Bytes junk_first(300, 0x00);
    Bytes cmyk = jpeg(1024, 768);
    junk_first.insert(junk_first.end(), cmyk.begin(), cmyk.end());
    Bytes too_late(600, 0x00);
    too_late.insert(too_late.end(), cmyk.begin(), cmyk.end());
    Bytes cut = cmyk;
    cut.resize(2 + 18 + 16 + 69 + 6);  // inside the frame header
    Bytes no_count = cmyk;
    no_count.resize(2 + 18 + 16 + 69 + 9);  // the size is there, the component count not
    Bytes long_segment{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 0x00, 0x00};
    Bytes restart_interval{0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10};  // DRI
    const Bytes small = jpeg(5, 6);
    restart_interval.insert(restart_interval.end(), small.begin() + 2, small.end());
    // A JPG0 extension segment whose contents read like a frame header of 16 x 16 pixels.
    Bytes decoy{0xFF, 0xD8, 0xFF, 0xF0, 0x00, 0x0D, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x04, 0x00};
    decoy.insert(decoy.end(), small.begin() + 2, small.end());
    // Fill bytes before the frame header's code.
    Bytes filled = small;
    for (std::size_t i = 0; i + 1 < filled.size(); ++i) {
        if (filled[i] == 0xFF && filled[i + 1] == 0xC0) {
            filled.insert(filled.begin() + static_cast<long>(i), {0xFF, 0xFF});
            break;
        }
    }
    const Case cases[] = {
        {"baseline CMYK", cmyk, 1, 1024, 768, 4},
        {"progressive RGB", jpeg(300, 200, 3, 0xC2), 1, 300, 200, 3},
        {"start of image after junk", junk_first, 1, 1024, 768, 4},
        {"start of image past 512 bytes", too_late, 0, 0, 0, 0},
        {"cut inside the frame header", cut, 0, 0, 0, 0},
        {"cut before the component count", no_count, 1, 1024, 768, 0},
        {"segment longer than the data", long_segment, 0, 0, 0, 0},
        {"restart interval stepped over by its length", restart_interval, 1, 5, 6, 4},
        {"a segment's contents are no frame header", decoy, 1, 5, 6, 4},
        {"fill bytes before the frame header", filled, 1, 5, 6, 4},
        {"a scan before any frame header",
         Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x04}, 0, 0, 0,
         0},
        {"no start of image", Bytes{0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x04}, 0, 0, 0, 0},
        {"empty", Bytes{}, 0, 0, 0, 0},
        {"marker alone", Bytes{0xFF, 0xD8}, 0, 0, 0, 0},
        {"trailing FF", Bytes{0xFF, 0xD8, 0xFF}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Tile_jpeg_frame frame;
        EXPECT_EQ(tile_jpeg_frame(c.bytes.data(), c.bytes.size(), &frame), c.found) << c.name;
        if (c.found == 0) continue;
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.height, c.height) << c.name;
        EXPECT_EQ(frame.components, c.components) << c.name;
        std::int32_t width = 0;
        std::int32_t height = 0;
        EXPECT_EQ(tile_jpeg_size(c.bytes.data(), c.bytes.size(), &width, &height), 1) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
    }
}

// The bytes of `whole` up to (not including) the first marker `code` found at a segment start of
// the fixture, which has no FF inside its segments.
Bytes up_to_marker(const Bytes& whole, std::uint8_t code)
{
    for (std::size_t i = 0; i + 1 < whole.size(); ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == code) return Bytes(whole.begin(), whole.begin() + static_cast<long>(i));
    }
    return whole;
}

Bytes joined(Bytes head, std::initializer_list<std::uint8_t> tail)
{
    head.insert(head.end(), tail);
    return head;
}

// A CMYK JPEG whose first frame header is of the kind `first` and claims `width` x `height`, and
// whose second is a baseline header of 1024 x 1024 pixels; then the scan.
Bytes frame_before_baseline(std::uint8_t first, int width, int height)
{
    const Bytes claimed = jpeg(width, height, 4, first);
    const Bytes baseline = jpeg(1024, 1024);
    Bytes bytes = up_to_marker(claimed, 0xDA);
    bytes.insert(bytes.end(), baseline.begin() + static_cast<long>(up_to_marker(baseline, 0xC0).size()),
                 baseline.begin() + static_cast<long>(up_to_marker(baseline, 0xDA).size()));
    bytes.insert(bytes.end(), claimed.begin() + static_cast<long>(up_to_marker(claimed, 0xDA).size()), claimed.end());
    return bytes;
}

// The first frame header is the image, whatever follows it: a frame the page cannot decode, with a
// baseline header of a harmless size behind it, is read as the first one says and refused.
TEST(Tile_jpeg, TheFirstFrameHeaderDecidesAndOnlyBaselineOrProgressiveIsPlaced)
{
    struct Case {
        std::uint8_t first;
        bool placeable;
    };
    const Case cases[] = {
        {0xC0, true},   // baseline
        {0xC2, true},   // progressive
        {0xC1, false},  // extended sequential
        {0xC3, false},  // lossless
        {0xC9, false},  // extended sequential, arithmetic coding
        {0xCA, false},  // progressive, arithmetic coding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        // The first frame claims 8000 x 8000 pixels; a SOF0 of 1024 x 1024 follows it, then the scan.
        const Bytes bytes = frame_before_baseline(c.first, 8000, 8000);
        Tile_jpeg_frame frame;
        ASSERT_EQ(tile_jpeg_frame(bytes.data(), bytes.size(), &frame), 1);
        EXPECT_EQ(frame.marker, c.first);
        EXPECT_EQ(frame.width, 8000);
        EXPECT_EQ(frame.height, 8000);
        EXPECT_EQ(tile_jpeg_page_takes(frame), c.placeable);
        EXPECT_TRUE(tile_jpeg_whole(bytes.data(), bytes.size()));
    }
}

TEST(Tile_jpeg, MarkersMustRunWholeToTheEndOfImage)
{
    const Bytes cmyk = jpeg(1024, 768);
    const Bytes scan_start = up_to_marker(cmyk, 0xD9);  // everything but the end marker
    const Bytes before_scan = up_to_marker(cmyk, 0xDA);
    // A valid head whose body is noise: after the frame header the walk finds no marker.
    Bytes noise = before_scan;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) noise.push_back(static_cast<std::uint8_t>(random() % 255));  // no FF
    noise.push_back(0xFF);
    noise.push_back(0xD9);
    Bytes scan_first = up_to_marker(cmyk, 0xC0);
    const Bytes scan_and_rest(cmyk.begin() + static_cast<long>(before_scan.size()), cmyk.end());
    scan_first.insert(scan_first.end(), scan_and_rest.begin(), scan_and_rest.end());
    struct Case {
        const char* name;
        Bytes bytes;
        bool whole;
    };
    const Case cases[] = {
        {"baseline CMYK", cmyk, true},
        {"progressive RGB", jpeg(300, 200, 3, 0xC2), true},
        {"bytes after the end marker", joined(cmyk, {0x00, 0x00, 0xFF}), true},
        {"stuffed FF, restart and fill bytes in the scan",
         joined(scan_start, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xFF, 0xFF, 0xD9}), true},
        {"a second scan after a table",
         joined(scan_start, {0xFF, 0xC4, 0x00, 0x03, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
                             0x77, 0xFF, 0xD9}),
         true},
        {"frame header and end marker only",
         {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x01,
          0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xD9},
         false},
        {"noise after the frame header", noise, false},
        {"cut before the end marker", scan_start, false},
        {"cut inside a segment", Bytes(cmyk.begin(), cmyk.begin() + 30), false},
        {"reserved marker in the scan data", joined(scan_start, {0x12, 0xFF, 0x02, 0x34, 0xFF, 0xD9}), false},
        {"segment length below its own two bytes", joined(before_scan, {0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}), false},
        {"segment length past the end", joined(before_scan, {0xFF, 0xFE, 0x40, 0x00, 0xFF, 0xD9}), false},
        {"scan before any frame header", scan_first, false},
        {"no start of image", Bytes(cmyk.begin() + 2, cmyk.end()), false},
        {"empty", Bytes{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile_jpeg_whole(c.bytes.data(), c.bytes.size()), c.whole) << c.name;
    }
}

// The queue order: largest visible share first, equal shares in table order, cells without a share
// left out; the same order as taking the largest remaining share one at a time.
TEST(Tile_order, LargestShareFirstAndTiesInTableOrder)
{
    EXPECT_EQ(tile_fetch_order(std::vector<float>{0.0F, 0.5F, 0.2F, 0.5F, 0.0F, 0.9F}),
              (std::vector<std::size_t>{5, 1, 3, 2}));
    EXPECT_TRUE(tile_fetch_order(std::vector<float>{0.0F, 0.0F}).empty());
    EXPECT_TRUE(tile_fetch_order(std::vector<float>{}).empty());

    std::mt19937 random(11);
    std::vector<float> shares(3000);
    for (float& share : shares) share = static_cast<float>(random() % 9) / 8.0F;  // many ties, some zeros
    std::vector<float> left = shares;
    std::vector<std::size_t> one_at_a_time;
    for (;;) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < left.size(); ++i) {
            if (left[i] > left[best]) best = i;
        }
        if (!(left[best] > 0.0F)) break;
        left[best] = 0.0F;
        one_at_a_time.push_back(best);
    }
    EXPECT_EQ(tile_fetch_order(shares), one_at_a_time);
}

// ---- End to end.
// One image the page draws: its XObject and the matrix it is drawn with.
struct Placed {
    double a, d, e, f;
    std::string name;
};

// Every "q a 0 0 d e f cm /LumoraTileN Do Q" in the content, left to right: operands are runs of
// characters other than white space, each one blank from the next, as the plug-in writes them.
std::vector<Placed> tile_draws(const std::string& content)
{
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<Placed> draws;
    std::size_t start = content.find("q ");
    while (start != std::string::npos) {
        std::size_t at = start + 2;
        // The run from `at` of characters that pass `keep`, and `at` past it.
        const auto run = [&](auto keep) {
            const std::size_t begin = at;
            while (at < content.size() && keep(content[at])) ++at;
            return content.substr(begin, at - begin);
        };
        const auto operand = [&] { return run([&](char c) { return !is_space(c); }); };
        const auto literal = [&](std::string_view text) {
            if (content.compare(at, text.size(), text) != 0) return false;
            at += text.size();
            return true;
        };
        std::string a, d, e, f, number;
        const bool drawn = !(a = operand()).empty() && literal(" 0 0 ") && !(d = operand()).empty() && literal(" ") &&
                           !(e = operand()).empty() && literal(" ") && !(f = operand()).empty() &&
                           literal(" cm /LumoraTile") && !(number = run(is_digit)).empty() && literal(" Do Q");
        if (drawn) {
            draws.push_back(Placed{std::stod(a), std::stod(d), std::stod(e), std::stod(f), "/LumoraTile" + number});
        }
        start = content.find("q ", drawn ? at : start + 1);
    }
    return draws;
}

// The report's proof section for the document.
std::u16string proof_lines(const Proof_status* status, host_abi::Doc d)
{
    String_desc text(dsc_type_w);
    report_proof_lines(status, d, &text);
    return std::u16string(dsc_cstr_w(&text));
}

// How often `what` stands in `text`.
std::size_t occurrences(std::u16string_view text, std::u16string_view what)
{
    std::size_t count = 0;
    for (std::size_t from = 0; (from = text.find(what, from)) != std::u16string_view::npos; from += what.size()) {
        ++count;
    }
    return count;
}

// The base of the page's tile names: the address given, or the grid's own for tiles beside the proof.
std::u16string tile_base(const Proof_status* status, host_abi::Doc d, const std::string& address)
{
    const Tile_grid* grid = tile_built_grid(status, d, 0);
    if (grid == nullptr) return {};
    return address.empty() ? std::u16string(grid->base.text_w(), dsc_length_w(&grid->base)) : text_test::widen(address);
}

class Tiles : public Proof_test {
protected:
    void SetUp() override
    {
        Proof_test::SetUp();
        use_display({});
        host::redraw_log() = host::Redraw_log{};
    }
    void TearDown() override
    {
        tile_worker_stop();
        Proof_test::TearDown();
    }

    static const proof_fixture::Bytes& print_profile()
    {
        static const proof_fixture::Bytes bytes = proof_fixture::linear_rgb_profile(5, 25.0);
        return bytes;
    }

    // A valid proof of resolution 144 dpi (tiles from zoom 2 on), with default tiles (1024 pixels at
    // 300 dpi, 245.76 points) unless the location says otherwise; evaluated by `status`.
    host_abi::Doc proof(Proof_status* status, const std::string& location = {})
    {
        proof_fixture::Proof p = proof_fixture::standard_proof(print_profile());
        proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
        if (!location.empty()) proof_fixture::set_entry(&p, "Vrk_Lumora_TileLocationURL", location);
        host_abi::Doc d = open_proof(p, "job.pdf");
        EXPECT_NE(proof_evaluate_document(status, d), proof_state_none);
        return d;
    }

    void write_tile(const std::string& name, const Bytes& bytes)
    {
        folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    void write_visible_tiles();

    // Pumps the viewer's loop until `count` tiles were placed (or five seconds passed), then a little
    // longer to catch any that should not come.
    void pump_until_placed(int count)
    {
        if (count == 0) {
            viewer.pump(300);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host::redraw_log().immediate_draws < count && std::chrono::steady_clock::now() < deadline) {
            viewer.pump(10);
        }
        viewer.pump(150);
    }

    // The images drawn by the page's content, by XObject name.
    std::vector<Placed> placed_images()
    {
        auto page = view().doc->pages.at(0);
        QPDFPageObjectHelper helper(page);
        const std::string content = [&] {
            std::string all;
            for (auto& stream : helper.getPageContents()) {
                auto data = stream.getStreamData(qpdf_dl_generalized);
                all.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                all.push_back('\n');
            }
            return all;
        }();
        return tile_draws(content);
    }

    // The cells the placed images sit in (corner / 245.76 points).
    std::set<std::pair<int, int>> placed_cells()
    {
        std::set<std::pair<int, int>> cells;
        for (const auto& p : placed_images()) {
            cells.emplace(static_cast<int>(std::lround(p.e / 245.76)), static_cast<int>(std::lround(p.f / 245.76)));
        }
        return cells;
    }

    void draw(Proof_status* status) { tile_page_view_hook(page_view(), nullptr, status); }

    // A valid proof of resolution 144 dpi, job.pdf in the folder `at` with the tile location given
    // (none when empty), evaluated by `status`, shown at zoom 2.5 and drawn.
    host_abi::Doc draw_proof_in(Proof_status* status, const std::string& at, const std::string& location)
    {
        host::redraw_log() = host::Redraw_log{};
        proof_fixture::Proof p = proof_fixture::standard_proof(print_profile());
        proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
        if (!location.empty()) proof_fixture::set_entry(&p, "Vrk_Lumora_TileLocationURL", location);
        const host_abi::Doc d = open_proof(p, at + "/job.pdf");
        EXPECT_NE(proof_evaluate_document(status, d), proof_state_none);
        EXPECT_TRUE(viewer.set_zoom(2.5));
        draw(status);
        return d;
    }

    // Pumps the viewer's loop until `done` holds (or `seconds` passed), then a little longer.
    template <class Done>
    void pump_until(Done done, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) viewer.pump(10);
        viewer.pump(150);
    }
};

// At zoom 2.5 the window (800 x 600) shows x 0..320 and y 602..842 of the A4 page: cells columns 0
// and 1, rows 2 and 3.
const std::set<std::pair<int, int>> visible_cells = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};

void Tiles::write_visible_tiles()
{
    for (const auto& [c, r] : visible_cells) {
        write_tile("job_t_" + std::to_string(c) + "_" + std::to_string(r) + ".jpg", jpeg(1024, 1024));
    }
}

TEST_F(Tiles, FilesBesideTheProofArePlacedWhereTheirCellsAre)
{
    Proof_status status;
    host_abi::Doc d = proof(&status);
    write_visible_tiles();
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(4);
    EXPECT_EQ(placed_cells(), visible_cells);
    auto images = placed_images();
    ASSERT_EQ(images.size(), 4U);
    for (const auto& image : images) {
        EXPECT_NEAR(image.a, 245.76, 1e-3);
        EXPECT_NEAR(image.d, 245.76, 1e-3);
    }
    // Each image is the tile's JPEG as it came, declared CMYK with an inverted decode array.
    auto xobjects = view().doc->pages.at(0).getKey("/Resources").getKey("/XObject");
    ASSERT_TRUE(xobjects.isDictionary());
    EXPECT_EQ(xobjects.getKeys().size(), 4U);
    auto first = xobjects.getKey(images.front().name);
    EXPECT_EQ(first.getDict().getKey("/ColorSpace").getName(), "/DeviceCMYK");
    EXPECT_EQ(first.getDict().getKey("/Filter").getName(), "/DCTDecode");
    EXPECT_EQ(first.getDict().getKey("/Width").getIntValue(), 1024);
    EXPECT_EQ(first.getDict().getKey("/Decode").unparse(), "[ 1 0 1 0 1 0 1 0 ]");
    auto raw = first.getRawStreamData();
    EXPECT_EQ(raw->getSize(), jpeg(1024, 1024).size());
    // The view was asked to redraw each tile's rectangle.
    EXPECT_EQ(host::redraw_log().invalidated.size(), 4U);
    // The tiles stay in the document when it is saved. (The test's JPEGs are headers only, so the
    // saved file is read back without decoding them.)
    const std::string path = (folder / "with_tiles.pdf").string();
    ASSERT_TRUE(viewer.save(path)) << err.str();
    QPDF reread;
    reread.processFile(path.c_str());
    auto pages = QPDFPageDocumentHelper(reread).getAllPages();
    ASSERT_EQ(pages.size(), 1U);
    EXPECT_EQ(pages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKeys().size(), 4U);

    // Drawing again asks for nothing more: every visible cell is marked.
    draw(&status);
    pump_until_placed(0);
    EXPECT_EQ(placed_images().size(), 4U);
    (void)d;
}

TEST_F(Tiles, ImageSizeComesFromTheJpegAndMissingOrBadTilesAreDropped)
{
    Proof_status status;
    proof(&status);
    // The tile placed is the last the worker is asked for (the cells go largest share first: 0_2, 0_3,
    // 1_2, 1_3), so once it is placed the worker is through with the missing one too.
    // job_t_0_2.jpg does not exist.
    Bytes cut = jpeg(1024, 1024);
    cut.resize(60);
    write_tile("job_t_0_3.jpg", cut);                  // truncated: no frame header
    write_tile("job_t_1_2.jpg", jpeg(1024, 1024, 3));  // RGB: not a CMYK tile
    write_tile("job_t_1_3.jpg", jpeg(512, 256));       // half the tile's resolution
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(1);
    auto images = placed_images();
    ASSERT_EQ(images.size(), 1U);
    EXPECT_NEAR(images[0].a, 122.88, 1e-3);
    EXPECT_NEAR(images[0].d, 61.44, 1e-3);
    EXPECT_NEAR(images[0].e, 245.76, 1e-3);
    EXPECT_NEAR(images[0].f, 3 * 245.76, 1e-3);
    // Dropped cells stay marked: no second attempt.
    write_tile("job_t_0_2.jpg", jpeg(1024, 1024));
    draw(&status);
    pump_until_placed(0);
    EXPECT_EQ(placed_images().size(), 1U);
}

// The cells are 1024 pixels square at the tile resolution: a frame one pixel larger is rounding, two
// pixels larger is no tile of this cell; a tile whose markers break off is no tile either.
TEST_F(Tiles, TilesThatDoNotFitTheirCellOrBreakOffAreDropped)
{
    Proof_status status;
    proof(&status);
    const Bytes whole = jpeg(1024, 1024);
    write_tile("job_t_0_2.jpg", jpeg(1025, 1025));  // rounding
    write_tile("job_t_0_3.jpg", jpeg(1026, 1024));
    write_tile("job_t_1_2.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x01,
                                      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xD9});
    write_tile("job_t_1_3.jpg", Bytes(whole.begin(), whole.end() - 2));  // no end marker
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(1);
    EXPECT_EQ(placed_cells(), (std::set<std::pair<int, int>>{{0, 2}}));
}

// Every cell's tile fits it as its second frame header tells; only the first header counts.
TEST_F(Tiles, ATileWhoseFirstFrameThePageCannotDecodeIsDropped)
{
    Proof_status status;
    proof(&status);
    write_tile("job_t_0_2.jpg", frame_before_baseline(0xC1, 1024, 1024));  // extended sequential
    write_tile("job_t_0_3.jpg", frame_before_baseline(0xC9, 1024, 1024));  // arithmetic coding
    write_tile("job_t_1_2.jpg", frame_before_baseline(0xC0, 8000, 8000));  // too large for its cell
    write_tile("job_t_1_3.jpg", frame_before_baseline(0xC2, 1024, 1024));  // progressive
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(1);
    EXPECT_EQ(placed_cells(), (std::set<std::pair<int, int>>{{1, 3}}));
}

TEST_F(Tiles, NoTilesBelowTheProofsResolution)
{
    Proof_status status;
    proof(&status);
    write_visible_tiles();
    ASSERT_TRUE(viewer.set_zoom(1.99));
    draw(&status);
    EXPECT_FALSE(tile_worker_running());
    ASSERT_TRUE(viewer.set_zoom(2.0));  // 2 x 72 = 144: exactly the proof's resolution
    draw(&status);
    EXPECT_TRUE(tile_worker_running());
    pump_until_placed(1);
    EXPECT_FALSE(placed_images().empty());
}

TEST_F(Tiles, TilesServedOverHttpComeLargestShareFirst)
{
    std::mutex lock;
    std::map<std::string, Bytes> served;
    lumora_test::Http_test_server server([&](const lumora_test::Http_request& request) {
        std::lock_guard<std::mutex> guard(lock);
        lumora_test::Http_reply reply;
        auto found = served.find(request.target);
        if (found == served.end()) {
            reply.status = 404;
            reply.reason = "Not Found";
            return reply;
        }
        reply.body.assign(found->second.begin(), found->second.end());
        return reply;
    });
    // Whole tiles with bytes of their own behind the end-of-image marker, of sizes that take the
    // answer's body several blocks, and the tile's buffer one block sized from the answer's length.
    const auto tile_of = [](std::size_t size, int seed) {
        Bytes bytes = jpeg(1024, 1024);
        for (std::size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(i * seed + 3));
        return bytes;
    };
    {
        std::lock_guard<std::mutex> guard(lock);
        served["/tiles/job_t_0_2.jpg"] = tile_of(300'001, 7);
        served["/tiles/job_t_1_2.jpg"] = tile_of(65'537, 11);
        served["/tiles/job_t_1_3.jpg"] = jpeg(1024, 1024);
        // job_t_0_3.jpg: 404.
    }
    Proof_status status;
    proof(&status, server.url("/tiles/job"));
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(3);
    EXPECT_EQ(placed_cells(), (std::set<std::pair<int, int>>{{0, 2}, {1, 2}, {1, 3}}));
    // Each image in the page holds its tile's bytes as the server sent them.
    auto xobjects = view().doc->pages.at(0).getKey("/Resources").getKey("/XObject");
    for (const auto& image : placed_images()) {
        const auto cell = "/tiles/job_t_" + std::to_string(std::lround(image.e / 245.76)) + "_" +
                          std::to_string(std::lround(image.f / 245.76)) + ".jpg";
        SCOPED_TRACE(cell);
        auto raw = xobjects.getKey(image.name).getRawStreamData();
        const Bytes& sent = served.at(cell);
        ASSERT_EQ(raw->getSize(), sent.size());
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), raw->getBuffer()));
    }
    // One worker fetches in queue order: by decreasing visible share.
    std::vector<std::string> asked;
    for (const auto& request : server.requests()) asked.push_back(request.target);
    EXPECT_EQ(asked, (std::vector<std::string>{"/tiles/job_t_0_2.jpg", "/tiles/job_t_0_3.jpg", "/tiles/job_t_1_2.jpg",
                                               "/tiles/job_t_1_3.jpg"}));
}

// A tile is at most tile_max_bytes. At the limit it is placed; past it, it is not, whether it lies
// beside the proof or comes over HTTP (where the Internet services, whose own limit is no lower,
// may refuse the answer before the plug-in's cap sees it), and the report names each tile
// refused and why. An address is named without the user name and password it carries. (A tile that
// is missing is named for that: TilesThatDidNotComeAreNamedInTheReportWithWhy.)
TEST_F(Tiles, TilesPastTheSizeLimitAreNotPlacedAndTheReportNamesThem)
{
    namespace fs = std::filesystem;
    constexpr std::uint64_t limit = tile_max_bytes;
    constexpr std::uint64_t missing = 0;
    // A whole tile, padded behind its end-of-image marker to the size.
    const auto tile_of = [](std::uint64_t size) {
        Bytes bytes = jpeg(1024, 1024);
        bytes.resize(std::max<std::size_t>(bytes.size(), static_cast<std::size_t>(size)), 0x00);
        return bytes;
    };
    std::mutex lock;
    std::map<std::string, std::uint64_t> served;  // target: size
    lumora_test::Http_test_server server([&](const lumora_test::Http_request& request) {
        std::uint64_t size = missing;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (auto found = served.find(request.target); found != served.end()) size = found->second;
        }
        lumora_test::Http_reply reply;
        if (size == missing) {
            reply.status = 404;
            reply.reason = "Not Found";
            return reply;
        }
        const Bytes head = jpeg(1024, 1024);
        reply.body.assign(head.begin(), head.end());
        reply.body.resize(static_cast<std::size_t>(size), '\0');
        return reply;
    });
    struct Cell {
        std::pair<int, int> cell;
        std::uint64_t size;  // bytes, or missing
        bool placed;
        bool named;
    };
    struct Case {
        const char* name;
        bool web;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"beside the proof",
         false,
         {{{0, 2}, 1000, true, false},
          {{0, 3}, limit, true, false},
          {{1, 2}, limit + 1, false, true},
          {{1, 3}, (std::uint64_t{1} << 32) + 1, false, true}}},  // past what 32 bits count
        {"over HTTP",
         true,
         {{{0, 2}, 1000, true, false},
          {{0, 3}, limit, true, false},
          {{1, 2}, limit + 1, false, true},
          {{1, 3}, missing, false, false}}},
        // A whole piece of a read past the limit, where the reading would stop.
        {"beside the proof, a read piece past",
         false,
         {{{0, 3}, limit + win::internet_read_chunk, false, true}, {{1, 3}, limit - 1, true, false}}},
        {"over HTTP, a read piece past",
         true,
         {{{0, 3}, limit + win::internet_read_chunk, false, true}, {{1, 3}, limit - 1, true, false}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = "sized" + std::to_string(index++);
        fs::create_directories(folder / at);
        const auto tile_file = [](std::pair<int, int> cell) {
            return "job_t_" + std::to_string(cell.first) + "_" + std::to_string(cell.second) + ".jpg";
        };
        int placed = 0;
        std::uint32_t named = 0;
        for (const Cell& cell : c.cells) {
            placed += cell.placed ? 1 : 0;
            named += cell.named ? 1 : 0;
            if (c.web) {
                std::lock_guard<std::mutex> guard(lock);
                served["/" + at + "/" + tile_file(cell.cell)] = cell.size;
            } else if (cell.size != missing) {
                // Tiles past the limit are never read: their bytes may be a hole in the file.
                const fs::path path = folder / at / tile_file(cell.cell);
                write_tile(at + "/" + tile_file(cell.cell), tile_of(std::min(cell.size, limit)));
                fs::resize_file(path, cell.size);
            }
        }
        Proof_status status;
        const std::string address =
            "http://reviewer:secret@127.0.0.1:" + std::to_string(server.port()) + "/" + at + "/job";
        const host_abi::Doc d = draw_proof_in(&status, at, c.web ? address : std::string());
        // Large tiles take a while under the sanitizers; the refusals come back through the same loop.
        pump_until(
            [&] {
                return host::redraw_log().immediate_draws >= placed &&
                       proof_find_record(&status, d)->tiles_too_large >= named;
            },
            120);
        std::set<std::pair<int, int>> expected;
        for (const Cell& cell : c.cells) {
            if (cell.placed) expected.insert(cell.cell);
        }
        EXPECT_EQ(placed_cells(), expected);
        EXPECT_EQ(proof_find_record(&status, d)->tiles_too_large, named);
        // The report names each tile refused for its size, and no other.
        const std::u16string text = proof_lines(&status, d);
        const std::u16string base =
            tile_base(&status, d, c.web ? "http://127.0.0.1:" + std::to_string(server.port()) + "/" + at + "/job" : "");
        EXPECT_EQ(occurrences(text, u"Tile not loaded, larger"), named) << text_test::narrow(text);
        for (const Cell& cell : c.cells) {
            const std::u16string line =
                u"   Tile not loaded, " + larger_than_the_cap() + u": " + base + u"_t_" +
                text_test::widen(std::to_string(cell.cell.first) + "_" + std::to_string(cell.cell.second) + ".jpg") +
                u"\r\n";
            EXPECT_EQ(text.find(line) != std::u16string::npos, cell.named) << text_test::narrow(text);
        }
        EXPECT_EQ(text.find(u"secret"), std::u16string::npos);
        ASSERT_TRUE(viewer.close());
    }
}

// Every tile asked for and not placed is named in the report, one line a tile, with why: a download cut
// short (its length announced, a third sent, the connection closed; or its head and the start of its
// body written in one piece, the connection closed at once), a status other than 200 (whether or not
// its body came), a redirect that leads nowhere (round in a circle, to an ftp address, to a server
// whose certificate is refused), a connection closed before any answer, an answer that is no tile
// (empty, or in a content coding the request did not take), a tile file that cannot be read or holds
// no CMYK JPEG. The answers that break off in the piece that brings their head are each asked for eight
// times, so that how the bytes fall into the transfer's pieces cannot make them pass. Each cell is
// still asked for once: drawing again asks for nothing more. A 407, with which only a proxy asks for
// credentials, names the proxy. The lines speak the reviewer's language.
TEST_F(Tiles, TilesThatDidNotComeAreNamedInTheReportWithWhy)
{
    namespace fs = std::filesystem;
    const Bytes tile = jpeg(1024, 1024);
    std::string body(tile.begin(), tile.end());
    body.resize(body.size() + 3000, '\0');  // a whole tile, padded behind its end-of-image marker
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    const auto raw = [](std::string bytes) {
        lumora_test::Http_reply reply;
        reply.raw = std::move(bytes);
        return reply;
    };
    std::map<std::string, lumora_test::Http_reply> answers;
    answers["whole"].body = body;
    // A third of the body, then the connection closes; its first bytes come well before that.
    answers["cut"] = raw(head + "\r\n" + body.substr(0, body.size() / 3));
    answers["cut"].part = 100;
    answers["cut"].before_rest = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    answers["failed"].status = 500;
    answers["failed"].reason = "Internal Server Error";
    answers["failed"].body = "queue stopped";
    answers["dropped"] = raw("");  // the connection closes before any answer
    answers["coded"] = raw(head + "Content-Encoding: gzip\r\n\r\n" + body);
    answers["missing"].status = 404;
    answers["missing"].reason = "Not Found";
    answers["proxy credentials"].status = 407;
    answers["proxy credentials"].reason = "Proxy Authentication Required";
    answers["empty"] = raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    answers["missing, cut"] = raw("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nshort");
    answers["cut at once"] = raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100000) +
                                 "\r\n\r\n" + body.substr(0, 5000));
    answers["loop"] = raw("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    answers["ftp"] = raw("HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1/job.jpg\r\nContent-Length: 0\r\n\r\n");
    // A server whose certificate no authority the machine trusts issued.
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Test_authority stranger("Another Authority");
    lumora_test::Http_test_server secure([&](const lumora_test::Http_request&) { return answers.at("whole"); },
                                         stranger.issue("IP:127.0.0.1", -day, 30 * day));
    answers["to a refused certificate"] =
        raw("HTTP/1.1 302 Found\r\nLocation: " + secure.url("/job.jpg") + "\r\nContent-Length: 0\r\n\r\n");
    std::mutex lock;
    std::map<std::string, std::string> routes;  // target: the answer's name
    lumora_test::Http_test_server server([&](const lumora_test::Http_request& request) {
        std::lock_guard<std::mutex> guard(lock);
        const auto route = routes.find(request.target);
        if (request.target == "/loop") return answers.at("loop");
        return route != routes.end() ? answers.at(route->second) : raw("");
    });
    struct Cell {
        std::pair<int, int> cell;
        std::string what;      // over HTTP the name of its answer; beside the proof "whole", "rgb" or "none"
        std::string line;      // the report's line for it, before the name; empty: placed
        std::string german{};  // the line in German, where the case checks it
    };
    struct Case {
        const char* name;
        bool web;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"over HTTP: cut short, failed, dropped",
         true,
         {{{0, 2},
           "cut",
           "   Tile not loaded, cut short before its end: ",
           "   Kachel nicht geladen, vor ihrem Ende abgebrochen: "},
          {{0, 3},
           "failed",
           "   Tile not loaded, the server answered with status 500: ",
           "   Kachel nicht geladen, der Server antwortete mit Status 500: "},
          {{1, 2},
           "dropped",
           "   Tile not loaded, no answer from the server: ",
           "   Kachel nicht geladen, keine Antwort vom Server: "},
          {{1, 3}, "whole", ""}}},
        {"over HTTP: coded, missing, empty",
         true,
         {{{0, 2}, "whole", ""},
          {{0, 3},
           "coded",
           "   Tile not loaded, not a CMYK JPEG tile of its cell: ",
           "   Kachel nicht geladen, kein CMYK-JPEG-Kachelbild ihrer Zelle: "},
          {{1, 2}, "missing", "   Tile not loaded, the server answered with status 404: "},
          {{1, 3}, "empty", "   Tile not loaded, not a CMYK JPEG tile of its cell: "}}},
        {"over HTTP: redirects that lead nowhere",
         true,
         {{{0, 2},
           "loop",
           "   Tile not loaded, the server passed it on with status 302 to where it could not be fetched: ",
           "   Kachel nicht geladen, der Server leitete sie mit Status 302 dorthin weiter, wo sie nicht geladen "
           "werden konnte: "},
          {{0, 3},
           "ftp",
           "   Tile not loaded, the server passed it on with status 301 to where it could not be fetched: "},
          {{1, 2},
           "to a refused certificate",
           "   Tile not loaded, the server passed it on to a server whose certificate was refused: ",
           "   Kachel nicht geladen, der Server leitete sie an einen Server weiter, dessen Zertifikat abgelehnt "
           "wurde: "},
          {{1, 3},
           "proxy credentials",
           "   Tile not loaded, the proxy asked for credentials (status 407): ",
           "   Kachel nicht geladen, der Proxy verlangte Anmeldedaten (Status 407): "}}},
        {"beside the proof",
         false,
         {{{0, 2},
           "none",
           "   Tile not loaded, its file cannot be read: ",
           "   Kachel nicht geladen, ihre Datei kann nicht gelesen werden: "},
          {{0, 3}, "rgb", "   Tile not loaded, not a CMYK JPEG tile of its cell: "},
          {{1, 2}, "whole", ""},
          {{1, 3}, "whole", ""}}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int time = 1; time <= 4; ++time) {
        all.push_back({"over HTTP: broken off in the piece that brings the head",
                       true,
                       {{{0, 2}, "missing, cut", "   Tile not loaded, the server answered with status 404: "},
                        {{0, 3}, "cut at once", "   Tile not loaded, cut short before its end: "},
                        {{1, 2}, "cut at once", "   Tile not loaded, cut short before its end: "},
                        {{1, 3}, "missing, cut", "   Tile not loaded, the server answered with status 404: "}}});
    }
    const auto cell_name = [](std::pair<int, int> cell) {
        return "_t_" + std::to_string(cell.first) + "_" + std::to_string(cell.second) + ".jpg";
    };
    int index = 0;
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const std::string at = "unloaded" + std::to_string(index++);
        fs::create_directories(folder / at);
        std::set<std::pair<int, int>> to_place;
        std::uint32_t missing = 0;
        for (const Cell& cell : c.cells) {
            if (cell.line.empty()) to_place.insert(cell.cell);
            missing += cell.line.empty() ? 0 : 1;
            if (c.web) {
                std::lock_guard<std::mutex> guard(lock);
                routes["/" + at + "/job" + cell_name(cell.cell)] = cell.what;
            } else if (cell.what != "none") {
                write_tile(at + "/job" + cell_name(cell.cell), cell.what == "rgb" ? jpeg(1024, 1024, 3) : tile);
            }
        }
        Proof_status status;
        const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + at + "/job";
        const host_abi::Doc d = draw_proof_in(&status, at, c.web ? address : std::string());
        const Proof_record& record = *proof_find_record(&status, d);
        pump_until([&] { return placed_cells() == to_place && record.tiles_missing >= missing; }, 30);
        EXPECT_EQ(placed_cells(), to_place);
        EXPECT_EQ(record.tiles_missing, missing);
        // Drawing again asks for no cell a second time.
        const std::size_t asked = server.requests().size();
        draw(&status);
        pump_until_placed(0);
        EXPECT_EQ(server.requests().size(), asked);
        EXPECT_EQ(record.tiles_missing, missing);

        const std::u16string base = tile_base(&status, d, c.web ? address : "");
        const std::u16string english = proof_lines(&status, d);
        std::u16string german;
        {
            win::HMODULE module = win::LoadLibraryW(text_test::wide_path(LUMORA_GERMAN_MODULE).c_str());
            ASSERT_NE(module, nullptr);
            res_set_module(module);
            german = proof_lines(&status, d);
            res_set_module(nullptr);
            win::FreeLibrary(module);
        }
        EXPECT_EQ(occurrences(english, u"   Tile not loaded"), missing) << text_test::narrow(english);
        for (const Cell& cell : c.cells) {
            if (cell.line.empty()) continue;
            const std::u16string name = base + text_test::widen(cell_name(cell.cell)) + u"\r\n";
            EXPECT_NE(english.find(text_test::widen(cell.line) + name), std::u16string::npos)
                << cell.what << "\n"
                << text_test::narrow(english);
            if (!cell.german.empty()) {
                EXPECT_NE(german.find(text_test::widen(cell.german) + name), std::u16string::npos)
                    << cell.what << "\n"
                    << text_test::narrow(german);
            }
        }
        ASSERT_TRUE(viewer.close());
    }
}

// A tile asked for and still on its way when the report is shown (its server holds the answer back) is
// named as such, in the reviewer's language; once it came and was placed, the report names no tile.
TEST_F(Tiles, ATileStillOnItsWayIsNamedAsSuch)
{
    const Bytes tile = jpeg(1024, 1024);
    std::atomic<bool> release{false};
    lumora_test::Http_test_server server([&](const lumora_test::Http_request& request) {
        lumora_test::Http_reply reply;
        reply.body.assign(tile.begin(), tile.end());
        // The last cell asked for waits until the test has read the report (or a minute passed).
        if (request.target == "/held/job_t_1_3.jpg") {
            reply.before_rest = [&] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!release && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            };
        }
        return reply;
    });
    Proof_status status;
    const std::string address = server.url("/held/job");
    const host_abi::Doc d = proof(&status, address);
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    pump_until_placed(3);
    EXPECT_EQ(placed_cells(), (std::set<std::pair<int, int>>{{0, 2}, {0, 3}, {1, 2}}));
    const std::u16string name = text_test::widen(address) + u"_t_1_3.jpg\r\n";
    std::u16string english = proof_lines(&status, d);
    EXPECT_EQ(occurrences(english, u"Tile not loaded"), 1U) << text_test::narrow(english);
    EXPECT_NE(english.find(u"   Tile not loaded yet, still on its way: " + name), std::u16string::npos)
        << text_test::narrow(english);
    {
        win::HMODULE module = win::LoadLibraryW(text_test::wide_path(LUMORA_GERMAN_MODULE).c_str());
        ASSERT_NE(module, nullptr);
        res_set_module(module);
        const std::u16string german = proof_lines(&status, d);
        res_set_module(nullptr);
        win::FreeLibrary(module);
        EXPECT_NE(german.find(u"   Kachel noch nicht geladen, noch unterwegs: " + name), std::u16string::npos)
            << text_test::narrow(german);
    }
    release = true;
    pump_until_placed(4);
    EXPECT_EQ(placed_cells(), visible_cells);
    english = proof_lines(&status, d);
    EXPECT_EQ(english.find(u"Tile not loaded"), std::u16string::npos) << text_test::narrow(english);
}

// The report names the first tiles refused for their size and counts the rest. (Cells of 256 pixels
// at 300 dpi: the view at zoom 2.5 shows some thirty of them, each a file past the limit.)
TEST_F(Tiles, TheReportNamesTheFirstTilesPastTheLimitAndCountsTheRest)
{
    namespace fs = std::filesystem;
    for (int column = 0; column < 10; ++column) {
        for (int row = 0; row < 14; ++row) {
            const std::string name = "job_t_" + std::to_string(column) + "_" + std::to_string(row) + ".jpg";
            write_tile(name, jpeg(256, 256));
            fs::resize_file(folder / name, std::uint64_t{tile_max_bytes} + 1);
        }
    }
    Proof_status status;
    proof_fixture::Proof p = proof_fixture::standard_proof(print_profile());
    proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
    proof_fixture::set_entry(&p, "Vrk_Lumora_TileSizeX", "256");
    proof_fixture::set_entry(&p, "Vrk_Lumora_TileSizeY", "256");
    const host_abi::Doc d = open_proof(p, "job.pdf");
    ASSERT_NE(proof_evaluate_document(&status, d), proof_state_none);
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    // Every cell the draw asked for is marked; each comes back refused.
    const Tile_grid* grid = tile_built_grid(&status, d, 0);
    ASSERT_NE(grid, nullptr);
    std::uint32_t asked = 0;
    for (std::int32_t i = 0; i < grid->columns * grid->rows; ++i) asked += grid->coverage[i] != 0 ? 1 : 0;
    ASSERT_GT(asked, proof_named_missing_tiles + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (proof_find_record(&status, d)->tiles_too_large < asked && std::chrono::steady_clock::now() < deadline) {
        viewer.pump(10);
    }
    EXPECT_EQ(proof_find_record(&status, d)->tiles_too_large, asked);
    EXPECT_TRUE(placed_images().empty());
    const std::u16string text = proof_lines(&status, d);
    EXPECT_EQ(occurrences(text, u"   Tile not loaded, " + larger_than_the_cap() + u": "), proof_named_missing_tiles);
    const std::u16string more = text_test::widen(std::to_string(asked - proof_named_missing_tiles)) +
                                u" more tiles not loaded, each " + larger_than_the_cap() + u"\r\n";
    EXPECT_NE(text.find(more), std::u16string::npos) << text_test::narrow(text);
}

// A relative location is read against the proof's folder, whatever the viewer's current folder, and
// what it names may not lead out of that folder: not by "..", not through a linked folder, not
// through a tile file that is a link (nor may tiles beside the proof, read without a location). A folder outside holds tiles under every name the cases use,
// so a location that reached it would place them. An absolute location is the producer's storage.
TEST_F(Tiles, RelativeLocationsStayInTheProofsFolder)
{
    namespace fs = std::filesystem;
    const auto tile_name = [](const std::string& base, std::pair<int, int> cell) {
        return base + "_t_" + std::to_string(cell.first) + "_" + std::to_string(cell.second) + ".jpg";
    };
    for (const auto& cell : visible_cells) {
        write_tile(tile_name("outside/stolen", cell), jpeg(1024, 1024));
        write_tile(tile_name("outside/job", cell), jpeg(1024, 1024));
    }
    const fs::path outside = folder / "outside";
    using Cells = std::set<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::string location;
        std::function<void(const std::string& proof_folder)> lay_out;  // relative to the test's folder
        Cells placed;
        bool refused;
    };
    const auto tiles_in = [&](const std::string& base) {
        for (const auto& cell : visible_cells) write_tile(tile_name(base, cell), jpeg(1024, 1024));
    };
    const Case cases[] = {
        {"a folder beside the proof", "tiles/job", [&](const std::string& at) { tiles_in(at + "/tiles/job"); },
         visible_cells, false},
        {"climbing out", "../outside/stolen", [](const std::string&) {}, {}, true},
        {"a linked folder leading out",
         "linked/job",
         [&](const std::string& at) { fs::create_directory_symlink(outside, folder / at / "linked"); },
         {},
         true},
        {"tile files that are links",
         "job",
         [&](const std::string& at) {
             write_tile(at + "/store/kept.jpg", jpeg(1024, 1024));
             write_tile(tile_name(at + "/job", {0, 3}), jpeg(1024, 1024));
             fs::create_symlink(folder / at / "store/kept.jpg", folder / tile_name(at + "/job", {1, 2}));
             fs::create_symlink(outside / tile_name("job", {0, 2}), folder / tile_name(at + "/job", {0, 2}));
             fs::create_symlink("../outside/" + tile_name("job", {1, 3}), folder / tile_name(at + "/job", {1, 3}));
         },
         {{0, 3}, {1, 2}},
         true},
        {"no location, tile files beside the proof that are links",
         "",
         [&](const std::string& at) {
             write_tile(tile_name(at + "/job", {0, 2}), jpeg(1024, 1024));
             fs::create_symlink(outside / tile_name("job", {1, 3}), folder / tile_name(at + "/job", {1, 3}));
         },
         {{0, 2}},
         true},
        {"an absolute location", (outside / "stolen").string(), [](const std::string&) {}, visible_cells, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = "case" + std::to_string(index++);
        fs::create_directories(folder / at);
        c.lay_out(at);
        host::redraw_log() = host::Redraw_log{};
        Proof_status status;
        proof_fixture::Proof p = proof_fixture::standard_proof(print_profile());
        proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
        proof_fixture::set_entry(&p, "Vrk_Lumora_TileLocationURL", proof_fixture::text_string(c.location));
        host_abi::Doc d = open_proof(p, at + "/job.pdf");
        ASSERT_NE(proof_evaluate_document(&status, d), proof_state_none);
        ASSERT_TRUE(viewer.set_zoom(2.5));
        draw(&status);
        pump_until_placed(static_cast<int>(c.placed.size()));
        // The refusals come back through the same loop as the tiles.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (c.refused && proof_find_record(&status, d)->tile_location_refused == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            viewer.pump(10);
        }
        EXPECT_EQ(placed_cells(), c.placed);
        EXPECT_EQ(proof_find_record(&status, d)->tile_location_refused != 0, c.refused);
        // The report says why.
        String_desc report(dsc_type_w);
        report_proof_lines(&status, d, &report);
        const std::u16string why = c.location.empty()
                                       ? u"   Tiles not loaded, tile files beside the proof lead out of its folder\r\n"
                                       : u"   Tiles not loaded, their location leads out of the proof's folder: " +
                                             text_test::wide_path(c.location) + u"\r\n";
        EXPECT_EQ(std::u16string(dsc_cstr_w(&report)).find(why) != std::u16string::npos, c.refused);
        ASSERT_TRUE(viewer.close());
    }
}

// A pipe named like a tile would hold the worker in its open for good, and the viewer, which waits
// for the worker when the plug-in stops, with it; a device never ends. They, and a folder, are
// skipped as a missing tile is, wherever the location leads. The cases run in a child process
// under an alarm, so that a worker that waits fails the test instead of hanging it.
TEST_F(Tiles, TilesThatAreNoRegularFilesAreSkippedWithoutWaiting)
{
    namespace fs = std::filesystem;
    // The cases, then the child's exit: 0 when each placed the tiles it should and nothing waited.
    const auto run_cases = [&] {
        ::alarm(120);
        using Cells = std::set<std::pair<int, int>>;
        struct Case {
            const char* name;
            std::string location;  // "<abs>" stands for the case's folder as an absolute path
            std::string tiles;     // the tiles' folder, relative to the case's
            Cells placed;
        };
        const Case cases[] = {
            {"beside the proof", "", ".", {{1, 2}, {1, 3}}},
            {"a relative location", "tiles/job", "tiles", {{1, 2}, {1, 3}}},
            {"an absolute location", "<abs>", "store", {{1, 3}}},
        };
        std::string problems;
        int index = 0;
        for (const Case& c : cases) {
            const std::string at = "fifo" + std::to_string(index++);
            const fs::path tiles = folder / at / c.tiles;
            fs::create_directories(tiles);
            const auto tile = [&](int column, int row) {
                return (tiles / ("job_t_" + std::to_string(column) + "_" + std::to_string(row) + ".jpg")).string();
            };
            bool laid_out = ::mkfifo(tile(0, 2).c_str(), 0600) == 0 && fs::create_directory(tile(0, 3));
            if (c.placed.count({1, 2}) == 0) {
                fs::create_symlink("/dev/zero", tile(1, 2));
            } else {
                write_tile(at + "/" + c.tiles + "/job_t_1_2.jpg", jpeg(1024, 1024));
            }
            write_tile(at + "/" + c.tiles + "/job_t_1_3.jpg", jpeg(1024, 1024));
            host::redraw_log() = host::Redraw_log{};
            Proof_status status;
            proof_fixture::Proof p = proof_fixture::standard_proof(print_profile());
            proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
            if (!c.location.empty()) {
                proof_fixture::set_entry(
                    &p, "Vrk_Lumora_TileLocationURL",
                    proof_fixture::text_string(c.location == "<abs>" ? (tiles / "job").string() : c.location));
            }
            host_abi::Doc d = open_proof(p, at + "/job.pdf");
            laid_out = laid_out && proof_evaluate_document(&status, d) != proof_state_none && viewer.set_zoom(2.5);
            draw(&status);
            pump_until_placed(static_cast<int>(c.placed.size()));
            if (!laid_out || placed_cells() != c.placed) problems += std::string(c.name) + ": other cells placed\n";
            if (proof_find_record(&status, d)->tile_location_refused != 0) {
                problems += std::string(c.name) + ": taken for leaving the folder\n";
            }
            tile_worker_stop();
            if (!viewer.close()) problems += std::string(c.name) + ": the document did not close\n";
        }
        std::fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_cases(), testing::ExitedWithCode(0), "");
}

TEST_F(Tiles, TilesOfADocumentClosedMeanwhileAreDropped)
{
    Proof_status status;
    proof(&status);
    write_visible_tiles();
    ASSERT_TRUE(viewer.set_zoom(2.5));
    draw(&status);
    ASSERT_TRUE(viewer.close());
    pump_until_placed(0);
    EXPECT_EQ(host::redraw_log().immediate_draws, 0);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

// A tile the worker could not read for want of storage is no missing tile. Storage made room for by
// the viewer's reserve: the tile is read again and placed, and nothing fails. Storage that stays short:
// the action during which the worker's shortage reached the viewer fails, and the cell is unmarked, to
// be asked for again at the next draw. (At zoom 10 the window shows one cell, column 0 and row 3; its
// tile, padded past the end-of-image marker, has a size no other request has.)
//
// The viewer's loop runs as one action until the tile is placed or its cell unmarked, as a `pump` line
// long enough for it does. The reserve is set aside as an action starts: were the loop cut into short
// actions, the worker's read again could fall into the next one, whose fresh reserve serves its
// refusal as the lone refusal it then is, and the tile would be placed after all.
TEST_F(Tiles, ATileNotReadForWantOfStorageIsReadAgainOrAskedForAgain)
{
    // Over HTTP the tile's buffer is sized from the answer's length in whole 64 KiB steps: a tile of
    // two steps asks for a block of its own size there, as a tile file's read does.
    Bytes tile = jpeg(1024, 1024);
    tile.resize(2 * 65536, 0x00);
    lumora_test::Http_test_server server([&](const lumora_test::Http_request& request) {
        lumora_test::Http_reply reply;
        if (request.target == "/tiles/job_t_0_3.jpg") reply.body.assign(tile.begin(), tile.end());
        return reply;
    });
    const std::set<std::pair<int, int>> shown = {{0, 3}};
    const struct {
        const char* name;
        int refusals;  // two: one read and its retry; three: the read again too
        bool web;
    } cases[] = {{"room made", 2, false},
                 {"storage stays short", 3, false},
                 {"room made, over HTTP", 2, true},
                 {"storage stays short, over HTTP", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool stays_short = c.refusals > 2;
        Proof_status status;
        const host_abi::Doc d = proof(&status, c.web ? server.url("/tiles/job") : std::string());
        write_tile("job_t_0_3.jpg", tile);
        host::redraw_log() = host::Redraw_log{};
        ASSERT_TRUE(viewer.set_zoom(10));
        sized_refusal::arm(tile.size(), c.refusals);
        draw(&status);
        // The first read ran short before the viewer's loop runs, outside any action.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        win::MSG queued{};
        while (win::PeekMessageW(&queued, nullptr, 0, 0, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(sized_refusal::left(), c.refusals - 2);
        const auto unmarked = [&] {
            Tile_grid* grid = tile_built_grid(&status, d, 0);
            return grid != nullptr && *grid->coverage_at(0, 3) == 0;
        };
        const bool pumped = host::viewer_action("the user-interface loop", [&] {
            while (host::redraw_log().immediate_draws == 0 && !unmarked() &&
                   std::chrono::steady_clock::now() < deadline) {
                viewer.pump(10);
            }
            viewer.pump(100);  // nothing more may come
            return true;
        });
        EXPECT_EQ(sized_refusal::left(), 0);
        EXPECT_EQ(pumped, !stays_short) << err.str();
        EXPECT_EQ(unmarked(), stays_short);
        if (stays_short) {
            EXPECT_TRUE(placed_cells().empty());
            EXPECT_NE(err.str().find("out of memory: the user-interface loop failed"), std::string::npos) << err.str();
            draw(&status);
            pump_until_placed(1);
        }
        EXPECT_EQ(placed_cells(), shown);
        tile_worker_stop();
        ASSERT_TRUE(viewer.close());
        err.str({});
    }
}

// A cell whose request could not be made for want of storage (the request and its retry after the
// new-handler refused) is not on its way: the report does not name it so, and the next draw asks for
// it again. (At zoom 10 the window shows one cell, column 0 and row 3.)
TEST_F(Tiles, ACellWhoseRequestStorageRefusedIsAskedForAgain)
{
    Proof_status status;
    const host_abi::Doc d = proof(&status);
    write_tile("job_t_0_3.jpg", jpeg(1024, 1024));
    ASSERT_TRUE(viewer.set_zoom(10));
    sized_refusal::arm(sizeof(Tile_request), 2);
    draw(&status);
    ASSERT_EQ(sized_refusal::left(), 0);
    Tile_grid* grid = tile_built_grid(&status, d, 0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(*grid->coverage_at(0, 3), tile_cell_free);
    const std::u16string english = proof_lines(&status, d);
    EXPECT_EQ(english.find(u"Tile not loaded"), std::u16string::npos) << text_test::narrow(english);
    draw(&status);
    pump_until_placed(1);
    EXPECT_EQ(placed_cells(), (std::set<std::pair<int, int>>{{0, 3}}));
}

}  // namespace
