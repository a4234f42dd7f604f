// The format check (scripts/check_format.sh) on a planted project: every file the build compiles or
// reads is laid out, whatever its ending, and no option or comment may switch the layout off.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "scripts/tests/planted_project.h"
#include "tests/support/source_tree.h"

namespace {

// The cases share one planted project: each plants its files, runs the check and restores the
// project before the results are compared, so that no case meets the files of the one before.
TEST(FormatCheck, EveryFileTheBuildReadsIsLaidOutAndNothingSwitchesTheLayoutOff)
{
    // `plant` maps a path in the project to the content written there. `status` is the exit status
    // wanted and `says` a piece of the output; both are needed, because most cases end with status
    // 1 and only the text shows that the check failed for the right reason.
    struct Case {
        const char* what;
        std::map<std::string, std::string> plant;
        int status;
        const char* says;
    };
    Planted_project project;
    const char* const misformatted = "int   extra( ) {return 3;}\n";
    // The root's real layout is read so that a case can append a line to it and differ from the
    // accepted tree only in that addition.
    std::ifstream layout_file(test_support::source_path(".clang-format"));
    const std::string layout{std::istreambuf_iterator<char>(layout_file), std::istreambuf_iterator<char>()};
    // The comments that switch the layout off are split in two here, so that this file holds none.
    const Case cases[] = {
        {"a tree laid out as the root's layout says", {}, 0, "files laid out as .clang-format says"},
        {"a source with an ending the list lacks, compiled in a unity batch",
         {{"text/extra.mpp", misformatted}},
         1,
         "text/extra.mpp"},
        {"a header without an ending that a compile reads",
         {{"text/plug", "inline int plug_value() {return 1;}\n"}},
         1,
         "text/plug"},
        {"DisableFormat in the root's layout, misformatted lines under it",
         {{".clang-format", layout + "DisableFormat: true\n"}, {"text/extra.mpp", misformatted}},
         1,
         "switches formatting off"},
        {"a style that is no layout at all", {{".clang-format", "BasedOnStyle: none\n"}}, 1, "switches formatting off"},
        {"a section for Objective-C switching it off, a header clang-format takes for one by its content",
         {{".clang-format", layout + "---\nLanguage: ObjC\nDisableFormat: true\n"},
          {"text/plug", "struct NSString;\ninline int   plug_value( ) {return 1;}\n"}},
         1,
         "every file ending in '' that clang-format takes for Objective-C"},
        {"a comment switching the layout off",
         {{"text/ops.cpp",
           "// clang-format "
           "off\nint   twice(int value) {return 2*value;}\n"}},
         1,
         "text/ops.cpp:1:"},
        {"a block comment switching it off, with words after it",
         {{"text/extra.mpp",
           "/* clang-format "
           "off: a table */\nint extra()\n{\n    return 3;\n}\n"}},
         1,
         "text/extra.mpp:1:"},
        {"a layout of a folder's own",
         {{"text/.clang-format", "DisableFormat: true\n"}},
         1,
         "remove the one(s) below it"},
    };
    // The expectations do not stop the test, so one failing case still lets the later ones run,
    // and each failure prints the case's `what` with the output.
    for (const Case& c : cases) {
        project.plant(c.plant);
        const Check_run run = project.run("scripts/check_format.sh");
        project.restore();
        EXPECT_EQ(run.status, c.status) << c.what << ":\n" << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.what << ":\n" << run.said;
    }
}

// The first run, on the project as it stands, has to pass; that ties the failure of the second run
// to the planted header.
TEST(HeaderCheck, AHeaderWithoutAnEndingIsCompiledOnItsOwn)
{
    Planted_project project;
    const Check_run sound = project.run("scripts/check_headers.py", {"build/release"});
    EXPECT_EQ(sound.status, 0) << sound.said;
    // The header uses std::string without including <string>, so it compiles only after another
    // file has included it. Its name has no ending, so the check cannot find it by a suffix.
    project.plant({{"text/plug", "inline int plug_size() { return static_cast<int>(std::string(\"x\").size()); }\n"}});
    const Check_run planted = project.run("scripts/check_headers.py", {"build/release"});
    EXPECT_EQ(planted.status, 1) << planted.said;
    EXPECT_NE(planted.said.find("text/plug: does not compile on its own"), std::string::npos) << planted.said;
}

}  // namespace
