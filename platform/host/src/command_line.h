// The command line of the lumora-host program: its options, then the command and what it works on.
//
//   lumora-host [options] status PDF    open, activate, run the status command, print alerts
//   lumora-host [options] run SCRIPT    run a script of viewer actions
//
// Options: --plugin PATH, --display-profile ICC, --color-management on|off, --lang LL_CC, --user NAME,
// --registry DIR, each with its value as the next argument.
#ifndef LUMORA_PLATFORM_HOST_SRC_COMMAND_LINE_H
#define LUMORA_PLATFORM_HOST_SRC_COMMAND_LINE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "host/viewer.h"

namespace host {

struct Command_line {
    Viewer_options options;
    std::string plugin;   // the plug-in file to load
    std::string command;  // "status" or "run"
    std::string operand;  // the PDF to check, or the script to run
};

// The usage text, for standard error.
extern const char* const command_line_usage;

// Reads the arguments after the program's name over `line`, whose fields hold the defaults. False, with
// `line` untouched and one line on `err` naming what was wrong ("lumora-host: unknown option --x"),
// for an unknown option, an option without its value or with a value it does not take, a missing or
// unknown command, a command without what it works on, or arguments after it.
[[nodiscard]] bool read_command_line(const std::vector<const char*>& args, Command_line& line, std::ostream& err);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_COMMAND_LINE_H
