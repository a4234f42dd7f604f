// A whole proof check on any bytes taken as a PDF file: the stand-in viewer opens them with its
// document model (qpdf), the plug-in (loaded once, as the viewer loads it) evaluates the document on
// activation (information values, checksum, output-intent profile, state), the status command builds
// the report, a draw runs the tile hook, and the document is saved to another file (written whole, or
// refused when the damage met since the open cost an object or a stream's data). The settings stores
// are the fuzzer's own folders.
//
// The viewer and the plug-in keep their caches from one input to the next, which libFuzzer's leak
// check takes for a leak and re-runs each input for: run it with -detect_leaks=0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_scratch.h"
#include "host/viewer.h"

namespace {

// The status command of the plug-in's menu.
constexpr std::int32_t status_command = 6;

struct Session {
    std::string folder;
    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<host::Viewer> viewer;
};

Session& session()
{
    static Session* made = [] {
        auto* s = new Session;
        s->folder = fuzz_scratch::folder("viewer");
        std::filesystem::create_directories(s->folder + "registry");
        std::filesystem::create_directories(s->folder + "display");
        setenv("LUMORA_REGISTRY_DIR", (s->folder + "registry").c_str(), 1);
        setenv("LUMORA_DISPLAY_DIR", (s->folder + "display").c_str(), 1);
        setenv("LUMORA_TRIAL_DIR", (s->folder + "trial").c_str(), 1);
        setenv("LUMORA_LCID", "1033", 1);
        s->viewer = std::make_unique<host::Viewer>(host::Viewer_options{}, s->out, s->err);
        if (s->viewer->load_plugin(LUMORA_PLUGIN_PATH).status != host::Load_status::loaded) {
            std::fprintf(stderr, "the plug-in does not load: %s\n", s->err.str().c_str());
            std::abort();
        }
        return s;
    }();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Session& s = session();
    static const fuzz_scratch::File input(s.folder + "input.pdf");
    if (!input.replace(data, size)) {
        return 0;
    }
    static const std::string saved = s.folder + "saved.pdf";
    if (s.viewer->open(input.path())) {
        s.viewer->command(status_command);
        s.viewer->draw();
        (void)s.viewer->save(saved);
        s.viewer->close();
    }
    // What the viewer printed is not kept from one input to the next.
    s.out.str("");
    s.err.str("");
    return 0;
}
