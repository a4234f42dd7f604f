// The warning check (scripts/check_warnings.py) on a planted project: every compile of the tree's files
// keeps the project's warnings as errors, wherever an option that undoes them was set.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scripts/tests/planted_project.h"

namespace {

// All cases share one project, since setting it up is costly: each one plants its change,
// configures, runs the check and restores the files before its results are judged.
TEST(WarningCheck, EveryCompileOfTheTreeKeepsTheProjectsWarningsAsErrors)
{
    struct Case {
        const char* what;
        std::string cmake;  // added to the project's CMakeLists.txt
        std::map<std::string, std::string> files;
        int status;
        const char* says;
    };
    Planted_project project;
    // Read before anything is planted, so each case appends its lines to the untouched text and
    // none inherits another's.
    const std::string lists = project.read("CMakeLists.txt");
    // The unity build merges ops.cpp and extra.mpp into one compile, hence the count of 1 in the
    // first row. CMake leaves a source with its own compile options or flags out of the batch, so
    // those rows name the file alone, while an option on the target is reported for the batch.
    const Case cases[] = {
        {"the project's warnings on every compile", "", {}, 0, "the 1 compiles of the tree's files keep"},
        {"a source's own -w",
         "set_source_files_properties(text/ops.cpp PROPERTIES COMPILE_OPTIONS -w)\n",
         {},
         1,
         "text/ops.cpp: -w silences every warning"},
        {"a source's own -Wno-error",
         "set_source_files_properties(text/ops.cpp PROPERTIES COMPILE_OPTIONS -Wno-error)\n",
         {},
         1,
         "text/ops.cpp: -Wno-error keeps warnings from failing the build"},
        {"one warning kept from failing the target's build",
         "target_compile_options(text PRIVATE -Wno-error=conversion)\n",
         {},
         1,
         "text/extra.mpp and the 1 other sources of its batch: -Wno-error=conversion keeps the warning"},
        {"a warning switched off through the older source property",
         "set_source_files_properties(text/extra.mpp PROPERTIES COMPILE_FLAGS -Wno-conversion)\n",
         {},
         1,
         "text/extra.mpp: -Wno-conversion switches a warning off"},
        {"a library built without the project's warnings",
         "add_library(bare STATIC text/bare.cpp)\n",
         {{"text/bare.cpp", "int bare()\n{\n    return 0;\n}\n"}},
         1,
         "text/bare.cpp: lacks -Wall -Wextra"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = c.files;
        // Planted even when the case adds no line, so every case goes through the same steps.
        files["CMakeLists.txt"] = lists + c.cmake;
        project.plant(files);
        // The options reach compile_commands.json only when cmake runs again, and restore() does
        // not do that, so each case must configure before its check.
        const Check_run configured = project.configure();
        ASSERT_EQ(configured.status, 0) << c.what << ":\n" << configured.said;
        const Check_run run = project.run("scripts/check_warnings.py", {"build/release"});
        project.restore();
        EXPECT_EQ(run.status, c.status) << c.what << ":\n" << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.what << ":\n" << run.said;
    }
}

}  // namespace
