#include "plugin_file_check.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace host {
namespace {

// The machine code of the objects this program can load.
#if defined(__x86_64__)
constexpr unsigned this_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_machine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned this_machine = EM_386;
#elif defined(__riscv)
constexpr unsigned this_machine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned this_machine = EM_PPC64;
#else
#error "the ELF machine code of this build is not listed"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char this_byte_order = ELFDATA2LSB;
#else
constexpr unsigned char this_byte_order = ELFDATA2MSB;
#endif
constexpr unsigned char this_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Whether `size` bytes from `offset` lie inside a file of `file_size` bytes (subtraction form: no sum
// can wrap).
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) noexcept
{
    return offset <= file_size && size <= file_size - offset;
}

// Reads exactly `size` bytes at `offset`; false when the file cannot give them.
bool read_at(std::ifstream& in, void* out, std::size_t size, std::uint64_t offset)
{
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<bool>(in);
}

}  // namespace

std::optional<std::string> plugin_file_fault(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const std::uint64_t file_size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) return std::nullopt;

    ElfW(Ehdr) header{};
    if (!inside(0, sizeof header, file_size) || !read_at(in, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return "it is not an ELF file";
    }
    if (header.e_ident[EI_CLASS] != this_class || header.e_ident[EI_DATA] != this_byte_order ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT ||
        header.e_machine != this_machine) {
        return "it is an ELF file for another kind of machine";
    }
    if (header.e_type != ET_DYN) return "it is an ELF file but not a shared object";
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
        !inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), file_size)) {
        return "its program headers are damaged or lie past the end of the file";
    }
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!read_at(in, segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) {
        return "its program headers cannot be read";
    }
    bool loadable = false;
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type != PT_LOAD) continue;
        loadable = true;
        if (!inside(segment.p_offset, segment.p_filesz, file_size)) {
            return "a loadable segment ends past the end of the file (" + std::to_string(file_size) +
                   " bytes): the file is cut short";
        }
    }
    if (!loadable) return "it has no loadable segment";
    return std::nullopt;
}

}  // namespace host
