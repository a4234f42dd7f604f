// The worked example of docs/making-a-proof.md, run as the page shows it: the page's script, taken
// from the page itself, makes a proof of a PDF that no code of ours wrote (its bytes are typed below,
// as a writer of its own lays a document out), with Debian's pikepdf, and lumora-host reports that
// proof valid. The script stands for every writer outside the project: the proof entries, the output
// intent and the signature's recipe are all it has, and it has them from the page alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host_program.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"

namespace {

// Where the page has its user put the script, and the profile it names.
constexpr const char* example_page = "docs/making-a-proof.md";
constexpr const char* print_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The text of the page's one Python block; empty when it has none or more than one.
std::string python_block(std::string_view page)
{
    constexpr std::string_view open = "```python\n";
    constexpr std::string_view close = "\n```";
    const std::size_t start = page.find(open);
    if (start == std::string_view::npos || page.find(open, start + 1) != std::string_view::npos) return {};
    const std::size_t body = start + open.size();
    const std::size_t end = page.find(close, body);
    if (end == std::string_view::npos) return {};
    return std::string(page.substr(body, end - body + 1));
}

// A one-page PDF laid out by hand: a content stream that paints a square, an information dictionary of
// its own, and a cross-reference table whose offsets are counted here.
std::string hand_written_pdf()
{
    const std::string content = "0 0 1 rg 20 20 160 160 re f\n";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Title (A page typed by hand) /Producer (a writer of its own) >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[21] = {};
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

TEST(Making_a_proof, TheWorkedExampleMakesAnyPdfAValidProof)
{
    Temp_folder folder{"making_a_proof"};
    std::ifstream file(test_support::source_path(example_page), std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string script = python_block(page);
    ASSERT_FALSE(script.empty()) << example_page << " shows no Python block, or more than one";
    // The page's command line, run here with the folder's paths.
    ASSERT_NE(page.find(std::string("/usr/bin/python3 make_proof.py brochure.pdf ") + print_profile + " proof.pdf"),
              std::string::npos);
    folder.write("make_proof.py", script);
    folder.write("brochure.pdf", hand_written_pdf());
    const std::string brochure = (folder / "brochure.pdf").string();
    const std::string proof = (folder / "proof.pdf").string();
    const Program_run made =
        run_command(folder, "/usr/bin/python3", {(folder / "make_proof.py").string(), brochure, print_profile, proof});
    ASSERT_EQ(made.code, 0) << made.err;

    const std::string display = test_support::source_path("examples/display.icc").string();
    const auto status = [&](const std::string& pdf) {
        return run_program(
            folder, {"--plugin", LUMORA_PLUGIN_PATH, "--lang", "en_US", "--display-profile", display, "status", pdf});
    };
    // The PDF as its writer left it is no proof; what the script added makes it one.
    const Program_run before = status(brochure);
    EXPECT_EQ(before.code, 0) << before.err;
    EXPECT_NE(before.out.find("Kelm Lumora Status : This document is not an Kelm Lumora.\n"), std::string::npos)
        << before.out;
    const Program_run after = status(proof);
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_NE(after.out.find("Kelm Lumora Status : This document is a valid Kelm Lumora.\n"), std::string::npos)
        << after.out;
    // The value outside ASCII went in as UTF-16BE, and is signed and shown as written.
    EXPECT_NE(after.out.find("   Print Profile Description: Coated press, K\xC3\xB6ln\n"), std::string::npos)
        << after.out;
}

}  // namespace
