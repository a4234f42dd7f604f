// Script lines as a run script's author writes them: paths in double quotes, the verbs that need a
// document, and which document a close leaves in front.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/viewer.h"
#include "script_word.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

namespace {

struct Script_viewer : ::testing::Test {
    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{host::Viewer_options{}, out, err};
    Temp_folder folder{"lumora_script_lines"};

    int run(const std::string& script)
    {
        err.str("");
        std::istringstream in(script);
        return host::run_script(viewer, in, err);
    }
    std::string active_path() const
    {
        const auto& s = host::state();
        return s.active < 0 ? std::string() : s.views.at(static_cast<std::size_t>(s.active))->doc->path;
    }
};

// The file names of a print shop hold spaces, quotes and letters outside ASCII: written in double
// quotes (with \" and \\ inside), a path reaches the viewer as it is named; an unquoted path reads as
// it always did; a quote left open fails its line saying so.
TEST_F(Script_viewer, QuotedPathsNameFilesWithSpacesQuotesAndBackslashes)
{
    const std::string dir = folder.path();
    for (const char* name : {"Pr\xC3\xBC"
                             "fungen 2026/Brosch\xC3\xBCre Fr\xC3\xBChling.pdf",
                             "say \"hi\".pdf", "back\\slash.pdf", "tab\tand #hash.pdf", "plain.pdf"}) {
        std::filesystem::create_directories((folder / name).parent_path());
        pdf_builder::write((folder / name).string(), {{}});
    }
    const std::string brochure = dir +
                                 "/Pr\xC3\xBC"
                                 "fungen 2026/Brosch\xC3\xBCre Fr\xC3\xBChling.pdf";
    struct Case {
        std::string line;
        std::string opened;  // the path the viewer opened; empty: the line fails
        std::string said;    // what a failed line says
    };
    std::vector<Case> cases = {
        {"open \"" + brochure + "\"", brochure, ""},
        {"open \"" + dir + "/say \\\"hi\\\".pdf\"  # a comment", dir + "/say \"hi\".pdf", ""},
        {"open \"" + dir + "/back\\\\slash.pdf\"", dir + "/back\\slash.pdf", ""},
        // A backslash before anything else stands for itself.
        {"open \"" + dir + "/back\\slash.pdf\"", dir + "/back\\slash.pdf", ""},
        {"\topen\t\"" + dir + "/tab\tand #hash.pdf\"\r", dir + "/tab\tand #hash.pdf", ""},
        {"open \"" + brochure, "",
         "lumora-host: line 1: the quote at byte 6 is not closed in 'open \"" + brochure + "'\n"},
        {"open \"" + dir + "/say \\\"hi\\\".pdf\\\"", "",
         "lumora-host: line 1: the quote at byte 6 is not closed in 'open \"" + dir + "/say \\\"hi\\\".pdf\\\"'\n"},
        {"open \"" + dir + "/plain.pdf\"x", "",
         "lumora-host: line 1: the quoted word goes on after its closing quote at byte " +
             std::to_string(dir.size() + 17) + " in 'open \"" + dir + "/plain.pdf\"x'\n"},
        {"save \"\"", "", "lumora-host: line 1: the quoted word at byte 6 is empty in 'save \"\"'\n"},
        // Unquoted, a space still ends the word: a path split at its spaces is no open line.
        {"open " + brochure, "", "lumora-host: line 1: cannot read 'open " + brochure + "'\n"},
    };
    // Unquoted, '#' ends the word too; a test folder whose path holds white space cannot show it.
    if (dir.find_first_of(" \t") == std::string::npos) {
        cases.push_back({"open " + dir + "/plain.pdf# a comment", dir + "/plain.pdf", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        while (viewer.document_count() > 0) ASSERT_TRUE(viewer.close());
        EXPECT_EQ(run(c.line + "\n"), c.opened.empty() ? 2 : 0);
        EXPECT_EQ(err.str(), c.said);
        EXPECT_EQ(active_path(), c.opened);
    }

    // Saved under a quoted name beside the proof, the copy reads whole.
    ASSERT_EQ(run("open \"" + brochure + "\"\nsave \"" + dir + "/Pr\xC3\xBC" + "fungen 2026/other name.pdf\"\n"), 0)
        << err.str();
    const auto check = pdf_builder::check(dir + "/Pr\xC3\xBC" + "fungen 2026/other name.pdf");
    EXPECT_EQ(check.exit_code, 0) << check.report;
}

// The system is handed paths as C strings, which end at a NUL byte: a line holding one is refused,
// its number named, before any file is opened or written, quoted or not.
TEST_F(Script_viewer, ALineHoldingANulByteOpensAndWritesNothing)
{
    const std::string plain = (folder / "plain.pdf").string();
    pdf_builder::write(plain, {{}});
    const std::string before = folder.read("plain.pdf");
    const std::string nul(1, '\0');
    const std::vector<std::string> lines = {
        "open " + script_word(plain + nul + "junk"),
        "open " + plain + nul + "junk",
        "save " + script_word(plain + nul + "-copy.pdf"),
        "save " + plain + nul + "-copy.pdf",
        "save # a comment" + nul,
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 4));
        while (viewer.document_count() > 0) ASSERT_TRUE(viewer.close());
        const bool saves = line.starts_with("save");
        // A save line comes second, after the open of another file that it would write over.
        pdf_builder::write((folder / "other.pdf").string(), {{}});
        const std::string other = folder.read("other.pdf");
        const std::string first = saves ? "open " + script_word((folder / "other.pdf").string()) + "\n" : "\n";
        EXPECT_EQ(run(first + line + "\nopen " + script_word(plain) + "\n"), 2);
        EXPECT_EQ(err.str(), "lumora-host: line 2: holds a NUL byte (byte " + std::to_string(line.find('\0') + 1) +
                                 "); it is not run\n");
        EXPECT_EQ(viewer.document_count(), saves ? 1 : 0);
        EXPECT_EQ(folder.read("plain.pdf"), before);
        EXPECT_EQ(folder.read("other.pdf"), other);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
    }
}

// Every verb that acts on the active document fails its line when none is open.
TEST_F(Script_viewer, VerbsThatNeedADocumentFailWithoutOne)
{
    for (const char* line :
         {"close", "page 1", "zoom 2", "scroll 0 0", "click 10 10", "draw", "save", "annots", "undo", "redo"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(std::string(line) + "\n"), 2);
        EXPECT_EQ(err.str().rfind("lumora-host: no document is open\n", 0), 0U) << err.str();
    }
}

// Closing the document in front brings the one opened just before it forward, or, for the first
// one opened, the one opened after it.
TEST_F(Script_viewer, CloseBringsTheDocumentOpenedBeforeItForward)
{
    std::string script;
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf", "four.pdf"}) {
        pdf_builder::write((folder / name).string(), {{}});
        script += "open " + script_word((folder / name).string()) + "\n";
    }
    ASSERT_EQ(run(script), 0) << err.str();
    ASSERT_EQ(run("activate 3\nclose\n"), 0) << err.str();
    EXPECT_EQ(active_path(), (folder / "two.pdf").string());
    ASSERT_EQ(run("activate 1\nclose\n"), 0) << err.str();
    EXPECT_EQ(active_path(), (folder / "two.pdf").string());
    ASSERT_EQ(run("activate 2\nclose\n"), 0) << err.str();
    EXPECT_EQ(active_path(), (folder / "two.pdf").string());
    ASSERT_EQ(run("close\n"), 0) << err.str();
    EXPECT_EQ(active_path(), "");
}

}  // namespace
