// The run-path check (scripts/check_run_paths.py): every element of every run path of a built program
// or library is an absolute folder or starts with $ORIGIN; one the loader would take from the working
// folder is named with its file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/tests/planted_project.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"

namespace {

Check_run check(const std::string& folder)
{
    return run_program({"python3", test_support::source_path("scripts/check_run_paths.py").string(), folder});
}

TEST(RunPathCheck, RefusesEveryElementTheLoaderWouldTakeFromTheWorkingFolder)
{
    const Temp_folder folder{"lumora_run_path_check"};
    folder.write("module.cpp", "extern \"C\" int module_entry() { return 1; }\n");
    folder.write("program.cpp", "int main() { return 0; }\n");
    struct Case {
        const char* file;
        const char* run_path;  // nullptr: none
        bool new_tags;         // RUNPATH, else the older RPATH
        const char* says;      // what the finding says; nullptr: no finding
    };
    const Case cases[] = {
        {"none.so", nullptr, true, nullptr},
        {"absolute.so", "/opt/lumora/lib:/usr/local/lib", true, nullptr},
        {"origin.so", "$ORIGIN:$ORIGIN/system:${ORIGIN}/../lib", true, nullptr},
        {"trailing.so", "/opt/lumora/lib:", true, "its RUNPATH \"/opt/lumora/lib:\" holds an empty element"},
        {"leading.so", ":/opt/lumora/lib", true, "holds an empty element"},
        {"double.so", "/opt/a::/opt/b", true, "holds an empty element"},
        {"relative.so", "/opt/a:lib", true, "holds the element \"lib\""},
        {"dot.so", "./lib", true, "holds the element \"./lib\""},
        {"origin-like.so", "$ORIGINAL/lib", true, "holds the element \"$ORIGINAL/lib\""},
        {"platform.so", "$LIB/lumora", true, "holds the element \"$LIB/lumora\""},
        {"old-tags.so", "/opt/lumora/lib:", false, "its RPATH \"/opt/lumora/lib:\" holds an empty element"},
        {"program", "lib", true, "program: its RUNPATH \"lib\" holds the element \"lib\""},
    };
    for (const Case& c : cases) {
        const std::string file = c.file;
        std::vector<std::string> compile{"c++", "-fPIC", "-o", file};
        if (file == "program") {
            compile.push_back("program.cpp");
        } else {
            compile.insert(compile.end(), {"-shared", "module.cpp"});
        }
        if (c.run_path != nullptr) {
            compile.push_back(std::string("-Wl,") + (c.new_tags ? "--enable-new-dtags" : "--disable-new-dtags"));
            compile.push_back(std::string("-Wl,-rpath,") + c.run_path);
        }
        const Check_run built = run_program(compile, folder.path());
        ASSERT_EQ(built.status, 0) << built.said;
    }
    // An object file and a text file are no program or library: not read.
    ASSERT_EQ(run_program({"c++", "-c", "-fPIC", "-o", "module.o", "module.cpp"}, folder.path()).status, 0);
    folder.write("notes.txt", "not a library\n");

    const Check_run run = check(folder.path());
    EXPECT_EQ(run.status, 1) << run.said;
    EXPECT_NE(run.said.find("run-path check: 12 programs and libraries read, 9 findings"), std::string::npos)
        << run.said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string named = (folder / c.file).string() + ": ";
        const std::size_t at = run.said.find(named);
        if (c.says == nullptr) {
            EXPECT_EQ(at, std::string::npos) << run.said;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << run.said;
        EXPECT_NE(run.said.find(c.says, at), std::string::npos) << run.said;
    }
}

// A folder without a program or library, or a file that starts like one but whose tables lie outside
// it, checks nothing: the check says so and fails, whatever else it found.
TEST(RunPathCheck, FailsWhereItCouldReadNothingOrAFileIsDamaged)
{
    const Temp_folder folder{"lumora_run_path_check"};
    folder.write("notes.txt", "not a library\n");
    const Check_run empty = check(folder.path());
    EXPECT_EQ(empty.status, 2) << empty.said;
    EXPECT_NE(empty.said.find("holds no ELF program or shared object"), std::string::npos) << empty.said;

    folder.write("module.cpp", "extern \"C\" int module_entry() { return 1; }\n");
    ASSERT_EQ(run_program({"c++", "-shared", "-fPIC", "-o", "module.so", "module.cpp"}, folder.path()).status, 0);
    const std::string whole = folder.read("module.so");
    // Cut short after its program headers: the dynamic section they name lies past the end.
    folder.write("cut.so", whole.substr(0, 1024));
    const Check_run cut = check(folder.path());
    EXPECT_EQ(cut.status, 2) << cut.said;
    EXPECT_NE(cut.said.find("cut.so: its dynamic section lies past its end"), std::string::npos) << cut.said;
}

}  // namespace
