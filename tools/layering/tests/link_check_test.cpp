// The link-level check: reading nm's portable output, and judging uses against the module order on
// symbol tables written for each case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/layering/link_check.h"

namespace {

using layering::Finding;
using layering::Library_symbols;

// The order of these lines is the module order, lowest first, and the expected findings quote
// their numbers: profiles is layers.txt:5, host is layers.txt:6 and the helpers' "use" line is
// layers.txt:8. A line added or moved here changes those texts. The gaps matter as well: profiles
// does not list calib although calib stands lower, and host lists base alone, which is what the
// cases about unlisted modules rest on.
constexpr char rules_text[] =
    "base platform:\n"
    "text library: base\n"
    "icc library: text\n"
    "calib library: text base\n"
    "profiles library: icc text base\n"
    "host platform: base\n"
    "test helpers: tests/support tests/fixtures\n"
    "test helpers use: text\n"
    "outside users: bench\n";

// Parses the table afresh on each call, so no state passes from one case to the next. The name
// "layers.txt" is only a label handed to the parser along with the text; it comes back in the
// findings that cite a line.
layering::Rules rules()
{
    std::vector<Finding> findings;
    layering::Rules out = layering::parse_rules(rules_text, "layers.txt", findings);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and cannot stand in a
    // function that returns a value. A finding here means the table itself no longer parses
    // cleanly, and the link cases after it cannot be relied on.
    EXPECT_TRUE(findings.empty());
    return out;
}

// Builds a library from its folder alone, so the expected texts can be worked out from the row:
// "icc" gives libicc.a, and "host/src" gives libhost/src.a, slash included. Symbols are given
// mangled, as nm prints them, and the check turns them into readable names.
Library_symbols archive(std::string folder, std::set<std::string> defined, std::set<std::string> used)
{
    return {folder, "lib" + folder + ".a", std::move(defined), std::move(used), {}, {}};
}

// A preloaded module of the test helpers that interposes the C library, whose exports are given.
Library_symbols interposer(std::set<std::string> defined, const std::set<std::string>& c_library)
{
    // The folder lies below tests/support, which the rules list among the test helpers, so what
    // this library defines counts as a helper's. It uses nothing itself, which keeps findings
    // about its own calls out of the cases.
    Library_symbols out{"tests/support/preload", "libpreload.so", std::move(defined), {}, {}, {}};
    // Needs the defined names already in place, since it weighs them against the C library's. With
    // {malloc, fail_next} against {malloc, free}, a module may then use malloc without a finding,
    // while fail_next still counts as defined by the preloaded module alone. With no name in
    // common, the check reports the interposer itself.
    layering::interpose(out, "libc.so.6", c_library);
    return out;
}

// Runs the whole check on one set of libraries and returns each finding as text, in the order
// reported. Callers compare the full vector, so a surplus finding, a missing one or a change of
// wording fails the case.
std::vector<std::string> check(const std::vector<Library_symbols>& archives)
{
    std::vector<Finding> findings;
    layering::check_links(rules(), archives, findings);
    std::vector<std::string> out;
    for (const Finding& finding : findings) {
        out.push_back(layering::to_text(finding));
    }
    return out;
}

// A name defined in one member and referenced in another must end up only among the defined ones,
// whichever the parser meets first. For exports, the two versions of __libc_start_main fold into
// one plain name, and _dl_find_object is dropped because its type is U.
TEST(LinkCheck, ReadsPortableNmOutput)
{
    // Two members: one defines what the other references; references to the run-times stay uses.
    const Library_symbols read = layering::parse_nm_output(
        "libicc.a[block.cpp.o]:\n"
        "_ZN13Profile_block8read_lutEv U\n"
        "_Z9icc_parsev T 10 20\n"
        "_Z11inline_helpv W 0 8\n"
        "DW.ref.__gxx_personality_v0 V 0 8\n"
        "\n"
        "libicc.a[cache.cpp.o]:\n"
        "_Z9icc_parsev U         \n"
        "malloc U\n"
        "__gmon_start__ w\n"
        "_ZN9Icc_cache8instanceE B 0 4\n",
        "icc", "libicc.a");
    EXPECT_EQ(read.folder, "icc");
    // Code (T), weak functions (W), weak objects (V) and zero-initialised data (B) all count as
    // definitions. _Z9icc_parsev is here because block.cpp.o defines it, though cache.cpp.o lists
    // it as undefined.
    EXPECT_EQ(read.defined, (std::set<std::string>{"_Z9icc_parsev", "_Z11inline_helpv", "DW.ref.__gxx_personality_v0",
                                                   "_ZN9Icc_cache8instanceE"}));
    // A weak reference (w) is a use just as U is, hence __gmon_start__. _Z9icc_parsev is absent,
    // as the archive satisfies that reference itself, and the blanks after its U in the input must
    // not upset the parsing.
    EXPECT_EQ(read.used, (std::set<std::string>{"_ZN13Profile_block8read_lutEv", "malloc", "__gmon_start__"}));

    // A shared library's exports: versioned names under their plain name, references left out.
    EXPECT_EQ(layering::parse_exported_names("malloc@@GLIBC_2.2.5 T 98930 317\n"
                                             "__libc_start_main@@GLIBC_2.34 T 27280 141\n"
                                             "__libc_start_main@GLIBC_2.2.5 T 27280 141\n"
                                             "calloc@@GLIBC_2.2.5 W 996e0 3b0\n"
                                             "_dl_find_object@GLIBC_PRIVATE U\n"
                                             "stdin V 1d3a10 8\n"),
              (std::set<std::string>{"malloc", "__libc_start_main", "calloc", "stdin"}));
}

TEST(LinkCheck, UsesAreJudgedByWhereTheirDefinitionsSit)
{
    struct Case {
        const char* what;
        std::vector<Library_symbols> archives;
        // Empty when the uses are allowed; otherwise the exact text of each finding.
        std::vector<std::string> findings;
    };
    // The wording depends on where the definers sit. A definer the user reaches settles the
    // matter, even with other copies higher up. If all are higher, the finding says "above"; if
    // one is lower but unlisted, it says "does not reach", as when profiles uses work() from calib
    // and host. Some rows put the user before the definer, so definitions from all libraries must
    // be known before any use is judged.
    const Case cases[] = {
        {"defined below the user", {archive("text", {"_Z8dsc_copyv"}, {}), archive("icc", {}, {"_Z8dsc_copyv"})}, {}},
        {"defined by nothing of the tree (the run-times, the packages)",
         {archive("icc", {}, {"cmsOpenProfileFromMem", "malloc"})},
         {}},
        {"a member declared low and defined high",
         {archive("icc", {}, {"_ZNK13Profile_block8read_lutEv"}),
          archive("profiles", {"_ZNK13Profile_block8read_lutEv"}, {})},
         {"icc: libicc.a uses Profile_block::read_lut() const, which only profiles defines, above icc: define it "
          "in the module that declares it, or move the caller up"}},
        {"a weak copy at or below the user is enough",
         {archive("text", {"_Z11inline_helpv"}, {}), archive("icc", {}, {"_Z11inline_helpv"}),
          archive("profiles", {"_Z11inline_helpv"}, {})},
         {}},
        {"defined by several modules above: each is named",
         {archive("text", {}, {"_Z4workv"}), archive("icc", {"_Z4workv"}, {}), archive("profiles", {"_Z4workv"}, {})},
         {"text: libtext.a uses work(), which only icc, profiles defines, above text: define it in the module that "
          "declares it, or move the caller up"}},
        {"the platform layer is below everything",
         {archive("base", {"_Z7GetTickv"}, {}), archive("profiles", {}, {"_Z7GetTickv"})},
         {}},
        {"reached through a listed module's line",
         {archive("base", {"_Z7GetTickv"}, {}), archive("icc", {}, {"_Z7GetTickv"})},
         {}},
        // Lower in the order is not enough: the user's line must reach the definer.
        {"defined below the user by a module it does not list",
         {archive("calib", {"_Z9curve_fitv"}, {}), archive("profiles", {}, {"_Z9curve_fitv"})},
         {"profiles: libprofiles.a uses curve_fit(), which only calib defines: the line of profiles (layers.txt:5) "
          "does not reach it, directly or through the modules it lists; list the module there if profiles may "
          "depend on it, or move the code"}},
        {"a platform module calling into the library it does not list",
         {archive("icc", {"_Z10icc_openerv"}, {}), archive("host", {}, {"_Z10icc_openerv"})},
         {"host: libhost.a uses icc_opener(), which only icc defines: the line of host (layers.txt:6) does not reach "
          "it, directly or through the modules it lists; list the module there if host may depend on it, or move "
          "the code"}},
        {"a library of a folder below a module's is the module's",
         {archive("icc", {"_Z10icc_openerv"}, {}), archive("host/src", {}, {"_Z10icc_openerv"})},
         {"host: libhost/src.a uses icc_opener(), which only icc defines: the line of host (layers.txt:6) does not "
          "reach it, directly or through the modules it lists; list the module there if host may depend on it, or "
          "move the code"}},
        {"defined lower unlisted and higher: named as unlisted",
         {archive("calib", {"_Z4workv"}, {}), archive("profiles", {}, {"_Z4workv"}), archive("host", {"_Z4workv"}, {})},
         {"profiles: libprofiles.a uses work(), which only calib, host defines: the line of profiles (layers.txt:5) "
          "does not reach any of them, directly or through the modules it lists; list the module there if profiles "
          "may depend on it, or move the code"}},
        {"a library of an unlisted folder",
         {archive("tools/rc", {}, {})},
         {"tools/rc: libtools/rc.a is a library of a folder layers.txt does not list (as a module, among the test "
          "helpers or the outside users)"}},
        // The libraries outside the modules define symbols of the tree too, which no module may use.
        {"a module calling into the test helpers",
         {archive("calib", {}, {"_ZN12test_support11source_pathEv"}),
          archive("tests/support", {"_ZN12test_support11source_pathEv"}, {})},
         {"calib: libcalib.a uses test_support::source_path(), which only tests/support defines: a module's library "
          "uses no library of the test helpers or the outside users, which the plug-in does not link; define it in "
          "a module calib reaches, or move the caller"}},
        {"a module calling into a benchmark's library",
         {archive("icc", {}, {"_Z7measurev"}), archive("bench", {"_Z7measurev"}, {})},
         {"icc: libicc.a uses measure(), which only bench defines: a module's library uses no library of the test "
          "helpers or the outside users, which the plug-in does not link; define it in a module icc reaches, or "
          "move the caller"}},
        {"the test helpers within their line, and each other",
         {archive("base", {"_Z7GetTickv"}, {}), archive("text", {"_Z8dsc_copyv"}, {}),
          archive("tests/fixtures/pdf", {"_Z9build_pdfv"}, {}),
          archive("tests/support", {}, {"_Z7GetTickv", "_Z8dsc_copyv", "_Z9build_pdfv"})},
         {}},
        {"the test helpers beyond their line",
         {archive("icc", {"_Z9icc_parsev"}, {}), archive("tests/support", {}, {"_Z9icc_parsev"})},
         {"tests/support: libtests/support.a uses icc_parse(), which only icc defines: the shared test helpers use "
          "only the modules layers.txt:8 lists and those they reach, since the tests of every module link them"}},
        {"an outside user may use any module",
         {archive("profiles", {"_Z12build_tablesv"}, {}), archive("bench", {}, {"_Z12build_tablesv"})},
         {}},
        // A preloaded interposer replaces the C library's names and nothing links it.
        {"a module calling a name a preloaded interposer shares with the C library",
         {interposer({"malloc", "calloc"}, {"malloc", "calloc", "free"}), archive("icc", {}, {"malloc", "calloc"})},
         {}},
        {"a module calling a name of the interposer's own",
         {interposer({"malloc", "fail_next"}, {"malloc", "free"}), archive("icc", {}, {"malloc", "fail_next"})},
         {"icc: libicc.a uses fail_next, which only tests/support/preload defines: a module's library uses no "
          "library of the test helpers or the outside users, which the plug-in does not link; define it in a "
          "module icc reaches, or move the caller"}},
        {"an interposer that defines none of the C library's names",
         {interposer({"fail_next"}, {"malloc", "free"})},
         {"tests/support/preload: libpreload.so is built to interpose libc.so.6 but defines none of its names"}},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the row's description tells
        // which one failed.
        EXPECT_EQ(check(c.archives), c.findings) << c.what;
    }
}

// The findings print names in this form, which is why the table expects work() with parentheses
// but fail_next without: a C name carries no parameter list to show.
TEST(LinkCheck, NamesCxxSymbolsAsWritten)
{
    EXPECT_EQ(layering::demangled("_ZN13Profile_block8read_lutEv"), "Profile_block::read_lut()");
    // A name that is not a mangled C++ one comes back unchanged, neither emptied nor reported as
    // an error.
    EXPECT_EQ(layering::demangled("cmsOpenProfileFromMem"), "cmsOpenProfileFromMem");
}

}  // namespace
