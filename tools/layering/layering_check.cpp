// Scanning a source tree's includes against its rules.
#include "tools/layering/layering_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace layering {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> source_extensions = {".h", ".hpp", ".cpp", ".cc", ".inl"};

struct Include_line {
    int line = 0;
    std::string name;
    bool quoted = false;
};

bool is_source(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return std::find(source_extensions.begin(), source_extensions.end(), extension) != source_extensions.end();
}

// The #include lines of a file: "# include" with any spacing, the quoted and the angled form.
std::vector<Include_line> includes_of(const fs::path& file)
{
    std::vector<Include_line> out;
    std::ifstream in(file);
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        std::string_view line = text;
        auto skip_blanks = [&] {
            const auto first = line.find_first_not_of(" \t");
            line = first == std::string_view::npos ? std::string_view{} : line.substr(first);
        };
        skip_blanks();
        if (line.empty() || line.front() != '#') {
            continue;
        }
        line.remove_prefix(1);
        skip_blanks();
        constexpr std::string_view directive = "include";
        if (line.substr(0, directive.size()) != directive) {
            continue;
        }
        line.remove_prefix(directive.size());
        skip_blanks();
        if (line.empty() || (line.front() != '"' && line.front() != '<')) {
            continue;
        }
        const char close = line.front() == '"' ? '"' : '>';
        const auto end = line.find(close, 1);
        if (end == std::string_view::npos) {
            continue;
        }
        out.push_back({number, std::string(line.substr(1, end - 1)), close == '"'});
    }
    return out;
}

std::string_view inner_path(const Module& module, std::string_view path)
{
    return path.substr(module.folder.size() + 1);
}

bool in_tests(const Module& module, std::string_view path)
{
    return inner_path(module, path).substr(0, 6) == "tests/";
}

bool is_private(const Module& module, std::string_view path)
{
    constexpr std::string_view internal = "_internal.h";
    const std::string_view inner = inner_path(module, path);
    return inner.substr(0, 4) == "src/" || in_tests(module, path) ||
           (path.size() >= internal.size() && path.substr(path.size() - internal.size()) == internal);
}

// The public header of a module: the file named after its folder, in that folder
// ("color/icc/icc.h").
std::string name_of(const Module& module)
{
    const auto slash = module.folder.rfind('/');
    return slash == std::string::npos ? module.folder : module.folder.substr(slash + 1);
}

std::string public_header_of(const Module& module)
{
    return module.folder + "/" + name_of(module) + ".h";
}

// The header of a module's test helpers that the tests of other modules may use
// ("rtl/system/tests/system_test_helpers.h"): what it lists of the module's tests/ folder is lent to
// them, the rest of that folder stays the module's own.
std::string test_helpers_header_of(const Module& module)
{
    return module.folder + "/tests/" + name_of(module) + "_test_helpers.h";
}

// Library modules, which other modules include, must say what they may use.
bool needs_public_header(const Module& module)
{
    return module.role == Role::library;
}

class Source_checker {
public:
    Source_checker(const fs::path& root, const Rules& rules, std::vector<Finding>& findings)
        : root_(root), rules_(rules), findings_(findings)
    {
    }

    Check_summary run()
    {
        for (const Module& module : rules_.modules) {
            check_public_header(module);
            std::error_code ec;
            if (!fs::is_directory(root_ / module.folder, ec)) {
                findings_.push_back(
                    {rules_.file, module.line, "lists " + module.folder + ", but there is no such folder"});
                continue;
            }
            for_each_source(module.folder, [&](const std::string& path) {
                if (rules_.owner(path) == &module) {
                    check_file(module, path);
                }
            });
        }
        // The shared test helpers serve the tests of every module, so they include public headers only.
        // The outside users (benchmarks, fuzz targets) are judged by no rule here. What either includes of
        // a module is a use of its public header's list.
        for (const std::string& folder : rules_.test_helpers) {
            for_each_source(folder, [&](const std::string& path) {
                check_test_helper(path);
                note_uses(path);
            });
        }
        for (const std::string& folder : rules_.outside_users) {
            for_each_source(folder, [&](const std::string& path) { note_uses(path); });
        }
        for (const Module& module : rules_.modules) {
            check_stale_entries(module);
        }
        return summary_;
    }

private:
    // Calls `visit` with the path (relative to the root) of every source below the folder.
    template <class Visit>
    void for_each_source(const std::string& folder, const Visit& visit) const
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root_ / folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && is_source(it->path())) {
                visit(it->path().lexically_relative(root_).generic_string());
            }
        }
    }

    // The headers of modules a file outside them includes.
    void note_uses(const std::string& path)
    {
        for (const Include_line& include : includes_of(root_ / path)) {
            const std::optional<std::string> target = resolve(path, include);
            if (target && rules_.owner(*target) != nullptr) {
                used_.insert(*target);
            }
        }
    }

    // A shared test helper (tests/support) is open to the tests of every module, the lowest too: a
    // module's tests/ header, private header or header its public header does not list, included
    // there, would reach into the module from tests that cannot see it, or from below it.
    void check_test_helper(const std::string& path)
    {
        ++summary_.files;
        for (const Include_line& include : includes_of(root_ / path)) {
            const std::optional<std::string> target = resolve(path, include);
            if (!target) {
                continue;
            }
            ++summary_.includes;
            const Module* to = rules_.owner(*target);
            if (to == nullptr) {
                continue;
            }
            const auto fail = [&](const std::string& why) {
                findings_.push_back({path, include.line, "includes " + *target + ": " + why});
            };
            std::error_code ec;
            if (in_tests(*to, *target)) {
                const std::string lender = test_helpers_header_of(*to);
                fail("shared test helpers include no module's tests/ headers; " +
                     (fs::is_regular_file(root_ / lender, ec)
                          ? to->folder + " lends its test helpers to the tests above it through " + lender
                          : to->folder + " lends no test helpers"));
            } else if (is_private(*to, *target)) {
                fail("the header is private to " + to->folder + "; shared test helpers include public headers only");
            } else if (unlisted(*to, *target)) {
                fail(unlisted_reason(*to));
            }
        }
    }

    // A public header lists only what is used outside its module: an entry that no other module's
    // sources or tests, no test helper and no outside user includes is stale. Includes through a
    // "tests private" line do not count, since they need no listing. When the public header itself
    // is included from outside, everything it lists is in use.
    void check_stale_entries(const Module& module)
    {
        if (needs_public_header(module)) {
            check_stale_entries(module, public_header_of(module));
        }
        check_stale_entries(module, test_helpers_header_of(module));
    }

    void check_stale_entries(const Module& module, const std::string& header)
    {
        std::error_code ec;
        if (used_.count(header) != 0 || !fs::is_regular_file(root_ / header, ec)) {
            return;
        }
        for (const Include_line& include : includes_of(root_ / header)) {
            const std::optional<std::string> target = resolve(header, include);
            if (target && *target != header && rules_.owner(*target) == &module && used_.count(*target) == 0) {
                findings_.push_back({header, include.line,
                                     "lists " + *target + ", which nothing outside " + module.folder +
                                         " includes (no other module, test helper or outside user): the list "
                                         "holds only what others use, so drop the entry"});
            }
        }
    }

    // The tree's file an include names, relative to the root; nothing when it names none.
    std::optional<std::string> resolve(const std::string& from, const Include_line& include) const
    {
        std::vector<fs::path> candidates;
        if (include.quoted) {
            candidates.push_back((root_ / from).parent_path() / include.name);
        }
        candidates.push_back(root_ / include.name);
        for (const std::string& search : rules_.search_roots) {
            candidates.push_back(root_ / search / include.name);
        }
        for (const fs::path& candidate : candidates) {
            std::error_code ec;
            if (!fs::is_regular_file(candidate, ec)) {
                continue;
            }
            const std::string path = candidate.lexically_normal().lexically_relative(root_).generic_string();
            if (path.empty() || path.substr(0, 2) == "..") {
                return std::nullopt;  // outside the tree
            }
            return path;
        }
        return std::nullopt;
    }

    bool is_test_helper(std::string_view path) const
    {
        return std::any_of(rules_.test_helpers.begin(), rules_.test_helpers.end(),
                           [&](const std::string& helper) { return folder_holds(helper, path); });
    }

    const std::set<std::string>& below(const Module& module)
    {
        auto found = below_.find(module.folder);
        if (found == below_.end()) {
            found = below_.emplace(module.folder, rules_.below(module.folder)).first;
        }
        return found->second;
    }

    // The headers of the module that its public header lists (includes), the public header itself
    // among them; empty when the module has none, so that anything not private may be included.
    const std::set<std::string>& listed(const Module& module) { return listed_by(module, public_header_of(module)); }

    // Likewise the test helpers the module lends to other modules' tests.
    const std::set<std::string>& lent(const Module& module)
    {
        return listed_by(module, test_helpers_header_of(module));
    }

    // Whether the header is one of the module's test helpers that it lends to other modules' tests.
    bool lent(const Module& to, const std::string& target)
    {
        return in_tests(to, target) && lent(to).count(target) != 0;
    }

    const std::set<std::string>& listed_by(const Module& module, const std::string& header)
    {
        auto found = listed_.find(header);
        if (found != listed_.end()) {
            return found->second;
        }
        std::set<std::string> headers;
        std::error_code ec;
        if (fs::is_regular_file(root_ / header, ec)) {
            headers.insert(header);
            for (const Include_line& include : includes_of(root_ / header)) {
                const std::optional<std::string> target = resolve(header, include);
                if (target && rules_.owner(*target) == &module) {
                    headers.insert(*target);
                }
            }
        }
        return listed_.emplace(header, std::move(headers)).first->second;
    }

    // A module that other modules include lists what they may use in its public header.
    void check_public_header(const Module& module)
    {
        if (!needs_public_header(module)) {
            return;
        }
        const bool included = std::any_of(rules_.edges.begin(), rules_.edges.end(), [&](const Edge& edge) {
            return edge.reach == Reach::library && edge.to == module.folder;
        });
        std::error_code ec;
        if (included && fs::is_directory(root_ / module.folder, ec) &&
            !fs::is_regular_file(root_ / public_header_of(module), ec)) {
            findings_.push_back({rules_.file, module.line,
                                 module.folder + " has no public header " + public_header_of(module) +
                                     " listing what other modules may use"});
        }
    }

    // Another module's header that its public header does not list; private headers are judged apart.
    bool unlisted(const Module& to, const std::string& target)
    {
        const std::set<std::string>& headers = listed(to);
        return !headers.empty() && !is_private(to, target) && headers.count(target) == 0;
    }

    std::string unlisted_reason(const Module& to)
    {
        return "not listed in " + public_header_of(to) + ", which says what other modules may use of " + to.folder;
    }

    std::string module_line(const Module& module) const { return rules_.file + ":" + std::to_string(module.line); }

    void check_file(const Module& module, const std::string& path)
    {
        ++summary_.files;
        const bool tests = in_tests(module, path);
        for (const Include_line& include : includes_of(root_ / path)) {
            const std::optional<std::string> target = resolve(path, include);
            if (!target) {
                continue;
            }
            ++summary_.includes;
            const auto fail = [&](const std::string& why) {
                findings_.push_back({path, include.line, "includes " + *target + ": " + why});
            };
            const Module* to = rules_.owner(*target);
            if (to != nullptr && to != &module && !private_reach(module, tests, *to)) {
                used_.insert(*target);
            }
            if (tests) {
                check_test_include(module, *target, to, fail);
            } else {
                check_library_include(module, *target, to, fail);
            }
        }
    }

    // Whether the module's tests reach the other module's private headers through a tests line.
    bool private_reach(const Module& module, bool tests, const Module& to) const
    {
        const Edge* edge = tests ? rules_.test_edge(module.folder, to.folder) : nullptr;
        return edge != nullptr && edge->reach == Reach::tests_private;
    }

    template <class Fail>
    void check_library_include(const Module& module, const std::string& target, const Module* to, const Fail& fail)
    {
        if (to == &module) {
            if (in_tests(module, target)) {
                fail("library code of " + module.folder + " does not include its tests' helpers");
            }
        } else if (to == nullptr) {
            fail(is_test_helper(target) ? "library code does not include test helpers"
                                        : "that folder is no module of " + rules_.file);
        } else if (!rules_.library_edge(module.folder, to->folder)) {
            fail(rules_.file + " lists no edge " + module.folder + " -> " + to->folder + "; a module includes " +
                 "only the modules its line lists (" + module_line(module) + "), and only lower ones");
        } else if (is_private(*to, target)) {
            fail("the header is private to " + to->folder + " (its own sources and tests include it)");
        } else if (unlisted(*to, target)) {
            fail(unlisted_reason(*to));
        }
    }

    template <class Fail>
    void check_test_include(const Module& module, const std::string& target, const Module* to, const Fail& fail)
    {
        if (to == &module || is_test_helper(target)) {
            return;
        }
        if (to == nullptr) {
            fail("that folder is no module of " + rules_.file + " and holds no test helpers");
            return;
        }
        const Edge* edge = rules_.test_edge(module.folder, to->folder);
        if (edge == nullptr && below(module).count(to->folder) == 0) {
            fail(to->folder + " is not below " + module.folder + " and no tests line of " + rules_.file +
                 " names it; if the tests need it, add \"" + module.folder + " tests: " + to->folder +
                 " because <reason>\" after " + module_line(module));
        } else if (is_private(*to, target) && (edge == nullptr || edge->reach != Reach::tests_private) &&
                   !lent(*to, target)) {
            fail(
                "the header is private to " + to->folder +
                "; tests reach into their own module's private headers only" +
                (in_tests(*to, target) ? ", and into the test helpers " + test_helpers_header_of(*to) + " lists" : ""));
        } else if ((edge == nullptr || edge->reach != Reach::tests_private) && unlisted(*to, target)) {
            fail(unlisted_reason(*to));
        }
    }

    fs::path root_;
    const Rules& rules_;
    std::vector<Finding>& findings_;
    std::map<std::string, std::set<std::string>> below_;
    std::map<std::string, std::set<std::string>> listed_;  // by the listing header
    std::set<std::string> used_;                           // headers of modules that a file outside the module includes
    Check_summary summary_;
};

}  // namespace

Check_summary check_sources(const fs::path& root, const Rules& rules, std::vector<Finding>& findings)
{
    fs::path normal = fs::absolute(root).lexically_normal();
    if (normal.filename().empty()) {
        normal = normal.parent_path();  // "tree/" names the same folder as "tree"
    }
    return Source_checker(normal, rules, findings).run();
}

Rules read_rules(const fs::path& root, std::vector<Finding>& findings, bool* found)
{
    const std::string file(rules_file_name);
    std::ifstream in(root / file, std::ios::binary);
    if (found != nullptr) {
        *found = static_cast<bool>(in);
    }
    if (!in) {
        findings.push_back({file, 0, "cannot be read below " + root.string()});
        return {};
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Rules rules = parse_rules(text, file, findings);
    check_graph(rules, findings);
    return rules;
}

Check_summary check_tree(const fs::path& root, std::vector<Finding>& findings)
{
    bool found = false;
    const Rules rules = read_rules(root, findings, &found);
    if (!found) {
        return {};
    }
    const Check_summary summary = check_sources(root, rules, findings);
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return summary;
}

}  // namespace layering
