// The viewer's record of plug-in files that passed their trial load, on any bytes: a pass counts only
// where the record holds, byte for byte, the lines the viewer writes for it, and a pass kept into a
// record of those bytes is found there afterwards. Each input is tried with the loader's search path
// unset and set. "@LIB@" in the input stands for the identity and name of a real file of the scratch
// folder, so that library lines can name a file that is there and is the same file still.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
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

// Whether the record holds a pass of the file whose line starts with `start` (after a line end), kept
// under `search_line`, as the viewer writes it: its count N, the search line, then N lines of the
// scratch library (the one file a library line can name and still be the same file).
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
        std::string expected = search_line;
        for (std::size_t n = 0; n < count; ++n) expected += library_line;
        if (record.substr(past + 1, expected.size()) == expected) return true;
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
    if (!input.replace(reinterpret_cast<const std::uint8_t*>(record.data()), record.size())) {
        return 0;
    }
    try_record(record, input, nullptr);
    try_record(record, input, "/opt/fuzz/lib");
    return 0;
}
