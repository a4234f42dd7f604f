// The viewer's record of plug-in files that passed their trial load, on any bytes: a pass counts only
// where the record holds, byte for byte, the lines the viewer writes for it, and a pass kept into a
// record of those bytes is found there afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "plugin_probe_kept.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("probe_passes") + "passed.txt");
    if (!input.replace(data, size)) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const host::Plugin_file_identity file{1, 2, 3, 4, 5, 6, 7};
    // The line of a pass of that file without files brought in: its only spelling.
    const bool holds_line = bytes.find("\nPlugInMain 1 2 3 4 5 6 7 0\n") != std::string_view::npos;
    if (host::probe_passed_before(input.path(), file, "PlugInMain") && !holds_line) {
        std::abort();
    }
    // The pass is kept by writing a new record in the old one's place: into a copy of the bytes.
    static const std::string kept = fuzz_scratch::folder("probe_passes") + "kept.txt";
    std::ofstream(kept, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    const std::timespec later{100, 0};
    const host::Plugin_file_identity other{1, 9, 3, 4, 5, 6, 7};
    if (host::keep_probe_pass(kept, other, "PlugInMain", {}, later) &&
        !host::probe_passed_before(kept, other, "PlugInMain")) {
        std::abort();
    }
    return 0;
}
