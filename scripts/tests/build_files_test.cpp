// The build's file list (scripts/build_files.py) on a planted project: a file that a compile reads
// before its source's first line (-include, -imacros) is an include of each source of the compile,
// found where the compiler finds it, so that the include check judges it like a directive.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scripts/tests/planted_project.h"

namespace {

TEST(BuildFiles, AFileForcedOnACompileIsAnIncludeOfEachOfItsSources)
{
    struct Case {
        const char* what;
        std::string cmake;  // added to the project's CMakeLists.txt
        bool listed;        // whether text/forced.h is an include of ops.cpp and extra.mpp
    };
    Planted_project project;
    const std::string lists = project.read("CMakeLists.txt");
    const Case cases[] = {
        {"-include by its path", "target_compile_options(text PRIVATE -include ${PROJECT_SOURCE_DIR}/text/forced.h)\n",
         true},
        {"-imacros by a name found along the include folders",
         "target_compile_options(text PRIVATE \"SHELL:-imacros text/forced.h\")\n", true},
        {"the long spelling, joined",
         "target_compile_options(text PRIVATE --include=${PROJECT_SOURCE_DIR}/text/forced.h)\n", true},
        {"a system header forced on the compile", "target_compile_options(text PRIVATE -include stdio.h)\n", false},
    };
    for (const Case& c : cases) {
        project.plant({{"CMakeLists.txt", lists + c.cmake}, {"text/forced.h", "#define FORCED 1\n"}});
        const Check_run configured = project.configure();
        ASSERT_EQ(configured.status, 0) << c.what << ":\n" << configured.said;
        const Check_run run = project.run("scripts/build_files.py", {"build/release"});
        project.restore();
        EXPECT_EQ(run.status, 0) << c.what << ":\n" << run.said;
        for (const char* source : {"text/ops.cpp", "text/extra.mpp"}) {
            const std::string fact = std::string("forced\ttext/forced.h\t") + source + "\n";
            EXPECT_EQ(run.said.find(fact) != std::string::npos, c.listed) << c.what << ":\n" << run.said;
        }
        EXPECT_EQ(run.said.find("forced\t") != std::string::npos, c.listed) << c.what << ":\n" << run.said;
    }
}

}  // namespace
