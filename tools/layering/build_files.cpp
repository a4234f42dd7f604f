// Reading the build's file list.
#include "tools/layering/build_files.h"

#include "tools/layering/run_program.h"

#include <algorithm>

namespace layering {

namespace {

// Keeps empty fields, so that the caller can refuse them: "a\t\tb" gives "a", "" and "b", and a
// tab at the end gives a last empty field. The result holds at least one field, even for an empty
// line.
std::vector<std::string> tab_fields(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return out;
        }
        start = tab + 1;
    }
}

}  // namespace

// Adds to what `out` already holds and stops at the first line it cannot read; entries from the
// lines before it stay in `out`.
bool parse_build_files(std::string_view text, Build_files& out, std::string& error)
{
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further line break find gives npos, the largest value, and min turns it into
        // the end of the text, so a last line without '\n' is read too.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // After the last line this is beyond text.size(), which ends the loop.
        start = end + 1;
        ++number;
        if (line.empty()) {
            // Blank lines are skipped but counted, so the number in an error matches the lister's
            // output.
            continue;
        }
        const std::vector<std::string> fields = tab_fields(line);
        const bool has_empty =
            std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
        // Safe to index, since tab_fields returns at least one field.
        const std::string& kind = fields[0];
        if (!has_empty && fields.size() == 2 && kind == "source") {
            // The sets merge a path listed twice; the vectors below keep repeats and the order of
            // the lines.
            out.sources.insert(fields[1]);
        } else if (!has_empty && fields.size() == 2 && kind == "header") {
            out.headers.insert(fields[1]);
        } else if (!has_empty && fields.size() == 3 && kind == "include") {
            out.include_folders.push_back({fields[1], fields[2]});
        } else if (!has_empty && fields.size() == 3 && kind == "forced") {
            out.forced_includes.push_back({fields[1], fields[2]});
        } else if (!has_empty && fields.size() == 2 && kind == "system") {
            out.system_folders.push_back(fields[1]);
        } else if (!has_empty && fields.size() == 2 && kind == "generated") {
            out.generated_folders.push_back(fields[1]);
        } else {
            error = "line " + std::to_string(number) + " of the build's file list cannot be read: \"" +
                    std::string(line) + "\"";
            return false;
        }
    }
    return true;
}

bool read_build_files(const std::filesystem::path& root, const std::filesystem::path& build, Build_files& out,
                      std::string& error)
{
    std::string text;
    // When the run fails nothing is parsed: `out` stays as it was, and `error` is left to
    // run_capture.
    if (!run_capture({"python3", (root / "scripts" / "build_files.py").string(), build.string()}, text, error)) {
        return false;
    }
    return parse_build_files(text, out, error);
}

}  // namespace layering
