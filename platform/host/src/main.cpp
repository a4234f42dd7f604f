// lumora-host: the stand-in viewer as a program.
//
//   lumora-host [options] status PDF    open, activate, run the status command (id 6), print alerts
//   lumora-host [options] run SCRIPT    run a script of viewer actions
//
// Options: command_line.h. Exit codes: 0 every action ran (for status: the report was shown, whatever
// it says of the proof); 2 a command line it cannot read (what was wrong, then the usage), or an
// action that failed (a document that cannot be opened, a command no menu item carries, a script line
// it cannot read or whose action failed, a script it cannot read, storage that ran out anywhere in the
// run); 3 the plug-in could not be loaded (no regular file, no whole ELF shared object, its trial load
// in a child process failed, died or took too long, no PlugInMain) or refused to load.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "host/viewer.h"

namespace {

// What the start-up or the run is doing, for the line that says what failed when storage runs out
// outside the viewer's actions (which name themselves).
const char* doing = "starting";

std::string default_plugin_path()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Lumora.api";
    return (self.parent_path() / "Lumora.api").string();
}

int run(int argc, char** argv)
{
    // A write past the file-size limit then fails with EFBIG, which a save reports and recovers from
    // (its temporary file removed, the original kept); the signal would end the process mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    doing = "reading the command line";
    host::Command_line line;
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') line.options.user = user;
    line.plugin = default_plugin_path();
    const std::vector<const char*> args(argv + 1, argv + argc);
    if (!host::read_command_line(args, line, std::cerr)) {
        std::cerr << host::command_line_usage;
        return 2;
    }
    const host::Viewer_options& options = line.options;

    // The settings the plug-in's services read are process-wide: set them before it loads.
    // The language is read from LC_ALL before LANG: clear the one so the other speaks.
    // A setting that could not be made (the environment grows with malloc) would have the plug-in
    // speak another language or keep its hives elsewhere: the start fails instead.
    const auto set = [](const char* name, const std::string& value) {
        if (setenv(name, value.c_str(), 1) == 0) return true;
        std::cerr << "lumora-host: out of memory: setting " << name << " failed\n";
        return false;
    };
    doing = "setting up the environment";
    if (!options.lang.empty()) {
        unsetenv("LC_ALL");
        if (!set("LANG", options.lang + ".UTF-8")) return 2;
    }
    // The registry stand-in keeps its hives in this folder (win/registry.h).
    if (!options.registry.empty()) {
        std::error_code ec;
        const auto folder = std::filesystem::absolute(options.registry, ec);
        if (!set("LUMORA_REGISTRY_DIR", ec ? options.registry : folder.string())) return 2;
    }

    doing = "setting up the viewer";
    host::Viewer viewer(options, std::cout, std::cerr);
    doing = "loading the plug-in";
    auto loaded = viewer.load_plugin(line.plugin);
    if (loaded.status != host::Load_status::loaded) {
        std::cerr << "lumora-host: " << loaded.reason << '\n';
        // Storage that ran out says nothing of the plug-in: it is a failed action, not a plug-in that
        // cannot be loaded.
        return loaded.status == host::Load_status::out_of_memory ? 2 : 3;
    }
    // Without it the plug-in has handed over no tools.
    if (!viewer.app_ready()) return 2;
    doing = "running the viewer";
    int code = 0;
    if (line.command == "status") {
        if (!viewer.open(line.operand, host::Hold_off_saves::until_closed) || !viewer.command(6)) code = 2;
        if (!viewer.quit()) code = 2;
    } else {
        // A folder opens as a stream that reads nothing, which would run as an empty script.
        std::error_code ec;
        if (std::filesystem::is_directory(line.operand, ec)) {
            std::cerr << "lumora-host: cannot read " << line.operand << ": it is a folder, not a script\n";
            return 2;
        }
        // A pipe would block the open until a writer comes, a device such as /dev/zero never ends.
        if (std::filesystem::exists(line.operand, ec) && !std::filesystem::is_regular_file(line.operand, ec)) {
            std::cerr << "lumora-host: cannot read " << line.operand << ": it is not a regular file\n";
            return 2;
        }
        doing = "opening the script";
        std::ifstream script(line.operand);
        if (!script) {
            const int reason = errno;
            std::cerr << "lumora-host: " << (reason == ENOMEM ? "out of memory: " : "") << "cannot read "
                      << line.operand << ": " << std::strerror(reason) << '\n';
            return 2;
        }
        doing = "running the script";
        code = host::run_script(viewer, script, std::cerr);
        if (viewer.plugin_loaded() && !viewer.quit()) code = 2;
    }
    std::cout.flush();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // Nothing ends a run with the C++ run-time's abort: storage running out in the start-up (the
    // command line, the viewer's tables) or past the boundaries of the viewer's actions fails the run
    // with exit status 2 and a line saying why. The standard error stream writes unbuffered, without
    // storage of its own.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "lumora-host: out of memory: " << doing << " failed\n";
    } catch (const std::system_error& e) {
        // A library's call that ran short of storage (a path made absolute, say) says so in its own words.
        if (e.code() == std::errc::not_enough_memory) {
            std::cerr << "lumora-host: out of memory: " << doing << " failed: " << e.what() << '\n';
        } else {
            std::cerr << "lumora-host: " << e.what() << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "lumora-host: " << e.what() << '\n';
    } catch (const host_abi::Host_error& e) {
        std::cerr << "lumora-host: viewer error " << e.code << '\n';
    } catch (...) {
        std::cerr << "lumora-host: the run failed\n";
    }
    return 2;
}
