#include "plugin_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "owned_fd.h"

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

// The most address space a process of this machine has for its own: 128 TiB where pointers are 64
// bits wide (the lower half of x86-64's 48-bit addresses; the usual layouts of other 64-bit machines
// give no less), all of it where they are 32 bits wide.
constexpr std::uint64_t process_address_space = sizeof(void*) == 8 ? std::uint64_t{1} << 47 : std::uint64_t{1} << 32;

// Whether `size` bytes from `offset` lie inside a file of `file_size` bytes (subtraction form: no sum
// can wrap).
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) noexcept
{
    return offset <= file_size && size <= file_size - offset;
}

// Reads exactly `size` bytes at `offset`; false when the file cannot give them.
bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset)
{
    auto* at = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t count = ::pread(fd, at, size, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        at += count;
        size -= static_cast<std::size_t>(count);
        offset += static_cast<std::uint64_t>(count);
    }
    return true;
}

std::optional<std::string> not_a_file(const struct stat& info)
{
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return S_ISDIR(info.st_mode) ? "it is a folder, not a plug-in file" : "it is not a regular file";
}

}  // namespace

std::optional<std::string> plugin_file_fault(const std::string& path)
{
    // A pipe would hold the loader's open until a writer came, for good; a device is no plug-in. They
    // are refused by name, then again once opened (without waiting) should one have taken the name's
    // place in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (auto fault = not_a_file(info)) return fault;
    const Owned_fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) return std::nullopt;
    if (auto fault = not_a_file(info)) return fault;
    if (info.st_size < 0) return std::nullopt;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    const int in = file.get();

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
    ElfW(Addr) first_start = 0;   // where the memory of the first loadable segment starts
    ElfW(Addr) previous_end = 0;  // where the memory of the loadable segment before ends
    for (const ElfW(Phdr) & segment : segments) {
        if (segment.p_type != PT_LOAD) continue;
        if (!inside(segment.p_offset, segment.p_filesz, file_size)) {
            return "a loadable segment ends past the end of the file (" + std::to_string(file_size) +
                   " bytes): the file is cut short";
        }
        // The loader reserves the object's memory by the memory sizes and maps each segment by its
        // file size: a segment larger in the file maps over whatever lies past the reservation, in
        // silence or with a crash. The ELF format does not allow it (System V ABI, program header).
        if (segment.p_memsz < segment.p_filesz) {
            return "a loadable segment is larger in the file than in memory: the file is damaged";
        }
        // The loader reserves the object's memory from the start of the first loadable segment listed
        // to the end of the last one listed, then maps each segment, and its memory past its file
        // bytes as fresh pages, at fixed addresses: a segment whose memory runs into the next one's,
        // or segments out of order, put pages past the reservation, over whatever is mapped there.
        // The format lists the segments in ascending order of address; linkers do not let their
        // memory overlap.
        if ((loadable && segment.p_vaddr < previous_end) ||
            segment.p_memsz > std::numeric_limits<ElfW(Addr)>::max() - segment.p_vaddr) {
            return "its loadable segments overlap or are out of order: the file is damaged";
        }
        if (!loadable) first_start = segment.p_vaddr;
        previous_end = segment.p_vaddr + segment.p_memsz;
        loadable = true;
    }
    if (!loadable) return "it has no loadable segment";
    // The loader reserves the whole span at once; one larger than a process's address space can never
    // be had, and the loader says no more of it than of a mapping refused under a limit.
    if (previous_end - first_start > process_address_space) {
        return "its loadable segments span more memory than a process has (" +
               std::to_string(previous_end - first_start) + " bytes): the file is damaged";
    }
    // The loader maps a file's code to run it, which such a file system refuses, in words that tell
    // no more than a mapping refused for want of address space.
    struct statvfs place {};
    if (::fstatvfs(in, &place) == 0 && (place.f_flag & ST_NOEXEC) != 0) {
        return "it lies on a file system that does not allow running code (mounted noexec)";
    }
    return std::nullopt;
}

}  // namespace host
