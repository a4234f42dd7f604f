// The trial load of a plug-in in a child process: what it tells apart, and that it ends at its
// deadline when the loader waits for good.
#include "plugin_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

TEST(Plugin_probe, TellsAPlugInFromAnObjectWithoutItsEntryAndAFileTheLoaderRefuses)
{
    Temp_folder folder{"plugin_probe"};
    folder.write("Text.api", "PlugInMain\n");
    const std::string german = (std::filesystem::path(LUMORA_PLUGIN_PATH).parent_path() / "Lumora.DEU").string();
    struct Case {
        std::string path;
        host::Probe_verdict verdict;
        std::string reason;  // the start of it
    };
    const Case cases[] = {
        {LUMORA_PLUGIN_PATH, host::Probe_verdict::loads, ""},
        {german, host::Probe_verdict::lacks_entry, ""},
        // The loader's own words, on one line.
        {(folder / "Text.api").string(), host::Probe_verdict::fails, (folder / "Text.api").string() + ": "},
        {(folder / "missing.api").string(), host::Probe_verdict::fails, (folder / "missing.api").string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const host::Probe_result result = host::plugin_probe(c.path, "PlugInMain");
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0U) << result.reason;
        EXPECT_EQ(result.reason.find('\n'), std::string::npos) << result.reason;
    }
}

// Opening a pipe waits until a writer comes: the trial load of one never ends by itself. It is killed
// at its deadline. Run in a child process under an alarm, so that a deadline that does not hold
// fails the test instead of hanging it.
TEST(Plugin_probe, ALoadThatWaitsForGoodIsKilledAtItsDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60);
            bool ok = false;
            {
                const Temp_folder folder{"plugin_probe"};
                const std::string pipe = (folder / "Pipe.api").string();
                ok = ::mkfifo(pipe.c_str(), 0600) == 0;
                const host::Probe_result result =
                    host::plugin_probe(pipe, "PlugInMain", std::chrono::milliseconds(300));
                std::fputs(result.reason.c_str(), stderr);
                ok = ok && result.verdict == host::Probe_verdict::fails &&
                     result.reason == "the dynamic loader did not finish loading it within 300 ms";
            }
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
