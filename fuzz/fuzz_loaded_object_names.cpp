// The names a loaded object's dynamic section carries, read from any bytes laid out as the loader
// would have mapped a plug-in file: whatever the headers and the dynamic section claim, the reader
// reads nothing outside the image, and what it gives are names the image holds, within its limits.
//
// Input: a byte of flags (1: the string table's address is moved by the image's address, as the
// loader moves it in place), a byte giving the number of program headers (up to 8), the headers, then
// the image. The image is all that is mapped, so a readable loadable segment is cut to it; the other
// headers stay as they come.
#include <elf.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loaded_object_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t headers_max = 8;
    if (size < 2) return 0;
    const bool moved_in_place = (data[0] & 1) != 0;
    const std::size_t count = data[1] % (headers_max + 1);
    data += 2;
    size -= 2;
    if (size / sizeof(ElfW(Phdr)) < count) return 0;
    std::vector<ElfW(Phdr)> headers(count);
    if (count != 0) std::memcpy(headers.data(), data, count * sizeof(ElfW(Phdr)));
    data += count * sizeof(ElfW(Phdr));
    size -= count * sizeof(ElfW(Phdr));

    // Exactly the image's size, so that a read past its end is caught by the sanitizers.
    const std::unique_ptr<char[]> image(new char[size + (size == 0 ? 1 : 0)]);
    if (size != 0) std::memcpy(image.get(), data, size);
    const auto base = reinterpret_cast<ElfW(Addr)>(image.get());
    for (ElfW(Phdr) & header : headers) {
        if (header.p_type != PT_LOAD || (header.p_flags & PF_R) == 0) continue;
        if (header.p_vaddr > size) header.p_vaddr = size;
        if (header.p_memsz > size - header.p_vaddr) header.p_memsz = size - header.p_vaddr;
    }
    if (moved_in_place) {
        for (std::size_t at = 0; size - at >= sizeof(ElfW(Dyn)); at += sizeof(ElfW(Dyn))) {
            ElfW(Dyn) entry;
            std::memcpy(&entry, image.get() + at, sizeof entry);
            if (entry.d_tag != DT_STRTAB) continue;
            entry.d_un.d_ptr += base;
            std::memcpy(image.get() + at, &entry, sizeof entry);
        }
    }

    const auto names = host::loaded_object_names(base, headers.data(), headers.size());
    if (!names) return 0;
    if (names->needed.size() > host::loaded_object_needs_max) std::abort();
    const auto held = [&](const std::string& name) {
        return name.size() <= host::loaded_object_name_max && name.find('\0') == std::string::npos &&
               (name.empty() || ::memmem(image.get(), size, name.data(), name.size()) != nullptr);
    };
    if (!held(names->own)) std::abort();
    for (const std::string& name : names->needed) {
        if (!held(name)) std::abort();
    }
    return 0;
}
