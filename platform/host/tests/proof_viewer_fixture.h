// Tests that drive the built plug-in through the stand-in viewer over proofs written by the fixture
// builder: a display whose profile is new and holds the print profile's gamut (so proofs come out
// state 1), the viewer started on demand, scripts of viewer actions, and the documents read back.
#ifndef LUMORA_PLATFORM_HOST_TESTS_PROOF_VIEWER_FIXTURE_H
#define LUMORA_PLATFORM_HOST_TESTS_PROOF_VIEWER_FIXTURE_H

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/viewer.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"
#include "script_word.h"

// The bytes of a file as they are on disk (empty when it cannot be read).
inline std::string bytes_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Proof_viewer : public ::testing::Test {
protected:
    std::ostringstream out;
    std::ostringstream err;
    Temp_folder folder{"lumora_proof_viewer"};
    Scoped_env display_dir{"LUMORA_DISPLAY_DIR", (folder / "display").c_str()};
    Scoped_env display_profile{"LUMORA_DISPLAY_PROFILE", (folder / "display.icc").c_str()};
    std::optional<host::Viewer> started;

    // Starts a viewer (colour management as given) and loads the plug-in into it.
    host::Viewer& load(bool color_management = true)
    {
        const auto profile = proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr));
        folder.write("display.icc", std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
        host::Viewer_options options;
        options.color_management = color_management;
        started.reset();
        started.emplace(options, out, err);
        EXPECT_EQ(started->load_plugin(LUMORA_PLUGIN_PATH).status, host::Load_status::loaded) << err.str();
        started->app_ready();
        return *started;
    }

    // A valid proof of `pages` A4 pages, with the builder's annotations per page.
    static proof_fixture::Proof proof(int pages = 1, std::vector<std::vector<proof_fixture::Annotation>> annots = {})
    {
        proof_fixture::Proof p = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(3, 25.0));
        p.pages = pages;
        p.annotations = std::move(annots);
        return p;
    }
    std::string write(const proof_fixture::Proof& p, const std::string& name = "proof.pdf")
    {
        std::string path = (folder / name).string();
        proof_fixture::write_proof(p, path);
        return path;
    }

    // The annotations of a page of the first open document.
    std::vector<QPDFObjectHandle> annots(std::size_t page = 0)
    {
        return pdf_builder::annotations(*host::state().views.at(0)->doc->pdf, page);
    }
    // A saved document read back, after qpdf found nothing wrong with it.
    static std::unique_ptr<QPDF> read_back(const std::string& path)
    {
        auto check = pdf_builder::check(path);
        EXPECT_EQ(check.exit_code, 0) << check.report;
        auto pdf = std::make_unique<QPDF>();
        pdf->processFile(path.c_str());
        return pdf;
    }
    int run(const std::string& script)
    {
        std::istringstream in(script);
        return host::run_script(*started, in, err);
    }
};

#endif  // LUMORA_PLATFORM_HOST_TESTS_PROOF_VIEWER_FIXTURE_H
