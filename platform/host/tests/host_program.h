// Runs of the built programs as their user meets them: lumora-host (and the fixture builder beside it)
// started by the shell, what they wrote kept in a test's folder.
#ifndef LUMORA_PLATFORM_HOST_TESTS_HOST_PROGRAM_H
#define LUMORA_PLATFORM_HOST_TESTS_HOST_PROGRAM_H

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "script_word.h"

// A run of the built program: its exit code and what it wrote.
struct Program_run {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `program` with the arguments (each in single quotes), its output kept in the folder as out.txt
// and err.txt. `shell_first` runs in the same shell before the program (a limit to set, say).
inline Program_run run_command(const Temp_folder& folder, const std::string& program,
                               const std::vector<std::string>& args, const std::string& shell_first = {})
{
    std::string command = shell_first + "'" + program + "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " >'" + (folder / "out.txt").string() + "' 2>'" + (folder / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    Program_run run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = folder.read("out.txt");
    run.err = folder.read("err.txt");
    return run;
}

// lumora-host with its registry in the folder.
inline Program_run run_program(const Temp_folder& folder, const std::vector<std::string>& args,
                               const std::string& shell_first = {})
{
    std::vector<std::string> all{"--registry", (folder / "registry").string()};
    all.insert(all.end(), args.begin(), args.end());
    return run_command(folder, LUMORA_HOST_PROGRAM, all, shell_first);
}

#endif  // LUMORA_PLATFORM_HOST_TESTS_HOST_PROGRAM_H
