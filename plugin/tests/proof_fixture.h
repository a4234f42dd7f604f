// Proof documents opened in a stand-in viewer bound to this test program, with a monitor profile of
// the test's choosing as the display's profile.
#ifndef LUMORA_PLUGIN_TESTS_PROOF_FIXTURE_H
#define LUMORA_PLUGIN_TESTS_PROOF_FIXTURE_H

#include <memory>
#include <optional>
#include <string>

#include "plugin/tests/bound_viewer.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/scoped_env.h"

// The print profile of the status and report tests' proofs, made once.
inline const proof_fixture::Bytes& print_profile()
{
    static const proof_fixture::Bytes bytes = proof_fixture::linear_rgb_profile(5, 25.0);
    return bytes;
}

class Proof_test : public Bound_viewer {
protected:
    // The display folder of the colour system stand-in, kept apart from the user's.
    Scoped_env display_dir{"LUMORA_DISPLAY_DIR", (folder / "display").c_str()};
    std::optional<Scoped_env> display_profile;

    // Writes the bytes to a file of the test's folder; its path.
    std::string write_file(const std::string& name, const proof_fixture::Bytes& bytes)
    {
        const std::string path = (folder / name).string();
        folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }

    // Makes the profile the primary display's for the status objects made from now on; no profile
    // without bytes.
    void use_display(const proof_fixture::Bytes& profile)
    {
        display_profile.reset();
        display_profile.emplace("LUMORA_DISPLAY_PROFILE",
                                profile.empty() ? nullptr : write_file("display.icc", profile).c_str());
    }

    // Writes the proof and opens it; its document.
    host_abi::Doc open_proof(const proof_fixture::Proof& proof, const std::string& name = "proof.pdf")
    {
        const std::string path = (folder / name).string();
        proof_fixture::write_proof(proof, path);
        EXPECT_TRUE(viewer.open(path)) << err.str();
        return doc(host::state().views.size() - 1);
    }
};

#endif  // LUMORA_PLUGIN_TESTS_PROOF_FIXTURE_H
