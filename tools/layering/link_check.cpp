// Reading the libraries' symbols and checking them against the module order.
#include "tools/layering/link_check.h"

#include "tools/layering/run_program.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace layering {

namespace {

// The words of a line, split at blanks.
std::vector<std::string_view> fields(std::string_view line)
{
    // The words are views into the given line, so they hold only while the text behind it lives;
    // the parsers below copy what they keep into strings.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t first = line.find_first_not_of(" \t\r", at);
        if (first == std::string_view::npos) {
            break;
        }
        // The last word has no blank after it, so the search gives npos and the clamp turns that
        // into the line's end. For "f T 0" the words start at 0, 2 and 4, and the last one ends at
        // 5.
        const std::size_t last = std::min(line.find_first_of(" \t\r", first), line.size());
        out.push_back(line.substr(first, last - first));
        at = last;
    }
    return out;
}

// Case matters here: nm's capital W and V mark weak symbols that are defined, so they must not
// match the small letters.
bool is_reference(std::string_view type)
{
    return type == "U" || type == "w" || type == "v";
}

}  // namespace

Library_symbols parse_nm_output(std::string_view text, std::string folder, std::string name)
{
    Library_symbols out{std::move(folder), std::move(name), {}, {}, {}, {}};
    // References are kept apart until every line is read, because the member that defines a symbol
    // may come after the one that uses it.
    std::set<std::string> references;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // When the last line has no newline, end is the text's size and start steps one past it,
        // which ends the loop.
        start = end + 1;
        const std::vector<std::string_view> words = fields(line);
        if (words.size() < 2) {
            continue;  // a member's header ("lib.a[x.o]:"), or an empty line
        }
        if (is_reference(words[1])) {
            references.emplace(words[0]);
        } else {
            out.defined.emplace(words[0]);
        }
    }
    // Only now is the set of definitions complete, so a name both referenced and defined inside
    // the library drops out whatever the order of its members.
    for (const std::string& symbol : references) {
        if (out.defined.count(symbol) == 0) {
            out.used.insert(symbol);
        }
    }
    return out;
}

bool read_library(const std::string& nm, const std::vector<std::filesystem::path>& files, std::string folder,
                  std::string name, Library_symbols& out, std::string& error)
{
    std::string text;
    for (const std::filesystem::path& file : files) {
        // run_capture appends to the text, so the outputs of all files gather in one string and
        // are parsed as one library. When a file fails, out keeps what it held before.
        if (!run_capture({nm, "-P", "-g", file.string()}, text, error)) {
            return false;
        }
        // Keeps one file's last line from running into the next file's first; the parser skips the
        // empty line this may leave.
        text += '\n';
    }
    out = parse_nm_output(text, std::move(folder), std::move(name));
    return true;
}

std::set<std::string> parse_exported_names(std::string_view text)
{
    std::set<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string_view> words = fields(text.substr(start, end - start));
        start = end + 1;
        if (words.size() < 2 || is_reference(words[1])) {
            continue;
        }
        // A name without a version has no '@', so find gives npos and substr keeps the whole word.
        out.emplace(words[0].substr(0, words[0].find('@')));
    }
    return out;
}

bool read_exported_names(const std::string& nm, const std::filesystem::path& file, std::set<std::string>& out,
                         std::string& error)
{
    std::string text;
    if (!run_capture({nm, "-P", "-D", "--defined-only", file.string()}, text, error)) {
        return false;
    }
    out = parse_exported_names(text);
    return true;
}

void interpose(Library_symbols& library, std::string interposed_library, const std::set<std::string>& exported)
{
    library.interposes = std::move(interposed_library);
    // The iterator moves on either through what erase returns or through the increment, never
    // both. The name is copied into interposed before erase destroys the string it refers to.
    for (auto symbol = library.defined.begin(); symbol != library.defined.end();) {
        if (exported.count(*symbol) != 0) {
            library.interposed.insert(*symbol);
            symbol = library.defined.erase(symbol);
        } else {
            ++symbol;
        }
    }
}

std::string demangled(const std::string& symbol)
{
    int status = 0;
    // __cxa_demangle hands over a buffer from malloc, so it is released with free and not with
    // delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

std::size_t check_links(const Rules& rules, const std::vector<Library_symbols>& libraries,
                        std::vector<Finding>& findings)
{
    // What each library is: a module's (with its place in the order), the shared test helpers' or an
    // outside user's. Any other folder is unknown to the rules, and nothing is judged until it is known.
    enum class Kind { module, test_helpers, outside_user };
    // A library defined in a folder below a module's that the rules do not list is that module's.
    std::vector<Kind> kind(libraries.size(), Kind::module);
    // Holds a meaningful place for modules only and stays 0 for other kinds; the comparison
    // further down runs only once every definer is known to be a module.
    std::vector<std::size_t> place(libraries.size());
    std::vector<std::string> folder(libraries.size());
    bool all_known = true;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const Module* module = rules.find(libraries[i].folder);
        if (module == nullptr) {
            module = rules.owner(libraries[i].folder);
        }
        // Libraries are compared by their module's folder, so two libraries of one module may use
        // each other even when a subfolder defines one of them.
        folder[i] = module != nullptr ? module->folder : libraries[i].folder;
        if (module != nullptr) {
            place[i] = rules.position(*module);
        } else if (rules.in_test_helpers(libraries[i].folder)) {
            kind[i] = Kind::test_helpers;
        } else if (rules.in_outside_users(libraries[i].folder)) {
            kind[i] = Kind::outside_user;
        } else {
            findings.push_back({libraries[i].folder, 0,
                                libraries[i].name + " is a library of a folder " + rules.file +
                                    " does not list (as a module, among the test helpers or the outside users)"});
            all_known = false;
        }
    }
    // The loop above runs to its end first, so one run reports every unknown folder. The findings
    // are left in the order they were added, since the sort is not reached.
    if (!all_known) {
        return 0;
    }
    for (const Library_symbols& library : libraries) {
        if (!library.interposes.empty() && library.interposed.empty()) {
            findings.push_back(
                {library.folder, 0,
                 library.name + " is built to interpose " + library.interposes + " but defines none of its names"});
        }
    }
    // The keys are views of the strings inside the libraries' sets, which stay in place because
    // the vector is const here. Names moved to interposed are not entered, so a use of one counts
    // as a use of something outside the tree.
    std::map<std::string_view, std::vector<std::size_t>> definers;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        for (const std::string& symbol : libraries[i].defined) {
            definers[symbol].push_back(i);
        }
    }
    const std::set<std::string> helper_reach = rules.test_helper_reach();

    std::size_t judged = 0;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (kind[i] == Kind::outside_user) {
            continue;  // the benchmarks, fuzz targets and tools may use any module
        }
        const std::string& user = folder[i];
        const std::set<std::string> reached = kind[i] == Kind::module ? rules.below(user) : helper_reach;
        // A definer passes when it is in the user's own folder, when it is a module the user
        // reaches, or when both are test helpers. A module therefore never passes on a definer
        // among the test helpers or the outside users.
        const auto allowed = [&](std::size_t d) {
            return folder[d] == user ||
                   (kind[d] == Kind::module ? reached.count(folder[d]) != 0
                                            : kind[i] == Kind::test_helpers && kind[d] == Kind::test_helpers);
        };
        for (const std::string& symbol : libraries[i].used) {
            const auto found = definers.find(symbol);
            if (found == definers.end()) {
                continue;  // the run-times or the packages
            }
            // Counted before the verdict, so the result includes the uses that pass.
            ++judged;
            const std::vector<std::size_t>& by = found->second;
            // One allowed definer is enough: a symbol may be defined in several libraries, as weak
            // symbols often are, and the finding is for uses that none of them can serve.
            if (std::any_of(by.begin(), by.end(), allowed)) {
                continue;
            }
            std::string definers_text;
            for (const std::size_t d : by) {
                definers_text += (definers_text.empty() ? "" : ", ") + folder[d];
            }
            const std::string uses =
                libraries[i].name + " uses " + demangled(symbol) + ", which only " + definers_text + " defines";
            const std::string them = by.size() == 1 ? "it" : "any of them";
            const bool by_modules =
                std::all_of(by.begin(), by.end(), [&](std::size_t d) { return kind[d] == Kind::module; });
            if (kind[i] == Kind::test_helpers) {
                findings.push_back({user, 0,
                                    uses + ": the shared test helpers use only the modules " + rules.file + ":" +
                                        std::to_string(rules.test_helper_uses_line) +
                                        " lists and those they reach, since the tests of every module link them"});
            } else if (!by_modules) {
                findings.push_back({user, 0,
                                    uses +
                                        ": a module's library uses no library of the test helpers or the outside "
                                        "users, which the plug-in does not link; define it in a module " +
                                        user + " reaches, or move the caller"});
            } else if (std::all_of(by.begin(), by.end(), [&](std::size_t d) { return place[d] > place[i]; })) {
                findings.push_back(
                    {user, 0,
                     uses + ", above " + user + ": define it in the module that declares it, or move the caller up"});
            } else {
                // Only a module's library gets this far, and its user folder was taken from a
                // Module of these same rules, which is why the result of find is dereferenced
                // without a test.
                const Module& module = *rules.find(user);
                findings.push_back({user, 0,
                                    uses + ": the line of " + user + " (" + rules.file + ":" +
                                        std::to_string(module.line) + ") does not reach " + them +
                                        ", directly or through the modules it lists; list the module there if " + user +
                                        " may depend on it, or move the code"});
            }
        }
    }
    // Sorts the whole vector, with whatever the caller had already put in it, so the report does
    // not depend on the order of the libraries.
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.message < b.message;
    });
    return judged;
}

}  // namespace layering
