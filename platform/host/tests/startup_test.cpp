// The plug-in's start-up against viewers that offer its tables at various versions, and its
// registrations over a load, a run and an unload. The viewer runs in this process and loads the
// built Lumora.api.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/viewer.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

using host_abi::make_version;
using host_abi::Table_id;

struct Viewer_run {
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer;
    explicit Viewer_run(host::Viewer_options options = {}) : viewer(std::move(options), out, err) {}
};

TEST(Startup, AnswersTheSmallerHandshakeVersionAndRefusesAnOlderOne)
{
    struct Case {
        host_abi::Version offered;
        host_abi::Version answered;
        host::Load_status status;
    };
    for (const Case& c :
         {Case{0x30000, 0x20000, host::Load_status::loaded}, Case{0x20000, 0x20000, host::Load_status::loaded},
          Case{0x10000, 0x10000, host::Load_status::refused_setup}}) {
        Viewer_run run;
        auto result = run.viewer.load_plugin(LUMORA_PLUGIN_PATH, c.offered);
        EXPECT_EQ(result.answered_version, c.answered) << std::hex << c.offered;
        EXPECT_EQ(result.status, c.status) << std::hex << c.offered;
    }
}

TEST(Startup, ImportsTablesByExactVersionOrTheFallbackWalk)
{
    struct Case {
        const char* what;
        Table_id table;
        std::vector<host_abi::Version> versions;
        host::Load_status status;
    };
    const Case cases[] = {
        {"AcroSupport only at 7.0",
         Table_id::AcroSupport,
         {make_version(6, 0), make_version(7, 0)},
         host::Load_status::refused_setup},
        {"AcroSupport without the 6.0 probe",
         Table_id::AcroSupport,
         {make_version(8, 0)},
         host::Load_status::refused_setup},
        {"PDSysFont only at 4.5", Table_id::PDSysFont, {make_version(4, 5)}, host::Load_status::loaded},
        {"PDSysFont only at 2.1", Table_id::PDSysFont, {make_version(2, 1)}, host::Load_status::refused_setup},
        {"Cos missing", Table_id::Cos, {}, host::Load_status::refused_setup},
        {"Cos only at 5.1", Table_id::Cos, {make_version(5, 1)}, host::Load_status::refused_setup},
        {"Win missing", Table_id::Win, {}, host::Load_status::refused_setup},
    };
    for (const auto& c : cases) {
        Viewer_run run;
        run.viewer.offer_table(c.table, c.versions);
        EXPECT_EQ(run.viewer.load_plugin(LUMORA_PLUGIN_PATH).status, c.status) << c.what;
        // A refusal leaves nothing of the plug-in behind in the viewer.
        if (c.status != host::Load_status::loaded) {
            EXPECT_TRUE(host::state().notifications.empty()) << c.what;
            EXPECT_TRUE(host::state().replacements.empty()) << c.what;
            EXPECT_TRUE(host::state().callbacks.empty()) << c.what;
        }
    }
}

// A table whose version the viewer cannot tell is taken at the first fallback version (5.1), which
// is below what every 6.0 table needs: such a viewer cannot load the plug-in.
TEST(Startup, AViewerThatCannotTellVersionsIsRefused)
{
    Viewer_run run;
    run.viewer.set_version_query_unknown(true);
    EXPECT_EQ(run.viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::refused_setup);
}

TEST(Startup, RegistersEverythingAndWithdrawsItAtUnload)
{
    Viewer_run run;
    ASSERT_EQ(run.viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded);
    auto& s = host::state();
    // Six notifications, the quitting one, the idle procedure and the drawing hook.
    EXPECT_EQ(s.notifications.size(), 7u);
    EXPECT_EQ(s.idle_procs.size(), 1u);
    ASSERT_EQ(s.idle_procs[0].period, 1800u);
    EXPECT_EQ(s.draw_hooks.size(), 1u);
    ASSERT_EQ(s.replacements.size(), 1u);
    EXPECT_EQ(s.replacements[0].table, Table_id::AcroView);
    EXPECT_EQ(s.replacements[0].entry, 11);

    // The plug-in's submenu lands directly before "endToolsGroup1".
    run.viewer.print_menus();
    EXPECT_NE(run.out.str().find("Advanced/Vrk:KelmLumora \""), std::string::npos) << run.out.str();
    auto advanced = std::find_if(s.menu_bar.menus.begin(), s.menu_bar.menus.end(),
                                 [](host_abi::Menu m) { return m->name == "Advanced"; });
    ASSERT_NE(advanced, s.menu_bar.menus.end());
    const auto& items = (*advanced)->items;
    auto anchor =
        std::find_if(items.begin(), items.end(), [](host_abi::Menu_item i) { return i->name == "endToolsGroup1"; });
    ASSERT_NE(anchor, items.begin());
    EXPECT_EQ((*(anchor - 1))->name, "Vrk:KelmLumora");

    run.viewer.app_ready();
    EXPECT_EQ(s.tools.size(), 3u);
    run.viewer.unload_plugin();
    EXPECT_EQ(run.viewer.registrations_left_at_unload(), 0);
    EXPECT_TRUE(s.tools.empty());
    EXPECT_TRUE(s.draw_hooks.empty());
}

TEST(Startup, InitFailureTearsDownEverythingItBuilt)
{
    host::Viewer_options options;
    options.advanced_menu = false;  // the menus cannot be placed
    Viewer_run run(options);
    EXPECT_EQ(run.viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::refused_init);
    EXPECT_EQ(run.viewer.registrations_left_at_unload(), 0);
    EXPECT_FALSE(run.viewer.plugin_loaded());
    EXPECT_TRUE(host::state().frames.empty());
}

TEST(Startup, TheClosingEntryIsRestoredWhenThePluginUnloads)
{
    Viewer_run run;
    ASSERT_EQ(run.viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded);
    host_abi::Proc own = host::state().entries[static_cast<int>(Table_id::AcroView)][11];
    EXPECT_NE(host::current_entry(Table_id::AcroView, 11), own);
    EXPECT_EQ(run.viewer.call_closing_entry(), 1);  // forwarded to the viewer's own entry
    run.viewer.unload_plugin();
    EXPECT_EQ(host::current_entry(Table_id::AcroView, 11), own);
    EXPECT_EQ(run.viewer.call_closing_entry(), 1);
}

// The German module ships beside the real plug-in file. A viewer that reaches the plug-in through a
// link (as lumora-host does by default in the build tree) still gives German users German texts.
TEST(Startup, GermanUsersGetTheGermanModuleAlsoThroughALink)
{
    const Scoped_env locale("LUMORA_LCID", "1031");
    Temp_folder folder{"lumora_link"};
    const std::filesystem::path link = folder / "Lumora.api";
    std::filesystem::create_symlink(LUMORA_PLUGIN_PATH, link);
    const std::string document = (folder / "plain.pdf").string();
    pdf_builder::write(document, {{}});
    for (const std::string& path : {std::string(LUMORA_PLUGIN_PATH), link.string()}) {
        Viewer_run run;
        ASSERT_EQ(run.viewer.load_plugin(path).status, host::Load_status::loaded) << path;
        run.viewer.app_ready();
        ASSERT_TRUE(run.viewer.open(document)) << path;
        EXPECT_TRUE(run.viewer.command(6)) << path;  // the status report
        EXPECT_NE(run.out.str().find("Dieses Dokument ist kein Kelm Lumora."), std::string::npos) << path << '\n'
                                                                                                  << run.out.str();
        run.viewer.quit();
    }
}

}  // namespace
