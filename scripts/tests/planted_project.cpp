/*
 * Builds a small git-tracked CMake project in a temporary folder and runs programs in it. The
 * constructor copies the checks in, writes the sources, adds them to git and configures the build,
 * in that order. A test then alternates plant() and restore(), which share a record of what each
 * touched path held before. Every command goes through run_program, so its status and output come
 * back together as one Check_run.
 */
#include "scripts/tests/planted_project.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/source_tree.h"
#include "tools/layering/run_program.h"

namespace fs = std::filesystem;

Check_run run_program(const std::vector<std::string>& argv, const std::string& folder)
{
    Check_run run;
    run.status = layering::run_status(argv, folder, run.said);
    return run;
}

// A constructor cannot use GoogleTest's ASSERT macros, which return from the function, so a failed
// step is reported with ADD_FAILURE and construction carries on.
Planted_project::Planted_project()
{
    for (const char* copied :
         {".clang-format", "tools/layering/source_endings.txt", "cmake/LumoraWarnings.cmake", "scripts/check_format.sh",
          "scripts/check_headers.py", "scripts/check_warnings.py", "scripts/build_files.py"}) {
        // Each file keeps its relative path, and its folder has to exist before copy_file can
        // write there.
        fs::create_directories((folder_ / copied).parent_path());
        fs::copy_file(test_support::source_path(copied), folder_ / copied);
    }
    folder_.write("CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(Plant LANGUAGES CXX)\n"
                  "set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n"
                  "set(CMAKE_UNITY_BUILD ON)\n"
                  "include(cmake/LumoraWarnings.cmake)\n"
                  "add_library(text STATIC text/ops.cpp text/extra.mpp)\n"
                  "target_include_directories(text PUBLIC ${PROJECT_SOURCE_DIR})\n"
                  "lumora_warnings(text)\n");
    folder_.write("text/plug",
                  "// A header without an ending.\n"
                  "#ifndef PLANT_TEXT_PLUG\n"
                  "#define PLANT_TEXT_PLUG\n"
                  "\n"
                  "inline int plug_value()\n"
                  "{\n"
                  "    return 1;\n"
                  "}\n"
                  "\n"
                  "#endif\n");
    folder_.write("text/ops.cpp",
                  "#include \"text/plug\"\n"
                  "\n"
                  "int twice(int value)\n"
                  "{\n"
                  "    return 2 * value + plug_value();\n"
                  "}\n");
    folder_.write("text/extra.mpp",
                  "int extra()\n"
                  "{\n"
                  "    return 3;\n"
                  "}\n");
    // Adding comes after every file is written and before cmake runs, so the index holds the
    // sources and nothing from build/release.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"git", "init", "-q"}, std::vector<std::string>{"git", "add", "-A"}}) {
        const Check_run run = run_program(step, folder_.path());
        if (run.status != 0) {
            ADD_FAILURE() << step[0] << " " << step[1] << " failed: " << run.said;
        }
    }
    const Check_run configured = configure();
    if (configured.status != 0) {
        ADD_FAILURE() << "cmake failed: " << configured.said;
    }
}

Check_run Planted_project::configure() const
{
    return run_program({"cmake", "-S", ".", "-B", "build/release", "-G", "Ninja", "-DLUMORA_WERROR=ON"},
                       folder_.path());
}

// Only the first plant of a path since the last restore records its contents. If a file holding A
// is planted with B and then C, the record stays A, and A is what comes back.
void Planted_project::plant(const std::map<std::string, std::string>& files)
{
    for (const auto& [relative, contents] : files) {
        if (pristine_.count(relative) == 0) {
            if (fs::exists(folder_ / relative)) {
                pristine_[relative] = folder_.read(relative);
            } else {
                created_.push_back(relative);
                // The empty entry marks the path as seen. Without it a second plant would find the
                // file on disk and save the planted text as its original.
                pristine_[relative] = {};
            }
        }
        folder_.write(relative, contents);
    }
}

void Planted_project::restore()
{
    // New files go first, together with their entries in pristine_; otherwise the loop below would
    // write them back as empty files. Folders made for them stay, and so does the last
    // configuration in build/release.
    for (const std::string& relative : created_) {
        fs::remove(folder_ / relative);
        pristine_.erase(relative);
    }
    created_.clear();
    for (const auto& [relative, contents] : pristine_) {
        folder_.write(relative, contents);
    }
    pristine_.clear();
}

Check_run Planted_project::run(const std::string& script, const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{script.ends_with(".py") ? "python3" : "bash", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, folder_.path());
}
