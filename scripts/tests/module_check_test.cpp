// The module check of the install check (scripts/module_check.py): a module must be a shared object of
// this machine that loads, with the entry points its callers look up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scripts/tests/planted_project.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_folder.h"

namespace {

// Real modules are compiled in a temporary folder, broken variants are derived from them or
// written by hand, and the script then runs once for each table row, judged by its exit status and
// a piece of its output.
TEST(ModuleCheck, AModuleMustLoadWithItsEntryPoints)
{
    const Temp_folder folder{"lumora_module_check"};
    folder.write("module.cpp", "extern \"C\" int module_entry() { return 1; }\n");
    // Linking a shared object tolerates an undefined symbol by default, so this one builds without
    // complaint and missing_routine is only missed when the module is loaded.
    folder.write(
        "unbound.cpp",
        "extern \"C\" int missing_routine();\nextern \"C\" int module_entry() { return missing_routine(); }\n");
    // The names are relative because each compile runs in the folder. A failed build ends the
    // test, as the steps below need these files.
    for (const std::vector<std::string>& compile : {
             std::vector<std::string>{"c++", "-shared", "-fPIC", "-o", "module.so", "module.cpp"},
             {"c++", "-shared", "-fPIC", "-o", "unbound.so", "unbound.cpp"},
             {"c++", "-c", "-fPIC", "-o", "module.o", "module.cpp"},
         }) {
        const Check_run built = run_program(compile, folder.path());
        ASSERT_EQ(built.status, 0) << built.said;
    }
    // The same module marked for another machine (e_machine 183, AArch64).
    std::filesystem::copy_file(folder / "module.so", folder / "foreign.so");
    {
        // Opening for both reading and writing keeps the copied bytes; opening for output alone
        // would truncate the file.
        std::fstream foreign(folder / "foreign.so", std::ios::in | std::ios::out | std::ios::binary);
        // e_machine follows the 16 identification bytes and the two-byte e_type, so it starts at
        // 16 + 2 = 18. Its two bytes are written low byte first: 183, then 0.
        foreign.seekp(18);
        foreign.put(static_cast<char>(183)).put('\0');
    }
    folder.write("empty.dll", "");
    folder.write("text.dll", "not a module\n");
    struct Case {
        const char* file;
        std::vector<std::string> entries;
        int status;
        const char* says;
    };
    // An empty text is found in whatever was said, so the first row rests on its status alone.
    const Case cases[] = {
        {"module.so", {"module_entry"}, 0, ""},
        {"empty.dll", {"module_entry"}, 1, "empty.dll: is empty"},
        {"text.dll", {}, 1, "text.dll: is no ELF file"},
        {"foreign.so", {"module_entry"}, 1, "foreign.so: is an ELF file for another machine"},
        {"module.o", {"module_entry"}, 1, "module.o: is no shared object"},
        {"unbound.so", {"module_entry"}, 1, "undefined symbol: missing_routine"},
        {"module.so", {"module_entry", "OtherEntry"}, 1, "module.so: lacks the entry point(s) OtherEntry"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{"python3", test_support::source_path("scripts/module_check.py").string(), c.file};
        argv.insert(argv.end(), c.entries.begin(), c.entries.end());
        const Check_run run = run_program(argv, folder.path());
        EXPECT_EQ(run.status, c.status) << c.file << ": " << run.said;
        EXPECT_NE(run.said.find(c.says), std::string::npos) << c.file << ": " << run.said;
    }
}

}  // namespace
