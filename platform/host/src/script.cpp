// The script of viewer actions that `lumora-host run` reads: one action per line, '#' comments.
#include <charconv>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/viewer.h"

namespace host {

namespace {

bool to_int(const std::string& text, std::int32_t& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool to_double(const std::string& text, double& out)
{
    std::istringstream in(text);
    in >> out;
    return !in.fail() && in.eof();
}

enum class Line_result { next, failed, finished };

// A line taken apart into its words; `why` says what cannot be read when it is not empty. `text` is
// the line without its comment, as messages quote it.
struct Line_words {
    std::vector<std::string> words;
    std::string text;
    std::string why;
};

// Words are separated by white space, and '#' outside a quoted word starts a comment. A word that
// begins with a double quote runs to the next one that is not escaped, and may hold spaces, tabs and
// '#' (the file names of print shops hold spaces): inside it \" stands for a double quote and \\ for
// a backslash; any other backslash stands for itself, so that Windows-form paths need no doubling. A
// quoted word ends at its closing quote, and is never empty (`""` names no file).
Line_words split_line(const std::string& line)
{
    Line_words result;
    std::size_t at = 0;
    // The white space of the C locale, a CR before the line end among it.
    const auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < line.size()) {
        if (is_space(line[at])) {
            ++at;
            continue;
        }
        if (line[at] == '#') break;
        std::string word;
        if (line[at] != '"') {
            while (at < line.size() && !is_space(line[at]) && line[at] != '#') word += line[at++];
            result.words.push_back(std::move(word));
            continue;
        }
        const std::size_t opened = at++;
        bool closed = false;
        while (at < line.size() && !closed) {
            const char c = line[at++];
            if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
                word += line[at++];
            } else if (c == '"') {
                closed = true;
            } else {
                word += c;
            }
        }
        if (!closed) {
            result.text = line;
            result.why = "the quote at byte " + std::to_string(opened + 1) + " is not closed";
            return result;
        }
        if (at < line.size() && !is_space(line[at]) && line[at] != '#') {
            result.text = line;
            result.why = "the quoted word goes on after its closing quote at byte " + std::to_string(at);
            return result;
        }
        if (word.empty()) {
            result.text = line;
            result.why = "the quoted word at byte " + std::to_string(opened + 1) + " is empty";
            return result;
        }
        result.words.push_back(std::move(word));
    }
    result.text = line.substr(0, at);
    return result;
}

// Reads and runs the script's next line.
Line_result run_line(Viewer& viewer, std::istream& script, std::vector<char>& buffer, int number, std::ostream& err)
{
    script.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A failed read (the stream's buffer reports it, or memory ran out) is no end of the script:
    // what follows it would silently not run.
    if (script.bad()) {
        err << "lumora-host: cannot read line " << number << " of the script\n";
        return Line_result::failed;
    }
    if (script.fail()) {
        if (script.eof() && script.gcount() == 0) return Line_result::finished;
        err << "lumora-host: line " << number << ": longer than " << script_max_line_bytes << " bytes\n";
        return Line_result::failed;
    }
    // The line end was taken out with the line unless the script ended first.
    const auto taken = static_cast<std::size_t>(script.gcount());
    const std::string_view read(buffer.data(), script.eof() ? taken : taken - 1);
    auto bad = [&](const char* why) {
        err << "lumora-host: line " << number << ": " << why << '\n';
        return Line_result::failed;
    };
    // Paths reach the system as C strings, which end at the first NUL byte: a word holding one would
    // open or write another file than the one it spells. A script is text; such a line is refused.
    if (const std::size_t nul = read.find('\0'); nul != std::string_view::npos) {
        return bad(("holds a NUL byte (byte " + std::to_string(nul + 1) + "); it is not run").c_str());
    }
    const Line_words split = split_line(std::string(read));
    const std::string& line = split.text;
    if (!split.why.empty()) return bad((split.why + " in '" + line + "'").c_str());
    const std::vector<std::string>& args = split.words;
    if (args.empty()) return Line_result::next;
    const std::string& verb = args[0];
    std::int32_t a = 0;
    std::int32_t b = 0;
    double x = 0;
    double y = 0;
    bool ok = true;
    if (verb == "open" && args.size() == 2) {
        ok = viewer.open(args[1]);
    } else if (verb == "activate" && args.size() == 2 && to_int(args[1], a)) {
        ok = viewer.activate(a - 1);
    } else if (verb == "close" && args.size() == 1) {
        ok = viewer.close();
    } else if (verb == "page" && args.size() == 2 && to_int(args[1], a)) {
        ok = viewer.go_to_page(a);
    } else if (verb == "zoom" && args.size() == 2 && to_double(args[1], x)) {
        ok = viewer.set_zoom(x);
    } else if (verb == "scroll" && args.size() == 3 && to_double(args[1], x) && to_double(args[2], y)) {
        ok = viewer.scroll(x, y);
    } else if (verb == "command" && args.size() == 2 && to_int(args[1], a)) {
        ok = viewer.command(a);
    } else if (verb == "button" && args.size() == 2) {
        ok = viewer.button(args[1]);
    } else if (verb == "tool" && args.size() == 2) {
        ok = viewer.select_tool(args[1]);
    } else if (verb == "click" && (args.size() == 3 || args.size() == 5) && to_int(args[1], a) && to_int(args[2], b)) {
        std::optional<std::pair<std::int32_t, std::int32_t>> drag;
        std::int32_t c = 0;
        std::int32_t d = 0;
        if (args.size() == 5) {
            if (!to_int(args[3], c) || !to_int(args[4], d)) return bad("click X Y [X2 Y2]");
            drag = std::make_pair(c, d);
        }
        ok = viewer.click(a, b, drag);
    } else if (verb == "draw" && args.size() == 1) {
        ok = viewer.draw();
    } else if (verb == "pump" && args.size() == 2 && to_int(args[1], a) && a >= 0) {
        ok = viewer.pump(static_cast<std::uint32_t>(a));
    } else if (verb == "pref" && args.size() == 3) {
        ok = viewer.preference_changed(args[1], args[2]);
    } else if (verb == "answer" && args.size() == 2 && to_int(args[1], a)) {
        ok = viewer.answer_next_alert(a);
    } else if (verb == "save" && args.size() <= 2) {
        ok = viewer.save(args.size() == 2 ? args[1] : std::string());
    } else if (verb == "menus" && args.size() == 1) {
        ok = viewer.print_menus();
    } else if (verb == "toolbar" && args.size() == 1) {
        ok = viewer.print_toolbar();
    } else if (verb == "annots" && args.size() == 1) {
        ok = viewer.print_annots();
    } else if (verb == "quit" && args.size() == 1) {
        if (!viewer.quit()) return bad("the action failed");
        return Line_result::finished;
    } else if (verb == "undo" && args.size() == 1) {
        ok = viewer.undo();
    } else if (verb == "redo" && args.size() == 1) {
        ok = viewer.redo();
    } else {
        return bad(("cannot read '" + line + "'").c_str());
    }
    if (!ok) return bad("the action failed");
    return Line_result::next;
}

}  // namespace

int run_script(Viewer& viewer, std::istream& script, std::ostream& err)
{
    // One byte more than a line may hold: a line that fills it never met its end.
    std::vector<char> buffer(script_max_line_bytes + 1);
    for (int number = 1;; ++number) {
        Line_result result = Line_result::failed;
        // Storage running out in the reading of a line is that line's failure; in its action, the
        // action's (Viewer's actions answer false).
        try {
            result = run_line(viewer, script, buffer, number, err);
        } catch (const std::bad_alloc&) {
            err << "lumora-host: line " << number << ": out of memory: reading the line failed\n";
        }
        if (result == Line_result::failed) return 2;
        if (result == Line_result::finished) return 0;
    }
}

}  // namespace host
