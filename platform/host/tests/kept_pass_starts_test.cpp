// Starts of lumora-host after a kept trial pass, as its user meets them: a pass is the record of one
// trial, not a verdict on every start. A start whose process differs from the trial's (a library
// preloaded then and gone now, a file system remounted so that it runs no code, a constructor that
// throws now, a limit on the address space) is told what a start without a pass is told, and a start
// killed while it keeps a pass leaves nothing that a later start does not remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host_program.h"
#include "plugin_probe_kept.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The shell words before lumora-host that run it in a mount namespace of its own, in which `folder`
// is mounted over itself so that it runs no code (noexec): the same files, device and inodes, as a
// file system remounted noexec after a trial would give.
std::string with_no_running_code(const std::string& folder)
{
    return "unshare -m sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,noexec \"$0\" && exec \"$@\"' '" +
           folder + "' ";
}

// Whether this process may make mounts of its own (the superuser in a namespace that allows it).
bool may_mount()
{
    const Temp_folder folder{"kept_pass_mount"};
    return std::system((with_no_running_code(folder.path()) + "true >/dev/null 2>&1").c_str()) == 0;
}

// A pass is kept only for files that settled before their trial.
void let_settle()
{
    std::this_thread::sleep_for(host::probe_pass_settle + std::chrono::milliseconds(200));
}

// Whether the record in `folder` holds a pass.
bool holds_a_pass(const Temp_folder& folder, const std::string& record)
{
    return folder.read(record).find("PlugInMain ") != std::string::npos;
}

// A pass kept by a start, then a start that differs from it: each case's first start passes its trial
// and keeps a pass (the plug-in then refuses to start, exit 3); its second start, with the pass held,
// loads the same unchanged files into a process that differs from the trial's, and is told what a
// start without a pass would be told. The plug-in's own failures are exit 3 with the loader's words
// on every start, and take the pass out of the record; a constructor's exception ends the start as it
// ends the trial (std::bad_alloc as storage running out, exit 2; another exit 3 with what it says),
// never with a signal; a file system that runs no code is named as such (exit 3).
TEST(Kept_pass_starts, APassKeptThenTheStartDiffers)
{
    const Temp_folder folder{"kept_pass"};
    const std::string library_name = fs::path(LUMORA_TRIAL_LIBRARY_PATH).filename().string();
    const std::string refused_start = "lumora-host: the plug-in refused to start (PlugInMain)\n";
    const bool mounts = may_mount();
    enum class Pass { stays, goes };
    struct Case {
        const char* what;
        const char* plugin;  // copied into the case's folder "plugin"
        bool library;        // the trial library copied into the case's folder "library"
        std::string first;   // shell words before the first start ({L}: the library's folder)
        std::string second;  // ... before the second
        bool needs_mounts;
        int code;
        std::string said;  // the second start's error stream ({P}: the plug-in's path, {L}: the library's folder)
        Pass pass;
    };
    const Case cases[] = {
        // A sanitizer's run-time would otherwise refuse to run behind a preloaded library.
        {"the library preloaded at the trial gone", LUMORA_TRIAL_PRELOADED_PLUGIN_PATH, true,
         "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD='{L}/" + library_name + "' ", "", false, 3,
         "lumora-host: cannot load {P}: {P}: undefined symbol: trial_library_answer\n", Pass::goes},
        {"the plug-in's file system remounted to run no code", LUMORA_TRIAL_PLUGIN_PATH, false, "", "{noexec plugin}",
         true, 3,
         "lumora-host: cannot load {P}: it lies on a file system that does not allow running code (mounted noexec)\n",
         Pass::stays},
        {"its library's file system remounted to run no code", LUMORA_TRIAL_NEEDS_PLUGIN_PATH, true,
         "LD_LIBRARY_PATH='{L}' ", "LD_LIBRARY_PATH='{L}' {noexec library}", true, 3,
         "lumora-host: cannot load {P}: {L}/" + library_name +
             " lies on a file system that does not allow running code ({L}/" + library_name +
             ": failed to map segment from shared object)\n",
         Pass::stays},
        {"a constructor that throws std::bad_alloc now", LUMORA_TRIAL_PLUGIN_PATH, false, "",
         "LUMORA_TRIAL_PLUGIN=throw-storage ", false, 2,
         "lumora-host: out of memory while loading {P} (cannot load {P}: its load ran short of storage)\n",
         Pass::stays},
        {"a constructor that throws another exception now", LUMORA_TRIAL_PLUGIN_PATH, false, "",
         "LUMORA_TRIAL_PLUGIN=throw ", false, 3,
         "lumora-host: cannot load {P}: an exception ended its load: thrown by a constructor\n", Pass::stays},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const fs::path place = folder / ("case" + std::to_string(n));
        fs::create_directories(place / "plugin");
        fs::create_directories(place / "library");
        fs::copy_file(cases[n].plugin, place / "plugin" / fs::path(cases[n].plugin).filename());
        if (cases[n].library) fs::copy_file(LUMORA_TRIAL_LIBRARY_PATH, place / "library" / library_name);
    }
    let_settle();
    std::string not_run;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.what);
        if (c.needs_mounts && !mounts) {
            not_run += std::string(" \"") + c.what + "\"";
            continue;
        }
        const std::string case_folder = "case" + std::to_string(n);
        const fs::path place = folder / case_folder;
        const std::string plugin = (place / "plugin" / fs::path(c.plugin).filename()).string();
        const std::string library_folder = (place / "library").string();
        const auto filled = [&](std::string text) {
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{P}", plugin},
                                              {"{L}", library_folder},
                                              {"{noexec plugin}", with_no_running_code((place / "plugin").string())},
                                              {"{noexec library}", with_no_running_code(library_folder)}}) {
                for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value.size()) {
                    text.replace(at, mark.size(), value);
                }
            }
            return text;
        };
        const std::string record = case_folder + "/trial/passed.txt";
        const std::string environment =
            "env -u LD_LIBRARY_PATH -u LUMORA_TRIAL_PLUGIN LUMORA_TRIAL_DIR='" + (place / "trial").string() + "' ";
        const auto start = [&](const std::string& before) {
            return run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, environment + filled(before));
        };
        const Program_run first = start(c.first);
        EXPECT_EQ(first.code, 3) << first.err;
        EXPECT_EQ(first.err, refused_start);
        ASSERT_TRUE(holds_a_pass(folder, record)) << "no pass was kept";
        const std::string kept = folder.read(record);
        // The same on every start.
        for (int again = 0; again < 2; ++again) {
            const Program_run second = start(c.second);
            EXPECT_EQ(second.code, c.code) << second.err;
            EXPECT_EQ(second.err, filled(c.said));
            if (c.pass == Pass::stays) {
                EXPECT_EQ(folder.read(record), kept);
            } else {
                EXPECT_FALSE(holds_a_pass(folder, record)) << folder.read(record);
            }
        }
        // The start as the trial's was passes again, and keeps its pass.
        const Program_run as_before = start(c.first);
        EXPECT_EQ(as_before.err, refused_start);
        EXPECT_TRUE(holds_a_pass(folder, record));
    }
    if (!not_run.empty()) GTEST_SKIP() << "not run:" << not_run << ": mounts of its own need the superuser";
}

// Under a limit on its address space (ulimit -v) that leaves too little for the plug-in and what it
// needs, a whole plug-in is never refused as missing or broken: with or without a pass, lumora-host
// exits 0 or says that storage or the process's limits ran out (exit 2). The limits swept run from
// the least under which lumora-host reaches its own code (below it the system's libraries cannot
// be loaded and set up) to the least under which the status run goes through.
TEST(Kept_pass_starts, AnAddressSpaceLimitNeverRefusesAWholePlugIn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's run-time reserves more address space than the limits leave";
#endif
    const Temp_folder folder{"kept_pass_limit"};
    const std::string proof = (folder / "proof.pdf").string();
    pdf_builder::write(proof, {{}});
    const auto limited = [](long kib) { return "ulimit -v " + std::to_string(kib) + "; "; };
    // lumora-host reaches its own code when it reads its command line and says what is wrong with it.
    const auto reaches_main = [&](long kib) {
        return run_program(folder, {"--no-such-option"}, limited(kib)).err.rfind("lumora-host: ", 0) == 0;
    };
    long low = 1024;
    long high = 1024 * 1024;
    ASSERT_TRUE(reaches_main(high));
    while (high - low > 64) {
        const long middle = (low + high) / 2;
        (reaches_main(middle) ? high : low) = middle;
    }
    const std::string with_pass = "LUMORA_TRIAL_DIR='" + (folder / "kept").string() + "' ";
    const Program_run kept = run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", proof}, with_pass);
    ASSERT_EQ(kept.code, 0) << kept.err;
    ASSERT_NE(folder.read("kept/passed.txt").find("PlugInMain "), std::string::npos);
    constexpr long step = 256;
    constexpr int most_limits = 96;
    bool went_through = false;
    for (int n = 0; n < most_limits && !went_through; ++n) {
        const long kib = high + n * step;
        for (const bool pass : {false, true}) {
            SCOPED_TRACE("ulimit -v " + std::to_string(kib) + (pass ? " with a pass" : " without a pass"));
            // Without a pass: a record folder of the limit's own, never written before.
            const std::string record =
                pass ? with_pass : "LUMORA_TRIAL_DIR='" + (folder / ("none" + std::to_string(kib))).string() + "' ";
            const Program_run run =
                run_program(folder, {"--plugin", LUMORA_PLUGIN_PATH, "status", proof}, limited(kib) + record);
            went_through = went_through || run.code == 0;
            if (run.code == 0) continue;
            EXPECT_EQ(run.code, 2) << run.err;
            EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
        }
    }
    EXPECT_TRUE(went_through) << "no limit up to " << high + most_limits * step << " KiB let the run through";
}

// A start killed as it gives its record of the pass its name leaves its new file beside the record;
// the next start removes it, but not a new file a writer that still runs holds.
TEST(Kept_pass_starts, AStartKilledAtItsRecordsRenameLeavesNothingForGood)
{
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    const Temp_folder folder{"kept_pass_killed"};
    fs::copy_file(LUMORA_TRIAL_PLUGIN_PATH, folder / "Trial.api");
    const std::string plugin = (folder / "Trial.api").string();
    let_settle();
    const std::string record_folder =
        "env -u LUMORA_TRIAL_PLUGIN LUMORA_TRIAL_DIR='" + (folder / "trial").string() + "' ";
    // Killed as it enters the rename (strace traces lumora-host alone, not the trial's processes).
    const Program_run killed = run_program(folder, {"--plugin", plugin, "status", "a.pdf"},
                                           record_folder +
                                               "strace -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                                               "-e inject=rename,renameat,renameat2:signal=KILL ");
    EXPECT_NE(killed.code, 3) << killed.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "trial")) left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].rfind("~passed.txt.", 0), 0U) << left[0];
    EXPECT_FALSE(fs::exists(folder / "trial" / "passed.txt"));

    // A writer that still runs: this process holds its file, as a writer holds its own.
    const std::string held = "~passed.txt." + std::to_string(::getpid()) + ".7.tmp";
    folder.write("trial/" + held, "being written");
    const int holder = ::open((folder / "trial" / held).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const Program_run next = run_program(folder, {"--plugin", plugin, "status", "a.pdf"}, record_folder);
    EXPECT_EQ(next.code, 3) << next.err;
    EXPECT_EQ(next.err, "lumora-host: the plug-in refused to start (PlugInMain)\n");
    EXPECT_FALSE(fs::exists(folder / "trial" / left[0])) << "the killed start's file is still there";
    EXPECT_TRUE(fs::exists(folder / "trial" / held)) << "a file a writer holds was removed";
    EXPECT_NE(folder.read("trial/passed.txt").find("PlugInMain "), std::string::npos);
    ::close(holder);
}

}  // namespace
