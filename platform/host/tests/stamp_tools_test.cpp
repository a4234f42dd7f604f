// The plug-in's stamp tools as the viewer drives them: selecting a tool, clicking and dragging in
// the page view, undo and redo from the Edit menu, scripts, and saving. The viewer loads the built
// Lumora.api; saved documents are read back with qpdf.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/viewer.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"
#include "win/modules.h"
#include "win/resources.h"

namespace {

// The STAMP resource of a module file (the plug-in or its German module).
std::string stamp_of(const std::string& module_path, win::WORD id) {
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

std::string appearance(QPDFObjectHandle annot) {
    auto buffer = annot.getKey("/AP").getKey("/N").getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

class Stamp_tools : public ::testing::Test {
protected:
    std::ostringstream out;
    std::ostringstream err;
    Temp_folder folder{"lumora_tools"};
    host::Viewer viewer{host::Viewer_options{}, out, err};

    void load() {
        ASSERT_EQ(viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded) << err.str();
        viewer.app_ready();
    }
    std::string write(const std::vector<pdf_builder::Page_annots>& pages, const std::string& name = "doc.pdf") {
        std::string path = (folder / name).string();
        pdf_builder::write(path, pages);
        return path;
    }
    std::vector<QPDFObjectHandle> annots() {
        return pdf_builder::annotations(*host::state().views.at(0)->doc->pdf, 0);
    }
    std::unique_ptr<QPDF> saved(const std::string& name = "saved.pdf") {
        std::string path = (folder / name).string();
        EXPECT_TRUE(viewer.save(path)) << err.str();
        auto check = pdf_builder::check(path);
        EXPECT_EQ(check.exit_code, 0) << check.report;
        auto pdf = std::make_unique<QPDF>();
        pdf->processFile(path.c_str());
        return pdf;
    }
    bool default_tool_active() { return host::state().active_tool == &host::state().default_tool; }
};

TEST_F(Stamp_tools, AClickPlacesOneStampAndADragItsRectangle) {
    load();
    ASSERT_TRUE(viewer.open(write({{}})));
    ASSERT_TRUE(viewer.select_tool("approved"));
    ASSERT_FALSE(default_tool_active());
    ASSERT_TRUE(viewer.click(100, 100, std::nullopt));
    EXPECT_NE(host::state().shown_cursor, nullptr);   // the tool's own cursor over the page
    ASSERT_EQ(annots().size(), 1u);
    EXPECT_EQ(annots()[0].getKey("/Rect").unparse(), "[ 25 704 175 779 ]");
    // One stamp per activation: the next click belongs to the viewer's own tool.
    EXPECT_TRUE(default_tool_active());
    ASSERT_TRUE(viewer.click(300, 300, std::nullopt));
    EXPECT_EQ(annots().size(), 1u);

    ASSERT_TRUE(viewer.select_tool("approved-but"));
    ASSERT_TRUE(viewer.click(300, 100, std::make_pair(100, 50)));
    ASSERT_EQ(annots().size(), 2u);
    EXPECT_EQ(annots()[1].getKey("/Rect").unparse(), "[ 100 742 300 792 ]");
    EXPECT_EQ(annots()[1].getKey("/Name").getName(), "/Kelm_Lumora_Accept_But");

    auto pdf = saved();
    auto kept = pdf_builder::annotations(*pdf, 0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].getKey("/T").getUTF8Value(), "reviewer");
    EXPECT_EQ(appearance(kept[0]), stamp_of(LUMORA_PLUGIN_PATH, 126));
    EXPECT_EQ(appearance(kept[1]), stamp_of(LUMORA_PLUGIN_PATH, 131));
    EXPECT_EQ(err.str(), "");
}

// Over an annotation the viewer handles the click (it selects the annotation), unless its state
// word asks tools to act there too.
TEST_F(Stamp_tools, AClickOnAnAnnotationIsLeftToTheViewer) {
    load();
    ASSERT_TRUE(viewer.open(write({{"/Subtype /Text"}})));   // [0 10 10 20]: device 0..10, 822..832
    ASSERT_TRUE(viewer.select_tool("rejected"));
    ASSERT_TRUE(viewer.click(5, 825, std::nullopt));
    EXPECT_EQ(annots().size(), 1u);
    EXPECT_FALSE(default_tool_active());

    host::state().tool_state_word = 1;
    ASSERT_TRUE(viewer.click(5, 825, std::nullopt));
    ASSERT_EQ(annots().size(), 2u);
    EXPECT_EQ(annots()[1].getKey("/Name").getName(), "/Kelm_Lumora_Rejected");
}

TEST_F(Stamp_tools, AScriptStampsUndoesRedoesAndSaves) {
    load();
    std::string doc = write({{}});
    std::string target = (folder / "out.pdf").string();
    std::istringstream script("open " + doc +
                              "\n"
                              "tool rejected\n"
                              "click 100 100\n"
                              "annots\n"
                              "undo\n"
                              "annots   # nothing\n"
                              "redo\n"
                              "annots\n"
                              "undo\n"
                              "save " + target + "\n");
    ASSERT_EQ(host::run_script(viewer, script, err), 0) << err.str();
    // The stamp, then nothing after the undo, then the same stamp again (its Contents follow the
    // proof state).
    const std::string printed = out.str();
    const std::string line = printed.substr(0, printed.find('\n') + 1);
    EXPECT_EQ(line.rfind("/Stamp /Kelm_Lumora_Rejected [25 704 175 779] unsent \"", 0), 0u) << printed;
    EXPECT_EQ(printed, line + line);
    auto check = pdf_builder::check(target);
    EXPECT_EQ(check.exit_code, 0) << check.report;
    QPDF pdf;
    pdf.processFile(target.c_str());
    EXPECT_TRUE(pdf_builder::annotations(pdf, 0).empty());
    EXPECT_FALSE(std::filesystem::exists(target + ".lumora-tmp"));

    // With nothing left to undo the action fails.
    std::istringstream more("undo\n");
    EXPECT_EQ(host::run_script(viewer, more, err), 2);
}

TEST_F(Stamp_tools, GermanUsersGetGermanStamps) {
    const Scoped_env locale("LUMORA_LCID", "1031");
    load();
    ASSERT_TRUE(viewer.open(write({{}})));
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
    EXPECT_EQ(kept[0].getKey("/Subj").getStringValue(), "Approved");   // names do not change with the language
}

// Undo records point into the plug-in: they are released before its code goes.
TEST_F(Stamp_tools, UnloadingReleasesTheUndoRecords) {
    load();
    ASSERT_TRUE(viewer.open(write({{}})));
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
