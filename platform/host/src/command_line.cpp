/*
 * Reads the arguments in one pass from left to right. Options come first, each taking the next
 * argument as its value, and the first argument that is not an option must be the command,
 * followed by exactly one operand. Results gather in a copy of the caller's defaults, which
 * replaces them only once every check has passed.
 */
#include "command_line.h"

#include <ostream>
#include <string_view>

namespace host {

const char* const command_line_usage =
    "usage: lumora-host [--plugin PATH] [--display-profile ICC] [--color-management on|off]\n"
    "                   [--lang LL_CC] [--user NAME] [--registry DIR] (status PDF | run SCRIPT)\n";

namespace {

bool refuse(std::ostream& err, const std::string& why)
{
    err << "lumora-host: " << why << '\n';
    return false;
}

}  // namespace

bool read_command_line(const std::vector<const char*>& args, Command_line& line, std::ostream& err)
{
    Command_line read = line;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if (option.size() < 2 || option[0] != '-') {
            break;  // the command (a lone "-" is no option either)
        }
        // Stays null for --color-management alone, whose value becomes a bool; the branch after
        // the value is read relies on that.
        std::string* text = nullptr;
        if (option == "--plugin") {
            text = &read.plugin;
        } else if (option == "--display-profile") {
            text = &read.options.display_profile;
        } else if (option == "--lang") {
            text = &read.options.lang;
        } else if (option == "--user") {
            text = &read.options.user;
        } else if (option == "--registry") {
            text = &read.options.registry;
        } else if (option != "--color-management") {
            return refuse(err, "unknown option " + std::string(option));
        }
        if (i + 1 >= args.size()) {
            return refuse(err, std::string(option) + " needs a value");
        }
        // Taken whatever it looks like: "--plugin --lang" makes "--lang" the plug-in's path.
        // Stepping i here leaves the loop's own step to reach the next option.
        const std::string value = args[++i];
        if (text != nullptr) {
            *text = value;
        } else if (value == "on" || value == "off") {
            read.options.color_management = value == "on";
        } else {
            return refuse(err, "--color-management takes on or off, not \"" + value + "\"");
        }
    }
    // Holds for an empty argument list too; past this check args[i] exists.
    if (i == args.size()) {
        return refuse(err, "no command given (status PDF, or run SCRIPT)");
    }
    read.command = args[i];
    if (read.command != "status" && read.command != "run") {
        return refuse(err, "unknown command \"" + read.command + "\" (status PDF, or run SCRIPT)");
    }
    if (i + 1 == args.size()) {
        return refuse(err, read.command == "status" ? "status needs the PDF to check" : "run needs the script to run");
    }
    read.operand = args[i + 1];
    // For "status a.pdf b.pdf", i is 0 and 2 < 3, so b.pdf is refused.
    if (i + 2 < args.size()) {
        return refuse(err, "\"" + std::string(args[i + 2]) + "\" after " + read.command + " " + read.operand +
                               ": the options come before the command, which takes one argument");
    }
    line = std::move(read);
    return true;
}

}  // namespace host
