// The viewer's check of a plug-in file before the dynamic loader sees it, on any bytes: it reads only
// what the file holds, whatever its headers claim, and passes a file only when its ELF header
// starts it.
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_scratch.h"
#include "plugin_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz_scratch::File input(fuzz_scratch::folder("plugin_file") + "plugin.api");
    if (!input.replace(data, size)) {
        return 0;
    }
    if (!host::plugin_file_fault(input.path()) && (size < SELFMAG || std::memcmp(data, ELFMAG, SELFMAG) != 0)) {
        std::abort();
    }
    return 0;
}
