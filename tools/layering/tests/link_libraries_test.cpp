// The libraries the build hands the link check (cmake/LumoraModules.cmake): configured on a small
// project of its own, every library of the default build, static, shared, loadable module and object
// library, is passed with the folder whose CMakeLists.txt defines it, wherever its sources lie; a
// shared object with its own object files, which hold the calls its sources make.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"
#include "tools/layering/run_program.h"

namespace {

// The quoted arguments of the link check's add_test line after "--libraries <root> <nm>", with the
// build folder written as "<build>".
std::vector<std::string> libraries_passed(const std::string& build)
{
    std::ifstream in(build + "/CTestTestfile.cmake");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto line = text.find("add_test([=[lumora_link_layering]=]");
    if (line == std::string::npos) {
        return {"no lumora_link_layering test"};
    }
    std::vector<std::string> args;
    const auto end = text.find('\n', line);
    for (auto open = text.find('"', line); open < end; open = text.find('"', open)) {
        const auto close = text.find('"', open + 1);
        std::string arg = text.substr(open + 1, close - open - 1);
        for (auto at = arg.find(build); at != std::string::npos; at = arg.find(build)) {
            arg.replace(at, build.size(), "<build>");
        }
        args.push_back(arg);
        open = close + 1;
    }
    return args.size() >= 4 ? std::vector<std::string>(args.begin() + 4, args.end()) : args;
}

TEST(LinkLibraries, EveryLibraryOfTheBuildIsPassedWithTheFolderThatDefinesIt)
{
    const Temp_folder project{"lumora_link_libraries"};
    project.write("CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(Plant LANGUAGES CXX)\n"
                  "set(LUMORA_TESTS ON)\n"
                  "enable_testing()\n"
                  "include(" +
                      test_support::source_path("cmake/LumoraModules.cmake").string() +
                      ")\n"
                      "add_subdirectory(archive)\n"
                      "add_subdirectory(shared)\n"
                      "add_subdirectory(module)\n"
                      "add_subdirectory(objects)\n"
                      "add_subdirectory(left_out EXCLUDE_FROM_ALL)\n"
                      "add_library(headers_only INTERFACE)\n"
                      "add_executable(program src/main.cpp)\n"
                      "lumora_add_link_layering_test()\n");
    project.write("module_layers.txt", "");
    for (const char* source : {"src/a.cpp", "src/b.cpp", "src/main.cpp"}) {
        project.write(source, "");
    }
    // Each library's sources lie in src/, none in the folder that defines it.
    project.write("archive/CMakeLists.txt", "add_library(kept STATIC ../src/a.cpp)\n");
    project.write("shared/CMakeLists.txt", "add_library(plant SHARED ../src/a.cpp)\n");
    project.write("module/CMakeLists.txt", "add_library(loaded MODULE ../src/a.cpp)\n");
    project.write("objects/CMakeLists.txt", "add_library(parts OBJECT ../src/a.cpp ../src/b.cpp)\n");
    project.write("left_out/CMakeLists.txt", "add_library(unbuilt STATIC ../src/a.cpp)\n");
    const std::string build = project.path() + "/build";
    std::string said;
    ASSERT_EQ(layering::run_status({"cmake", "-S", project.path(), "-B", build, "-G", "Ninja"}, "", said), 0) << said;
    EXPECT_EQ(libraries_passed(build), (std::vector<std::string>{
                                           "kept@archive=<build>/archive/libkept.a",
                                           "plant@shared=<build>/shared/libplant.so|"
                                           "<build>/shared/CMakeFiles/plant.dir/./__/src/a.cpp.o",
                                           "loaded@module=<build>/module/libloaded.so|"
                                           "<build>/module/CMakeFiles/loaded.dir/./__/src/a.cpp.o",
                                           "parts@objects=<build>/objects/CMakeFiles/parts.dir/./__/src/a.cpp.o|"
                                           "<build>/objects/CMakeFiles/parts.dir/./__/src/b.cpp.o",
                                       }));
}

}  // namespace
