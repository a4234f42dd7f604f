// The trial load of a plug-in in a child process: what it tells apart, that its verdict is what the
// child answers and not how it ends, that it ends with its child whatever that started, that it sees
// its child whatever the viewer does with SIGCHLD, and that it ends at its deadline when the loader
// waits for good.
#include "plugin_probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "loaded_object_names.h"
#include "loader_refusal.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// Whether the process has ended: gone, or a zombie that nobody has reaped yet.
bool process_ended(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t after_name = line.rfind(')');
    return after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0;
}

TEST(Plugin_probe, ItsVerdictIsWhatTheChildAnswersAfterTheLoadNotHowTheChildEnds)
{
    Temp_folder folder{"plugin_probe"};
    folder.write("Text.api", "PlugInMain\n");
    const std::string german = (std::filesystem::path(LUMORA_PLUGIN_PATH).parent_path() / "Lumora.DEU").string();
    const std::string started = (folder / "started.txt").string();
    const std::string detached = (folder / "detached.txt").string();
    const std::string ended = "it ended its trial load before the load was done (exit status ";
    struct Case {
        std::string path;
        std::string does;  // LUMORA_TRIAL_PLUGIN for the test plug-in
        host::Probe_verdict verdict;
        std::string reason;  // the start of it
    };
    const Case cases[] = {
        {LUMORA_PLUGIN_PATH, "", host::Probe_verdict::loads, ""},
        {LUMORA_TRIAL_PLUGIN_PATH, "", host::Probe_verdict::loads, ""},
        {german, "", host::Probe_verdict::lacks_entry, ""},
        // The loader's own words, on one line.
        {(folder / "Text.api").string(), "", host::Probe_verdict::fails, (folder / "Text.api").string() + ": "},
        {(folder / "missing.api").string(), "", host::Probe_verdict::fails, (folder / "missing.api").string() + ": "},
        // A constructor or finaliser that ends the child leaves no answer, whatever the status: 0 once
        // meant "loads", 121 "no entry", 127 is the loader's own on an assertion.
        {LUMORA_TRIAL_PLUGIN_PATH, "exit 0", host::Probe_verdict::fails, ended + "0)"},
        {LUMORA_TRIAL_PLUGIN_PATH, "exit 121", host::Probe_verdict::fails, ended + "121)"},
        {LUMORA_TRIAL_PLUGIN_PATH, "exit 127", host::Probe_verdict::fails, ended + "127)"},
        {LUMORA_TRIAL_PLUGIN_PATH, "finaliser-exit 0", host::Probe_verdict::fails, ended + "0)"},
        {LUMORA_TRIAL_PLUGIN_PATH, "signal", host::Probe_verdict::fails,
         "loading it killed the dynamic loader with signal 11 (Segmentation fault)"},
        // More than a pipe holds: the trial reads while it waits, and keeps the start.
        {LUMORA_TRIAL_PLUGIN_PATH, "chatty", host::Probe_verdict::loads, ""},
        // What the constructor starts holds the child's pipes for two minutes.
        {LUMORA_TRIAL_PLUGIN_PATH, "fork " + started, host::Probe_verdict::loads, ""},
        // ... and out of its process group and session too.
        {LUMORA_TRIAL_PLUGIN_PATH, "detach " + detached, host::Probe_verdict::loads, ""},
    };
    const auto deadline = 60s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " doing '" + c.does + "'");
        const Scoped_env does("LUMORA_TRIAL_PLUGIN", c.does.empty() ? nullptr : c.does.c_str());
        const auto start = std::chrono::steady_clock::now();
        const host::Probe_result result = host::plugin_probe(c.path, "PlugInMain", deadline);
        // None of them runs into the deadline: the trial ends with its child.
        EXPECT_LT(std::chrono::steady_clock::now() - start, deadline);
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0U) << result.reason;
        EXPECT_EQ(result.reason.find('\n'), std::string::npos) << result.reason;
    }
    // ... and takes what the child started along (its zombie may wait a moment for its reaper).
    for (const char* file : {"started.txt", "detached.txt"}) {
        SCOPED_TRACE(file);
        const pid_t grandchild = std::atoi(folder.read(file).c_str());
        ASSERT_GT(grandchild, 0);
        for (int tries = 0; tries < 100 && !process_ended(grandchild); ++tries) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(process_ended(grandchild)) << "process " << grandchild << " still runs";
    }
}

// The trial ends what it left and nothing else, and the viewer never becomes the reaper of its
// descendants: a child of its own from before the trial, and one that child started, go on.
TEST(Plugin_probe, EndsWhatTheTrialLeftAndNothingElse)
{
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t own = ::fork();
    if (own == 0) {
        // Starts a process of its own that outlives it, ends once that one has started and
        // reported its id.
        const pid_t left = ::fork();
        if (left == 0) {
            ::alarm(120);
            for (;;) ::pause();
        }
        [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &left, sizeof left);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(own, 0);
    pid_t left = 0;
    ASSERT_EQ(::read(pipe_ends[0], &left, sizeof left), static_cast<ssize_t>(sizeof left));
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);

    Temp_folder folder{"plugin_probe"};
    const std::string detached = "detach " + (folder / "detached.txt").string();
    const Scoped_env does("LUMORA_TRIAL_PLUGIN", detached.c_str());
    const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain");
    EXPECT_EQ(result.verdict, host::Probe_verdict::loads) << result.reason;
    int reaping = -1;
    ASSERT_EQ(::prctl(PR_GET_CHILD_SUBREAPER, &reaping), 0);
    EXPECT_EQ(reaping, 0);
    EXPECT_FALSE(process_ended(own));
    EXPECT_FALSE(process_ended(left));
    ::kill(left, SIGKILL);
    ::kill(own, SIGKILL);
    ::waitpid(own, nullptr, 0);
    EXPECT_TRUE(process_ended(std::atoi(folder.read("detached.txt").c_str())));
}

// What the plug-in left ends with the trial however the child ends: here the child is killed at the
// deadline while its constructor, having left a process outside its group and session, still runs.
// A loaded machine may not reach the constructor within the deadline; the trial is then tried again
// with twice the time, until the constructor has left its process.
TEST(Plugin_probe, EndsWhatThePlugInLeftWhenItsChildIsKilledAtTheDeadline)
{
    Temp_folder folder{"plugin_probe"};
    const std::string detached = "stuck detach " + (folder / "detached.txt").string();
    const Scoped_env does("LUMORA_TRIAL_PLUGIN", detached.c_str());
    pid_t left = 0;
    for (auto deadline = 500ms; left == 0 && deadline <= 16s; deadline *= 2) {
        const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain", deadline);
        EXPECT_EQ(result.verdict, host::Probe_verdict::fails);
        EXPECT_EQ(result.reason.rfind("the dynamic loader did not finish loading it within ", 0), 0U) << result.reason;
        left = std::atoi(folder.read("detached.txt").c_str());
    }
    ASSERT_GT(left, 0) << "the plug-in's constructor never ran";
    EXPECT_TRUE(process_ended(left)) << "process " << left << " still runs";
}

// The child lists the files its load brought in besides the plug-in, each with its identity: the
// plug-in's own libraries that the viewer had not loaded, none of those it had.
TEST(Plugin_probe, ListsTheFilesTheLoadBroughtIn)
{
    const host::Probe_result needs = host::plugin_probe(LUMORA_TRIAL_NEEDS_PLUGIN_PATH, "PlugInMain");
    ASSERT_EQ(needs.verdict, host::Probe_verdict::loads) << needs.reason;
    ASSERT_TRUE(needs.brought_in.has_value());
    const std::string library = std::filesystem::canonical(LUMORA_TRIAL_LIBRARY_PATH).string();
    bool listed = false;
    for (const host::Loaded_file& file : *needs.brought_in) {
        SCOPED_TRACE(file.path);
        EXPECT_NE(file.path, LUMORA_TRIAL_NEEDS_PLUGIN_PATH);
        EXPECT_EQ(host::plugin_file_identity(file.path), file.identity);
        listed = listed || std::filesystem::canonical(file.path).string() == library;
    }
    EXPECT_TRUE(listed);
    // The C library the plug-in needs was loaded before: its name is listed, and an object of this
    // process answers to it.
    const host::Probe_result plugin = host::plugin_probe(LUMORA_PLUGIN_PATH, "PlugInMain");
    ASSERT_EQ(plugin.verdict, host::Probe_verdict::loads) << plugin.reason;
    ASSERT_TRUE(plugin.brought_in.has_value());
    EXPECT_NE(std::find(plugin.taken_loaded.begin(), plugin.taken_loaded.end(), "libc.so.6"),
              plugin.taken_loaded.end());
    for (const std::string& name : plugin.taken_loaded) EXPECT_TRUE(host::loaded_under_name(name)) << name;
    const host::Probe_result plain = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain");
    ASSERT_TRUE(plain.brought_in.has_value());
    EXPECT_EQ(plain.brought_in->size(), 0U);
}

// The loader's message read for why it refused a file: its own words, in its layout, never the path
// it quotes. A plug-in in a folder named with the loader's storage words, broken or missing, is that;
// words with two readings are the plug-in's own fault, and the system's text for ENOMEM counts only
// after the loader's words for a file it could not open, map or read, never after a name of the
// plug-in's making. A mapping it refused without the system's text (an address-space limit gives
// nothing more) is the machine's (a file that lies where code cannot run is told apart by the starts
// of kept_pass_starts_test.cpp, in a mount namespace of their own).
TEST(Plugin_probe, TheLoadersRefusalIsReadFromItsWordsNotThePath)
{
    const Temp_folder folder{"plugin_probe"};
    folder.write("there.api", "a file that opens");
    const std::string there = (folder / "there.api").string();
    const std::string no_memory = std::strerror(ENOMEM);
    const std::string mapping = "failed to map segment from shared object";
    using Why = host::Loader_refusal;
    struct Case {
        std::string message;
        std::string path;
        Why why;
    };
    const Case cases[] = {
        {"/p/x.api: cannot create shared object descriptor: " + no_memory, "/p/x.api", Why::storage},
        {"libtrial_library.so: cannot create cache for search path: " + no_memory, "/p/x.api", Why::storage},
        {"/p/x.api: " + mapping + ": " + no_memory, "/p/x.api", Why::storage},
        {"/p/x.api: cannot read file data: " + no_memory, "/p/x.api", Why::storage},
        {"libtrial_library.so: cannot open shared object file: " + no_memory, "/p/x.api", Why::storage},
        {"cannot create scope list: " + no_memory, "/p/x.api", Why::storage},
        {"out of memory", "/p/x.api", Why::storage},
        {"cannot allocate symbol search list", "/p/x.api", Why::storage},
        // The loader lost the plug-in's name and its error: the file opens, the loader says it cannot.
        {there + ": cannot open shared object file: No such file or directory", there, Why::storage},
        {"/p/missing.api: cannot open shared object file: No such file or directory", "/p/missing.api",
         Why::plugins_own},
        // A mapping refused, which the loader words without the system's text, of a file by its path
        // or by the name it is needed by.
        {"/p/x.api: " + mapping, "/p/x.api", Why::mapping},
        {"liblcms2.so.2: " + mapping, "/p/x.api", Why::mapping},
        {there + ": cannot map zero-fill pages", there, Why::mapping},
        {"cannot change memory protections", "/p/x.api", Why::mapping},
        // The path holds the words.
        {"/p/out of memory/Undef.api: undefined symbol: trial_library_answer", "/p/out of memory/Undef.api",
         Why::plugins_own},
        {"/p/Cannot allocate memory/x.api: cannot open shared object file: No such file or directory",
         "/p/Cannot allocate memory/x.api", Why::plugins_own},
        {"/p/x: cannot create search path array/l.so: undefined symbol: f", "/p/x", Why::plugins_own},
        {"/p/a: b/x.api: " + mapping, "/p/a: b/x.api", Why::plugins_own},
        // A name of the plug-in's making.
        {"/p/x.api: undefined symbol: out of memory", "/p/x.api", Why::plugins_own},
        {"/p/x.api: undefined symbol: f: " + no_memory, "/p/x.api", Why::plugins_own},
        {"/p/x.api: undefined symbol: " + no_memory, "/p/x.api", Why::plugins_own},
        {"/p/system/libtrial_named.so: undefined symbol: " + no_memory, "/p/x.api", Why::plugins_own},
        {"/p/x.api: undefined symbol: " + mapping, "/p/x.api", Why::plugins_own},
        // Words the loader gives no system text after, whatever the system said.
        {"out of memory: cannot open shared object file: No such file or directory", "/p/x.api", Why::plugins_own},
        {"/p/x.api: " + mapping + ": Operation not permitted", "/p/x.api", Why::plugins_own},
        // What the file itself asks for and no process gives it, and a range it names for protection
        // after the relocation that nothing is mapped at.
        {"/p/x.api: cannot allocate memory in static TLS block", "/p/x.api", Why::plugins_own},
        {"/p/x.api: cannot apply additional memory protection after relocation: " + no_memory, "/p/x.api",
         Why::plugins_own},
        // Two readings: a library "a: out of memory", or "a" refused for an undefined "out of memory".
        {"a: undefined symbol: out of memory", "/p/x.api", Why::plugins_own},
        {there + ": cannot open shared object file: a: No such file or directory", there, Why::plugins_own},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::read_loader_refusal(c.message, c.path.c_str()), c.why) << c.message;
        EXPECT_EQ(host::loader_short_of_storage(c.message, c.path.c_str()),
                  c.why == Why::storage || c.why == Why::mapping)
            << c.message;
    }
}

// A plug-in whose symbol is named as the system's text for storage running out, which the loader
// refuses for that symbol, is refused for what it is: not storage running out.
TEST(Plugin_probe, APlugInsSymbolNamedLikeStorageRunningOutIsNoStorage)
{
    const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_NAMED_UNDEFINED_PLUGIN_PATH, "PlugInMain");
    EXPECT_EQ(result.verdict, host::Probe_verdict::fails);
    EXPECT_FALSE(result.short_of_storage) << result.reason;
    EXPECT_NE(result.reason.find(": undefined symbol: " + std::string(std::strerror(ENOMEM))), std::string::npos)
        << result.reason;
}

// Nothing leaves the loading child but its answer: an exception of storage running out raised in the
// plug-in's code while the loader runs it (where no frame can catch it) is the child's answer that its
// storage ran out, and one of another kind ends the child without an answer.
TEST(Plugin_probe, AnExceptionEndsTheChildWithItsAnswer)
{
    struct Case {
        const char* does;
        bool short_of_storage;
        std::string reason;
    };
    const Case cases[] = {
        {"throw-storage", true, "its trial load ran short of storage"},
        {"throw", false,
         "it ended its trial load before the load was done (exit status 1): an exception ended its trial load: "
         "thrown by a constructor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.does);
        const Scoped_env does("LUMORA_TRIAL_PLUGIN", c.does);
        const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain");
        EXPECT_EQ(result.verdict, host::Probe_verdict::fails);
        EXPECT_EQ(result.short_of_storage, c.short_of_storage);
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0U) << result.reason;
    }
}

// A viewer started by a parent that ignores SIGCHLD inherits that across exec, and the kernel then
// reaps the trial's child unseen; a viewer's own handler could reap it first. The trial sees its child
// all the same, and leaves SIGCHLD as it found it.
TEST(Plugin_probe, SeesItsChildWhateverTheViewerDoesWithSigchld)
{
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &before), 0);
    struct Case {
        const char* name;
        void (*handler)(int);
        int flags;
    };
    const Case cases[] = {
        {"ignored", SIG_IGN, 0},
        {"no zombies", SIG_DFL, SA_NOCLDWAIT},
        {"a handler that reaps every child",
         [](int) {
             while (::waitpid(-1, nullptr, WNOHANG) > 0) {
             }
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction set {};
        set.sa_handler = c.handler;
        set.sa_flags = c.flags;
        sigemptyset(&set.sa_mask);
        ASSERT_EQ(::sigaction(SIGCHLD, &set, nullptr), 0);
        const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain");
        struct sigaction after {};
        ::sigaction(SIGCHLD, &before, &after);
        EXPECT_EQ(result.verdict, host::Probe_verdict::loads) << result.reason;
        EXPECT_EQ(after.sa_handler, c.handler);
        EXPECT_EQ(after.sa_flags & SA_NOCLDWAIT, c.flags);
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

// A plug-in that stops its warden (the warden is its parent) would hold the trial for good: the viewer
// waits for the warden no longer than the deadline and a margin, then ends what the plug-in started and
// the warden, and the trial fails. Run in a child process under an alarm, so that a wait without end
// fails the test instead of hanging it.
TEST(Plugin_probe, AStoppedWardenFailsTheTrialAndLeavesNothingOfIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60);
            bool ok = false;
            {
                const Temp_folder folder{"plugin_probe"};
                const std::string stops = "stop-warden " + (folder / "stopped.txt").string();
                const Scoped_env does("LUMORA_TRIAL_PLUGIN", stops.c_str());
                const auto deadline = 500ms;
                const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain", deadline);
                std::fputs(result.reason.c_str(), stderr);
                const std::string expected = "its trial load did not end within " +
                                             std::to_string((deadline + host::plugin_probe_warden_margin).count()) +
                                             " ms: the process watching it was stopped";
                ok = result.verdict == host::Probe_verdict::fails && result.reason == expected;
                // The process the plug-in left and the warden have ended (a zombie may wait for its reaper).
                std::istringstream ids(folder.read("stopped.txt"));
                pid_t left = 0;
                pid_t warden = 0;
                ok = ok && (ids >> left >> warden) && left > 0 && warden > 0;
                for (const pid_t process : {left, warden}) {
                    for (int tries = 0; tries < 100 && !process_ended(process); ++tries)
                        std::this_thread::sleep_for(20ms);
                    ok = ok && process_ended(process);
                }
            }
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A plug-in that writes a passing report into whatever it can take of its warden's never passes: the
// warden is undumpable, so only the superuser's processes can take its end of the report socket, and
// a report sent there is a second one; a warden killed after the forgery reports nothing that counts.
TEST(Plugin_probe, AReportThePlugInForgesNeverCounts)
{
    Temp_folder folder{"plugin_probe"};
    const std::string sent = (folder / "sent.txt").string();
    const bool superuser = ::geteuid() == 0;
    struct Case {
        std::string does;
        std::string reason;
    };
    const Case cases[] = {
        {"forge " + sent, superuser ? "its trial load could not be watched: its report was not the one its watcher sent"
                                    : "it ended its trial load before the load was done (exit status 3)"},
        {"forge-kill " + sent,
         "its trial load could not be watched: the process watching it was killed by signal 9 (Killed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.does);
        ::unlink(sent.c_str());
        const Scoped_env does("LUMORA_TRIAL_PLUGIN", c.does.c_str());
        const host::Probe_result result = host::plugin_probe(LUMORA_TRIAL_PLUGIN_PATH, "PlugInMain");
        EXPECT_EQ(result.verdict, host::Probe_verdict::fails);
        EXPECT_EQ(result.reason, c.reason);
        // The superuser's plug-in reaches the warden's socket, anybody else's nothing.
        EXPECT_EQ(folder.read("sent.txt"), superuser ? "sent 1\n" : "sent 0\n");
    }
}

}  // namespace
