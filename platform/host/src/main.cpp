// lumora-host: the stand-in viewer as a program.
//
//   lumora-host [options] status PDF    open, activate, run the status command (id 6), print alerts
//   lumora-host [options] run SCRIPT    run a script of viewer actions
//
// Options: command_line.h. Exit codes: 0 every action ran (for status: the report was shown, whatever
// it says of the proof); 2 a command line it cannot read (what was wrong, then the usage), or an
// action that failed (a document that cannot be opened, a command no menu item carries, a script line
// it cannot read or whose action failed, a script it cannot read); 3 the plug-in could not be loaded
// (no regular file, no whole ELF shared object, its trial load in a child process failed, died or
// took too long, no PlugInMain) or refused to load.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>
#include <string>

#include "command_line.h"
#include "host/viewer.h"

namespace {

std::string default_plugin_path()
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Lumora.api";
    return (self.parent_path() / "Lumora.api").string();
}

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails with EFBIG, which a save reports and recovers from
    // (its temporary file removed, the original kept); the signal would end the process mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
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
    if (!options.lang.empty()) {
        unsetenv("LC_ALL");
        setenv("LANG", (options.lang + ".UTF-8").c_str(), 1);
    }
    // The registry stand-in keeps its hives in this folder (win/registry.h).
    if (!options.registry.empty()) {
        std::error_code ec;
        const auto folder = std::filesystem::absolute(options.registry, ec);
        setenv("LUMORA_REGISTRY_DIR", ec ? options.registry.c_str() : folder.c_str(), 1);
    }

    host::Viewer viewer(options, std::cout, std::cerr);
    auto loaded = viewer.load_plugin(line.plugin);
    if (loaded.status != host::Load_status::loaded) {
        std::cerr << "lumora-host: " << loaded.reason << '\n';
        return 3;
    }
    viewer.app_ready();
    int code = 0;
    if (line.command == "status") {
        if (!viewer.open(line.operand) || !viewer.command(6)) code = 2;
        viewer.quit();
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
        std::ifstream script(line.operand);
        if (!script) {
            const int reason = errno;
            std::cerr << "lumora-host: cannot read " << line.operand << ": " << std::strerror(reason) << '\n';
            return 2;
        }
        code = host::run_script(viewer, script, std::cerr);
        if (viewer.plugin_loaded()) viewer.quit();
    }
    std::cout.flush();
    return code;
}
