// Running a helper program (nm, the build's file lister, a check under test) and reading what it
// writes.
#ifndef LUMORA_TOOLS_LAYERING_RUN_PROGRAM_H
#define LUMORA_TOOLS_LAYERING_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace layering {

// Runs the program with its arguments (no shell, so no path is ever read as a command; the program
// is looked up on PATH) and gathers what it writes to its standard output. False, with the reason in
// `error`, when it cannot be started or does not exit with 0.
bool run_capture(const std::vector<std::string>& argv, std::string& output, std::string& error);

// Runs the program likewise in the folder (the current one when empty), gathering its standard
// output and error together, and answers its exit status: -1 when it cannot be started or does not
// exit by itself (a signal).
int run_status(const std::vector<std::string>& argv, const std::string& folder, std::string& output);

}  // namespace layering

#endif  // LUMORA_TOOLS_LAYERING_RUN_PROGRAM_H
