// A reviewer's scenarios end to end: the viewer runs scripts of actions over proofs with the built
// plug-in, against files beside the proof and production and tile servers on 127.0.0.1, and the
// documents it saved are read back.
#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <chrono>
#include <string>
#include <vector>

#include "viewer_internal.h"
#include "proof_viewer_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

// The alert the status command shows, as printed.
std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const auto start = text.find(from);
    if (start == std::string::npos) return {};
    const auto end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class Review : public Proof_viewer {
protected:
    // A proof of resolution 144 dpi: tiles (1024 pixels at 300 dpi, 245.76 points) from zoom 2 on.
    static proof_fixture::Proof tiled_proof(const std::string& location = {})
    {
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ResolutionDpi", "144");
        if (!location.empty()) proof_fixture::set_entry(&p, "Vrk_Lumora_TileLocationURL", location);
        return p;
    }
    // The tiles of the cells a view at zoom 2.5 shows (columns 0 and 1, rows 2 and 3), beside the
    // proof whose name without ".pdf" is `base`.
    void write_visible_tiles(const std::string& base)
    {
        const auto bytes = proof_fixture::jpeg_head(1024, 1024);
        for (int column : {0, 1}) {
            for (int row : {2, 3}) {
                folder.write(base + "_t_" + std::to_string(column) + "_" + std::to_string(row) + ".jpg",
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            }
        }
    }
    // Pumps the viewer's loop until `count` tiles were placed or five seconds passed, then a little
    // longer to catch any that should not come.
    void pump_until_placed(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host::redraw_log().immediate_draws < count && std::chrono::steady_clock::now() < deadline) {
            started->pump(10);
        }
        started->pump(200);
    }
    // The Image XObjects page 1 of a saved document holds. (The test's JPEGs are headers only, so the
    // document is read without decoding them.)
    static std::size_t tile_images(const std::string& path)
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        auto xobjects = pages.at(0).getObjectHandle().getKey("/Resources").getKey("/XObject");
        return xobjects.isDictionary() ? xobjects.getKeys().size() : 0;
    }
    static Http_reply answer(int status, std::string body = {})
    {
        Http_reply reply;
        reply.status = status;
        reply.reason = status == 200 ? "OK" : "Failed";
        reply.body = std::move(body);
        return reply;
    }
};

// Producers often end a UTF-16 value with U+0000; the report shows the value and goes on.
TEST_F(Review, StatusReportKeepsEveryLineWhenValuesEndInNul)
{
    proof_fixture::Proof p = proof();
    const std::string nul(2, '\0');
    proof_fixture::set_entry(&p, "Vrk_Lumora_OrigTitle", proof_fixture::utf16be("AB") + nul);
    proof_fixture::set_entry(&p, "Vrk_Lumora_OrigCreator", proof_fixture::utf16be("Layout 7") + nul);
    load();
    ASSERT_EQ(run("open " + script_word(write(p)) + "\ncommand 6\n"), 0) << err.str();
    const std::string report = out.str();
    // The alert prints its lines one to a line.
    EXPECT_NE(report.find("Filename : AB\n\n"), std::string::npos) << report;
    // The checksum still covers the stored units: the proof stays valid.
    EXPECT_NE(report.find("This document is a valid Kelm Lumora."), std::string::npos) << report;
    EXPECT_NE(report.find("   Original Title: AB\n   Original Creator: Layout 7\n   Original Author: "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Color Management Status : "), std::string::npos) << report;
    EXPECT_NE(report.find("   Max. dE is "), std::string::npos) << report;
}

// The message carries every page's verdict; once it went out, no page's verdict can be deleted or
// sent again, whichever page was shown when it was sent.
TEST_F(Review, SendingMarksTheStampsOfEveryPage)
{
    Http_test_server server([](const Http_request&) { return answer(200); });
    proof_fixture::Proof p = proof(3);
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf"));
    const std::string path = write(p);
    load();
    ASSERT_EQ(run("open " + script_word(path) +
                  "\n"
                  "tool approved\nclick 100 100\n"
                  "page 2\ntool approved\nclick 100 100\n"
                  "page 3\ntool rejected\nclick 100 100\n"
                  "command 105\n"
                  "page 1\ncommand 94\ncommand 105\n"
                  "page 2\ncommand 94\n"),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "[disabled] 94\n[disabled] 105\n[disabled] 94\n");
    ASSERT_EQ(server.requests().size(), 1U);
    auto pdf = read_back(path);  // the send command saved the document
    for (std::size_t page = 0; page < 3; ++page) {
        auto kept = pdf_builder::annotations(*pdf, page);
        ASSERT_EQ(kept.size(), 1U) << page;
        EXPECT_TRUE(kept[0].getKey("/CSFeedback").isBool() && kept[0].getKey("/CSFeedback").getBoolValue()) << page;
    }
}

// A proof whose print profile cannot be read was never measured: even with a minimum gamut of 0 (the
// minimum is not signed) the Approved tool stays greyed out and the report says the difference could
// not be measured. A profile stored cut short, compressed or not, is such a profile, not damage: its
// stream ends where its /Length says.
TEST_F(Review, AProofWhoseProfilesCannotBeComparedCannotBeApproved)
{
    load();
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "the profile compressed" : "the profile stored uncompressed");
        proof_fixture::Proof p = proof();
        p.profile = proof_fixture::cmyk_profile(17);
        p.profile.resize(1000);
        p.compress_profile = compressed;
        proof_fixture::set_entry(&p, "Vrk_Lumora_MinimumGamut", "0");
        const std::string path = write(p);
        out.str("");
        err.str("");
        run("open " + script_word(path) + "\ntool approved\nclick 100 100\ncommand 6\n");
        EXPECT_NE(out.str().find("[disabled] approved"), std::string::npos) << out.str() << err.str();
        EXPECT_NE(out.str().find("   Max. dE could not be measured"), std::string::npos) << out.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_TRUE(annots().empty());
        run("close\n");
    }
}

// An answer whose head breaks off is no answer: the stamps are not marked sent, and the reviewer
// is told the answer was cut off.
TEST_F(Review, AnAnswerCutOffInItsHeadLeavesTheStampsUnsent)
{
    Http_test_server server([](const Http_request&) {
        Http_reply reply;
        reply.raw = "HTTP/1.0 200 OK\r\nContent-Le";
        return reply;
    });
    proof_fixture::Proof p = proof();
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf"));
    const std::string path = write(p);
    load();
    run("open " + script_word(path) + "\ntool rejected\nclick 100 100\ncommand 105\n");
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_NE(out.str().find("cut off"), std::string::npos) << out.str() << err.str();
    auto kept = annots();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_FALSE(kept[0].getKey("/CSFeedback").isBool() && kept[0].getKey("/CSFeedback").getBoolValue());
}

// The viewer hands paths out in the system's 8-bit encoding, as the plug-in reads them: a proof named
// with a character of Windows-1252 finds its tiles, and its name reaches the production system
// percent-encoded from Windows-1252.
TEST_F(Review, AProofNamedWithAWindows1252CharacterFindsItsTilesAndNamesItself)
{
    Http_test_server server([](const Http_request&) { return answer(200); });
    proof_fixture::Proof p = tiled_proof();
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", server.url("/jmf?file={lumorafilename}"));
    const std::string path = write(p, "Prüf.pdf");
    write_visible_tiles("Prüf");
    load();
    host::redraw_log() = host::Redraw_log{};
    ASSERT_EQ(run("open " + script_word(path) + "\nzoom 2.5\ndraw\n"), 0) << err.str();
    pump_until_placed(4);
    EXPECT_EQ(host::redraw_log().immediate_draws, 4);
    ASSERT_EQ(run("zoom 1\ntool approved\nclick 100 100\ncommand 105\n"), 0) << err.str();
    ASSERT_EQ(server.requests().size(), 1U);
    const std::string target = server.requests()[0].target;
    EXPECT_NE(target.find("Pr%fcf.pdf"), std::string::npos) << target;
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(tile_images(path), 4U);
}

// A name that has no Windows-1252 form is never handed out with '?' in its place (which would name
// another file): the plug-in gets no path, so no tiles, and the viewer says why.
TEST_F(Review, AProofNamedOutsideWindows1252GetsNoTilesAndTheViewerSaysWhy)
{
    const std::string path = write(tiled_proof(), "Łódź.pdf");
    write_visible_tiles("Łódź");
    write_visible_tiles(
        "?\xF3"
        "d?");  // what a lossy conversion would look for
    load();
    host::redraw_log() = host::Redraw_log{};
    ASSERT_EQ(run("open " + script_word(path) + "\nzoom 2.5\ndraw\n"), 0) << err.str();
    pump_until_placed(0);
    EXPECT_EQ(host::redraw_log().immediate_draws, 0);
    EXPECT_NE(err.str().find("Windows-1252"), std::string::npos) << err.str();
}

// Tiles pasted into a page stay with it when the document is saved; a later session finds them
// there and pastes no second copy (the send command would otherwise save each session's copies).
TEST_F(Review, TilesPastedInAnEarlierSessionAreNotPastedAgain)
{
    const std::string path = write(tiled_proof(), "job.pdf");
    write_visible_tiles("job");
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        load();
        host::redraw_log() = host::Redraw_log{};
        ASSERT_EQ(run("open " + script_word(path) + "\nzoom 2.5\ndraw\n"), 0) << err.str();
        pump_until_placed(session == 0 ? 4 : 0);
        EXPECT_EQ(host::redraw_log().immediate_draws, session == 0 ? 4 : 0);
        ASSERT_EQ(run("save\nquit\n"), 0) << err.str();
        EXPECT_EQ(tile_images(path), 4U);
    }
}

// A tile server that accepts and never answers does not hold the viewer when it quits.
TEST_F(Review, QuittingDoesNotWaitForAStalledTileDownload)
{
    Http_test_server silent([](const Http_request&) {
        Http_reply reply;
        reply.delay_ms = 120000;  // ends when the server stops
        return reply;
    });
    load();
    ASSERT_EQ(run("open " + script_word(write(tiled_proof(silent.url("/tiles/job")))) + "\nzoom 2.1\ndraw\npump 300\n"),
              0)
        << err.str();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run("quit\n"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(started->plugin_loaded());
}

// Why a send failed, in the reviewer's language: the system's text for a network error, the
// resource module's line for an HTTP status. The send's menu item and its button alike fail their
// line, since nothing was marked sent.
TEST_F(Review, SendFailuresSpeakTheReviewersLanguage)
{
    Http_test_server failing([](const Http_request&) { return answer(500); });
    struct Case {
        const char* lcid;
        std::string url;
        const char* send;
        const char* shown;
    };
    const Case cases[] = {
        {"1033", "http://127.0.0.1:" + std::to_string(Http_test_server::unused_port()) + "/jmf", "command 105",
         "A connection with the server could not be established."},
        {"1031", "http://127.0.0.1:" + std::to_string(Http_test_server::unused_port()) + "/jmf",
         "button Vrk:Button_TransmitCS", "Es konnte keine Verbindung mit dem Server hergestellt werden."},
        {"1033", failing.url("/jmf"), "button Vrk:Button_TransmitCS", "HTTP status 500"},
        {"1031", failing.url("/jmf"), "command 105", "HTTP-Status 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcid) + " " + c.url + " " + c.send);
        const Scoped_env language("LUMORA_LCID", c.lcid);
        proof_fixture::Proof p = proof();
        proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", c.url);
        out.str("");
        err.str("");
        load();
        EXPECT_EQ(run("open " + script_word(write(p, "send.pdf")) + "\ntool rejected\nclick 100 100\n" + c.send + "\n"),
                  2);
        EXPECT_EQ(err.str(),
                  "lumora-host: the send was not delivered: it marked nothing sent\n"
                  "lumora-host: line 4: the action failed\n");
        const std::string alert = between(out.str(), "[alert] ", "\n\n");
        EXPECT_NE(alert.find(c.shown), std::string::npos) << out.str();
        EXPECT_EQ(alert.find("Message number"), std::string::npos) << alert;
        started.reset();
    }
}

}  // namespace
