// The message compiler's file loop: lines from the outermost file and its includes, one at a time,
// through the grammar.
#include "rtl/text/message_compiler.h"

#include <memory>
#include <string>
#include <vector>

#include "rtl/text/fao_format.h"
#include "rtl/text/message_compiler_internal.h"
#include "rtl/text/text_ops_internal.h"

namespace {

using msg_compiler::Line_reader;

constexpr char16_t open_failed_format[] = u"Failed to open message file !AS.\n";
constexpr char16_t include_limit_format[] = u"Message file !AS not included: too many nested or repeated includes.\n";

// One entry of the stack of open files. Each keeps its own reader position and line count, so a
// file that includes another carries on where it stopped.
struct Open_file {
    String_desc name{dsc_type_w};
    Line_reader reader;
    std::uint32_t line_number = 0;
};

// A file opened under the name, or null when it cannot be opened.
std::unique_ptr<Open_file> open_file(std::u16string_view name)
{
    auto file = std::make_unique<Open_file>();
    text_ops::assign_units<char16_t>(&file->name, std::span<const char16_t>(name));
    if (!file->reader.open(&file->name)) {
        return nullptr;
    }
    return file;
}

// The folder part of a path: through its last "\", "/" or ":" (empty when it has none).
std::u16string folder_of(std::u16string_view path)
{
    // "C:\msg\a.msg" gives "C:\msg\", "C:a.msg" gives "C:", and a bare "a.msg" gives an empty
    // folder, which leaves include names as written.
    const auto end = path.find_last_of(u"\\/:");
    return end == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, end + 1));
}

void report(String_desc* error_text, const char16_t* format, const String_desc* name)
{
    if (error_text != nullptr) {
        fao_format_w(error_text, format, name);
    }
}

}  // namespace

int msg_compile_file(const String_desc* file_name, String_desc* error_text, Msg_message_callback on_message,
                     Msg_line_callback on_line, void* context)
{
    // A null or non-16-bit descriptor becomes an empty name and takes the same path through
    // open_file as any other.
    const auto name_units = file_name != nullptr && file_name->type == dsc_type_w ? text_ops::units<char16_t>(file_name)
                                                                                  : std::span<const char16_t>();
    const std::u16string outer_name(name_units.begin(), name_units.end());
    std::unique_ptr<Open_file> outer = open_file(outer_name);
    if (outer == nullptr) {
        const String_desc shown = text_ops::view_of<char16_t>(name_units);
        report(error_text, open_failed_format, &shown);
        return 0;
    }
    // Include names are relative to the outermost file, however deep the include that names them.
    const std::u16string folder = folder_of(outer_name);

    // The last element is the file being read; popping it resumes its includer on the line after
    // the include.
    std::vector<std::unique_ptr<Open_file>> files;
    files.push_back(std::move(outer));
    msg_compiler::Line_context grammar;
    grammar.on_message = on_message;
    grammar.callback_context = context;
    std::size_t includes = 0;
    std::u16string line;
    while (!files.empty()) {
        Open_file& file = *files.back();
        bool overlong = false;
        const Line_reader::Result result = file.reader.next(line, overlong);
        if (result == Line_reader::Result::error) {
            // A read error abandons the includers still open as well, yet the result stays 1
            // because the outermost file was opened.
            break;
        }
        if (result == Line_reader::Result::end) {
            files.pop_back();
            continue;
        }
        ++file.line_number;
        // An overlong line skips parse_line, so it needs this preset status and these resets:
        // after an include's .END, a stale end flag would also close the includer.
        Cond_value status = cond_parse_syntax;
        grammar.include_pending = false;
        grammar.end = false;
        if (!overlong) {
            status = msg_compiler::parse_line(grammar, line);
        }

        std::unique_ptr<Open_file> include;
        if (cond_ok(status) && grammar.include_pending) {
            const std::u16string path = folder + grammar.include_name;
            // The size counts the outermost file, so a file that includes itself is refused once
            // ten are open. The total counts only includes that did open.
            if (files.size() >= msg_include_depth_max || includes >= msg_include_total_max) {
                const String_desc shown = text_ops::view_of<char16_t>(path);
                report(error_text, include_limit_format, &shown);
                status = cond_include_limit;
            } else {
                include = open_file(path);
                // The status stays successful here; only the error text tells of the failure.
                if (include == nullptr) {
                    const String_desc shown = text_ops::view_of<char16_t>(path);
                    report(error_text, open_failed_format, &shown);
                } else {
                    ++includes;
                }
            }
        }
        if (on_line != nullptr) {
            // Must come before the stack changes: popping destroys the file whose name is passed.
            // It also reports an include line ahead of the included file's own lines.
            on_line(context, status, &file.name, file.line_number, line);
        }
        if (include != nullptr) {
            files.push_back(std::move(include));
        } else if (grammar.end) {
            // Closes only the current file, so .END inside an include returns to its includer.
            files.pop_back();
        }
    }
    return 1;
}
