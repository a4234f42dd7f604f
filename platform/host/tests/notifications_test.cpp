// The plug-in's notification handlers as the viewer drives them: preference changes, and
// activation and deactivation once the viewer is closing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/viewer.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

using host_abi::Table_id;

// A one-page document written for the test.
std::string plain_pdf()
{
    // The lambda runs once, on the first call, so repeated calls return the same path and opening
    // it twice opens one file.
    static const std::string path = [] {
        // Static as well, so the folder outlives the lambda and the returned path still leads to a
        // file in later tests.
        static const Temp_folder folder("lumora_host");
        std::string objs[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
        std::string out = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < 3; ++i) {
            // Taken before the object is appended, so it points at the object's number: the first
            // is 9, the length of the header line, and the second 58, after 8 + 33 + 8 bytes of
            // object 1.
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
        }
        std::size_t xref = out.size();
        out += "xref\n0 4\n0000000000 65535 f \n";
        for (auto offset : offsets) {
            char line[32];
            // Cross-reference entries have a fixed width of 20 bytes: ten digits, a space, five
            // digits, a space, the letter, a space and the newline.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        folder.write("lumora_host_plain.pdf", out);
        return (folder / "lumora_host_plain.pdf").string();
    }();
    return path;
}

// The streams are declared before the viewer that is given them, so they are built first and
// destroyed last.
struct Loaded : ::testing::Test {
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};
    void SetUp() override { ASSERT_EQ(viewer.load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded); }
    // The counts live in the host's state, outside the fixture, so tests compare a count with an
    // earlier one instead of expecting a total.
    int calls(int entry) { return host::state().calls[{Table_id::AcroView, entry}]; }
};

TEST_F(Loaded, OnlyTheExactPreferenceSectionAndKeysRereadColourManagement)
{
    struct Case {
        const char* section;
        const char* key;
        bool rereads;
    };
    // Each row that must not reread differs from a matching pair in one part only, the section or
    // the key, by its letter case or by its whole name.
    const Case cases[] = {
        {"Originals", "ProofPaperWhite", true},  {"Originals", "ColorSettingsFile", true},
        {"originals", "ProofPaperWhite", false}, {"ORIGINALS", "ColorSettingsFile", false},
        {"Originals", "proofpaperwhite", false}, {"Originals", "Other", false},
        {"General", "ProofPaperWhite", false},
    };
    for (const auto& c : cases) {
        int before = calls(31);
        viewer.preference_changed(c.section, c.key);
        EXPECT_EQ(calls(31) - before, c.rereads ? 1 : 0) << c.section << ' ' << c.key;
    }
}

TEST_F(Loaded, ActivationEvaluatesUntilTheViewerBeginsToClose)
{
    ASSERT_TRUE(viewer.open(plain_pdf()));
    ASSERT_TRUE(viewer.open(plain_pdf()));
    // Counted after both documents are open, so that calls made while opening cannot satisfy the
    // check.
    int before = calls(48);
    ASSERT_TRUE(viewer.activate(0));
    EXPECT_GT(calls(48), before);

    viewer.call_closing_entry();  // through the plug-in's replacement: the closing flag is set
    before = calls(48);
    ASSERT_TRUE(viewer.activate(1));  // deactivates 0, activates 1: neither evaluates now
    EXPECT_EQ(calls(48), before);
    EXPECT_EQ(err.str(), "");
}

TEST_F(Loaded, StatusCommandShowsItsReportAsAnAlert)
{
    // Without a document the status item is disabled.
    ASSERT_TRUE(viewer.command(6));
    EXPECT_EQ(out.str(), "[disabled] 6\n");
    ASSERT_TRUE(viewer.open(plain_pdf()));
    // Drops the disabled line, so the next check sees only what the second command wrote.
    out.str("");
    ASSERT_TRUE(viewer.command(6));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.str().rfind("[alert] ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("Filename : lumora_host_plain.pdf\n"), std::string::npos) << out.str();
    EXPECT_TRUE(host::state().frames.empty());
    EXPECT_TRUE(host::state().texts.empty());  // every host text the plug-in made was destroyed
}

}  // namespace
