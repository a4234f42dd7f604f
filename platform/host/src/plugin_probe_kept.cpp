#include "plugin_probe_kept.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "loaded_object_names.h"
#include "own_record_file.h"
#include "win/files.h"

namespace host {
namespace {

// The record's first line: a record of another layout (an earlier or a later one's) is no record to
// this one.
constexpr std::string_view passes_first_line = "lumora-host plug-in trials passed, version 5\n";

// A pass is a line for the plug-in file, ending in the number of files its load brought in, the
// loader's search path when it was tried with one, a line for each name of a library needed that the
// load took from an object loaded before it, then a line for each file brought in, in the order the
// viewer loads them:
//   ENTRY DEVICE INODE SIZE MODIFIED_S MODIFIED_NS CHANGED_S CHANGED_NS COUNT
//   search LD_LIBRARY_PATH
//   loaded NAME
//   library DEVICE INODE SIZE MODIFIED_S MODIFIED_NS CHANGED_S CHANGED_NS PATH
constexpr std::string_view search_word = "search ";
constexpr std::string_view library_word = "library ";
constexpr std::string_view loaded_word = "loaded ";

// Longest entry name a pass is kept for.
constexpr std::size_t entry_name_max_bytes = 64;

bool entry_name_fits(const char* entry)
{
    if (entry == nullptr || *entry == '\0' || std::strlen(entry) > entry_name_max_bytes) return false;
    for (const char* c = entry; *c != '\0'; ++c) {
        const bool fits = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!fits) return false;
    }
    return true;
}

// The one spelling of an identity: the lookup compares whole lines, so that a line damaged or written
// by hand in any other spelling (leading zeros, a sign, a number past the field's range) is no pass.
std::string identity_text(const Plugin_file_identity& file)
{
    return std::to_string(file.device) + ' ' + std::to_string(file.inode) + ' ' + std::to_string(file.size) + ' ' +
           std::to_string(file.modified_seconds) + ' ' + std::to_string(file.modified_nanoseconds) + ' ' +
           std::to_string(file.changed_seconds) + ' ' + std::to_string(file.changed_nanoseconds);
}

// The plug-in's line up to its count.
std::string plugin_line_start(const Plugin_file_identity& file, const char* entry)
{
    return std::string(entry) + ' ' + identity_text(file) + ' ';
}

std::string library_line(const std::string& path, const Plugin_file_identity& identity)
{
    return std::string(library_word) + identity_text(identity) + ' ' + path + '\n';
}

std::string loaded_line(const std::string& name)
{
    return std::string(loaded_word) + name + '\n';
}

// Whether a name can stand in a line of the record and be the same name when read back: not empty,
// with no line end and no NUL.
bool recordable_name(const std::string& name)
{
    return !name.empty() && name.find_first_of(std::string_view("\n\0", 2)) == std::string::npos;
}

// Whether a file's path can stand in a line of the record and name the same file when read back.
bool recordable_path(const std::string& path)
{
    return recordable_name(path) && path[0] == '/';
}

// The line of a pass that stands for the loader's search path as this process has it: the folders
// LD_LIBRARY_PATH names, which the loader looks in before the plug-in's own run path and the
// system's folders, so that a start with another value tries the plug-in again. Empty when it names
// none (unset or empty, which the loader takes alike). Nothing when it names a folder by a path
// relative to the working folder (an empty entry is the working folder itself), which a start from
// another folder would find elsewhere, or holds a line end: no pass stands for such a search path.
std::optional<std::string> search_line()
{
    const char* search = std::getenv("LD_LIBRARY_PATH");
    if (search == nullptr || *search == '\0') return std::string();
    const std::string_view folders(search);
    if (folders.find('\n') != std::string_view::npos) return std::nullopt;
    // The loader parts the folders at ':' and ';'.
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find_first_of(":;", at), folders.size());
        if (end == at || folders[at] != '/') return std::nullopt;
        at = end + 1;
    }
    return std::string(search_word).append(folders) + '\n';
}

// A pass as the record holds it: the plug-in's line, the search path's (empty when there is none),
// the lines of the names taken from objects loaded before the load, and the lines of the files
// brought in.
struct Kept_pass {
    std::string plugin_line;
    std::string search_line;
    std::vector<std::string> loaded_lines;
    std::vector<std::string> libraries;

    std::size_t bytes() const
    {
        std::size_t total = plugin_line.size() + search_line.size();
        for (const std::string& line : loaded_lines) total += line.size();
        for (const std::string& line : libraries) total += line.size();
        return total;
    }
    void append_to(std::string& text) const
    {
        text += plugin_line;
        text += search_line;
        for (const std::string& line : loaded_lines) text += line;
        for (const std::string& line : libraries) text += line;
    }
};

// The count that ends a plug-in's line, spelt as this file spells it; nothing else.
std::optional<std::size_t> library_count(const std::string& plugin_line)
{
    const std::size_t blank = plugin_line.rfind(' ');
    if (blank == std::string::npos) return std::nullopt;
    const std::string count = plugin_line.substr(blank + 1, plugin_line.size() - blank - 2);
    if (count.empty() || count.size() > 3 || count.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t value = std::stoul(count);
    if (std::to_string(value) != count || value > probe_pass_files_max) return std::nullopt;
    return value;
}

// The passes of the record, when the record is one: the user's own by own_record_file.h's rule, of
// at most probe_passes_max_bytes, starting with its first line. A pass whose lines are not all there
// (a plug-in's line without its count, fewer library lines than it counts, more names loaded before
// than a pass keeps) is left out.
std::optional<std::vector<Kept_pass>> read_passes(const std::string& passes)
{
    const Owned_fd file = open_own_record(passes);
    if (file.get() < 0) return std::nullopt;
    // One more byte than a record may hold: a larger file is refused.
    std::string text(probe_passes_max_bytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(file.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    text.resize(got);
    if (got > probe_passes_max_bytes || text.compare(0, passes_first_line.size(), passes_first_line) != 0) {
        return std::nullopt;
    }
    // Whole lines only: a last line without its end was cut short.
    std::vector<std::string> lines;
    for (std::size_t at = passes_first_line.size(), end = 0; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
        lines.push_back(text.substr(at, end + 1 - at));
    }
    std::vector<Kept_pass> kept;
    const auto starts = [&lines](std::size_t at, std::string_view word) {
        return at < lines.size() && lines[at].rfind(word, 0) == 0;
    };
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (starts(at, library_word) || starts(at, search_word) || starts(at, loaded_word)) continue;
        const auto count = library_count(lines[at]);
        if (!count) continue;
        Kept_pass pass{lines[at], {}, {}, {}};
        std::size_t next = at + 1;
        if (starts(next, search_word)) pass.search_line = lines[next++];
        for (; starts(next, loaded_word); ++next) pass.loaded_lines.push_back(lines[next]);
        for (; pass.libraries.size() < *count && starts(next, library_word); ++next) {
            pass.libraries.push_back(lines[next]);
        }
        if (pass.loaded_lines.size() > probe_pass_loaded_max || pass.libraries.size() != *count) continue;
        at = next - 1;
        kept.push_back(std::move(pass));
    }
    return kept;
}

// The path a library line names, when the file there is, looked at now, the file the line was kept
// for; with its identity.
std::optional<Loaded_file> library_unchanged(const std::string& line)
{
    // The path follows the word and the identity's seven numbers.
    std::size_t blank = 0;
    for (int field = 0; field < 8 && blank != std::string::npos; ++field) blank = line.find(' ', blank + 1);
    if (blank == std::string::npos || line.size() < blank + 3 || line[blank + 1] != '/') return std::nullopt;
    const std::string path = line.substr(blank + 1, line.size() - blank - 2);
    // A name the file system would read only up to a NUL names another file than the line.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    const auto identity = plugin_file_identity(path);
    if (!identity || library_line(path, *identity) != line) return std::nullopt;
    return Loaded_file{path, *identity};
}

// The name a loaded line names, when an object loaded in this process now is called so.
bool still_loaded(const std::string& line)
{
    const std::string name = line.substr(loaded_word.size(), line.size() - loaded_word.size() - 1);
    return recordable_name(name) && loaded_under_name(name);
}

bool changed_after(const Plugin_file_identity& file, const std::pair<std::int64_t, std::int64_t>& moment)
{
    return std::pair(file.changed_seconds, file.changed_nanoseconds) > moment;
}

// Whether `pass` is one of the file whose plug-in line starts with `start` (its entry and identity),
// kept under the search path whose line is `search`.
bool of_file(const Kept_pass& pass, const std::string& start, const std::string& search)
{
    return pass.plugin_line.rfind(start, 0) == 0 && pass.search_line == search;
}

// The record's text: `first` (when there is one), then the passes `kept` held but those of the file
// whose plug-in line starts with `start` under `search`, which it replaces, up to probe_passes_kept
// passes and probe_passes_max_bytes bytes. What another record held (damaged, or another user's) is
// dropped with it. Nothing when `first` does not fit.
std::optional<std::string> record_with(const std::vector<Kept_pass>& kept, const Kept_pass* first,
                                       const std::string& start, const std::string& search)
{
    std::string text(passes_first_line);
    const auto add = [&text](const Kept_pass& pass) {
        if (text.size() + pass.bytes() > probe_passes_max_bytes) return false;
        pass.append_to(text);
        return true;
    };
    std::size_t count = 0;
    if (first != nullptr) {
        if (!add(*first)) return std::nullopt;
        ++count;
    }
    for (const Kept_pass& other : kept) {
        if (count == probe_passes_kept) break;
        if (of_file(other, start, search)) continue;
        if (add(other)) ++count;
    }
    return text;
}

}  // namespace

std::optional<std::string> probe_passes_path()
{
    const auto folder = win::user_state_folder("LUMORA_TRIAL_DIR", "trial");
    if (!folder) return std::nullopt;
    return *folder + "/passed.txt";
}

std::optional<std::vector<Loaded_file>> probe_passed_before(const std::string& passes, const Plugin_file_identity& file,
                                                            const char* entry)
{
    const auto search = search_line();
    if (!entry_name_fits(entry) || !search) return std::nullopt;
    const auto kept = read_passes(passes);
    if (!kept) return std::nullopt;
    const std::string start = plugin_line_start(file, entry);
    for (const Kept_pass& pass : *kept) {
        if (pass.plugin_line != start + std::to_string(pass.libraries.size()) + '\n' || pass.search_line != *search ||
            !std::all_of(pass.loaded_lines.begin(), pass.loaded_lines.end(), still_loaded)) {
            continue;
        }
        std::vector<Loaded_file> libraries;
        for (const std::string& line : pass.libraries) {
            auto library = library_unchanged(line);
            if (!library) break;
            libraries.push_back(std::move(*library));
        }
        if (libraries.size() == pass.libraries.size()) return libraries;
    }
    return std::nullopt;
}

bool keep_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry,
                     const std::vector<Loaded_file>& brought_in, const std::timespec& now,
                     const std::vector<std::string>& taken_loaded)
{
    const auto settled = std::pair(static_cast<std::int64_t>(now.tv_sec) - probe_pass_settle.count(),
                                   static_cast<std::int64_t>(now.tv_nsec));
    const auto search = search_line();
    if (!entry_name_fits(entry) || !search || changed_after(file, settled) ||
        brought_in.size() > probe_pass_files_max || taken_loaded.size() > probe_pass_loaded_max ||
        !std::all_of(taken_loaded.begin(), taken_loaded.end(), recordable_name)) {
        return false;
    }
    const std::string start = plugin_line_start(file, entry);
    Kept_pass pass{start + std::to_string(brought_in.size()) + '\n', *search, {}, {}};
    for (const std::string& name : taken_loaded) pass.loaded_lines.push_back(loaded_line(name));
    for (const Loaded_file& library : brought_in) {
        if (!recordable_path(library.path) || changed_after(library.identity, settled)) return false;
        pass.libraries.push_back(library_line(library.path, library.identity));
    }
    const auto text = record_with(read_passes(passes).value_or(std::vector<Kept_pass>()), &pass, start, *search);
    return text && replace_own_record(passes, *text);
}

void forget_probe_pass(const std::string& passes, const Plugin_file_identity& file, const char* entry)
{
    const auto search = search_line();
    if (!entry_name_fits(entry) || !search) return;
    const auto kept = read_passes(passes);
    const std::string start = plugin_line_start(file, entry);
    if (!kept || std::none_of(kept->begin(), kept->end(),
                              [&](const Kept_pass& pass) { return of_file(pass, start, *search); })) {
        return;
    }
    const auto text = record_with(*kept, nullptr, start, *search);
    if (text) static_cast<void>(replace_own_record(passes, *text));
}

Probe_result plugin_probe_unless_passed(const std::string& path, const char* entry, const Load_first& load_first,
                                        Kept_pass_use use)
{
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto passes = probe_passes_path();
    const auto before = plugin_file_identity(path);
    if (passes && use == Kept_pass_use::taken) {
        remove_left_new_files(*passes);
        if (before) {
            if (auto libraries = probe_passed_before(*passes, *before, entry)) {
                Probe_result passed{Probe_verdict::loads, {}, std::move(libraries)};
                passed.passed_before = true;
                return passed;
            }
        }
    }
    Probe_result result = plugin_probe(path, entry);
    bool kept = false;
    if (result.verdict == Probe_verdict::loads && before && result.brought_in) {
        // What was tried may not be what is there when a file changed meanwhile: it is tried again.
        bool unchanged = plugin_file_identity(path) == before;
        for (const Loaded_file& library : *result.brought_in) {
            unchanged = unchanged && plugin_file_identity(library.path) == library.identity;
        }
        kept = unchanged && load_first(*result.brought_in) && passes &&
               keep_probe_pass(*passes, *before, entry, *result.brought_in, now, result.taken_loaded);
    }
    // The trial tried afresh is the newer record: unless it ran short of storage or the process's
    // limits, which says nothing of the plug-in, a pass it did not keep anew goes.
    if (use == Kept_pass_use::tried_afresh && !kept && !result.short_of_storage && passes && before) {
        forget_probe_pass(*passes, *before, entry);
    }
    return result;
}

}  // namespace host
