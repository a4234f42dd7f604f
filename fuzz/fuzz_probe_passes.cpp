// The viewer's record of plug-in files that passed their trial load, on any bytes: a pass counts only
// where the record holds, byte for byte, the lines the viewer writes for it, and a pass kept into a
// record of those bytes is found there afterwards. Each input is tried with the loader's search path
// unset and set. "@LIB@" in the input stands for the identity and name of a real file of the scratch
// folder, so that library lines can name a file that is there and is the same file still, and "@DIR@"
// for the scratch folder, which a folder line may name (it holds that file itself).
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "loaded_object_names.h"
#include "plugin_probe_kept.h"

namespace {

const std::string& scratch()
{
    return fuzz_scratch::folder("probe_passes");
}

// The scratch file a library line may name, and the line's text after "library ".
const host::Loaded_file& library()
{
    static const host::Loaded_file made = [] {
        const std::string path = scratch() + "libfuzz.so";
        std::ofstream(path, std::ios::binary) << "a library";
        return host::Loaded_file{path, host::plugin_file_identity(path).value_or(host::Plugin_file_identity{})};
    }();
    return made;
}

std::string library_text()
{
    const host::Plugin_file_identity& f = library().identity;
    return std::to_string(f.device) + ' ' + std::to_string(f.inode) + ' ' + std::to_string(f.size) + ' ' +
           std::to_string(f.modified_seconds) + ' ' + std::to_string(f.modified_nanoseconds) + ' ' +
           std::to_string(f.changed_seconds) + ' ' + std::to_string(f.changed_nanoseconds) + ' ' + library().path;
}

// The scratch folder, without the '/' at its end.
std::string scratch_folder()
{
    return scratch().substr(0, scratch().size() - 1);
}

// Whether the record holds a pass of the file whose line starts with `start` (after a line end), kept
// under `search_line`, as the viewer writes it: its count N, the search line, lines of names loaded
// before that an object of this process answers to (64 at most), then N lines of the scratch library
// (the one file a library line can name and still be the same file).
bool holds_pass(std::string_view record, const std::string& start, const std::string& search_line)
{
    const std::string library_line = "library " + library_text() + "\n";
    for (std::size_t at = record.find(start); at != std::string_view::npos; at = record.find(start, at + 1)) {
        std::size_t count = 0;
        std::size_t past = at + start.size();
        for (; past < record.size() && record[past] >= '0' && record[past] <= '9' && count < 1000; ++past) {
            count = count * 10 + static_cast<std::size_t>(record[past] - '0');
        }
        if (past == at + start.size() || past >= record.size() || record[past] != '\n') continue;
        std::string_view rest = record.substr(past + 1);
        bool holds = rest.substr(0, search_line.size()) == search_line;
        rest.remove_prefix(holds ? search_line.size() : 0);
        // A last line without its end was cut short: the reader drops it.
        for (std::size_t names = 0;
             holds && rest.substr(0, 7) == "loaded " && rest.find('\n') != std::string_view::npos; ++names) {
            const std::size_t end = rest.find('\n');
            const std::string_view name = rest.substr(7, end - 7);
            holds = names < 64 && !name.empty() && name.find('\0') == std::string_view::npos &&
                    host::loaded_under_name(name);
            rest.remove_prefix(holds ? end + 1 : 0);
        }
        for (std::size_t n = 0; holds && n < count; ++n) {
            holds = rest.substr(0, library_line.size()) == library_line;
            rest.remove_prefix(holds ? library_line.size() : 0);
        }
        if (holds) return true;
    }
    return false;
}

void try_record(const std::string& record, const fuzz_scratch::File& input, const char* search)
{
    if (search != nullptr) {
        setenv("LD_LIBRARY_PATH", search, 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
    const std::string search_line = search != nullptr ? std::string("search ") + search + "\n" : std::string();
    // Two files: a pass of either counts only as the viewer writes it, without files brought in or with
    // the scratch library.
    for (const std::int64_t changed : {7, 8}) {
        const host::Plugin_file_identity file{1, 2, 3, 4, 5, 6, changed};
        if (host::probe_passed_before(input.path(), file, "PlugInMain") &&
            !holds_pass(record, "\nPlugInMain 1 2 3 4 5 6 " + std::to_string(changed) + ' ', search_line)) {
            std::abort();
        }
    }
    // The pass is kept by writing a new record in the old one's place: into a copy of the bytes.
    static const std::string kept = scratch() + "kept.txt";
    std::ofstream(kept, std::ios::binary | std::ios::trunc)
        .write(record.data(), static_cast<std::streamsize>(record.size()));
    // Well after the scratch library last changed.
    const std::timespec later{static_cast<std::time_t>(library().identity.changed_seconds + 100), 0};
    const host::Plugin_file_identity other{1, 9, 3, 4, 5, 6, 7};
    if (host::keep_probe_pass(kept, other, "PlugInMain", {library()}, later) &&
        !host::probe_passed_before(kept, other, "PlugInMain")) {
        std::abort();
    }
    // ... and with a name taken from an object loaded before, which this process has loaded.
    const host::Plugin_file_identity third{1, 10, 3, 4, 5, 6, 7};
    if (host::keep_probe_pass(kept, third, "PlugInMain", {library()}, later, {"libc.so.6"}) &&
        !host::probe_passed_before(kept, third, "PlugInMain")) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(scratch() + "passed.txt");
    std::string record(reinterpret_cast<const char*>(data), size);
    const std::string text = library_text();
    for (std::size_t at = 0; (at = record.find("@LIB@", at)) != std::string::npos; at += text.size()) {
        record.replace(at, 5, text);
    }
    const std::string folder = scratch_folder();
    for (std::size_t at = 0; (at = record.find("@DIR@", at)) != std::string::npos; at += folder.size()) {
        record.replace(at, 5, folder);
    }
    if (!input.replace(reinterpret_cast<const std::uint8_t*>(record.data()), record.size())) {
        return 0;
    }
    try_record(record, input, nullptr);
    try_record(record, input, "/opt/fuzz/lib");
    return 0;
}
