// lumora_rc: compiles a resource script into a C++ source holding the module's resource directory.
//
//     lumora_rc script.rc output.cpp [depfile]
//
// The depfile (Make syntax) lists the script and every file it names, so that the build compiles
// the script again when a bitmap or stamp changes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/rc/rc_emit.h"
#include "tools/rc/rc_model.h"
#include "tools/rc/rc_parser.h"

namespace {

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw rc::Rc_error(path + ": cannot be read");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes through a temporary name, so that a failed run leaves no half-written output behind.
void write_file(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw rc::Rc_error(path + ": cannot be written");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        throw rc::Rc_error(path + ": cannot be written");
    }
}

std::string escape_make(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if (c == ' ' || c == '#' || c == '\\') {
            out.push_back('\\');
        } else if (c == '$') {
            out.push_back('$');
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: lumora_rc script.rc output.cpp [depfile]\n";
        return 2;
    }
    const std::string script = argv[1];
    const std::string output = argv[2];
    try {
        const std::vector<std::uint8_t> bytes = read_file(script);
        const std::string source(bytes.begin(), bytes.end());
        const std::size_t slash = script.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : script.substr(0, slash);
        const rc::Compiled_script compiled = rc::compile_script(source, script, folder, read_file);
        write_file(output, rc::emit_directory(compiled.resources, script));
        if (argc == 4) {
            std::string deps = escape_make(output) + ": " + escape_make(script);
            for (const std::string& input : compiled.inputs) {
                deps += " \\\n  " + escape_make(input);
            }
            write_file(argv[3], deps + "\n");
        }
    } catch (const rc::Rc_error& error) {
        std::cerr << "lumora_rc: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
