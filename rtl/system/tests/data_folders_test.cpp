// Data folders: the rules in their order of precedence, translations handed out unchanged, the common
// data folder, the folder tests, and the roots shared between threads.
#include "rtl/system/data_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "registry_fixture.h"
#include "rtl/system/os_services.h"
#include "tests/support/wide_path.h"

namespace {

using namespace reg_test;
namespace fs = std::filesystem;

// The folder roots set through the dir_set_ routines outlive a single test, so this fixture clears
// them after each one; otherwise a root set by one test would win over the fallbacks that the next
// one checks.
class Data_folders_test : public Registry_fixture {
protected:
    // The base fixture is set up first. The closing backslash is asserted because the expectations
    // are built by plain concatenation, such as program_ + "CC\\"; a failed ASSERT here keeps the
    // test body from running.
    void SetUp() override
    {
        Registry_fixture::SetUp();
        W program_folder;
        os_get_program_folder(&program_folder);
        program_ = text_of(program_folder.d);
        ASSERT_FALSE(program_.empty());
        ASSERT_EQ(program_.back(), u'\\');
    }
    void TearDown() override
    {
        // An empty text unsets a root. A root setter that a test starts to use belongs in this
        // list too.
        for (void (*set)(const String_desc*) : {dir_set_data_root, dir_set_user_data_root, dir_set_icc_folder,
                                                dir_set_standards_folder, dir_set_spare_root}) {
            set(&W());
        }
        Registry_fixture::TearDown();
    }
    // A POSIX folder in the Windows form the file services take (drive C: is "/").
    static std::u16string windows_form(const std::string& posix)
    {
        // For example "/tmp/x" becomes "C:/tmp/x" and then "C:\tmp\x".
        std::u16string result = u"C:" + text_test::wide_path(posix);
        std::replace(result.begin(), result.end(), u'/', u'\\');
        return result;
    }

    // The program's folder with its closing backslash, the prefix of every default expected below.
    std::u16string program_;
};

using Rule = void (*)(String_desc*);

std::u16string run(Rule rule)
{
    // The output starts out filled, so a rule that should give an empty folder but leaves its
    // output alone shows up as "stale".
    W out(u"stale");
    rule(&out);
    return text_of(out.d);
}

TEST_F(Data_folders_test, WithNothingConfiguredFoldersAreBesideTheProgram)
{
    // Each rule is paired with what it adds to the program folder; an empty text means the program
    // folder itself.
    const std::pair<Rule, std::u16string> rules[] = {
        {dir_get_icc_folder, u"ICC\\"},
        {dir_get_reference_printer_folder, u"ICC\\Reference Printer Profiles\\"},
        {dir_get_cc_folder, u"CC\\"},
        {dir_get_testcharts_folder, u"Testcharts\\"},
        {dir_get_standards_folder, u"Standards\\"},
        {dir_get_measurements_folder, u"Measurements\\"},
        {dir_get_fontlib_folder, u"Fontlib\\"},
        {dir_get_printer_setup_folder, u""},
        {dir_get_driver_folder, u""},
        {dir_get_data_root_or_program_folder, u""},
        {dir_get_user_data_root, u""},
    };
    for (const auto& [rule, below] : rules) {
        EXPECT_EQ(run(rule), program_ + below);
    }
    // These two report the bare root without falling back, so they are empty where
    // dir_get_data_root_or_program_folder gives the program folder.
    EXPECT_EQ(run(dir_get_data_root), u"");
    EXPECT_EQ(run(dir_get_spare_root), u"");
}

TEST_F(Data_folders_test, ConfiguredFoldersWinInTheirOrder)
{
    // Given with a forward slash and no closing separator on purpose: the root has to come back as
    // "D:\data\".
    dir_set_data_root(&W(u"D:/data"));
    EXPECT_EQ(run(dir_get_data_root), u"D:\\data\\");
    EXPECT_EQ(run(dir_get_cc_folder), u"D:\\data\\CC\\");
    EXPECT_EQ(run(dir_get_icc_folder), u"D:\\data\\ICC\\");
    EXPECT_EQ(run(dir_get_testcharts_folder), u"D:\\data\\Testcharts\\");
    EXPECT_EQ(run(dir_get_standards_folder), u"D:\\data\\Standards\\");
    EXPECT_EQ(run(dir_get_measurements_folder), u"D:\\data\\Measurements\\");
    EXPECT_EQ(run(dir_get_data_root_or_program_folder), u"D:\\data\\");

    // The data root stays set, so the results below show precedence: the ICC folder and the user
    // data root both win over it, and the reference printer folder follows the ICC folder.
    dir_set_icc_folder(&W(u"E:\\profiles"));
    dir_set_user_data_root(&W(u"U:\\mine\\"));
    dir_set_spare_root(&W(u"S:/spare/"));
    EXPECT_EQ(run(dir_get_icc_folder), u"E:\\profiles\\");
    EXPECT_EQ(run(dir_get_reference_printer_folder), u"E:\\profiles\\Reference Printer Profiles\\");
    EXPECT_EQ(run(dir_get_standards_folder), u"U:\\mine\\Standards\\");
    EXPECT_EQ(run(dir_get_measurements_folder), u"U:\\mine\\Measurements\\");
    EXPECT_EQ(run(dir_get_user_data_root), u"U:\\mine\\");
    EXPECT_EQ(run(dir_get_spare_root), u"S:\\spare\\");
    // Standards has now passed through three levels: the data root, then the user data root, then
    // its own folder, which beats both.
    dir_set_standards_folder(&W(u"T:\\std"));
    EXPECT_EQ(run(dir_get_standards_folder), u"T:\\std\\");

    // 8-bit forms: the same folders as ANSI.
    dir_set_data_root(&W(u"D:\\d\u00e4ten"));
    // U+00E4 is expected as the single ANSI byte E4. In the literals the hex escape ends at "t",
    // which is no hex digit; a following letter from a to f would be swallowed by it.
    N out;
    dir_get_cc_folder_n(&out);
    EXPECT_EQ(bytes_of(out.d), "D:\\d\xE4ten\\CC\\");
    dir_get_data_root_or_program_folder_n(&out);
    EXPECT_EQ(bytes_of(out.d), "D:\\d\xE4ten\\");
    dir_get_testcharts_folder_n(&out);
    EXPECT_EQ(bytes_of(out.d), "D:\\d\xE4ten\\Testcharts\\");
    // The ICC folder set earlier still applies, so these two stay on E: although the data root has
    // changed.
    dir_get_icc_folder_n(&out);
    EXPECT_EQ(bytes_of(out.d), "E:\\profiles\\");
    dir_get_reference_printer_folder_n(&out);
    EXPECT_EQ(bytes_of(out.d), "E:\\profiles\\Reference Printer Profiles\\");
}

TEST_F(Data_folders_test, FoldersAreNormalised)
{
    // A dot in the last part does not make it a file name, a relative path stays relative, the two
    // leading backslashes of a share are kept, and an empty path stays empty instead of becoming
    // "\".
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"D:/data", u"D:\\data\\"},
        {u"D:\\data\\", u"D:\\data\\"},
        {u"D:\\data\\profiles.v4", u"D:\\data\\profiles.v4\\"},
        {u"relative/sub", u"relative\\sub\\"},
        {u"\\\\server\\share\\x", u"\\\\server\\share\\x\\"},
        {u"", u""},
    };
    for (const auto& [path, folder] : cases) {
        W out(u"stale");
        dir_normalize_folder(&W(path), &out);
        EXPECT_EQ(text_of(out.d), folder);
    }
}

TEST_F(Data_folders_test, TranslationsAreUsedAsTheyStand)
{
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_CC", u"E:\\cc");
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_ICC", u"E:\\icc");
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_FONTLIB", u"F:\\fonts\\");
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_KELM_PRINTER_SETUP", u"P:\\setup");
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_DRIVER", u"C:\\no\\such\\folder");
    // No closing backslash is added to a translated folder, unlike a configured one.
    EXPECT_EQ(run(dir_get_cc_folder), u"E:\\cc");
    EXPECT_EQ(run(dir_get_icc_folder), u"E:\\icc");
    // The subfolder still needs a separator, so one is put between "E:\icc" and the name.
    EXPECT_EQ(run(dir_get_reference_printer_folder), u"E:\\icc\\Reference Printer Profiles\\");
    EXPECT_EQ(run(dir_get_fontlib_folder), u"F:\\fonts\\");
    EXPECT_EQ(run(dir_get_printer_setup_folder), u"P:\\setup");
    // The driver translation names a folder that does not exist and is passed over for the program
    // folder; the printer setup translation above is taken without such a test.
    EXPECT_EQ(run(dir_get_driver_folder), program_);

    const std::u16string drivers = windows_form(root_);
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_DRIVER", drivers);
    EXPECT_EQ(run(dir_get_driver_folder), drivers);

    // A configured folder still comes first.
    dir_set_data_root(&W(u"D:\\data"));
    EXPECT_EQ(run(dir_get_cc_folder), u"D:\\data\\CC\\");
}

TEST_F(Data_folders_test, TheCommonDataFolder)
{
    {
        Scoped_env common("LUMORA_COMMON_APPDATA", "P:\\ProgramData");
        EXPECT_EQ(run(dir_get_common_data_folder), u"P:\\ProgramData\\Vrk\\");
    }
    Scoped_env none("LUMORA_COMMON_APPDATA", nullptr);
    dir_set_data_root(&W(u"D:\\data"));
    EXPECT_EQ(run(dir_get_common_data_folder), u"D:\\data\\AppData\\");
    dir_set_data_root(&W());
    set_text(win::HKEY_LOCAL_MACHINE, install_path, u"QVN_CC", u"X");
    // With the data root cleared and QVN_CC translated, the result is relative: the program folder
    // is not put in front.
    EXPECT_EQ(run(dir_get_common_data_folder), u"AppData\\");
}

TEST_F(Data_folders_test, FolderTests)
{
    const fs::path tree = fs::path(root_) / "tree";
    fs::create_directories(tree / "a" / "b");
    fs::create_directories(tree / "c");
    const W folder(windows_form(tree.string()));
    const W missing(windows_form((tree / "missing").string()));
    // With false the subfolders themselves count as content; with true they are searched, and a
    // tree holding nothing but folders counts as empty.
    EXPECT_EQ(dir_is_empty_tree(&folder, false), 0);
    EXPECT_EQ(dir_is_empty_tree(&folder, true), 1);
    EXPECT_EQ(dir_is_empty_tree(&W(windows_form((tree / "c").string() + "/")), false), 1);
    EXPECT_EQ(dir_is_empty_tree(&missing, true), 1);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next check. It lies two levels down, which only a search of the whole tree finds.
    std::ofstream(tree / "a" / "b" / "file.txt") << "x";
    EXPECT_EQ(dir_is_empty_tree(&folder, true), 0);

    // The answer is inverted: 0 means writable, and a missing folder gives 1.
    EXPECT_EQ(dir_is_not_writable(&folder), 0);
    EXPECT_EQ(dir_is_not_writable(&missing), 1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tree)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 2U);  // the temporary file is gone again

    W out;
    const W sub(windows_form((tree / "a" / "b").string()));
    // The joined path is given when the file exists. When it does not, the last argument decides:
    // true gives the bare name, false the joined path anyway.
    dir_pick_existing(&out, &sub, &W(u"file.txt"), true);
    EXPECT_EQ(text_of(out.d), text_of(sub.d) + u"\\file.txt");
    dir_pick_existing(&out, &sub, &W(u"other.txt"), true);
    EXPECT_EQ(text_of(out.d), u"other.txt");
    dir_pick_existing(&out, &sub, &W(u"other.txt"), false);
    EXPECT_EQ(text_of(out.d), text_of(sub.d) + u"\\other.txt");
}

// Setters and rules on several threads: every folder read is one that was set, never a mixture.
TEST_F(Data_folders_test, RootsAreSharedBetweenThreads)
{
    // The roots differ in length, 9 and 15 units, so one root's text cut or extended to the
    // other's length would match neither.
    const std::u16string roots[] = {u"D:\\first\\", u"D:\\second root\\"};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    // Threads 0 and 2 set the root, alternating between the two texts, while 1 and 3 read it.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (t % 2 == 0) {
                    dir_set_data_root(&W(roots[(i + t) % 2]));
                } else {
                    W out;
                    dir_get_testcharts_folder(&out);
                    const std::u16string text = text_of(out.d);
                    // The program folder is also a valid answer, since a reader may run before the
                    // first root is set; the bare root is empty in that case.
                    if (text != roots[0] + u"Testcharts\\" && text != roots[1] + u"Testcharts\\" &&
                        text != program_ + u"Testcharts\\") {
                        torn = true;
                    }
                    dir_get_data_root(&out);
                    if (text_of(out.d) != roots[0] && text_of(out.d) != roots[1] && !text_of(out.d).empty()) {
                        torn = true;
                    }
                }
            }
        });
    }
    // The threads hold references to the locals above, so they must be joined before those go away
    // and before the flag is judged.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(torn);
}

}  // namespace
