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
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Where an include leads: a file of the tree (its real path, relative to the root), a header the
// build generates, a system header, or nothing the check can find.
enum class Found { tree, generated, system, nothing };

struct Target {
    Found found = Found::nothing;
    std::string path;  // for a file of the tree
};

struct Include_line {
    int line = 0;
    std::string name;  // the file it names; when unread, the directive's text
    bool quoted = false;
    bool read = true;     // false when it names no file in quotes or angle brackets (#include MACRO)
    Target target;        // once resolved
    bool forced = false;  // read before the file's first line by an option of its compile (-include)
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
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The compiler reads a UTF-8 byte-order mark at the start of a file as nothing, so a directive
    // right after it is a directive.
    if (text.compare(0, byte_order_mark.size(), byte_order_mark) == 0) {
        text.erase(0, byte_order_mark.size());
    }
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
            out.push_back({logical.line, std::string(line.substr(0, last == npos ? 0 : last + 1)), false, false, {}});
            continue;
        }
        out.push_back({logical.line, std::string(line.substr(1, end - 1)), close == '"', true, {}});
    }
    return out;
}

// The file an include reached, and the name it was reached by when that does not end in its real
// path (a link, a "..").
std::string named(const std::string& target, const Include_line& include)
{
    if (include.forced) {
        return target + " (by -include or -imacros on its compile line)";
    }
    const std::string name = fs::path(include.name).lexically_normal().generic_string();
    const bool same =
        target == name || (target.size() > name.size() && target[target.size() - name.size() - 1] == '/' &&
                           target.compare(target.size() - name.size(), name.size(), name) == 0);
    return same ? target : target + " (as \"" + include.name + "\")";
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
    Source_checker(const fs::path& root, const Rules& rules, const Build_files* build, std::vector<Finding>& findings)
        : root_(root), rules_(rules), build_(build), findings_(findings)
    {
        std::error_code ec;
        real_root_ = fs::canonical(root_, ec);
        if (ec) {
            real_root_ = root_;
        }
    }

    Check_summary run()
    {
        const Files files = gather_files();
        for (const Module& module : rules_.modules) {
            check_public_header(module);
            std::error_code ec;
            if (!fs::is_directory(root_ / module.folder, ec)) {
                findings_.push_back(
                    {rules_.file, module.line, "lists " + module.folder + ", but there is no such folder"});
                continue;
            }
            const auto found = files.of_modules.find(&module);
            if (found != files.of_modules.end()) {
                for (const std::string& path : found->second) {
                    check_file(module, path);
                }
            }
        }
        // The shared test helpers serve the tests of every module, so they include public headers only.
        // The outside users (benchmarks, fuzz targets) are judged by no rule here. What either includes of
        // a module is a use of its public header's list.
        for (const std::string& path : files.of_test_helpers) {
            const std::vector<Include_line> includes = read_includes(path);
            check_test_helper(path, includes);
            note_uses(includes);
        }
        for (const std::string& path : files.of_outside_users) {
            note_uses(read_includes(path));
        }
        check_include_folders();
        for (const Module& module : rules_.modules) {
            check_stale_entries(module);
        }
        return summary_;
    }

private:
    // The files the check reads, by real path relative to the root, sorted by where they lie.
    struct Files {
        std::map<const Module*, std::set<std::string>> of_modules;
        std::set<std::string> of_test_helpers;
        std::set<std::string> of_outside_users;
    };

    // Every file with a listed ending below the modules, the test helpers and the outside users, and
    // every file the build compiles or its compiles read, whatever its ending. A file of the build in
    // a folder the rules name nowhere is a finding: nothing would judge what it includes.
    Files gather_files()
    {
        Files files;
        const auto place = [&](const std::string& path, const char* why) {
            if (const Module* module = rules_.owner(path)) {
                files.of_modules[module].insert(path);
            } else if (rules_.in_test_helpers(path)) {
                files.of_test_helpers.insert(path);
            } else if (rules_.in_outside_users(path)) {
                files.of_outside_users.insert(path);
            } else {
                findings_.push_back({path, 0,
                                     std::string(why) + ", but it lies in no folder " + rules_.file +
                                         " names (a module, the test helpers or the outside users), so no "
                                         "rule judges what it includes"});
            }
        };
        std::vector<std::string> folders;
        for (const Module& module : rules_.modules) {
            folders.push_back(module.folder);
        }
        folders.insert(folders.end(), rules_.test_helpers.begin(), rules_.test_helpers.end());
        folders.insert(folders.end(), rules_.outside_users.begin(), rules_.outside_users.end());
        std::set<std::string> walked;
        for (const std::string& folder : folders) {
            for_each_source(folder, [&](const std::string& path) { walked.insert(path); });
        }
        for (const std::string& path : walked) {
            place(path, "the file is a link to a C or C++ file of the tree");
        }
        if (build_ != nullptr) {
            for (const std::string& path : build_->sources) {
                if (walked.count(path) == 0) {
                    place(path, "the build compiles this file");
                }
            }
            for (const std::string& path : build_->headers) {
                if (walked.count(path) == 0 && build_->sources.count(path) == 0) {
                    place(path, "a compile of the build reads this file");
                }
            }
        }
        return files;
    }

    // Calls `visit` with the real path (relative to the root) of every source below the folder that
    // lies in the tree; a file reached through a link counts where it really lies.
    template <class Visit>
    void for_each_source(const std::string& folder, const Visit& visit) const
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root_ / folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && is_source(it->path())) {
                if (const std::optional<std::string> path = tree_path(it->path())) {
                    visit(*path);
                }
            }
        }
    }

    // The real path of an existing file relative to the root, when it lies in the tree and not in a
    // folder the build writes.
    std::optional<std::string> tree_path(const fs::path& file) const
    {
        std::error_code ec;
        const fs::path real = fs::canonical(file, ec);
        if (ec || below_any(real, generated_folders())) {
            return std::nullopt;
        }
        const std::string path = real.lexically_relative(real_root_).generic_string();
        if (path.empty() || path == "." || path.substr(0, 2) == "..") {
            return std::nullopt;
        }
        return path;
    }

    static bool below_any(const fs::path& real, const std::vector<std::string>& folders)
    {
        return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
            const std::string relative = real.lexically_relative(folder).generic_string();
            return !relative.empty() && relative != "." && relative.substr(0, 2) != "..";
        });
    }

    const std::vector<std::string>& generated_folders() const
    {
        static const std::vector<std::string> none;
        return build_ != nullptr ? build_->generated_folders : none;
    }

    // The includes of a file the check reads, each resolved, after the files its compile reads before
    // its first line (-include, -imacros), which are includes of it as much as its directives are. One
    // that names no file in quotes or angle brackets is a finding: the check cannot judge what it does
    // not know, and a macro would hide any include. So is a quoted one that names no file of the tree,
    // of the build or of the system: the compiler found it somewhere the check does not look (an
    // include folder it does not know), and would have credited it to nothing.
    std::vector<Include_line> read_includes(const std::string& path)
    {
        std::vector<Include_line> includes;
        if (build_ != nullptr) {
            for (const Forced_include& forced : build_->forced_includes) {
                if (forced.source == path) {
                    includes.push_back({0, forced.file, true, true, {Found::tree, forced.file}, true});
                }
            }
        }
        for (Include_line& include : includes_of(root_ / path)) {
            includes.push_back(std::move(include));
        }
        for (Include_line& include : includes) {
            if (include.forced) {
                continue;  // found where the compiler finds it, by the build's file list
            }
            if (!include.read) {
                findings_.push_back({path, include.line,
                                     "#include " + include.name +
                                         ": the check cannot tell which file this names; name it in quotes or angle "
                                         "brackets on the directive's own line"});
                continue;
            }
            include.target = resolve(path, include);
            if (include.quoted && include.target.found == Found::nothing) {
                findings_.push_back(
                    {path, include.line,
                     "#include \"" + include.name +
                         "\" names no file of the tree, of the build or of the system's headers that the check can "
                         "find: name the file by its path from the repository root (or beside the including file), "
                         "or include a system header in angle brackets"});
            }
        }
        return includes;
    }

    // The headers of modules a file outside them includes.
    void note_uses(const std::vector<Include_line>& includes)
    {
        for (const Include_line& include : includes) {
            if (include.target.found == Found::tree && rules_.owner(include.target.path) != nullptr) {
                used_.insert(include.target.path);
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
            const std::optional<std::string> target = tree_target(include);
            if (!target) {
                continue;
            }
            ++summary_.includes;
            const Module* to = rules_.owner(*target);
            if (to == nullptr) {
                continue;
            }
            const auto fail = [&](const std::string& why) {
                findings_.push_back({path, include.line, "includes " + named(*target, include) + ": " + why});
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
            const std::optional<std::string> target = tree_target(header, include);
            if (target && *target != header && rules_.owner(*target) == &module && used_.count(*target) == 0) {
                findings_.push_back({header, include.line,
                                     "lists " + *target + ", which nothing outside " + module.folder +
                                         " includes (no other module, test helper or outside user): the list "
                                         "holds only what others use, so drop the entry"});
            }
        }
    }

    // Where an include leads, looked up as the compiler looks: a quoted name beside the including file
    // first, then from the root, the search roots of the rules and the include folders of the build
    // that lie in the including file's own module or in no module (an include folder in another
    // module is a finding of its own), then the folders the build generates headers in, then the
    // system's. A file of the tree counts where it really lies, links followed, so that a link into
    // another module's folder does not pass its headers off as the includer's.
    Target resolve(const std::string& from, const Include_line& include) const
    {
        if (!include.read) {
            return {};
        }
        std::vector<fs::path> candidates;
        if (include.quoted) {
            candidates.push_back((root_ / from).parent_path() / include.name);
        }
        candidates.push_back(root_ / include.name);
        for (const std::string& search : rules_.search_roots) {
            candidates.push_back(root_ / search / include.name);
        }
        if (build_ != nullptr) {
            const Module* own = rules_.owner(from);
            for (const std::string& folder : own_include_folders(own)) {
                candidates.push_back(root_ / folder / include.name);
            }
        }
        std::error_code ec;
        for (const fs::path& candidate : candidates) {
            if (!fs::is_regular_file(candidate, ec)) {
                continue;
            }
            if (const std::optional<std::string> path = tree_path(candidate)) {
                return {Found::tree, *path};
            }
            const fs::path real = fs::canonical(candidate, ec);
            if (!ec && below_any(real, generated_folders())) {
                return {Found::generated, {}};
            }
            if (!ec && build_ != nullptr && below_any(real, build_->system_folders)) {
                return {Found::system, {}};
            }
            return {};  // a link out of the tree to no system header
        }
        if (build_ != nullptr) {
            for (const std::string& folder : build_->generated_folders) {
                if (fs::is_regular_file(fs::path(folder) / include.name, ec)) {
                    return {Found::generated, {}};
                }
            }
            for (const std::string& folder : build_->system_folders) {
                if (fs::is_regular_file(fs::path(folder) / include.name, ec)) {
                    return {Found::system, {}};
                }
            }
        }
        return {};
    }

    // The tree's file an include names, relative to the root; nothing when it names none.
    std::optional<std::string> tree_target(const std::string& from, const Include_line& include) const
    {
        const Target target = resolve(from, include);
        return target.found == Found::tree ? std::optional<std::string>(target.path) : std::nullopt;
    }

    static std::optional<std::string> tree_target(const Include_line& include)
    {
        return include.target.found == Found::tree ? std::optional<std::string>(include.target.path) : std::nullopt;
    }

    // The build's include folders in the tree that a file of the module (or of no module) may be
    // searched through: those of its own module, or of no module.
    const std::vector<std::string>& own_include_folders(const Module* own) const
    {
        auto found = own_include_folders_.find(own);
        if (found != own_include_folders_.end()) {
            return found->second;
        }
        std::set<std::string> folders;
        for (const Include_folder& include : build_->include_folders) {
            if (include.folder != "." && module_of_folder(include.folder) == own) {
                folders.insert(include.folder);
            }
        }
        return own_include_folders_.emplace(own, std::vector<std::string>(folders.begin(), folders.end()))
            .first->second;
    }

    // The module whose folder is, or holds, the folder.
    const Module* module_of_folder(const std::string& folder) const
    {
        const Module* module = rules_.find(folder);
        return module != nullptr ? module : rules_.owner(folder);
    }

    // An include folder in another module's folder lets a bare name reach that module's headers, which
    // the check (reading the name from the root, the search roots and the module's own folders) then
    // finds nowhere: the folder is a finding, once for each module whose compiles search it. The
    // search roots of the rules are read by the check, and so are allowed.
    void check_include_folders()
    {
        if (build_ == nullptr) {
            return;
        }
        std::set<std::pair<std::string, std::string>> reported;
        std::vector<Include_folder> sorted = build_->include_folders;
        std::sort(sorted.begin(), sorted.end(), [](const Include_folder& a, const Include_folder& b) {
            return a.source != b.source ? a.source < b.source : a.folder < b.folder;
        });
        for (const Include_folder& include : sorted) {
            const Module* into = module_of_folder(include.folder);
            const Module* own = rules_.owner(include.source);
            if (into == nullptr || into == own ||
                std::find(rules_.search_roots.begin(), rules_.search_roots.end(), include.folder) !=
                    rules_.search_roots.end()) {
                continue;
            }
            const std::string user = own != nullptr ? own->folder : include.source;
            if (!reported.emplace(user, include.folder).second) {
                continue;
            }
            findings_.push_back(
                {include.source, 0,
                 "is compiled with the include folder " + include.folder + ", which lies in " + into->folder +
                     ": a bare #include there reaches " + into->folder +
                     "'s headers by a name the check cannot credit; include them by their path from the "
                     "repository root, or list the folder on the \"search:\" line of " +
                     rules_.file});
        }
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
                const std::optional<std::string> target = tree_target(header, include);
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
            const std::optional<std::string> target = tree_target(include);
            if (!target) {
                continue;
            }
            ++summary_.includes;
            const auto fail = [&](const std::string& why) {
                findings_.push_back({path, include.line, "includes " + named(*target, include) + ": " + why});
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
    fs::path real_root_;  // the root with its links followed, against which real paths are taken
    const Rules& rules_;
    const Build_files* build_;  // null: the files with listed endings alone
    std::vector<Finding>& findings_;
    mutable std::map<const Module*, std::vector<std::string>> own_include_folders_;
    std::map<std::string, std::set<std::string>> below_;
    std::map<std::string, std::set<std::string>> listed_;  // by the listing header
    std::optional<std::set<std::string>> helper_reach_;    // the modules shared test helpers may use
    std::set<std::string> used_;                           // headers of modules that a file outside the module includes
    Check_summary summary_;
};

}  // namespace

Check_summary check_sources(const fs::path& root, const Rules& rules, std::vector<Finding>& findings,
                            const Build_files* build)
{
    fs::path normal = fs::absolute(root).lexically_normal();
    if (normal.filename().empty()) {
        normal = normal.parent_path();  // "tree/" names the same folder as "tree"
    }
    return Source_checker(normal, rules, build, findings).run();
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

Check_summary check_tree(const fs::path& root, std::vector<Finding>& findings, const Build_files* build)
{
    bool found = false;
    const Rules rules = read_rules(root, findings, &found);
    if (!found) {
        return {};
    }
    const Check_summary summary = check_sources(root, rules, findings, build);
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return summary;
}

}  // namespace layering
