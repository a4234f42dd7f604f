// The documents side the proof evaluation reads: text strings into host texts (PDFDocEncoding and
// UTF-16BE), the page view's current annotation, and whole proofs evaluated by the loaded plug-in.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include "host/viewer.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/source_tree.h"
#include "viewer_internal.h"
#include "win/display.h"

namespace {

using host_abi::Entry;
using host_abi::Table_id;

// T and N pick both the function type and the table slot, so the cast can't pair one entry's
// signature with another's address. The slot is looked up again on each call, and a wrong number
// here would call through the wrong type.
template <Table_id T, int N>
typename Entry<T, N>::Fn entry()
{
    return reinterpret_cast<typename Entry<T, N>::Fn>(host::current_entry(T, N));
}

// Member order matters: the folder comes first because the display paths are built from it, and
// the viewer comes last so that it is destroyed while its streams, environment and files still
// exist.
class Proof_documents : public ::testing::Test {
protected:
    Temp_folder folder{"lumora_host_proof"};
    Scoped_env display_dir{"LUMORA_DISPLAY_DIR", (folder / "display").c_str()};
    std::optional<Scoped_env> display_profile;
    std::ostringstream out;
    std::ostringstream err;
    // Empty until a test starts it, which leaves room to set the display profile first.
    std::optional<host::Viewer> viewer;

    void start() { viewer.emplace(host::Viewer_options{}, out, err); }

    std::string write(const std::string& name, const proof_fixture::Proof& proof)
    {
        const std::string path = (folder / name).string();
        proof_fixture::write_proof(proof, path);
        return path;
    }

    // Writes the profile to disk before naming it in the environment. The test that uses it calls
    // it ahead of start().
    void use_display(const proof_fixture::Bytes& profile)
    {
        folder.write("display.icc", std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
        display_profile.emplace("LUMORA_DISPLAY_PROFILE", (folder / "display.icc").c_str());
    }
};

TEST_F(Proof_documents, DocumentStringsBecomeHostTexts)
{
    start();
    struct Case {
        std::string bytes;
        std::u16string text;
        std::string system;  // the text in the system encoding (Windows-1252)
    };
    // Each row gives the stored bytes and the two readings of them. In the second, byte 0x80 is a
    // bullet in PDFDocEncoding and becomes 0x95 in Windows-1252. A character with no Windows-1252
    // form, such as U+02D8 or U+4E2D, is expected as '?'.
    const Case cases[] = {
        {"plain", u"plain", "plain"},
        {"\x80\x92\xA0\xE9", u"•™€é", "\x95\x99\x80\xE9"},
        {"\x18\x1F", u"\u02D8\u02DC", "?\x98"},
        // The host text takes a C string: UTF-16 without zero bytes.
        {"\xFE\xFF\x4E\x2D\x20\xAC", u"\u4E2D€", "?\x80"},
    };
    for (const auto& c : cases) {
        const auto make = entry<Table_id::ASExtra, 10>();
        const auto wide = entry<Table_id::ASExtra, 22>();
        const auto narrow = entry<Table_id::ASExtra, 23>();
        host_abi::Host_text text = make(c.bytes.c_str());
        EXPECT_EQ(std::u16string(wide(text, 1)), c.text);
        EXPECT_EQ(std::string(narrow(text, 0)), c.system);
        // Both results were copied into std strings above, so no comparison depends on the text
        // after this call.
        entry<Table_id::ASExtra, 12>()(text);
    }
}

TEST_F(Proof_documents, CurrentAnnotationOfThePageView)
{
    start();
    proof_fixture::Proof proof;
    proof.pages = 2;
    proof.annotations = {{{"First"}, {"Second"}}, {{"Third"}}};
    ASSERT_TRUE(viewer->open(write("annots.pdf", proof)));
    auto& view = *host::state().views.back();
    // Points into the view itself, so the selection written below is seen through the same handle.
    host_abi::Page_view page_view = &view.page_view;
    const auto current = entry<Table_id::AcroView, 337>();
    host_abi::Annot annot{};
    EXPECT_EQ(current(page_view, &annot), 0);

    // Sets the selection directly instead of clicking. Both indexes count from zero: page 1,
    // second annotation, hence "Second" below.
    view.page_view.current_annot = host::annotations(*view.doc->page_objects[0]).at(1);
    ASSERT_EQ(current(page_view, &annot), 1);
    host_abi::Cos_obj dict = entry<Table_id::PDModel, 26>()(annot);
    host_abi::Cos_obj name = entry<Table_id::Cos, 21>()(dict, host::make_atom("Name"));
    EXPECT_EQ(host::atom_text(entry<Table_id::Cos, 19>()(name)), "Second");

    // The selection belongs to its page: on another page the view has none.
    ASSERT_TRUE(viewer->go_to_page(2));
    // Page 2 has an annotation of its own, "Third", yet the answer is 0 because none was selected
    // there. Only the return value counts; annot was filled by the earlier call.
    EXPECT_EQ(current(page_view, &annot), 0);
    EXPECT_THROW(current(page_view, nullptr), host_abi::Host_error);
}

TEST_F(Proof_documents, PluginEvaluatesProofsOnActivation)
{
    use_display(proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr)));
    start();
    ASSERT_EQ(viewer->load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded);
    const auto profile = proof_fixture::linear_rgb_profile(3, 25.0);
    proof_fixture::Proof valid = proof_fixture::standard_proof(profile);
    // A copy that differs in its signature alone, so a different state can come from nothing else.
    proof_fixture::Proof forged = valid;
    forged.signature = proof_fixture::Signature::wrong;
    auto& toolbars = host::state().toolbars;
    ASSERT_FALSE(toolbars.empty());
    // Refreshes are counted from here, so those made while loading don't matter.
    const int before = toolbars.front()->refreshes;

    // The status button changes with the proof state (1 for the valid proof, 0 for the forgery).
    ASSERT_TRUE(viewer->open(write("valid.pdf", valid)));
    EXPECT_EQ(toolbars.front()->refreshes, before + 1);
    ASSERT_TRUE(viewer->open(write("forged.pdf", forged)));
    EXPECT_EQ(toolbars.front()->refreshes, before + 2);
    // Index 0 is the document opened first, valid.pdf, so the state goes from 0 back to 1 and the
    // button refreshes a third time.
    ASSERT_TRUE(viewer->activate(0));
    EXPECT_EQ(toolbars.front()->refreshes, before + 3);
    ASSERT_TRUE(viewer->close());
    ASSERT_TRUE(viewer->close());
    EXPECT_EQ(err.str(), "");
}

// The example is what the main job checks, with the display profile given as the program's option
// is: through the viewer's options, for the viewer's life.
TEST_F(Proof_documents, BundledExampleIsAValidProofUnderTheViewersDisplayProfile)
{
    const std::string examples = test_support::source_path("examples").string() + "/";
    // Passes no value for the variable, so the profile has to come from the options below.
    display_profile.emplace("LUMORA_DISPLAY_PROFILE", nullptr);
    host::Viewer_options options;
    options.display_profile = examples + "display.icc";
    viewer.emplace(options, out, err);
    ASSERT_EQ(viewer->load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded);
    auto& toolbars = host::state().toolbars;
    ASSERT_FALSE(toolbars.empty());
    const int before = toolbars.front()->refreshes;
    ASSERT_TRUE(viewer->open(examples + "proof.pdf")) << err.str();
    EXPECT_EQ(toolbars.front()->refreshes, before + 1);  // state 1: the status button changed
    ASSERT_TRUE(viewer->command(6));
    EXPECT_NE(out.str().find("This document is a valid Kelm Lumora."), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Unable to find the monitor's profile"), std::string::npos) << out.str();

    // The viewer must be gone before the display is asked, since its profile lasts only as long as
    // it does.
    viewer.reset();
    const win::HDC context = win::CreateDCW(u"DISPLAY");
    ASSERT_NE(context, nullptr);
    win::DWORD size = 0;
    // With a null buffer this call returns false even when a profile exists, so the error code
    // below is what tells the two cases apart.
    EXPECT_FALSE(win::GetICMProfileW(context, &size, nullptr));
    // Read before DeleteDC, which could replace the last error.
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);  // the viewer took its profile along
    win::DeleteDC(context);
}

}  // namespace
