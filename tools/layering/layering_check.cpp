// Scanning a source tree's includes against its rules.
#include "tools/layering/layering_check.h"

#include "tools/layering/source_endings.h"

#include <algorithm>
#include <cctype>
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

constexpr std::size_t npos = std::string_view::npos;

struct Include_line {
    int line = 0;
    std::string name;  // the file it names; when unread, the directive's text
    bool quoted = false;
    bool read = true;  // false when it names no file in quotes or angle brackets (#include MACRO)
};

// A file's lines as the preprocessor reads its directives: a line continued with a backslash is joined
// to the next, a comment becomes a blank (one over several lines joins them too), and each logical line
// keeps the number of the line it starts on. The text of strings and raw strings is kept whole, so a
// "#include" inside one starts no line of its own.
struct Logical_line {
    int line = 0;
    std::string text;
};

bool is_identifier_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a '"' after this text opens a raw string: R, LR, uR, UR or u8R ending the text and starting
// its word.
bool opens_raw_string(std::string_view before)
{
    if (before.empty() || before.back() != 'R') {
        return false;
    }
    before.remove_suffix(1);
    for (const std::string_view prefix : {"u8", "L", "u", "U"}) {
        if (before.size() >= prefix.size() && before.substr(before.size() - prefix.size()) == prefix) {
            const std::string_view rest = before.substr(0, before.size() - prefix.size());
            if (rest.empty() || !is_identifier_char(rest.back())) {
                return true;
            }
        }
    }
    return before.empty() || !is_identifier_char(before.back());
}

std::vector<Logical_line> logical_lines(std::string_view text)
{
    enum class State { code, line_comment, block_comment, quoted, raw };
    std::vector<Logical_line> out;
    Logical_line current{1, {}};
    State state = State::code;
    char quote = '"';
    std::string raw_end;  // )delimiter"
    int number = 1;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto next = [&](std::size_t k) { return i + k < text.size() ? text[i + k] : '\0'; };
        if (c == '\\' && (next(1) == '\n' || (next(1) == '\r' && next(2) == '\n'))) {
            i += next(1) == '\n' ? 2 : 3;
            ++number;
            continue;
        }
        if (c == '\n') {
            ++i;
            ++number;
            if (state == State::block_comment || state == State::raw) {
                continue;  // the comment or the string goes on, and with it the logical line
            }
            state = State::code;  // a string left open ends with its line
            out.push_back(std::move(current));
            current = {number, {}};
            continue;
        }
        switch (state) {
        case State::code:
            if (c == '/' && next(1) == '/') {
                state = State::line_comment;
                current.text += ' ';
                i += 2;
                continue;
            }
            if (c == '/' && next(1) == '*') {
                state = State::block_comment;
                current.text += ' ';
                i += 2;
                continue;
            }
            if (c == '"' && opens_raw_string(current.text)) {
                const std::size_t open = text.find('(', i + 1);
                if (open != npos && text.substr(i + 1, open - i - 1).find('\n') == npos) {
                    raw_end = ")" + std::string(text.substr(i + 1, open - i - 1)) + "\"";
                    state = State::raw;
                    current.text += text.substr(i, open + 1 - i);
                    i = open + 1;
                    continue;
                }
            }
            // A quote after a digit separates digits (1'000), it opens no character literal.
            if (c == '"' || (c == '\'' && (current.text.empty() ||
                                           !std::isdigit(static_cast<unsigned char>(current.text.back()))))) {
                state = State::quoted;
                quote = c;
            }
            break;
        case State::line_comment:
            ++i;
            continue;
        case State::block_comment:
            if (c == '*' && next(1) == '/') {
                state = State::code;
                ++i;
            }
            ++i;
            continue;
        case State::quoted:
            if (c == '\\' && next(1) != '\0' && next(1) != '\n') {
                current.text += c;
                ++i;
            } else if (c == quote) {
                state = State::code;
            }
            break;
        case State::raw:
            if (text.substr(i, raw_end.size()) == raw_end) {
                current.text += raw_end;
                i += raw_end.size();
                state = State::code;
                continue;
            }
            break;
        }
        current.text += text[i];
        ++i;
    }
    if (!current.text.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

// The #include lines of a file ("#include", "#include_next" and "#import", with any spacing, "%:" for
// "#"): the quoted and the angled form name a file; any other form (a macro, a name the check cannot
// see) is kept unread.
std::vector<Include_line> includes_of(const fs::path& file)
{
    std::vector<Include_line> out;
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const Logical_line& logical : logical_lines(text)) {
        std::string_view line = logical.text;
        auto skip_blanks = [&] {
            const auto first = line.find_first_not_of(" \t\r\f\v");
            line = first == npos ? std::string_view{} : line.substr(first);
        };
        skip_blanks();
        if (line.substr(0, 1) == "#") {
            line.remove_prefix(1);
        } else if (line.substr(0, 2) == "%:") {
            line.remove_prefix(2);
        } else {
            continue;
        }
        skip_blanks();
        std::size_t length = 0;
        while (length < line.size() && is_identifier_char(line[length])) {
            ++length;
        }
        const std::string_view directive = line.substr(0, length);
        if (directive != "include" && directive != "include_next" && directive != "import") {
            continue;
        }
        line.remove_prefix(length);
        skip_blanks();
        const char close = line.empty() ? '\0' : line.front() == '"' ? '"' : line.front() == '<' ? '>' : '\0';
        const auto end = close == '\0' ? npos : line.find(close, 1);
        if (end == npos || end == 1) {
            const auto last = line.find_last_not_of(" \t\r\f\v");
            out.push_back({logical.line, std::string(line.substr(0, last == npos ? 0 : last + 1)), false, false});
            continue;
        }
        out.push_back({logical.line, std::string(line.substr(1, end - 1)), close == '"', true});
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
                const std::vector<Include_line> includes = read_includes(path);
                check_test_helper(path, includes);
                note_uses(path, includes);
            });
        }
        for (const std::string& folder : rules_.outside_users) {
            for_each_source(folder, [&](const std::string& path) { note_uses(path, read_includes(path)); });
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

    // The includes of a file the check reads. One that names no file in quotes or angle brackets is a
    // finding: the check cannot judge what it does not know, and a macro would hide any include.
    std::vector<Include_line> read_includes(const std::string& path)
    {
        std::vector<Include_line> includes = includes_of(root_ / path);
        for (const Include_line& include : includes) {
            if (!include.read) {
                findings_.push_back({path, include.line,
                                     "#include " + include.name +
                                         ": the check cannot tell which file this names; name it in quotes or angle "
                                         "brackets on the directive's own line"});
            }
        }
        return includes;
    }

    // The headers of modules a file outside them includes.
    void note_uses(const std::string& path, const std::vector<Include_line>& includes)
    {
        for (const Include_line& include : includes) {
            const std::optional<std::string> target = resolve(path, include);
            if (target && rules_.owner(*target) != nullptr) {
                used_.insert(*target);
            }
        }
    }

    // A shared test helper (tests/support) is open to the tests of every module, the lowest too: a
    // module's tests/ header, private header or header its public header does not list, included
    // there, would reach into the module from tests that cannot see it, or from below it. Likewise a
    // module beyond those the helpers' line lists would be linked into the test program of every
    // module below it.
    void check_test_helper(const std::string& path, const std::vector<Include_line>& includes)
    {
        if (!helper_reach_) {
            helper_reach_ = rules_.test_helper_reach();
        }
        ++summary_.files;
        for (const Include_line& include : includes) {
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
            if (helper_reach_->count(to->folder) == 0) {
                fail(rules_.test_helper_uses_line == 0
                         ? "shared test helpers use no module, since " + rules_.file +
                               " has no \"test helpers use:\" line"
                         : "shared test helpers use only the modules " + rules_.file + ":" +
                               std::to_string(rules_.test_helper_uses_line) +
                               " lists and the modules those reach, since the tests of every module link them");
            } else if (in_tests(*to, *target)) {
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
        if (!include.read) {
            return std::nullopt;
        }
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
        for (const Include_line& include : read_includes(path)) {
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
            fail(rules_.in_test_helpers(target) ? "library code does not include test helpers"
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
        if (to == &module || rules_.in_test_helpers(target)) {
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
    std::optional<std::set<std::string>> helper_reach_;    // the modules shared test helpers may use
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
