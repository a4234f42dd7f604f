// The plug-in's stamp tools as the viewer drives them: selecting a tool, clicking and dragging in
// the page view, what the viewer lets a tool do (its enable procedure, the page box), undo and redo
// from the Edit menu whatever page and zoom are shown, scripts, and saving. The viewer loads the
// built Lumora.api and opens proofs written by the fixture builder; saved documents are read back
// with qpdf.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "proof_viewer_fixture.h"
#include "win/modules.h"
#include "win/resources.h"

namespace {

// The STAMP resource of a module file (the plug-in or its German module).
std::string stamp_of(const std::string& module_path, win::WORD id)
{
    win::HMODULE module = win::LoadLibraryW(host::from_utf8(module_path).c_str());
    if (module == nullptr) return {};
    std::string bytes;
    if (win::HRSRC found = win::FindResourceA(module, win::MAKEINTRESOURCEA(id), "STAMP")) {
        win::HGLOBAL loaded = win::LoadResource(module, found);
        bytes.assign(static_cast<const char*>(win::LockResource(loaded)), win::SizeofResource(module, found));
    }
    win::FreeLibrary(module);
    return bytes;
}

std::string appearance(QPDFObjectHandle annot)
{
    auto buffer = annot.getKey("/AP").getKey("/N").getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

class Stamp_tools : public Proof_viewer {
protected:
    std::unique_ptr<QPDF> saved(const std::string& name = "saved.pdf")
    {
        std::string path = (folder / name).string();
        EXPECT_TRUE(started->save(path)) << err.str();
        return read_back(path);
    }
    bool default_tool_active() { return host::state().active_tool == &host::state().default_tool; }
};

TEST_F(Stamp_tools, AClickPlacesOneStampAndADragItsRectangle)
{
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(write(proof(2))));
    ASSERT_TRUE(viewer.select_tool("approved"));
    ASSERT_FALSE(default_tool_active());
    ASSERT_TRUE(viewer.click(100, 100, std::nullopt));
    EXPECT_NE(host::state().shown_cursor, nullptr);  // the tool's own cursor over the page
    ASSERT_EQ(annots().size(), 1u);
    EXPECT_EQ(annots()[0].getKey("/Rect").unparse(), "[ 25 704 175 779 ]");
    // One stamp per activation: the next click belongs to the viewer's own tool.
    EXPECT_TRUE(default_tool_active());
    ASSERT_TRUE(viewer.click(300, 300, std::nullopt));
    EXPECT_EQ(annots().size(), 1u);

    ASSERT_TRUE(viewer.go_to_page(2));
    ASSERT_TRUE(viewer.select_tool("rejected"));
    ASSERT_TRUE(viewer.click(300, 100, std::make_pair(100, 50)));
    ASSERT_EQ(annots(1).size(), 1u);
    EXPECT_EQ(annots(1)[0].getKey("/Rect").unparse(), "[ 100 742 300 792 ]");
    EXPECT_EQ(annots(1)[0].getKey("/Name").getName(), "/Kelm_Lumora_Rejected");

    auto pdf = saved();
    auto first = pdf_builder::annotations(*pdf, 0);
    auto second = pdf_builder::annotations(*pdf, 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].getKey("/T").getUTF8Value(), "reviewer");
    EXPECT_EQ(appearance(first[0]), stamp_of(LUMORA_PLUGIN_PATH, 126));
    EXPECT_EQ(appearance(second[0]), stamp_of(LUMORA_PLUGIN_PATH, 130));
    EXPECT_EQ(err.str(), "");
}

// Over an annotation the viewer handles the click (it selects the annotation), unless its state
// word asks tools to act there too.
TEST_F(Stamp_tools, AClickOnAnAnnotationIsLeftToTheViewer)
{
    host::Viewer& viewer = load();
    // A stamp of someone else's at [100 100 250 175]: device 100..250, 667..742.
    ASSERT_TRUE(viewer.open(write(proof(1, {{{"Other"}}}))));
    ASSERT_TRUE(viewer.select_tool("rejected"));
    ASSERT_TRUE(viewer.click(150, 700, std::nullopt));
    EXPECT_EQ(annots().size(), 1u);
    EXPECT_FALSE(default_tool_active());

    host::state().tool_state_word = 1;
    ASSERT_TRUE(viewer.click(150, 700, std::nullopt));
    ASSERT_EQ(annots().size(), 2u);
    EXPECT_EQ(annots()[1].getKey("/Name").getName(), "/Kelm_Lumora_Rejected");
}

// A real viewer greys out what the plug-in's enable procedures refuse; this one prints
// "[disabled] ID" and does nothing, for a tool picked or clicked and for a command.
TEST_F(Stamp_tools, WhatThePluginDisablesDoesNothing)
{
    struct Case {
        const char* name;
        std::function<void(proof_fixture::Proof&)> tweak;
        const char* script;  // after "open"
        const char* printed;
    };
    const Case cases[] = {
        {"a proof that failed its checks",
         [](proof_fixture::Proof& p) { p.signature = proof_fixture::Signature::wrong; },
         "tool approved\nclick 100 100\n", "[disabled] approved\n"},
        {"a page that already holds Rejected",
         [](proof_fixture::Proof& p) { p.annotations = {{{"Kelm_Lumora_Rejected"}}}; },
         "tool approved\nclick 300 300\ntool approved-but\n", "[disabled] approved\n[disabled] approved-but\n"},
        {"send without a server address", [](proof_fixture::Proof& p) { p.annotations = {{{"Kelm_Lumora_Accept"}}}; },
         "command 105\n", "[disabled] 105\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.str("");
        load();
        proof_fixture::Proof p = proof();
        c.tweak(p);
        const std::string path = write(p, "case.pdf");
        ASSERT_EQ(run("open " + script_word(path) + "\n" + c.script + "save\n"), 0) << err.str();
        EXPECT_EQ(out.str(), c.printed);
        QPDF reread;
        reread.processFile(path.c_str());
        EXPECT_EQ(pdf_builder::annotations(reread, 0).size(), p.annotations.empty() ? 0u : 1u);
        started.reset();
    }
}

// A click the stamp tool takes must leave a stamp: when the stamp cannot be made (here the viewer
// cannot add the annotation, and the plug-in reports that and answers on), the script
// line fails and what follows it does not run.
TEST_F(Stamp_tools, AClickTheToolTakesWithoutMakingAStampFailsTheScript)
{
    host::Viewer& viewer = load();
    const std::string path = write(proof());
    ASSERT_TRUE(viewer.open(path));
    ASSERT_TRUE(viewer.select_tool("approved"));
    host::serve<host_abi::Table_id::PDModel, 153>([](auto...) -> host_abi::Annot { host::raise(host_abi::error_io); });
    const auto written = std::filesystem::last_write_time(path);
    EXPECT_EQ(run("click 100 100\nsave\n"), 2);
    EXPECT_NE(err.str().find("the approved tool took the click but made no stamp"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("line 1: the action failed"), std::string::npos) << err.str();
    EXPECT_TRUE(annots().empty());
    EXPECT_EQ(std::filesystem::last_write_time(path), written);  // the save did not run
}

// A tool picked while the page was free is asked again when the reviewer clicks on another page
// that already carries a verdict.
TEST_F(Stamp_tools, AToolIsAskedAgainAtTheClick)
{
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(write(proof(2, {{}, {{"Kelm_Lumora_Accept"}}}))));
    ASSERT_TRUE(viewer.select_tool("rejected"));
    ASSERT_TRUE(viewer.go_to_page(2));
    ASSERT_TRUE(viewer.click(100, 100, std::nullopt));
    EXPECT_EQ(out.str(), "[disabled] rejected\n");
    EXPECT_EQ(annots(1).size(), 1u);
    EXPECT_TRUE(annots(0).empty());
}

// A document that forbids changing annotations gets no stamp.
TEST_F(Stamp_tools, AnEncryptedProofThatForbidsAnnotationsIsNotStamped)
{
    const std::string plain = write(proof(), "plain.pdf");
    const std::string locked = (folder / "locked.pdf").string();
    {
        QPDF pdf;
        pdf.processFile(plain.c_str());
        QPDFWriter writer(pdf, locked.c_str());
        // Anyone may open it; only the owner may change its annotations.
        writer.setR6EncryptionParameters("", "owner", true, true, true, false, true, true, qpdf_r3p_full, true);
        writer.write();
    }
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(locked));
    ASSERT_TRUE(viewer.select_tool("rejected"));
    EXPECT_EQ(out.str(), "[disabled] rejected\n");
    EXPECT_TRUE(annots().empty());
}

// Beside the page (the grey around it) there is nothing a tool could stamp.
TEST_F(Stamp_tools, AClickBesideThePageIsNoClickOnIt)
{
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(write(proof())));
    ASSERT_TRUE(viewer.select_tool("approved"));
    ASSERT_TRUE(viewer.click(100, 900, std::nullopt));  // below the page's 842 points
    ASSERT_TRUE(viewer.scroll(-50, 0));
    ASSERT_TRUE(viewer.click(20, 100, std::nullopt));  // left of it
    EXPECT_TRUE(annots().empty());
    EXPECT_FALSE(default_tool_active());
    ASSERT_TRUE(viewer.click(60, 100, std::nullopt));
    EXPECT_EQ(annots().size(), 1u);
}

TEST_F(Stamp_tools, AScriptStampsUndoesRedoesAndSaves)
{
    load();
    std::string doc = write(proof());
    std::string target = (folder / "out.pdf").string();
    ASSERT_EQ(run("open " + script_word(doc) +
                  "\n"
                  "tool rejected\n"
                  "click 100 100\n"
                  "annots\n"
                  "undo\n"
                  "annots   # nothing\n"
                  "redo\n"
                  "annots\n"
                  "undo\n"
                  "save " +
                  script_word(target) + "\n"),
              0)
        << err.str();
    // The stamp, then nothing after the undo, then the same stamp again (its Contents follow the
    // proof state).
    const std::string printed = out.str();
    const std::string listing = printed.substr(0, printed.size() / 2);
    EXPECT_EQ(listing.rfind("/Stamp /Kelm_Lumora_Rejected [25 704 175 779] unsent \"", 0), 0u) << printed;
    EXPECT_EQ(printed, listing + listing);
    auto check = pdf_builder::check(target);
    EXPECT_EQ(check.exit_code, 0) << check.report;
    QPDF pdf;
    pdf.processFile(target.c_str());
    EXPECT_TRUE(pdf_builder::annotations(pdf, 0).empty());
    EXPECT_FALSE(std::filesystem::exists(target + ".lumora-tmp"));

    // With nothing left to undo the action fails.
    EXPECT_EQ(run("undo\n"), 2);
}

// Undo and redo act on the page the stamp was placed on, at the place it was placed: the page and
// the zoom shown when the reviewer asks for them change nothing.
TEST_F(Stamp_tools, UndoAndRedoKeepToTheStampsPageAndPlace)
{
    load();
    const std::string doc = write(proof(2));
    const std::string target = (folder / "out.pdf").string();
    ASSERT_EQ(run("open " + script_word(doc) +
                  "\n"
                  "tool approved\n"
                  "click 100 100\n"
                  "page 2\n"
                  "undo          # removes the stamp of page 1\n"
                  "page 1\n"
                  "annots        # nothing\n"
                  "page 2\n"
                  "zoom 2\n"
                  "redo          # back on page 1, where it was\n"
                  "save " +
                  script_word(target) + "\n"),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "");
    QPDF pdf;
    pdf.processFile(target.c_str());
    auto first = pdf_builder::annotations(pdf, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].getKey("/Name").getName(), "/Kelm_Lumora_Accept");
    EXPECT_EQ(first[0].getKey("/Rect").unparse(), "[ 25 704 175 779 ]");
    EXPECT_TRUE(pdf_builder::annotations(pdf, 1).empty());

    // The re-created stamp is undone on its page too.
    ASSERT_EQ(run("undo\nsave " + script_word(target) + "\n"), 0) << err.str();
    QPDF again;
    again.processFile(target.c_str());
    EXPECT_TRUE(pdf_builder::annotations(again, 0).empty());
}

TEST_F(Stamp_tools, GermanUsersGetGermanStamps)
{
    const Scoped_env locale("LUMORA_LCID", "1031");
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(write(proof())));
    ASSERT_TRUE(viewer.select_tool("approved"));
    ASSERT_TRUE(viewer.click(100, 100, std::nullopt));
    auto pdf = saved();
    auto kept = pdf_builder::annotations(*pdf, 0);
    ASSERT_EQ(kept.size(), 1u);
    const std::string german = (std::filesystem::path(LUMORA_PLUGIN_PATH).parent_path() / "Lumora.DEU").string();
    const std::string deutsch = stamp_of(german, 126);
    ASSERT_FALSE(deutsch.empty());
    EXPECT_NE(deutsch, stamp_of(LUMORA_PLUGIN_PATH, 126));
    EXPECT_EQ(appearance(kept[0]), deutsch);
    EXPECT_EQ(kept[0].getKey("/Subj").getStringValue(), "Approved");  // names do not change with the language
}

// Undo records point into the plug-in: they are released before its code goes.
TEST_F(Stamp_tools, UnloadingReleasesTheUndoRecords)
{
    host::Viewer& viewer = load();
    ASSERT_TRUE(viewer.open(write(proof())));
    ASSERT_TRUE(viewer.select_tool("approved"));
    ASSERT_TRUE(viewer.click(100, 100, std::nullopt));
    ASSERT_EQ(host::state().views.at(0)->undo.steps.size(), 1u);
    EXPECT_EQ(host::state().blocks.live(), 1u);
    viewer.unload_plugin();
    EXPECT_TRUE(host::state().views.at(0)->undo.steps.empty());
    EXPECT_EQ(host::state().blocks.live(), 0u);
    EXPECT_FALSE(viewer.undo());
}

}  // namespace
