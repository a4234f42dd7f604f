// The plug-in's menus, toolbar and commands as the viewer shows and runs them: the items and buttons
// with their enable states, a viewer without "AboutExtensions", and commands that need a document doing nothing without one.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "host/viewer.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

// Runs the plug-in inside a real host viewer and compares what the viewer prints with the expected
// text. Each test gets a temporary folder, an environment setting pointing into it, two output
// streams and an empty viewer slot, which start() fills. The viewer is declared last and so
// destroyed first, while the streams it writes to and the folder still exist.
class Plugin_menus_test : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_host_menus"};
    // Built from folder, so it has to stay declared after it.
    Scoped_env display_dir{"LUMORA_DISPLAY_DIR", (folder / "display").c_str()};
    std::optional<Scoped_env> display_profile;
    std::ostringstream out;
    std::ostringstream err;
    std::optional<host::Viewer> viewer;

    // A failed ASSERT here leaves only this helper: the test body goes on, with a viewer that
    // never got app_ready().
    void start(host::Viewer_options options = {})
    {
        viewer.emplace(options, out, err);
        ASSERT_EQ(viewer->load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded) << err.str();
        viewer->app_ready();
    }
};

TEST_F(Plugin_menus_test, ItemsAndButtonsFollowTheirTables)
{
    start();
    viewer->print_menus();
    viewer->print_toolbar();
    // The stream is not cleared after start(), so the exact match also requires that loading and
    // app_ready() print nothing to it.
    EXPECT_EQ(out.str(),
              "Advanced/Vrk:KelmLumora \"&Kelm Lumora\" enabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:KelmStatusMItem \"Status...\" disabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:KelmStampMItem \"Kelm Stamp: Approved\" disabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:Button_StampOKBut \"Kelm Stamp: Approved despite uncalibrated color "
              "display\" disabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:Button_StampFailed \"Kelm Stamp: Rejected\" disabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:Button_TransmitCS \"Send Lumora Status to Production System\" disabled\n"
              "Advanced/Vrk:KelmLumora/Vrk:KelmDelStampMItem \"Delete Kelm stamp\" disabled\n"
              "Help/AboutExtensions/Vrk:TarvAboutMItem \"Kelm Lumora\" enabled\n"
              "Vrk:KelmLumora/Vrk:Button_About \"About Kelm Lumora\" icon set enabled\n"
              "Vrk:KelmLumora/Vrk:Button_Status \"Status\" icon set disabled\n"
              "Vrk:KelmLumora/Vrk:Button_Stamp \"Kelm Stamp: Approved\" icon set disabled\n"
              "Vrk:KelmLumora/Vrk:Button_StampOKBut \"Approved despite uncalibrated color display\" icon set "
              "disabled\n"
              "Vrk:KelmLumora/Vrk:Button_StampFailed \"Kelm Stamp: Rejected\" icon set disabled\n"
              "Vrk:KelmLumora/Vrk:Button_TransmitCS \"Send Lumora Status to Production System\" icon set "
              "disabled\n");
    EXPECT_TRUE(host::state().texts.empty());  // every title and label text was destroyed
}

TEST_F(Plugin_menus_test, AViewerWithoutAboutExtensionsGetsEverythingElse)
{
    host::Viewer_options options;
    options.about_extensions_menu = false;
    start(options);
    viewer->print_menus();
    EXPECT_EQ(out.str().find("AboutExtensions"), std::string::npos) << out.str();
    // The check above would also pass on empty output; this one proves that the menus were
    // printed.
    EXPECT_NE(out.str().find("Vrk:KelmDelStampMItem"), std::string::npos) << out.str();
}

TEST_F(Plugin_menus_test, DocumentCommandsDoNothingWithoutADocument)
{
    start();
    for (std::int32_t id : {94, 105, 74}) {
        // Emptied on each round, so the comparison sees the output of one command alone.
        out.str("");
        // command() returns true for a refused item too, so only the printed line tells a refusal
        // from a run.
        ASSERT_TRUE(viewer->command(id));
        // The viewer refuses the disabled item; nothing reaches an alert.
        EXPECT_EQ(out.str(), "[disabled] " + std::to_string(id) + "\n");
    }
    // Zero here means that the one alert counted below comes from command 8, which works without a
    // document.
    EXPECT_EQ(viewer->alerts_shown(), 0);
    ASSERT_TRUE(viewer->command(8));
    EXPECT_EQ(viewer->alerts_shown(), 1);
    EXPECT_NE(out.str().find("Version: 3.0.8.0 Build 1"), std::string::npos) << out.str();
}

TEST_F(Plugin_menus_test, DeleteStampIsOfferedForAnUnsentStampAndRemovesIt)
{
    start();
    const std::string path = (folder / "doc.pdf").string();
    // A page without stamps, then one with an unsent stamp.
    pdf_builder::write(path, {{}, {"/Subtype /Stamp /Name /Kelm_Lumora_Rejected /CSFeedback false"}});
    ASSERT_TRUE(viewer->open(path));
    out.str("");
    ASSERT_TRUE(viewer->command(94));
    EXPECT_EQ(out.str(), "[disabled] 94\n");  // nothing to delete here
    // Pages count from 1 here but from 0 in annotations(), so page 2 is index 1 below.
    ASSERT_TRUE(viewer->go_to_page(2));
    // Without a stamp present beforehand, the empty list after the command would prove nothing.
    ASSERT_EQ(pdf_builder::annotations(*host::state().views.at(0)->doc->pdf, 1).size(), 1U);
    out.str("");
    ASSERT_TRUE(viewer->command(94));
    // No "[disabled] 94" this time: the same command is accepted on the page with the stamp.
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(pdf_builder::annotations(*host::state().views.at(0)->doc->pdf, 1).empty());
    ASSERT_TRUE(viewer->close());
    // Covers the whole run, from loading the plug-in to closing the changed document.
    EXPECT_EQ(err.str(), "");
}

}  // namespace
