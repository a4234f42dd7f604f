// A small CMake project with the checks of this repository copied in, configured with Ninja but not
// built: the format, header and warning checks read its compile_commands.json and ask the compiler for
// the headers each compile reads, as they do on a fresh build. Its text library compiles ops.cpp, which
// includes the header "text/plug" (no ending), and extra.mpp (an ending the shared list lacks), in one
// unity batch, with the project's warnings as errors (cmake/LumoraWarnings.cmake). git tracks every
// file. A test changes files, runs a check and puts them back; one that changes what cmake reads
// configures the project again.
#ifndef LUMORA_SCRIPTS_TESTS_PLANTED_PROJECT_H
#define LUMORA_SCRIPTS_TESTS_PLANTED_PROJECT_H

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

struct Check_run {
    int status = -1;
    std::string said;
};

class Planted_project {
public:
    Planted_project();

    const std::string& path() const { return folder_.path(); }
    // The bytes of a file of the project (relative path).
    std::string read(const std::string& relative) const { return folder_.read(relative); }
    // Writes the files (relative path, contents); restore() puts back what they held.
    void plant(const std::map<std::string, std::string>& files);
    void restore();
    // Configures the project again (build/release), as a change to its CMakeLists.txt needs.
    Check_run configure() const;
    // Runs a copied script of the project (relative path) with its arguments, in the project's root.
    Check_run run(const std::string& script, const std::vector<std::string>& args = {}) const;

private:
    Temp_folder folder_{"lumora_planted_project"};
    std::map<std::string, std::string> pristine_;  // what a planted file held; empty for a new one
    std::vector<std::string> created_;
};

// Runs a program with its arguments in the folder, its output and errors gathered together.
Check_run run_program(const std::vector<std::string>& argv, const std::string& folder = {});

#endif  // LUMORA_SCRIPTS_TESTS_PLANTED_PROJECT_H
