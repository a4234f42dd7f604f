#include "color/icc/profile_load.h"

#include <array>
#include <new>

#include "color/icc/icc_internal.h"
#include "color/icc/icc_read.h"
#include "color/icc/icc_reader.h"
#include "color/icc/profile_cache.h"
#include "color/icc/profile_ref.h"
#include "rtl/system/file_handle.h"

namespace {

// Some tools write profiles behind a 128-byte header of their own; the loader looks for the ICC
// header there when the file does not start with one.
constexpr std::uint64_t foreign_prefix = 128;

bool cache_enabled = false;

class File_closer {
public:
    explicit File_closer(File_handle* file) noexcept : file_(file) {}
    ~File_closer() { (void)file_close(file_); }
    File_closer(const File_closer&) = delete;
    File_closer& operator=(const File_closer&) = delete;

private:
    File_handle* file_;
};

bool read_header(File_handle* file, std::uint64_t offset, std::array<std::uint8_t, Profile_block::header_size>& header)
{
    std::uint32_t magic = 0;
    return cond_ok(file_read_at(file, offset, header.data(), Profile_block::header_size)) &&
           Icc_reader(header).u32(icc_magic_offset, magic) && magic == icc_magic;
}

// The outcome of reading a profile file: `read` is false when the file could not be opened or read
// (nothing to remember), else `block` holds what the image gave, null when it was refused.
struct Loaded {
    bool read = false;
    Profile_block_ptr block;
};

Loaded read_profile_file(const String_desc* name)
{
    File_handle* file = nullptr;
    if (!cond_ok(file_open(&file, name, file_flag_read))) {
        return {};
    }
    const File_closer closer(file);
    std::array<std::uint8_t, Profile_block::header_size> header{};
    std::uint64_t start = 0;
    if (!read_header(file, 0, header)) {
        if (!read_header(file, foreign_prefix, header)) {
            return {};
        }
        start = foreign_prefix;
    }
    std::uint32_t size = 0;
    (void)Icc_reader(header).u32(0, size);
    std::unique_ptr<std::uint8_t[]> image;
    if (static_cast<std::int32_t>(size) > 0) {
        // The size word is outside input: it must fit the file before anything is allocated for it.
        const std::int64_t file_size = file_get_size(file);
        if (file_size < 0 || start > static_cast<std::uint64_t>(file_size) ||
            size > static_cast<std::uint64_t>(file_size) - start) {
            return {};
        }
        image.reset(new (std::nothrow) std::uint8_t[size]);
        if (!image || !cond_ok(file_read_at(file, start, image.get(), size))) {
            return {};
        }
    }
    return {true, Profile_block::adopt(image, size, nullptr)};
}

}  // namespace

void prof_reset_cache_for_tests()
{
    prof_profile_cache().clear();
    cache_enabled = false;
}

void prof_enable_cache() noexcept
{
    cache_enabled = true;
}

Profile_block_ptr prof_load_by_name(const String_desc* name)
{
    if (name == nullptr || dsc_is_empty_w(name)) {
        return {};
    }
    Profile_cache& cache = prof_profile_cache();
    Profile_block_ptr cached;
    if (cache.lookup(name, cached) != 0) {
        return cached;
    }
    Loaded loaded = read_profile_file(name);
    if (loaded.read && cache_enabled) {
        cache.insert(name, loaded.block);
    }
    return loaded.block;
}

bool prof_get_info(const String_desc* file_name, String_desc* description, String_desc* copyright,
                   std::uint32_t* color_space, std::uint32_t* pcs, std::uint32_t* device_class, int* version_major,
                   int* version_minor, int* version_patch, int* table_kinds)
{
    Profile_ref loaded;
    loaded.set_block(prof_load_by_name(file_name));
    if (!loaded.get_info(description, copyright, color_space, pcs)) {
        return false;
    }
    const Profile_block& block = *loaded.block();
    const auto put = [](int* out, int value) {
        if (out != nullptr) {
            *out = value;
        }
    };
    if (device_class != nullptr) {
        *device_class = block.device_class();
    }
    put(version_major, block.version_major());
    put(version_minor, block.version_minor());
    put(version_patch, block.version_patch());
    put(table_kinds, block.table_kinds());
    return true;
}
