// ELF section lookup (System V ABI, ELF-64 object file format): the file header names the section
// header table and the section holding the section names; each section header gives its name's
// offset in that table, its file offset and its size.
#include "elf_sections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "file_descriptor.h"
#include "files_internal.h"
#include "le_reader.h"
#include "win/files.h"
#include "win/version.h"

namespace win::detail {

namespace {

// Finds one named section in a 64-bit little-endian ELF file and copies its bytes out.
// elf_read_section opens the file and takes its size; find_section then goes from the file header
// to the section table and the name table, and scans the entries in order. File contents are read
// through Elf_file, which holds each range against the size taken at opening.
constexpr std::size_t elf_header_size = 64;
constexpr std::size_t section_header_size = 64;
constexpr std::uint8_t elf_class_64 = 2;
constexpr std::uint8_t elf_data_lsb = 1;
constexpr std::uint16_t shn_xindex = 0xFFFF;
constexpr std::uint32_t sht_nobits = 8;

// Borrows the descriptor without closing it, so the File_descriptor that owns it must live longer.
class Elf_file {
public:
    Elf_file(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // `count` bytes at `offset`, which must lie within the file (checked in subtraction form).
    bool read(std::uint64_t offset, std::uint64_t count, std::vector<std::uint8_t>& out) const
    {
        // With a size of 100, offset 90 and count 20 fail because 20 > 10. The first test keeps
        // the subtraction from wrapping.
        if (offset > size_ || count > size_ - offset) {
            return false;
        }
        out.resize(static_cast<std::size_t>(count));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // pread may deliver less than asked, hence the loop. Zero here means the file ended
            // before `count` bytes, for example because it was shortened after its size was taken.
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

bool read_section_header(const Le_reader& table, std::size_t index, std::size_t entry_size, Section& out)
{
    // Steps by the file's own entry size, which may be larger than the 64 bytes known here; the
    // surplus is ignored.
    const std::size_t at = index * entry_size;
    return table.u32(at, out.name) && table.u32(at + 4, out.type) && table.u64(at + 0x18, out.offset) &&
           table.u64(at + 0x20, out.size) && table.u32(at + 0x28, out.link);
}

// The name at `offset` of the name table equals `name`, terminator included.
bool name_is(const std::vector<std::uint8_t>& names, std::uint32_t offset, std::string_view name)
{
    // Counting the terminator keeps the last index below in range, and testing it stops "data"
    // from matching a section called "database".
    if (offset > names.size() || name.size() + 1 > names.size() - offset) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (names[offset + i] != static_cast<std::uint8_t>(name[i])) {
            return false;
        }
    }
    return names[offset + name.size()] == 0;
}

DWORD find_section(const Elf_file& file, std::string_view name, std::size_t max_size, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> header_bytes;
    if (!file.read(0, elf_header_size, header_bytes)) {
        return ERROR_BAD_FORMAT;
    }
    const Le_reader header(header_bytes);
    const std::array<std::uint8_t, 4> magic{0x7F, 'E', 'L', 'F'};
    if (!std::equal(magic.begin(), magic.end(), header_bytes.begin()) || header_bytes[4] != elf_class_64 ||
        header_bytes[5] != elf_data_lsb) {
        return ERROR_BAD_FORMAT;
    }
    std::uint64_t table_offset = 0;
    std::uint16_t entry_size = 0;
    std::uint16_t count16 = 0;
    std::uint16_t names_index16 = 0;
    if (!header.u64(0x28, table_offset) || !header.u16(0x3A, entry_size) || !header.u16(0x3C, count16) ||
        !header.u16(0x3E, names_index16)) {
        return ERROR_BAD_FORMAT;
    }
    if (table_offset == 0) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    // A smaller entry could not hold the fields read from it; a larger one is accepted.
    if (entry_size < section_header_size) {
        return ERROR_BAD_FORMAT;
    }
    // Section 0 holds the real count and name-table index when they do not fit the file header.
    std::vector<std::uint8_t> first_bytes;
    Section first;
    if (!file.read(table_offset, entry_size, first_bytes) ||
        !read_section_header(Le_reader(first_bytes), 0, entry_size, first)) {
        return ERROR_BAD_FORMAT;
    }
    // A count16 of 0 with a first.size of 65400 means 65400 sections.
    const std::uint64_t count = count16 != 0 ? count16 : first.size;
    const std::uint64_t names_index = names_index16 != shn_xindex ? names_index16 : first.link;
    // The cap also bounds the product below: 65536 entries of at most 65535 bytes stay under 2^32,
    // so count * entry_size cannot wrap.
    if (count == 0 || count > elf_max_sections || names_index >= count) {
        return ERROR_BAD_FORMAT;
    }
    std::vector<std::uint8_t> table_bytes;
    if (!file.read(table_offset, count * entry_size, table_bytes)) {
        return ERROR_BAD_FORMAT;
    }
    const Le_reader table(table_bytes);
    Section names_section;
    std::vector<std::uint8_t> names;
    // The size limit is tested before the read, which allocates as much as it is asked for.
    if (!read_section_header(table, static_cast<std::size_t>(names_index), entry_size, names_section) ||
        names_section.size > elf_max_name_table || !file.read(names_section.offset, names_section.size, names)) {
        return ERROR_BAD_FORMAT;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Section s;
        if (!read_section_header(table, i, entry_size, s)) {
            return ERROR_BAD_FORMAT;
        }
        if (!name_is(names, s.name, name)) {
            continue;
        }
        // The first match ends the search even when it fails. A nobits section takes no space in
        // the file, so there are no contents to read.
        if (s.type == sht_nobits || s.size > max_size || !file.read(s.offset, s.size, out)) {
            return ERROR_BAD_FORMAT;
        }
        return ERROR_SUCCESS;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

DWORD elf_read_section(const std::string& posix_path, std::string_view name, std::size_t max_size,
                       std::vector<std::uint8_t>& out)
{
    const File_descriptor fd(open(posix_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return win32_error_from_errno(errno);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        return win32_error_from_errno(errno);
    }
    // A folder can be opened read-only without an error, so it has to be refused here.
    if (!S_ISREG(info.st_mode) || info.st_size < 0) {
        return ERROR_BAD_FORMAT;
    }
    return find_section(Elf_file(fd.get(), static_cast<std::uint64_t>(info.st_size)), name, max_size, out);
}

}  // namespace win::detail
