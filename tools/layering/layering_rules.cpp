// Reading the rules file and checking the module graph it lists.
#include "tools/layering/layering_rules.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace layering {

namespace {

// The blanks on both sides belong to the match. On a trimmed line that ends in the bare word there
// is no blank after it, so no reason is cut off and "because" is read as one more target folder.
constexpr std::string_view because = " because ";

// Returns a view into the caller's text, not a copy, so it lasts only as long as that text. '\r'
// is cut too, so lines ending in "\r\n" read like those ending in "\n".
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    // Blank text has to leave here: substr throws when it is asked to start at npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// Judges the spelling alone: "color/icc" passes, while "/color", "color/" and "../color" do not.
// The ending matters because folder_holds expects the '/' right after the folder's name. ".." is
// refused anywhere in the word, so "a..b" fails as well.
bool is_folder(const std::string& word)
{
    return !word.empty() && word.front() != '/' && word.back() != '/' && word.find("..") == std::string::npos &&
           word.find(':') == std::string::npos;
}

// The role a word names, if any.
std::optional<Role> role_of(std::string_view word)
{
    // The index of the word becomes the Role by a cast, so role_words and the enumerators must
    // keep the same order: "product" at index 2 gives Role::product.
    for (std::size_t i = 0; i < std::size(role_words); ++i) {
        if (word == role_words[i]) {
            return static_cast<Role>(i);
        }
    }
    return std::nullopt;
}

std::string_view word_of(Role role)
{
    return role_words[static_cast<std::size_t>(role)];
}

constexpr std::string_view line_forms =
    "(\"<folder> library:\", \"<folder> platform:\", \"<folder> product:\", \"<folder> tests:\", \"search:\", "
    "\"test helpers:\", \"test helpers use:\", \"outside users:\")";

std::string line_ref(const Rules& rules, int line)
{
    return rules.file + ":" + std::to_string(line);
}

}  // namespace

// The '/' after the prefix keeps siblings apart: "color/icc" holds "color/icc/icc.h" but neither
// "color/iccx/a.h" nor "color/icc" itself. The size test comes first so that path[folder.size()]
// stays in range.
bool folder_holds(std::string_view folder, std::string_view path)
{
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

std::string to_text(const Finding& finding)
{
    return finding.line > 0 ? finding.file + ":" + std::to_string(finding.line) + ": " + finding.message
                            : finding.file + ": " + finding.message;
}

// The pointer leads into modules, so adding a module may leave it dangling.
const Module* Rules::find(std::string_view folder) const
{
    for (const Module& module : modules) {
        if (module.folder == folder) {
            return &module;
        }
    }
    return nullptr;
}

// Folders that hold the same path are nested in each other, so the longest name is the innermost:
// of "rtl" and "rtl/system", the second owns "rtl/system/a.cpp".
const Module* Rules::owner(std::string_view path) const
{
    const Module* best = nullptr;
    for (const Module& module : modules) {
        if (folder_holds(module.folder, path) && (best == nullptr || module.folder.size() > best->folder.size())) {
            best = &module;
        }
    }
    return best;
}

// Subtracts addresses, so the argument must be an element of this object's own modules, such as
// find returns; a copy of a Module would not do.
std::size_t Rules::position(const Module& module) const
{
    return static_cast<std::size_t>(&module - modules.data());
}

// Looks at direct edges only; below follows them further.
bool Rules::library_edge(std::string_view from, std::string_view to) const
{
    return std::any_of(edges.begin(), edges.end(), [&](const Edge& edge) {
        return edge.reach == Reach::library && edge.from == from && edge.to == to;
    });
}

// Works through a list of folders whose edges are still to be followed. A folder joins it only
// when its insertion into the set is new, so the loop ends even on a cyclic graph: with a -> b, b
// -> c and c -> a, below("a") is {b, c}.
std::set<std::string> Rules::below(std::string_view folder) const
{
    std::set<std::string> reached;
    std::vector<std::string> pending{std::string(folder)};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        for (const Edge& edge : edges) {
            if (edge.reach == Reach::library && edge.from == current && edge.to != folder &&
                reached.insert(edge.to).second) {
                pending.push_back(edge.to);
            }
        }
    }
    return reached;
}

const Edge* Rules::test_edge(std::string_view from, std::string_view to) const
{
    const Edge* found = nullptr;
    for (const Edge& edge : edges) {
        // A private edge replaces whatever was found before, a plain one only fills an empty slot,
        // so private reach wins in whichever order the lines stand.
        if (edge.reach != Reach::library && edge.from == from && edge.to == to &&
            (found == nullptr || edge.reach == Reach::tests_private)) {
            found = &edge;
        }
    }
    return found;
}

// Each line is split at its first ':' into a head, whose words choose the branch, and a body of
// target folders. Edges keep folder names rather than pointers, so a line may name a module that
// is listed further down or nowhere; check_graph judges that afterwards.
Rules parse_rules(std::string_view text, const std::string& file, std::vector<Finding>& findings)
{
    Rules rules;
    rules.file = file;
    int number = 0;
    std::size_t start = 0;
    // A start equal to the size is still a valid, empty last line; the next start lies past the
    // end and stops the loop. For "a\nb" the starts are 0 and 2, then 4 ends it.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank and comment lines are skipped, so findings carry the line number an
        // editor shows.
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto fail = [&](const std::string& why) { findings.push_back({file, number, why}); };
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            fail("no ':' after the module (\"<folder> <role>: <modules it includes>\")");
            continue;
        }
        const std::vector<std::string> head = words(line.substr(0, colon));
        std::string_view body = line.substr(colon + 1);
        std::string reason;
        // The reason is cut off before the body is split, or its words would be taken for folders:
        // " b because it checks c" gives the target b and the reason "it checks c".
        if (const auto cut = body.find(because); cut != std::string_view::npos) {
            reason = std::string(trim(body.substr(cut + because.size())));
            body = body.substr(0, cut);
        }
        const std::vector<std::string> targets = words(body);
        // A misspelt target gets its finding but stays in the list, and the rest of the line is
        // still read.
        for (const std::string& target : targets) {
            if (!is_folder(target)) {
                fail("\"" + target + "\" is no folder relative to the repository root");
            }
        }

        if (head == std::vector<std::string>{"search"}) {
            rules.search_roots.insert(rules.search_roots.end(), targets.begin(), targets.end());
        } else if (head == std::vector<std::string>{"test", "helpers"}) {
            rules.test_helpers.insert(rules.test_helpers.end(), targets.begin(), targets.end());
        } else if (head == std::vector<std::string>{"test", "helpers", "use"}) {
            // Lines count from 1, so a nonzero number means the line was seen, even if it listed
            // no folder.
            if (rules.test_helper_uses_line != 0) {
                fail("the modules the test helpers use are listed once, at " +
                     line_ref(rules, rules.test_helper_uses_line));
                continue;
            }
            rules.test_helper_uses = targets;
            rules.test_helper_uses_line = number;
        } else if (head == std::vector<std::string>{"outside", "users"}) {
            rules.outside_users.insert(rules.outside_users.end(), targets.begin(), targets.end());
        } else if ((head.size() == 2 || head.size() == 3) && head[1] == "tests" && is_folder(head[0])) {
            if (head.size() == 3 && head[2] != "private") {
                fail("a tests line reads \"<folder> tests:\" or \"<folder> tests private:\"");
                continue;
            }
            const Reach reach = head.size() == 3 ? Reach::tests_private : Reach::tests;
            // A tests line adds edges but no module: its folder needs a role line of its own, or
            // check_graph reports it.
            for (const std::string& target : targets) {
                rules.edges.push_back({head[0], target, reach, number, reason});
            }
        } else if (head.size() == 2 && is_folder(head[0]) && role_of(head[1])) {
            const Role role = *role_of(head[1]);
            // A folder may have several role lines. The first fixes its role and its place in the
            // order; later ones only add edges, and they do so even when their role differs and is
            // reported.
            if (const Module* known = rules.find(head[0])) {
                if (known->role != role) {
                    fail(head[0] + " is listed as " + head[1] + " here but as " + std::string(word_of(known->role)) +
                         " at " + line_ref(rules, known->line));
                }
            } else {
                rules.modules.push_back({head[0], role, number});
            }
            for (const std::string& target : targets) {
                rules.edges.push_back({head[0], target, Reach::library, number, reason});
            }
        } else {
            fail("cannot read \"" + std::string(line.substr(0, colon)) + ":\" " + std::string(line_forms));
        }
    }
    return rules;
}

namespace {

// Depth-first search for cycles among the library edges; every edge on a cycle found is reported
// once, with the cycle.
class Cycle_finder {
public:
    Cycle_finder(const Rules& rules, std::vector<Finding>& findings) : rules_(rules), findings_(findings) {}

    std::set<const Edge*> run()
    {
        for (const Module& module : rules_.modules) {
            if (state_[module.folder] == State::fresh) {
                visit(module.folder);
            }
        }
        return on_cycle_;
    }

private:
    // "fresh" must stay the first enumerator: state_[folder] creates missing entries with the
    // value zero. A folder is "open" while it lies on the current path and "done" once its edges
    // have been followed.
    enum class State { fresh, open, done };

    void visit(const std::string& folder)
    {
        state_[folder] = State::open;
        for (const Edge& edge : rules_.edges) {
            // Tests edges take no part in the layering, and an edge from a module to itself has
            // its own finding in check_graph.
            if (edge.reach != Reach::library || edge.from != folder || rules_.find(edge.to) == nullptr ||
                edge.from == edge.to) {
                continue;
            }
            // The edge goes on the path before the test, because report expects the edge that
            // closes the cycle to be the last one there.
            path_.push_back(&edge);
            if (state_[edge.to] == State::open) {
                report(edge.to);
            } else if (state_[edge.to] == State::fresh) {
                visit(edge.to);
            }
            path_.pop_back();
        }
        state_[folder] = State::done;
    }

    // The path's edges from the one leaving `start` to the last close the cycle.
    void report(const std::string& start)
    {
        // This finds an edge, since an open folder has the one being followed on the path. With a
        // -> b, b -> c and c -> b on it, start is b, so a -> b stays out of the cycle.
        auto first = std::find_if(path_.begin(), path_.end(), [&](const Edge* edge) { return edge->from == start; });
        std::string text;
        for (auto it = first; it != path_.end(); ++it) {
            on_cycle_.insert(*it);
            text += (text.empty() ? "" : ", ") + (*it)->from + " -> " + (*it)->to + " (line " +
                    std::to_string((*it)->line) + ")";
        }
        findings_.push_back({rules_.file, path_.back()->line,
                             "the listed edges form a cycle: " + text + "; a module includes only lower ones"});
    }

    const Rules& rules_;
    std::vector<Finding>& findings_;
    std::map<std::string, State> state_;
    std::vector<const Edge*> path_;
    std::set<const Edge*> on_cycle_;
};

}  // namespace

// Unlike folder_holds alone, this accepts the folder itself too.
bool Rules::in_test_helpers(std::string_view path) const
{
    return std::any_of(test_helpers.begin(), test_helpers.end(),
                       [&](const std::string& folder) { return path == folder || folder_holds(folder, path); });
}

bool Rules::in_outside_users(std::string_view path) const
{
    return std::any_of(outside_users.begin(), outside_users.end(),
                       [&](const std::string& folder) { return path == folder || folder_holds(folder, path); });
}

std::set<std::string> Rules::test_helper_reach() const
{
    std::set<std::string> reached;
    for (const std::string& folder : test_helper_uses) {
        // Inserted separately because below leaves out the folder it starts from.
        reached.insert(folder);
        const std::set<std::string> more = below(folder);
        reached.insert(more.begin(), more.end());
    }
    return reached;
}

void check_graph(const Rules& rules, std::vector<Finding>& findings)
{
    const auto at = [&](int line, const std::string& message) { findings.push_back({rules.file, line, message}); };
    // An unlisted folder here leaves all_known alone: it belongs to no edge, so the order can
    // still be judged.
    for (const std::string& folder : rules.test_helper_uses) {
        if (rules.find(folder) == nullptr) {
            at(rules.test_helper_uses_line,
               folder + " is listed nowhere as a module, so the test helpers cannot use it");
        }
    }
    bool all_known = true;
    for (const Edge& edge : rules.edges) {
        const Module* from = rules.find(edge.from);
        const Module* to = rules.find(edge.to);
        if (from == nullptr) {
            at(edge.line, edge.from + " is listed nowhere as a module (\"" + edge.from + " <role>: ...\")");
            all_known = false;
        }
        if (to == nullptr) {
            at(edge.line, edge.to +
                              " is listed nowhere as a module: list it, lower modules first, before the "
                              "modules that include it");
            all_known = false;
        }
        if (edge.from == edge.to) {
            at(edge.line, edge.from + " is listed as including itself");
        }
        if (edge.reach != Reach::library && edge.reason.empty()) {
            at(edge.line, "a tests line says why (\"... because <reason>\")");
        }
    }
    if (!all_known) {
        return;  // the order and the cycles are judged once every module is listed
    }
    const std::set<const Edge*> on_cycle = Cycle_finder(rules, findings).run();
    // Edges on a reported cycle get no second finding about their order. The set holds addresses
    // of elements of rules.edges, so the loop must go by reference; the address of a copy would
    // not match.
    for (const Edge& edge : rules.edges) {
        if (edge.reach != Reach::library || edge.from == edge.to || on_cycle.count(&edge) != 0) {
            continue;
        }
        // Dereferencing is sound only because of the return above when a module is unknown.
        const Module& from = *rules.find(edge.from);
        const Module& to = *rules.find(edge.to);
        // With rtl at position 0 and color at 1, color -> rtl passes, while rtl -> color is
        // reported since 1 > 0.
        if (rules.position(to) > rules.position(from)) {
            at(edge.line, edge.from + " includes " + edge.to + ", which is listed after it (" +
                              line_ref(rules, to.line) + "): the modules run lowest first, so list " + edge.to +
                              " above " + edge.from + " (" + line_ref(rules, from.line) + ")");
        }
    }
}

}  // namespace layering
