// The libraries the build hands the link check (cmake/LumoraModules.cmake): configured on a small
// project of its own, every library of the default build, static, shared, loadable module and object
// library, is passed with the folder whose CMakeLists.txt defines it, wherever its sources lie; a
// shared object with its own object files, which hold the calls its sources make; and, built and
// checked, a preloaded interposer of the C library with the library it interposes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"
#include "tools/layering/run_program.h"

namespace {

// The quoted arguments of the link check's add_test line, the program's name first.
std::vector<std::string> link_check_command(const std::string& build)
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
        args.push_back(text.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return args;
}

// Those after "--libraries <root> <nm>", with the build folder written as "<build>".
std::vector<std::string> libraries_passed(const std::string& build)
{
    std::vector<std::string> args = link_check_command(build);
    for (std::string& arg : args) {
        for (auto at = arg.find(build); at != std::string::npos; at = arg.find(build)) {
            arg.replace(at, build.size(), "<build>");
        }
    }
    return args.size() >= 4 ? std::vector<std::string>(args.begin() + 4, args.end()) : args;
}

// A path as one CMake argument, whatever it holds (blanks, semicolons, quotes): a bracket argument
// with more "=" than any "]=...=]" in the path has.
std::string cmake_argument(const std::string& path)
{
    std::string equals;
    while (path.find("]" + equals + "]") != std::string::npos) equals += '=';
    return "[" + equals + "[" + path + "]" + equals + "]";
}

// A project of its own that includes the build's module functions, with the sources given.
void write_project(const Temp_folder& project, const std::string& folders, const std::string& rules)
{
    project.write("CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\n"
                  "project(Plant LANGUAGES CXX)\n"
                  "set(LUMORA_TESTS ON)\n"
                  "enable_testing()\n"
                  "include(" +
                      cmake_argument(test_support::source_path("cmake/LumoraModules.cmake").string()) + ")\n" +
                      folders + "lumora_add_link_layering_test()\n");
    project.write("module_layers.txt", rules);
}

TEST(LinkLibraries, EveryLibraryOfTheBuildIsPassedWithTheFolderThatDefinesIt)
{
    const Temp_folder project{"lumora_link_libraries"};
    write_project(project,
                  "add_subdirectory(archive)\n"
                  "add_subdirectory(shared)\n"
                  "add_subdirectory(module)\n"
                  "add_subdirectory(objects)\n"
                  "add_subdirectory(left_out EXCLUDE_FROM_ALL)\n"
                  "add_library(headers_only INTERFACE)\n"
                  "add_executable(program src/main.cpp)\n",
                  "");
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

// Built and checked: a preloaded module that replaces the C library's malloc, as the failing
// allocator does, defines malloc for nobody, so a low module calling malloc passes; its calls to a
// name only the preloaded module defines, and to one only a higher module defines, stay findings.
TEST(LinkLibraries, APreloadedInterposerLeavesTheCLibrarysNamesToTheCLibrary)
{
    const Temp_folder project{"lumora_link_interposer"};
    write_project(project,
                  "add_subdirectory(low)\n"
                  "add_subdirectory(high)\n"
                  "add_subdirectory(support)\n",
                  "low library:\n"
                  "high library: low\n"
                  "test helpers: support\n");
    project.write("low/CMakeLists.txt", "add_library(low STATIC low.cpp)\n");
    project.write(
        "low/low.cpp",
        "#include <cstdlib>\n"
        "int high_only();\n"
        "extern \"C\" int preload_only();\n"
        "int low_work() { void* block = std::malloc(8); std::free(block); return high_only() + preload_only(); }\n");
    project.write("high/CMakeLists.txt", "add_library(high STATIC high.cpp)\n");
    project.write("high/high.cpp", "int high_only() { return 1; }\n");
    project.write("support/CMakeLists.txt",
                  "add_library(preload MODULE preload.cpp)\n"
                  "lumora_c_library_interposer(preload)\n");
    project.write("support/preload.cpp",
                  "#include <cstddef>\n"
                  "extern \"C\" void* __libc_malloc(std::size_t size);\n"
                  "extern \"C\" void* malloc(std::size_t size) { return __libc_malloc(size); }\n"
                  "extern \"C\" int preload_only() { return 0; }\n");
    const std::string build = project.path() + "/build";
    std::string said;
    ASSERT_EQ(layering::run_status({"cmake", "-S", project.path(), "-B", build, "-G", "Ninja"}, "", said), 0) << said;
    ASSERT_EQ(layering::run_status({"cmake", "--build", build}, "", said), 0) << said;
    std::vector<std::string> command = link_check_command(build);
    // The preloaded module comes with the C library the compiler links, the others alone.
    const auto preload = std::find_if(command.begin(), command.end(),
                                      [](const std::string& arg) { return arg.rfind("preload@support=", 0) == 0; });
    ASSERT_NE(preload, command.end());
    EXPECT_EQ(std::count_if(command.begin(), command.end(),
                            [](const std::string& arg) { return arg.rfind("--interposes=", 0) == 0; }),
              1);
    EXPECT_TRUE(preload[-1].rfind("--interposes=/", 0) == 0 && preload[-1].find("libc.so") != std::string::npos)
        << preload[-1];
    command[0] = LUMORA_LAYERING_PROGRAM;
    std::string output;
    EXPECT_EQ(layering::run_status(command, project.path(), output), 1) << output;
    EXPECT_EQ(output,
              "low: low uses high_only(), which only high defines, above low: define it in the module that declares "
              "it, or move the caller up\n"
              "low: low uses preload_only, which only support defines: a module's library uses no library of the "
              "test helpers or the outside users, which the plug-in does not link; define it in a module low "
              "reaches, or move the caller\n"
              "layering: 2 finding(s); the module order is listed in module_layers.txt\n");
}

}  // namespace
