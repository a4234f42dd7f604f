// lumora-host: the stand-in viewer as a program.
//
//   lumora-host [options] status PDF    open, activate, run the status command (id 6), print alerts
//   lumora-host [options] run SCRIPT    run a script of viewer actions
//
// Options: --plugin PATH, --display-profile ICC, --color-management on|off, --lang LL_CC, --user NAME,
// --registry DIR. Exit codes: 0 done, 2 usage or a failed action, 3 the plug-in refused to load.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "host/viewer.h"

namespace {

int usage()
{
    std::cerr << "usage: lumora-host [--plugin PATH] [--display-profile ICC] [--color-management on|off]\n"
                 "                   [--lang LL_CC] [--user NAME] [--registry DIR] (status PDF | run SCRIPT)\n";
    return 2;
}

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
    host::Viewer_options options;
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') options.user = user;
    std::string plugin = default_plugin_path();
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) break;
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--plugin") {
            plugin = value;
        } else if (arg == "--display-profile") {
            options.display_profile = value;
        } else if (arg == "--color-management") {
            if (value != "on" && value != "off") return usage();
            options.color_management = value == "on";
        } else if (arg == "--lang") {
            options.lang = value;
        } else if (arg == "--user") {
            options.user = value;
        } else if (arg == "--registry") {
            options.registry = value;
        } else {
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    std::string verb = argv[i];
    std::string operand = argv[i + 1];
    if (verb != "status" && verb != "run") return usage();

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
    auto loaded = viewer.load_plugin(plugin);
    if (loaded.status != host::Load_status::loaded) {
        std::cerr << "lumora-host: " << loaded.reason << '\n';
        return 3;
    }
    viewer.app_ready();
    int code = 0;
    if (verb == "status") {
        if (!viewer.open(operand) || !viewer.command(6)) code = 2;
        viewer.quit();
    } else {
        std::ifstream script(operand);
        if (!script) {
            std::cerr << "lumora-host: cannot read " << operand << '\n';
            return 2;
        }
        code = host::run_script(viewer, script, std::cerr);
        if (viewer.plugin_loaded()) viewer.quit();
    }
    std::cout.flush();
    return code;
}
