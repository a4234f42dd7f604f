// The layering check: the rules file's own faults, and the includes of small trees written for each
// case, good and bad side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/layering/layering_check.h"
#include "tools/layering/layering_rules.h"

namespace {

using layering::Finding;

// Feeds small rules texts and small file trees to the layering check and compares the findings,
// turned into text, with the expected ones. The first tests parse rules from strings and check the
// graph alone. The later ones write a module_layers.txt and a few sources into a temporary folder
// and run check_tree over it, some with a hand-filled Build_files that stands for what the build
// knows. Expected messages quote line numbers of the rules text, so adding or moving a line there
// changes them.
std::vector<std::string> texts(const std::vector<Finding>& findings)
{
    std::vector<std::string> out;
    for (const Finding& finding : findings) {
        out.push_back(layering::to_text(finding));
    }
    return out;
}

// Puts each finding on a line of its own, to be shown when an expectation fails.
std::string joined(const std::vector<Finding>& findings)
{
    std::string out;
    for (const std::string& text : texts(findings)) {
        out += text + "\n";
    }
    return out;
}

// Parsing and the graph check add to the same vector, so a fault found while reading the rules
// shows up in the result too.
std::vector<Finding> graph_findings(const std::string& rules_text)
{
    std::vector<Finding> findings;
    const layering::Rules rules = layering::parse_rules(rules_text, "layers.txt", findings);
    layering::check_graph(rules, findings);
    return findings;
}

TEST(LayeringRules, ReadsModulesEdgesAndDirectives)
{
    std::vector<Finding> findings;
    const layering::Rules rules = layering::parse_rules(
        "# comment\n"
        "search: base/include\n"
        "test helpers: tests/support\n"
        "test helpers use: text\n"
        "outside users: bench fuzz\n"
        "base platform:\n"
        "text library: base\n"
        "colour library: text base\n"
        "colour library: values because colour records\n"
        "plugin product: colour\n"
        "colour tests private: base because the tests look inside\n",
        "layers.txt", findings);
    // The findings are printed on failure, since a bare "not empty" would not say which line of
    // the rules was refused.
    EXPECT_TRUE(findings.empty()) << joined(findings);
    // The four are base, text, colour and plugin. The two colour lines make one module, and
    // values, named only as something colour includes, makes none.
    ASSERT_EQ(rules.modules.size(), 4U);
    EXPECT_EQ(rules.modules[2].folder, "colour");
    EXPECT_EQ(rules.modules[2].role, layering::Role::library);
    // Lines count from 1 and the comment line counts too, which puts the first colour line at 8
    // and the second at 9.
    EXPECT_EQ(rules.modules[2].line, 8);  // the first line that lists it
    EXPECT_EQ(rules.modules[0].role, layering::Role::platform);
    EXPECT_EQ(rules.modules[3].role, layering::Role::product);
    EXPECT_EQ(rules.search_roots, std::vector<std::string>{"base/include"});
    EXPECT_EQ(rules.test_helpers, std::vector<std::string>{"tests/support"});
    // The line names text alone; base comes in because the line of text lists it.
    EXPECT_EQ(rules.test_helper_reach(), (std::set<std::string>{"text", "base"}));
    EXPECT_EQ(rules.outside_users, (std::vector<std::string>{"bench", "fuzz"}));
    // This edge comes from the second colour line, so a repeated line adds to the first. The words
    // after "because" are the reason and not further folders.
    EXPECT_TRUE(rules.library_edge("colour", "values"));
    EXPECT_FALSE(rules.library_edge("text", "colour"));
    // The last line of the text gives the last edge. Its reason is kept without the word
    // "because".
    ASSERT_EQ(rules.edges.back().reach, layering::Reach::tests_private);
    EXPECT_EQ(rules.edges.back().reason, "the tests look inside");
    // The result is everything reachable and not only what is listed: values belongs to it
    // although it has no line of its own, and colour itself does not.
    EXPECT_EQ(rules.below("colour"), (std::set<std::string>{"text", "base", "values"}));
}

TEST(LayeringRules, LinesThatCannotBeReadAreFindingsAtTheirLine)
{
    struct Case {
        const char* line;
        const char* says;
        int at = 2;  // the line of the finding
    };
    const Case cases[] = {
        {"text library base", "no ':'"},
        {"text librarian: base", "cannot read \"text librarian:\""},
        {"text tests public: base because x", "\"<folder> tests:\" or \"<folder> tests private:\""},
        {"text library: ../base", "\"../base\" is no folder"},
        {"/text library: base", "cannot read"},
        {"text library: base\ntext platform: base", "text is listed as platform here but as library at layers.txt:2",
         3},
        {"test helpers use: base\ntest helpers use: text", "listed once, at layers.txt:2", 3},
    };
    for (const Case& c : cases) {
        std::vector<Finding> findings;
        // The vector is new for each case, so a finding of one case cannot be counted in another.
        layering::parse_rules(std::string("base platform:\n") + c.line + "\n", "layers.txt", findings);
        // Exactly one finding is wanted, so a bad line must not set off a second complaint. The
        // assertion also stops the test before findings[0] is read from an empty vector.
        ASSERT_EQ(findings.size(), 1U) << c.line;
        EXPECT_EQ(findings[0].line, c.at) << c.line;
        EXPECT_NE(findings[0].message.find(c.says), std::string::npos) << c.line << ": " << findings[0].message;
    }
}

TEST(LayeringRules, TheGraphMustRunDownwardWithoutCycles)
{
    struct Case {
        const char* what;
        const char* rules;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {"a sound graph", "base platform:\ntext library: base\nplugin product: text base\n", {}},
        {"a cycle",
         "base platform:\nviewer platform: base host\nhost platform: viewer\n",
         {"layers.txt:3: the listed edges form a cycle: viewer -> host (line 2), host -> viewer (line 3); a module "
          "includes only lower ones"}},
        {"an edge up the list",
         "base platform: text\ntext library:\n",
         {"layers.txt:1: base includes text, which is listed after it (layers.txt:2): the modules run lowest first, "
          "so list text above base (layers.txt:1)"}},
        {"an unlisted module",
         "text library: calib\n",
         {"layers.txt:1: calib is listed nowhere as a module: list it, lower modules first, before the modules that "
          "include it"}},
        {"a module including itself", "text library: text\n", {"layers.txt:1: text is listed as including itself"}},
        {"test helpers using an unlisted module",
         "test helpers use: text\n",
         {"layers.txt:1: text is listed nowhere as a module, so the test helpers cannot use it"}},
        {"a tests line without its reason",
         "base platform:\ntext library:\ntext tests: base\n",
         {"layers.txt:3: a tests line says why (\"... because <reason>\")"}},
    };
    for (const Case& c : cases) {
        // Whole lists are compared, so a finding too many fails as surely as a missing one. The
        // text in front shows the file and line of each.
        EXPECT_EQ(texts(graph_findings(c.rules)), c.findings) << c.what;
    }
}

// The role is no rank: the order of the list alone is the layering.
TEST(LayeringRules, TheRoleDoesNotOrderModules)
{
    EXPECT_TRUE(
        graph_findings("calib library:\nmeasure library: calib\nplugin product: calib\nviewer platform: calib\n")
            .empty());
}

// A small tree with its rules file; every case writes the files it needs.
class Layering_tree : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so each starts with its own tree. Tests that
    // run many cases in one fixture clear it themselves.
    Temp_folder tree{"lumora_layering"};

    // The rules of every case, with more lines; the folders of the modules are made unless asked not to.
    void rules(const std::string& text, bool make_folders = true) const
    {
        // Making a folder that already exists is no error for create_directories, and "text/deep"
        // makes text on the way.
        if (make_folders) {
            for (const char* folder : {"base", "text/deep", "colour"}) {
                std::filesystem::create_directories(tree / folder);
            }
            // text is the one module the others include: its public header, listing nothing yet.
            tree.write("text/text.h", "");
            // Sources name this header as "base/kernel.h", which is found only through the search
            // root base/include of the rules' first line.
            tree.write("base/include/base/kernel.h", "");
        }
        tree.write("module_layers.txt",
                   "search: base/include\n"
                   "test helpers: tests/support\n"
                   "base platform:\n"
                   "text library: base\n"
                   "text/deep library: text\n"
                   "colour library: text\n" +
                       text + "test helpers use: text\n");
    }
    // Empty headers: what matters is where they are.
    void headers(std::initializer_list<const char*> paths) const
    {
        for (const char* path : paths) {
            tree.write(path, "");
        }
    }
    // Without a Build_files the check gets a null pointer and works from the tree and its rules
    // alone.
    std::vector<std::string> check(const layering::Build_files* build = nullptr) const
    {
        std::vector<Finding> findings;
        layering::check_tree(tree.path(), findings, build);
        return texts(findings);
    }
};

TEST_F(Layering_tree, IncludesAcrossListedEdgesPass)
{
    // No extra rules: everything below must pass on the common lines alone.
    rules("");
    headers({"text/text_internal.h", "colour/lab.h", "colour/cie_internal.h", "tests/support/temp_folder.h"});
    tree.write("text/text.h", "#include \"base/kernel.h\"\n");  // through the search root
    tree.write("text/deep/deep.h", "#include \"text/text.h\"\n");
    tree.write("text/ops.cpp",
               "#include \"text/text.h\"\n"
               "#include \"text_internal.h\"\n"  // beside the file
               "#include <vector>\n"
               "#include \"lcms2.h\"\n");  // a system header: not judged
    // Blanks before and after the '#' are legal, and the directive must still be recognised as an
    // include.
    tree.write("colour/lab.cpp", "  #  include \"text/text.h\"\n");
    tree.write("colour/tests/lab_test.cpp",
               "#include \"colour/lab.h\"\n"
               "#include \"colour/cie_internal.h\"\n"
               "#include \"base/kernel.h\"\n"  // below colour, through text
               "#include \"tests/support/temp_folder.h\"\n");
    // A second folder, outside the tree, plays the system's include folder. The quoted lcms2.h of
    // text/ops.cpp is found there and so is not taken for a missing file of the tree.
    const Temp_folder system{"lumora_layering_system"};
    system.write("lcms2.h", "");
    layering::Build_files build;
    build.system_folders.push_back(system.path());
    EXPECT_EQ(check(&build), std::vector<std::string>{});
}

TEST_F(Layering_tree, EachIncludeOutsideTheRulesIsAFindingAtItsLine)
{
    rules("");
    // bench is not declared an outside user in these rules, so its header lies in a folder that
    // belongs to no module.
    headers({"colour/lab.h", "colour/tests/fixture.h", "text/text_internal.h", "tests/support/temp_folder.h",
             "bench/bench.h"});
    tree.write("text/format.cpp", "// formatter\n#include \"colour/lab.h\"\n");
    tree.write("text/deep/deep.cpp", "#include \"colour/lab.h\"\n");
    // Each of the four lines breaks a different rule: a private header of another module, the
    // module's own test fixture, the shared test helpers and a folder the rules do not name.
    tree.write("colour/lab.cpp",
               "#include \"text/text_internal.h\"\n"
               "#include \"colour/tests/fixture.h\"\n"
               "#include \"tests/support/temp_folder.h\"\n"
               "#include \"bench/bench.h\"\n");
    tree.write("text/tests/format_test.cpp", "#include \"colour/lab.h\"\n");
    // colour may include text, and so may its tests, but that edge does not open the headers text
    // keeps private.
    tree.write("colour/tests/lab_test.cpp", "#include \"text/text_internal.h\"\n");
    // The findings come ordered by file and then by line, not in the order the files were written
    // above, so text/deep stands before text/format.cpp.
    EXPECT_EQ(
        check(),
        (std::vector<std::string>{
            "colour/lab.cpp:1: includes text/text_internal.h: the header is private to text (its own sources and "
            "tests include it)",
            "colour/lab.cpp:2: includes colour/tests/fixture.h: library code of colour does not include its tests' "
            "helpers",
            "colour/lab.cpp:3: includes tests/support/temp_folder.h: library code does not include test helpers",
            "colour/lab.cpp:4: includes bench/bench.h: that folder is no module of module_layers.txt",
            "colour/tests/lab_test.cpp:1: includes text/text_internal.h: the header is private to text; tests reach "
            "into their own module's private headers only",
            "text/deep/deep.cpp:1: includes colour/lab.h: module_layers.txt lists no edge text/deep -> colour; a "
            "module includes only the modules its line lists (module_layers.txt:5), and only lower ones",
            "text/format.cpp:2: includes colour/lab.h: module_layers.txt lists no edge text -> colour; a module "
            "includes only the modules its line lists (module_layers.txt:4), and only lower ones",
            "text/tests/format_test.cpp:1: includes colour/lab.h: colour is not below text and no tests line of "
            "module_layers.txt names it; if the tests need it, add \"text tests: colour because <reason>\" after "
            "module_layers.txt:4",
        }));
}

TEST_F(Layering_tree, TestsLinesWidenWhatTestsInclude)
{
    // The two lines differ in reach: the first lets the tests of text include the public headers
    // of colour, while the second, with "private", lets the tests of base include any header of
    // text.
    rules(
        "text tests: colour because the tests register colour services\n"
        "base tests private: text because the tests look into the text run-time\n");
    // Two kinds of private header are used here: one marked by its _internal name and one by lying
    // in a src folder.
    headers({"colour/lab.h", "colour/cie_internal.h", "text/src/ops.h"});
    // text is above base, so only the "base tests private" line lets this pass, both for the
    // direction and for the src folder.
    tree.write("base/tests/ops_test.cpp", "#include \"text/src/ops.h\"\n");
    tree.write("text/tests/format_test.cpp",
               "#include \"colour/lab.h\"\n"
               "#include \"colour/cie_internal.h\"\n");
    // One finding for three includes: lab.h is covered by the plain tests line, and cie_internal.h
    // is not.
    EXPECT_EQ(
        check(),
        std::vector<std::string>{
            "text/tests/format_test.cpp:2: includes colour/cie_internal.h: the header is private to colour; tests "
            "reach into their own module's private headers only"});
}

TEST_F(Layering_tree, OtherModulesIncludeOnlyWhatThePublicHeaderLists)
{
    rules("colour tests private: text because the tests look into the text run-time\n");
    headers({"text/format.h", "text/ops.h", "text/text_internal.h", "text/deep/deep.h"});
    // Of the headers made above, only format.h is listed, so ops.h is open to text itself and
    // closed to others.
    tree.write("text/text.h", "#include \"text/format.h\"\n#include \"base/kernel.h\"\n");
    tree.write("text/ops.cpp", "#include \"text/ops.h\"\n");  // its own module: anything
    // text/deep is held to the public header like any other module, although its folder lies
    // inside text. Its third include is the one refused.
    tree.write("text/deep/deep.cpp",
               "#include \"text/text.h\"\n"
               "#include \"text/format.h\"\n"
               "#include \"text/ops.h\"\n");
    tree.write("colour/lab.cpp", "#include \"text/format.h\"\n#include \"text/ops.h\"\n");
    tree.write("colour/tests/lab_test.cpp", "#include \"text/ops.h\"\n");  // a private reach passes
    EXPECT_EQ(
        check(),
        (std::vector<std::string>{
            "colour/lab.cpp:2: includes text/ops.h: not listed in text/text.h, which says what other modules may use "
            "of text",
            "text/deep/deep.cpp:3: includes text/ops.h: not listed in text/text.h, which says what other modules may "
            "use of text"}));
}

// A listed header that nothing outside the module includes is a stale entry; uses count from other
// modules and their tests, the test helpers and the outside users, but not through a private reach,
// which needs no listing.
TEST_F(Layering_tree, APublicHeaderListsOnlyWhatOthersInclude)
{
    // Needed for the cases below: bench must be known as an outside user for its include to count,
    // and the private reach is the one that must not count.
    rules(
        "outside users: bench\n"
        "colour tests private: text because the tests look into the text run-time\n");
    headers({"text/format.h", "text/scan.h", "text/wild.h", "text/ops.h", "text/fold.h", "text/deep_used.h"});
    tree.write("text/text.h",
               "#include \"base/kernel.h\"\n"
               "#include \"text/format.h\"\n"
               "#include \"text/scan.h\"\n"
               "#include \"text/wild.h\"\n"
               "#include \"text/ops.h\"\n"
               "#include \"text/fold.h\"\n"
               "#include \"text/deep_used.h\"\n");
    // The first four entries below get a use that counts, or fail to, by who includes them:
    // format.h by a module, scan.h by an outside user, wild.h by a test helper, and ops.h only
    // through the private reach.
    tree.write("colour/lab.cpp", "#include \"text/format.h\"\n");
    tree.write("bench/bench_scan.cpp", "#include \"text/scan.h\"\n");
    tree.write("tests/support/helper.h", "#include \"text/wild.h\"\n");
    tree.write("colour/tests/lab_test.cpp", "#include \"text/ops.h\"\n");
    // fold.h is used by its own module's source and test alone, and neither makes it an entry for
    // others.
    tree.write("text/fold.cpp", "#include \"text/fold.h\"\n");
    tree.write("text/tests/fold_test.cpp", "#include \"text/fold.h\"\n");
    // The nested module counts as another module here too, so its include keeps deep_used.h on the
    // list.
    tree.write("text/deep/deep.cpp", "#include \"text/deep_used.h\"\n");
    const std::string stale =
        ", which nothing outside text includes (no other module, test helper or outside user): "
        "the list holds only what others use, so drop the entry";
    EXPECT_EQ(check(), (std::vector<std::string>{"text/text.h:5: lists text/ops.h" + stale,
                                                 "text/text.h:6: lists text/fold.h" + stale}));

    // Whoever includes the public header itself uses everything it lists.
    tree.write("colour/lab.cpp", "#include \"text/text.h\"\n");
    // The same tree is checked again: only lab.cpp has changed, and both stale entries are now in
    // use.
    EXPECT_EQ(check(), std::vector<std::string>{});
}

// A module lends test helpers to the tests of the modules above it through the header of its tests/
// folder named after it; the rest of that folder stays private, and library code includes none of it.
TEST_F(Layering_tree, TestsOfHigherModulesIncludeTheTestHelpersAModuleLends)
{
    rules("");
    // Each header has its own part: scratch.h is lent and used, own_fixture.h is used but not
    // lent, and unused.h is lent but not used.
    headers({"text/tests/scratch.h", "text/tests/own_fixture.h", "text/tests/unused.h"});
    tree.write("text/tests/text_test_helpers.h",
               "#include \"text/tests/scratch.h\"\n"
               "#include \"text/tests/unused.h\"\n");
    tree.write("colour/tests/lab_test.cpp",
               "#include \"text/tests/scratch.h\"\n"
               "#include \"text/tests/own_fixture.h\"\n");
    // Lending opens a header to tests only, so the same scratch.h is private when library code
    // includes it.
    tree.write("colour/lab.cpp", "#include \"text/tests/scratch.h\"\n");
    // Lending does not turn the order round: base is below text, so its tests would still need a
    // tests line of their own.
    tree.write("base/tests/kernel_test.cpp", "#include \"text/tests/scratch.h\"\n");
    EXPECT_EQ(check(),
              (std::vector<std::string>{
                  "base/tests/kernel_test.cpp:1: includes text/tests/scratch.h: text is not below base and no tests "
                  "line of module_layers.txt names it; if the tests need it, add \"base tests: text because "
                  "<reason>\" after module_layers.txt:3",
                  "colour/lab.cpp:1: includes text/tests/scratch.h: the header is private to text (its own sources "
                  "and tests include it)",
                  "colour/tests/lab_test.cpp:2: includes text/tests/own_fixture.h: the header is private to text; "
                  "tests reach into their own module's private headers only, and into the test helpers "
                  "text/tests/text_test_helpers.h lists",
                  "text/tests/text_test_helpers.h:2: lists text/tests/unused.h, which nothing outside text includes "
                  "(no other module, test helper or outside user): the list holds only what others use, so drop the "
                  "entry"}));
}

// An include is read as the compiler reads it, whatever the file's ending, and one the check cannot
// read is a finding of its own: each of these in text (which may not include colour) is caught at the
// line where the directive starts, or, where the compiler sees no include, passes.
TEST_F(Layering_tree, IncludesAreReadAsTheCompilerReadsThem)
{
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        int line;          // of the finding; 0 when there is none
        const char* says;  // a part of it
    };
    // Most cases plant the forbidden include of colour from text, so a case fails when the reader
    // misses the directive, not because the rule differs.
    const char* const edge = "includes colour/lab.h: module_layers.txt lists no edge text -> colour";
    const char* const unread = "the check cannot tell which file this names";
    const Case cases[] = {
        {"a macro", "text/ops.cpp", "#define H \"colour/lab.h\"\n#include H\n", 2, unread},
        {"a macro in a test helper", "tests/support/odd.h", "#include HELPER_HEADER\n", 1, unread},
        {"a macro in an outside user", "bench/bench_odd.cpp", "#include BENCH_HEADER // chosen by the build\n", 1,
         unread},
        {"an operand cut short", "text/ops.cpp", "#include \"colour/lab.h\n", 1, unread},
        {"a continued line", "text/ops.cpp", "int a;\n#include \\\n  \"colour/lab.h\"\n", 2, edge},
        {"a continued line with CR LF", "text/ops.cpp", "#inc\\\r\nlude \"colour/lab.h\"\r\n", 1, edge},
        {"a comment before the name", "text/ops.cpp", "#include /* lab */ \"colour/lab.h\"\n", 1, edge},
        {"a comment over lines in the directive", "text/ops.cpp", "# /* one\n two */ include <colour/lab.h>\n", 1,
         edge},
        {"include_next", "text/ops.cpp", "#include_next \"colour/lab.h\"\n", 1, edge},
        {"import", "text/ops.cpp", "#import \"colour/lab.h\"\n", 1, edge},
        {"a digraph", "text/ops.cpp", "%:include \"colour/lab.h\"\n", 1, edge},
        {"an .ipp part", "text/planted_part.ipp", "#include \"colour/lab.h\"\n", 1, edge},
        {"a C source", "text/tables.c", "#include \"colour/lab.h\"\n", 1, edge},
        {"an .hh header", "text/deep/old.hh", "#include \"colour/lab.h\"\n", 1, "lists no edge text/deep -> colour"},
        {"a block comment", "text/ops.cpp", "/*\n#include \"colour/lab.h\"\n*/\n", 0, ""},
        {"a line comment continued", "text/ops.cpp", "// old \\\n#include \"colour/lab.h\"\n", 0, ""},
        {"a raw string", "text/ops.cpp", "auto s = R\"x(\n#include \"colour/lab.h\"\n)x\";\n", 0, ""},
        {"a string holding a comment's start", "text/ops.cpp", "auto s = \"/*\";\n#include \"colour/lab.h\"\n", 2,
         edge},
        {"a digit separator", "text/ops.cpp", "int n = 1'000; /* x */\n#include \"colour/lab.h\"\n", 2, edge},
    };
    for (const Case& c : cases) {
        // The whole folder goes, so a file planted by one case cannot cause a finding in the next;
        // rules() makes the folders again.
        std::filesystem::remove_all(tree.path());
        // One case puts its file in bench, which would be an unknown folder without this line.
        rules("outside users: bench\n");
        headers({"colour/lab.h"});
        tree.write(c.file, c.text);
        const std::vector<std::string> found = check();
        if (c.line == 0) {
            EXPECT_EQ(found, std::vector<std::string>{}) << c.what;
            // A case that expects nothing ends here, before found[0] is read.
            continue;
        }
        ASSERT_EQ(found.size(), 1U) << c.what << ": " << ::testing::PrintToString(found);
        const std::string at = std::string(c.file) + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(found[0].substr(0, at.size()), at) << c.what << ": " << found[0];
        EXPECT_NE(found[0].find(c.says), std::string::npos) << c.what << ": " << found[0];
    }
}

// What the build compiles and its compiles read is read whatever its ending, and an include counts for
// the file it really reaches: each plant in text (which may not include colour) is caught, and what
// the compiler rightly finds outside the tree passes.
TEST_F(Layering_tree, TheBuildsFilesAndDisguisedIncludesAreRead)
{
    struct Case {
        const char* what;
        // Writes the case's files into the tree and enters in build what the build would know
        // about them; a case that leaves build alone is judged by its files only.
        std::function<void(const Temp_folder& folder, layering::Build_files& build)> plant;
        std::vector<std::string> findings;  // the start of each finding, in order
    };
    // Made once for all cases: the loop clears only the tree, and these two files must still be
    // there for the later cases.
    const Temp_folder outside{"lumora_layering_outside"};
    outside.write("system/lcms2.h", "");
    outside.write("generated/table.inc", "");
    const std::string edge = "includes colour/lab.h: module_layers.txt lists no edge text -> colour";
    // The returned function copies the two pointers, not the text. That works because each call
    // passes string literals, which live as long as the program.
    const auto compiled = [](const char* path, const char* text) {
        return [path, text](const Temp_folder& folder, layering::Build_files& build) {
            folder.write(path, text);
            // Naming the file as compiled is what gets it read when its ending, such as .mpp, is
            // not on the list.
            build.sources.insert(path);
        };
    };
    // Enters nothing in build.sources, so text/ops.cpp is read for its listed ending alone.
    const auto source = [](const char* text) {
        return [text](const Temp_folder& folder, layering::Build_files&) { folder.write("text/ops.cpp", text); };
    };
    const Case cases[] = {
        {"a source whose ending the list lacks, compiled into text",
         compiled("text/extra.mpp", "#include \"colour/lab.h\"\n"),
         {"text/extra.mpp:1: " + edge}},
        {"an Objective-C++ source compiled as C++",
         compiled("text/bridge.mm", "#include \"colour/lab.h\"\n"),
         {"text/bridge.mm:1: " + edge}},
        {"an extensionless header a compile reads",
         [](const Temp_folder& folder, layering::Build_files& build) {
             // The forbidden include is in the header without an ending, and ops.cpp only leads to
             // it. Entering plug among the build's headers is what gets it read, and the finding
             // is expected at plug and not at ops.cpp.
             folder.write("text/plug", "#include \"colour/lab.h\"\n");
             folder.write("text/ops.cpp", "#include \"plug\"\n");
             build.sources.insert("text/ops.cpp");
             build.headers.insert("text/plug");
         },
         {"text/plug:1: " + edge}},
        {"a byte-order mark before the directive",
         source("\xEF\xBB\xBF#include \"colour/lab.h\"\n"),
         {"text/ops.cpp:1: " + edge}},
        {"a link to another module's folder",
         [](const Temp_folder& folder, layering::Build_files&) {
             // The target is relative to the link's own folder, so text/up/lab.h is really
             // colour/lab.h. The finding gives the real file first and then the spelling in the
             // source.
             std::filesystem::create_directory_symlink("../colour", folder / "text/up");
             folder.write("text/ops.cpp", "#include \"up/lab.h\"\n");
         },
         {"text/ops.cpp:1: includes colour/lab.h (as \"up/lab.h\"): module_layers.txt lists no edge text -> colour"}},
        {"a quoted include found nowhere",
         source("#include \"lab.h\"\n"),
         {"text/ops.cpp:1: #include \"lab.h\" names no file of the tree"}},
        {"an include folder in another module's folder",
         [](const Temp_folder& folder, layering::Build_files& build) {
             // Two findings are expected: the include folder is refused as such, without a line
             // since it comes from the compile line, and lab.h is still reported as not found
             // although colour holds a file of that name.
             folder.write("text/ops.cpp", "#include \"lab.h\"\n");
             build.sources.insert("text/ops.cpp");
             build.include_folders.push_back({"colour", "text/ops.cpp"});
         },
         {"text/ops.cpp: is compiled with the include folder colour, which lies in colour",
          "text/ops.cpp:1: #include \"lab.h\" names no file of the tree"}},
        {"a header read before the source's first line (-include)",
         [](const Temp_folder& folder, layering::Build_files& build) {
             // The source has no include at all; the forbidden header comes from the compile line
             // alone, so the finding carries no line number.
             folder.write("text/ops.cpp", "int twice(int value);\n");
             build.sources.insert("text/ops.cpp");
             build.forced_includes.push_back({"colour/lab.h", "text/ops.cpp"});
         },
         {"text/ops.cpp: includes colour/lab.h (by -include or -imacros on its compile line): module_layers.txt "
          "lists no edge text -> colour"}},
        {"a compiled file in a folder the rules do not name",
         compiled("stray/odd.cpp", ""),
         {"stray/odd.cpp: the build compiles this file, but it lies in no folder module_layers.txt names"}},
        // What passes.
        {"a system header in quotes", source("#include \"lcms2.h\"\n"), {}},
        {"a header the build generates", source("#include \"table.inc\"\n"), {}},
        {"an angled include found nowhere", source("#include <nowhere.h>\n"), {}},
        {"an include folder of the module's own and a search root",
         [](const Temp_folder& folder, layering::Build_files& build) {
             // ops.h is not beside the source but in text/src, and is found through the module's
             // own include folder. base/include belongs to another module and still passes,
             // because the rules name it as a search root.
             folder.write("text/src/ops.h", "");
             folder.write("text/ops.cpp", "#include \"ops.h\"\n#include \"base/kernel.h\"\n");
             build.sources.insert("text/ops.cpp");
             build.include_folders.push_back({"text/src", "text/ops.cpp"});
             build.include_folders.push_back({"base/include", "text/ops.cpp"});
         },
         {}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(tree.path());
        rules("");
        headers({"colour/lab.h"});
        layering::Build_files build;
        // Every case gets both outside folders, so a quoted include reported as missing was not
        // found there either.
        build.system_folders.push_back(outside.path() + "/system");
        build.generated_folders.push_back(outside.path() + "/generated");
        c.plant(tree, build);
        const std::vector<std::string> found = check(&build);
        // Both lists must have the same length before the loop uses one index for the two.
        ASSERT_EQ(found.size(), c.findings.size()) << c.what << ": " << ::testing::PrintToString(found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Only the start is compared, so a case need not repeat the advice at the end of a
            // message.
            EXPECT_EQ(found[i].substr(0, c.findings[i].size()), c.findings[i]) << c.what;
        }
    }
}

// The shared test helpers serve the tests of every module, the lowest too: they include public headers
// only, never a module's tests/ headers, which its lent test helpers give to the tests above it.
TEST_F(Layering_tree, SharedTestHelpersIncludeOnlyPublicHeaders)
{
    rules("");
    headers({"text/format.h", "text/extra.h", "text/text_internal.h", "text/src/ops.h", "text/tests/scratch.h",
             "colour/lab.h", "base/tests/fixture.h"});
    // text lends scratch.h through this header, which would open it to the tests of colour. The
    // shared helpers are refused both the header and what it lists.
    tree.write("text/tests/text_test_helpers.h", "#include \"text/tests/scratch.h\"\n");
    tree.write("text/text.h", "#include \"text/format.h\"\n");
    tree.write("colour/colour.h", "");
    tree.write("tests/support/wide_text.h", "");
    // The first three lines pass: a system header, a listed public header and another shared
    // helper. Each of the lines from 4 to 10 breaks a rule.
    tree.write("tests/support/desc_literals.h",
               "#include <string>\n"
               "#include \"text/format.h\"\n"
               "#include \"tests/support/wide_text.h\"\n"
               "#include \"text/tests/text_test_helpers.h\"\n"
               "#include \"text/tests/scratch.h\"\n"
               "#include \"text/text_internal.h\"\n"
               "#include \"text/src/ops.h\"\n"
               "#include \"text/extra.h\"\n"
               "#include \"base/tests/fixture.h\"\n"
               "#include \"colour/lab.h\"\n");
    const std::string lends =
        "shared test helpers include no module's tests/ headers; text lends its test helpers "
        "to the tests above it through text/tests/text_test_helpers.h";
    const std::string private_to_text =
        "the header is private to text; shared test helpers include public headers only";
    EXPECT_EQ(check(), (std::vector<std::string>{
                           "tests/support/desc_literals.h:4: includes text/tests/text_test_helpers.h: " + lends,
                           "tests/support/desc_literals.h:5: includes text/tests/scratch.h: " + lends,
                           "tests/support/desc_literals.h:6: includes text/text_internal.h: " + private_to_text,
                           "tests/support/desc_literals.h:7: includes text/src/ops.h: " + private_to_text,
                           "tests/support/desc_literals.h:8: includes text/extra.h: not listed in text/text.h, "
                           "which says what other modules may use of text",
                           "tests/support/desc_literals.h:9: includes base/tests/fixture.h: shared test helpers "
                           "include no module's tests/ headers; base lends no test helpers",
                           "tests/support/desc_literals.h:10: includes colour/lab.h: shared test helpers use only the "
                           "modules module_layers.txt:7 lists and the modules those reach, since the tests of every "
                           "module link them",
                       }));
}

// Without its line the shared test helpers may use no module at all: a rules file that forgets it
// holds them to less, never to more.
TEST(LayeringHelpers, WithoutTheirLineTheSharedTestHelpersUseNoModule)
{
    // Uses a tree of its own because the fixture's rules() always writes a "test helpers use"
    // line, the one thing that must be absent here.
    Temp_folder tree{"lumora_layering"};
    tree.write("module_layers.txt", "test helpers: tests/support\ntext library:\n");
    // The public header is there, so the one finding left is about the helpers' missing line.
    tree.write("text/text.h", "");
    tree.write("tests/support/desc_literals.h", "#include \"text/text.h\"\n");
    std::vector<Finding> findings;
    layering::check_tree(tree.path(), findings);
    EXPECT_EQ(texts(findings), std::vector<std::string>{
                                   "tests/support/desc_literals.h:1: includes text/text.h: shared test helpers use no "
                                   "module, since module_layers.txt has no \"test helpers use:\" line"});
}

TEST_F(Layering_tree, AnIncludedLibraryModuleWithoutItsPublicHeaderIsAFinding)
{
    rules("");
    // rules() has just made this header, so it is taken away again to leave text without one.
    std::filesystem::remove(tree / "text/text.h");
    // No source is written here, so the finding comes without any include being read. base, a
    // platform module, and colour, which no line lists, have no such header either and are not
    // reported.
    EXPECT_EQ(check(),
              std::vector<std::string>{
                  "module_layers.txt:4: text has no public header text/text.h listing what other modules may use"});
}

TEST_F(Layering_tree, AListedModuleWithoutItsFolderIsAFinding)
{
    rules("calib library: text\n", false);
    tree.write("text/text.h", "");
    EXPECT_EQ(check(), (std::vector<std::string>{"module_layers.txt:3: lists base, but there is no such folder",
                                                 "module_layers.txt:5: lists text/deep, but there is no such folder",
                                                 "module_layers.txt:6: lists colour, but there is no such folder",
                                                 "module_layers.txt:7: lists calib, but there is no such folder"}));
}

}  // namespace
